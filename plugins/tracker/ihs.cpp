// Colour conversion for matching: 8-bit RGB to intensity, hue and saturation on the
// hexagonal chroma plane and back. The correlation engine reads frames through rgb_ihs when
// it matches on hue or saturation; ihs_rgb, with its gamut handling, completes the pair.
#include "cor.h"

#include <cmath>

void rgb_ihs(int r, int g, int b, float* iOut, float* hOut, float* sOut) {
    const float R = float(r) / 255, G = float(g) / 255, B = float(b) / 255;
    const float I = (R + G + B) / 3;
    const float alpha = 1.5f * (R - I);
    const float beta = float(0.86602540378444 * double(G - B));
    *iOut = I;
    *sOut = std::sqrt(alpha * alpha + beta * beta);
    float h = 0;
    if (alpha != 0 || beta != 0) {
        h = float(double(float(std::atan2(double(beta), double(alpha)))) / 6.28318530717958);
        if (h < 0) h += 1;
        // A hue a hair below zero rounds to a whole turn once one is added.
        if (h >= 1) h = 0;
    }
    *hOut = h;
}

namespace {

// Truncated toward zero. A level far outside 0..255 (or not a number) is held just outside
// that range before the conversion to int, which could not represent it.
int channelOf(float i, float s, float c) {
    const float v = 255 * (i + s * c) + 0.5f;
    if (!(v > -2)) return -2;
    return v < 257 ? int(v) : 257;
}

int clampLevel(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

} // namespace

void ihs_rgb(float I, float H, float S, float* sOut, int* r, int* g, int* b) {
    if (S < 0) {
        S = -S;
        H = H < 0.5f ? H + 0.5f : H - 0.5f;
    }
    // Any hue is taken modulo one turn, so the sector tables below always cover it.
    if (!std::isfinite(H)) H = 0;
    H -= std::floor(H);
    if (H >= 1) H = 0;
    const float theta = H * 6.2831855f;
    const double cosT = std::cos(double(theta)), sinT = std::sin(double(theta));
    const float q = float(cosT * -0.33333333333333);
    const float cr = float(0.66666666666667 * cosT);
    const float cg = float(q + 0.57735026918962 * sinT);
    const float cb = float(q - 0.57735026918962 * sinT);
    int R = channelOf(I, S, cr), G = channelOf(I, S, cg), B = channelOf(I, S, cb);
    if (R >= 0 && R <= 255 && G >= 0 && G <= 255 && B >= 0 && B <= 255) {
        *sOut = S;
        *r = R;
        *g = G;
        *b = B;
        return;
    }
    // Out of gamut: reduce the saturation until the limiting channel of the hue sector just
    // reaches 0 (dark colours) or 1 (bright ones).
    static const float limit[7] = {0, 0, 0, 1, 1, 1, 1};
    static const int channel[7] = {2, 0, 1, 0, 1, 2, 0}; // 0 red, 1 green, 2 blue
    int k;
    if (I < 0.33333333333333)
        k = int(3 * H);
    else if (I > 0.66666666666667)
        k = int(3 * H + 3.5f);
    else {
        k = int(3 * H + 1.5f * I - 0.5f);
        const int k2 = int(3 * H - 1.5f * I + 1.5f);
        if (k == k2) k += 3;
    }
    k = k < 0 ? 0 : k > 6 ? 6 : k;
    const float coeff[3] = {cr, cg, cb};
    const float c = coeff[channel[k]];
    // A channel that does not vary with the saturation cannot limit it: grey is all that is
    // left in gamut.
    const float s2 = c != 0 ? (limit[k] - I) / c : 0;
    *sOut = s2;
    *r = clampLevel(channelOf(I, s2, cr));
    *g = clampLevel(channelOf(I, s2, cg));
    *b = clampLevel(channelOf(I, s2, cb));
}
