// The memory input: an image read from pixels that lie in memory its maker owns. The maker
// sets the pointers to the colour and depth samples, the size, the sample depth, the channels
// and the row strides, and connects Out; there is no script function for it.
//
// Colour samples are interleaved per pixel in the internal order alpha, blue, green, red;
// with packed 0 every pixel holds four, with packed 1 only the colour channels of `active`.
// A colour row holds width x (4 or that count) samples plus cStride; a depth row holds width
// floats plus zStride. Requests reaching outside the image read nothing outside it: their
// outside part is background. The memory must stay valid and unchanged while the graph is
// evaluated. The image flows from memory to "_vOut", through an inner crop to "_Out" and
// the retiming of the image-input base to "Out".
#pragma once

#include "ZuiClassName.h"
#include "ZuiIInput.h"

class ZuiNCrop;

class ZuiMemIn : public ZuiIInput {
public:
    // "MemIn", registered under "ZuiIInput".
    ZUI_NODE_CLASS();

    ZuiMemIn();
    ~ZuiMemIn() override;
    int eval(ZuiPlug* p) override;

    ZuiIPlug* getVOut() const { return m_vOut; }
    ZuiPlug* getCMemPtr() const { return m_cMemPtr; }
    ZuiPlug* getZMemPtr() const { return m_zMemPtr; }
    ZuiPlug* getWidth() const { return m_width; }
    ZuiPlug* getHeight() const { return m_height; }
    ZuiPlug* getBytes() const { return m_bytes; }
    ZuiPlug* getActive() const { return m_active; }
    ZuiPlug* getCStride() const { return m_cStride; }
    ZuiPlug* getZStride() const { return m_zStride; }
    ZuiPlug* getUniqueId() const { return m_uniqueId; }
    ZuiPlug* getAutoAlpha() const { return m_autoAlpha; }
    ZuiPlug* getPacked() const { return m_packed; }
    ZuiNCrop* getCrop() const { return m_crop; }

    // Colour samples per pixel in memory: 4 unpacked, else the colour bits of the mask.
    static int samplesPerPixel(int packed, int active);
    // The sample depth a bytes setting reads as: 1, 2 or 4.
    static int sampleBytes(int bytes);

protected:
    // Answers the request on _vOut.
    void copy();

    ZuiIPlug* m_vOut;
    ZuiPlug* m_cMemPtr;
    ZuiPlug* m_zMemPtr;
    ZuiPlug* m_width;
    ZuiPlug* m_height;
    ZuiPlug* m_bytes;
    ZuiPlug* m_active;
    ZuiPlug* m_cStride;
    ZuiPlug* m_zStride;
    ZuiPlug* m_uniqueId;
    ZuiPlug* m_autoAlpha;
    ZuiPlug* m_packed;
    ZuiNCrop* m_crop;
    int m_autoAlphaOn = 0;
    int m_channels = 4;
    ZuiIRect m_vDod;
};
