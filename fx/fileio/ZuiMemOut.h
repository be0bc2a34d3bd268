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

class ZuiConform;

class ZuiMemOut : public ZuiIOutput {
public:
    // "MemOut", registered under "ZuiIOutput".
    ZUI_NODE_CLASS();

    ZuiMemOut();
    ~ZuiMemOut() override;
    int eval(ZuiPlug* p) override;
    void bgnOutput(void*& colour, float*& depth, int& colourSkip, int& depthSkip, int y,
                   int n) override;
    void endOutput(int failed) override;

    ZuiPlug* getCMemPtr() const { return m_cMemPtr; }
    ZuiPlug* getZMemPtr() const { return m_zMemPtr; }
    ZuiPlug* getWidth() const { return m_width; }
    ZuiPlug* getHeight() const { return m_height; }
    ZuiPlug* getBytes() const { return m_bytes; }
    ZuiPlug* getMask() const { return m_mask; }
    ZuiPlug* getCStride() const { return m_cStride; }
    ZuiPlug* getZStride() const { return m_zStride; }
    ZuiPlug* getPacked() const { return m_packed; }
    ZuiConform* getConform() const { return m_conform; }

protected:
    ZuiPlug* m_cMemPtr;
    ZuiPlug* m_zMemPtr;
    ZuiPlug* m_width;
    ZuiPlug* m_height;
    ZuiPlug* m_bytes;
    ZuiPlug* m_mask;
    ZuiPlug* m_cStride;
    ZuiPlug* m_zStride;
    ZuiPlug* m_packed;
    ZuiPlug* m_oActive;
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
