// The images of the displacement warps' tests (IDisplace, DisplaceX): a Foreground of the
// test pattern with a background of its own, and a Background of one float pixel everywhere.
#pragma once

#include "fx_kit.h"

#include <vector>

// A 30 x 12 pattern whose domain leaves a border, with a background pixel of its own.
inline GenParams displaceForeground(int bytes, int seed) {
    GenParams g;
    g.width = 30;
    g.height = 12;
    g.bytes = bytes;
    g.active = 31;
    g.seed = seed;
    g.dod = ZuiIRect(3, 1, 26, 11);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
    return g;
}

// A 30 x 12 float Background of one pixel everywhere (a, b, g, r, z), in the channels
// `active`, with the background pixel `bg`.
inline GenParams flatDisplaceBackground(std::vector<double> pixel, int active,
                                        ZuiBPixel bg = ZuiBPixel()) {
    GenParams g;
    g.width = 30;
    g.height = 12;
    g.bytes = 4;
    g.active = active;
    g.dod = ZuiIRect(0, 0, 30, 12);
    g.pixels = pixel;
    g.bg = bg;
    return g;
}
