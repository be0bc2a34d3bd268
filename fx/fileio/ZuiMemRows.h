// The packed rows of the memory input and output. The maker's memory holds 1 to 4 samples per
// pixel: all four channels in the system's order (alpha, blue, green, red), or only the ones
// present: blue, green, red; alpha, green; or a single channel. Strips hold all four.
#pragma once

#include <cstddef>

// The number of colour channels (alpha, blue, green, red) in a channel mask.
inline int zuiMemColourBits(int mask) {
    return ((mask >> 0) & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1) + ((mask >> 3) & 1);
}

// Rows of w pixels between C packed samples and the four of a strip; at[k] is the strip's
// channel of packed sample k. Pack goes from the strip to the packed memory, else back.
template <bool Pack, int C, class T>
void zuiMemConvertRowsC(T* dst, ptrdiff_t dStep, const T* src, ptrdiff_t sStep, int w,
                        int rows, const int (&at)[3]) {
    constexpr int dPixel = Pack ? C : 4, sPixel = Pack ? 4 : C;
    for (int i = 0; i < rows; i++) {
        T* d = dst + dStep * i;
        const T* s = src + sStep * i;
        for (int x = 0; x < w; x++, d += dPixel, s += sPixel)
            for (int k = 0; k < C; k++) {
                if (Pack) d[k] = s[at[k]];
                else d[at[k]] = s[k];
            }
    }
}

// The same for c packed samples (1 to 3): 3 are blue, green, red; 2 alpha, green; 1 the
// strip's channel `single`.
template <bool Pack, class T>
void zuiMemConvertRows(T* dst, ptrdiff_t dStep, const T* src, ptrdiff_t sStep, int w, int rows,
                       int c, int single) {
    static constexpr int rgb[3] = {1, 2, 3}, la[3] = {0, 2, 0};
    const int one[3] = {single, 0, 0};
    if (c == 3) zuiMemConvertRowsC<Pack, 3>(dst, dStep, src, sStep, w, rows, rgb);
    else if (c == 2) zuiMemConvertRowsC<Pack, 2>(dst, dStep, src, sStep, w, rows, la);
    else zuiMemConvertRowsC<Pack, 1>(dst, dStep, src, sStep, w, rows, one);
}
