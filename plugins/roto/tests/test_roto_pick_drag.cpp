// The roto editor's picking, rubber bands, presses and releases, drags and the transform box,
// and the menu commands they serve, on two or three small shapes in a viewer at zoom 1
// (image units are viewer pixels, the image placed by the viewer's matrix). Positions in the
// cases are image units.
#include "ZuiAnim.h"
#include "roto_overlay_kit.h"

#include <cmath>

namespace {

class RotoPickTest : public RotoOverlayTest {
protected:
    // A node with a square 40..80 (its centre at the default (100, 100)), shown.
    ZuitpRotoControl* showSquare(float length = 0) {
        r = roto();
        square(r, 40, 40, 40, length);
        ZuitpRotoControl* c = show(r);
        m = viewer->viewMatrix();
        return c;
    }
    // An image point in viewer pixels.
    ZuiV2<float> at(float x, float y) {
        m = viewer->viewMatrix();
        ZuiV2<float> p = {x, y};
        m.transform(p);
        return p;
    }
    int pickAt(ZuitpRotoControl* c, float x, float y) { return c->pick(at(x, y), m); }
    void press(float x, float y, int state = 0, int button = 0) {
        const ZuiV2<float> p = at(x, y);
        ZuiTest::button(button, true, int(p.x), int(p.y), state, viewer);
    }
    void to(float x, float y, int state = 0) {
        const ZuiV2<float> p = at(x, y);
        ZuiTest::motion(int(p.x), int(p.y), state, viewer);
    }
    void release(float x, float y, int state = 0, int button = 0) {
        const ZuiV2<float> p = at(x, y);
        ZuiTest::button(button, false, int(p.x), int(p.y), state, viewer);
    }
    // A press, motions through the points, and the release at the last one.
    void drag(float x, float y, std::initializer_list<ZuiV2<float>> path, int state = 0) {
        press(x, y, state);
        ZuiV2<float> at = {x, y};
        for (const ZuiV2<float>& p : path) to(at.x = p.x, at.y = p.y, state);
        release(at.x, at.y, state);
    }
    void expectPoint(int s, int i, int ring, float x, float y) {
        const ZuiV2<float> p = point(r, s, i, ring);
        EXPECT_NEAR(p.x, x, 1e-3) << "shape " << s << " vertex " << i << " ring " << ring;
        EXPECT_NEAR(p.y, y, 1e-3) << "shape " << s << " vertex " << i << " ring " << ring;
    }
    std::vector<float> keyTimes(int s) {
        ZuiIArray<float> times;
        r->getShape(s)->centerKeys(0).getTimes(times);
        std::vector<float> out;
        for (unsigned i = 0; i < times.getCount(); i++) out.push_back(times[i]);
        return out;
    }
    ZuitpRotoShape* r = nullptr;
    ZuiM4f m;
};

// What a press picks, by mode and tangent display. A kind of -1 is any but a control point.
TEST_F(RotoPickTest, Picks) {
    enum At { Given, NearPair, LeftControl };
    const struct {
        const char* what;
        int mode, tangents;
        float length; // tangent lengths of the square, in thirds
        At at;
        float x, y;
        int kind, vertex;
    } cases[] = {
        {"the lower index of two points in reach", 3, 1, 0, NearPair, 44, 40, 2, 0},
        {"a main point", 3, 1, 0, Given, 45, 45, 2, 0},
        {"a point and a control point in reach, tangents shown: the control point", 3, 0, 0.1f, Given, 80, 40, 3, 1},
        {"the same, tangents of the selection: the point", 3, 2, 0.1f, Given, 80, 40, 2, 1},
        {"a control point out of a point's reach, tangents hidden", 3, 1, 1, LeftControl, 0, 0, -1, -1},
        {"the same, tangents shown", 3, 0, 1, LeftControl, 0, 0, 3, 1},
        {"the same in main mode with the selection's tangents", 3, 2, 1, LeftControl, 0, 0, 3, 1},
        {"the hole point in hole mode", 2, 1, 0, Given, 80, 80, 12, 2},
        {"the soft-edge point in soft-edge mode", 1, 1, 0, Given, 40, 80, 15, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ZuitpRotoControl* c = showSquare(k.length);
        ASSERT_NE(c, nullptr);
        // Two points 8 pixels apart.
        if (k.at == NearPair) r->moveVertex(1, 0, 1, 48, 40, 0, -1, 0);
        r->getEditmode()->set(k.mode);
        r->getTangentShow()->set(k.tangents);
        float x = k.x, y = k.y;
        if (k.at == LeftControl) {
            const float* f = r->getVertex(1, 0)->getCvs(1)->f;
            x = f[2], y = f[3];
            ASSERT_GT(std::hypot(x - 80, y - 40), 12.0f);
        }
        EXPECT_NE(pickAt(c, x, y), 0);
        if (k.kind == -1) {
            EXPECT_NE(c->pickKind, 3);
            EXPECT_NE(c->pickKind, 4);
        } else {
            EXPECT_EQ(c->pickKind, k.kind);
            EXPECT_EQ(c->pickVertex, k.vertex);
        }
        delete r;
    }
}

// In mode 4 a soft-edge point level with its main point cannot be picked; one off in both
// axes can.
TEST_F(RotoPickTest, SoftEdgeInModeAll) {
    r = roto();
    shape(r, {{40, 40, 0, 20}, {80, 40, 20, 20}, {80, 80}, {40, 80}});
    ZuitpRotoControl* c = show(r);
    m = viewer->viewMatrix();
    r->getEditmode()->set(4);
    r->getTangentShow()->set(1);
    pickAt(c, 40, 60);
    EXPECT_NE(c->pickKind, 15);
    pickAt(c, 100, 60);
    EXPECT_EQ(c->pickKind, 15);
    EXPECT_EQ(c->pickVertex, 1);
}

// Handles are tested in image units: 6.0 beside a handle hits, 6.01 misses; the centre
// handle beats a rotate handle pulled onto it; a press on the same thing again answers 1.
TEST_F(RotoPickTest, HandlesEdgesAndRepeats) {
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    r->getTangentShow()->set(1);
    EXPECT_EQ(pickAt(c, 106.0f, 100), -1);
    EXPECT_EQ(c->pickKind, 8);
    EXPECT_EQ(c->pickVertex, -1);
    EXPECT_EQ(pickAt(c, 106.01f, 100), 0);
    EXPECT_EQ(c->pickKind, 0);
    r->getShape(0)->rotLength = 3;
    EXPECT_NE(pickAt(c, 101, 100), 0);
    EXPECT_EQ(c->pickKind, 8);
    EXPECT_EQ(r->getShape(0)->rotLength, 3.0f);
    // A scale handle sets the shape's factors to 1.
    r->getShape(0)->scaleX = 4;
    pickAt(c, 80, 100);
    EXPECT_EQ(c->pickKind, 10);
    EXPECT_EQ(r->getShape(0)->scaleX, 1.0f);

    // Edges: a parameter that is an odd multiple of 1/4096; the closing segment.
    EXPECT_EQ(pickAt(c, 60, 41), -1);
    EXPECT_EQ(c->pickKind, 6);
    EXPECT_EQ(c->edgeVertex, 0);
    EXPECT_GT(c->edgeParam, 0.45f);
    EXPECT_LT(c->edgeParam, 0.55f);
    EXPECT_EQ(std::fmod(double(c->edgeParam) * 4096, 2.0), 1.0);
    pickAt(c, 41, 60);
    EXPECT_EQ(c->pickKind, 6);
    EXPECT_EQ(c->edgeVertex, 3);

    // The same place twice after another pick.
    EXPECT_EQ(pickAt(c, 80, 80), -1);
    EXPECT_EQ(pickAt(c, 80, 80), 1);
    EXPECT_EQ(c->pickVertex, 2);
    EXPECT_EQ(pickAt(c, 20, 130), 0);

    // An empty shape in build mode: a new point after no vertex.
    c->addShape();
    EXPECT_EQ(pickAt(c, 20, 130), -1);
    EXPECT_EQ(c->pickKind, 5);
    EXPECT_EQ(c->edgeVertex, 0);
    EXPECT_EQ(c->curShape, 1);
}

// Rubber bands: plain replaces the selection with the vertices inside (bounds included),
// Shift adds, the second modifier removes.
TEST_F(RotoPickTest, Bands) {
    const struct {
        int state;
        const char* before;
        const char* after;
    } cases[] = {{0, "0011", "1100"}, {1, "0011", "1111"}, {8, "1111", "0011"}, {8, "0110", "0010"}};
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.state);
        select(r, 0, k.before);
        EXPECT_EQ(c->select(at(40, 30), at(80, 40), m, k.state), 1);
        EXPECT_EQ(selection(r, 0), k.after);
        EXPECT_EQ(c->bandStart.x, 40.0f);
        EXPECT_EQ(c->bandEnd.y, 40.0f);
        EXPECT_EQ(c->bandCornerA.x, 80.0f);
        EXPECT_EQ(c->bandCornerA.y, 30.0f);
    }
}

