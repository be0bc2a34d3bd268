// The displacement map of the displacement warps (IDisplace, DisplaceX): a second image,
// "Background", whose pixels under each output pixel move that pixel's source position.
//
// The warp's image input "In" becomes "Foreground", the image the warp samples. The
// Background passes an inner depth converter to float channels and an inner crop into the
// hidden input "_in2", which is asked for the region and time asked of the warp's output.
// For every output strip, before the warp engine runs, the Background's pixels of exactly
// that strip are fetched as floats into two buffers (colour a, b, g, r and depth), only in
// the channels the warp reads; the channels the Background lacks are completed from its
// background pixel (red and blue from green for a grey image). The warp's mapping then reads
// the pixel under each sample.
#pragma once

#include "ZuiBData.h"
#include "ZuiFx.h"

class ZuiBytes;
class ZuiNCrop;

// The public input the map adds, a row of the displacement warps' script functions (their
// images are the Foreground, then this).
#define ZUI_DISPLACE_MAP_PLUGS(P) P(Background, "Background", Image, nullptr, 0)

class ZuiDisplaceMap {
public:
    // Renames the node's input `in` to "Foreground", adds the public input "Background" right
    // after it and the hidden input "_in2", makes the inner nodes, and wires "_in2" to the
    // requests on `result` (the warp's image before its cache).
    void build(ZuiFx* node, ZuiIPlug* in, ZuiIPlug* result);

    ZuiIPlug* getBackground() const { return m_background; }
    ZuiIPlug* getIn2() const { return m_in2; }

    // The channels the warp reads (bits a 1, b 2, g 4, r 8, z 16), set with its identity.
    void setUsed(int mask) { m_used = mask; }
    int getUsed() const { return m_used; }
    // Answers the plugs the map computes ("_in2"'s mask); 0 for any other plug.
    bool eval(ZuiPlug* p);
    // Fetches the Background's pixels of the strip asked of the result; false when its read
    // failed (the caller interrupts the evaluation).
    bool fetch();
    // Frees the buffers' memory.
    void release();

    // The Background pixel under output pixel (ix, iy) of the last strip fetched: its colour
    // (a, b, g, r) or depth, null when that plane was not fetched or the pixel lies outside
    // the strip.
    const float* colourAt(int ix, int iy) const {
        const long i = entry(ix, iy);
        return m_strip.colorPtr && i >= 0 ? static_cast<const float*>(m_strip.colorPtr) + 4 * i
                                          : nullptr;
    }
    const float* depthAt(int ix, int iy) const {
        const long i = entry(ix, iy);
        return m_strip.depthPtr && i >= 0 ? m_strip.depthPtr + i : nullptr;
    }

private:
    long entry(int ix, int iy) const {
        const int u = ix - m_x1, v = iy - m_strip.firstRow;
        if (u < 0 || u >= m_width || v < 0 || v >= m_strip.rowCount) return -1;
        return long(v) * m_width + u;
    }

    ZuiFx* m_node = nullptr;
    ZuiIPlug* m_result = nullptr;
    ZuiIPlug* m_background = nullptr;
    ZuiIPlug* m_in2 = nullptr;
    ZuiBytes* m_bytes = nullptr;
    ZuiNCrop* m_crop = nullptr;
    int m_used = 0;
    ZuiBuffer m_colour, m_depth;
    ZuiIBuf m_strip; // the request handed to "_in2": the buffers, the strip's rows
    int m_x1 = 0, m_width = 0;
};
