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

}
