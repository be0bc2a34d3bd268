// The strip descriptor of the image core: a block of rows of four-channel colour pixels and
// one-channel depth pixels, in memory owned by whoever asked for the image. The descriptor
// only points at that memory.
//
// A strip's width w is not stored: it is the width of the request's region of interest, or
// passed alongside. A colour row holds w pixels of four interleaved channels in the internal
// order alpha, blue, green, red (indices 0 to 3), then colorSkip channel elements; a depth
// row holds w floats, then depthSkip floats. Channels are 8-bit, 16-bit or float by `bytes`
// (1, 2 or 4); float 0..1 is black to full. Any other `bytes` is an unknown depth, which the
// operations below refuse: they touch nothing and answer -1 (0 when done), so that their
// caller fails the strip. A grey image keeps its grey in the green channel.
//
// Besides the shared operations (splitting a strip among workers, channel masks, filling,
// completing channels, luminance), the descriptor carries the layout conversions between the
// internal order and the packed layouts of file formats (ZuiIBufLayout.cpp) and the colour
// space conversions (ZuiColorSpace.cpp).
#pragma once

#include "ZuiBPixel.h"
#include "ZuiIRect.h"
#include "ZuiName.h"

#include <cstddef>

class ZuiIBuf {
public:
    // Channel masks: bit i (0 to 3) is the colour channel of index i, bit 4 depth.
    enum Mask { Alpha = 1, Blue = 2, Green = 4, Red = 8, Depth = 16, RGB = 14, RGBA = 15 };

    void* colorPtr = nullptr;  // first colour pixel of the first row, or null
    float* depthPtr = nullptr; // first depth value of the first row, or null
    // Skips are 64-bit: a narrowed strip of a very wide row skips more than an int holds.
    ptrdiff_t colorSkip = 0;   // channel elements after the last pixel of a colour row
    ptrdiff_t depthSkip = 0;   // floats after the last value of a depth row
    int firstRow = 0;          // image row of the strip's first row
    int rowCount = 0;

    // How a strip is split among workers: by rows when it has at least as many rows as
    // workers and by columns otherwise (SplitAuto), always by whole rows (for work that needs
    // whole rows), always by whole columns (for work that needs whole columns).
    enum Split { SplitAuto = 0, SplitColumns = 1, SplitRows = 2 };

    // Gives worker `index` of `count` its share of this strip in `part`. `rect` enters as the
    // rectangle the whole strip covers and leaves as the share's. `mode` is a Split: 2 splits
    // by rows, 0 by rows when there are at least `count` of them and by columns otherwise, any
    // other mode by columns. A worker left without rows gets null pointers, no rows and an
    // all-zero rectangle; so does every worker of a strip of an unknown depth.
    void threadIBuf(ZuiIBuf& part, ZuiIRect& rect, int bytes, int index, int count, int mode) const;

    // The letters of a mask in the order r, g, b, a, z ("rgbaz" for 31, "" for 0).
    static ZuiName maskToStr(int mask);
    // The mask of the letters r, g, b, a, z of a text, in either case; other characters are
    // ignored.
    static int strToMask(const char* text);

    // The operations that walk pixels do nothing when the row count or w is below 1; the
    // colour operations leave the rows alone when there is no colour memory. An unknown
    // depth answers -1.

    // Writes p into the masked channels of every pixel; other channels are not touched.
    int fill(int w, int bytes, const ZuiBPixel& p, int mask);
    // Completes the channels of `want` that `have` lacks: red and blue from green when the
    // image is grey, the rest from the background pixel.
    int expand(int w, int bytes, const ZuiBPixel& p, int have, int want);
    // Copies green into red and blue.
    int color(int w, int bytes);
    // Replaces green by the weighted sum of red, green and blue. Integer depths use weights
    // with 15 fraction bits whose sum is exactly one, so full white stays full white.
    int luminance(int w, int bytes, float wr, float wg, float wb);

