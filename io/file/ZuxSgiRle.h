// The run-length coding of SGI scanlines, over samples of T (uint8_t or uint16_t). A
// scanline is a sequence of packets, each led by a control value (a byte, or for 16-bit
// samples the low 8 bits of a 16-bit word): count = control & 127; with bit 128 set, count
// literal samples follow; otherwise one sample follows that stands for count equal ones. A
// count of 0 ends the scanline when writing; reading passes over it. The bounded decoder is
// shared by the SGI translator of libzufx and the SGI reader of libzuxt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A sample of T from file bytes: 16-bit values swapped when `swap` is set (big-endian files).
template <class T> inline T zuxSgiLoad(const unsigned char* p, bool swap) {
    T v;
    std::memcpy(&v, p, sizeof v);
    if (sizeof(T) == 2 && swap) v = T((v >> 8) | (v << 8));
    return v;
}

// Stores a big-endian sample of T at p.
template <class T> inline void zuxSgiStore(unsigned char* p, T v) {
    if (sizeof(T) == 2) {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    } else {
        p[0] = uint8_t(v);
    }
}

// Decodes the scanline of `len` bytes at src into the samples x1 to x2 of the row: sample x
// goes to dst[(x - x1) * stride]. Packets lying left of x1 are passed over, decoding stops
// at x2, and no packet reads past the scanline: a packet cut short gives what it holds. The
// samples the scanline does not reach are 0.
template <class T>
void zuxSgiDecode(const unsigned char* src, size_t len, bool swap, int x1, int x2, T* dst,
                  int stride) {
    const size_t step = sizeof(T);
    size_t at = 0;
    int x = 0;
    while (x < x2 && at + step <= len) {
        const int c = int(zuxSgiLoad<T>(src + at, swap) & 0xFF);
        at += step;
        int count = c & 127;
        if (count == 0) continue;
        if (c & 128) {
            const size_t have = (len - at) / step;
            if (size_t(count) > have) count = int(have);
            if (count == 0) break;
            if (x + count > x1) {
                const int from = x > x1 ? x : x1, to = x + count < x2 ? x + count : x2;
                for (int i = from; i < to; i++)
                    dst[ptrdiff_t(i - x1) * stride] =
                        zuxSgiLoad<T>(src + at + size_t(i - x) * step, swap);
            }
            at += size_t(count) * step;
        } else {
            if (at + step > len) break;
            const T v = zuxSgiLoad<T>(src + at, swap);
            at += step;
            if (x + count > x1) {
                const int from = x > x1 ? x : x1, to = x + count < x2 ? x + count : x2;
                for (int i = from; i < to; i++) dst[ptrdiff_t(i - x1) * stride] = v;
            }
        }
        x += count;
    }
    for (int i = x > x1 ? x : x1; i < x2; i++) dst[ptrdiff_t(i - x1) * stride] = 0;
}

// Codes n samples (sample i at src[i * stride]) into out, big-endian, ending with a 0
// control; answers the coded length in bytes. out holds at least (n + n / 127 + 2) samples'
// bytes (three samples' worth per sample is always enough). A literal grows while the next
// sample differs from the last one taken, up to 127, and gives its last sample back to a
// run that follows; a run is 2 to 127 equal samples.
template <class T> size_t zuxSgiEncode(const T* src, ptrdiff_t stride, int n, unsigned char* out) {
    const size_t step = sizeof(T);
    unsigned char* p = out;
    int i = 0;
    while (i < n) {
        const T first = src[i * stride];
        if (i == n - 1 || src[(i + 1) * stride] != first) {
            int j = i + 1;
            while (j < n && j - i < 127 && src[j * stride] != src[(j - 1) * stride]) j++;
            if (j < n && j - i < 127 && j - i > 1 && src[j * stride] == src[(j - 1) * stride]) j--;
            zuxSgiStore<T>(p, T(128 | (j - i)));
            p += step;
            for (int k = i; k < j; k++, p += step) zuxSgiStore<T>(p, src[k * stride]);
            i = j;
        } else {
            int j = i + 1;
            while (j < n && j - i < 127 && src[j * stride] == first) j++;
            zuxSgiStore<T>(p, T(j - i));
            p += step;
            zuxSgiStore<T>(p, first);
            p += step;
            i = j;
        }
    }
    zuxSgiStore<T>(p, T(0));
    p += step;
    return size_t(p - out);
}
