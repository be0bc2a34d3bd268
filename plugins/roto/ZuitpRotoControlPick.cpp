// The roto editor's picking and rubber-band selection: what lies under the pointer at a
// press (points and control points of the ring being edited, in viewer pixels; the
// transform handles and box corners, in image units; a shape's edge, by subdividing its
// Bezier segments), and which vertices a band selects.
//
// Pick codes (pickKind): 0 nothing, 1 the selection dragged, 2 a main point, 3 and 4 main
// left and right control points, 5 a new point in build mode, 6 an edge, 7 the rotate
// handle, 8 the centre handle, 9 scale XY, 10 scale X, 11 scale Y, 12 a hole point, 13 and
// 14 its control points, 15 a soft-edge point, 16 and 17 its control points, 18 to 21 the
// box corners (x1, y1), (x2, y1), (x1, y2), (x2, y2).
#include "ZuitpRotoControl.h"

#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const float pointRadius = 12.0f; // viewer pixels
// Half the side of the square around a handle. Being in image units, it grows with the zoom: at a
// zoom of 2 it covers 12 viewer pixels each way.
const float handleReach = 6.0f;  // image units

ZuiV2<float> mapped(const ZuiM4f& m, float x, float y) {
    ZuiV2<float> p = {x, y};
    m.transform(p);
    return p;
}

// An exact comparison: control points a tiny distance apart do not count as coinciding.
bool samePoint(const float* a, const float* b) {
    return a[0] == b[0] && a[1] == b[1];
}

// True only when x and y both differ: (10, 20) against (12, 20) gives false.
bool differsInBoth(const float* a, const float* b) {
    return a[0] != b[0] && a[1] != b[1];
}

} // namespace

