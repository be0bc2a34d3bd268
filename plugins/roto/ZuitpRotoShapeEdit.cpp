// ZuitpRotoShape's editing operations (ZuitpRotoShape.h): shape keys, vertex insertion at a
// point and on the curve, control-point moves, tangents, deletions and the drawing order.
// Edits store hand-set values at a time; setTKey keys them, with the shape's centre, so that
// all the keys of one shape stand at the same times.
#include "ZuiAnim.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct P2 {
    float x, y;
};
// The halfway case of lerp, used to split a curve at its middle.
P2 mid(P2 a, P2 b) {
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}
P2 lerp(P2 a, P2 b, float u) {
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
}
// Reads a point from f, where ring r starts at 8 * r: its vertex point at +0 and its two control
// points at +2 and +4. In values() the same offsets hold the point and a tangent vector for each
// side, with one factor per side at +6 and +7.
P2 at(const ZuitpVertex::VData& d, int i) {
    return {d.f[i], d.f[i + 1]};
}
void put(ZuitpVertex::VData& d, int i, P2 p) {
    d.f[i] = p.x, d.f[i + 1] = p.y;
}
// Exact comparison works when the times are copies of stored key times; a recomputed time could
// miss.
bool hasTime(const ZuiIArray<float>& times, float t) {
    for (unsigned i = 0; i < times.getCount(); i++)
        if (times[i] == t) return true;
    return false;
}
// The times of an insertion: t, then the key times of prev and of next, without repeats.
std::vector<float> insertionTimes(float t, ZuitpVertex* prev, ZuitpVertex* next) {
    // The list is not sorted: t = 5 with keys {1, 5} and {5, 9} gives {5, 1, 9}.
    std::vector<float> list = {t};
    for (ZuitpVertex* v : {prev, next}) {
        ZuiIArray<float> times;
        v->getNBkeys(times);
        for (unsigned i = 0; i < times.getCount(); i++)
            if (std::find(list.begin(), list.end(), times[i]) == list.end()) list.push_back(times[i]);
    }
    return list;
}

} // namespace

// The result is used as an index, so there must be at least one shape; deleteShape keeps that true
// by adding a new one when the last goes.
int ZuitpRotoShape::clampShape(int shape) const {
    const int last = getNbShapes() - 1;
    return shape < 0 ? 0 : shape > last ? last : shape;
}

// Keys the centre at t, then the vertices whose keySet flag is up, then the child shapes. A zero
// key does nothing, so callers can pass their own key value through.
void ZuitpRotoShape::setTKey(float t, int shape, int key, int flags) {
    if (shape < 0 || shape >= getNbShapes() || !key) return;
    ZuitpRSList* e = m_shapes[size_t(shape)];
    // Writing back the value read at t gives the centre a key there without moving it at t.
    e->setCenterX(e->getCenterX(t), t, key);
    e->setCenterY(e->getCenterY(t), t, key);
    ZuiIArray<float> times;
    e->centerKeys(0).getTimes(times);
    // These are the centre's key times on either side of t: for keys 0, 10, 20 and t = 10 they are
    // 0 and 20. At either end of the list the missing side stays t and is skipped below.
    float prev = t, next = t;
    for (unsigned i = 0; i < times.getCount(); i++)
        if (times[i] == t) {
            if (i > 0) prev = times[i - 1];
            if (i + 1 < times.getCount()) next = times[i + 1];
        }
    for (ZuitpVertex* v : e->vertices) {
        if (!v->keySet()) continue;
        ZuiIArray<float> before;
        // This must run before setKey, since it samples what the vertex's keys gave at t without
        // the new value.
        const int had = v->keys().get(t, ZuitpVertex::nValues, before);
        ZuitpVertex::VData d;
        v->getData(t, d);
        v->setKey(t, d, key, flags);
        // A neighbouring centre time that the vertex lacks gets a key with those earlier values.
        // The vertex's times are read again for each side because addTime changes them.
        for (float side : {prev, next}) {
            ZuiIArray<float> own;
            v->keys().getTimes(own);
            if (side != t && had && !hasTime(own, side))
                v->keys().addTime(side, ZuitpVertex::nValues, before, 0);
        }
        v->keySet(0);
    }
    setChildTKeys(t, shape, key, flags);
}

