// The channel reorderer: rebuilds the five channels of an image (red, green, blue, alpha,
// depth) from a channel string. Each output channel takes an input channel, the luminance of
// the colour, the constant 0 or 1, or nothing (its own background value, the channel then
// inactive). The background pixel moves the same way. It works in place in the caller's
// strip, split over the worker pool; a string that leaves every channel where it is passes
// the input through with its identity.
//
// The string: its first five characters are the sources of red, green, blue, alpha and depth
// in that order, in either case: r, g, b, a, z an input channel, l the luminance
// (0.3 r + 0.59 g + 0.11 b), n nothing, 0 and 1 the constants; any other character, and a
// channel past the end of a shorter string, keeps its own channel.
#pragma once

#include "ZuiFx.h"

#define ZUI_REORDER_PLUGS(P) P(Channels, "channels", String, "rgbaz", Id)

class ZuiReorder : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_REORDER_PLUGS)
    ZuiReorder();
    ~ZuiReorder() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // Sources of an output channel: 0 alpha, 1 blue, 2 green, 3 red, 4 depth (that input
    // channel), then the constants 0 and 1, nothing (the background value) and luminance.
    enum Source { Zero = 5, One = 6, None = 7, Luminance = 8 };

    // Parses the string against the input's channels and background into the source of each
    // output channel (index 0 alpha .. 4 depth), the mask of the channels that change and the
    // mask of those that are constant (Zero, One or None).
    void getIndices();
    int source(int channel) const { return m_source[channel]; }
    int changedMask() const { return m_changed; }

private:
    ZuiIBuf* serve();

    int m_changed = 0;
    int m_constant = 0;
    int m_source[5] = {0, 1, 2, 3, 4};
    ZuiBPixel m_bg;
    ZuiIBuf m_request; // the descriptor the input fills
};

// Script function: a reorderer under the current root reading `image`; answers its output.
ZUI_CREATOR_DECL(Reorder, ZUI_MONADIC_PLUGS, ZUI_REORDER_PLUGS);
