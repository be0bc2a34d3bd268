// Turbulate: displaces the image by smooth fractal noise, a wobble as through heat haze or
// moving water. Each axis reads its own depth of one noise field (the vfnoise3d built-in)
// whose size, octaves, amplitude and shift the plugs give; the field is a function of
// position, so the result is the same at every render, and animating the seed or the
// offsets animates the turbulence. Its per-sample counterpart is Randomize. A warp on
// ZuiWarpOperator.h.
#pragma once

#include "ZuiWarpOperator.h"

// The octaves (at least 1 is used), the size of the largest features, the largest
// displacements and the field's shift (all four pairs in pixel units), and the third noise
// coordinate, which selects and animates the field (after the engine's overSampling, the
// first argument).
#define ZUI_TURBULATE_PLUGS(P)                                                                     \
    P(Detail, "detail", Int, "1", Id)                                                              \
    P(XNoiseScale, "xNoiseScale", Float, "1", Id)                                                  \
    P(YNoiseScale, "yNoiseScale", Float, "1", Id)                                                  \
    P(XAmplitude, "xAmplitude", Float, "0", Id)                                                    \
    P(YAmplitude, "yAmplitude", Float, "0", Id)                                                    \
    P(XOffset, "xOffset", Float, "0", Id)                                                          \
    P(YOffset, "yOffset", Float, "0", Id)                                                          \
    P(Seed, "seed", Float, "0", Id)

class ZuiTurbulate : public ZuiWarpOperator<ZuiTurbulate> {
public:
    ZUI_PLUG_TABLE(ZUI_TURBULATE_PLUGS)
    // "Turbulate", registered under "ZuiWarp".
    ZUI_NODE_CLASS();

    ZuiTurbulate();
    ~ZuiTurbulate() override;

    int hasEffect() override;
    int warp(float* samples, float x, float y, int ix, int iy, ZuiThread* thread) override;

    ZuiName identity(const ZuiName& in, int overlap, int samples);
    void domain(ZuiIRect& d);
    void region(ZuiIRect& r, const ZuiIRect& inDod);

private:
    int m_detail = 1;
    float m_sx = 1, m_sy = 1, m_ax = 0, m_ay = 0, m_ox = 0, m_oy = 0, m_seed = 0;
};

ZUI_CREATOR_DECL(Turbulate, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_WARP_PLUGS,
                 ZUI_TURBULATE_PLUGS);