// The parameter in [t0, t1] of the cubic Bezier p0..p3 closest to p, found by halving down
// to intervals of 1/2048 (so a hit is an odd multiple of 1/4096); 0 and a distance of 10000
// when p is not within 6 pixels of the halves' control boxes.
static float bezierSegmentHit(const ZuiV2<float>& p, const ZuiV2<float>& p0, const ZuiV2<float>& p1,
                       const ZuiV2<float>& p2, const ZuiV2<float>& p3, float t0, float t1, double* distance) {
    // A Bezier curve stays inside the box of its four control points, so a pointer more than 6
    // pixels outside that box cannot be near the curve, and the whole interval can be dropped.
    const float minX = std::min(std::min(p0.x, p1.x), std::min(p2.x, p3.x));
    const float maxX = std::max(std::max(p0.x, p1.x), std::max(p2.x, p3.x));
    const float minY = std::min(std::min(p0.y, p1.y), std::min(p2.y, p3.y));
    const float maxY = std::max(std::max(p0.y, p1.y), std::max(p2.y, p3.y));
    if (p.x < minX - 6.0f || p.x > maxX + 6.0f || p.y < minY - 6.0f || p.y > maxY + 6.0f) {
        *distance = 10000.0;
        // 0 can stand for a miss because a real hit is the middle of an interval and so lies above
        // 0.
        return 0.0f;
    }
    auto mid = [](const ZuiV2<float>& a, const ZuiV2<float>& b) {
        return ZuiV2<float>{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    };
    // De Casteljau's split at the half: p0, a, b, m are the control points of the first half and
    // m, c, d, p3 those of the second, with m on the curve at tm.
    const ZuiV2<float> a = mid(p0, p1), bc = mid(p1, p2), d = mid(p2, p3);
    const ZuiV2<float> b = mid(a, bc), c = mid(bc, d);
    const ZuiV2<float> m = mid(b, c);
    const float tm = (t0 + t1) * 0.5f;
    // The limit is 1/1024 and the test is strict. From 0..1, ten halvings give exactly 1/1024,
    // which is split once more; the eleventh gives 1/2048 and stops.
    if (t1 - t0 < 0.0009765625f) {
        *distance = std::hypot(double(p.x) - m.x, double(p.y) - m.y);
        return tm;
    }
    double d1 = 0, d2 = 0;
    const float first = bezierSegmentHit(p, p0, a, b, m, t0, tm, &d1);
    const float second = bezierSegmentHit(p, m, c, d, p3, tm, t1, &d2);
    // On a tie the second half wins. If both halves missed, both distances are 10000 and the 0 of
    // the second is passed up as a miss.
    if (d1 < d2) {
        *distance = d1;
        return first;
    }
    *distance = d2;
    return second;
}

// ---------------------------------------------------------------------------------------
// Selection helpers

void ZuitpRotoControl::setPickVertex(int vertex) {
    // Looks the vertex up in curShape, so the picked shape must be taken before this is called.
    pickVertex = vertex;
    pickVertexPtr = node->getVertex(unsigned(vertex), curShape);
    // Without a vertex, pickCvs and tangentsCoincide keep their earlier values.
    if (!pickVertexPtr) return;
    std::memcpy(pickCvs, pickVertexPtr->getCvs(now())->f, sizeof pickCvs);
    // Edit mode 2 compares the hole's control points (10, 11 with 12, 13); every other mode
    // compares the main ring's (2, 3 with 4, 5).
    const int at = node->getEditmode()->asInt() == 2 ? 8 : 0;
    tangentsCoincide = samePoint(pickCvs + at + 2, pickCvs + at + 4) ? 1 : 0;
}

int ZuitpRotoControl::countselections(int shape) {
    if (!node || node->getNbShapes() == 0) return 0;
    // An index out of range is clamped to the first or last shape; the test above makes sure there
    // is one.
    ZuitpRSList* e = node->getShape(std::min(std::max(shape, 0), node->getNbShapes() - 1));
    // Counting also sizes the shape's savedPoints to 25 values per vertex.
    e->savedPoints.resize(e->vertices.size() * 25);
    int n = 0;
    for (ZuitpVertex* v : e->vertices) n += v->isSelected() ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------------------------------
// Transform handles, tested in image units

int ZuitpRotoControl::pickHandle(int code, const ZuiV2<float>& p, double x, double y, const ZuiM4f& view) {
    // Shared by the five handle tests. The pointer is brought into image units, since the handle
    // positions are given there.
    ZuiM4f inverse = view;
    // A non-zero result means the view has no inverse; the handle then counts as missed and
    // nothing is changed.
    if (inverse.invert() != 0) return 0;
    ZuiV2<float> q = p;
    inverse.transform(q);
    // The edges belong to the square: a handle at x = 100 is hit from 94 to 106.
    if (!(x - handleReach <= q.x && q.x <= x + handleReach && y - handleReach <= q.y && q.y <= y + handleReach))
        return 0;
    // Overwrites whatever an earlier handle test set, which is how a later hit wins in pick().
    pickKind = code;
    if (code >= 9 && code <= 11) {
        // A scale drag starts from a factor of 1. The entry is found through the node's current
        // shape, so pick() must have made the tested shape current first.
        ZuitpRSList* e = node->getShape(std::min(std::max(node->currentShape(), 0), node->getNbShapes() - 1));
        e->scaleX = e->scaleY = 1.0f;
    }
    // The transform starts for every shape, not just the one hit, and selCount becomes the number
    // of selected vertices over all of them.
    selCount = 0;
    for (int s = 0; s < node->getNbShapes(); s++) {
        startRot(s);
        selCount += countselections(s);
    }
    return 1;
}

int ZuitpRotoControl::pickRot(const ZuiV2<float>& p, double x, double y, const ZuiM4f& view) {
    return pickHandle(7, p, x, y, view);
}

int ZuitpRotoControl::pickTran(const ZuiV2<float>& p, double x, double y, const ZuiM4f& view) {
    return pickHandle(8, p, x, y, view);
}

int ZuitpRotoControl::pickScaleX(const ZuiV2<float>& p, double x, double y, const ZuiM4f& view) {
    return pickHandle(10, p, x, y, view);
}

int ZuitpRotoControl::pickScaleY(const ZuiV2<float>& p, double x, double y, const ZuiM4f& view) {
    return pickHandle(11, p, x, y, view);
}

int ZuitpRotoControl::pickScaleXY(const ZuiV2<float>& p, double x, double y, const ZuiM4f& view) {
    return pickHandle(9, p, x, y, view);
}

// ---------------------------------------------------------------------------------------
// The pick

int ZuitpRotoControl::pick(const ZuiV2<float>& p, const ZuiM4f& view) {
    // Kept to tell a repeated pick from a new one: the result is 0 for nothing hit, 1 for the same
    // kind, vertex and edge as last time, and -1 for a different hit.
    const int lastKind = pickKind, lastVertex = pickVertex, lastEdge = edgeVertex;
    pickKind = 0;
    childPick = -1;
    const int savedCurrent = node->currentShape();
    const int nbShapes = node->getNbShapes();
    const int mode = node->getEditmode()->asInt();
    const int tangents = showTangents->asInt();
    buildMode = node->getShapeMode()->asInt();
    bool picked = false;
    // Records the hit shape for the control and as the node's key shape.
    auto takeShape = [&](int s, bool current) {
        curShape = s;
        node->setKeyShape(s);
        if (current) node->setCurrentShape(s);
    };
    int s = 0;
    // While a shape is being built only the last one, the one under construction, can be picked.
    if (buildMode == 1) {
        s = nbShapes - 1;
        node->setKeyShape(s);
    }
    // Shapes are tried in index order and the first with a hit ends the search, so where shapes
    // overlap the lower index wins.
    for (; s < nbShapes && !picked; s++) {
        node->setCurrentShape(s);
        const unsigned n = getVertices(s);
        scratchCvs.resize(size_t(n) * 25);
        edgeVertex = -1;
        ZuitpRSList* e = node->getShape(s);
        // The viewer positions of the ring of the mode: the edge pick uses them.
        const int ringAt = mode == 1 ? 16 : mode == 2 ? 8 : 0;
        std::vector<ZuiV2<float>> ringPoints(n);
        // An empty shape has no points, corners or edge to test, but its transform handles are
        // still tried below.
        if (n > 0) {
            // Keeps the values as they were at the press, apart from savedCvs, which the next
            // getVertices call overwrites.
            scratchCvs = savedCvs;
            if (e->boxShown == 1) {
                // Each corner carries the opposite one as its anchor: code 18 at (x1, y1) stores
                // (x2, y2) in boxAnchor.
                const struct {
                    float x, y, ax, ay;
                    int code;
                } corners[] = {{e->x1, e->y1, e->x2, e->y2, 18},
                               {e->x1, e->y2, e->x2, e->y1, 20},
                               {e->x2, e->y1, e->x1, e->y2, 19},
                               {e->x2, e->y2, e->x1, e->y1, 21}};
                for (const auto& c : corners) {
                    if (!pickPoint(p, mapped(view, c.x, c.y), pointRadius)) continue;
                    pickKind = c.code;
                    pickVertex = -1;
                    e->boxAnchor[0] = c.ax, e->boxAnchor[1] = c.ay;
                    // As with the transform handles, every shape is started, not only the one
                    // whose corner was hit.
                    for (int k = 0; k < nbShapes; k++) startRot(k);
                    takeShape(s, true);
                    picked = true;
                    break;
                }
                // The break above leaves only the corner loop; this one leaves the loop over the
                // shapes.
                if (picked) break;
            } else {
                // Points.
                for (unsigned i = 0; i < n && pickKind == 0; i++) {
                    const float* v = &savedCvs[i * 25];
                    const ZuiV2<float> main = mapped(view, v[0], v[1]);
                    if (mode == 1) {
                        if (pickPoint(p, mapped(view, v[16], v[17]), pointRadius)) pickKind = 15;
                    } else if (mode == 2) {
                        if (pickPoint(p, mapped(view, v[8], v[9]), pointRadius)) pickKind = 12;
                    } else if (pickPoint(p, main, pointRadius)) {
                        pickKind = 2;
                    } else if (mode == 4 && differsInBoth(v + 16, v) &&
                               pickPoint(p, mapped(view, v[16], v[17]), pointRadius)) {
                        pickKind = 15;
                    }
                    if (pickKind) pickVertex = int(i);
                }
                for (unsigned i = 0; i < n; i++)
                    ringPoints[i] = mapped(view, savedCvs[i * 25 + unsigned(ringAt)],
                                           savedCvs[i * 25 + unsigned(ringAt) + 1]);
                // Control points, left before right.
                if (tangents == 0 || (tangents == 2 && pickKind == 0)) {
                    bool found = false;
                    for (unsigned i = 0; i < n && !found; i++) {
                        const float* v = &savedCvs[i * 25];
                        for (int side = 0; side < 2 && !found; side++) {
                            // Offset 2 is the left control point and 4 the right, after the ring's
                            // own offset. In mode 1 the right side reads v[20], v[21] and gives
                            // code 17.
                            const int at = 2 + 2 * side;
                            int code = 0;
                            if (mode == 0 || mode == 3) {
                                if (pickPoint(p, mapped(view, v[at], v[at + 1]), pointRadius)) code = 3 + side;
                            } else if (mode == 2) {
                                if (pickPoint(p, mapped(view, v[8 + at], v[8 + at + 1]), pointRadius))
                                    code = 13 + side;
                            } else if (mode == 1) {
                                if (pickPoint(p, mapped(view, v[16 + at], v[16 + at + 1]), pointRadius))
                                    code = 16 + side;
                            } else if (mode == 4 && pickKind == 0) {
                                if (pickPoint(p, mapped(view, v[at], v[at + 1]), pointRadius))
                                    code = 3 + side;
                                else if (differsInBoth(v + 16 + at, v + at) &&
                                         pickPoint(p, mapped(view, v[16 + at], v[16 + at + 1]), pointRadius))
                                    code = 16 + side;
                            }
                            if (code) {
                                pickKind = code;
                                pickVertex = int(i);
                                found = true;
                            }
                        }
                    }
                }
                if (pickKind != 0) {
                    // The shape first: the picked vertex is one of its own.
                    takeShape(s, true);
                    setPickVertex(pickVertex);
                    edgeVertex = -1;
                    picked = true;
                    break;
                }
            }
        }
        // Transform handles: the last hit in this order wins.
        pickVertex = -1;
        const float t = now();
        const float cx = e->getCenterX(t), cy = e->getCenterY(t);
        double hx = 0, hy = 0;
        setAngle(e->rotAngle, cx, cy, cx + e->rotLength, cy, &hx, &hy);
        bool handle = false;
        if (pickRot(p, hx, hy, view)) {
            handle = true;
            takeShape(s, true);
        } else {
            // A missed rotate handle goes back to angle 0 and length 50, so a turn left from an
            // earlier drag does not stay on the shape.
            e->rotAngle = 0;
            e->rotLength = 50.0f;
        }
        // There is no else between these tests: if the rotate handle has been turned onto the
        // centre, both are hit and the pick becomes 8.
        if (pickTran(p, cx, cy, view)) {
            handle = true;
            takeShape(s, true);
            // While a link waits for its child and this node is the waiting parent, the centre
            // handle also names the shape as childPick.
            if (ZuitpRSList::childmode >= 0 && waitingParentNode() == node) childPick = s;
        }
        // The comma joins both actions into one statement, so takeShape also depends on the test.
        // The offsets of 20 are those draw() uses.
        if (pickScaleX(p, cx - 20.0, cy, view)) handle = true, takeShape(s, true);
        if (pickScaleY(p, cx, cy + 20.0, view)) handle = true, takeShape(s, true);
        if (pickScaleXY(p, cx - 20.0, cy + 20.0, view)) handle = true, takeShape(s, true);
        if (handle) {
            picked = true;
            break;
        }
        // The edge: the segment of the mode's ring (the main ring in mode 4) ending at each
        // vertex; not in box mode.
        if (n > 0 && e->boxShown != 1) {
            for (unsigned i = 0; i < n; i++) {
                // Adding n before subtracting keeps the unsigned value from wrapping: with 4
                // vertices, i = 0 gives 3, the closing segment.
                const unsigned prev = (i + n - 1) % n;
                const float* a = &savedCvs[prev * 25 + unsigned(ringAt)];
                const float* b = &savedCvs[i * 25 + unsigned(ringAt)];
                double distance = 0;
                // The segment leaves the previous vertex by its right control point (4, 5) and
                // arrives by the left one (2, 3) of vertex i. All four points are in viewer
                // pixels, which the 6 pixel limit expects.
                const float u = bezierSegmentHit(p, ringPoints[prev], mapped(view, a[4], a[5]),
                                                 mapped(view, b[2], b[3]), ringPoints[i], 0.0f, 1.0f, &distance);
                // A miss returns 0 and fails this test. The first segment within reach is taken,
                // even if a later one lies closer.
                if (u > 0.0f && u < 1.0f) {
                    edgeParam = u;
                    // The edge is named by the vertex it starts from, which is the index draw()
                    // compares when it highlights a segment.
                    edgeVertex = int(prev);
                    pickKind = 6;
                    takeShape(s, false);
                    picked = true;
                    break;
                }
            }
            if (picked) break;
        }
        // Nothing was hit in the shape being built, so the press means a new point. edgeVertex
        // names the last vertex it would follow, or 0 while there is none.
        if (buildMode == 1) {
            pickKind = 5;
            takeShape(nbShapes - 1, true);
            edgeVertex = n > 0 ? int(n) - 1 : 0;
            picked = true;
            break;
        }
    }
    // After a hit the picked shape stays current; only a miss restores the earlier one.
    if (!picked) node->setCurrentShape(savedCurrent);
    node->updateShapeKey();
    // The last repaint showed a band, so another one is needed to remove it.
    if (lastBandStart.x != lastBandEnd.x || lastBandStart.y != lastBandEnd.y) repaintViewer();
    if (!picked) return 0;
    return pickKind == lastKind && pickVertex == lastVertex && edgeVertex == lastEdge ? 1 : -1;
}

// ---------------------------------------------------------------------------------------
// The rubber band

int ZuitpRotoControl::select(const ZuiV2<float>& p1, const ZuiV2<float>& p2, const ZuiM4f& view, int state) {
    // The band's corners come in viewer pixels, with p1 holding the smaller x and y; the inside
    // test below finds nothing if they are swapped.
    ZuiM3f toImage;
    view.mk3x3(toImage);
    // invert() gives 0 on success. Without an inverse the band to draw stays as it was, but the
    // selection is still made, since that needs only the forward view.
    if (toImage.invert() == 0) {
        auto image = [&](float x, float y) {
            ZuiV2<float> q = {x, y};
            toImage.transform(q);
            return q;
        };
        // All four corners are mapped separately because draw() works in image units and a view
        // that rotates would turn the rectangle.
        bandStart = image(p1.x, p1.y);
        bandEnd = image(p2.x, p2.y);
        bandCornerA = image(p2.x, p1.y);
        bandCornerB = image(p1.x, p2.y);
    }
    // The old band and the new one repainted.
    if (ZuiViewer* v = getOverlay() ? getOverlay()->getViewer() : nullptr) {
        // The old band's ends were saved in image units by the last draw(), so they go through the
        // present view before being joined with the new band. The 10 pixels extend the area on its
        // upper sides.
        const ZuiV2<float> lastStart = mapped(view, lastBandStart.x, lastBandStart.y);
        const ZuiV2<float> lastEnd = mapped(view, lastBandEnd.x, lastBandEnd.y);
        v->damageLLUR(int(std::min(p1.x, lastStart.x)), int(std::min(p1.y, lastStart.y)),
                      int(std::max(p2.x, lastEnd.x)) + 10, int(std::max(p2.y, lastEnd.y)) + 10);
    }
    for (int s = 0; s < node->getNbShapes(); s++) {
        node->setCurrentShape(s);
        const unsigned n = getVertices(s);
        scratchCvs.resize(size_t(n) * 25);
        edgeVertex = -1;
        for (unsigned i = 0; i < n; i++) {
            // Only the main point decides, whatever ring the edit mode works on.
            const ZuiV2<float> q = mapped(view, savedCvs[i * 25], savedCvs[i * 25 + 1]);
            ZuitpVertex* v = node->getShape(s)->vertices[i];
            // A plain band replaces the selection: inside is selected, outside cleared. With
            // Shift, outside is left alone, so the band adds. With Mod1, inside is cleared and
            // outside left alone, so it removes, also when Shift is held too.
            if (p1.x <= q.x && q.x <= p2.x && p1.y <= q.y && q.y <= p2.y)
                v->select((state & ZuiMod1Mask) ? 0 : 1);
            else if (!(state & (ZuiShiftMask | ZuiMod1Mask)))
                v->select(0);
        }
    }
    return 1;
}
