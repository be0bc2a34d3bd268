// Where a rasteriser context (ZuiGLContext.h) sends its fragments. ZuiGLSurface is the
// abstract sink; ZuiGLMemSurface blends coverage-weighted fragments into a caller's pixel
// memory: four interleaved channels a, b, g, r of 8 bits, 16 bits or floats, or three bytes
// b, g, r. Colours in the image are premultiplied. Partial coverages of neighbouring
// fragments add up, and a pixel that would pass full coverage saturates: its old content is
// scaled to the room left, so alpha ends exactly at full.
#pragma once

#include "ZuiGLTypes.h"

// The description of a memory image.
struct ZuiMSInfo {
    enum Type { Byte4 = 0, Short4 = 1, Float4 = 2, Byte3 = 6 };

    void* base = nullptr;  // first pixel of row 0
    unsigned width = 0;    // pixels
    unsigned height = 0;   // rows
    unsigned stride = 0;   // row stride in channel values (bytes for the 3-byte type)
    int type = Byte4;      // channel type; 3, 4, 5, 7 and others write nothing
};

class ZuiGLSurface {
public:
    virtual ~ZuiGLSurface() = default;
    virtual void glsGetSize(unsigned& width, unsigned& height) = 0;
    // Fragments lie inside the surface; the batch type's bit 0 says their colour is uniform.
    virtual void glsWriteFragments(const ZuiGLFragment* frags, int n, int fragType) = 0;
    virtual void glsAccumBufferOp(int op, float value) = 0;
};

class ZuiGLMemSurface : public ZuiGLSurface {
public:
    // Copies the description; one with a null base, or a zero width, height or stride, is
    // cleared, and the surface then writes nothing and reports a size of 0 x 0.
    explicit ZuiGLMemSurface(const ZuiMSInfo& info);

    void glsGetSize(unsigned& width, unsigned& height) override;
    void glsWriteFragments(const ZuiGLFragment* frags, int n, int fragType) override;
    // Memory surfaces have no accumulation buffer: nothing happens.
    void glsAccumBufferOp(int op, float value) override;

    const ZuiMSInfo& info() const { return m_info; }

private:
    typedef void (*Writer)(const ZuiMSInfo& info, const ZuiGLFragment* frags, int n);
    ZuiMSInfo m_info;
    Writer m_writers[2]; // by fragment-type bit 0 (uniform colour)
};
