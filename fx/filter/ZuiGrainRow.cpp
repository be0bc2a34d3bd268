// The film grain's row routine (ZuiGrainRow.h).
#include "ZuiGrainRow.h"

#include "ZuiPixels.h"

#include <cmath>
#include <cstdint>

namespace {

// Adds grain to w pixels of one row. The gains and film response are first reduced to constants,
// then each pixel takes one of two paths: a single luminance offset shared by its colours, or a
// separate amount per colour plus the luminance part. Alpha is a template argument, so unweighted
// rows carry no alpha code.
template <class T, bool Alpha>
void grainRows(T* px, const T* red, const T* green, const T* blue, int w, const ZuiGrainParams& p) {
    constexpr bool isFloat = ZuiChannel<T>::isFloat;
    const float M = ZuiChannel<T>::full;
    const float f = p.filmResponse;
    // F = k + f * L then stays between 0 and 1 for f from -1 to 1 and L from 0 to 1: f = 1 gives
    // L, f = -1 gives 1 - L.
    const float k = f < 0 ? 1.0f : 1.0f - f;
    // For integer depths F carries the full-scale factor, so normalised grain times F is already
    // in channel units.
    const float kM = isFloat ? k : k * M;
    float aLo[3], aHi[3];
    for (int c = 0; c < 3; c++) {
        // With gain 0.2 and no bias or offsets, lo is 0.4 and the slope 0.04, so a sample of 0
        // takes away 0.02 of full scale.
        aLo[c] = 2 * p.gain[c] * (0.5f - p.lo[c]);
        aHi[c] = 2 * p.gain[c] * (p.hi[c] - 0.5f);
    }
    const bool channelPath = p.lGain == 0;
    const bool luminancePath = !channelPath && p.gain[0] == 0 && p.gain[1] == 0 && p.gain[2] == 0;
    // The colour channels in the internal order: red 3, green 2, blue 1.
    const int slot[3] = {3, 2, 1};
    for (int x = 0; x < w; x++, px += 4) {
        const T R = px[3], G = px[2], B = px[1];
        const T sr = red[4 * x + 3], sg = green[4 * x + 2], sb = blue[4 * x + 1];
        double weight = 1;
        if constexpr (Alpha) weight = isFloat ? double(px[0]) : double(px[0]) / M;
        if constexpr (isFloat) {
            const double L = 0.5 * G + 0.25 * B + 0.25 * R;
            const double F = k + f * L;
            const double Lg = 0.25 * sr + 0.5 * sg + 0.25 * sb;
            if (luminancePath) {
                const double d = (Lg - 0.5) * (double(p.lGain) * F) * weight;
                for (int c = 0; c < 3; c++) px[slot[c]] = T(px[slot[c]] + d);
                continue;
            }
            const double D = channelPath ? 0 : p.lGain * (Lg - 0.5);
            const T s[3] = {sr, sg, sb};
            for (int c = 0; c < 3; c++) {
                const double A = s[c] > 0.5f ? aHi[c] : aLo[c];
                px[slot[c]] = T(px[slot[c]] + (A * (s[c] - 0.5) + D) * F * weight);
            }
        } else {
            // The weights 32, 64 and 32 add up to 128, so the shift by 7 gives a grey pixel back
            // its own value.
            const int L = (32 * int(R) + 64 * int(G) + 32 * int(B)) >> 7;
            const double F = double(kM) + double(f) * L;
            const int Lg = (32 * int(sr) + 64 * int(sg) + 32 * int(sb)) >> 7;
            auto store = [M](double v) {
                const double t = std::trunc(v);
                return T(t <= 0 ? 0 : t >= M ? M : t);
            };
            if (luminancePath) {
                // Truncated before it is added, so the three channels move by the same whole
                // amount: -2.5 becomes -2 and 100 becomes 98, where the path below would store 97.
                const double d = std::trunc((Lg / double(M) - 0.5) * (double(p.lGain) * F) * weight);
                for (int c = 0; c < 3; c++) px[slot[c]] = store(double(px[slot[c]]) + d);
                continue;
            }
            const double D = channelPath ? 0 : p.lGain * (Lg / double(M) - 0.5);
            const double s[3] = {sr / double(M), sg / double(M), sb / double(M)};
            for (int c = 0; c < 3; c++) {
                const double A = s[c] > 0.5 ? aHi[c] : aLo[c];
                px[slot[c]] = store(double(px[slot[c]]) + (A * (s[c] - 0.5) + D) * F * weight);
            }
        }
    }
}

} // namespace

bool zuiGrainRow(void* row, const void* red, const void* green, const void* blue, int w,
                 int bytes, const ZuiGrainParams& p, bool alphaWeighting) {
    return zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        T* px = static_cast<T*>(row);
        const T* r = static_cast<const T*>(red);
        const T* g = static_cast<const T*>(green);
        const T* b = static_cast<const T*>(blue);
        if (alphaWeighting)
            grainRows<T, true>(px, r, g, b, w, p);
        else
            grainRows<T, false>(px, r, g, b, w, p);
    });
}