// Calls setTKey for each child, which comes back here for that child's own children, so the whole
// subtree is keyed. The recursion ends only if the links have no cycle, which createBone checks
// when it attaches a child.
void ZuitpRotoShape::setChildTKeys(float t, int shape, int key, int flags) {
    if (shape < 0 || shape >= getNbShapes()) return;
    const std::vector<ZuitpRSList*> children = m_shapes[size_t(shape)]->children;
    for (ZuitpRSList* c : children) {
        auto found = std::find(m_shapes.rbegin(), m_shapes.rend(), c);
        if (found == m_shapes.rend()) continue;
        // The search runs from the back, so the distance to rend is turned into a forward index:
        // with four shapes, a match on the last one gives 4 - 0 - 1 = 3.
        setTKey(t, int(m_shapes.rend() - found) - 1, key, flags);
    }
}

// Removes the keys at t from every shape and vertex, and also from the curves of the seven
// transform plugs, since those move the shapes too.
void ZuitpRotoShape::delTKey(float t) {
    for (ZuitpRSList* e : m_shapes) {
        e->delKey(t);
        for (ZuitpVertex* v : e->vertices) v->delKey(t);
    }
    for (ZuiPlug* p : {getXPan(), getYPan(), getAngle(), getXScale(), getYScale(), getXCenter(),
                       getYCenter()}) {
        ZuiCurve* c = ZuiCurveManager::getCurve(p, 1);
        if (!c) continue;
        if (ZuiCV* cv = c->getCV(t)) c->removeCV(cv, 1);
    }
    dirty();
}

void ZuitpRotoShape::updateShapeKey() {
    // A shape deleted since may have left keyShape one past the last.
    m_keyShape = clampShape(m_keyShape);
    // The key list is refilled only when the key shape has changed. A shape without vertices
    // leaves the previous list standing, yet is still recorded as shown.
    if (m_keyShape != m_shownKeyShape && m_shapes[size_t(m_keyShape)]->getNbVertices() > 0)
        m_shapes[size_t(m_keyShape)]->centerKeys(0).getKeyFrames(getShapeKeys());
    m_shownKeyShape = m_keyShape;
}

// Mode 0 sets both side factors of all three rings to 1 and turns a zero tangent vector into (1,
// 0); other modes set the factors to 0. Only selected vertices change.
void ZuitpRotoShape::setTangents(int mode, int key) {
    const float t = getTime();
    for (int s = 0; s < getNbShapes(); s++) {
        bool selected = false;
        for (ZuitpVertex* v : m_shapes[size_t(s)]->vertices) {
            if (!v->isSelected()) continue;
            selected = true;
            ZuitpVertex::VData d;
            v->getData(t, d);
            float* x = d.values();
            for (int r = 0; r < 3; r++) {
                float* ring = x + 8 * r;
                ring[6] = ring[7] = mode == 0 ? 1.0f : 0.0f;
                if (mode == 0)
                    for (int k : {2, 4})
                        if (ring[k] == 0.0f && ring[k + 1] == 0.0f) ring[k] = 1.0f;
            }
            v->setKey(t, d, key, key);
        }
        // Runs once for each shape, after its vertices are stored, so that one call keys them all
        // together with the centre.
        if (key && selected) setTKey(t, s, 1, 1);
    }
    dirty();
}

// Creates the vertex, then links its neighbours past it, so that they see each other while the
// curve between them is split. Each call must be followed by endInsert, which links the vertex in.
// A position beyond the end appends.
ZuitpRotoShape::Insertion ZuitpRotoShape::startInsert(unsigned position) {
    // After deleteShape the current shape is one past the last: clamped, as everywhere.
    m_currentShape = clampShape(m_currentShape);
    const unsigned n = unsigned(m_shapes[size_t(m_currentShape)]->getNbVertices());
    Insertion s;
    s.v = createVertex(std::min(position, n));
    s.prev = s.v->getPrev();
    s.next = s.v->getNext();
    s.pp = s.prev->getPrev();
    s.nn = s.next->getNext();
    s.prev->setNext(s.next);
    s.next->setPrev(s.prev);
    return s;
}

