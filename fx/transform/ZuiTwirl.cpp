// Twirl: the derived values (angles, centre, radii, bias, the pre-scale from the strongest
// stretch at the input's corners), the mapping, the boxes an output or input box maps to
// (an outline walk, or the disc for many turns), and the script function.
#include "ZuiTwirl.h"

#include "ZuiClassName.h"

#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiTwirl, "Twirl", ZuiWarp);

namespace {

const double pi = 3.14159265358979323846;

} // namespace

ZuiTwirl::ZuiTwirl() {
    addPlugs();
    dependOnPixelUnits();
    hideOverSampling();
}

ZuiTwirl::~ZuiTwirl() {}

int ZuiTwirl::hasEffect() {
    const float a0 = getStartAngle()->asFloat(), a1 = getEndAngle()->asFloat();
    return std::fmod(a0, 360.0f) != 0.0f || a0 != a1;
}

float ZuiTwirl::radial(const Params& p, float dx, float dy) {
    const float q = dx * dx * p.kx + dy * dy * p.ky;
    if (p.b == 0.5f) return std::sqrt(q);
    if (q == 0.0f && p.b > 0.0f) return 0.0f;
    return float(powl((long double)q, (long double)p.b));
}

void ZuiTwirl::map(const Params& p, float x, float y, float out[2]) {
    const float dx = x - p.cx, dy = y - p.cy;
    double c = p.cosA0, s = p.sinA0;
    if (p.da != 0.0) {
        const double theta = p.a0 + p.da * double(radial(p, dx, dy));
        c = std::cos(theta);
        s = std::sin(theta);
    }
    const float X = float(p.cx + dx * c + dy * s), Y = float(p.cy + dy * c - dx * s);
    out[0] = X * p.px + p.ox;
    out[1] = Y * p.py + p.oy;
}

int ZuiTwirl::warp(float* samples, float x, float y, int, int, ZuiThread*) {
    map(m_p, x, y, samples);
    return 1;
}

void ZuiTwirl::derivatives(float x, float y, float out[2]) const {
    const float p = radial(m_p, x - m_p.cx, y - m_p.cy);
    const double g = 2.0 * m_p.b * m_p.da * p;
    out[0] = out[1] = float(std::sqrt(1.0 + g * g));
}

double ZuiTwirl::maxDAngle(const ZuiIRect& r) const {
    if (m_p.da == 0.0) return 0.0;
    double most = 0;
    for (float x : {float(r.x1), float(r.x2)})
        for (float y : {float(r.y1), float(r.y2)})
            most = std::max(most, std::fabs(m_p.da * radial(m_p, x - m_p.cx, y - m_p.cy)));
    return most;
}

double ZuiTwirl::maxDist(const ZuiIRect& r) const {
    if (m_p.da == 0.0) return 0.0;
    double most = 0;
    for (double x : {double(r.x1), double(r.x2)})
        for (double y : {double(r.y1), double(r.y2)})
            most = std::max(most, std::hypot(x - m_p.cx, y - m_p.cy));
    return most;
}

void ZuiTwirl::warpRect(ZuiIRect& r, int roi) const {
    if (maxDAngle(r) < 8 * pi) {
        // From the input to the output: the twirl with negated angles, without the pre-scale
        // (exact when the two radii are equal, since the turn keeps the normalised radius).
        Params p = m_p;
        if (!roi) {
            p.px = p.py = 1;
            p.ox = p.oy = 0;
            p.a0 = -p.a0;
            p.da = -p.da;
            p.sinA0 = -p.sinA0;
        }
        const float x1 = float(r.x1), y1 = float(r.y1), x2 = float(r.x2), y2 = float(r.y2);
        float s[2];
        map(p, x1, y1, s);
        float lx = s[0], hx = s[0], ly = s[1], hy = s[1];
        auto grow = [&](float x, float y) {
            map(p, x, y, s);
            lx = std::min(lx, s[0]);
            hx = std::max(hx, s[0]);
            ly = std::min(ly, s[1]);
            hy = std::max(hy, s[1]);
        };
        for (int k = 0; k < 256; k++) {
            const float f = float(k) * 0.00390625f;
            grow(x1 + f * (x2 - x1), y1);
            grow(x2, y1 + f * (y2 - y1));
            grow(x2 + f * (x1 - x2), y2);
            grow(x1, y2 + f * (y1 - y2));
        }
        r = ZuiIRect(zuiFloorToInt(lx), zuiFloorToInt(ly), zuiCeilToInt(hx), zuiCeilToInt(hy));
        return;
    }
    // Four turns or more across r: the whole disc through its farthest corner.
    const double R = maxDist(r), cx = m_p.cx, cy = m_p.cy;
    if (roi)
        r = ZuiIRect(
            zuiFloorToInt((cx - R) * m_p.px + m_p.ox), zuiFloorToInt((cy - R) * m_p.py + m_p.oy),
            zuiCeilToInt((cx + R) * m_p.px + m_p.ox), zuiCeilToInt((cy + R) * m_p.py + m_p.oy));
    else
        r = ZuiIRect(zuiFloorToInt(cx - R), zuiFloorToInt(cy - R), zuiCeilToInt(cx + R),
                     zuiCeilToInt(cy + R));
}

