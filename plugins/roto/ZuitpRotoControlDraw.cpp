// The roto editor's drawing over the image, in image units (the viewer has loaded its view
// matrix): the rubber band once, every shape's main and soft-edge rings (dashed where the
// edit mode does not work on them; the shape being built open, in the build colour), then
// either the transform box or the control points and points, the bones to the children and
// the transform handles. Highlights show what the last pick found. Nothing is cached
// between repaints.
#include "ZuitpRotoControl.h"

#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"

#include "zuui_gl.h"

namespace {

// The pattern 0x0F0F is read from its low bit, so with a factor of 1 a dashed line shows four
// pixels and skips four. Call this outside glBegin/glEnd: OpenGL does not accept enabling or a
// pattern change between them.
void stipple(bool on) {
    if (on) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0x0F0F);
    } else {
        glDisable(GL_LINE_STIPPLE);
    }
}

void vertex(float x, float y) {
    glVertex2f(x, y);
}

void marker(float x, float y, int style) {
    ZuiOverlayControl::glMarkerv(ZuiV3<float>{x, y, 0}, style, nullptr);
}

void line(float x0, float y0, float x1, float y1) {
    glBegin(GL_LINES);
    vertex(x0, y0);
    vertex(x1, y1);
    glEnd();
}

} // namespace

