// Bend: the geometry and identity, the regions, the mapping and the script function.
#include "ZuiBend.h"

#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiBend, "Bend", ZuiWarp);

ZuiBend::ZuiBend() {
    addPlugs();
    // One source position per sample; the sampling count is set by the script function but
    // not saved.
    getMaxSamples()->set(1);
    getOverSampling()->setFlag(ZuiPlug::Hidden, 1);
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    r->cacheId()->addDependencies(
        {m_in->cacheId(), m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    r->dod()->addDependencies({r->cacheId(), pi->dod()});
    pi->roi()->addDependencies({r->cacheId(), r->roi(), pi->dod()});
}

ZuiBend::~ZuiBend() {}

void ZuiBend::computeGeometry() {
    m_cx = getXCenter()->asFloat() * m_settings->xPixelUnit()->asFloat();
    m_cy = getYCenter()->asFloat() * m_settings->yPixelUnit()->asFloat();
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
}

int ZuiBend::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    if (p == r->cacheId()) {
        computeGeometry();
        int overlap, samples;
        getCIdDependencies(overlap, samples);
        p->set(makeIdentity("%s(%s,%d,%d,%g,%g,%g,%g)", className().text(),
                            m_in->getCacheId().text(), overlap, samples, double(m_cx), double(m_cy),
                            double(getStartAngle()->asFloat()), double(getEndAngle()->asFloat())));
    } else if (p == r->dod()) {
        r->cacheId()->asVoid();
        m_outDod = pi->getDod().grown(reach, reach);
        p->set(static_cast<void*>(&m_outDod));
    } else if (p == pi->roi()) {
        // Every source position lies within the reach of its output position. Outside the
        // input's domain the input is its background pixel, which is also what the cache
        // gives outside the region it holds: the region stops two pixels past the domain,
        // enough for the bilinear reads at its edge, so that a small output does not cache
        // thousands of rows of background.
        r->cacheId()->asVoid();
        m_inRoi = r->getRoi().grown(reach, reach).intersect(pi->getDod().grown(2, 2));
        p->set(static_cast<void*>(&m_inRoi));
    }
    return ZuiWarpOp<ZuiBend>::eval(p);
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

extern "C" ZuiIPlug* Bend(ZuiPlug* image, const char* xCenter, const char* yCenter,
                          const char* startAngle, const char* endAngle, const char* overSampling) {
    ZuiIPlug* out = ZuiFx::create<ZuiBend>({image}, {xCenter, yCenter, startAngle, endAngle});
    ZuiBend* n = static_cast<ZuiBend*>(out->getOwner());
    ZuiFx::setFromTexts({n->getOverSampling()}, {overSampling});
    return out;
}
