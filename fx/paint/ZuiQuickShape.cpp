// QuickShape (ZuiQuickShape.h): plugs, vertices, the transform, the sample set with its
// identity, the drawing, and the creator and saved form.
#include "ZuiQuickShape.h"

#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiMDA.h"
#include "ZuiShapeRules.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Builds a keyframed Bezier shape as a plug node, from its vertex ring to the matte it draws. Plug
// dependencies carry a change of a vertex or setting to the identity, whose making fills m_samples
// with matrices and control points; render then reads that buffer alone and evaluates no plug. So
// the identity has to be made before drawing, and a vertex added in between makes render return
// without drawing. Two matrices are kept apart: one in shape units for the samples, one scaled by
// the pixel units for the damaged region.
ZUI_DEFINE_NODE_CLASS(ZuiQuickShape, "QuickShape", ZuiGLRender);

namespace {

struct ScriptSettings {
    ZuiPlug* motionBlur;
    ZuiPlug* shutterTiming;
    ZuiPlug* shutterOffset;
};

const ScriptSettings& scriptSettings() {
    static const ScriptSettings s{
        ZuiGlobals::ref(ZuiName("script.motionBlur"), ZuiPlug::FloatType, 1),
        ZuiGlobals::ref(ZuiName("script.shutterTiming"), ZuiPlug::FloatType, 1),
        ZuiGlobals::ref(ZuiName("script.shutterOffset"), ZuiPlug::FloatType, 1)};
    return s;
}

// Looks the three script plugs up during static initialisation, ahead of the first node made after
// it; later calls reuse the same references.
struct Registrar {
    Registrar() { scriptSettings(); }
} registrar;

} // namespace

