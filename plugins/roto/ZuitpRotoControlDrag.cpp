// The roto editor's drags: each pointer motion while a button is held acts on what the last
// pick found. Point and control-point drags are incremental (each step adds the step's
// motion to the live positions); rotate, scale and box-corner drags are absolute (each step
// recomputes the geometry from the points saved at the pick by startRot).
#include "ZuitpRotoControl.h"

#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Offsets of the rings in the 25 derived values: main, hole, soft edge.
const int ringAt[3] = {0, 8, 16};

// A drag that starts this close to the box's anchor in x or y leaves that axis unscaled.
const float levelWithAnchor = 1e-4f;

// The comparison is exact, with no tolerance: a ring point even slightly off the main point counts
// as separate and stays behind in edit mode 4.
bool equalPoint(const float* a, const float* b) {
    return a[0] == b[0] && a[1] == b[1];
}

} // namespace

unsigned ZuitpRotoControl::startRot(int shape) {
    // Without a node the count is 0 and savedCvs is emptied, so no stale vertex values remain in
    // it.
    if (!node) {
        savedCvs.clear();
        return 0;
    }
    ZuitpRSList* e = node->getShape(std::min(std::max(shape, 0), node->getNbShapes() - 1));
    const float t = now();
    e->centerStart[0] = e->getCenterX(t);
    e->centerStart[1] = e->getCenterY(t);
    // Sized to 25 floats a vertex. The absolute drags also test their loops against this size, so
    // a vertex with no saved block is skipped instead of being read past the end.
    e->savedPoints.resize(e->vertices.size() * 25);
    for (size_t i = 0; i < e->vertices.size(); i++)
        std::memcpy(&e->savedPoints[i * 25], e->vertices[i]->getCvs(t)->f, 25 * sizeof(float));
    buildMode = node->getShapeMode()->asInt();
    return unsigned(e->vertices.size());
}

// Works from savedPoints, not from the live points, so repeated steps do not compound. With the
// centre at x 100 and a saved point at 120, sx 1.5 gives 130 and a following sx 1.6 gives 132.
// startRot must have run for the shape first.
void ZuitpRotoControl::ScaleShape(int shape, int centreShape, float sx, float sy, int selectedOnly) {
    const float t = now();
    ZuitpRSList* centre = node->getShape(std::min(std::max(centreShape, 0), node->getNbShapes() - 1));
    const float cx = centre->getCenterX(t), cy = centre->getCenterY(t);
    const int mode = node->getEditmode()->asInt();
    // Edit modes 0 and 4 scale all three rings; 3 scales the main ring alone, 2 the hole ring and
    // 1 the soft edge.
    const bool rings[3] = {mode == 0 || mode == 3 || mode == 4, mode == 0 || mode == 2 || mode == 4,
                           mode == 0 || mode == 1 || mode == 4};
    ZuitpRSList* e = node->getShape(std::min(std::max(shape, 0), node->getNbShapes() - 1));
    const int key = autoKey->asInt();
    for (size_t i = 0; i < e->vertices.size() && (i + 1) * 25 <= e->savedPoints.size(); i++) {
        if (selectedOnly == 1 && !e->vertices[i]->isSelected()) continue;
        for (int ring = 0; ring < 3; ring++) {
            if (!rings[ring]) continue;
            const float* p = &e->savedPoints[i * 25 + size_t(ringAt[ring])];
            movePoint(ring, int(i), e->shapeId, cx + (p[0] - cx) * sx, cy + (p[1] - cy) * sy, key, -1, 0);
        }
    }
}

// Turns all three rings whatever the edit mode, unlike ScaleShape. The angle is read from
// angleShape's entry, so rotAngle has to be stored before the call. Centre and angle come from
// separate shapes so that several shapes can turn by one angle, each about its own centre.
void ZuitpRotoControl::RotShape(int shape, int centreShape, int angleShape, int selectedOnly) {
    const float t = now();
    const int last = node->getNbShapes() - 1;
    ZuitpRSList* centre = node->getShape(std::min(std::max(centreShape, 0), last));
    const float angle = node->getShape(std::min(std::max(angleShape, 0), last))->rotAngle;
    const float cx = centre->getCenterX(t), cy = centre->getCenterY(t);
    ZuitpRSList* e = node->getShape(std::min(std::max(shape, 0), last));
    const int key = autoKey->asInt();
    for (size_t i = 0; i < e->vertices.size() && (i + 1) * 25 <= e->savedPoints.size(); i++) {
        if (selectedOnly == 1 && !e->vertices[i]->isSelected()) continue;
        for (int ring = 0; ring < 3; ring++) {
            const float* p = &e->savedPoints[i * 25 + size_t(ringAt[ring])];
            double x = 0, y = 0;
            setAngle(angle, cx, cy, p[0], p[1], &x, &y);
            movePoint(ring, int(i), e->shapeId, float(x), float(y), key, -1, 0);
        }
    }
}

