// The film grain's row routine: adds grain to one row of an image in place, from the matching
// rows of three grain images (one per colour channel, their values around 0.5). Each grain
// sample becomes a signed offset around 0.5, scaled by a gain that differs above and below
// 0.5; a luminance grain common to the three channels is added; the sum is weighted by a film
// response that follows the pixel's own luminance, and optionally by its alpha. Alpha and
// depth are never written. One template serves the 8-bit, 16-bit and float rows, with and
// without alpha weighting; integer results are truncated toward zero and clamped, float ones
// are never clamped.
#pragma once

struct ZuiGrainParams {
    float filmResponse = 0; // f: 0 the same grain everywhere, 1 none on black, -1 none on white
    float lGain = 0;        // the luminance grain's gain
    float gain[3] = {0, 0, 0};                  // red, green, blue
    float lo[3] = {0.5f, 0.5f, 0.5f};           // the limits below and above 0.5 of each
    float hi[3] = {0.5f, 0.5f, 0.5f};           // colour (see limits)
    // Colour c's limits from its gain, bias and offsets:
    // lo = bias + (0.5 - 0.5 gain) + lowOffset, hi = bias + (0.5 gain + 0.5) + highOffset.
    void limits(int c, float bias, float lowOffset, float highOffset) {
        lo[c] = bias + (0.5f - 0.5f * gain[c]) + lowOffset;
        hi[c] = bias + (0.5f * gain[c] + 0.5f) + highOffset;
    }
};

// Adds the grain of the red, green and blue grain rows (w pixels each, in the internal order
// alpha, blue, green, red, no row skip; only their own channel is read) to the w pixels of
// `row`, all of `bytes` per channel (1, 2 or 4); with `alphaWeighting` every amount is
// weighted by the pixel's alpha. False, with nothing done, for an unknown depth.
bool zuiGrainRow(void* row, const void* red, const void* green, const void* blue, int w,
                 int bytes, const ZuiGrainParams& p, bool alphaWeighting);
