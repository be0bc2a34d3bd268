// ZuitpRotoControl: the interactive editor of a RotoShape node in a viewer. The toolkit asks
// the factory (priority 1) for a control whenever a viewer shows a node; it answers for
// RotoShape nodes only. The control keeps interaction state alone: every change of shape
// data goes through the node's editing operations or the shape entries' bone operations.
//
// It offers four popup menus ("rotomenu", "rotoholemenu", "rotosoftmenu",
// "rotocontrolmenu"), a set of keys, and a row of ten toggles and two buttons in the
// viewer's control bar. Five int plugs mirror values it reacts to: the node's shapeMode,
// tangentMode and tangentShow (as showTangents), and the overlay's autoKey and delKey; each
// shares its value with its source and notifies the control.
//
// The current time of the editor is the time of the node's public output Out. Modifier
// bits are the X state mask: 0x01 Shift, 0x08 the second modifier, 0x40 used by "a".
#pragma once

#include "zuui.h"

#include <vector>

class ZuitpRotoShape;
class ZuitpRSList;
class ZuitpVertex;

class ZuitpRotoControl : public ZuiOverlayControl {
public:
    ZuitpRotoControl(ZuitpRotoShape* node, ZuiUIOverlay* overlay);
    // Deletes the bar widgets and the menus; the overlay's transform-control plug is
    // disconnected from the node and set to 0.
    ~ZuitpRotoControl() override;

    // The factory: a control for an overlay showing a RotoShape node, null otherwise.
    static ZuiOverlayControl* createControl(ZuiUIOverlay* overlay);
    // The six colour settings, in the order focus, normal, focus select, normal select,
    // tangent, build (packed ints, red in bits 0-7).
    enum Color { FocusColor, NormalColor, FocusSelectColor, NormalSelectColor, TangentColor, BuildColor };
    static ZuiPlug* colorSetting(Color which);

    int notify(ZuiPlug* p) override;
    void init() override;
    void createControlPanel() override;
    int processKey(int key, int state) override;
    // The shapes over the image (ZuitpRotoControlDraw.cpp); with flag 1 the highlights of
    // the last pick that use the focus colour take the normal one.
    void draw(int flag) override;
    // What lies under the pointer p (viewer pixels; view maps image units to viewer pixels):
    // 0 nothing, 1 the same thing as the last pick, -1 something else. Sets pickKind and
    // the fields a drag reads.
    int pick(const ZuiV2<float>& p, const ZuiM4f& view) override;
    // One drag step by what the last pick found; origin is the press point.
    void move(const ZuiV2<float>& p, const ZuiM4f& view, ZuiV2<float>& origin, int state) override;
    // The rubber band from p1 (smaller corner) to p2: plain replaces the selection with the
    // vertices whose main point is inside, Shift adds them, the second modifier removes them.
    int select(const ZuiV2<float>& p1, const ZuiV2<float>& p2, const ZuiM4f& view, int state) override;
    // Presses select the picked vertex and open the menus, releases link a waiting child and
    // key the shape edited by a drag; then the base class's event.
    int event(ZuiMsg* msg) override;

    // Deletes the selected vertices of every shape (a shape brought below three vertices goes
    // whole, unless it is linked or its box is shown); the last shape becomes current.
    void deleteSelectedCvs();
    // A new shape (when the last one has vertices) and build mode.
    void addShape();
    // Deletes the current shape (the node refuses a linked one); the last becomes current.
    void delShape();

    // The derived control points of a shape's vertices at the current time into savedCvs
    // (25 floats a vertex); the vertex count. Refreshes buildMode.
    unsigned getVertices(int shape);
    // Makes a vertex of the current shape the picked one.
    void setPickVertex(int vertex);
    // The selected vertices of a shape; sizes its savedPoints.
    int countselections(int shape);
    // The transform handles at (x, y) in image units, hit within 6 units: set pickKind (7
    // rotate, 8 centre, 10 scale X, 11 scale Y, 9 scale XY) and save every shape's geometry.
    int pickRot(const ZuiV2<float>& p, double x, double y, const ZuiM4f& view);
    int pickTran(const ZuiV2<float>& p, double x, double y, const ZuiM4f& view);
    int pickScaleX(const ZuiV2<float>& p, double x, double y, const ZuiM4f& view);
    int pickScaleY(const ZuiV2<float>& p, double x, double y, const ZuiM4f& view);
    int pickScaleXY(const ZuiV2<float>& p, double x, double y, const ZuiM4f& view);
    // Saves a shape's centre (centerStart) and derived control points (savedPoints) for the
    // absolute drags; the vertex count.
    unsigned startRot(int shape);
    // The saved points of a shape (its selected ones with selectedOnly 1) scaled about, or
    // turned by angleShape's rotAngle about, the centre of centreShape; or scaled about the
    // anchor (ax, ay) by the corner's motion from (ox, oy) to (cx, cy).
    void ScaleShape(int shape, int centreShape, float sx, float sy, int selectedOnly);
    void RotShape(int shape, int centreShape, int angleShape, int selectedOnly);
    void ScaleBbox(int shape, float ax, float ay, float cx, float cy, float ox, float oy, int selectedOnly);
    // Selects every vertex of the current shape; clears every selection of every shape.
    void selectAll();
    void deSelectall();