void ZuitpRotoControl::ScaleBbox(int shape, float ax, float ay, float cx, float cy, float ox, float oy,
                                 int selectedOnly) {
    // The scale about the anchor per axis, (c - a) / (o - a); an axis whose drag started
    // level with the anchor has no finite factor and stays as it is.
    const bool scaleX = std::fabs(ox - ax) >= levelWithAnchor, scaleY = std::fabs(oy - ay) >= levelWithAnchor;
    ZuitpRSList* e = node->getShape(std::min(std::max(shape, 0), node->getNbShapes() - 1));
    const int key = autoKey->asInt();
    for (size_t i = 0; i < e->vertices.size() && (i + 1) * 25 <= e->savedPoints.size(); i++) {
        if (selectedOnly == 1 && !e->vertices[i]->isSelected()) continue;
        for (int ring = 0; ring < 3; ring++) {
            const float* p = &e->savedPoints[i * 25 + size_t(ringAt[ring])];
            // With the anchor at 0, the press at 100 and the pointer at 150, a saved 40 becomes 40
            // + 40 / 100 * 50 = 60. A point on the anchor stays put, and a pointer beyond the
            // anchor mirrors the shape: at -50 the same 40 goes to -20.
            const float x = scaleX ? p[0] + (p[0] - ax) / (ox - ax) * (cx - ox) : p[0];
            const float y = scaleY ? p[1] + (p[1] - ay) / (oy - ay) * (cy - oy) : p[1];
            movePoint(ring, int(i), e->shapeId, x, y, key, -1, 0);
        }
    }
}

void ZuitpRotoControl::moveSelection(const ZuiV2<float>& d, bool main, bool hole, bool soft, bool onMainOnly) {
    const int key = autoKey->asInt();
    for (int s = 0; s < node->getNbShapes(); s++) {
        // Refills savedCvs for this shape, so the values of the previous shape are gone; v below
        // is valid for shape s alone.
        const unsigned n = getVertices(s);
        for (unsigned i = 0; i < n; i++) {
            if (!node->getShape(s)->vertices[i]->isSelected()) continue;
            const float* v = &savedCvs[i * 25];
            if (main) movePoint(0, int(i), s, v[0] + d.x, v[1] + d.y, key, -1, 0);
            // The test uses the positions copied by getVertices, where the main point has not yet
            // had d added. Compared with the moved main point, a coinciding ring point would look
            // separate and be left behind.
            if (hole && (!onMainOnly || equalPoint(v + 8, v)))
                movePoint(1, int(i), s, v[8] + d.x, v[9] + d.y, key, -1, 0);
            if (soft && (!onMainOnly || equalPoint(v + 16, v)))
                movePoint(2, int(i), s, v[16] + d.x, v[17] + d.y, key, -1, 0);
        }
    }
    keyPending = 1;
}

