// ZuitpRSList: one shape of a RotoShape node (ZuitpRSList.h).
#include "ZuitpRSList.h"

#include "ZuiAnim.h"
#include "ZuiMDA.h"
#include "ZuiName.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"
#include "zuui_gl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Index of the shape that waits for a child, or -1 while none waits. It is one value for the
// entries of all nodes, so the index alone does not tell whose shape it means.
int ZuitpRSList::childmode = -1;

namespace {

// Indices into m_stores and m_storeValues and into the fields table of setCenter, which therefore
// share this order.
enum { X = 0, Y = 1, Angle = 2 };

// Offsets of the three ring points in a point half.
const int ringPoint[3] = {0, 8, 16};

} // namespace

ZuitpRSList::ZuitpRSList(const ZuiName& name, int index, ZuitpRotoShape* node)
    : ZuiPlug(name, ZuiPlug::IntType, ZuiPlug::Input), layer(index), shapeId(index), m_node(node) {
    for (int i = 0; i < 3; i++) {
        m_stores[i].reset(new ZuiAnim(1, nullptr));
        m_storeValues[i].resize(1);
        m_storeValues[i][0] = 0;
    }
    childmode = -1;
}

ZuitpRSList::~ZuitpRSList() {
    // Each vertex leaves the ring as it goes.
    for (ZuitpVertex* v : vertices) delete v;
}

// An entry without a node works at time 0.
float ZuitpRSList::now() const {
    return m_node ? m_node->getTime() : 0.0f;
}

// A keyed centre comes from its store unless t is the time centerTime already stands for.
// centerTime is not moved on here; getCenterY does that once both coordinates have been read.
float ZuitpRSList::getCenterX(float t) {
    if (centerAnimated && t != centerTime) {
        m_stores[X]->get(t, 1, m_storeValues[X]);
        centerX = m_storeValues[X][0];
    }
    return centerX;
}

float ZuitpRSList::getCenterY(float t) {
    if (centerAnimated && t != centerTime) {
        // centerTime vouches for both coordinates, so x is refreshed too. Without this a later
        // getCenterX(t) would return the x of the earlier time.
        getCenterX(t);
        m_stores[Y]->get(t, 1, m_storeValues[Y]);
        centerY = m_storeValues[Y][0];
    }
    centerTime = t;
    return centerY;
}

// The angle is not covered by centerTime, so a keyed angle is read from its store at each call.
// One flag can serve all three stores because the first keyed set fills them together.
float ZuitpRSList::getCenterRot(float t) {
    if (centerAnimated) {
        m_stores[Angle]->get(t, 1, m_storeValues[Angle]);
        rotAngle = m_storeValues[Angle][0];
    }
    return rotAngle;
}

// Without key just the field changes. The first keyed set puts a key into all three stores, the
// two others taking their present fields: on a new shape, setCenterX(120, 10, 1) keys x 120, y 100
// and angle 0 at time 10. A following setCenterX(130, 20, 1) adds a key to the x store alone.
void ZuitpRSList::setCenter(int which, float value, float t, int key, const int order[3]) {
    float* const fields[3] = {&centerX, &centerY, &rotAngle};
    if (key) {
        for (int i = 0; i < 3; i++) m_storeValues[i][0] = i == which ? value : *fields[i];
        autoCenter = 0;
        if (!centerAnimated) {
            for (int k = 0; k < 3; k++) m_stores[order[k]]->addTime(t, 1, m_storeValues[order[k]], 0);
            centerAnimated = 1;
        } else {
            ZuiIArray<float> times;
            m_stores[which]->getTimes(times);
            bool at = false;
            for (unsigned i = 0; i < times.getCount(); i++) at |= times[i] == t;
            // A key that sits exactly at t is changed in place, so that the store does not get a
            // second key for the same time.
            if (at)
                m_stores[which]->change(t, 1, m_storeValues[which], 0, 0);
            else
                m_stores[which]->addTime(t, 1, m_storeValues[which], 0);
        }
    }
    *fields[which] = value;
}

void ZuitpRSList::setCenterX(float value, float t, int key) {
    static const int order[3] = {X, Y, Angle};
    setCenter(X, value, t, key, order);
}

void ZuitpRSList::setCenterY(float value, float t, int key) {
    static const int order[3] = {Y, X, Angle};
    setCenter(Y, value, t, key, order);
}

void ZuitpRSList::setCenterRot(float value, float t, int key) {
    static const int order[3] = {Y, X, Angle};
    setCenter(Angle, value, t, key, order);
}

void ZuitpRSList::delKey(float t) {
    if (!centerAnimated) return;
    for (auto& s : m_stores) s->remove(t);
}

