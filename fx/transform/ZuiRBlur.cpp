// RBlur: the radii from the pixel units and the aspect, the jittered samples along each
// pixel's path, the boxes its paths cover (for the region it reads and the domain it makes),
// and the script function.
#include "ZuiRBlur.h"

#include "ZuiClassName.h"
#include "ZuiMDA.h"

#include <cmath>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuiRBlur, "RBlur", ZuiWarp);

namespace {

uint32_t bitsOf(float v) {
    uint32_t w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

// The words with which the hash built-ins pad their arguments: the jitter hashes
// (x, y, seed + W0, W1, W2, W3).
const uint32_t padWords[4] = {0x278C463Du, 0xA37258B4u, 0x98765432u, 0x5AFF0155u};

} // namespace

ZuiRBlur::ZuiRBlur() {
    addPlugs();
    hideOverSampling();
    getMaxSamples()->set(mostSamples);
    dependOnPixelUnits();
}

ZuiRBlur::~ZuiRBlur() {}

int ZuiRBlur::hasEffect() {
    m_cacheOut->cacheId()->asVoid();
    return m_amplitude != 0.0f;
}

ZuiName ZuiRBlur::identity(const ZuiName& in, int overlap, int samples) {
    const float ux = xUnit(), uy = yUnit();
    const float s2 = 1.4142135f;
    const float aspect = getAspectRatio()->asFloat();
    m_cx = ZuiRound(getXCenter()->asFloat() * ux, 3u);
    m_cy = ZuiRound(getYCenter()->asFloat() * uy, 3u);
    const float sx = ux / aspect, sy = uy;
    const float iR = ZuiRound(getIRadius()->asFloat(), 3u);
    const float a = std::max(1.0f, iR / s2);
    m_ri = ZuiRound(std::sqrt((a * sx) * (a * sx) + (a * sy) * (a * sy)), 3u);
    const float oR = ZuiRound(getORadius()->asFloat(), 3u);
    const float c = (iR + oR) / s2;
    const float ox = std::max(0.0f, c * sx), oy = std::max(0.0f, c * sy);
    m_ro = ZuiRound(std::sqrt(ox * ox + oy * oy), 3u);
    const float damp = getDamp()->asFloat();
    m_e = damp > 0.0f ? 1.0f / damp : 0.0f;
    const float q = getQuality()->asFloat();
    m_q = q > 0.0f ? q : 0.0f;
    // A NaN amplitude blurs nothing; lengths stay within the bounds.
    const float amplitude = getAmplitude()->asFloat();
    m_amplitude = amplitude == amplitude ? amplitude : 0.0f;
    m_mirror = getMirror()->asInt();
    m_seed = getSeed()->asFloat();
    m_l0 = zuiWarpClamp(double(m_ro) * m_amplitude);
    if (m_amplitude == 0.0f) return in;
    // Named by the values in working pixels as used and the overlap and sampling count of the
    // quality, not the arguments.
    return makeIdentity("%s(%s,%g,%g,%g,%g,%g,%g,%g,%g,%d,%g,%d,%d)", className().text(), in.text(),
                        double(m_cx), double(m_cy), double(iR), double(oR), double(aspect),
                        double(m_e), double(m_amplitude), double(m_q), m_mirror, double(m_seed),
                        overlap, samples);
}

int ZuiRBlur::warp(float* samples, float x, float y, int, int, ZuiThread*) {
    samples[0] = x;
    samples[1] = y;
    const float dx = x - m_cx, dy = y - m_cy;
    const float r = std::sqrt(dx * dx + dy * dy);
    // Inside the inner radius, and at the centre itself, nothing is blurred.
    if (!(r >= m_ri) || r == 0.0f) return 1;
    float t = 1.0f;
    if (r < m_ro) {
        if (m_e == 0.0f) return 1;
        t = (r - m_ri) / (m_ro - m_ri);
        if (m_e != 1.0f) t = float(powl((long double)t, (long double)m_e));
    }
    float length = t * m_l0;
    if (!m_mirror) length = std::min(std::max(length, -r), r);
    const float want = std::fabs(length) * m_q;
    const int n = want < float(mostSamples) ? std::max(int(want), 2) : mostSamples;
    const float step = length / float(n);
    const float sx = dx / r * step, sy = dy / r * step;
    uint32_t h = ZuiMDA::teaHash32(bitsOf(x), bitsOf(y), bitsOf(m_seed) + padWords[0], padWords[1],
                                   padWords[2], padWords[3]);
    for (int k = 0; k < n; k++) {
        const float w = float(k) + float(h) * 2.3283064e-10f;
        samples[2 * k] = x - sx * w;
        samples[2 * k + 1] = y - sy * w;
        h = h * 66049u - 387102719u;
    }
    return n;
}

int ZuiRBlur::extremes(float out[4], float x, float y, float length) const {
    out[0] = out[2] = x;
    out[1] = out[3] = y;
    const float dx = x - m_cx, dy = y - m_cy;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (!(r >= m_ri) || r == 0.0f) return 1;
    out[2] = x - dx / r * length;
    out[3] = y - dy / r * length;
    return 2;
}

void ZuiRBlur::box(ZuiIRect& rect, float length) const {
    if (length == 0.0f) return;
    const float x1 = float(rect.x1), x2 = float(rect.x2), y1 = float(rect.y1), y2 = float(rect.y2);
    const float mx = (x1 + x2) / 2, qx1 = (x1 + mx) / 2, qx2 = (x2 + mx) / 2;
    const float my = (y1 + y2) / 2, qy1 = (y1 + my) / 2, qy2 = (y2 + my) / 2;
    const float px = std::min(std::max(m_cx, x1), x2), py = std::min(std::max(m_cy, y1), y2);
    const float points[21][2] = {{x1, y1},  {x1, qy1}, {x1, my},  {x1, qy2}, {x1, y2},  {x2, y1},
                                 {x2, qy1}, {x2, my},  {x2, qy2}, {x2, y2},  {qx1, y1}, {qx1, y2},
                                 {mx, y1},  {mx, y2},  {qx2, y1}, {qx2, y2}, {px, py},  {px, y1},
                                 {px, y2},  {x1, py},  {x2, py}};
    ZuiIRect grown = rect;
    for (const auto& p : points) {
        float e[4];
        extremes(e, p[0], p[1], length);
        for (int k = 0; k < 2; k++) {
            grown.x1 = std::min(grown.x1, zuiFloorToInt(e[2 * k]));
            grown.x2 = std::max(grown.x2, zuiCeilToInt(e[2 * k]));
            grown.y1 = std::min(grown.y1, zuiFloorToInt(e[2 * k + 1]));
            grown.y2 = std::max(grown.y2, zuiCeilToInt(e[2 * k + 1]));
        }
    }
    rect = zuiWarpBound(grown);
}

void ZuiRBlur::region(ZuiIRect& r, const ZuiIRect& inDod) {
    // Samples lie within the full length above or below their pixel.
    setLinger(zuiWarpLingerFor(m_l0));
    if (r.isEmpty()) return;
    box(r, m_l0);
    r = zuiWarpClip(r, inDod);
}

void ZuiRBlur::domain(ZuiIRect& d) {
    // The paths of the input's pixels as seen from the output: the same boxes, reversed.
    if (!d.isEmpty()) box(d, -m_l0);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(RBlur, ZuiRBlur, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_RBLUR_PLUGS)
