// The compositing operators of the image-operator library. Each creator makes its node under
// the current root, feeds it from the given images and answers its output. Omitted arguments
// take the node's own defaults.

extern "C" {

// The Foreground with the channels named by `channels` (r, g, b, a, z) taken from the
// Background; clipMode 0 keeps the Foreground's size, any other value the Background's.
image Copy(image Foreground, image Background, string clipMode = "0", string channels = "");

}
