// PinCushion: the mapping, its identity, the grown domain of negative factors, the region
// its corners read, and the script function.
#include "ZuiPinCushion.h"

#include "ZuiClassName.h"

#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiPinCushion, "PinCushion", ZuiWarp);

ZuiPinCushion::ZuiPinCushion() {
    addPlugs();
}

ZuiPinCushion::~ZuiPinCushion() {}

int ZuiPinCushion::hasEffect() {
    // An empty frame has no centre to bend about.
    if (m_in->getWidth() <= 0 || m_in->getHeight() <= 0) return 0;
    return getXFactor()->asFloat() != 0.0f || getYFactor()->asFloat() != 0.0f;
}

void ZuiPinCushion::map(float fx, float fy, float cx, float cy, float x, float y, float out[2]) {
    const float dx = x - cx, dy = y - cy;
    out[0] = x;
    out[1] = y;
    if (fx != 0.0f && dx != 0.0f) {
        const float t = dy / cy;
        out[0] = cx + dx * float(powl(1.0L + (long double)t * t, (long double)fx));
    }
    if (fy != 0.0f && dy != 0.0f) {
        const float t = dx / cx;
        out[1] = cy + dy * float(powl(1.0L + (long double)t * t, (long double)fy));
    }
}

int ZuiPinCushion::warp(float* samples, float x, float y, int, int, ZuiThread*) {
    map(m_fx, m_fy, m_cx, m_cy, x, y, samples);
    return 1;
}

ZuiName ZuiPinCushion::identity(const ZuiName& in, int overlap, int samples) {
    m_fx = ZuiRound(getXFactor()->asFloat(), 3u);
    m_fy = ZuiRound(getYFactor()->asFloat(), 3u);
    m_cx = float(m_in->getWidth()) * 0.5f;
    m_cy = float(m_in->getHeight()) * 0.5f;
    if (!hasEffect() || (m_fx == 0.0f && m_fy == 0.0f)) return in;
    // Named by the factors rounded as used and the overlap and sampling count of the quality, not
    // the arguments as given.
    return makeIdentity("%s(%s,%.10g,%.10g,%d,%d)", className().text(), in.text(), double(m_fx),
                        double(m_fy), overlap, samples);
}

void ZuiPinCushion::domain(ZuiIRect& d) {
    if (!hasEffect() || (m_fx >= 0.0f && m_fy >= 0.0f)) return;
    // The inverse mapping is taken as the same formula with the factors negated.
    float p[4][2];
    map(-m_fx, -m_fy, m_cx, m_cy, float(d.x1), float(d.y1), p[0]);
    map(-m_fx, -m_fy, m_cx, m_cy, float(d.x1), float(d.y2), p[1]);
    map(-m_fx, -m_fy, m_cx, m_cy, float(d.x2), float(d.y1), p[2]);
    map(-m_fx, -m_fy, m_cx, m_cy, float(d.x2), float(d.y2), p[3]);
    auto lo = [](float a, float b, int c) {
        return zuiToInt(zuiWarpClamp(std::min({a, b, float(c)})));
    };
    auto hi = [](float a, float b, int c) {
        return zuiToInt(zuiWarpClamp(std::max({a, b, float(c)})));
    };
    d = zuiWarpBound(ZuiIRect(lo(p[0][0], p[1][0], d.x1), lo(p[0][1], p[2][1], d.y1),
                              hi(p[2][0], p[3][0], d.x2), hi(p[1][1], p[3][1], d.y2)));
}

void ZuiPinCushion::region(ZuiIRect& r, const ZuiIRect& inDod) {
    setLinger(0);
    if (!hasEffect() || (m_fx == 0.0f && m_fy == 0.0f)) return;
    const int m = getOverlap()->asInt();
    double x1 = double(r.x1) - m, x2 = double(r.x2) + m, y1 = double(r.y1) - m,
           y2 = double(r.y2) + m, rows = 0;
    const float cx[4] = {float(r.x1), float(r.x2), float(r.x2), float(r.x1)};
    const float cy[4] = {float(r.y1), float(r.y1), float(r.y2), float(r.y2)};
    for (int k = 0; k < 4; k++) {
        float s[2];
        map(m_fx, m_fy, m_cx, m_cy, cx[k], cy[k], s);
        // Held to the bounds first: an infinite position (NaN never arises) is far away.
        const double sx = zuiWarpClamp(s[0]), sy = zuiWarpClamp(s[1]);
        x1 = std::min(x1, sx);
        x2 = std::max(x2, sx);
        y1 = std::min(y1, sy);
        y2 = std::max(y2, sy);
        // The vertical displacement is largest at the corners.
        rows = std::max(rows, std::fabs(sy - double(cy[k])));
    }
    r = zuiWarpClip(
        ZuiIRect(zuiFloorToInt(x1), zuiFloorToInt(y1), zuiCeilToInt(x2), zuiCeilToInt(y2)), inDod);
    setLinger(zuiWarpLingerFor(rows));
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(PinCushion, ZuiPinCushion, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_WARP_PLUGS,
            ZUI_PINCUSHION_PLUGS)
