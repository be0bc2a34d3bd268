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

// Keyers and spill removal.
// A matte from a window in hue (a fraction of the turn), saturation and value, each with a
// half-width, a soft band and the band's sharpness (0.5 linear). matteMult multiplies the
// colour by the new alpha; arithmetic 0 replaces the input's alpha, 1 adds, 2 subtracts and
// 3 multiplies the matte into it.
image ChromaKey(image In, string hue = "0.67", string hueRange = "0.08",
    string hueFalloff = "0.08", string hueSharpness = "0.5", string sat = "0.7",
    string satRange = "0.3", string satFalloff = "0.2", string satSharpness = "0.5",
    string val = "0.6", string valRange = "0.4", string valFalloff = "0.2",
    string valSharpness = "0.5", string matteMult = "0", string arithmetic = "0");

// Limits the screen's channel (screenColor 0: blue, else green) to the smaller of rGain times
// red and gGain times the other screen-side channel; a lumGain other than 0 gives the
// luminance taken back to those two.
image SpillSuppress(image In, string rGain = "1", string gGain = "1", string lumGain = "0",
    string screenColor = "0");

// Limits blue to the smaller of rGain times red and gGain times green.
image BSRemove(image In, string rGain = "1", string gGain = "1");

// Channel operators. Reorder rebuilds red, green, blue, alpha and depth from the first five
// characters of `channels`: r, g, b, a, z an input channel, l the luminance, n nothing (the
// background value), 0 or 1 a constant, anything else the channel itself.
image Reorder(image In, string channels = "rgbaz");
// Gives the channels named (letters r, g, b, a, z) one value, 1 being full scale.
image Set(image In, string channels = "", string value = "0");
// Replaces the background values named in `mask` (letters r, g, b, a, z).
image SetBGColor(image In, string mask = "", string red = "0", string green = "0",
    string blue = "0", string alpha = "0", string depth = "0");
// Divides red, green and blue by alpha (unpremultiply) or multiplies them by it
// (premultiply); with `ignoreZero` non-zero, pixels of alpha 0 keep their colour.
image MDiv(image In, string ignoreZero = "0");
image MMult(image In, string ignoreZero = "0");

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

// Colour spaces: the components of the other space take the places of red, green and blue in
// the order of its name (hue, saturation, value for HSV; Y, U, V for YUV); hue is a fraction
// of the turn, U, V, I and Q carry an offset of one half. The HLS conversions weigh red,
// green and blue in their lightness.
image RGBToCMY(image In);
image CMYToRGB(image In);
image RGBToHSV(image In);
image HSVToRGB(image In);
image RGBToHLS(image In, string rWeight = "0.3", string gWeight = "0.59", string bWeight = "0.11");
image HLSToRGB(image In, string rWeight = "0.3", string gWeight = "0.59", string bWeight = "0.11");
image RGBToYUV(image In);
image YUVToRGB(image In);
image RGBToYIQ(image In);
image YIQToRGB(image In);
// Saturation pushes each colour channel away from the luminance by `value` (1 changes
// nothing, 0 gives a grey image). Monochrome writes the luminance, with the weights given
// (normalised to sum to 1), into a grey image; Luminance does so with the defaults.
image Saturation(image In, string value = "1");
image Monochrome(image In, string rWeight = "0.3", string gWeight = "0.59", string bWeight = "0.11");
image Luminance(image In);
// ContrastLum changes the contrast on the luminance, keeping the colour ratios: a line of
// slope `value` through (center, center), its ends bent into 0 and 1 by softClip (0..1); a
// negative value inverts the tones.
image ContrastLum(image In, string value = "1", string center = "0.5", string softClip = "0");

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
// The range, threshold and contrast lookups, per channel (red, green, blue, alpha). Clamp
// holds each channel to lo..hi; Compress maps 0..1 onto lo..hi, Expand lo..hi onto 0..1;
// Solarize folds red, green and blue about value (thresholdType 0 inverts below it, 1 above
// it); Threshold makes values at or below a threshold 0, lifts the others by crush and
// softens the edge by softClip; ContrastRGB is a line of slope value through center, bent
// into 0 and 1 by softClip (0..1), a negative value inverting.
image Clamp(image In, string rLo = "0", string gLo = "0", string bLo = "0", string aLo = "0",
    string rHi = "1", string gHi = "1", string bHi = "1", string aHi = "1");
