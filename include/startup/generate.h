// The generators of the image-operator library: images made without an input. Each creator
// makes its node under the current root and answers its output. Width and height are in
// full-resolution pixels (the pixel units scale them), bytes the channel depth (1, 2, or 4
// for float).

extern "C" {

// An image drawn by script code: source is an expression that draws with the xgl calls
// (raster.h), run again whenever the image is described or drawn; 0 draws nothing.
image XGLRender(string width = "720", string height = "486", string bytes = "1",
    string source = "0");

// An image of one colour; Black is the zero colour, whose image has no channels at all.
image Black(string width = "720", string height = "486", string bytes = "1");
image Color(string width = "720", string height = "486", string bytes = "1", string red = "0",
    string green = "0", string blue = "0", string alpha = "0", string depth = "0");

// Analysis: Stat shows a statistic of its input (type 0 minimum, 1 maximum,
// 2 average, 3 the custom statements) as an image of its own size; Histogram draws the counts
// of its input's values as bars (ignore 1 drops the lowest value, 2 the highest, 3 both;
// maxPerChannel scales each channel to its own tallest bar), PlotScanline the values along
// one of its rows; Info prints a description of each new image that passes through it.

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

// The transition mixers: the names a transition can use, "|"-separated after "cut"; and a
// mixer defined by script text that makes a group operator under the transition using it.
const char *xfxMixerList();
void xfxDefMixer(const char *name, const char *macro);

}
