// The transform operators of the image-operator library. Each creator makes its node under
// the current root, feeds it from the given image and answers its output.

extern "C" {

// The separable resampler: output size, kernel names, kernel scales, the margins on the
// input side (left, bottom, right, top) and on the output side, the force flags, whether the
// domain of definition is clipped to the frame, and whether kernel weight outside the input
// goes to the background. Resampler is the same function under the node's class name, the
// name saved scripts call. Omitted arguments take the node's own defaults.
image Resample(image In, string outWidth = "width", string outHeight = "height",
    string xFilter = "default", string yFilter = "default", string xKernelScale = "1",
    string yKernelScale = "1", string inLMargin = "0", string inBMargin = "0",
    string inRMargin = "0", string inTMargin = "0", string outLMargin = "0",
    string outBMargin = "0", string outRMargin = "0", string outTMargin = "0",
    string xForce = "0", string yForce = "0", string _clipDod = "0", string _blackOut = "0");
image Resampler(image In, string outWidth = "width", string outHeight = "height",
    string xFilter = "default", string yFilter = "default", string xKernelScale = "1",
    string yKernelScale = "1", string inLMargin = "0", string inBMargin = "0",
    string inRMargin = "0", string inTMargin = "0", string outLMargin = "0",
    string outBMargin = "0", string outRMargin = "0", string outTMargin = "0",
    string xForce = "0", string yForce = "0", string _clipDod = "0", string _blackOut = "0");

// The input resampled to xSize by ySize pixels (at pixel unit 1) with one kernel for both
// axes; with subPixel a fractional size leaves the last column and row partly covered.
image Resize(image In, string xSize = "width", string ySize = "height", string filter = "default",
    string subPixel = "0");

// The input scaled by one factor on both axes to fit inside xSize by ySize pixels, centred,
// the box becoming the frame; with preCrop the input is first cut to its own frame.
image Fit(image In, string xSize = "0", string ySize = "0", string xFilter = "default",
    string yFilter = "default", string preCrop = "1");

}

