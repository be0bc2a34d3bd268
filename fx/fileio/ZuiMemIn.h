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
#include "ZuiPlugTable.h"

class ZuiNCrop;

// The image as it leaves memory; the colour and depth pointers; the size, sample depth,
// channels and row strides; a text naming the memory's contents (part of the identity); the
// automatic alpha; whether the colour samples are packed.
#define ZUI_MEMIN_PLUGS(P)                                                                         \
    P(VOut, "_vOut", Image, nullptr, Output)                                                       \
    P(CMemPtr, "cMemPtr", Pointer, "0", 0)                                                         \
    P(ZMemPtr, "zMemPtr", Pointer, "0", 0)                                                         \
    P(Width, "width", Int, "0", 0)                                                                 \
    P(Height, "height", Int, "0", 0)                                                               \
    P(Bytes, "bytes", Int, "0", 0)                                                                 \
    P(Active, "active", Int, "0", 0)                                                               \
    P(CStride, "cStride", Int, "0", 0)                                                             \
    P(ZStride, "zStride", Int, "0", 0)                                                             \
    P(UniqueId, "uniqueId", String, "", 0)                                                         \
    P(AutoAlpha, "autoAlpha", Int, "0", 0)                                                         \
    P(Packed, "packed", Int, "0", 0)

class ZuiMemIn : public ZuiIInput {
public:
    ZUI_PLUG_TABLE(ZUI_MEMIN_PLUGS)
    // "MemIn", registered under "ZuiIInput".
    ZUI_NODE_CLASS();

    ZuiMemIn();
    ~ZuiMemIn() override;
    int eval(ZuiPlug* p) override;

    ZuiNCrop* getCrop() const { return m_crop; }

    // Colour samples per pixel in memory: 4 unpacked, else the colour bits of the mask.
    static int samplesPerPixel(int packed, int active);
    // The sample depth a bytes setting reads as: 1, 2 or 4.
    static int sampleBytes(int bytes);

protected:
    // Answers the request on _vOut.
    void copy();

    ZuiNCrop* m_crop;
    int m_autoAlphaOn = 0;
    int m_channels = 4;
    ZuiIRect m_vDod;
};