ZuiQuickShape::ZuiQuickShape() {
    addPlugs();
    m_threaded = 1;
    m_transform = createTransform();
    ZuiPlug* const transformPlugs[8] = {getXPan(),   getYPan(),   getAngle(),   getAspectRatio(),
                                        getXScale(), getYScale(), getXCenter(), getYCenter()};
    for (ZuiPlug* p : transformPlugs) {
        getMatrix()->addDependency(p);
        m_transform->addDependency(p);
    }
    // This matrix is scaled by the pixel units, so it depends on them as well; the plain matrix
    // plug does not.
    m_transform->addDependencies({m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    getMatrix()->setFlag(ZuiPlug::DependenciesFirst, 1);
    m_transform->setFlag(ZuiPlug::DependenciesFirst, 1);

    ZuiIPlug* r = m_result;
    lockPlugs({r->bPixel()});
    r->bPixel()->addDependencies({getShapeMode(), getFillMode()});
    const ScriptSettings& s = scriptSettings();
    // These are the inputs prepareSamples reads, the script-wide settings included. A new input to
    // the samples has to be added here too, or a change of it would not remake the identity.
    r->cacheId()->addDependencies({getQsShape(), getMatrix(), getShapeMode(), getFillMode(),
                                   m_settings->xPixelUnit(), m_settings->yPixelUnit(),
                                   getMotionBlur(), getShutterTiming(), getShutterOffset(),
                                   s.motionBlur, s.shutterTiming, s.shutterOffset});
    getDamagedRegion()->addDependencies({getQsShape(), m_transform});
    getShapeMode()->setFlag(ZuiPlug::Notify, 1);
}

ZuiQuickShape::~ZuiQuickShape() {}

// ---- Vertices ------------------------------------------------------------------------------

ZuiQSVertex* ZuiQuickShape::createVertex(unsigned i) {
    const unsigned n = unsigned(m_vertices.size());
    // An index past the end appends.
    i = std::min(i, n);
    ZuiQSVertex* v = new ZuiQSVertex(ZuiName::sprintf("cv%u", i + 1), ZuiPlug::Input, 0);
    v->shape = this;
    if (i < n) {
        // Names count from 1 in list order. Inserting at 1 among cv1, cv2, cv3 turns the last two
        // into cv3 and cv4, and the new vertex, named cv2, joins the node only afterwards.
        for (unsigned k = i; k < n; k++) m_vertices[k]->setName(ZuiName::sprintf("cv%u", k + 2));
        addPlugBefore(v, m_vertices[i], 0);
    } else {
        addPlug(v, 0, 0);
    }
    m_vertices.insert(m_vertices.begin() + i, v);
    getQsShape()->addDependency(v->getDataPlug());
    if (n > 0) {
        // The list now holds n + 1 vertices and the neighbours wrap round it. With n = 3,
        // inserting at 0 gives prev 3 and next 1; inserting at 3 gives prev 2 and next 0. The
        // first vertex of a shape skips this and stays linked to itself.
        ZuiQSVertex* prev = m_vertices[(n + i) % (n + 1)];
        ZuiQSVertex* next = m_vertices[(i + 1) % (n + 1)];
        v->link(prev, next);
        prev->setNext(v);
        next->setPrev(v);
    }
    return v;
}

ZuiQSVertex* ZuiQuickShape::createVertex(unsigned i, const char* const* texts) {
    ZuiQSVertex* v = createVertex(i);
    for (int k = 0; k < 8; k++)
        if (texts[k]) v->child(ZuiQSVertex::Child(k))->set(texts[k]);
    v->dirty();
    return v;
}

bool ZuiQuickShape::isOpenEnd(const ZuiQSVertex* v) {
    if (m_vertices.empty() || getShapeMode()->asInt() != 1) return false;
    // The ring predecessor of the first vertex is the last one, so both ends are found without an
    // index.
    return v == m_vertices.front() || v == m_vertices.front()->getPrev();
}

int ZuiQuickShape::packedState() {
    ZuiPlug* const bits[8] = {getPForward(),    getPBackward(),  getShapeMode(), getFillMode(),
                              getTangentMode(), getTangentShow(), getTangentLock(), getXFormShow()};
    int packed = 0;
    // With only pForward and xFormShow on, the result is 1 + 128 = 129. The order of the table
    // must match the one in setPackedState, and changing either alters the meaning of saved
    // shapes.
    for (int b = 0; b < 8; b++)
        if (bits[b]->asInt() != 0) packed |= 1 << b;
    return packed;
}

void ZuiQuickShape::setPackedState(long packed) {
    ZuiPlug* const bits[8] = {getPForward(),    getPBackward(),  getShapeMode(), getFillMode(),
                              getTangentMode(), getTangentShow(), getTangentLock(), getXFormShow()};
    for (int b = 0; b < 8; b++) bits[b]->set(int((packed >> b) & 1));
}

// ---- The transform -------------------------------------------------------------------------

void ZuiQuickShape::getMatrix(ZuiM4f& m, float xUnit, float yUnit, float frame) {
    const bool now = frame == m_result->time()->asFloat();
    // At the current frame the plugs are read plainly, at other frames by explicit time, which
    // lets the motion blur ask for matrices across the shutter.
    auto at = [now, frame](ZuiPlug* p) { return now ? p->asFloat() : p->asFloat(frame); };
    const float cx = at(getXCenter()) * xUnit, cy = at(getYCenter()) * yUnit;
    const float px = at(getXPan()) * xUnit, py = at(getYPan()) * yUnit;
    const float theta = at(getAngle());
    // The pixel units enter the ratio too, so that rotation stays consistent when x and y are
    // scaled differently: aspect 1 with units 0.5 and 1 gives 0.5.
    const float ar = at(getAspectRatio()) * xUnit / yUnit;
    const float sx = at(getXScale()), sy = at(getYScale());
    m = ZuiM4f();
    if (sx != 1 || sy != 1) {
        m.translate(-cx, -cy, 0);
        m.scale(sx, sy, 1);
        m.translate(cx, cy, 0);
    }
    if (theta != 0) {
        m.translate(-cx, -cy, 0);
        // Dividing x by the ratio before the turn and multiplying after it makes the turn happen
        // in the stretched space; a ratio of 1 needs neither step.
        if (ar != 1) m.scale(1 / ar, 1, 1);
        m.rotate(theta, 0);
        if (ar != 1) m.scale(ar, 1, 1);
        m.translate(cx, cy, 0);
    }
    m.translate(px, py, 0);
}

// ---- Keys ----------------------------------------------------------------------------------

void ZuiQuickShape::setTKey(float frame, int animate, int keyFlags) {
    if (!animate) return;
    for (ZuiQSVertex* v : m_vertices) {
        ZuiQSVertex::VData d;
        // The curves are made first, so setKey has somewhere to write. The keyed values are those
        // the vertex already has at this frame.
        v->getCurves();
        v->getData(frame, d);
        v->setKey(frame, d, 1, keyFlags);
    }
    for (ZuiPlug* p : {getXPan(), getYPan(), getAngle(), getXScale(), getYScale(), getXCenter(),
                       getYCenter()}) {
        // The value is read before a curve is requested, so the key holds what the plug gave until
        // then.
        const float value = p->asFloat(frame);
        p->asVoid();
        ZuiCurve* c = ZuiCurveManager::getCurve(p, 1, nullptr, nullptr);
        if (c) c->addCV(frame, value, unsigned(keyFlags));
    }
}

void ZuiQuickShape::delTKey(float frame) {
    auto removeAt = [frame](ZuiCurve* c) {
        if (!c) return;
        if (ZuiCV* cv = c->getCV(frame)) c->removeCV(cv, 1);
    };
    for (ZuiQSVertex* v : m_vertices) {
        ZuiCurve* const* curves = v->getCurves();
        for (int i = 0; i < 8; i++) removeAt(curves[i]);
    }
    for (ZuiPlug* p : {getXPan(), getYPan(), getAngle(), getXScale(), getYScale(), getXCenter(),
                       getYCenter()})
        removeAt(ZuiCurveManager::getCurve(p, 1, nullptr, nullptr));
}

void ZuiQuickShape::setTangents(int corner, int keyFlags) {
    const float t = m_result->time()->asFloat();
    bool keyed = false;
    for (ZuiQSVertex* v : m_vertices) {
        if (!v->isSelected()) continue;
        ZuiCurve* const* c = v->getCurves();
        ZuiQSVertex::VData d;
        v->getData(t, d);
        auto key = [&](int child, float value) {
            if (c[child] && c[child]->addCV(t, value, unsigned(keyFlags))) keyed = true;
        };
        if (corner) {
            // A corner zeroes only ll and rl and leaves lx, ly, rx and ry in place. A vertex with
            // lx 0.3 and ll 2 comes back from corner and restore with lx 0.3 and ll 1.
            key(ZuiQSVertex::LL, 0);
            key(ZuiQSVertex::RL, 0);
            continue;
        }
        if (d.ll == 0) key(ZuiQSVertex::LL, 1);
        if (d.rl == 0) key(ZuiQSVertex::RL, 1);
        if (d.lx == 0 && d.ly == 0) key(ZuiQSVertex::LX, 1), key(ZuiQSVertex::LY, 0);
        if (d.rx == 0 && d.ry == 0) key(ZuiQSVertex::RX, 1), key(ZuiQSVertex::RY, 0);
    }
    // One key on a selected vertex leads to keys for the whole shape at this frame, provided
    // keyFlags is not 0.
    if (keyFlags && keyed) setTKey(t, 1, 1);
}

// ---- Evaluation ----------------------------------------------------------------------------

bool ZuiQuickShape::drawn() {
    // A fillMode of 0 is the filled state; 1 turns the fill off.
    return getShapeMode()->asInt() != 1 && getFillMode()->asInt() == 0;
}

int ZuiQuickShape::notify(ZuiPlug* p) {
    // The mode decides whether the two ends have tangents, yet no child value changes with it, so
    // valueCheck alone would find nothing new. The caches are cleared and the data plugs unset to
    // have both worked out again.
    if (p == getShapeMode() && !m_vertices.empty()) {
        ZuiQSVertex* first = m_vertices.front();
        ZuiQSVertex* last = first->getPrev();
        first->dirty();
        last->dirty();
        first->getDataPlug()->unset();
        last->getDataPlug()->unset();
    }
    return ZuiGLRender::notify(p);
}

int ZuiQuickShape::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    // A vertex's data plug is recognised by its name and by having a vertex as parent, since the
    // node has one such plug per vertex.
    ZuiQSVertex* vertexOfData =
        p->getParent() && p->getName() == ZuiName("_qsvpData")
            ? dynamic_cast<ZuiQSVertex*>(p->getParent())
            : nullptr;
    if (p == r->bPixel()) {
        const bool open = getShapeMode()->asInt() == 1 || getFillMode()->asInt() == 1;
        r->cacheId()->asVoid();
        const float z = m_bPixel.z;
        m_bPixel = ZuiBPixel(open ? 1.0f : 0.0f, 0, 0, 0, z);
        m_bPixel.quantize(r->getBytes());
        p->set(static_cast<void*>(&m_bPixel));
    } else if (vertexOfData) {
        vertexOfData->valueCheck();
        // The value carries nothing; setting it completes the evaluation, and the result lies in
        // the vertex's cache.
        p->set(0);
    } else if (p == getQsShape()) {
        for (ZuiQSVertex* v : m_vertices) v->getData();
        p->set(0);
    } else if (p == m_transform) {
        m_cachedXPixelUnit = m_settings->xPixelUnit()->asFloat();
        m_cachedYPixelUnit = m_settings->yPixelUnit()->asFloat();
        getMatrix(m_transformMatrix, m_cachedXPixelUnit, m_cachedYPixelUnit,
                  r->time()->asFloat());
        p->set(static_cast<void*>(&m_transformMatrix));
    } else if (p == getDamagedRegion()) {
        // Both are evaluated first because the loop reads the vertex caches and m_transformMatrix
        // directly.
        getQsShape()->asVoid();
        m_transform->asVoid();
        m_damageRect = ZuiIRect();
        for (ZuiQSVertex* v : m_vertices) {
            // dirty clears this flag along with the others, so only segments touched since the
            // last evaluation add to the rectangle.
            if (v->getCacheFlags() & ZuiQSVertex::DamageCounted) continue;
            v->setCacheFlag(ZuiQSVertex::DamageCounted);
            const ZuiQSVertex::VData& a = v->getCvs();
            const ZuiQSVertex::VData& b = v->getNext()->getCvs();
            // A cubic Bezier curve lies within the hull of its four control points, so their box
            // encloses the segment without sampling it.
            const ZuiV2<float> pts[4] = {{a.px, a.py}, {a.rcx, a.rcy}, {b.px, b.py}, {b.lcx, b.lcy}};
            float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
            for (ZuiV2<float> q : pts) {
                m_transformMatrix.transform(q);
                box[0] = std::min(box[0], q.x), box[1] = std::min(box[1], q.y);
                box[2] = std::max(box[2], q.x), box[3] = std::max(box[3], q.y);
            }
            // Rounding goes outwards: a box from 2.3 to 5.1 covers 2 to 6.
            m_damageRect = m_damageRect.unite(ZuiIRect(zuiFloorToInt(box[0]), zuiFloorToInt(box[1]),
                                                       zuiCeilToInt(box[2]), zuiCeilToInt(box[3])));
        }
        p->set(static_cast<void*>(&m_damageRect));
    } else if (p == getMatrix()) {
        getMatrix(m_shapeMatrix, 1, 1, r->time()->asFloat());
        p->set(static_cast<void*>(&m_shapeMatrix));
    }
    return ZuiGLRender::eval(p);
}

// Needs m_shapeMatrix and the cached pixel units to be current, which identity sees to. An undrawn
// shape or one of fewer than three vertices leaves the hash empty and the sample count 0, at which
// render returns.
void ZuiQuickShape::prepareSamples(std::string& hash) {
    hash.clear();
    const unsigned n = unsigned(m_vertices.size());
    if (n < 3 || !drawn()) {
        m_samples.clear();
        m_samples.shrink_to_fit();
        m_sampleCount = 0;
        return;
    }
    const ScriptSettings& s = scriptSettings();
    // Node and script values multiply, so a 0 in either turns the blur off; the offsets add.
    const float blur = getMotionBlur()->asFloat() * s.motionBlur->asFloat();
    const float shutter = getShutterTiming()->asFloat() * s.shutterTiming->asFloat();
    const float offset = getShutterOffset()->asFloat() + s.shutterOffset->asFloat();
    const float now = m_result->time()->asFloat();
    // The vertices in ring order, from the first of the list.
    std::vector<ZuiQSVertex*> ring;
    for (ZuiQSVertex* v = m_vertices.front(); ring.size() < n; v = v->getNext()) ring.push_back(v);

    unsigned count = 1;
    if (blur > 0 && shutter != 0) {
        const float t0 = now + offset, t1 = t0 + shutter;
        ZuiM4f m0, m1;
        getMatrix(m0, 1, 1, t0);
        getMatrix(m1, 1, 1, t1);
        float largest = 0;
        for (ZuiQSVertex* v : ring) {
            ZuiQSVertex::VData d0, d1;
            v->getData(t0, d0);
            v->getData(t1, d1);
            const float* a = &d0.px;
            const float* b = &d1.px;
            // The first six floats of the data are three points: position, left and right control
            // vertex. Motion is measured between the two ends of the shutter only, in pixels and
            // squared: a point moving 3 across and 4 down gives 25, and the root taken after the
            // loop gives 5.
            for (int k = 0; k < 6; k += 2) {
                ZuiV2<float> p0{a[k], a[k + 1]}, p1{b[k], b[k + 1]};
                m0.transform(p0);
                m1.transform(p1);
                const float dx = (p0.x - p1.x) * m_cachedXPixelUnit;
                const float dy = (p0.y - p1.y) * m_cachedYPixelUnit;
                largest = std::max(largest, dx * dx + dy * dy);
            }
        }
        count = zuiMotionBlurSamples(std::sqrt(largest), blur, m_result->getBytes());
    }
    m_sampleCount = count;
    // Four vertices and 8 samples take (16 + 24) * 8 = 320 floats: 128 for the matrices, then 192
    // for the points. render checks this same size.
    m_samples.assign(size_t(16 + 6 * n) * count, 0.0f);
    float* matrices = m_samples.data();
    float* points = matrices + 16 * size_t(count);
    if (count == 1) {
        // A single sample is the shape at the current frame, from the evaluated matrix and the
        // vertex caches, without the shutter offset.
        std::copy(m_shapeMatrix.m, m_shapeMatrix.m + 16, matrices);
        for (ZuiQSVertex* v : ring) {
            const ZuiQSVertex::VData& d = v->getCvs();
            points = std::copy(&d.px, &d.px + 6, points);
        }
    } else {
        for (unsigned k = 0; k < count; k++) {
            // Each sample sits in the middle of its share of the shutter: at frame 10 with shutter
            // 0.5, two samples and no offset, the times are 10.125 and 10.375.
            const float ts = now + (float(k) + 0.5f) * shutter / float(count) + offset;
            ZuiM4f m;
            getMatrix(m, 1, 1, ts);
            std::copy(m.m, m.m + 16, matrices + 16 * size_t(k));
            for (ZuiQSVertex* v : ring) {
                ZuiQSVertex::VData d;
                v->getData(ts, d);
                points = std::copy(&d.px, &d.px + 6, points);
            }
        }
    }
    unsigned long long h[3];
    ZuiMDA::tiger192(reinterpret_cast<const unsigned char*>(m_samples.data()),
                     unsigned(m_samples.size() * sizeof(float)), h);
    char text[80];
    // The digest is written as six 32-bit halves, high half first and without leading zeros; at
    // most 53 characters, which the buffer holds.
    std::snprintf(text, sizeof text, "%x %x %x %x %x %x", unsigned(uint32_t(h[0] >> 32)),
                  unsigned(uint32_t(h[0])), unsigned(uint32_t(h[1] >> 32)), unsigned(uint32_t(h[1])),
                  unsigned(uint32_t(h[2] >> 32)), unsigned(uint32_t(h[2])));
    hash = text;
}

std::string ZuiQuickShape::identity() {
    // Evaluating these fills the vertex caches and m_shapeMatrix, which prepareSamples reads
    // without asking for them itself.
    getQsShape()->asVoid();
    getMatrix()->asVoid();
    m_cachedXPixelUnit = m_settings->xPixelUnit()->asFloat();
    m_cachedYPixelUnit = m_settings->yPixelUnit()->asFloat();
    std::string hash;
    prepareSamples(hash);
    char head[160];
    std::snprintf(head, sizeof head, "%s(%d,%d,%d,%d /*", className().text(), outWidth(),
                  outHeight(), outBytes(), drawn() ? 1 : 0);
    // The digest stands between comment marks behind the size and the drawn flag. With an empty
    // hash, undrawn shapes of equal size and depth share one identity.
    return head + hash + "*/)";
}

void ZuiQuickShape::render(ZuiGLContext& c) {
    const unsigned n = unsigned(m_vertices.size());
    if (m_sampleCount == 0 || n < 3 || m_samples.size() != size_t(16 + 6 * n) * m_sampleCount)
        return;
    // The samples share the full coverage equally: with four, each pass contributes 0.25.
    c.xglCoverage(1.0f / float(m_sampleCount));
    const float* points = m_samples.data() + 16 * size_t(m_sampleCount);
    for (unsigned s = 0; s < m_sampleCount; s++) {
        const float* block = points + 6 * size_t(n) * s; // px py lcx lcy rcx rcy per vertex
        c.xglPushMatrix();
        c.xglMultMatrix(m_samples.data() + 16 * size_t(s));
        c.xglColor4f(1, 1, 1, 1);
        // The outline goes out as 3n + 1 points, each segment sharing its end with the next: four
        // vertices give 13. The first vertex's left control vertex is held back until the end,
        // where it closes the curve to the starting position.
        c.xglBegin(XGL_BEZIER);
        c.xglVertex2f(block[0], block[1]);
        c.xglVertex2f(block[4], block[5]);
        for (unsigned i = 1; i < n; i++) {
            const float* v = block + 6 * size_t(i);
            c.xglVertex2f(v[2], v[3]);
            c.xglVertex2f(v[0], v[1]);
            c.xglVertex2f(v[4], v[5]);
        }
        c.xglVertex2f(block[2], block[3]);
        c.xglVertex2f(block[0], block[1]);
        c.xglEnd();
        c.xglPopMatrix();
    }
}

int ZuiQuickShape::serialize(ZuiFile& f, int mode) {
    getEditState()->setFlag(ZuiPlug::Hidden, 0);
    // The packed flags are in editState only while the base class writes the node; afterwards it
    // is 0 and hidden again, whatever the result.
    getEditState()->set(packedState());
    const int r = ZuiGLRender::serialize(f, mode);
    getEditState()->set(0);
    getEditState()->setFlag(ZuiPlug::Hidden, 1);
    return r;
}

namespace {

// The size and the settings (the node's arguments; a null text leaves the plug as it is),
// the packed toggles, then eight texts per vertex.
ZuiIPlug* makeQuickShape(ZuiCreatorCall& args) {
    // Counted before any argument is taken; the extra one in needed is the packed flags.
    const int count = args.left();
    ZuiQuickShape* q = ZuiCreatorCall::made<ZuiQuickShape>();
    const int needed = int(q->getArguments().getCount()) + 1;
    if (count < needed)
        ZuiSys::error("%EQuickShape: %d arguments where %d or more are needed\n", count, needed);
    args.setArguments(q, ZuiFx::NullKeepsDefault);
    const char* flags = args.nextText();
    // Vertices come in whole groups of eight, so 19 remaining texts make 2 vertices and the last 3
    // are not used. A list that is too short makes none.
    const int vertices = count >= needed ? args.left() / 8 : 0;
    if (vertices == 0) {
        // Without vertices the node starts as an open shape, ready to be built.
        q->getShapeMode()->set(1);
    } else {
        // The flags are a number; script code hands texts over as expressions (":12").
        if (!flags) flags = "0";
        // Only a single leading colon is skipped; a text starting with two is left as it is.
        if (flags[0] == ':' && flags[1] != ':') flags++;
        q->setPackedState(std::strtol(flags, nullptr, 10));
        for (int i = 0; i < vertices; i++) {
            const char* vertex[8];
            for (const char*& t : vertex) t = args.nextText();
            q->createVertex(unsigned(i), vertex);
        }
    }
    return q->getOut();
}

} // namespace

// Own: the flags are packed into the node's hidden switches, not a plug of that name.
ZUI_COUNTED_READER(QuickShape, Own, ZUI_GROUPS_TAIL(8, 0),
                   ZUI_FORM_OF_TABLES_(ZUI_GLRENDER_PLUGS, ZUI_QUICKSHAPE_PLUGS) ZUI_FORM_TEXT_(Flags),
                   nullptr) {
    return makeQuickShape(call);
}