image Compress(image In, string rLo = "0", string gLo = "0", string bLo = "0", string aLo = "0",
    string rHi = "1", string gHi = "1", string bHi = "1", string aHi = "1");
image Expand(image In, string rLo = "0", string gLo = "0", string bLo = "0", string aLo = "0",
    string rHi = "1", string gHi = "1", string bHi = "1", string aHi = "1");
image Solarize(image In, string value = "0", string thresholdType = "0");
image Threshold(image In, string red = "0", string green = "0", string blue = "0",
    string alpha = "0", string crush = "0", string softClip = "0");
image ContrastRGB(image In, string rValue = "0", string gValue = "0", string bValue = "0",
    string aValue = "0", string rCenter = "0.5", string gCenter = "0.5", string bCenter = "0.5",
    string aCenter = "0.5", string rSoftClip = "0", string gSoftClip = "0",
    string bSoftClip = "0", string aSoftClip = "0");
// Film log: LogRGB turns linear red, green and blue into code values (fractions of 1023),
// linear 0 the black point and 1 the white point, softClip rolling the top into 4 x softClip
// code values above white; DelogRGB turns them back. LogC and DelogC take one black, white,
// gammas and soft clip for the three channels.
image LogRGB(image In, string rOffset = "0", string gOffset = "0", string bOffset = "0",
    string rBlack = "90", string gBlack = "90", string bBlack = "90", string rWhite = "685",
    string gWhite = "685", string bWhite = "685", string rNGamma = "0.6", string gNGamma = "0.6",
    string bNGamma = "0.6", string rDGamma = "1", string gDGamma = "1", string bDGamma = "1",
    string rSoftClip = "0", string gSoftClip = "0", string bSoftClip = "0");
image DelogRGB(image In, string rOffset = "0", string gOffset = "0", string bOffset = "0",
    string rBlack = "90", string gBlack = "90", string bBlack = "90", string rWhite = "685",
    string gWhite = "685", string bWhite = "685", string rNGamma = "0.6", string gNGamma = "0.6",
    string bNGamma = "0.6", string rDGamma = "1", string gDGamma = "1", string bDGamma = "1",
    string rSoftClip = "0", string gSoftClip = "0", string bSoftClip = "0");
image LogC(image In, string rOffset = "0", string gOffset = "0", string bOffset = "0",
    string black = "90", string white = "685", string nGamma = "0.6", string dGamma = "1",
    string softClip = "0");
image DelogC(image In, string rOffset = "0", string gOffset = "0", string bOffset = "0",
    string black = "90", string white = "685", string nGamma = "0.6", string dGamma = "1",
    string softClip = "0");
// Expression lookups: one curve per channel, a script expression of the channel value x
// ("x" leaves the channel as it is; other plugs and variables may be read too). LookupHSV
// and LookupHLS apply theirs to hue (a fraction of the turn, wrapped into 0..1), saturation
// and value, or to hue, lightness and saturation, and alpha.
image Lookup(image In, string rExpr = "x", string gExpr = "x", string bExpr = "x",
    string aExpr = "x");
image LookupHSV(image In, string hExpr = "x", string sExpr = "x", string vExpr = "x",
    string aExpr = "x");
image LookupHLS(image In, string hExpr = "x", string lExpr = "x", string sExpr = "x",
    string aExpr = "x");
