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

}