ZuitpVertex* ZuitpRotoShape::endInsert(const Insertion& s) {
    s.prev->setNext(s.v);
    s.next->setPrev(s.v);
    s.v->dirty();
    return s.v;
}

// Inserts a vertex at a free point. The curve from prev to next is split in the middle for the
// tangents, and the new vertex is then placed at the point, for t and for every key time of the
// two neighbours.
ZuitpVertex* ZuitpRotoShape::createVertex(unsigned position, float t, float x, float y, int key) {
    const Insertion s = startInsert(position);
    ZuitpVertex *v = s.v, *pp = s.pp, *prev = s.prev, *next = s.next, *nn = s.nn;

    ZuitpVertex::VData start;
    std::memset(&start, 0, sizeof start);
    for (int r = 0; r < 3; r++) {
        float* ring = start.values() + 8 * r;
        ring[0] = x, ring[1] = y, ring[2] = 1, ring[3] = 0, ring[4] = 1, ring[5] = 0, ring[6] = 1,
        ring[7] = 1;
    }
    start.values()[24] = 1.0f;
    v->setKey(t, start, 0);
    // With an animated neighbour the new vertex is keyed whatever the caller asked, so that it can
    // follow the motion.
    if (prev->isAnimated() || next->isAnimated()) key = 1;

    ZuitpVertex::VData a0, b0;
    prev->getData(t, a0);
    next->getData(t, b0);
    // The point is expressed relative to the chord from prev to next, as a part along it and a
    // part across it. For prev (0, 0), next (10, 0) and point (4, 3), l is 100, along is 0.4 and
    // across is 0.3.
    const P2 d{x - a0.values()[0], y - a0.values()[1]};
    const P2 c{b0.values()[0] - a0.values()[0], b0.values()[1] - a0.values()[1]};
    const float l = c.x * c.x + c.y * c.y;
    float along = 0, across = 0;
    if (l != 0) {
        along = (c.x * d.x + c.y * d.y) / l;
        across = (c.x * d.y - c.y * d.x) / l;
    }
    for (float ti : insertionTimes(t, prev, next)) {
        ZuitpVertex::VData ppd, nnd, a, b, cv;
        pp->getData(ti, ppd);
        nn->getData(ti, nnd);
        prev->getData(ti, a);
        next->getData(ti, b);
        std::memset(&cv, 0, sizeof cv);
        // De Casteljau's construction at one half. It uses the control points of ring 0 alone, and
        // the results go into all three rings.
        const P2 p01 = mid(at(a, 0), at(a, 4)), p12 = mid(at(a, 4), at(b, 2)),
                 p23 = mid(at(b, 2), at(b, 0));
        const P2 p012 = mid(p01, p12), p123 = mid(p12, p23), p0123 = mid(p012, p123);
        for (int r = 0; r < 3; r++) {
            const int o = 8 * r;
            put(cv, o, p0123);
            put(cv, o + 2, p012);
            put(cv, o + 4, p123);
            put(a, o + 4, p01);
            put(b, o + 2, p23);
        }
        cv.f[24] = 1.0f;
        // The control points in f must be final for all three vertices before these calls, because
        // each one also takes the two neighbours. The values() read below come after them.
        ZuitpVertex::setRCvs(cv, a, b);
        ZuitpVertex::setRCvs(a, ppd, cv);
        ZuitpVertex::setRCvs(b, cv, nnd);
        const P2 chord{b.values()[0] - a.values()[0], b.values()[1] - a.values()[1]};
        // The stored parts are applied to the chord at this time, so the point turns and scales
        // with it. With 0.4 and 0.3, a chord of (0, 20) gives the offset (-6, 8). When the
        // neighbours coincide at t there is no chord to measure by, and the plain offset is used
        // at every time.
        const P2 e = l == 0 ? d
                            : P2{along * chord.x - across * chord.y, along * chord.y + across * chord.x};
        for (int r = 0; r < 3; r++) {
            cv.values()[8 * r] = a.values()[8 * r] + e.x;
            cv.values()[8 * r + 1] = a.values()[8 * r + 1] + e.y;
        }
        if (getTangentMode()->asInt() == 1) {
            for (int r = 0; r < 3; r++) cv.values()[8 * r + 6] = cv.values()[8 * r + 7] = 0;
        } else if (getShapeMode()->asInt() == 1) {
            // Here the neighbours also lose their own tangents and get the default ones.
            for (ZuitpVertex::VData* m : {&cv, &a, &b}) {
                float* w = m->values();
                w[2] = 1, w[3] = 0, w[4] = 1, w[5] = 0, w[6] = 1, w[7] = 1;
            }
        }
        // Rings 1 and 2 take the tangent vectors and factors of ring 0 but keep their own points,
        // hence the start at 2.
        for (ZuitpVertex::VData* m : {&cv, &a, &b})
            for (int r = 1; r < 3; r++)
                for (int k = 2; k < 8; k++) m->values()[8 * r + k] = m->values()[k];
        prev->setKey(ti, a, key);
        next->setKey(ti, b, key);
        v->setKey(ti, cv, key);
        setTKey(ti, m_currentShape, key, key);
    }
    return endInsert(s);
}