// With flag 1 the focus colour falls back to the normal one, so picked edges, points and tangent
// sides lose that highlight; a picked transform handle keeps focusSelectColor.
void ZuitpRotoControl::draw(int flag) {
    const int tangentColor = colorSetting(TangentColor)->asInt();
    const int normalColor = colorSetting(NormalColor)->asInt();
    const int activeColor = flag == 1 ? normalColor : colorSetting(FocusColor)->asInt();
    const int normalSelectColor = colorSetting(NormalSelectColor)->asInt();
    const int focusSelectColor = colorSetting(FocusSelectColor)->asInt();
    // The loop makes each shape current in turn, so the node's own choice is put back at the end.
    const int savedCurrent = node->currentShape();

    // A band whose start and end are equal, as the end of this method leaves them, draws nothing.
    if (bandStart.x != bandEnd.x || bandStart.y != bandEnd.y) {
        glCPack(normalColor);
        glBegin(GL_LINE_LOOP);
        // Going start, A, end, B follows the outline; start to end directly would draw a diagonal.
        for (const ZuiV2<float>& p : {bandStart, bandCornerA, bandEnd, bandCornerB}) vertex(p.x, p.y);
        glEnd();
    }

    const int mode = node->getEditmode()->asInt();
    const int tangents = showTangents->asInt();
    const int nbShapes = node->getNbShapes();
    for (int s = 0; s < nbShapes; s++) {
        node->setCurrentShape(s);
        // Refills savedCvs and buildMode for this shape, so it must come before the build test and
        // before savedCvs is read.
        const unsigned n = getVertices(s);
        // Leaving here also protects the n - 1 below, which would wrap round for an empty shape.
        if (n == 0) continue;
        ZuitpRSList* e = node->getShape(s);

        // Rings: main, then soft edge; the hole ring is not drawn.
        const bool building = buildMode == 1 && s == nbShapes - 1;
        const int ringColor = building ? colorSetting(BuildColor)->asInt() : normalColor;
        const bool pickedEdge = curShape == s && (pickKind == 6 || (!building && pickKind == 5));
        for (int ring : {0, 2}) {
            if (!building) stipple(ring == 0 ? !(mode == 0 || mode == 3 || mode == 4) : !(mode == 1 || mode == 4));
            glBegin(GL_LINE_STRIP);
            // Segment i runs from vertex i to the next. The shape being built leaves out the last,
            // closing segment: 4 vertices give 3 segments.
            for (unsigned i = 0; i < (building ? n - 1 : n); i++) {
                glCPack(pickedEdge && int(i) == edgeVertex ? activeColor : ringColor);
                unsigned count = 0;
                const float* samples = e->vertices[i]->getSamples(count, ring);
                // The samples are x, y pairs and count is the number of steps between them, so
                // count + 1 points are read.
                for (unsigned k = 0; k <= count; k++) glVertex2fv(samples + 2 * k);
            }
            glEnd();
        }

        if (e->boxShown == 1) {
            stipple(false);
            glCPack(normalColor);
            glBegin(GL_LINE_STRIP);
            vertex(e->x1, e->y1);
            vertex(e->x2, e->boxCopy[1]);
            vertex(e->boxCopy[2], e->boxCopy[3]);
            vertex(e->boxCopy[0], e->y2);
            vertex(e->x1, e->y1);
            glEnd();
            // These four corners are the ones pick() tests, as codes 18, 19, 20 and 21 in this
            // order.
            marker(e->x1, e->y1, 0);
            marker(e->x2, e->y1, 0);
            marker(e->x1, e->y2, 0);
            marker(e->x2, e->y2, 0);
        } else {
            // Control points: of every vertex, or of the selected ones.
            if (tangents == 0 || tangents == 2) {
                // With showTangents at any value other than 0 and 2, no control points are drawn.
                for (unsigned i = 0; i < n; i++) {
                    if (tangents == 2 && !e->vertices[i]->isSelected()) continue;
                    const float* v = &savedCvs[i * 25];
                    const bool picked = int(i) == pickVertex && s == curShape;
                    // Side 0 is the left control point (code 3) and side 1 the right (code 4).
                    // When the two lie on the same spot, both are highlighted whichever was hit.
                    const int side[2] = {picked && (tangentsCoincide == 1 || pickKind == 3) ? activeColor : tangentColor,
                                         picked && (tangentsCoincide == 1 || pickKind == 4) ? activeColor : tangentColor};
                    stipple(true);
                    // Main ring at 0, soft edge at 16. For the soft edge's right side (k = 1) the
                    // control point is v[20], v[21].
                    for (int at : {0, 16}) {
                        glBegin(GL_LINES);
                        for (int k = 0; k < 2; k++) {
                            glCPack(side[k]);
                            vertex(v[at], v[at + 1]);
                            vertex(v[at + 2 + 2 * k], v[at + 3 + 2 * k]);
                        }
                        glEnd();
                    }
                    // The markers get a loop of their own because dashing cannot be switched off
                    // inside the line blocks.
                    stipple(false);
                    for (int at : {0, 16})
                        for (int k = 0; k < 2; k++) {
                            glCPack(side[k]);
                            marker(v[at + 2 + 2 * k], v[at + 3 + 2 * k], 0);
                        }
                }
            }
            // Points: main and soft edge.
            for (unsigned i = 0; i < n; i++) {
                const float* v = &savedCvs[i * 25];
                const bool focus = int(i) == pickVertex && s == curShape && (pickKind == 1 || pickKind == 2);
                const bool selected = e->vertices[i]->isSelected();
                glCPack(selected ? (focus ? focusSelectColor : normalSelectColor) : (focus ? activeColor : normalColor));
                marker(v[0], v[1], selected ? 1 : -1);
                marker(v[16], v[17], selected ? 1 : -1);
            }
        }

        // The soft-edge ring may have left dashing on, as in edit mode 0 when no control points
        // were drawn; the handles must be solid.
        stipple(false);
        e->DrawBones();

        // Transform handles about the centre.
        const float t = now();
        const float cx = e->getCenterX(t), cy = e->getCenterY(t);
        auto handleColor = [&](int code) {
            glCPack(s == curShape && pickKind == code ? focusSelectColor : normalColor);
        };
        handleColor(8);
        glBegin(GL_LINES);
        // The long arms end at the scale X handle (cx - 20) and the scale Y handle (cy + 20).
        // pick() tests the same offsets, so change both together.
        vertex(cx - 20, cy);
        vertex(cx + 10, cy);
        vertex(cx, cy - 10);
        vertex(cx, cy + 20);
        glEnd();
        handleColor(9);
        marker(cx - 20, cy + 20, 1);
        line(cx, cy, cx - 20, cy + 20);
        handleColor(11);
        marker(cx, cy + 20, 1);
        if (pickKind == 11) line(cx, cy, cx, cy + 20);
        handleColor(10);
        marker(cx - 20, cy, 1);
        if (pickKind == 10) line(cx - 20, cy, cx, cy);
        handleColor(7);
        double hx = 0, hy = 0;
        // The end of the rotate handle is not stored: it follows from the shape's angle and length
        // about the centre, the same two values pick() uses.
        setXYfrAL(e->rotAngle, e->rotLength, cx, cy, &hx, &hy);
        const float h[2] = {float(hx), float(hy)};
        line(cx, cy, h[0], h[1]);
        glBegin(GL_LINE_LOOP);
        vertex(h[0] - 3, h[1] + 3);
        vertex(h[0] + 3, h[1] + 3);
        vertex(h[0] + 3, h[1] - 3);
        vertex(h[0] - 3, h[1] - 3);
        glEnd();
    }
    node->setCurrentShape(savedCurrent);
    // A band lasts for one repaint. Its ends are kept so that select() can damage the old area and
    // pick() can tell that a band is still on screen.
    lastBandStart = bandStart;
    lastBandEnd = bandEnd;
    bandStart = bandEnd = ZuiV2<float>{0, 0};
}
