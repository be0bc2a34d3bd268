// QuickShape editing: splitting a segment and inserting a vertex at a point, moving vertices
// and control vertices, deleting vertices. An edit visits a list of frames (the frame given,
// then key frames of the vertices involved); at each it reads the neighbourhood's data,
// changes it and writes it back as keys (or plain values while nothing is animated), so the
// neighbourhood stays consistent at every key frame. Values that are not finite are never
// written.
#include "ZuiCurve.h"
#include "ZuiQuickShape.h"

#include <algorithm>
#include <cmath>

typedef ZuiQSVertex::VData VData;

namespace {

struct Vec {
    float x, y;
};

// e divided by d as complex numbers: e = (alpha + i beta) d.
void relativeTo(Vec d, Vec e, float& alpha, float& beta) {
    const float dd = d.x * d.x + d.y * d.y;
    alpha = (d.x * e.x + d.y * e.y) / dd;
    beta = (d.x * e.y - d.y * e.x) / dd;
}

// The displacement at a frame where the neighbours span d: e itself when they coincided at
// the edit's frame, else (alpha + i beta) d.
Vec displacement(bool coincident, Vec e, float alpha, float beta, Vec d) {
    if (coincident) return e;
    return {alpha * d.x - beta * d.y, alpha * d.y + beta * d.x};
}

Vec span(const VData& a, const VData& b) {
    return {b.px - a.px, b.py - a.py};
}

bool finite(const VData& d) {
    const float* v = &d.vx;
    for (int i = 0; i < 8; i++)
        if (!std::isfinite(v[i])) return false;
    return true;
}

void setDefaultTangents(VData& d) {
    d.lx = 1, d.ly = 0, d.rx = 1, d.ry = 0, d.ll = 1, d.rl = 1;
}

} // namespace

// Makes the curves of the vertices an edit involves; 1 when key is set or one of them has keys.
int ZuiQuickShape::animated(std::initializer_list<ZuiQSVertex*> involved, int key) {
    bool any = key != 0;
    for (ZuiQSVertex* v : involved) {
        ZuiCurve* c = v->getCurves()[ZuiQSVertex::VX];
        if (c && c->getNbCVs() > 0) any = true;
    }
    return any ? 1 : 0;
}