// Inserts a vertex on the curve at parameter u by splitting each ring with its own control points,
// which leaves the curve's form as it was. Unlike the insertion at a point, key is used as passed.
ZuitpVertex* ZuitpRotoShape::createVertex(unsigned position, float t, float u, int key) {
    const Insertion s = startInsert(position);
    ZuitpVertex *v = s.v, *pp = s.pp, *prev = s.prev, *next = s.next, *nn = s.nn;
    for (float ti : insertionTimes(t, prev, next)) {
        ZuitpVertex::VData ppd, nnd, a, b, cv;
        pp->getData(ti, ppd);
        nn->getData(ti, nnd);
        prev->getData(ti, a);
        next->getData(ti, b);
        std::memset(&cv, 0, sizeof cv);
        cv.values()[24] = 1.0f;
        for (int r = 0; r < 3; r++) {
            const int o = 8 * r;
            const P2 p01 = lerp(at(a, o), at(a, o + 4), u), p12 = lerp(at(a, o + 4), at(b, o + 2), u),
                     p23 = lerp(at(b, o + 2), at(b, o), u);
            // For u = 0.25 and x values 0, 0, 8, 8 the first step gives 0, 2, 8, the second 0.5
            // and 3.5, and the new point lies at 1.25.
            const P2 p012 = lerp(p01, p12, u), p123 = lerp(p12, p23, u), p0123 = lerp(p012, p123, u);
            put(cv, o, p0123);
            put(cv, o + 2, p012);
            put(cv, o + 4, p123);
            cv.values()[o] = p0123.x, cv.values()[o + 1] = p0123.y;
            // The neighbours' facing control points are shortened to match; with the old ones the
            // two halves would no longer trace the old curve.
            put(a, o + 4, p01);
            put(b, o + 2, p23);
        }
        ZuitpVertex::setRCvs(cv, a, b);
        ZuitpVertex::setRCvs(a, ppd, cv);
        ZuitpVertex::setRCvs(b, cv, nnd);
        if (getTangentMode()->asInt() == 1)
            for (int r = 0; r < 3; r++) cv.values()[8 * r + 6] = cv.values()[8 * r + 7] = 0;
        prev->setKey(ti, a, key);
        next->setKey(ti, b, key);
        v->setKey(ti, cv, key);
        setTKey(ti, m_currentShape, key, key);
    }
    return endInsert(s);
}

