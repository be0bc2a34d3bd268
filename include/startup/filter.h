// The filters of the image-operator library.

extern "C" {

// The names of the resampling kernels, "|"-separated, for the filter menus.
const char *xfxFilterList();

// The compound blur of every channel: blur sizes in pixels, whether the result may spread
// beyond the frame, and the kernels of the last stage. ZuiBlur makes the same node under its
// registered name, the name saved scripts call.
image SBlur(image In, string xPixels = "0", string yPixels = "0", string spread = "1",
    string xFilter = "gauss", string yFilter = "gauss");
image ZuiBlur(image In, string xPixels = "0", string yPixels = "0", string spread = "1",
    string xFilter = "gauss", string yFilter = "gauss");

// The blur of the channels named by `channels` (r, g, b, a, z); the others are the input's.
image Blur(image In, string xPixels = "0", string yPixels = "0", string spread = "1",
    string xFilter = "gauss", string yFilter = "gauss", string channels = "rgba");

// The input convolved at its own size with a named kernel stretched by a scale per axis.
image ApplyFilter(image In, string xFilter = "default", string yFilter = "default",
    string xScale = "1", string yScale = "1", string spread = "0");

// The depth of each pixel mapped into an 8-bit alpha: 128 within dof of the focus depth,
// falling to 0 (farther) and rising to 255 (nearer) at range from it; invert complements it.
image FocusMap(image In, string focus = "0", string dof = "0", string range = "0",
    string invert = "0");

// Every row of the depth channel replaced by its Fourier (FFT1D) or Hartley (FHT1D)
// transform, the image made float and widened to a power-of-two width; invert is kept in
// the identity only.
image FFT1D(image In, string invert = "0");
image FHT1D(image In, string invert = "0");

}