    // Menu commands on the current shape.
    // Shows or hides its transform box, then findBbox.
    void setBbox(int unused);
    // Every shape's box: the extent of its main ring's samples (x1 smallest x, y1 largest y,
    // x2 largest x, y2 smallest y), copied into boxCopy; lastBox keeps the previous one. A
    // shape without vertices keeps its box.
    void findBbox(int unused);
    // The centre in the middle of the main points' extent, autoCenter on; a shape without
    // vertices keeps its centre.
    void findCenter();
    void findCenter(int shape);
    // which 3 sets the shape colour, 2 the hole colour.
    void setColor(float r, float g, float b, float a, int which);
    void moveBack(int unused);
    void moveFront(int, int unused);
    void movetoBack(int, int unused);
    void movetoFront(int, int unused);
    // The current shape waits for a child (not in build mode); detaches it from its parent.
    void tpaddChild();
    void tpremoveChild();
    // The soft-edge (hole) ring of every selected vertex put back on the main ring.
    void resetBlur();
    void resetHole();

    // The node waiting for a child together with ZuitpRSList::childmode; null when none.
    static ZuitpRotoShape* waitingParentNode();

    // The current time: that of the node's output Out.
    float now() const;

    // State read by the picking, the dragging, the drawing and the tests.
    ZuitpRotoShape* node;
    std::vector<float> savedCvs;
    std::vector<float> scratchCvs;
    ZuiMenuEntry* shapeMenu = nullptr;
    ZuiMenuEntry* holeMenu = nullptr;
    ZuiMenuEntry* softMenu = nullptr;
    ZuiMenuEntry* controlMenu = nullptr;
    int childPick = -1;
    int selCount = 0;
    int pickKind = 0;
    int pickVertex = -1;
    ZuitpVertex* pickVertexPtr = nullptr;
    float edgeParam = 0;
    int curShape = 0;
    float pickCvs[25] = {};
    int tangentsCoincide = 0;
    int buildMode = 0;
    int edgeVertex = -1;
    int keyPending = 0;
    // The rubber band in image units (start the smaller corner; equal ends: no band), its
    // two other corners, and the band drawn last.
    ZuiV2<float> bandStart = {0, 0}, bandEnd = {0, 0}, bandCornerA = {0, 0}, bandCornerB = {0, 0};
    ZuiV2<float> lastBandStart = {0, 0}, lastBandEnd = {0, 0};
    // The pointer of the previous drag step (viewer pixels).
    ZuiV2<float> lastDragPoint = {0, 0};

    ZuiToggle* buildToggle = nullptr;
    ZuiToggle* fillToggle = nullptr;
    ZuiToggle* lockToggle = nullptr;
    ZuiToggle* tangentModeToggle = nullptr;
    ZuiToggle* showTangentsToggle = nullptr;
    ZuiToggle* xFormToggle = nullptr;
    ZuiButton* deleteKnotButton = nullptr;
    ZuiButton* addShapeButton = nullptr;
    ZuiToggle* groupModeToggle = nullptr;
    ZuiToggle* mainModeToggle = nullptr;
    ZuiToggle* edgeModeToggle = nullptr;
    ZuiToggle* anyModeToggle = nullptr;

    ZuiPlug* shapeMode;
    ZuiPlug* tangentMode;
    ZuiPlug* showTangents;
    ZuiPlug* autoKey;
    ZuiPlug* delKey;

protected:
    // The overlay's viewer repainted whole.
    void repaintViewer();
    // The current shape's entry (its index clamped into range).
    ZuitpRSList* currentEntry() const;
    // A ring point (ring 0 main, 1 hole, 2 soft edge) of a vertex moved through the node.
    void movePoint(int ring, int vertex, int shape, float x, float y, int i1, int i2, int i3);
    // A ring's control point (side 0 left) moved through the node.
    void moveControl(int ring, int vertex, int shape, float x, float y, int side, int mode, int i1, int i2);

private:
    int pickHandle(int code, const ZuiV2<float>& p, double x, double y, const ZuiM4f& view);
    // The selected vertices of every shape moved by d: the rings asked for, those of the
    // hole and soft edge only where they lie on the main point with onMainOnly.
    void moveSelection(const ZuiV2<float>& d, bool main, bool hole, bool soft, bool onMainOnly);
    void buildMenus();
    void deleteMenus();
    // The node's tangentLock held at 1 while an edit runs, when it was 0.
    struct TangentLockHold {
        explicit TangentLockHold(ZuitpRotoShape* n);
        ~TangentLockHold();
        ZuiPlug* lock;
        int was;
    };
    void resetRing(int ring);
};
