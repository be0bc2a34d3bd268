// The colour operators of the image-operator library: depth, channel and colour-space
// operators, lookups, colour correctors and keyers. Each creator makes its node under the
// current root, feeds it from the given image and answers its output; an omitted argument
// takes the node's own default.

extern "C" {

// Changes the bytes per channel: 1 (or less) for 8-bit, 2 or 3 for 16-bit, 4 or more for
// float. The default, "bytes", keeps the input's depth.
image Bytes(image In, string outBytes = "bytes");

// Brings an image to a width, height, depth and set of channels (letters r, g, b, a, z) in
// one node; the defaults keep the input's.
image Conform(image In, string outWidth = "width", string outHeight = "height",
    string outBytes = "bytes", string outActive = "");

// Luminance and depth keys. LumaKey makes alpha from the luminance and DepthKey from the
// depth: 0 at loVal, 1 at hiVal (inverted when loVal is the larger), with blends into 0 at 0
// and 1 at 1 over the fractions loSmooth and hiSmooth of the way to the ramp's middle;
// matteMult multiplies the colour by the new alpha. DepthSlice keeps the depths between
// center + lo and center + hi (and the mirrored slab with mirror on): alpha 1 inside, 0
// outside, or a ramp across the slab with grad 1 (rising) or -1 (falling).
image LumaKey(image In, string loVal = "0", string hiVal = "1", string loSmooth = "0",
    string hiSmooth = "1", string matteMult = "0");
image DepthKey(image In, string loVal = "0", string hiVal = "1", string loSmooth = "0",
    string hiSmooth = "1", string matteMult = "0");
image DepthSlice(image In, string center = "0", string lo = "0", string hi = "0",
    string grad = "0", string mirror = "0", string matteMult = "0");

}