// Curves read from a table file: rows of three or four numbers (red, green, blue, alpha) in
// steps of the table, equally spaced over the inputs 0 to 1; '#' starts a comment line.
// `channels` names the channels the file drives (letters r, g, b, a).
image LookupFile(image In, string lookupFile, string channels = "rgb");
// Range colour correction: red, green and blue (and m, acting on all three after each
// channel's own) through a curve of x, then gamma, gain, add and contrast (about a center, its
// ends bent by softClip), each for the whole range and for the low (l), mid (m) and high (h)
// ranges, blended by weights of the input value (sharpened by lowWeight and highWeight);
// invert gives 1 - the result; viewRange 1, 2, 3 shows the low, mid or high weight instead.
image RangeColorCorrect(image In, string rExpr = "x", string gExpr = "x", string bExpr = "x",
    string mExpr = "x", string rContrast = "1", string gContrast = "1", string bContrast = "1",
    string mContrast = "1", string rCenter = "0.5", string gCenter = "0.5",
    string bCenter = "0.5", string mCenter = "0.5", string rSoftClip = "0",
    string gSoftClip = "0", string bSoftClip = "0", string mSoftClip = "0", string rGamma = "1",
    string gGamma = "1", string bGamma = "1", string mGamma = "1", string rGain = "1",
    string gGain = "1", string bGain = "1", string mGain = "1", string rAdd = "0",
    string gAdd = "0", string bAdd = "0", string mAdd = "0", string rlContrast = "1",
    string glContrast = "1", string blContrast = "1", string mlContrast = "1",
    string rlCenter = "0.5", string glCenter = "0.5", string blCenter = "0.5",
    string mlCenter = "0.5", string rlSoftClip = "0", string glSoftClip = "0",
    string blSoftClip = "0", string mlSoftClip = "0", string rlGamma = "1",
    string glGamma = "1", string blGamma = "1", string mlGamma = "1", string rlGain = "1",
    string glGain = "1", string blGain = "1", string mlGain = "1", string rlAdd = "0",
    string glAdd = "0", string blAdd = "0", string mlAdd = "0", string rmContrast = "1",
    string gmContrast = "1", string bmContrast = "1", string mmContrast = "1",
    string rmCenter = "0.5", string gmCenter = "0.5", string bmCenter = "0.5",
    string mmCenter = "0.5", string rmSoftClip = "0", string gmSoftClip = "0",
    string bmSoftClip = "0", string mmSoftClip = "0", string rmGamma = "1",
    string gmGamma = "1", string bmGamma = "1", string mmGamma = "1", string rmGain = "1",
    string gmGain = "1", string bmGain = "1", string mmGain = "1", string rmAdd = "0",
    string gmAdd = "0", string bmAdd = "0", string mmAdd = "0", string rhContrast = "1",
    string ghContrast = "1", string bhContrast = "1", string mhContrast = "1",
    string rhCenter = "0.5", string ghCenter = "0.5", string bhCenter = "0.5",
    string mhCenter = "0.5", string rhSoftClip = "0", string ghSoftClip = "0",
    string bhSoftClip = "0", string mhSoftClip = "0", string rhGamma = "1",
    string ghGamma = "1", string bhGamma = "1", string mhGamma = "1", string rhGain = "1",
    string ghGain = "1", string bhGain = "1", string mhGain = "1", string rhAdd = "0",
    string ghAdd = "0", string bhAdd = "0", string mhAdd = "0", string invertR = "0",
    string invertG = "0", string invertB = "0", string invertA = "0", string lowWeight = "0.5",
    string highWeight = "0.5", string transOrder = "GMAC", string viewRange = "0");
// Colour replacement: pixels near the source colour (within range, fading across falloff, in
// hue, saturation and luma apart) move by replace - source; affectAlpha makes the selection's
// weight the alpha. The replacement defaults to the source, which changes nothing.
image ColorReplace(image In, string affectAlpha = "0", string rSource = "0", string gSource = "0",
    string bSource = "0", string rReplace = "rSource", string gReplace = "gSource",
    string bReplace = "bSource", string hueRange = "0", string hueFalloff = "0",
    string satRange = "0", string satFalloff = "0", string valRange = "0", string valFalloff = "0");