// Centre and vertices shift by the same dt, which keeps the pivot in step with the points it
// belongs to.
void ZuitpRSList::retime(float dt) {
    for (auto& s : m_stores) s->retime(dt);
    for (ZuitpVertex* v : vertices) v->retime(dt);
}

// Walks up from this entry, itself included. In a chain where A is the parent of B and B of C,
// asking C about A gives 1 and asking A about C gives 0. The walk ends because tpaddChild refuses
// links that would close a loop.
int ZuitpRSList::tplookforparnet(const ZuitpRSList* entry) const {
    for (const ZuitpRSList* e = this; e; e = e->parent)
        if (e == entry) return 1;
    return 0;
}

// Sets both ends of the link and checks nothing: the child must have no other parent and must not
// be an ancestor of this entry.
void ZuitpRSList::tpbuildChild(ZuitpRSList* child) {
    children.push_back(child);
    child->parent = this;
}

void ZuitpRSList::tpremoveChild(ZuitpRSList* child) {
    auto last = std::find(children.rbegin(), children.rend(), child);
    // std::next(last).base() turns the reverse position into a forward one on the same element.
    // The child's parent pointer is left to tpremoveBone.
    if (last != children.rend()) children.erase(std::next(last).base());
}

void ZuitpRSList::tpremoveBone() {
    if (!parent) return;
    parent->tpremoveChild(this);
    parent = nullptr;
}

// Links first, then, with autoKey 1, keys the child's centre and points at the key times of this
// entry's y store, and last carries the child's own descendants along through applybone.
void ZuitpRSList::tpaddChild(ZuitpRSList* child, int autoKey) {
    if (child == this || tplookforparnet(child)) return;
    // One parent per entry: a child of another entry leaves it first.
    child->tpremoveBone();
    tpbuildChild(child);
    if (autoKey != 1) return;
    autoCenter = 0;
    const float t = now();
    child->getCenterX(t);
    getCenterX(t);
    child->getCenterY(t);
    getCenterY(t);
    ZuiIArray<float> times;
    m_stores[Y]->getTimes(times);
    for (unsigned i = 0; i < times.getCount(); i++) {
        const float ti = times[i];
        child->setCenterX(child->getCenterX(ti), ti, 1);
        child->setCenterY(child->getCenterY(ti), ti, 1);
        // With the child as its own reference, its points are keyed at the times its y store holds
        // so far, at the centre of that time plus their present distance from it.
        child->moveShape(child, 1);
    }
    child->applybone(this);
}

// Vertex i fills 25 floats from i * 25, with its ring points at offsets 0, 8 and 16: the hole
// point of vertex 2 has its x at 58 and its y at 59.
int ZuitpRSList::getVertices() {
    savedPoints.assign(vertices.size() * 25, 0.0f);
    const float t = now();
    for (size_t i = 0; i < vertices.size(); i++)
        std::memcpy(&savedPoints[i * 25], vertices[i]->getCvs(t)->f, 25 * sizeof(float));
    return 0;
}

// The node is told the shape by shapeId, not by the entry, so the id has to be the one the node
// knows it by.
void ZuitpRSList::movePoint(int ring, unsigned i, float t, float x, float y, int key) {
    if (!m_node) return;
    if (ring == 0)
        m_node->moveVertex(i, shapeId, t, x, y, key, -1, 0);
    else if (ring == 1)
        m_node->moveHole(i, shapeId, t, x, y, key, -1, 0);
    else
        m_node->moveSoftedge(i, shapeId, t, x, y, key, -1, 0);
}

// Moves the descendants but not this shape. The points are captured anew at each call, so dx and
// dy are the step since the previous call, not the way from the start of a drag.
void ZuitpRSList::tpmoveChild(ZuitpRotoShape* node, float dx, float dy, int key) {
    const float t = node->getTime();
    for (ZuitpRSList* c : children) {
        c->getVertices();
        c->setCenterX(c->getCenterX(t) + dx, t, key);
        c->setCenterY(c->getCenterY(t) + dy, t, key);
        for (unsigned i = 0; i < c->vertices.size(); i++)
            for (int ring = 0; ring < 3; ring++) {
                const float* p = &c->savedPoints[i * 25 + size_t(ringPoint[ring])];
                c->movePoint(ring, i, t, p[0] + dx, p[1] + dy, key);
            }
        c->tpmoveChild(node, dx, dy, key);
    }
}