// Presses: the menus on the right button, Shift-click and plain clicks on the selection.
TEST_F(RotoPickTest, PressesOpenMenusAndSelect) {
    r = roto();
    shape(r, {{40, 40, 0, 0, 10, 10}, {80, 40, -10, 10, 0, 0}, {80, 80}, {40, 80}});
    square(r, 120, 20, 20);
    ZuitpRotoControl* c = show(r);
    ASSERT_NE(c, nullptr);
    r->getTangentShow()->set(1);
    const struct {
        const char* what;
        int mode;
        float x, y;
        ZuiMenuEntry* menu;
    } cases[] = {{"a main point", 3, 40, 40, c->shapeMenu},
                 {"a hole point", 2, 50, 50, c->holeMenu},
                 {"a soft-edge point", 1, 70, 50, c->softMenu},
                 {"the centre handle", 3, 100, 100, c->controlMenu},
                 {"a scale handle", 3, 80, 100, nullptr},
                 {"nothing", 3, 20, 130, nullptr}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        r->getEditmode()->set(k.mode);
        press(k.x, k.y, 0, 2);
        release(k.x, k.y, 0, 2);
        for (ZuiMenuEntry* menu : {c->shapeMenu, c->holeMenu, c->softMenu, c->controlMenu}) {
            ZuiWin* w = menu->popupWindow();
            const bool shown = ZuiWidget::isLive(w) && w->isShownWindow();
            EXPECT_EQ(shown, menu == k.menu) << menu->label().text();
            if (shown) w->unmap();
        }
        if (k.menu && k.menu != c->controlMenu) {
            EXPECT_TRUE(r->getVertex(unsigned(c->pickVertex), 0)->isSelected());
        }
    }
    // Shift-click toggles a vertex and keeps the rest; a plain click on an unselected vertex
    // leaves it the only one selected in all shapes.
    r->getEditmode()->set(3);
    select(r, 0, "1100");
    select(r, 1, "0001");
    press(80, 40, 1);
    release(80, 40, 1);
    EXPECT_EQ(selection(r, 0), "1000");
    EXPECT_EQ(selection(r, 1), "0001");
    press(80, 80);
    release(80, 80);
    EXPECT_EQ(selection(r, 0), "0010");
    EXPECT_EQ(selection(r, 1), "0000");
    // A plain click on a selected vertex keeps the selection for a drag.
    select(r, 0, "1010");
    press(80, 80);
    release(80, 80);
    EXPECT_EQ(selection(r, 0), "1010");
}

