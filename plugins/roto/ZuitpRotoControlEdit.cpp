// The roto editor's edits of shape data: the point and control-point moves it makes through
// the node, the selection, the transform box's geometry, and the small commands of the popup
// menus (colours, drawing order, links, resetting the hole and soft-edge rings).
//
// The 25 derived values of a vertex (savedCvs, savedPoints) are, per ring (main at 0, hole at
// 8, soft edge at 16): the point, the left and the right control point, and two zeros; then 1.
#include "ZuitpRotoControl.h"

#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"

#include <algorithm>
#include <cstring>

// Turns the tangent lock on for the life of this object. A lock that was already on is left alone,
// here and in the destructor, so nested holds do not release it early.
ZuitpRotoControl::TangentLockHold::TangentLockHold(ZuitpRotoShape* n)
    : lock(n->getTangentLock()), was(lock->asInt()) {
    if (was == 0) lock->set(1);
}

ZuitpRotoControl::TangentLockHold::~TangentLockHold() {
    if (was == 0) lock->set(0);
}

// Rings are 0 main, 1 hole, and anything else soft edge. The move is made at the current time, and
// i1 to i3 go to the node unchanged.
void ZuitpRotoControl::movePoint(int ring, int vertex, int shape, float x, float y, int i1, int i2, int i3) {
    const float t = now();
    if (ring == 0)
        node->moveVertex(unsigned(vertex), shape, t, x, y, i1, i2, i3);
    else if (ring == 1)
        node->moveHole(unsigned(vertex), shape, t, x, y, i1, i2, i3);
    else
        node->moveSoftedge(unsigned(vertex), shape, t, x, y, i1, i2, i3);
}

// Chooses the ring as movePoint does. Side 0 is the left control point and side 1 the right.
void ZuitpRotoControl::moveControl(int ring, int vertex, int shape, float x, float y, int side, int mode,
                                   int i1, int i2) {
    const float t = now();
    if (ring == 0)
        node->moveTangent(unsigned(vertex), shape, t, x, y, side, mode, i1, i2);
    else if (ring == 1)
        node->moveHoleTangent(unsigned(vertex), shape, t, x, y, side, mode, i1, i2);
    else
        node->moveSoftedgeTangent(unsigned(vertex), shape, t, x, y, side, mode, i1, i2);
}

// ---------------------------------------------------------------------------------------
// Selection

unsigned ZuitpRotoControl::getVertices(int shape) {
    // Without a node the cache is emptied too, so no values of an earlier shape remain in it.
    if (!node) {
        savedCvs.clear();
        return 0;
    }
    // Callers such as draw() read buildMode after this call and rely on it being fresh.
    buildMode = node->getShapeMode()->asInt();
    const int n = node->getNbVertices(shape);
    // One buffer serves all shapes: the next call overwrites it and may move it, so a pointer into
    // savedCvs holds for one shape only.
    savedCvs.resize(size_t(n) * 25);
    const float t = now();
    for (int i = 0; i < n; i++)
        std::memcpy(&savedCvs[size_t(i) * 25], node->getVertex(unsigned(i), shape)->getCvs(t)->f,
                    25 * sizeof(float));
    return unsigned(n);
}

// Works on the current entry alone, whereas deSelectall goes through every shape.
void ZuitpRotoControl::selectAll() {
    for (ZuitpVertex* v : currentEntry()->vertices) v->select(1);
}

void ZuitpRotoControl::deSelectall() {
    for (int s = 0; s < node->getNbShapes(); s++) {
        // The getVertices call also reloads savedCvs, which ends up holding the last shape's
        // values.
        scratchCvs.resize(size_t(getVertices(s)) * 25);
        for (ZuitpVertex* v : node->getShape(s)->vertices) v->select(0);
    }
}

// ---------------------------------------------------------------------------------------
// The transform box

void ZuitpRotoControl::setBbox(int) {
    // Toggles the box of the current entry, then measures the boxes of all shapes afresh, also
    // when the box is being hidden.
    ZuitpRSList* e = currentEntry();
    e->boxShown = e->boxShown ? 0 : 1;
    findBbox(0);
}