// Appends the key frames of v's vx curve, as single-precision values not yet in the list:
// all of them (select 3), or those after t (bit 0) or before it (bit 1).
void ZuiQuickShape::addFrames(std::vector<float>& frames, ZuiQSVertex* v, float t, int select) {
    ZuiCurve* c = v->getCurves()[ZuiQSVertex::VX];
    if (!c) return;
    for (int k = 0; k < c->getNbCVs(); k++) {
        const float f = float(c->getNthCV(k)->key);
        if (!((select & 1) && f > t) && !((select & 2) && f < t)) continue;
        if (std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
    }
}

void ZuiQuickShape::write(ZuiQSVertex* v, float frame, const VData& d, int animate,
                          int keyFlags) {
    if (!finite(d)) return;
    v->setKey(frame, d, animate, keyFlags);
    v->dirty();
}

int ZuiQuickShape::propagation(int propagate) {
    if (propagate >= 0) return propagate;
    return (getPForward()->asInt() != 0 ? 1 : 0) + (getPBackward()->asInt() != 0 ? 2 : 0);
}

bool ZuiQuickShape::startMove(unsigned i, float t, int key, int propagate, MoveStart& m) {
    m.v = getVertex(i);
    if (!m.v) return false;
    m.prev = m.v->getPrev();
    m.next = m.v->getNext();
    propagate = propagation(propagate);
    m.animate = animated({m.v, m.prev, m.next}, key);
    m.prev->getData(t, m.A);
    m.next->getData(t, m.B);
    m.v->getData(t, m.V);
    m.frames = {t};
    if (propagate) addFrames(m.frames, m.v, t, propagate & 3);
    return true;
}

// Splits the segment from a to b at u (de Casteljau): n gets the point and its control
// vertices, a's right and b's left control vertices shorten to the two halves'.
void ZuiQuickShape::splitAt(VData& a, VData& b, VData& n, float u) {
    const Vec p0{a.px, a.py}, p1{a.rcx, a.rcy}, p2{b.lcx, b.lcy}, p3{b.px, b.py};
    auto lerp = [u](Vec p, Vec q) { return Vec{p.x + u * (q.x - p.x), p.y + u * (q.y - p.y)}; };
    const Vec q0 = lerp(p0, p1), q1 = lerp(p1, p2), q2 = lerp(p2, p3);
    const Vec r0 = lerp(q0, q1), r1 = lerp(q1, q2), s = lerp(r0, r1);
    n.px = n.vx = s.x, n.py = n.vy = s.y;
    n.lcx = r0.x, n.lcy = r0.y;
    n.rcx = r1.x, n.rcy = r1.y;
    a.rcx = q0.x, a.rcy = q0.y;
    b.lcx = q2.x, b.lcy = q2.y;
}

ZuiQuickShape::Insertion ZuiQuickShape::startInsert(unsigned i) {
    Insertion s;
    s.v = createVertex(i);
    s.prev = s.v->getPrev();
    s.next = s.v->getNext();
    // Out of the ring meanwhile: prev and next see the segment as it was.
    s.prev->setNext(s.next);
    s.next->setPrev(s.prev);
    s.pp = s.prev->getPrev();
    s.nn = s.next->getNext();
    return s;
}

void ZuiQuickShape::splitFrame(const Insertion& s, float f, VData& a, VData& b, VData& n,
                               float u) {
    VData PP, NN;
    s.pp->getData(f, PP);
    s.nn->getData(f, NN);
    s.prev->getData(f, a);
    s.next->getData(f, b);
    splitAt(a, b, n, u);
    ZuiQSVertex::setRCvs(n, a, b);
    ZuiQSVertex::setRCvs(a, PP, n);
    ZuiQSVertex::setRCvs(b, n, NN);
}

void ZuiQuickShape::writeInsertion(const Insertion& s, float f, const VData& a, const VData& b,
                                   const VData& n, int animate) {
    write(s.prev, f, a, animate, animate);
    write(s.next, f, b, animate, animate);
    write(s.v, f, n, animate, animate);
    setTKey(f, animate, animate);
}

ZuiQSVertex* ZuiQuickShape::endInsert(const Insertion& s) {
    s.prev->setNext(s.v);
    s.next->setPrev(s.v);
    s.v->dirty();
    return s.v;
}

ZuiQSVertex* ZuiQuickShape::createVertex(unsigned i, float t, float u, int key) {
    const Insertion s = startInsert(i);
    ZuiQSVertex *prev = s.prev, *next = s.next;
    const int animate = animated({prev, next}, key);
    std::vector<float> frames{t};
    addFrames(frames, prev, t, 3);
    addFrames(frames, next, t, 3);
    const bool corner = getTangentMode()->asInt() == 1;
    for (float f : frames) {
        VData A, B, N{};
        splitFrame(s, f, A, B, N, u);
        if (corner) N.ll = N.rl = 0;
        writeInsertion(s, f, A, B, N, animate);
    }
    return endInsert(s);
}

ZuiQSVertex* ZuiQuickShape::createVertex(unsigned i, float t, float x, float y, int key) {
    const Insertion s = startInsert(i);
    ZuiQSVertex *prev = s.prev, *next = s.next;

    VData N{};
    N.vx = x, N.vy = y;
    setDefaultTangents(N);
    write(s.v, t, N, 0, 0);
    const int animate = animated({prev, next}, key);

    VData A, B;
    prev->getData(t, A);
    next->getData(t, B);
    const Vec d = span(A, B), e{x - A.vx, y - A.vy};
    const bool coincident = d.x * d.x + d.y * d.y == 0;
    float alpha = 0, beta = 0;
    if (!coincident) relativeTo(d, e, alpha, beta);

    std::vector<float> frames{t};
    addFrames(frames, prev, t, 3);
    addFrames(frames, next, t, 3);
    const bool corner = getTangentMode()->asInt() == 1;
    const bool defaults = getShapeMode()->asInt() == 1;
    for (float f : frames) {
        splitFrame(s, f, A, B, N, 0.5f);
        const Vec move = displacement(coincident, e, alpha, beta, span(A, B));
        N.vx = A.vx + move.x, N.vy = A.vy + move.y;
        if (corner) {
            N.ll = N.rl = 0;
        } else if (defaults) {
            setDefaultTangents(N);
            setDefaultTangents(A);
            setDefaultTangents(B);
        }
        writeInsertion(s, f, A, B, N, animate);
    }
    return endInsert(s);
}

void ZuiQuickShape::moveVertex(unsigned i, float t, float x, float y, int key, int propagate,
                               int keyShape) {
    MoveStart m;
    if (!startMove(i, t, key, propagate, m)) return;
    ZuiQSVertex *v = m.v, *prev = m.prev, *next = m.next;
    const int animate = m.animate;
    VData &A = m.A, &B = m.B, &V = m.V;
    const Vec d{B.vx - A.vx, B.vy - A.vy}, e{x - V.vx, y - V.vy};
    const bool coincident = d.x * d.x + d.y * d.y == 0;
    float alpha = 0, beta = 0;
    if (!coincident) relativeTo(d, e, alpha, beta);

    const bool lock = getTangentLock()->asInt() == 1;
    for (float f : m.frames) {
        prev->getData(f, A);
        next->getData(f, B);
        v->getData(f, V);
        const Vec move =
            displacement(coincident, e, alpha, beta, Vec{B.vx - A.vx, B.vy - A.vy});
        V.vx += move.x, V.vy += move.y;
        if (lock) {
            V.px = V.vx, V.py = V.vy;
            V.lcx += move.x, V.lcy += move.y;
            V.rcx += move.x, V.rcy += move.y;
            ZuiQSVertex::setRCvs(V, A, B);
            write(v, f, V, animate, key);
            // The neighbours' tangents follow the moved vertex so that their absolute control
            // vertices stay where they were (a vertex is no neighbour of its own).
            if (prev != v) {
                VData PP, NN;
                prev->getPrev()->getData(f, PP);
                next->getNext()->getData(f, NN);
                ZuiQSVertex::setRCvs(A, PP, V);
                ZuiQSVertex::setRCvs(B, V, NN);
                write(prev, f, A, animate, key);
                if (next != prev) write(next, f, B, animate, key);
            }
        } else {
            write(v, f, V, animate, key);
        }
        if (keyShape) setTKey(f, animate, key);
    }
}

void ZuiQuickShape::moveTangent(unsigned i, float t, float x, float y, int side, int mode,
                                int key, int propagate) {
    MoveStart m;
    if (!startMove(i, t, key, propagate, m)) return;
    ZuiQSVertex *v = m.v, *prev = m.prev, *next = m.next;
    const int animate = m.animate;
    VData &A = m.A, &B = m.B, &V = m.V;
    const Vec d = span(A, B);
    const Vec el{x - V.lcx, y - V.lcy}, er{x - V.rcx, y - V.rcy};
    const bool coincident = d.x * d.x + d.y * d.y == 0;
    float alphaL = 0, betaL = 0, alphaR = 0, betaR = 0;
    if (!coincident) {
        relativeTo(d, el, alphaL, betaL);
        relativeTo(d, er, alphaR, betaR);
    }

    for (float f : m.frames) {
        prev->getData(f, A);
        next->getData(f, B);
        v->getData(f, V);
        const Vec lo{V.lcx - V.px, V.lcy - V.py}, ro{V.rcx - V.px, V.rcy - V.py};
        const float loLen = std::hypot(lo.x, lo.y), roLen = std::hypot(ro.x, ro.y);
        const float cross = lo.x * ro.y - lo.y * ro.x;
        const float sine = cross == 0 ? 0.0f : std::fabs(cross) / (loLen * roLen);

        const Vec dd = span(A, B);
        if (side == 0) {
            const Vec m = displacement(coincident, el, alphaL, betaL, dd);
            V.lcx += m.x, V.lcy += m.y;
        } else {
            const Vec m = displacement(coincident, er, alphaR, betaR, dd);
            V.rcx += m.x, V.rcy += m.y;
        }
        // Tangents in line stay in line. A tangent of no length has no direction: the
        // opposite one is then left as it was.
        if (sine <= 0.001f && (mode == 0 || mode == 1)) {
            const Vec l{V.lcx - V.px, V.lcy - V.py}, r{V.rcx - V.px, V.rcy - V.py};
            const float lLen = std::hypot(l.x, l.y), rLen = std::hypot(r.x, r.y);
            if (side == 0 && lLen > 0 && loLen > 0) {
                const float m = mode == 1 ? roLen : roLen * lLen / loLen;
                V.rcx = V.px - l.x * (m / lLen), V.rcy = V.py - l.y * (m / lLen);
            } else if (side != 0 && rLen > 0 && roLen > 0) {
                const float m = mode == 1 ? loLen : loLen * rLen / roLen;
                V.lcx = V.px - r.x * (m / rLen), V.lcy = V.py - r.y * (m / rLen);
            }
        }
        ZuiQSVertex::setRCvs(V, A, B);
        if (mode == 2) {
            if (side == 0)
                V.rx = V.lx, V.ry = V.ly, V.rl = V.ll;
            else
                V.lx = V.rx, V.ly = V.ry, V.ll = V.rl;
        }
        write(v, f, V, animate, key);
        setTKey(f, animate, key);
    }
}

void ZuiQuickShape::deleteVertex(unsigned i) {
    const unsigned n = getNbVertices();
    if (n == 0) return;
    const unsigned j = i % n;
    for (unsigned k = j + 1; k < n; k++) m_vertices[k]->setName(ZuiName::sprintf("cv%u", k));
    ZuiQSVertex* v = m_vertices[j];
    m_vertices.erase(m_vertices.begin() + j);
    // The destructor takes the vertex out of the ring and invalidates its neighbours.
    delete v;
    getQsShape()->unset();
    if (!m_vertices.empty()) return;
    getXPan()->set(0.0f);
    getYPan()->set(0.0f);
    getAngle()->set(0.0f);
    getXScale()->set(1.0f);
    getYScale()->set(1.0f);
    getXCenter()->set("width/2");
    getYCenter()->set("height/2");
}