// Releases: a drag keys the current shape once with auto-key on, none with it off; a rotate
// release puts the handle back.
TEST_F(RotoPickTest, Releases) {
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    square(r, 120, 20, 20);
    r->getTangentShow()->set(1);
    setFrame(2);
    drag(80, 80, {{85, 82}});
    EXPECT_EQ(c->keyPending, 0);
    EXPECT_EQ(keyTimes(0), std::vector<float>{});
    expectPoint(0, 2, 0, 85, 82);
    ZuiViewCtrl* vc = dynamic_cast<ZuiViewCtrl*>(viewer->parentWidget());
    ZuiTest::click(vc->autoKeyToggle());
    ASSERT_EQ(c->autoKey->asInt(), 1);
    // Switching auto-key on keyed every shape at frame 2; frame 5 then.
    setFrame(5);
    drag(85, 82, {{90, 84}});
    EXPECT_EQ(keyTimes(0), (std::vector<float>{2, 5}));
    EXPECT_EQ(keyTimes(1), std::vector<float>{2});
    ZuiTest::click(vc->autoKeyToggle());
    // The rotate handle, prepared on the middle button, goes back to angle 0 and length 50.
    ZuitpRSList* e = r->getShape(0);
    e->rotAngle = 180;
    press(50, 100, 0, 1);
    EXPECT_EQ(c->pickKind, 7);
    release(50, 100, 0, 1);
    EXPECT_EQ(e->rotAngle, 0.0f);
    EXPECT_EQ(e->rotLength, 50.0f);
}

