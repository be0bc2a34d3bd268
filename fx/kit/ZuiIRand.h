// Rand: random dots. Each pixel is, on its own, a dot of random colour and alpha (density is
// the fraction of dots) or the background colour; the pattern is a pure function of the
// pixel's full-resolution position and the seed, so every render, region and split of the
// work gives the same dots. The dots are made at full resolution on the hidden image
// "_resOut"; an inner Resize whose size follows the pixel units and whose filter follows
// script.proxyFilter brings them to the output, so a proxy shows the same dots filtered down.
// The background plugs are hidden: the operators that build Rand nodes set them.
#pragma once

#include "ZuiClassName.h"
#include "ZuiIInput.h"

class ZuiResize;

#define ZUI_IRAND_PLUGS(P)                                                                         \
    P(ResOut, "_resOut", Image, nullptr, Output | Hidden)                                          \
    P(Width, "width", Int, nullptr, 0)                                                             \
    P(Height, "height", Int, nullptr, 0)                                                           \
    P(Bytes, "bytes", Int, nullptr, 0)                                                             \
    P(Density, "density", Float, "0", 0)                                                           \
    P(Seed, "seed", Float, "0", 0)                                                                 \
    P(RBack, "rBack", Float, "0", Hidden)                                                          \
    P(GBack, "gBack", Float, "0", Hidden)                                                          \
    P(BBack, "bBack", Float, "0", Hidden)                                                          \
    P(ABack, "aBack", Float, "0", Hidden)                                                          \
    P(ZBack, "zBack", Float, "0", Hidden)

class ZuiIRand : public ZuiIInput {
public:
    ZUI_PLUG_TABLE(ZUI_IRAND_PLUGS)
    // "Rand", registered under "ZuiIInput".
    ZUI_NODE_CLASS();

    ZuiIRand();
    ~ZuiIRand() override;
    int eval(ZuiPlug* p) override;

    ZuiResize* getResize() const { return m_resize; }
    // The dot test's bound (a pixel whose test hash is at most this is a dot) and the seed's
    // bits, settled with the identity.
    unsigned threshold() const { return m_threshold; }

private:
    ZuiIBuf* serve();

    ZuiResize* m_resize;
    unsigned m_threshold = 0, m_seedWord = 0;
    ZuiBPixel m_bg;
    ZuiIRect m_dod;
    ZuiTimeRange m_range;
};
