// The generators and analysis nodes of the image-operator library. Generators make images
// without an input; each creator makes its node under the current root and answers its
// output. Width and height are in full-resolution pixels (the pixel units scale them), bytes
// the channel depth (1, 2, or 4 for float).

extern "C" {

// An image drawn by script code: source is an expression that draws with the xgl calls
// (raster.h), run again whenever the image is described or drawn; 0 draws nothing.
image XGLRender(string width = "720", string height = "486", string bytes = "1",
    string source = "0");

// An image of one colour; Black is the zero colour, whose image has no channels at all.
image Black(string width = "720", string height = "486", string bytes = "1");
image Color(string width = "720", string height = "486", string bytes = "1", string red = "0",
    string green = "0", string blue = "0", string alpha = "0", string depth = "0");

// Gradients: Grad blends every channel between the four corners (lower left, lower right,
// upper right, upper left), xMid and yMid being where each blend is one half; Ramp blends
// two colours from the bottom to the top (or, with a non-zero orientation, the left to the
// right), center being its midpoint.
image Grad(string width = "720", string height = "486", string bytes = "1", string xMid = "0",
    string yMid = "0", string rLL = "0", string gLL = "0", string bLL = "0", string aLL = "0",
    string zLL = "0", string rLR = "0", string gLR = "0", string bLR = "0", string aLR = "0",
    string zLR = "0", string rUR = "0", string gUR = "0", string bUR = "0", string aUR = "0",
    string zUR = "0", string rUL = "0", string gUL = "0", string bUL = "0", string aUL = "0",
    string zUL = "0");
image Ramp(string width = "720", string height = "486", string bytes = "1",
    string orientation = "0", string center = "0", string red1 = "0", string green1 = "0",
    string blue1 = "0", string alpha1 = "0", string depth1 = "0", string red2 = "0",
    string green2 = "0", string blue2 = "0", string alpha2 = "0", string depth2 = "0");
// RGrad: a disc of the centre colour falling off over falloffRadius to the edge colour, the
// background everywhere else; falloff shapes the curve (0.5 linear), aspectRatio makes an
// ellipse (its height over its width).
image RGrad(string width = "720", string height = "486", string bytes = "1",
    string xCenter = "0", string yCenter = "0", string aspectRatio = "0", string radius = "0",
    string falloffRadius = "0", string falloff = "0", string rCenter = "0", string gCenter = "0",
    string bCenter = "0", string aCenter = "0", string zCenter = "0", string rEdge = "0",
    string gEdge = "0", string bEdge = "0", string aEdge = "0", string zEdge = "0");
// Checker: white and transparent black cells of xSize by ySize full-resolution pixels, the
// cell at the lower-left corner white.
image Checker(string width = "720", string height = "486", string bytes = "1", string xSize = "0",
    string ySize = "0");

// Rand: random dots of random colour and alpha, density the fraction of dots, seed the
// pattern; the same dots at any region, strip or worker count.
image Rand(string width = "720", string height = "486", string bytes = "1", string density = "0",
    string seed = "0");

// ColorWheel: a hue wheel centred in the frame, its saturation and value running from the
// centre to the rim between the two pairs of values.
image ColorWheel(string width = "720", string height = "486", string bytes = "1",
    string satCenter = "0", string satEdge = "0", string valCenter = "0", string valEdge = "0");
// Fractals: the view (iterations, offsets, zoom; Julia's constant after it), then the red,
// green and blue of every colour, colour 0 inside the set and the others in turn by the escape
// count; counted lists of at least 13 texts (Julia 15).
image Mandelbrot(string width, string height, string bytes, string iterations,
    string offsetX, string offsetY, string zoom, ....);
image Julia(string width, string height, string bytes, string iterations, string offsetX,
    string offsetY, string zoom, string constantReal, string constantImaginary, ....);

// Text drawn with an outline font: the text with its directives (%f frame, %F frame in four
// digits, %t and %T timecodes, D after them for drop frame, %H host, %U user, the strftime
// letters c d D E m M N x y Y, {expression}, %% and {{ for the characters), the font, its
// scales, the line spacing, the position, the alignment (x: 1 left, 2 centre, 3 right;
// y: 1 bottom, 2 centre, 3 top), the colour, the rotations, the field of view of the
// perspective, the extra advance per character and the curve quality.
image Text(string width = "720", string height = "486", string bytes = "1", string text = "",
    string font = "", string xFontScale = "100", string yFontScale = "100",
    string leading = "1", string xPos = "width/2", string yPos = "height/2", string zPos = "0",
    string xAlign = "2", string yAlign = "2", string red = "1", string green = "1",
    string blue = "1", string alpha = "1", string xAngle = "0", string yAngle = "0",
    string zAngle = "0", string fieldOfView = "45", string kerning = "0",
    string fontQuality = "1");

// The same text laid over an image, of its size and depth.
image AddText(image In, string text = "", string font = "", string xFontScale = "100",
    string yFontScale = "100", string leading = "1", string xPos = "width/2",
    string yPos = "height/2", string zPos = "0", string xAlign = "2", string yAlign = "2",
    string red = "1", string green = "1", string blue = "1", string alpha = "1",
    string xAngle = "0", string yAngle = "0", string zAngle = "0", string fieldOfView = "45",
    string kerning = "0", string fontQuality = "1");

// Analysis: Stat shows a statistic of its input (type 0 minimum, 1 maximum, 2 average, 3 the
// custom statements) as an image of its own size; Histogram draws the counts of its input's
// values as bars (ignore 1 drops the lowest value, 2 the highest, 3 both; maxPerChannel
// scales each channel to its own tallest bar), PlotScanline the values along one of its
// rows; Info prints a description of each new image that passes through it.
image Stat(image In, string width = "64", string height = "64", string type = "2",
    string custom = "");
image Histogram(image In, string width = "256", string height = "100", string ignore = "0",
    string maxPerChannel = "0");
image PlotScanline(image In, string width = "256", string height = "256", string line = "0");
image Info(image In);

// Fields: Interlace takes alternate rows from two frames, or with mode 1 stacks two fields of
// half the height into a frame (field 1 puts the top row on the first image); Field takes one
// field of a frame as an image of half the height (field 1 the field with the top row).
image Interlace(image Foreground, image Background, string clipMode = "0", string field = "0",
    string mode = "0");
image Field(image In, string field = "0");

// Time: TimeX shows its input at the time newTime gives, over the range of newInPoint and
// newOutPoint; TimeScale plays it `factor` times as fast from its in point.
image TimeX(image In, string newTime = "time", string newInPoint = "inPoint",
    string newOutPoint = "outPoint");
image TimeScale(image In, string factor = "1");

// Clips joined in time: Transition shows In1, then In2, blended by the mixer where they
// overlap ("cut" for none); its further arguments are the mixer's controls. Append puts In2
// right after In1.
image Transition(image In1, image In2, string overlap = "0", string mixer = "cut", ....);
image Append(image In1, image In2);

// The transition mixers: the names a transition can use, "|"-separated after "cut"; and a
// mixer defined by script text that makes a group operator under the transition using it.
const char *xfxMixerList();
void xfxDefMixer(const char *name, const char *macro);

// Fields swapped: the two video fields of the input exchanged, output row k is input row
// k xor 1.
image SwapFields(image In);

// Concentric rings about (centerX, centerY): colour 1 blends into colour 2 by
// 0.5 + 0.5 sin((distance^variance + offset) degrees). Size and depth (bytes 1, 2 or 4) first;
// the image is the same at every frame.
image ZonePlate(string width = "720", string height = "486", string bytes = "1",
    string centerX = "0", string centerY = "0", string variance = "0", string offset = "0",
    string red1 = "0", string green1 = "0", string blue1 = "0", string alpha1 = "0",
    string red2 = "0", string green2 = "0", string blue2 = "0", string alpha2 = "0");

}
