// Randomize: moves every output sample by a random amount within +-amplitude on each axis,
// which scatters the image like frosted glass. The amount is a hash of the sample position
// (the rnd3d built-in), so it is the same at every render, on every worker, and needs no
// stored noise; each sub-position of an oversampled pixel gets its own. Its companion with
// smooth fractal noise is Turbulate. A warp on ZuiWarpOperator.h.
#pragma once

#include "ZuiWarpOperator.h"

// The pattern's seed, the largest displacements and the pattern's shift, the last four in
// pixel units (after the engine's overSampling, the first argument).
#define ZUI_RANDOMIZE_PLUGS(P)                                                                     \
    P(Seed, "seed", Float, "0", Id)                                                                \
    P(XAmplitude, "xAmplitude", Float, "0", Id)                                                    \
    P(YAmplitude, "yAmplitude", Float, "0", Id)                                                    \
    P(XOffset, "xOffset", Float, "0", Id)                                                          \
    P(YOffset, "yOffset", Float, "0", Id)

class ZuiRandomize : public ZuiWarpOperator<ZuiRandomize> {
public:
    ZUI_PLUG_TABLE(ZUI_RANDOMIZE_PLUGS)
    // "Randomize", registered under "ZuiWarp".
    ZUI_NODE_CLASS();

    ZuiRandomize();
    ~ZuiRandomize() override;

    int hasEffect() override;
    int warp(float* samples, float x, float y, int ix, int iy, ZuiThread* thread) override;

    ZuiName identity(const ZuiName& in, int overlap, int samples);
    void domain(ZuiIRect& d);
    void region(ZuiIRect& r, const ZuiIRect& inDod);

private:
    float m_seed = 0, m_ax = 0, m_ay = 0, m_ox = 0, m_oy = 0; // in pixels
};

// The growth of a region by displacements of up to (ax, ay): whole pixels on each side.
inline ZuiIRect zuiWarpDisplaced(const ZuiIRect& r, float ax, float ay) {
    return zuiWarpGrow(r, zuiCeilToInt(std::fabs(ax)), zuiCeilToInt(std::fabs(ay)));
}

ZUI_CREATOR_DECL(Randomize, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_WARP_PLUGS,
                 ZUI_RANDOMIZE_PLUGS);
