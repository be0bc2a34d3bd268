// Pixel reordering helpers (see FLreorder.h). The reversals are two templates: one that
// reverses a span of bytes (a whole pixel, or each sample), and one that reverses the order
// of whole samples; every exported name is one instance. The 8-bit forms handle several
// pixels per pass and the remainder singly.
#include "FLreorder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Reverses every run of `span` bytes, n * per runs in all.
template <int span>
inline void reverseBytes(void* p, long runs) {
    uint8_t* b = static_cast<uint8_t*>(p);
    for (long i = 0; i < runs; i++, b += span) std::reverse(b, b + span);
}

// Reverses the order of the `count` samples of `size` bytes of every pixel, keeping the
// bytes of each sample.
template <int count, int size>
inline void reverseSamples(void* p, int n) {
    uint8_t* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < n; i++, b += count * size) {
        for (int lo = 0, hi = count - 1; lo < hi; lo++, hi--) {
            uint8_t t[size];
            std::memcpy(t, b + lo * size, size);
            std::memcpy(b + lo * size, b + hi * size, size);
            std::memcpy(b + hi * size, t, size);
        }
    }
}

// Several 8-bit pixels per pass, then the rest one at a time.
template <int span, int unroll>
inline void reverseUnrolled(void* p, int n) {
    uint8_t* b = static_cast<uint8_t*>(p);
    int i = 0;
    for (; i + unroll <= n; i += unroll, b += span * unroll)
        for (int k = 0; k < unroll; k++) std::reverse(b + k * span, b + (k + 1) * span);
    for (; i < n; i++, b += span) std::reverse(b, b + span);
}

template <typename T>
inline T fullOf();
template <>
inline uint8_t fullOf<uint8_t>() { return 255; }
template <>
inline uint16_t fullOf<uint16_t>() { return 65535; }

// CMYK(A) to (A)BGR: colour outputs from input samples 1, 2, 0, each inverted against m;
// with alpha, sample 4 goes first. Output pixels are written before the next input pixel is
// read, so the output never overtakes the input.
template <typename T, bool alpha>
inline void cmyk(void* p, T m, int n) {
    T* in = static_cast<T*>(p);
    T* out = in;
    const int inStep = alpha ? 5 : 4;
    for (int i = 0; i < n; i++, in += inStep) {
        T c0 = in[0], c1 = in[1], c2 = in[2];
        if (alpha) *out++ = in[4];
        *out++ = T(m - c1);
        *out++ = T(m - c2);
        *out++ = T(m - c0);
    }
}

} // namespace

extern "C" {

void FLrgba2abgr(void* p, int n) { reverseUnrolled<4, 4>(p, n); }
void FLrgba2abgr16s(void* p, int n) { reverseBytes<8>(p, n); }
void FLrgba2abgr16(void* p, int n) { reverseBytes<8>(p, n); }
void FLrgba2abgr16ns(void* p, int n) { reverseSamples<4, 2>(p, n); }
void FLrgba2abgr32s(void* p, int n) { reverseBytes<16>(p, n); }
void FLrgba2abgr32(void* p, int n) { reverseBytes<16>(p, n); }
void FLrgba2abgr32ns(void* p, int n) { reverseSamples<4, 4>(p, n); }
void FLrgb2bgr(void* p, int n) { reverseUnrolled<3, 6>(p, n); }
void FLrgb2bgr16s(void* p, int n) { reverseBytes<6>(p, n); }
void FLrgb2bgr16(void* p, int n) { reverseBytes<6>(p, n); }
void FLrgb2bgr16ns(void* p, int n) { reverseSamples<3, 2>(p, n); }
void FLrgb2bgr32s(void* p, int n) { reverseBytes<12>(p, n); }
void FLrgb2bgr32(void* p, int n) { reverseBytes<12>(p, n); }
void FLrgb2bgr32ns(void* p, int n) { reverseSamples<3, 4>(p, n); }
void FLab2ba(void* p, int n) { reverseUnrolled<2, 8>(p, n); }
void FLab2ba16s(void* p, int n) { reverseBytes<4>(p, n); }
void FLab2ba16(void* p, int n) { reverseBytes<4>(p, n); }
void FLab2ba16ns(void* p, int n) { reverseSamples<2, 2>(p, n); }
void FLab2ba32s(void* p, int n) { reverseBytes<8>(p, n); }
void FLab2ba32(void* p, int n) { reverseBytes<8>(p, n); }
void FLab2ba32ns(void* p, int n) { reverseSamples<2, 4>(p, n); }
void FLa2a16s(void* p, int n) { reverseBytes<2>(p, n); }
void FLa2a16(void* p, int n) { reverseBytes<2>(p, n); }
void FLa2a16ns(void*, int) {}
void FLa2a32s(void* p, int n) { reverseBytes<4>(p, n); }
void FLa2a32(void* p, int n) { reverseBytes<4>(p, n); }
void FLa2a32ns(void*, int) {}

void FLrgba2bgr(void* p, int n) {
    uint8_t* in = static_cast<uint8_t*>(p);
    uint8_t* out = in;
    for (int i = 0; i < n; i++, in += 4) {
        uint8_t b1 = in[1], b2 = in[2], b3 = in[3];
        *out++ = b3;
        *out++ = b2;
        *out++ = b1;
    }
}

void FLab2b(void* p, int n) {
    uint8_t* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < n; i++) b[i] = b[2 * i + 1];
}

void FLinvert(void* p, int n) {
    uint8_t* b = static_cast<uint8_t*>(p);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t w;
        std::memcpy(&w, b + i, 4);
        w = ~w;
        std::memcpy(b + i, &w, 4);
    }
    for (; i < n; i++) b[i] = uint8_t(255 - b[i]);
}

void FLinvert16(void* p, int n) {
    uint16_t* s = static_cast<uint16_t*>(p);
    for (int i = 0; i < n; i++) s[i] = uint16_t(65535 - s[i]);
}

void FLinvert32(void* p, float m, int n) {
    float* f = static_cast<float*>(p);
    for (int i = 0; i < n; i++) f[i] = m - f[i];
}

void FLcmyka2abgr(void* p, int n) { cmyk<uint8_t, true>(p, fullOf<uint8_t>(), n); }
void FLcmyka2abgr16(void* p, int n) { cmyk<uint16_t, true>(p, fullOf<uint16_t>(), n); }
void FLcmyka2abgr32(void* p, float m, int n) { cmyk<float, true>(p, m, n); }
void FLcmyk2bgr(void* p, int n) { cmyk<uint8_t, false>(p, fullOf<uint8_t>(), n); }
void FLcmyk2bgr16(void* p, int n) { cmyk<uint16_t, false>(p, fullOf<uint16_t>(), n); }
void FLcmyk2bgr32(void* p, float m, int n) { cmyk<float, false>(p, m, n); }
}