// Moves one control point of a vertex to (x, y). Modes 0 and 1 turn the opposite control point by
// the same angle, mode 2 copies the moved side's tangent onto it, and other modes leave it alone.
// A vertex number past the end wraps round.
void ZuitpRotoShape::moveControl(int ring, unsigned vertex, int shape, float t, float x, float y,
                                 int side, int mode) {
    if (shape < 0 || shape >= getNbShapes()) return;
    std::vector<ZuitpVertex*>& vs = m_shapes[size_t(shape)]->vertices;
    if (!vs.empty()) {
        ZuitpVertex* v = vs[vertex % vs.size()];
        ZuitpVertex::VData a, b, c;
        v->getPrev()->getData(t, a);
        v->getNext()->getData(t, b);
        v->getData(t, c);
        const int o = 8 * ring;
        // For ring 1 and side 0, o is 8, the moved point starts at f[10] and the opposite one at
        // f[12].
        const int chosen = o + (side == 0 ? 2 : 4), opposite = o + (side == 0 ? 4 : 2);
        // The angle needs the old control point, so it is taken before the next line overwrites
        // it. The :: is required because the member getAngle() hides the free function.
        const float angle = ::getAngle(c.f[o], c.f[o + 1], c.f[chosen], c.f[chosen + 1], x, y, 1);
        c.f[chosen] = x, c.f[chosen + 1] = y;
        if (mode == 0 || mode == 1) {
            double ox = 0, oy = 0;
            setAngle(angle, c.f[o], c.f[o + 1], c.f[opposite], c.f[opposite + 1], &ox, &oy);
            c.f[opposite] = float(ox), c.f[opposite + 1] = float(oy);
        }
        ZuitpVertex::setRCvs(c, a, b);
        // Mode 2 works on values(), so it has to follow setRCvs.
        if (mode == 2) {
            float* w = c.values() + o;
            if (side == 0)
                w[4] = w[2], w[5] = w[3], w[7] = w[6];
            else
                w[2] = w[4], w[3] = w[5], w[6] = w[7];
        }
        v->setKey(t, c, 0);
    }
    dirty();
}

// This and the next two methods differ only in the ring they pass, 0, 1 or 2, and ignore their
// last two arguments.
void ZuitpRotoShape::moveTangent(unsigned vertex, int shape, float t, float x, float y, int side,
                                 int mode, int, int) {
    moveControl(0, vertex, shape, t, x, y, side, mode);
}

void ZuitpRotoShape::moveHoleTangent(unsigned vertex, int shape, float t, float x, float y,
                                     int side, int mode, int, int) {
    moveControl(1, vertex, shape, t, x, y, side, mode);
}

void ZuitpRotoShape::moveSoftedgeTangent(unsigned vertex, int shape, float t, float x, float y,
                                         int side, int mode, int, int) {
    moveControl(2, vertex, shape, t, x, y, side, mode);
}

// Deletes vertex i, which the shape owns, and keeps the names of the rest consecutive from one.
// Removing index 1 of four renames indices 2 and 3 to "cv2" and "cv3", which then stand at 1 and
// 2.
void ZuitpRotoShape::removeVertex(ZuitpRSList* entry, size_t i) {
    std::vector<ZuitpVertex*>& vs = entry->vertices;
    for (size_t k = i + 1; k < vs.size(); k++) vs[k]->setName(ZuiName(("cv" + std::to_string(k)).c_str()));
    delete vs[i];
    vs.erase(vs.begin() + ptrdiff_t(i));
    if (!vs.empty()) return;
    // The transform is reset only when no shape keeps a vertex: it moves every shape.
    for (ZuitpRSList* s : m_shapes)
        if (!s->vertices.empty()) return;
    getXPan()->set(0);
    getYPan()->set(0);
    getAngle()->set(0);
    getXScale()->set(1);
    getYScale()->set(1);
    // The centre returns to an expression for the middle of the frame, not to a fixed number.
    getXCenter()->set(":width/2");
    getYCenter()->set(":height/2");
}

void ZuitpRotoShape::deleteVertex(unsigned vertex, int shape) {
    if (shape < 0 || shape >= getNbShapes()) return;
    ZuitpRSList* e = m_shapes[size_t(shape)];
    if (!e->vertices.empty()) removeVertex(e, vertex % e->vertices.size());
    dirty();
}