ZuiName ZuiTwirl::identity(const ZuiName& in, int overlap, int) {
    const float ux = xUnit(), uy = yUnit();
    double a0 = double(getStartAngle()->asFloat()) * pi / 180.0;
    const double a1 = double(getEndAngle()->asFloat()) * pi / 180.0;
    Params p;
    p.cx = ZuiRound(getXCenter()->asFloat() * ux, 3u);
    p.cy = ZuiRound(getYCenter()->asFloat() * uy, 3u);
    const float aspect = getAspectRatio()->asFloat();
    double rx =
        std::max(std::fabs(ZuiRound(double(getXRadius()->asFloat()) * ux * aspect, 2u)), 1.0);
    double ry = std::max(std::fabs(ZuiRound(double(getYRadius()->asFloat()) * uy, 2u)), 1.0);
    // A NaN radius counts as the least one.
    if (!(rx == rx)) rx = 1;
    if (!(ry == ry)) ry = 1;
    double b = double(getBias()->asFloat()) * 0.5;
    if (b < 0) {
        // The start angle mirrored about the end angle.
        b = -b;
        a0 = 2 * a1 - a0;
    }
    p.cosA0 = std::cos(a0);
    p.sinA0 = std::sin(a0);
    p.kx = float(1.0 / (rx * rx));
    p.ky = float(1.0 / (ry * ry));
    rx = ZuiRound(rx, 3u);
    ry = ZuiRound(ry, 3u);
    p.b = float(ZuiRound(b, 3u));
    p.da = ZuiRound(a1 - a0, 3u);
    p.a0 = ZuiRound(a0, 3u);
    m_p = p;

    // The pre-scale: the input shrunk by as much of the strongest stretch at its corners as
    // the antialiasing asks.
    const ZuiIRect d = m_in->getDod();
    float mx = 1, my = 1;
    for (int x : {d.x1, d.x2})
        for (int y : {d.y1, d.y2}) {
            float g[2];
            derivatives(float(x), float(y), g);
            mx = std::max(mx, g[0]);
            my = std::max(my, g[1]);
        }
    const float aa = getAntialiasing()->asFloat();
    const float t = aa > 0.0f ? std::min(aa, 1.0f) : 0.0f;
    m_p.px = 1.0f - t * (1.0f - 1.0f / mx);
    m_p.py = 1.0f - t * (1.0f - 1.0f / my);
    setPreScale(m_p.px, m_p.py, m_p.ox, m_p.oy);

    // The linger: how far the turn can carry a point up or down, from the angle range.
    int linger = 0;
    if (p.da != 0.0) {
        const double a = std::fabs(p.da);
        const double s = a < pi / 2             ? std::sin(a)
                         : a < pi               ? 1.0
                         : a < 4.71238898038469 ? 1.0 - std::sin(a)
                                                : 2.0;
        linger = zuiCeilToInt(std::min(s * maxDist(d), 2.0 * zuiWarpLimit));
    }
    setLinger(linger);
    if (!hasEffect()) return in;
    // Named by the angles, centre and radii in working units as used and the overlap, not the
    // arguments as given.
    return makeIdentity("%s(%s,%g,%g,%g,%g,%g,%g,%g,%g,%d,%g)", className().text(), in.text(), p.a0,
                        p.da, double(aspect), double(p.cx), double(p.cy), rx, ry, double(p.b),
                        overlap, double(t));
}

void ZuiTwirl::region(ZuiIRect& r, const ZuiIRect& inDod) {
    if (!r.isEmpty() && hasEffect()) {
        // Held to the bounds first, so that the pixel of margin added below cannot overflow.
        warpRect(r, 1);
        r = zuiWarpBound(r);
        auto cl = [](int v, int lo, int hi) { return std::min(std::max(v, lo), hi); };
        r = ZuiIRect(cl(r.x1 - 1, inDod.x1, inDod.x2), cl(r.y1 - 1, inDod.y1, inDod.y2),
                     cl(r.x2 + 1, inDod.x1, inDod.x2), cl(r.y2 + 1, inDod.y1, inDod.y2));
    }
    r = zuiWarpClip(r, inDod);
}

void ZuiTwirl::domain(ZuiIRect& d) {
    d = m_in->getDod();
    if (hasEffect() && !d.isEmpty()) warpRect(d, 0);
    d = zuiWarpBound(d);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Twirl, ZuiTwirl, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_TWIRL_PLUGS)