// The compound colour corrector: un-premultiply (preMultiplied 2), colour replacement, range
// colour correction (the plugs of RangeColorCorrect, low and high its weights), reordering
// (reorderChannels) and premultiply again; the defaults change nothing.
image ColorCorrect(image In, string colorCorrectVersion = "v1.01", string rExpr = "x",
    string gExpr = "x", string bExpr = "x", string mExpr = "x", string rContrast = "1",
    string gContrast = "1", string bContrast = "1", string mContrast = "1",
    string rCenter = "0.5", string gCenter = "0.5", string bCenter = "0.5",
    string mCenter = "0.5", string rSoftClip = "0", string gSoftClip = "0",
    string bSoftClip = "0", string mSoftClip = "0", string rGamma = "1", string gGamma = "1",
    string bGamma = "1", string mGamma = "1", string rGain = "1", string gGain = "1",
    string bGain = "1", string mGain = "1", string rAdd = "0", string gAdd = "0",
    string bAdd = "0", string mAdd = "0", string rlContrast = "1", string glContrast = "1",
    string blContrast = "1", string mlContrast = "1", string rlCenter = "0.5",
    string glCenter = "0.5", string blCenter = "0.5", string mlCenter = "0.5",
    string rlSoftClip = "0", string glSoftClip = "0", string blSoftClip = "0",
    string mlSoftClip = "0", string rlGamma = "1", string glGamma = "1", string blGamma = "1",
    string mlGamma = "1", string rlGain = "1", string glGain = "1", string blGain = "1",
    string mlGain = "1", string rlAdd = "0", string glAdd = "0", string blAdd = "0",
    string mlAdd = "0", string rmContrast = "1", string gmContrast = "1",
    string bmContrast = "1", string mmContrast = "1", string rmCenter = "0.5",
    string gmCenter = "0.5", string bmCenter = "0.5", string mmCenter = "0.5",
    string rmSoftClip = "0", string gmSoftClip = "0", string bmSoftClip = "0",
    string mmSoftClip = "0", string rmGamma = "1", string gmGamma = "1", string bmGamma = "1",
    string mmGamma = "1", string rmGain = "1", string gmGain = "1", string bmGain = "1",
    string mmGain = "1", string rmAdd = "0", string gmAdd = "0", string bmAdd = "0",
    string mmAdd = "0", string rhContrast = "1", string ghContrast = "1",
    string bhContrast = "1", string mhContrast = "1", string rhCenter = "0.5",
    string ghCenter = "0.5", string bhCenter = "0.5", string mhCenter = "0.5",
    string rhSoftClip = "0", string ghSoftClip = "0", string bhSoftClip = "0",
    string mhSoftClip = "0", string rhGamma = "1", string ghGamma = "1", string bhGamma = "1",
    string mhGamma = "1", string rhGain = "1", string ghGain = "1", string bhGain = "1",
    string mhGain = "1", string rhAdd = "0", string ghAdd = "0", string bhAdd = "0",
    string mhAdd = "0", string invertR = "0", string invertG = "0", string invertB = "0",
    string invertA = "0", string low = "0.5", string high = "0.5", string transOrder = "GMAC",
    string affectAlpha = "0", string rSource = "0", string gSource = "0", string bSource = "0",
    string rReplace = "0", string gReplace = "0", string bReplace = "0", string hueRange = "0",
    string hueFalloff = "0", string satRange = "0", string satFalloff = "0",
    string valRange = "0", string valFalloff = "0", string reorderChannels = "rgbaz",
    string preMultiplied = "2", string viewRange = "0");
// Range matching: each channel of Foreground mapped linearly onto the range of values that
// Background shows at referenceFrame (its histogram's ends, found by the cumulative
// thresholds; matchHi and matchLo choose the ends matched, transformSource takes the
// luminance range for every channel). The saved statement keeps the two images only.
image RangeMatch(image Foreground, image Background, string matchHi = "1", string matchLo = "1",
    string thresholdHi = "1", string thresholdLo = "0", string referenceFrame = "1",
    string transformSource = "0");
// Moves a hue, a saturation and a value (each a source) by an offset: values within range of
// the source take the whole offset, the falloff band beyond it a fading part shaped by
// sharpness (1 linear). Hue is a fraction of the turn and wraps.
image AdjustHSV(image In, string sourceHue = "0", string hueOffset = "0", string hueRange = "0",
    string hueFalloff = "0", string hueSharpness = "0", string sourceSat = "0",
    string satOffset = "0", string satRange = "0", string satFalloff = "0",
    string satSharpness = "0", string sourceVal = "0", string valOffset = "0",
    string valRange = "0", string valFalloff = "0", string valSharpness = "0");
// Keeps colours within the chroma and composite limits (IRE) of video: videoType 0 NTSC, else
// PAL; processingType 0 scales an illegal pixel down, else desaturates it towards its luma;
// the colours are measured after raising them to 1 / videoGamma.
image VideoSafe(image In, string videoType = "0", string processingType = "0",
    string chromaRange = "100", string compositeRange = "100", string videoGamma = "1");

// Per-pixel channel expressions: each channel computed by a script expression of the input
// pixel (r, g, b, a in 0..1 at every depth, z), its position (x, y, pixel centres in pixel
// units) and any plug the node's scope resolves; "r" for red (and so on) leaves a channel
// as it is.
image ColorX(image In, string rExpr = "r", string gExpr = "g", string bExpr = "b",
    string aExpr = "a", string zExpr = "z");
// The curve of channel (0 alpha to 3 red) of the lookup node of a handle at x, the node's
// parameters as they are now; x, with an error, for an unknown handle.
float lookupFofx(int handle, float x, int channel);

}
