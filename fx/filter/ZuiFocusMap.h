// The focus map: writes into an image's alpha how far each pixel's depth lies from a focus
// distance. Inside the in-focus band (focus plus or minus |dof|) alpha is 128; beyond the
// band it falls linearly to 0 at focus + range (farther away) and rises to 255 at
// focus - range (nearer), range never less than the band. "invert" complements every byte
// (the band becomes 127). A depth that is not a number counts as in focus; an image without
// depth gets the map of its background's depth everywhere.
//
// The map is written into 8-bit images only: at 16 bits and float the image passes through
// and alpha is the input's (completed from its background pixel when it has none). The node
// asks its input for the colour channels the request wants and, instead of alpha, for depth,
// lending the request a depth plane when it has none. It maps on the calling thread.
#pragma once

#include "ZuiFx.h"

#include <cstdint>
#include <vector>

#define ZUI_FOCUS_MAP_PLUGS(P)                                                                     \
    P(Focus, "focus", Float, "0", Id)                                                              \
    P(Dof, "dof", Float, "0", Id)                                                                  \
    P(Range, "range", Float, "0", Id)                                                              \
    P(Invert, "invert", Int, "0", Id)

class ZuiFocusMap : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_FOCUS_MAP_PLUGS)
    ZuiFocusMap();
    ~ZuiFocusMap() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The map byte of a depth, with the thresholds of the last identity computation.
    uint8_t mapOf(float z) const;
    // Writes the map into the alpha byte of `width` x `rows` 8-bit pixels from `color` (rows
    // `colorSkip` channel values apart beyond their pixels), from the depths at `depth` (rows
    // `depthSkip` floats apart beyond their values), or, with `constant` set or no depth,
    // the map of the input's background depth everywhere.
    void focusMap(uint8_t* color, int colorSkip, const float* depth, int depthSkip, int width,
                  int rows, int constant) const;

private:
    ZuiIBuf* serve();
    bool maps(int want) const;

    // The band's far and near edges (a, b) and the depths from which the map is 0 and 255
    // (c, d).
    float m_a = 0, m_b = 0, m_c = 0, m_d = 0;
    int m_invert = 0;
    float m_bgDepth = 0;
    ZuiBPixel m_bg;
    ZuiIBuf m_desc;
    std::vector<float> m_plane;
};

// Script function: a focus map under the current root reading `image`, its plugs set from
// the texts; answers its output.
ZUI_CREATOR_DECL(FocusMap, ZUI_MONADIC_PLUGS, ZUI_FOCUS_MAP_PLUGS);
