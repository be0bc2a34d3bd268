// The sample coding of raw video lines (FLyuvcodec.h).
#include "FLyuvcodec.h"

namespace {

// What decoding needs to know of a sample width: the black level of luma, the zero of
// chroma, the shift that brings a 16.16 sum of 8-bit samples (or the 22.10 sum of 10-bit
// ones) to a channel, the largest sum that still fits, and the verbatim channel of a sample.
template <class T> struct YuvSamples;

template <> struct YuvSamples<uint8_t> {
    static constexpr int black = 16, zero = 128, shift = 16, top = 0xFFFFFF, full = 255;
    static uint8_t verbatim(uint8_t s) { return s; }
};

template <> struct YuvSamples<uint16_t> {
    static constexpr int black = 64, zero = 512, shift = 10, top = 0x3FFFFFF, full = 65535;
    // The 10 bits spread over 16, the top bits repeated below them.
    static uint16_t verbatim(uint16_t s) {
        const int v = int(s) * 64 + (s >> 2);
        return uint16_t(v > 65535 ? 65535 : v);
    }
};

template <class T> inline T limit(int32_t sum) {
    typedef YuvSamples<T> S;
    if (sum > S::top) return T(S::full);
    return sum > 0 ? T(sum >> S::shift) : T(0);
}

// The four 10-bit samples of a 5-byte pair.
inline void unpackPair(const uint8_t* b, uint16_t* s) {
    s[0] = uint16_t(b[0] << 2 | b[1] >> 6);
    s[1] = uint16_t((b[1] & 63) << 4 | b[2] >> 4);
    s[2] = uint16_t((b[2] & 15) << 6 | b[3] >> 2);
    s[3] = uint16_t((b[3] & 3) << 8 | b[4]);
}

// The three samples of a 4-byte group: upper bits in bytes 0 to 2, their lower two bits in
// byte 3 (first sample lowest).
inline void unpackGroup(const uint8_t* b, uint16_t* s) {
    s[0] = uint16_t(b[0] << 2 | (b[3] & 3));
    s[1] = uint16_t(b[1] << 2 | (b[3] >> 2 & 3));
    s[2] = uint16_t(b[2] << 2 | (b[3] >> 4 & 3));
}

} // namespace

void FLyuvcodec::unpack10(const uint8_t* line, int layout, int width, uint16_t* samples) {
    if (layout == 5) {
        for (int k = 0; k < width / 2; k++) unpackPair(line + 5 * k, samples + 4 * k);
        return;
    }
    // Four groups of three samples: three pixel pairs.
    for (int k = 0; k < width / 6 * 4; k++) unpackGroup(line + 4 * k, samples + 3 * k);
}

template <class T>
void FLyuvcodec::decode(const T* samples, int width, bool verbatim, T* pixels, Layout l) {
    typedef YuvSamples<T> S;
    const T* s = samples;
    T* p = pixels;
    const int pair = 2 * l.step;
    if (verbatim) {
        for (int k = 0; k < width / 2; k++, s += 4, p += pair) {
            const T cb = S::verbatim(s[0]), cr = S::verbatim(s[2]);
            T* q = p + l.step;
            p[l.blue] = cr, p[l.green] = cb, p[l.red] = S::verbatim(s[1]);
            q[l.blue] = cr, q[l.green] = cb, q[l.red] = S::verbatim(s[3]);
        }
        return;
    }
    for (int k = 0; k < width / 2; k++, s += 4, p += pair) {
        const int32_t u = int32_t(s[0]) - S::zero, v = int32_t(s[2]) - S::zero;
        const int32_t r = 104635 * v, g = -25690 * u - 53294 * v, b = 132278 * u;
        for (int i = 0; i < 2; i++) {
            int32_t y = int32_t(s[1 + 2 * i]) - S::black;
            if (y < 0) y = 0;
            y *= 76310;
            T* q = p + l.step * i;
            q[l.blue] = limit<T>(y + b);
            q[l.green] = limit<T>(y + g);
            q[l.red] = limit<T>(y + r);
        }
    }
}

template void FLyuvcodec::decode<uint8_t>(const uint8_t*, int, bool, uint8_t*, Layout);
template void FLyuvcodec::decode<uint16_t>(const uint16_t*, int, bool, uint16_t*, Layout);

void FLyuvcodec::encode(const uint8_t* pixels, int width, bool verbatim, uint8_t* line, Layout l) {
    const uint8_t* p = pixels;
    uint8_t* o = line;
    const int pair = 2 * l.step;
    const int R = l.red, G = l.green, B = l.blue;
    if (verbatim) {
        for (int k = 0; k < width / 2; k++, p += pair, o += 4) {
            const uint8_t* q = p + l.step;
            o[0] = uint8_t((p[G] + q[G]) >> 1);
            o[1] = p[R];
            o[2] = uint8_t((p[B] + q[B]) >> 1);
            o[3] = q[R];
        }
        return;
    }
    // Carried from pair to pair: the last luma sum, the last chroma sums, and the right
    // pixel's chroma terms of the previous pair (its quarter in this pair's filter).
    int32_t lastY = 0, lastCb = 0, lastCr = 0, rightCb = 0, rightCr = 0;
    for (int k = 0; k < width / 2; k++, p += pair, o += 4) {
        const uint8_t* q = p + l.step;
        const int32_t r1 = p[R], g1 = p[G], b1 = p[B];
        const int32_t r2 = q[R], g2 = q[G], b2 = q[B];
        const int32_t y0 = 16829 * r1 + 33039 * g1 + 6416 * b1 + (lastY & 0xFFFF);
        const int32_t y1 = 16829 * r2 + 33039 * g2 + 6416 * b2 + (y0 & 0xFFFF);
        const int32_t cbRight = -2426 * r2 - 4765 * g2 + 7191 * b2;
        const int32_t crRight = 7193 * r2 - 6023 * g2 - 1170 * b2;
        const int32_t cb =
            -4853 * r1 - 9530 * g1 + 14383 * b1 + cbRight + rightCb + (lastCb & 0xFFFF);
        const int32_t cr =
            14386 * r1 - 12046 * g1 - 2340 * b1 + crRight + rightCr + (lastCr & 0xFFFF);
        o[0] = uint8_t((cb >> 16) + 128);
        o[1] = uint8_t((y0 >> 16) + 16);
        o[2] = uint8_t((cr >> 16) + 128);
        o[3] = uint8_t((y1 >> 16) + 16);
        lastY = y1, lastCb = cb, lastCr = cr;
        rightCb = cbRight, rightCr = crRight;
    }
}