// Turns from centerStart and savedPoints as they were captured beforehand, so the angle is the
// whole turn since that capture and repeated calls do not add up.
void ZuitpRSList::rotateChild(ZuitpRotoShape* node, float angle, float cx, float cy, int key) {
    const float t = node->getTime();
    for (ZuitpRSList* c : children) {
        double x = 0, y = 0;
        setAngle(angle, cx, cy, c->centerStart[0], c->centerStart[1], &x, &y);
        c->setCenterX(float(x), t, key);
        c->setCenterY(float(y), t, key);
        // Vertices without a captured record are passed over: with 75 saved floats, vertices 0 to
        // 2 are turned and vertex 3, which would need 100, is not.
        for (unsigned i = 0; i < c->vertices.size() && (i + 1) * 25 <= c->savedPoints.size(); i++)
            for (int ring = 0; ring < 3; ring++) {
                const float* p = &c->savedPoints[i * 25 + size_t(ringPoint[ring])];
                setAngle(angle, cx, cy, p[0], p[1], &x, &y);
                c->movePoint(ring, i, t, float(x), float(y), key);
            }
        c->rotateChild(node, angle, cx, cy, key);
    }
}

// Like rotateChild this works from the earlier capture, so sx and sy are total factors. With cx
// 100 and sx 2, a point captured at x 130 goes to (130 - 100) * 2 + 100 = 160. Outside mode 0 the
// centres stay put and each descendant replaces cx and cy by its own.
void ZuitpRSList::scaleChild(ZuitpRotoShape* node, float sx, float sy, float cx, float cy, int key,
                             int mode) {
    const float t = node->getTime();
    for (ZuitpRSList* c : children) {
        float ccx = cx, ccy = cy;
        if (mode == 0) {
            c->setCenterX((c->centerStart[0] - cx) * sx + cx, t, key);
            c->setCenterY((c->centerStart[1] - cy) * sy + cy, t, key);
        } else {
            ccx = c->getCenterX(t);
            ccy = c->getCenterY(t);
        }
        // Which rings each mode scales: group and all every ring, soft edge, hole, main one.
        const bool rings[3] = {mode == 0 || mode == 3 || mode == 4, mode == 0 || mode == 2 || mode == 4,
                               mode == 0 || mode == 1 || mode == 4};
        for (unsigned i = 0; i < c->vertices.size() && (i + 1) * 25 <= c->savedPoints.size(); i++)
            for (int ring = 0; ring < 3; ring++) {
                if (!rings[ring]) continue;
                const float* p = &c->savedPoints[i * 25 + size_t(ringPoint[ring])];
                c->movePoint(ring, i, t, (p[0] - ccx) * sx + ccx, (p[1] - ccy) * sy + ccy, key);
            }
        c->scaleChild(node, sx, sy, ccx, ccy, key, mode);
    }
}

void ZuitpRSList::DrawBones() {
    const float t = now();
    const float sx = getCenterX(t), sy = getCenterY(t);
    for (ZuitpRSList* c : children) {
        const float cx = c->getCenterX(t), cy = c->getCenterY(t);
        const float a = getAngle(sx, sy, cx, cy, sx, sy, 0);
        const float len = getlength(sx, sy, cx, cy);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // The two side points lie a third of the way out: for a child 90 away they are 30 from
        // this centre.
        setXYfrAL(a - 10, len / 3, sx, sy, &x1, &y1);
        setXYfrAL(a + 10, len / 3, sx, sy, &x2, &y2);
        const float kite[4][2] = {{sx, sy}, {float(x1), float(y1)}, {cx, cy}, {float(x2), float(y2)}};
        glBegin(GL_LINE_LOOP);
        for (const float* p : kite) glVertex2fv(p);
        glEnd();
        // The recursion follows glEnd because glBegin pairs cannot be nested.
        c->DrawBones();
    }
}

// Keeps the points at their present distance from the reference's centre at each key time of this
// entry's y store. If the centre is (100, 100) now and a point (110, 95), the offset is (10, -5),
// and at a key time with the centre at (150, 120) the point goes to (160, 115). Without keys
// nothing moves.
void ZuitpRSList::moveShape(ZuitpRSList* reference, int key) {
    getVertices();
    const float t = now();
    const float rx = reference->getCenterX(t), ry = reference->getCenterY(t);
    std::vector<float> offsets(vertices.size() * 6);
    for (size_t i = 0; i < vertices.size(); i++)
        for (int ring = 0; ring < 3; ring++) {
            offsets[i * 6 + size_t(ring) * 2] = savedPoints[i * 25 + size_t(ringPoint[ring])] - rx;
            offsets[i * 6 + size_t(ring) * 2 + 1] =
                savedPoints[i * 25 + size_t(ringPoint[ring]) + 1] - ry;
        }
    ZuiIArray<float> times;
    m_stores[Y]->getTimes(times);
    for (unsigned k = 0; k < times.getCount(); k++) {
        const float ti = times[k];
        const float cx = reference->getCenterX(ti), cy = reference->getCenterY(ti);
        for (unsigned i = 0; i < vertices.size(); i++)
            for (int ring = 0; ring < 3; ring++) {
                movePoint(ring, i, ti, cx + offsets[i * 6 + unsigned(ring) * 2],
                          cy + offsets[i * 6 + unsigned(ring) * 2 + 1], key);
            }
    }
}