// Point drags by mode, with the selection.
TEST_F(RotoPickTest, PointDrags) {
    const struct {
        const char* what;
        int mode, state;
        const char* sel0;
        const char* sel1;
        float dx, dy;
        // Expected moves (main, hole, soft) of vertex 0 of shape 0 and vertex 0 of shape 1.
        bool moved0[3], moved1[3];
    } cases[] = {
        {"back to its origin", 3, 0, "1000", "1000", 0, 0, {false, false, false}, {false, false, false}},
        {"the selection in main mode", 3, 0, "1000", "1000", 5, 3, {true, false, false}, {true, false, false}},
        {"the selection in group mode", 0, 0, "1000", "1000", 5, 3, {true, true, true}, {true, true, true}},
        {"in mode all, only rings on their main point", 4, 0, "1000", "1000", 5, 3, {true, false, true}, {true, true, true}},
        {"with the second modifier", 3, 8, "1000", "1000", 5, 3, {false, false, false}, {false, false, false}},
        {"a vertex Shift-clicked out of the selection", 3, 1, "1000", "1000", 5, 3, {true, true, true}, {true, false, false}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        r = roto();
        shape(r, {{40, 40, 0, 0, 10, 10}, {80, 40}, {80, 80}, {40, 80}});
        square(r, 120, 20, 20);
        ZuitpRotoControl* c = show(r);
        ASSERT_NE(c, nullptr);
        r->getTangentShow()->set(1);
        r->getEditmode()->set(k.mode);
        select(r, 0, k.sel0);
        select(r, 1, k.sel1);
        drag(40, 40, {{40 + k.dx, 40 + k.dy}}, k.state);
        const float base0[3][2] = {{40, 40}, {50, 50}, {40, 40}};
        const float base1[3][2] = {{120, 20}, {120, 20}, {120, 20}};
        for (int ring = 0; ring < 3; ring++) {
            expectPoint(0, 0, ring, base0[ring][0] + (k.moved0[ring] ? k.dx : 0),
                        base0[ring][1] + (k.moved0[ring] ? k.dy : 0));
            expectPoint(1, 0, ring, base1[ring][0] + (k.moved1[ring] ? k.dx : 0),
                        base1[ring][1] + (k.moved1[ring] ? k.dy : 0));
        }
        expectPoint(0, 1, 0, 80, 40);
        delete r;
    }
}

// Drags that add points: on an edge only with Shift, in build mode at the press.
TEST_F(RotoPickTest, InsertingAndBuilding) {
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    r->getTangentShow()->set(1);
    drag(60, 41, {{60, 45}});
    EXPECT_EQ(r->getNbVertices(0), 4);
    drag(60, 41, {{62, 45}, {64, 50}}, 1);
    ASSERT_EQ(r->getNbVertices(0), 5);
    // Inserted on the edge at (60, 40), then dragged by the motion since the press.
    EXPECT_NEAR(point(r, 0, 1).x, 64.0f, 0.1f);
    EXPECT_NEAR(point(r, 0, 1).y, 49.0f, 0.1f);
    expectPoint(0, 2, 0, 80, 40);

    c->addShape();
    drag(150, 120, {{155, 125}});
    ASSERT_EQ(r->getNbVertices(1), 1);
    expectPoint(1, 0, 0, 155, 125);
    drag(170, 120, {});
    EXPECT_EQ(r->getNbVertices(1), 2);
    expectPoint(1, 1, 0, 170, 120);
}

// Scale handles step by a fixed amount per motion; a factor never stays 0.
TEST_F(RotoPickTest, ScaleSteps) {
    const struct {
        const char* what;
        float x, y; // the handle (centre (100, 100))
        float step;
        int steps;
        float expected;
    } cases[] = {{"scale X right", 80, 100, 1, 3, 0.79f},
                 {"scale X left", 80, 100, -1, 3, 1.21f},
                 {"scale XY left", 80, 120, -1, 3, 1.15f},
                 {"scale Y up", 100, 120, 1, 2, 1.14f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ZuitpRotoControl* c = showSquare();
        ASSERT_NE(c, nullptr);
        press(k.x, k.y);
        const bool y = k.x == 100;
        for (int i = 1; i <= k.steps; i++) to(k.x + (y ? 0 : k.step * float(i)), k.y + (y ? k.step * float(i) : 0));
        release(k.x, k.y);
        ZuitpRSList* e = r->getShape(0);
        EXPECT_NEAR(y ? e->scaleY : e->scaleX, k.expected, 1e-5);
        // Vertex 0 at (40, 40), scaled about the centre.
        const float sx = y ? 1 : e->scaleX, sy = y ? e->scaleY : (k.y == 120 ? e->scaleX : 1);
        expectPoint(0, 0, 0, 100 + (40 - 100) * sx, 100 + (40 - 100) * sy);
        delete r;
    }
    ZuitpRotoControl* c = showSquare();
    press(80, 100);
    r->getShape(0)->scaleX = 0.07f;
    to(81, 100);
    EXPECT_EQ(r->getShape(0)->scaleX, -0.07f);
    r->getShape(0)->scaleX = -0.07f;
    to(79, 100);
    EXPECT_EQ(r->getShape(0)->scaleX, 0.07f);
    release(80, 100);
    (void)c;
}

// With two or more vertices selected, rotate and scale act on the selection of every shape,
// about the dragged shape's centre or, with the second modifier, each shape's own.
TEST_F(RotoPickTest, TransformsOfTheSelection) {
    for (int state : {0, 8}) {
        SCOPED_TRACE(state);
        ZuitpRotoControl* c = showSquare();
        ASSERT_NE(c, nullptr);
        square(r, 120, 20, 20);
        r->getShape(1)->setCenterX(130, 1, 0);
        r->getShape(1)->setCenterY(30, 1, 0);
        select(r, 0, "1000");
        select(r, 1, "1000");
        drag(150, 100, {{100, 150}}, state);
        // A quarter turn: (x, y) about (cx, cy) goes to (cx - (y - cy), cy + (x - cx)).
        expectPoint(0, 0, 0, 160, 40);
        expectPoint(0, 1, 0, 80, 40);
        if (state == 0)
            expectPoint(1, 0, 0, 180, 120);
        else
            expectPoint(1, 0, 0, 140, 20);
        expectPoint(1, 1, 0, 140, 20);
        delete r;
    }
}

// The centre handle moves the shape and its children, or with the second modifier the pivot
// alone; box corners scale the box about the opposite corner, never by a factor of an axis
// that started level with the anchor, and not at all with the second modifier.
TEST_F(RotoPickTest, TranslateAndBoxCorners) {
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    square(r, 120, 20, 20);
    r->getShape(0)->tpaddChild(r->getShape(1), 0);
    drag(100, 100, {{105, 98}});
    expectPoint(0, 0, 0, 45, 38);
    expectPoint(1, 0, 0, 125, 18);
    EXPECT_EQ(r->getShape(0)->getCenterX(1), 105.0f);
    drag(105, 98, {{110, 98}}, 8);
    expectPoint(0, 0, 0, 45, 38);
    EXPECT_EQ(r->getShape(0)->getCenterX(1), 110.0f);
    EXPECT_EQ(r->getShape(0)->autoCenter, 0);
    delete r;

    c = showSquare();
    c->curShape = 0;
    c->setBbox(0);
    ZuitpRSList* e = r->getShape(0);
    EXPECT_EQ(e->boxShown, 1);
    EXPECT_EQ(e->x1, 40.0f);
    EXPECT_EQ(e->y1, 80.0f);
    EXPECT_EQ(e->boxCopy[2], 80.0f);
    // Corner (x2, y2) = (80, 40), anchor (40, 80): dragged to (100, 30).
    drag(80, 40, {{100, 30}}, 8);
    expectPoint(0, 1, 0, 80, 40);
    drag(80, 40, {{100, 30}});
    EXPECT_EQ(c->pickKind, 21);
    expectPoint(0, 1, 0, 100, 30);
    expectPoint(0, 3, 0, 40, 80);
    delete r;

    // A flat box: the press level with the anchor in y scales x only, writing finite values.
    r = roto();
    shape(r, {{40, 40}, {80, 40}, {80, 45}, {40, 45}});
    c = show(r);
    c->curShape = 0;
    c->setBbox(0);
    drag(40, 40, {{30, 30}});
    EXPECT_EQ(c->pickKind, 18);
    for (int i = 0; i < 4; i++)
        for (int ring = 0; ring < 3; ring++) {
            const ZuiV2<float> p = point(r, 0, i, ring);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << i;
        }
    expectPoint(0, 0, 0, 30, 40);
    expectPoint(0, 2, 0, 80, 45);
}

// A singular view matrix makes a drag step do nothing.
TEST_F(RotoPickTest, SingularViewMatrix) {
    ZuitpRotoControl* c = showSquare();

    r->getTangentShow()->set(1);
    ASSERT_NE(pickAt(c, 40, 40), 0);
    ZuiM4f zero;
    for (int i = 0; i < 16; i++) zero[i] = 0;
    ZuiV2<float> origin = at(40, 40);
    c->move(at(50, 50), zero, origin, 0);
    expectPoint(0, 0, 0, 40, 40);
}

// The menu commands: colours, drawing order, Re-Center, the box toggle, the resets, and
// linking a child.
TEST_F(RotoPickTest, MenuCommands) {
    r = roto();
    shape(r, {{40, 40, 5, 5, 10, 10}, {80, 40, 5, 5, 10, 10}, {80, 80}, {40, 80}});
    shape(r, {{120, 20, 5, 5, 10, 10}, {140, 20, 5, 5, 10, 10}, {140, 40}});
    ZuitpRotoControl* c = show(r);
    ASSERT_NE(c, nullptr);
    auto choose = [&](ZuiMenuEntry* menu, const char* label) {
        ZuiRowCol* popup = menu->getPopup();
        for (int i = 0; i < popup->widgetCount(); i++)
            if (ZuiMenuEntry* e = dynamic_cast<ZuiMenuEntry*>(popup->widgetAt(i)))
                if (e->label() == ZuiName(label)) return ZuiTest::click(e);
        ADD_FAILURE() << label;
    };
    c->curShape = 0;
    choose(c->holeMenu, "Hole On");
    EXPECT_EQ(std::vector<float>(r->getShape(0)->colorValues + 4, r->getShape(0)->colorValues + 8),
              (std::vector<float>{0, 0, 0, 1}));
    choose(c->shapeMenu, "Black");
    EXPECT_EQ(r->getShape(0)->colorValues[0], 0.0f);
    choose(c->controlMenu, "Move To Front");
    EXPECT_EQ(r->getLayerOrder(), (std::vector<int>{1, 0}));
    choose(c->shapeMenu, "Move To Back");
    EXPECT_EQ(r->getLayerOrder(), (std::vector<int>{0, 1}));
    choose(c->controlMenu, "Re-Center");
    EXPECT_EQ(r->getShape(0)->getCenterX(1), 60.0f);
    EXPECT_EQ(r->getShape(0)->getCenterY(1), 60.0f);
    choose(c->controlMenu, "Bounding Box Toggle");
    EXPECT_EQ(r->getShape(0)->boxShown, 1);
    choose(c->shapeMenu, "Bounding Box Toggle");
    EXPECT_EQ(r->getShape(0)->boxShown, 0);

    // One selected vertex in each shape: the soft edge reset in both; "Reset Softedge" of
    // "rotomenu" resets the hole as well.
    select(r, 0, "0100");
    select(r, 1, "100");
    choose(c->softMenu, "Reset Softedge");
    expectPoint(0, 1, 2, 80, 40);
    expectPoint(1, 0, 2, 120, 20);
    expectPoint(0, 1, 1, 90, 50);
    expectPoint(0, 0, 2, 45, 45);
    choose(c->shapeMenu, "Reset Softedge");
    expectPoint(0, 1, 1, 80, 40);
    expectPoint(1, 0, 1, 120, 20);
    expectPoint(0, 0, 1, 50, 50);

    // Add Child, then a press on another shape's centre handle: linked on the release.
    r->getShape(1)->setCenterX(130, 1, 0);
    r->getShape(1)->setCenterY(30, 1, 0);
    r->getTangentShow()->set(1);
    c->curShape = 0;
    choose(c->controlMenu, "Add Child");
    EXPECT_EQ(ZuitpRSList::childmode, 0);
    press(130, 30);
    EXPECT_EQ(c->childPick, 1);
    release(130, 30);
    EXPECT_EQ(r->getShape(1)->parent, r->getShape(0));
    EXPECT_EQ(ZuitpRSList::childmode, -1);
    c->curShape = 1;
    choose(c->controlMenu, "Remove Parent");
    EXPECT_EQ(r->getShape(1)->parent, nullptr);
    EXPECT_TRUE(r->getShape(0)->children.empty());

    // Re-Center of a shape without vertices keeps its centre.
    c->addShape();
    c->curShape = 2;
    c->findCenter();
    EXPECT_EQ(r->getShape(2)->getCenterX(1), 100.0f);
    EXPECT_EQ(r->getShape(2)->getCenterY(1), 100.0f);
}

// A parent waiting in one node is not given a shape of another node: a release in the other
// node's viewer ends the wait without a link.
TEST_F(RotoPickTest, WaitingParentStaysInItsNode) {
    ZuitpRotoControl* c1 = showSquare();
    ASSERT_NE(c1, nullptr);
    ZuitpRotoShape* r1 = r;
    c1->curShape = 0;
    c1->tpaddChild();
    EXPECT_EQ(ZuitpRotoControl::waitingParentNode(), r1);
    // The viewer turns to another node (the first control goes).
    ZuitpRotoShape* r2 = roto("Roto2");
    square(r2, 40, 40, 40);
    square(r2, 120, 20, 20);
    ZuitpRotoControl* c2 = show(r2);
    ASSERT_NE(c2, nullptr);
    r2->getTangentShow()->set(1);
    press(100, 100);
    EXPECT_EQ(c2->childPick, -1);
    release(100, 100);
    EXPECT_EQ(ZuitpRSList::childmode, -1);
    EXPECT_EQ(ZuitpRotoControl::waitingParentNode(), nullptr);
    for (ZuitpRotoShape* n : {r1, r2})
        for (int s = 0; s < n->getNbShapes(); s++) {
            EXPECT_EQ(n->getShape(s)->parent, nullptr);
            EXPECT_TRUE(n->getShape(s)->children.empty());
        }
}

} // namespace
