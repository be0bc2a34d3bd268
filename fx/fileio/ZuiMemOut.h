// The memory output: writes the image it is given into memory its maker owns. The maker sets
// the pointers for colour and depth samples, the size, the sample depth, the channels and
// the row strides, connects In, and pulls Out or lets the render pass end (the output base
// delivers every missing row then); there is no script function for it.
//
// An inner conform node brings the image to width x height, the depth of `bytes` and the
// channels of `mask` first. Colour samples are written interleaved per pixel in the internal
// order alpha, blue, green, red: all four when the mask has every colour channel (the
// operators upstream then write straight into the maker's rows), else only the mask's colour
// channels (blue, green, red; alpha, green; or the one channel), through a conversion buffer
// that is reused. A colour row holds width x (4 or that count) samples plus cStride; a depth
// row holds width floats plus zStride. Only rows 0 .. height-1 and columns 0 .. width-1 of
// that layout are written. `packed` enters the identity's dependencies only.
#pragma once

#include "ZuiBData.h"
#include "ZuiClassName.h"
#include "ZuiIOutput.h"
#include "ZuiPlugTable.h"

class ZuiConform;

// The colour and depth pointers; the size, sample depth, channels and row strides; whether
// the colour samples are packed; the channels the conform node makes, from the mask.
#define ZUI_MEMOUT_PLUGS(P)                                                                        \
    P(CMemPtr, "cMemPtr", Pointer, "0", 0)                                                         \
    P(ZMemPtr, "zMemPtr", Pointer, "0", 0)                                                         \
    P(Width, "width", Int, "0", 0)                                                                 \
    P(Height, "height", Int, "0", 0)                                                               \
    P(Bytes, "bytes", Int, "0", 0)                                                                 \
    P(Mask, "mask", Int, "0", 0)                                                                   \
    P(CStride, "cStride", Int, "0", 0)                                                             \
    P(ZStride, "zStride", Int, "0", 0)                                                             \
    P(Packed, "packed", Int, "0", 0)                                                               \
    P(OActive, "_oActive", String, nullptr, Hidden)

class ZuiMemOut : public ZuiIOutput {
public:
    ZUI_PLUG_TABLE(ZUI_MEMOUT_PLUGS)
    // "MemOut", registered under "ZuiIOutput".
    ZUI_NODE_CLASS();

    ZuiMemOut();
    ~ZuiMemOut() override;
    int eval(ZuiPlug* p) override;
    void bgnOutput(void*& colour, float*& depth, int& colourSkip, int& depthSkip, int y,
                   int n) override;
    void endOutput(int failed) override;

    ZuiConform* getConform() const { return m_conform; }

protected:
    ZuiConform* m_conform;

    ZuiIRect m_rect;
    int m_w = 0;
    int m_h = 0;
    int m_sampleBytes = 1;
    int m_maskBits = 0;
    int m_channels = 0;
    // The strip in the conversion buffer: first row and row count; -1 rows when none.
    int m_stripY = 0;
    int m_stripRows = -1;
    ZuiBuffer m_buffer;
};
