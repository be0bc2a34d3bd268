// The sample coding of raw 4:2:2 video lines, shared by the YUV translator of libzufx and
// the frame converters and recorder driver of libzuxt: unpacking the 10-bit layouts,
// decoding a line into pixels and encoding pixels into an 8-bit line. Pixels are
// interleaved channels whose order and count a layout gives: four channels alpha, blue,
// green, red (the default, the internal order), or three blue, green, red (packed native
// lines).
//
// Decoding takes the samples of a line in pair order, Cb Y0 Cr Y1 for every two pixels, as
// bytes (8-bit lines, which are that already) or as 10-bit values in 16-bit words (unpacked
// first), and writes red, green and blue of channels of the same width; alpha is never
// written. Converting decoding is the fixed BT.601 integer transform, without rounding;
// verbatim decoding puts each pixel's Y in red, the pair's Cb in green and Cr in blue.
//
// Encoding makes 8-bit lines only. Converting encoding is the BT.601 transform in 16.16
// fixed point: each pair's chroma is a [1/4, 1/2, 1/4] filter over pixels 2k - 1, 2k and
// 2k + 1 (the first pair's left neighbour counts as 0), and the fraction every sample drops
// is carried into the next sample of its kind, so that a row's average level is exact.
// Verbatim encoding is the inverse of verbatim decoding, averaging each pair's green and
// blue.
#pragma once

#include <cstddef>
#include <cstdint>

class FLyuvcodec {
public:
    // Where blue, green and red sit in a pixel of `step` channels; other channels are
    // neither read nor written.
    struct Layout {
        int step, blue, green, red;
    };
    static constexpr Layout ABGR = {4, 1, 2, 3};
    static constexpr Layout BGR = {3, 0, 1, 2};

    // The 2 × width samples of a 10-bit line of `width` pixels (an even number; a multiple of
    // 6 for the 16-byte layout) in pair order. `layout` is 5 or 6, the YUV translator's
    // 10-bit layouts.
    static void unpack10(const uint8_t* line, int layout, int width, uint16_t* samples);

    // Decodes the samples of `width` pixels into the pixels, T being uint8_t for 8-bit
    // samples and uint16_t for 10-bit ones.
    template <class T>
    static void decode(const T* samples, int width, bool verbatim, T* pixels, Layout layout = ABGR);

    // Encodes a row of `width` 8-bit pixels (an even number) into an 8-bit line of
    // width × 2 bytes.
    static void encode(const uint8_t* pixels, int width, bool verbatim, uint8_t* line,
                       Layout layout = ABGR);
};
