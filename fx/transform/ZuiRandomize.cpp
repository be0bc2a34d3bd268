// Randomize: the hashed displacement of each sample, its identity, the region and domain
// grown by the amplitudes, and the script function.
#include "ZuiRandomize.h"

#include "ZuiClassName.h"
#include "ZuiNoise.h"

ZUI_DEFINE_NODE_CLASS(ZuiRandomize, "Randomize", ZuiWarp);

ZuiRandomize::ZuiRandomize() {
    addPlugs();
    dependOnPixelUnits();
}

ZuiRandomize::~ZuiRandomize() {}

int ZuiRandomize::hasEffect() {
    m_cacheOut->cacheId()->asVoid();
    return m_ax != 0.0f || m_ay != 0.0f;
}

int ZuiRandomize::warp(float* samples, float x, float y, int, int, ZuiThread*) {
    const float px = x + m_ox, py = y + m_oy;
    // The constant last coordinate tells the two axes apart.
    const float r1 = float(rnd3d(m_seed, px, py, 123.0f));
    const float r2 = float(rnd3d(m_seed, px, py, 1111.0f));
    samples[0] = x + (2.0f * r1 - 1.0f) * m_ax;
    samples[1] = y + (2.0f * r2 - 1.0f) * m_ay;
    return 1;
}

ZuiName ZuiRandomize::identity(const ZuiName& in, int overlap, int samples) {
    const float ux = xUnit(), uy = yUnit();
    m_seed = getSeed()->asFloat();
    m_ax = zuiWarpClamp(double(getXAmplitude()->asFloat()) * ux);
    m_ay = zuiWarpClamp(double(getYAmplitude()->asFloat()) * uy);
    m_ox = getXOffset()->asFloat() * ux;
    m_oy = getYOffset()->asFloat() * uy;
    setLinger(zuiWarpLingerFor(m_ay));
    if (m_ax == 0.0f && m_ay == 0.0f) return in;
    // Named by the values in working pixels as used and the overlap and sampling count of the
    // quality, not the arguments.
    return makeIdentity("%s(%s,%d,%d,%g,%g,%g,%g,%g)", className().text(), in.text(), overlap,
                        samples, double(m_seed), double(m_ax), double(m_ay), double(m_ox),
                        double(m_oy));
}

void ZuiRandomize::region(ZuiIRect& r, const ZuiIRect& inDod) {
    if (hasEffect()) r = zuiWarpClip(zuiWarpDisplaced(r, m_ax, m_ay), inDod);
}

void ZuiRandomize::domain(ZuiIRect& d) {
    if (hasEffect()) d = zuiWarpDisplaced(d, m_ax, m_ay);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Randomize, ZuiRandomize, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_WARP_PLUGS,
            ZUI_RANDOMIZE_PLUGS)
