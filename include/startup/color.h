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

// The arithmetic lookups: one curve per channel (red, green, blue, alpha, depth); chains of
// lookups fold into one pass. Add adds, Mult multiplies; Brightness multiplies red, green
// and blue by one value, Fade red, green, blue and alpha; Gamma raises to 1 / gamma; Invert
// gives 1 - x on the channels named by the letters r, g, b, a, z.
image Add(image In, string red = "0", string green = "0", string blue = "0", string alpha = "0",
    string depth = "0");
image Mult(image In, string red = "1", string green = "1", string blue = "1", string alpha = "1",
    string depth = "1");
image Brightness(image In, string value = "1");
image Fade(image In, string value = "1");
image Gamma(image In, string rGamma = "1", string gGamma = "1", string bGamma = "1",
    string aGamma = "1");
image Invert(image In, string channels = "");
// The curve of channel (0 alpha to 3 red) of the lookup node of a handle at x, the node's
// parameters as they are now; x, with an error, for an unknown handle.
float lookupFofx(int handle, float x, int channel);

}
