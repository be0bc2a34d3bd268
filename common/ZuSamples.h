// Sample conversions at the file boundary that the readers and writers of every library share
// (the translators of libzufx, the converters of libzuxt): bit fields of any width taken to 8
// bits, and colour multiplied by alpha or divided by it, between a file's straight colour and
// the premultiplied colour every image holds inside the system. Header only: libzucc and
// libzuio both see this folder.
#pragma once

#include <cstddef>
#include <cstdint>

// A field of `bits` bits (1 to 32) as an 8-bit sample. A narrower field is widened by
// repeating its bits below themselves, so that 0 stays 0, its largest value becomes 255 and
// the steps between stay even (a 5-bit v gives v << 3 | v >> 2, a 6-bit v gives
// v << 2 | v >> 4): the rule of the readers of other programs. A wider field is scaled to
// 0..255 and rounded. Bits of v above the field are ignored.
inline uint8_t zuWidenTo8(uint32_t v, int bits) {
    if (bits <= 0) return 0;
    const uint64_t top = bits >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << bits) - 1;
    v &= uint32_t(top);
    if (bits >= 8) return uint8_t((uint64_t(v) * 255 + top / 2) / top);
    uint32_t out = 0;
    for (int shift = 8 - bits; shift > -bits; shift -= bits) out |= shift >= 0 ? v << shift : v >> -shift;
    return uint8_t(out);
}

// Alpha association, on n pixels of `stride` samples each whose sample 0 is alpha and whose
// samples from..to-1 are colour: the internal order (alpha, blue, green, red) and the native
// stream's packed lines (alpha, grey; alpha, blue, green, red) both put alpha first. Integer
// samples round to the nearest value; one loop per sample type, called once a row.

// Straight colour to premultiplied: colour x alpha.
template <class T> void zuPremultiply(T* p, size_t n, int stride, int from, int to) {
    for (size_t i = 0; i < n; i++, p += stride) {
        const T a = p[0];
        for (int c = from; c < to; c++) {
            if constexpr (sizeof(T) == 1)
                p[c] = T((uint32_t(p[c]) * a + 127) / 255);
            else if constexpr (sizeof(T) == 2)
                p[c] = T((uint32_t(p[c]) * a + 32767) / 65535);
            else
                p[c] = p[c] * a;
        }
    }
}

// Premultiplied colour to straight: colour / alpha, held to full scale for integers; where
// alpha is 0 the colour is 0.
template <class T> void zuUnpremultiply(T* p, size_t n, int stride, int from, int to) {
    for (size_t i = 0; i < n; i++, p += stride) {
        const T a = p[0];
        for (int c = from; c < to; c++) {
            if (a == T(0)) {
                p[c] = T(0);
            } else if constexpr (sizeof(T) == 1) {
                const uint32_t v = (uint32_t(p[c]) * 255 + a / 2) / a;
                p[c] = T(v > 255 ? 255 : v);
            } else if constexpr (sizeof(T) == 2) {
                const uint64_t v = (uint64_t(p[c]) * 65535 + a / 2) / a;
                p[c] = T(v > 65535 ? 65535 : v);
            } else {
                p[c] = p[c] / a;
            }
        }
    }
}
