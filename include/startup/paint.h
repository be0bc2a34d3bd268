// The paint operator of the image-operator library. Its creator makes the node under the
// current root, feeds it from the given images and answers its output.

extern "C" {

// Hand-painted strokes over In1, with In2 uncovered by reveal strokes. The texts that follow
// are those the node's saved statement writes: the version of the stroke data ("v1.10"), the
// settings red, green, blue, alpha, pFrame, snapshotInterval, brushSize, aspectRatio,
// opacity, maxPressure, constPressure, pressureCurve, groupWeight, compressSave, then each
// stroke's text, followed by its twelve values when compressSave is not 1. Older layouts
// ("v1.02", "v1.01", no version) are read too.
image QuickPaint(image In1, image In2, string version, ....);

}