extern "C" {

// Mirrors: Flip turns the image upside down, Flop mirrors it left to right.
image Flip(image In);
image Flop(image In);

// Quarter turns and mirrors of whole pixels.
image Orient(image In, string nTurn = "0", string flop = "0", string flip = "0");

// The frame's corners (0, 0), (width, 0), (width, height), (0, height) moved to (x0, y0) ...
// (x3, y3), everything between following one perspective mapping; kernels, inverse, the
// perspective's antialiasing, motion blur, and a reference frame the move is relative to.
image CornerPin(image In, string x0 = "0", string y0 = "0", string x1 = "0", string y1 = "0",
    string x2 = "0", string y2 = "0", string x3 = "1", string y3 = "1",
    string xFilter = "default", string yFilter = "default", string inverseTransform = "0",
    string antialiasing = "1", string motionBlur = "0", string shutterTiming = "1",
    string shutterOffset = "0", string useReference = "0", string referenceFrame = "time");

// The transform operators: each a matrix transform showing some of the transform plugs.
// Moves fold into one matrix; motionBlur, shutterTiming and shutterOffset blur the motion
// over the shutter; referenceFrame, with useReference, makes the move relative to a frame.
image Move2D(image In, string xPan = "0", string yPan = "0", string angle = "0",
    string aspectRatio = "1", string xScale = "1", string yScale = "1", string xShear = "0",
    string yShear = "0", string xCenter = "width/2", string yCenter = "height/2",
    string xFilter = "default", string yFilter = "default", string transformationOrder = "trsx",
    string inverseTransform = "0", string motionBlur = "0", string shutterTiming = "1",
    string shutterOffset = "0", string useReference = "0", string referenceFrame = "time");
image Move3D(image In, string xPan = "0", string yPan = "0", string zPan = "0",
    string xAngle = "0", string yAngle = "0", string zAngle = "0", string aspectRatio = "1",
    string xScale = "1", string yScale = "1", string zScale = "1", string xCenter = "width/2",
    string yCenter = "height/2", string zCenter = "0", string fieldOfView = "0",
    string xFilter = "default", string yFilter = "default", string transformationOrder = "trsx",
    string inverseTransform = "0", string motionBlur = "0", string shutterTiming = "1",
    string shutterOffset = "0", string useReference = "0", string referenceFrame = "time");
// m00 ... m33: row, column of the matrix; the defaults are those of the plugs' places and
// make no identity: a call gives all sixteen.
image Move4x4(image In, string m00 = "0", string m01 = "0", string m02 = "0", string m03 = "0",
    string m10 = "0", string m11 = "0", string m12 = "1", string m13 = "1", string m20 = "1",
    string m21 = "1", string m22 = "0", string m23 = "0", string m30 = "width/2",
    string m31 = "height/2", string m32 = "0", string m33 = "0", string xFilter = "default",
    string yFilter = "default", string inverseTransform = "0", string motionBlur = "0",
    string shutterTiming = "1", string shutterOffset = "0", string useReference = "0",
    string referenceFrame = "time");
image Pan(image In, string xPan = "0", string yPan = "0", string motionBlur = "0",
    string shutterTiming = "1", string shutterOffset = "0");
image Rotate(image In, string angle = "0", string aspectRatio = "1", string xCenter = "width/2",
    string yCenter = "height/2", string motionBlur = "0", string shutterTiming = "1",
    string shutterOffset = "0");
image Scale(image In, string xScale = "1", string yScale = "1", string xCenter = "width/2",
    string yCenter = "height/2", string motionBlur = "0", string shutterTiming = "1",
    string shutterOffset = "0");
image Shear(image In, string xShear = "0", string yShear = "0", string xCenter = "width/2",
    string yCenter = "height/2", string motionBlur = "0", string shutterTiming = "1",
    string shutterOffset = "0");

// The input with a new domain of definition, its edges in pixels (right and top exclusive);
// the pixels are the input's. The defaults keep the input's own box.
image SetDOD(image In, string left = "dod[0]", string right = "dod[2]", string bottom = "dod[1]",
    string top = "dod[3]");

// Warps. Each output sample reads the input where a mapping of its position says; the first
// argument of those that take it is overSampling, the sub-positions per axis of each pixel.
// PinCushion bends the image about its centre (positive factors as a pincushion, negative
// ones as a barrel).
image PinCushion(image In, string overSampling = "1", string xFactor = "0",
    string yFactor = "0");
// A radial blur toward the centre (outward for a negative amplitude): no blur within the
// inner radius, the full length (amplitude times the outer radius) beyond the falloff band.
image RBlur(image In, string xCenter = "0", string yCenter = "0", string iRadius = "0",
    string oRadius = "0", string aspectRatio = "1", string damp = "1", string amplitude = "0",
    string quality = "1", string mirror = "0", string seed = "0");
// Turns the image about a centre by startAngle there and endAngle at the (elliptical)
// radius, the angle following the normalised radius to the power bias; antialiasing (0..1)
// shrinks the input first by as much of the strongest stretch.
image Twirl(image In, string startAngle = "0", string endAngle = "0", string aspectRatio = "1",
    string xCenter = "0", string yCenter = "0", string xRadius = "1", string yRadius = "1",
    string bias = "1", string antialiasing = "0");
// Every sample read from where two expressions of its position x, y (in full-resolution
// pixels) say; xDelta and yDelta bound the distance (in pixel units) between a pixel and its
// source, and so the input read beyond the output region.
image WarpX(image In, string overSampling = "1", string xExpr = "x", string yExpr = "y",
    string xDelta = "0", string yDelta = "0");
// Every sample moved by a hashed amount within +-amplitude.
image Randomize(image In, string overSampling = "1", string seed = "0", string xAmplitude = "0",
    string yAmplitude = "0", string xOffset = "0", string yOffset = "0");
// Every sample moved by smooth fractal noise of the given octaves and feature sizes.
image Turbulate(image In, string overSampling = "1", string detail = "1",
    string xNoiseScale = "1", string yNoiseScale = "1", string xAmplitude = "0",
    string yAmplitude = "0", string xOffset = "0", string yOffset = "0", string seed = "0");

// Bend curls the image around a centre between two angles (degrees); overSampling,
// the sub-samples per axis of each pixel, is not saved with the node.
image Bend(image In, string xCenter = "0", string yCenter = "0", string startAngle = "0",
    string endAngle = "0", string overSampling = "1");

// Displacement by the Background's channels: each pixel of the Foreground is read from its
// position moved back by (channel value - offset) x scale; only the first letter of a channel
// text counts; the deltas allow for displacements beyond what values from 0 to 1 give.
image IDisplace(image Foreground, image Background, string xScale = "0", string yScale = "0",
    string xDOffset = "0", string yDOffset = "0", string xChannel = "", string yChannel = "",
    string xDelta = "0", string yDelta = "0");

// Displacement by expressions: as WarpX, and the expressions may read the Background's r, g,
// b, a and z under each pixel; a source beyond the margins gives the background pixel.
image DisplaceX(image Foreground, image Background, string overSampling = "1",
    string xExpr = "x", string yExpr = "y", string xDelta = "0", string yDelta = "0");

}