    // Layout conversions between this buffer (internal order) and a buffer of packed
    // pixels in a file layout: RGBA (4 channels), RGB (3), LA (2: grey and alpha) or L (1),
    // of the same depth. The foreign buffer's colorSkip counts its own elements, so its rows
    // are w * channels + colorSkip elements long. native is 0 when the foreign 16-bit and
    // float values have their bytes in the other order (-1 or any other value: as in
    // memory). The from* conversions take the foreign buffer's row count and walk backwards,
    // so the foreign data may lie at the start of the very memory that receives the internal
    // rows; the to* conversions take this buffer's row count and walk forwards, so they may
    // overwrite their source. Channels the foreign layout lacks are left as they were.
    int fromRGBA(const ZuiIBuf* src, int w, int bytes, int native);
    int fromRGB(const ZuiIBuf* src, int w, int bytes, int native);
    int fromLA(const ZuiIBuf* src, int w, int bytes, int native);
    int fromL(const ZuiIBuf* src, int w, int bytes, int native);
    int toRGBA(ZuiIBuf* dst, int w, int bytes, int native) const;
    int toRGB(ZuiIBuf* dst, int w, int bytes, int native) const;
    int toLA(ZuiIBuf* dst, int w, int bytes, int native) const;
    int toL(ZuiIBuf* dst, int w, int bytes, int native) const;
    // Each of the w pixels of a row (four channels of `bytes` each) takes as its channel c its
    // own channel pick[c] (0 to 3), in place: every channel of a pixel is read before any is
    // written, so that channels may be exchanged.
    static void pickChannels(void* row, int w, int bytes, const int pick[4]);

    // Colour spaces. The three components take the places of red, green and blue in the
    // order of the space's name (CMY: C in red, M in green, Y in blue); alpha is never
    // touched. Hue is a fraction of the full turn; U, V, I and Q carry an offset of half the
    // range; TMV's T and M are signed differences (wrapping on integer depths). Each
    // conversion walks the source's rows, stepping each buffer by its own row skip; source
    // and destination may be the same memory. HLS takes the weights of its lightness
    // (normalised by their sum; a third each when they sum to 0).
    static int rgbToCmy(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes);
    static int cmyToRgb(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes);
    static int rgbToHsv(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes);
    static int hsvToRgb(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes);
    static int rgbToHls(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes, float wr, float wg,
                        float wb);
    static int hlsToRgb(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes, float wr, float wg,
                        float wb);
    static int rgbToYuv(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes);
    static int yuvToRgb(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes);
    static int rgbToYiq(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes);
    static int yiqToRgb(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes);
    static int rgbToTmv(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes);
    static int tmvToRgb(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes);

    // The per-depth workers of the colour spaces: n pixels from s to d (which may be s).
#define ZUI_COLOR_SPACE_WORKERS(name)                                                              \
    static void name(const unsigned char* s, unsigned char* d, int n);                             \
    static void name(const unsigned short* s, unsigned short* d, int n);                           \
    static void name(const float* s, float* d, int n);
#define ZUI_WEIGHTED_COLOR_SPACE_WORKERS(name)                                                     \
    static void name(const unsigned char* s, unsigned char* d, int n, float wr, float wg,          \
                     float wb);                                                                    \
    static void name(const unsigned short* s, unsigned short* d, int n, float wr, float wg,        \
                     float wb);                                                                    \
    static void name(const float* s, float* d, int n, float wr, float wg, float wb);
    ZUI_COLOR_SPACE_WORKERS(rgbToCmy)
    ZUI_COLOR_SPACE_WORKERS(cmyToRgb)
    ZUI_COLOR_SPACE_WORKERS(rgbToHsv)
    ZUI_COLOR_SPACE_WORKERS(hsvToRgb)
    ZUI_WEIGHTED_COLOR_SPACE_WORKERS(rgbToHls)
    ZUI_WEIGHTED_COLOR_SPACE_WORKERS(hlsToRgb)
    ZUI_COLOR_SPACE_WORKERS(rgbToYuv)
    ZUI_COLOR_SPACE_WORKERS(yuvToRgb)
    ZUI_COLOR_SPACE_WORKERS(rgbToYiq)
    ZUI_COLOR_SPACE_WORKERS(yiqToRgb)
    ZUI_COLOR_SPACE_WORKERS(rgbToTmv)
    ZUI_COLOR_SPACE_WORKERS(tmvToRgb)
#undef ZUI_COLOR_SPACE_WORKERS
#undef ZUI_WEIGHTED_COLOR_SPACE_WORKERS
};