void ZuitpRotoControl::move(const ZuiV2<float>& p, const ZuiM4f& view, ZuiV2<float>& origin, int state) {
    ZuiM4f inverse = view;
    if (inverse.invert() != 0) return; // no image point answers the pointer
    auto image = [&](const ZuiV2<float>& v) {
        ZuiV2<float> q = v;
        inverse.transform(q);
        return q;
    };
    const ZuiV2<float> q = image(p);
    // At the press point the previous position is reset, so the first increment does not span the
    // gap from where an earlier drag ended.
    if (p.x == origin.x && p.y == origin.y) lastDragPoint = p;
    ZuitpRSList* e = currentEntry();
    if (e->centerAnimated == 1) e->autoCenter = 0;
    const ZuiV2<float> o = image(origin);
    // A press without motion edits nothing but still refreshes the boxes. Kinds 5 and 6 pass
    // through because they insert a vertex at the press itself.
    if (pickKind != 5 && pickKind != 6 && q.x == o.x && q.y == o.y) {
        findBbox(0);
        return;
    }
    const ZuiV2<float> last = image(lastDragPoint);
    // The difference is taken in image units, so a drag follows the pointer at any zoom: with a
    // view scaling by 2, ten pixels of motion move a point by 5.
    const ZuiV2<float> d = {q.x - last.x, q.y - last.y};
    const bool second = (state & ZuiMod1Mask) != 0, shift = (state & ZuiShiftMask) != 0;
    const int key = autoKey->asInt();
    const int mode = node->getEditmode()->asInt();
    const float t = now();
    ZuitpVertex* vertex = pickVertex >= 0 ? node->getVertex(unsigned(pickVertex), curShape) : nullptr;
    const bool selected = vertex && vertex->isSelected();
    switch (pickKind) {
    case 1:
    case 2: {
        if (!vertex) break;
        // An unselected picked vertex moves here with all its rings, whatever the edit mode. A
        // selected one is left to moveSelection, otherwise it would receive d twice.
        if (!selected) {
            getVertices(curShape);
            const float* v = &savedCvs[size_t(pickVertex) * 25];
            const int i3 = pickKind == 2 ? 1 : 0;
            for (int ring = 0; ring < 3; ring++)
                movePoint(ring, pickVertex, curShape, v[ringAt[ring]] + d.x, v[ringAt[ring] + 1] + d.y, key, -1, i3);
            keyPending = 1;
        }
        // Mode 0 moves all rings, mode 4 adds only the ring points lying on the main point, and
        // other modes move the main point alone. In mode 4, with main and hole at (10, 10) and
        // soft edge at (14, 10), the soft edge stays.
        if (!second && (shift || selected)) moveSelection(d, true, mode == 0 || mode == 4, mode == 0 || mode == 4, mode == 4);
        // Kind 2 lasts for one step, so i3 is 1 only on the first move after such a pick or an
        // insertion.
        pickKind = 1;
        break;
    }
    case 12:
        if (vertex && !second && (shift || selected)) moveSelection(d, false, true, false, false);
        break;
    case 15: {
        // Must stay a named local: the hold ends when this block closes, after the moves are done.
        TangentLockHold hold(node);
        if (vertex && !second && (shift || selected)) moveSelection(d, false, false, true, false);
        break;
    }
    case 5: {
        node->setCurrentShape(curShape);
        // Read before the insertion, so that it is the index of the last vertex once one has been
        // added.
        const int count = node->getNbVertices(curShape);
        node->createVertex(unsigned(edgeVertex + 1), t, q.x, q.y, key);
        pickKind = 2;
        setPickVertex(count);
        getVertices(curShape);
        findCenter();
        break;
    }
    case 6:
        // Without Shift the kind stays 6, so pressing Shift later in the same drag still inserts
        // the vertex.
        if (!shift) break;
        deSelectall();
        node->setCurrentShape(curShape);
        node->createVertex(unsigned(edgeVertex + 1), t, edgeParam, key);
        setPickVertex(edgeVertex + 1);
        keyPending = 1;
        getVertices(curShape);
        // The next steps drag the new vertex; left at 6, each further step with Shift would insert
        // another one.
        pickKind = 2;
        break;
    case 3:
    case 4: {
        if (!vertex) break;
        const int side = pickKind - 3;
        float v[25];
        // A copy, so both passes and all rings measure from the positions at the start of the
        // step, whatever the moves in between change.
        std::memcpy(v, vertex->getCvs(t)->f, sizeof v);
        // Each ring starts with its point, then the left and the right control point, two floats
        // each. Side 1 of the soft edge is therefore at 16 + 2 + 2 = 20.
        const float* c = v + 2 + 2 * side;
        const float* pt = v;
        const float target[2] = {c[0] + d.x, c[1] + d.y};
        // In mode 4 the soft edge's control point decides for both other rings: if it lies on the
        // main one, the hole ring follows as well.
        const bool others = mode == 0 || (mode == 4 && equalPoint(v + 16 + 2 + 2 * side, c));
        // One pass with a control-point mode; the points of the other rings turn about the
        // main point by the control point's turn unless `turn` is false.
        auto pass = [&](int ctrlMode, bool turn) {
            const float a = getAngle(pt[0], pt[1], c[0], c[1], target[0], target[1], 1);
            moveControl(0, pickVertex, curShape, target[0], target[1], side, ctrlMode, key, -1);
            if (!others) return;
            for (int ring : {2, 1}) {
                const float* r = v + ringAt[ring];
                if (turn) {
                    double x = 0, y = 0;
                    setAngle(a, pt[0], pt[1], r[0], r[1], &x, &y);
                    movePoint(ring, pickVertex, curShape, float(x), float(y), 0, -1, 0);
                }
                const float* rc = r + 2 + 2 * side;
                moveControl(ring, pickVertex, curShape, rc[0] + d.x, rc[1] + d.y, side, ctrlMode, key, -1);
            }
        };
        if (second)
            pass(3, false);
        else
            pass(1, true);
        // Shift adds a second pass in mode 2. It aims at the same target, since v is unchanged, so
        // d is not applied twice.
        if (shift) pass(2, !second);
        keyPending = 1;
        break;
    }
    case 13:
    case 14:
    case 16:
    case 17: {
        if (!vertex) break;
        const int ring = pickKind <= 14 ? 1 : 2;
        // Kinds 13 and 14 are the hole's two sides, 16 and 17 the soft edge's; 17 gives ring 2,
        // side 1.
        const int side = (pickKind - (ring == 1 ? 13 : 16));
        const float* rc = vertex->getCvs(t)->f + ringAt[ring] + 2 + 2 * side;
        const float x = rc[0] + d.x, y = rc[1] + d.y;
        moveControl(ring, pickVertex, curShape, x, y, side, second ? 3 : 1, key, -1);
        if (shift) moveControl(ring, pickVertex, curShape, x, y, side, 2, key, -1);
        keyPending = 1;
        break;
    }
    case 7: {
        const float cx = e->getCenterX(t), cy = e->getCenterY(t);
        // Stored before RotShape runs, which reads the angle back from this entry.
        e->rotAngle = getAngle(cx, cy, q.x, q.y, 0, 0, 0);
        e->rotLength = getlength(cx, cy, q.x, q.y);
        // With at most one vertex selected the whole shape turns and its children follow.
        // Otherwise the selected vertices of every shape turn, about this shape's centre or, with
        // the second modifier, about their own shape's.
        if (selCount <= 1) {
            RotShape(curShape, curShape, curShape, 0);
            e->rotateChild(node, e->rotAngle, cx, cy, key);
        } else {
            for (int i = 0; i < node->getNbShapes(); i++) RotShape(i, second ? i : curShape, curShape, 1);
        }
        keyPending = 1;
        break;
    }
    case 8: {
        const float cx = e->getCenterX(t), cy = e->getCenterY(t);
        e->setCenterX(cx + d.x, t, key);
        e->setCenterY(cy + d.y, t, key);
        // The second modifier moves the centre alone; autoCenter goes off and the points keep
        // their places.
        if (second) {
            e->autoCenter = 0;
            break;
        }
        const unsigned n = getVertices(curShape);
        if (selCount <= 1) e->tpmoveChild(node, d.x, d.y, key);
        for (unsigned i = 0; i < n; i++) {
            const float* v = &savedCvs[i * 25];
            for (int ring = 0; ring < 3; ring++)
                movePoint(ring, int(i), curShape, v[ringAt[ring]] + d.x, v[ringAt[ring] + 1] + d.y, key, key, 0);
        }
        keyPending = 1;
        break;
    }
    case 9:
    case 10:
    case 11: {
        // Only the sign of m counts, not its size: each step changes the factor by a fixed amount.
        // Kind 9 follows the axis with the larger motion, x on a tie.
        const float m = pickKind == 10   ? d.x
                        : pickKind == 11 ? -d.y
                        : std::fabs(d.x) >= std::fabs(d.y) ? d.x
                                                           : -d.y;
        float& factor = pickKind == 11 ? e->scaleY : e->scaleX;
        // Motion to the right or towards smaller y shrinks: three such steps take a factor of 1 to
        // 0.79. Exactly 0 is stepped over, as it would put all scaled points on the centre line or
        // centre; beyond it the shape is mirrored.
        if (m > 0) {
            factor -= 0.07f;
            if (factor == 0.0f) factor = -0.07f;
        } else if (m < 0) {
            const float step = pickKind == 9 ? 0.05f : 0.07f;
            factor += step;
            if (factor == 0.0f) factor = step;
        }
        // Kind 9 keeps its factor in scaleX and uses it for both axes; scaleY is left as it was.
        const float sx = e->scaleX, sy = pickKind == 9 ? e->scaleX : e->scaleY;
        if (selCount <= 1) {
            const float cx = e->getCenterX(t), cy = e->getCenterY(t);
            ScaleShape(curShape, curShape, sx, sy, 0);
            e->scaleChild(node, sx, sy, cx, cy, key, mode);
        } else {
            for (int i = 0; i < node->getNbShapes(); i++) ScaleShape(i, second ? i : curShape, sx, sy, 1);
        }
        keyPending = 1;
        break;
    }
    case 18:
    case 19:
    case 20:
    case 21:
        if (second) break;
        // Takes the press point and the pointer, not the step's motion, because the scale is
        // recomputed from the saved points each time.
        ScaleBbox(curShape, e->boxAnchor[0], e->boxAnchor[1], q.x, q.y, o.x, o.y, 0);
        keyPending = 1;
        break;
    default:
        break;
    }
    // Set after the switch, since the next step measures its increment from here.
    lastDragPoint = p;
    findBbox(0);
}
