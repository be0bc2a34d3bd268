// IDisplace: the channels, scales and reaches with the identity, the regions, the strip's
// displacement map, the mapping, and the script function.
#include "ZuiIDisplace.h"

#include "ZuiMath.h"

#include <algorithm>
#include <cmath>

// Registered under the name of the warps' family, which names no class of its own.
const ZuiName& ZuiIDisplace::thisClassName() {
    static const ZuiName registered("IDisplace");
    return registered;
}
ZuiName ZuiIDisplace::className() const {
    return thisClassName();
}
ZuiNode* ZuiIDisplace::instantiate() const {
    return new ZuiIDisplace;
}
[[maybe_unused]] static const ZuiName zuiRegisteredIDisplace =
    ZuiClassName::registerClassName(ZuiIDisplace::thisClassName(), ZuiName("Warp"));

ZuiIDisplace::ZuiIDisplace() {
    addPlugs();
    hideOverSampling();
    dependOnPixelUnits();
    m_map.build(this, m_in, m_cacheOut);
}

ZuiIDisplace::~ZuiIDisplace() {}

namespace {

// The channel the first letter of a text names (0 for none), and its place in a pixel.
int channelOf(ZuiPlug* p) {
    const ZuiName t = p->asString();
    const char first[2] = {t.isNull() ? '\0' : t.text()[0], '\0'};
    return ZuiIBuf::strToMask(first);
}
int placeOf(int mask) {
    for (int i = 0; i < 4; i++)
        if (mask & (1 << i)) return i;
    return 0;
}

// The farthest a channel value from 0 to 1 moves a sample, or what the user allows.
int reachOf(float delta, float unit, float scale, float offset) {
    const float a = std::fabs(delta * unit), b = std::fabs(scale * offset),
                c = std::fabs(scale * (1 - offset));
    return zuiCeilToInt(zuiWarpClamp(std::max({a, b, c})));
}

} // namespace

ZuiName ZuiIDisplace::identity(const ZuiName& in, int overlap, int) {
    const float ux = xUnit(), uy = yUnit();
    m_maskX = channelOf(getXChannel());
    m_maskY = channelOf(getYChannel());
    m_indexX = placeOf(m_maskX);
    m_indexY = placeOf(m_maskY);
    m_sx = getXScale()->asFloat() * ux;
    m_sy = getYScale()->asFloat() * uy;
    m_ox = getXDOffset()->asFloat();
    m_oy = getYDOffset()->asFloat();
    m_dx = reachOf(getXDelta()->asFloat(), ux, m_sx, m_ox);
    m_dy = reachOf(getYDelta()->asFloat(), uy, m_sy, m_oy);
    m_map.setUsed(m_maskX | m_maskY);
    // Named by the scales and offsets in working pixels and the reaches they come to, not the
    // arguments as given.
    return makeIdentity("%s(%s,%s,%g,%g,%g,%g,\"%s\",\"%s\",%d,%d,%d)", className().text(),
                        in.text(), getBackground()->getCacheId().text(), double(m_sx), double(m_sy),
                        double(m_ox), double(m_oy), ZuiIBuf::maskToStr(m_maskX).text(),
                        ZuiIBuf::maskToStr(m_maskY).text(), m_dx, m_dy, overlap);
}

void ZuiIDisplace::domain(ZuiIRect& d) {
    d = zuiWarpGrow(d, m_dx, m_dy);
}

void ZuiIDisplace::region(ZuiIRect& r, const ZuiIRect& inDod) {
    const int ov = getOverlap()->asInt();
    r = zuiWarpClip(zuiWarpGrow(r, m_dx + ov, m_dy + ov), inDod);
    setLinger(zuiWarpLingerFor(m_dy + ov));
}

int ZuiIDisplace::eval(ZuiPlug* p) {
    if (!m_map.eval(p) && p == m_cacheOut->oBuf()) {
        // The Background's strip, before the engine makes the output's.
        m_cacheOut->cacheId()->asVoid();
        if (!m_map.fetch()) setInterrupt();
    }
    return ZuiWarpOperator<ZuiIDisplace>::eval(p);
}

int ZuiIDisplace::bgnExec() {
    m_map.release();
    return ZuiWarpOperator<ZuiIDisplace>::bgnExec();
}

int ZuiIDisplace::warp(float* out, float x, float y, int ix, int iy, ZuiThread*) {
    float vx = 0, vy = 0;
    if (const float* c = m_map.colourAt(ix, iy)) {
        if (m_maskX & ZuiIBuf::RGBA) vx = c[m_indexX];
        if (m_maskY & ZuiIBuf::RGBA) vy = c[m_indexY];
    }
    if (const float* z = m_map.depthAt(ix, iy)) {
        if (m_maskX & ZuiIBuf::Depth) vx = *z;
        if (m_maskY & ZuiIBuf::Depth) vy = *z;
    }
    const float mx = (vx - m_ox) * m_sx, my = (vy - m_oy) * m_sy;
    // Beyond the reaches: the background (NaN too).
    if (!(std::fabs(mx) <= float(m_dx) && std::fabs(my) <= float(m_dy))) return 0;
    out[0] = x - mx;
    out[1] = y - my;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(IDisplace, ZuiIDisplace, ZUI_MONADIC_PLUGS, ZUI_DISPLACE_MAP_PLUGS, ZUI_TCACHE_PLUGS,
            ZUI_IDISPLACE_PLUGS)
