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

// Defines a named convolution kernel of width x height values, row 0 (the lower row) first,
// each times `scale`, with `offset` (in code values) added to every weighted sum.
void DefKernel(const char *name, int width, int height, float scale, float offset, ....);
// The names of the defined kernels, "|"-separated, for the kernel menus.
const char *xfxKernelList();

// The channels named by `channels` (r, g, b, a) convolved with the kernel defined under
// `kernel`, blended with the input by `percent`; `absolute` 1 takes each result's absolute
// value.
image Convolve(image In, string channels = "rgba", string kernel = "", string percent = "100",
    string absolute = "0");

// The channels named by `channels` replaced by the median of each pixel's 3 x 3
// neighbourhood; with a threshold, only where the pixel lies within it (thresholdType 0) or
// at least it away (any other type) from that median.
image Median(image In, string channels = "rgba", string threshold = "0",
    string thresholdType = "0");

// A grey relief of the luminance, lit from `azimuth` at `elevation` (degrees).
image Emboss(image In, string gain = "1", string azimuth = "0", string elevation = "45");

// The channels named grown (positive amounts) or shrunk (zero or negative) by xPixels along
// the rows and yPixels down the columns; `borders` 1 pads with the background; `soften`
// weights an ellipse whose fall-off `sharpness` shapes (0 a cone, 1 flat).
image DilateErode(image In, string channels = "rgba", string xPixels = "0",
    string yPixels = "0", string borders = "0", string soften = "0", string sharpness = "0");

// A lens defocus of xPixels by yPixels: the channels named convolved with an aperture
// ("circle", "octagon", "square", any other shape a hexagon) mixed with the input by
// `percent`, highlights above boostPoint lifted so that 1 becomes superWhite; or, with the
// shape "fast gaussian" or "fast box", every channel blurred on float after the lift.
image Defocus(image In, string xPixels = "0", string yPixels = "0", string channels = "rgba",
    string percent = "100", string shape = "circle", string boostPoint = "1",
    string superWhite = "1");

// The depth of each pixel mapped into an 8-bit alpha: 128 within dof of the focus depth,
// falling to 0 (farther) and rising to 255 (nearer) at range from it; invert complements it.
image FocusMap(image In, string focus = "0", string dof = "0", string range = "0",
    string invert = "0");

// Film grain on red, green and blue: random dots of `size` pixels (times each colour's size
// factor, at least 0.2) and `density` (times each colour's factor), enlarged, softened by
// `softness` plus the colour's own (negative values sharpen), and added by each colour's gain
// and the luminance gain lGain, between limits set by the bias and offsets; filmResponse 1
// keeps grain off black, -1 off white; obeyAlpha weights it by alpha. Colours whose density,
// size and softness equal red's share red's grain.
image Grain(image In, string size = "1", string density = "0.5", string seed = "0",
    string filmResponse = "0", string lGain = "0", string rGain = "0.2", string gGain = "0.2",
    string bGain = "0.2", string rSize = "1", string gSize = "1", string bSize = "1",
    string rDensity = "1", string gDensity = "1", string bDensity = "1", string aspect = "1",
    string rBias = "0", string rLowOffset = "0", string rHighOffset = "0", string gBias = "0",
    string gLowOffset = "0", string gHighOffset = "0", string bBias = "0",
    string bLowOffset = "0", string bHighOffset = "0", string softness = "0",
    string rSoftness = "0", string gSoftness = "0", string bSoftness = "0",
    string obeyAlpha = "1");

// Every row of the depth channel replaced by its Fourier (FFT1D) or Hartley (FHT1D)
// transform, the image made float and widened to a power-of-two width; invert is kept in
// the identity only.
image FFT1D(image In, string invert = "0");
image FHT1D(image In, string invert = "0");

}
