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
    getOverSampling()->setFlag(ZuiPlug::Hidden, 1);
    m_map.build(this, m_in, m_cacheOut);
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    r->cacheId()->addDependencies(
        {m_in->cacheId(), m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    r->dod()->addDependencies({r->cacheId(), pi->dod()});
    pi->roi()->addDependencies({r->cacheId(), r->roi(), pi->dod()});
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
    return zuiCeilToInt(std::max({a, b, c}));
}

} // namespace

void ZuiIDisplace::computeIdentity(ZuiPlug* p) {
    const float ux = m_settings->xPixelUnit()->asFloat(), uy = m_settings->yPixelUnit()->asFloat();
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
    setLinger(m_dy);
    m_map.setUsed(m_maskX | m_maskY);
    int overlap, samples;
    getCIdDependencies(overlap, samples);
    p->set(makeIdentity("%s(%s,%s,%g,%g,%g,%g,\"%s\",\"%s\",%d,%d,%d)", className().text(),
                        m_in->getCacheId().text(), getBackground()->getCacheId().text(),
                        double(m_sx), double(m_sy), double(m_ox), double(m_oy),
                        ZuiIBuf::maskToStr(m_maskX).text(), ZuiIBuf::maskToStr(m_maskY).text(),
                        m_dx, m_dy, overlap));
}

int ZuiIDisplace::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    if (m_map.eval(p)) return ZuiWarpOp<ZuiIDisplace>::eval(p);
    if (p == r->cacheId()) {
        computeIdentity(p);
    } else if (p == r->dod()) {
        r->cacheId()->asVoid();
        m_outDod = pi->getDod().grown(m_dx, m_dy);
        p->set(static_cast<void*>(&m_outDod));
    } else if (p == pi->roi()) {
        r->cacheId()->asVoid();
        m_inRoi = r->getRoi().grown(m_dx, m_dy).intersect(pi->getDod().grown(2, 2));
        p->set(static_cast<void*>(&m_inRoi));
    } else if (p == r->oBuf()) {
        // The Background's strip, before the engine makes the output's.
        r->cacheId()->asVoid();
        if (!m_map.fetch()) setInterrupt();
    }
    return ZuiWarpOp<ZuiIDisplace>::eval(p);
}

int ZuiIDisplace::bgnExec() {
    m_map.release();
    return ZuiWarpOp<ZuiIDisplace>::bgnExec();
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
    out[0] = x - (vx - m_ox) * m_sx;
    out[1] = y - (vy - m_oy) * m_sy;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Script function

extern "C" ZuiIPlug* IDisplace(ZuiPlug* foreground, ZuiPlug* background, const char* xScale,
                               const char* yScale, const char* xDOffset, const char* yDOffset,
                               const char* xChannel, const char* yChannel, const char* xDelta,
                               const char* yDelta) {
    return ZuiFx::create<ZuiIDisplace>(
        {foreground, background},
        {xScale, yScale, xDOffset, yDOffset, xChannel, yChannel, xDelta, yDelta});
}
