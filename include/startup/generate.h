// The generators and time operators of the image-operator library. Each creator makes its
// node under the current root and answers its output.

extern "C" {

// The two video fields of the input exchanged: output row k is input row k xor 1.
image SwapFields(image In);

// Concentric rings about (centerX, centerY): colour 1 blends into colour 2 by
// 0.5 + 0.5 sin((distance^variance + offset) degrees). Size and depth (bytes 1, 2 or 4) first;
// the image is the same at every frame.
image ZonePlate(string width, string height, string bytes, string centerX = "0",
    string centerY = "0", string variance = "0", string offset = "0", string red1 = "0",
    string green1 = "0", string blue1 = "0", string alpha1 = "0", string red2 = "0",
    string green2 = "0", string blue2 = "0", string alpha2 = "0");
}