void ZuitpRotoShape::deleteShape(int shape) {
    if (shape < 0 || shape >= getNbShapes()) return;
    ZuitpRSList* e = m_shapes[size_t(shape)];
    // A shape linked to a parent or children is left alone, so no other shape is left pointing to
    // a deleted one.
    if (e->parent || !e->children.empty()) return;
    m_currentShape = shape;
    while (!e->vertices.empty()) removeVertex(e, 0);
    delete e;
    m_shapes.erase(m_shapes.begin() + shape);
    // The drawing order loses the index; higher indices move down by one.
    m_layerOrder.erase(std::find(m_layerOrder.begin(), m_layerOrder.end(), shape));
    // Deleting shape 0 from the order {2, 0, 1} leaves {2, 1}, which becomes {1, 0} and so matches
    // the shortened shape list. The layers are then numbered again from it.
    for (int& i : m_layerOrder)
        if (i > shape) i--;
    for (size_t l = 0; l < m_layerOrder.size(); l++) m_shapes[size_t(m_layerOrder[l])]->layer = int(l);
    // One past the last shape means that none is current; startInsert and updateShapeKey clamp it
    // before use.
    m_currentShape = m_keyShape = getNbShapes();
    for (size_t i = 0; i < m_shapes.size(); i++) m_shapes[i]->shapeId = int(i);
    dirty();
    if (m_shapes.empty()) {
        m_currentShape = m_keyShape = 0;
        // No shape has index -1, so the next updateShapeKey sees a change.
        m_shownKeyShape = -1;
        m_shapes.push_back(new ZuitpRSList(ZuiName("shape1"), 0, this));
        m_layerOrder.assign(1, 0);
        getShapeMode()->set(1);
    }
}

// Swaps the shape with the one just behind it. m_layerOrder and the layer fields are inverses of
// each other, so both shapes' layers are updated with the swap. The backmost shape stays put.
void ZuitpRotoShape::moveBack(int shape, int) {
    ZuitpRSList* e = m_shapes[size_t(clampShape(shape))];
    const int l = e->layer;
    if (l <= 0) return;
    std::swap(m_layerOrder[size_t(l - 1)], m_layerOrder[size_t(l)]);
    e->layer = l - 1;
    // After the swap, position l holds the shape that was behind.
    m_shapes[size_t(m_layerOrder[size_t(l)])]->layer = l;
    dirty();
}

void ZuitpRotoShape::moveFront(int shape, int) {
    ZuitpRSList* e = m_shapes[size_t(clampShape(shape))];
    const int l = e->layer;
    if (l >= getNbShapes() - 1) return;
    std::swap(m_layerOrder[size_t(l)], m_layerOrder[size_t(l + 1)]);
    e->layer = l + 1;
    m_shapes[size_t(m_layerOrder[size_t(l)])]->layer = l;
    dirty();
}

// Each pass lowers the layer by one until it is 0; for a shape already there the single pass
// changes nothing.
void ZuitpRotoShape::movetoBack(int shape, int) {
    ZuitpRSList* e = m_shapes[size_t(clampShape(shape))];
    do {
        moveBack(shape);
    } while (e->layer > 0);
}

void ZuitpRotoShape::movetoFront(int shape, int) {
    ZuitpRSList* e = m_shapes[size_t(clampShape(shape))];
    do {
        moveFront(shape);
    } while (e->layer < getNbShapes() - 1);
}

// Saves each shape's present box in lastBox, then measures the samples of rings 0 and 2 into
// boxCopy. The box fields x1 to y2 are only read here.
void ZuitpRotoShape::findBbox(int) {
    for (ZuitpRSList* e : m_shapes) {
        e->lastBox[0] = e->x1, e->lastBox[1] = e->y1, e->lastBox[2] = e->x2, e->lastBox[3] = e->y2;
        // A shape without vertices keeps its box.
        if (e->vertices.empty()) continue;
        float lo[2], hi[2];
        bool first = true;
        for (ZuitpVertex* v : e->vertices)
            for (int ring : {0, 2}) {
                unsigned count = 0;
                const float* s = v->getSamples(count, ring);
                // The bound is inclusive, so count + 1 points are read, two floats each.
                for (unsigned k = 0; k <= count; k++)
                    for (int c = 0; c < 2; c++) {
                        const float w = s[2 * k + unsigned(c)];
                        if (first || w < lo[c]) lo[c] = w;
                        if (first || w > hi[c]) hi[c] = w;
                        // The flag drops only after the y value, so the first sample sets both
                        // coordinates of lo and hi.
                        if (c == 1) first = false;
                    }
            }
        // The order is left, top, right, bottom with y upwards: samples (2, 7) and (5, 1) give 2,
        // 7, 5, 1.
        e->boxCopy[0] = lo[0], e->boxCopy[1] = hi[1], e->boxCopy[2] = hi[0], e->boxCopy[3] = lo[1];
    }
}