// Keys the centres of all descendants so that they keep their present offset from the reference.
// The times come from this entry's y store, not from the reference's.
void ZuitpRSList::applybone(ZuitpRSList* reference) {
    for (ZuitpRSList* c : children) {
        autoCenter = 0;
        const float t = now();
        const float ox = c->getCenterX(t) - reference->getCenterX(t);
        const float oy = c->getCenterY(t) - reference->getCenterY(t);
        ZuiIArray<float> times;
        m_stores[Y]->getTimes(times);
        for (unsigned k = 0; k < times.getCount(); k++) {
            const float ti = times[k];
            c->setCenterX(reference->getCenterX(ti) + ox, ti, 1);
            c->setCenterY(reference->getCenterY(ti) + oy, ti, 1);
        }
        // The child's centre must be keyed before this: moveShape and the recursion both take
        // their times from the child's own y store.
        c->moveShape(reference, 1);
        c->applybone(reference);
    }
}

// The 200 bytes cover the fixed fields, and 20 per child is ample for a comma and an int, which
// take at most 12. Three children without a keyed centre give 260.
int ZuitpRSList::getstringsize() {
    int n = 200;
    if (centerAnimated) n += m_stores[X]->getStringSize() + m_stores[Y]->getStringSize();
    return n + 20 * int(children.size());
}

// A leading t marks a centre without keys, written as plain numbers; a keyed one is written as two
// curve texts, each closed by @. Shape 2 with autoCenter 1, centre (100, 100) and child 5 gives
// t2,1,100.000000,100.000000,1,5.
void ZuitpRSList::writeBones(char* buffer, int) {
    // The caller's buffer holds getstringsize() bytes.
    const size_t room = size_t(getstringsize());
    int at;
    if (centerAnimated) {
        std::string texts[2];
        for (int i = 0; i < 2; i++) {
            const int length = m_stores[i]->getStringSize();
            texts[i].assign(size_t(length) + 1, '\0');
            m_stores[i]->fillString(&texts[i][0], length);
            texts[i].resize(std::strlen(texts[i].c_str()));
        }
        at = std::snprintf(buffer, room, "%i,%i,%s@%s@,%i", shapeId, autoCenter, texts[0].c_str(),
                           texts[1].c_str(), int(children.size()));
    } else {
        at = std::snprintf(buffer, room, "t%i,%i,%f,%f,%i", shapeId, autoCenter, double(centerX),
                           double(centerY), int(children.size()));
    }
    // snprintf returns the length it would have needed, so at can pass room after a cut; without
    // the test room - at would wrap to a huge size.
    for (const ZuitpRSList* c : children)
        if (at >= 0 && size_t(at) < room) at += std::snprintf(buffer + at, room - size_t(at), ",%i", c->shapeId);
}

void ZuitpRSList::writeColors(ZuiName& name) {
    const float* c = colorValues;
    name = ZuiName::sprintf("%i,%f,%f,%f,%f,%f,%f,%f,%f", shapeId, double(c[0]), double(c[1]),
                            double(c[2]), double(c[3]), double(c[4]), double(c[5]), double(c[6]),
                            double(c[7]));
}

void ZuitpRSList::getDigest(unsigned long long digest[3], const ZuiM4f* matrix, float t, int layerIndex,
                            int) {
    // 124 is 4 for the layer, 32 for the colours, 24 for the running digest and 64 for the matrix;
    // a vertex adds 25 floats. put checks no bounds, so this sum must change together with the
    // calls below.
    std::vector<unsigned char> buffer(124 + 100 * vertices.size());
    unsigned char* at = buffer.data();
    auto put = [&](const void* p, size_t n) {
        std::memcpy(at, p, n);
        at += n;
    };
    const float l = float(layerIndex);
    put(&l, 4);
    put(colorValues, 32);
    for (int i = 0; i < 3; i++) {
        // Each word as its high then its low 32 bits.
        const uint32_t high = uint32_t(digest[i] >> 32), low = uint32_t(digest[i] & 0xFFFFFFFFu);
        put(&high, 4);
        put(&low, 4);
    }
    put(matrix->m, 64);
    for (ZuitpVertex* v : vertices) {
        ZuitpVertex::VData d;
        v->getData(t, d);
        put(d.f, 100);
    }
    // The old digest is already inside the buffer, so overwriting it chains the shapes and makes
    // the result depend on their order.
    ZuiMDA::tiger192(buffer.data(), unsigned(buffer.size()), digest);
}
