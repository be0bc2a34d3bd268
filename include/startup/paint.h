// The paint and shape operators of the image-operator library. Each creator makes its node
// under the current root and answers its output.

extern "C" {

// Hand-painted strokes over In1, with In2 uncovered by reveal strokes. The texts that follow
// are those the node's saved statement writes: the version of the stroke data ("v1.10"), the
// settings red, green, blue, alpha, pFrame, snapshotInterval, brushSize, aspectRatio,
// opacity, maxPressure, constPressure, pressureCurve, groupWeight, compressSave, then each
// stroke's text, followed by its twelve values when compressSave is not 1. Older layouts
// ("v1.02", "v1.01", no version) are read too.
image QuickPaint(image In1, image In2, string version, ....);

// A closed shape of cubic Bezier segments through keyframed vertices, drawn as a white matte:
// the size and depth, the transform (pan, angle, aspect ratio, scale, centre), the motion
// blur amount, shutter length and offset, the state flags packed into one number (bit 2 open,
// bit 3 unfilled, bit 7 the transform shown), then eight values per vertex (position, left
// and right rotation vectors, left and right tangent lengths).
image QuickShape(string width = "720", string height = "486", string bytes = "1",
    string xPan = "0", string yPan = "0", string angle = "0", string aspectRatio = "1",
    string xScale = "1", string yScale = "1", string xCenter = "width/2",
    string yCenter = "height/2", string motionBlur = "0", string shutterTiming = "0.5",
    string shutterOffset = "0", string flags = "128", ....);

}
