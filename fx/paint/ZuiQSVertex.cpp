// The vertices of a QuickShape (ZuiQSVertex.h).
#include "ZuiQSVertex.h"

#include "ZuiClassName.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiCurveType.h"
#include "ZuiQuickShape.h"
#include "ZuiShapeRules.h"

// Turns eight animated child values into absolute control vertices and segment samples, worked out
// on demand and kept until something they depend on changes. Evaluating a vertex's data plug leads
// to valueCheck, which refreshes the raw values in m_cvs and calls dirty when they differ. getData
// evaluates the plugs of the vertex and both neighbours, then derives the points from the three
// sets of raw values, and getSamples builds on those points.
ZUI_DEFINE_POOL(ZuiQSVertex, 64, 0);
ZUI_REGISTER_CLASS(ZuiQSVertex, "ZuiQSVertex", ZuiPlug);

namespace {

const char* const childNames[8] = {"vx", "vy", "lx", "ly", "rx", "ry", "ll", "rl"};

} // namespace

// A new vertex is a ring of one, so dirty and getData can follow the links before the shape sets
// them.
ZuiQSVertex::ZuiQSVertex(const ZuiName& name, IO io, int hidden)
    : ZuiPlug(name, IntType, io, hidden), m_next(this), m_prev(this) {
    m_dataPlug = addChild(ZuiName("_qsvpData"), IntType, io, 1);
    for (int i = 0; i < 8; i++) m_plugs[i] = addChild(ZuiName(childNames[i]), FloatType, io, 0);
    for (int i = 0; i < 8; i++) m_dataPlug->addDependency(m_plugs[i]);
    setFlag(SaveChildren, 1);
}

ZuiQSVertex::~ZuiQSVertex() {
    // The flags are cleared while the ring still leads to the vertices that used this one; only
    // then is it unlinked.
    dirty();
    m_prev->m_next = m_next;
    m_next->m_prev = m_prev;
}

ZuiName ZuiQSVertex::className() const {
    return thisClassName();
}

void ZuiQSVertex::dirty() {
    m_cacheFlags = 0;
    m_next->m_cacheFlags = 0;
    m_prev->m_cacheFlags = 0;
    // The segment starting two before ends at the previous vertex, whose left control vertex
    // depends on this position.
    m_prev->m_prev->m_cacheFlags = 0;
}

void ZuiQSVertex::setVData(VData& d, const ZuiV2<float>& prev, const ZuiV2<float>& next) {
    const ZuiV2<float> p{d.vx, d.vy};
    const bool end = shape && shape->isOpenEnd(this);
    ZuiV2<float> left, right;
    zuiShapeControlVertices(p, end ? p : prev, end ? p : next,
                            ZuiShapeTangents{d.lx, d.ly, d.rx, d.ry, d.ll, d.rl}, left, right);
    d.px = p.x, d.py = p.y;
    d.lcx = left.x, d.lcy = left.y;
    d.rcx = right.x, d.rcy = right.y;
}

// vx and vy are left alone, so a caller that moved px and py must store the position there before
// setKey, which writes only vx to rl.
void ZuiQSVertex::setRCvs(VData& d, const VData& a, const VData& b) {
    const ZuiShapeTangents t = zuiShapeRelativeTangents(
        {d.px, d.py}, {a.px, a.py}, {b.px, b.py}, {d.lcx, d.lcy}, {d.rcx, d.rcy});
    d.lx = t.lx, d.ly = t.ly, d.rx = t.rx, d.ry = t.ry, d.ll = t.ll, d.rl = t.rl;
}

void ZuiQSVertex::getData(float frame, VData& d) {
    // The eight floats from vx on must stay in the order of childNames and Child.
    float* v = &d.vx;
    for (int i = 0; i < 8; i++) v[i] = m_plugs[i]->asFloat(frame);
    const ZuiV2<float> prev{m_prev->m_plugs[VX]->asFloat(frame), m_prev->m_plugs[VY]->asFloat(frame)};
    const ZuiV2<float> next{m_next->m_plugs[VX]->asFloat(frame), m_next->m_plugs[VY]->asFloat(frame)};
    setVData(d, prev, next);
}

void ZuiQSVertex::getData() {
    // All three plugs are evaluated before the flag is tested, because a changed neighbour clears
    // it through dirty.
    m_prev->m_dataPlug->asVoid();
    m_next->m_dataPlug->asVoid();
    m_dataPlug->asVoid();
    if (m_cacheFlags & DataValid) return;
    m_cacheFlags |= DataValid;
    setVData(m_cvs, {m_prev->m_cvs.vx, m_prev->m_cvs.vy}, {m_next->m_cvs.vx, m_next->m_cvs.vy});
}

const ZuiQSVertex::VData& ZuiQSVertex::getCvs() {
    getData();
    return m_cvs;
}

void ZuiQSVertex::valueCheck() {
    float* cached = &m_cvs.vx;
    const bool wasValid = (m_cacheFlags & DataValid) != 0;
    for (int i = 0; i < 8; i++) {
        const float v = m_plugs[i]->asFloat();
        if (!wasValid) {
            cached[i] = v;
        } else if (v != cached[i]) {
            cached[i] = v;
            m_cacheFlags &= ~unsigned(DataValid);
        }
    }
    if (!(m_cacheFlags & DataValid)) dirty();
}

const ZuiV2<float>* ZuiQSVertex::getSamples(unsigned& n) {
    m_next->getData();
    getData();
    if (!(m_cacheFlags & SamplesValid)) {
        m_cacheFlags |= SamplesValid;
        const VData& a = m_cvs;
        const VData& b = m_next->m_cvs;
        const bool straight = a.rx == 0 && a.ry == 0 && b.lx == 0 && b.ly == 0;
        m_segmentSteps = zuiShapeSegmentSamples({a.px, a.py}, {a.rcx, a.rcy}, {b.lcx, b.lcy},
                                                {b.px, b.py}, straight, m_samples);
    }
    n = m_segmentSteps;
    return m_samples;
}

ZuiCurve* const* ZuiQSVertex::getCurves() {
    // While the first slot is null, each call asks the manager again.
    if (m_curves[0]) return m_curves;
    for (int i = 0; i < 8; i++) {
        // Read first: a number given as text becomes the plain value the curve starts from.
        m_plugs[i]->asVoid();
        m_curves[i] = ZuiCurveManager::getCurve(m_plugs[i], 1, nullptr, nullptr);
        if (m_curves[i])
            m_curves[i]->setSource(m_plugs[i], ZuiCurveType::dCurveNm, ZuiCurveType::dCycle);
    }
    return m_curves;
}

void ZuiQSVertex::setKey(float frame, const VData& d, int animate, int keyFlags) {
    const float* v = &d.vx;
    if (!animate) {
        for (int i = 0; i < 8; i++) m_plugs[i]->set(v[i]);
        return;
    }
    getCurves();
    for (int i = 0; i < 8; i++)
        if (m_curves[i]) m_curves[i]->addCV(frame, v[i], unsigned(keyFlags));
}
