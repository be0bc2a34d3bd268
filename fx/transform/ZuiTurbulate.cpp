// Turbulate: the noise displacement of each sample, its identity, the region and domain
// grown by the amplitudes (as Randomize's), and the script function.
#include "ZuiTurbulate.h"

#include "ZuiClassName.h"
#include "ZuiNoise.h"
#include "ZuiRandomize.h"

ZUI_DEFINE_NODE_CLASS(ZuiTurbulate, "Turbulate", ZuiWarp);

ZuiTurbulate::ZuiTurbulate() {
    addPlugs();
    dependOnPixelUnits();
}

ZuiTurbulate::~ZuiTurbulate() {}

int ZuiTurbulate::hasEffect() {
    m_cacheOut->cacheId()->asVoid();
    return m_ax != 0.0f || m_ay != 0.0f;
}

int ZuiTurbulate::warp(float* samples, float x, float y, int, int, ZuiThread*) {
    const float px = x + m_ox, py = y + m_oy;
    // The same field at another depth for y, so that the axes move independently.
    const float nx = float(vfnoise3d(m_detail, px, py, m_seed, m_sx, m_sy, 1.0f));
    const float ny = float(vfnoise3d(m_detail, px, py, 2.0f * m_seed + 1000.0f, m_sx, m_sy, 1.0f));
    samples[0] = x + (2.0f * nx - 1.0f) * m_ax;
    samples[1] = y + (2.0f * ny - 1.0f) * m_ay;
    return 1;
}

ZuiName ZuiTurbulate::identity(const ZuiName& in, int overlap, int samples) {
    const float ux = xUnit(), uy = yUnit();
    // Fewer than one octave is one: the same pixels, so the same identity.
    m_detail = std::max(getDetail()->asInt(), 1);
    m_sx = getXNoiseScale()->asFloat() * ux;
    m_sy = getYNoiseScale()->asFloat() * uy;
    m_ax = zuiWarpClamp(double(getXAmplitude()->asFloat()) * ux);
    m_ay = zuiWarpClamp(double(getYAmplitude()->asFloat()) * uy);
    m_ox = getXOffset()->asFloat() * ux;
    m_oy = getYOffset()->asFloat() * uy;
    m_seed = getSeed()->asFloat();
    setLinger(zuiWarpLingerFor(m_ay));
    if (m_ax == 0.0f && m_ay == 0.0f) return in;
    // Named by the values in working pixels as used and the overlap and sampling count of the
    // quality, not the arguments.
    return makeIdentity("%s(%s,%d,%d,%d,%g,%g,%g,%g,%g,%g,%g)", className().text(), in.text(),
                        overlap, samples, m_detail, double(m_sx), double(m_sy), double(m_ax),
                        double(m_ay), double(m_ox), double(m_oy), double(m_seed));
}

void ZuiTurbulate::region(ZuiIRect& r, const ZuiIRect& inDod) {
    if (hasEffect()) r = zuiWarpClip(zuiWarpDisplaced(r, m_ax, m_ay), inDod);
}

void ZuiTurbulate::domain(ZuiIRect& d) {
    if (hasEffect()) d = zuiWarpDisplaced(d, m_ax, m_ay);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Turbulate, ZuiTurbulate, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_WARP_PLUGS,
            ZUI_TURBULATE_PLUGS)