void ZuitpRotoControl::findBbox(int) {
    for (int s = 0; s < node->getNbShapes(); s++) {
        ZuitpRSList* e = node->getShape(s);
        // The previous box is saved before the new one is measured. An empty shape stops after
        // this and keeps its old box.
        e->lastBox[0] = e->x1, e->lastBox[1] = e->y1, e->lastBox[2] = e->x2, e->lastBox[3] = e->y2;
        if (e->vertices.empty()) continue;
        float lo[2] = {0, 0}, hi[2] = {0, 0};
        // The first sample seeds both limits. Starting from 0, 0 instead would stretch the box of
        // a shape lying between 100 and 200 back to the origin.
        bool first = true;
        for (ZuitpVertex* v : e->vertices) {
            unsigned count = 0;
            // Measuring the main ring's samples makes the box fit the drawn curve, not just its
            // points.
            const float* samples = v->getSamples(count, 0);
            for (unsigned k = 0; k <= count; k++) {
                const float x = samples[2 * k], y = samples[2 * k + 1];
                if (first) {
                    lo[0] = hi[0] = x, lo[1] = hi[1] = y;
                    first = false;
                }
                lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
                lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
            }
        }
        // y1 is the larger y and y2 the smaller: samples spanning (10, 20) to (50, 80) give x1 =
        // 10, y1 = 80, x2 = 50, y2 = 20.
        e->x1 = lo[0], e->y1 = hi[1], e->x2 = hi[0], e->y2 = lo[1];
        e->boxCopy[0] = e->x1, e->boxCopy[1] = e->y1, e->boxCopy[2] = e->x2, e->boxCopy[3] = e->y2;
    }
}

void ZuitpRotoControl::findCenter() {
    findCenter(curShape);
}

void ZuitpRotoControl::findCenter(int shape) {
    const unsigned n = getVertices(shape);
    if (n == 0) return; // no extent: the centre stays where it is
    // Only the main points count here, not the curve between them, so this centre can differ from
    // the middle of the box found by findBbox.
    float lo[2] = {savedCvs[0], savedCvs[1]}, hi[2] = {savedCvs[0], savedCvs[1]};
    for (unsigned i = 1; i < n; i++)
        for (int c = 0; c < 2; c++) {
            lo[c] = std::min(lo[c], savedCvs[i * 25 + unsigned(c)]);
            hi[c] = std::max(hi[c], savedCvs[i * 25 + unsigned(c)]);
        }
    ZuitpRSList* e = node->getShape(std::min(std::max(shape, 0), node->getNbShapes() - 1));
    const float t = now();
    const int key = autoKey->asInt();
    // The middle of the extent: points from y = 20 to y = 80 give 50.
    e->setCenterY(lo[1] + (hi[1] - lo[1]) * 0.5f, t, key);
    e->setCenterX(lo[0] + (hi[0] - lo[0]) * 0.5f, t, key);
    e->autoCenter = 1;
}

// ---------------------------------------------------------------------------------------
// Menu commands

void ZuitpRotoControl::setColor(float r, float g, float b, float a, int which) {
    // Code 3 sets the first four colour values and code 2 the next four. Any other code changes no
    // colour, yet the node is still marked dirty.
    ZuitpRSList* e = currentEntry();
    const float rgba[4] = {r, g, b, a};
    if (which == 3) std::copy(rgba, rgba + 4, e->colorValues);
    if (which == 2) std::copy(rgba, rgba + 4, e->colorValues + 4);
    node->dirty();
}

// The four ordering commands act on curShape, the shape of the last pick, and not on the node's
// current shape.
void ZuitpRotoControl::moveBack(int unused) {
    node->moveBack(curShape, unused);
}

void ZuitpRotoControl::moveFront(int, int unused) {
    node->moveFront(curShape, unused);
}

void ZuitpRotoControl::movetoBack(int, int unused) {
    node->movetoBack(curShape, unused);
}

void ZuitpRotoControl::movetoFront(int, int unused) {
    node->movetoFront(curShape, unused);
}

// Puts the chosen ring of every selected vertex, in all shapes, back onto the main ring by moving
// its point and both control points to the main ring's positions.
void ZuitpRotoControl::resetRing(int ring) {
    const int key = autoKey->asInt();
    // Hole control points keep their opposite side turned along (mode 1); soft-edge ones are
    // set side by side (mode 3).
    const int mode = ring == 1 ? 1 : 3;
    for (int s = 0; s < node->getNbShapes(); s++) {
        const unsigned n = getVertices(s);
        for (unsigned i = 0; i < n; i++) {
            if (!node->getShape(s)->vertices[i]->isSelected()) continue;
            // The targets come from the copy getVertices made before the loop: point at 0, left
            // control point at 2, right one at 4.
            const float* v = &savedCvs[i * 25];
            movePoint(ring, int(i), s, v[0], v[1], 0, -1, 0);
            moveControl(ring, int(i), s, v[4], v[5], 1, mode, key, -1);
            moveControl(ring, int(i), s, v[2], v[3], 0, mode, key, -1);
        }
    }
}

void ZuitpRotoControl::resetBlur() {
    // The hold needs a name: an unnamed temporary would be destroyed at the end of this statement,
    // and the lock released before resetRing runs.
    TangentLockHold hold(node);
    resetRing(2);
}

void ZuitpRotoControl::resetHole() {
    resetRing(1);
}
