// Bend: the geometry and identity, the regions, the mapping and the script function.
#include "ZuiBend.h"

#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiBend, "Bend", ZuiWarp);

ZuiBend::ZuiBend() {
    addPlugs();
    // One source position per sample; the sampling count is set by the script function but
    // not saved.
    getMaxSamples()->set(1);
    hideOverSampling();
    dependOnPixelUnits();
}

ZuiBend::~ZuiBend() {}

ZuiName ZuiBend::identity(const ZuiName& in, int overlap, int samples) {
    m_cx = zuiWarpClamp(double(getXCenter()->asFloat()) * xUnit());
    m_cy = zuiWarpClamp(double(getYCenter()->asFloat()) * yUnit());
    // Degrees to radians through the single-precision factor.
    const float d = float(M_PI / 180.0);
    const float ts = getStartAngle()->asFloat() * d, te = getEndAngle()->asFloat() * d;
    const float m = (ts + te) * 0.5f;
    m_half = (te - ts) * 0.5f;
    m_cosM = float(std::cos(double(m)));
    m_sinM = float(std::sin(double(m)));
    m_cosS = float(std::cos(double(ts)));
    m_sinS = float(std::sin(double(ts)));
    m_cosE = float(std::cos(double(te)));
    m_sinE = float(std::sin(double(te)));
    // Named by the overlap and sampling count of the quality and the centre in working pixels, not
    // the centre as given, then the arguments past it (the angles).
    return makeIdentity("%s(%s,%d,%d,%g,%g%s)", className().text(), in.text(), overlap, samples,
                        double(m_cx), double(m_cy), argumentValues(2).c_str());
}

void ZuiBend::domain(ZuiIRect& d) {
    d = zuiWarpGrow(d, reach, reach);
}

void ZuiBend::region(ZuiIRect& r, const ZuiIRect& inDod) {
    // Every source lies within the reach of its sample; outside the input's domain the input
    // is its background pixel, which is also what the cache gives outside its region.
    const ZuiIRect out = r;
    r = zuiWarpClip(zuiWarpGrow(r, reach + getOverlap()->asInt(), reach + getOverlap()->asInt()),
                    inDod);
    // Around the centre a source may lie anywhere in that region: the cells stay until no
    // output row can read them.
    setLinger(zuiWarpLingerFor(std::max(r.y2 - out.y1, out.y2 - r.y1)));
}

int ZuiBend::warp(float* out, float x, float y, int, int, ZuiThread*) {
    const float dx = x - m_cx, dy = y - m_cy;
    // Signed distances from the start and end lines, positive towards increasing angle.
    const float ps = dy * m_cosS - dx * m_sinS;
    const float pe = dy * m_cosE - dx * m_sinE;
    const float along = dx * m_cosM + dy * m_sinM, across = dy * m_cosM - dx * m_sinM;
    float v, u;
    // A wedge of no width is a line through the centre: both of its rays lie on both edges,
    // and the ray behind the centre goes straight on with the rest of the plane.
    if (ps >= 0 && pe <= 0 && (m_half != 0 || along >= 0)) {
        // Inside the wedge: the circle of radius r comes from the segment at distance r.
        const float phi = float(std::atan2(double(across), double(along)));
        const float radius = float(std::sqrt(double(dx) * dx + double(dy) * dy));
        v = radius;
        u = radius * phi;
    } else if (pe > 0 && (ps >= 0 || -ps < pe)) {
        // Beyond the end: straight on, turned with the end edge.
        const float s = dx * m_cosE + dy * m_sinE;
        v = s;
        u = pe + s * m_half;
    } else {
        // Before the start, and behind the centre where the start line is crossed farther.
        const float s = dx * m_cosS + dy * m_sinS;
        v = s;
        u = ps - s * m_half;
    }
    out[0] = m_cx + v * m_cosM - u * m_sinM;
    out[1] = m_cy + v * m_sinM + u * m_cosM;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Script function

// The sampling count comes last, after the table's own arguments, and is left out of the
// statement.
ZUI_CREATOR_BODY(Bend, Node, ZUI_MONADIC_PLUGS, ZUI_BEND_PLUGS, ZUI_WARP_OVERSAMPLING_PLUGS) {
    ZuiIPlug* out = ZuiFx::create<ZuiBend>(ZUI_CREATOR_IMAGES(ZUI_MONADIC_PLUGS, ZUI_BEND_PLUGS),
                                           ZUI_CREATOR_TEXTS(ZUI_MONADIC_PLUGS, ZUI_BEND_PLUGS));
    ZuiBend* n = static_cast<ZuiBend*>(out->getOwner());
    ZuiFx::setFromTexts({n->getOverSampling()}, {textOverSampling});
    return out;
}
