// The roto editor's drawing, read back from the window's GL log, one small shape a case; and
// editing end to end through the toolkit: a shape built by clicks, dragged at two frames
// with auto-key, saved, loaded and rendered again.
#include "roto_overlay_kit.h"

#include <cmath>
#include <sstream>

namespace {

// One record of the GL log: its kind, its stipple, and its vertices with the colour each
// takes (a marker is a record of one vertex).
struct Record {
    std::string kind;
    bool stippled = false;
    int style = 0;
    struct V {
        std::string color;
        float x, y;
    };
    std::vector<V> v;
};

// The line and marker records of a log from an offset on, the colour carried from record to
// record (from the start of the log: a record names its colour only when it changed).
std::vector<Record> parse(const std::string& log, size_t from = 0) {
    std::vector<Record> out;
    std::istringstream lines(log);
    std::string line, color;
    size_t offset = 0;
    while (std::getline(lines, line)) {
        const size_t start = offset;
        offset += line.size() + 1;
        std::istringstream words(line);
        Record r;
        words >> r.kind;
        const bool lines = r.kind == "LINES" || r.kind == "LINE_LOOP" || r.kind == "LINE_STRIP";
        std::string w;
        while (words >> w) {
            if (w.rfind("c=", 0) == 0) {
                color = w.substr(2);
            } else if (w.rfind("stipple=", 0) == 0) {
                r.stippled = w == "stipple=0f0f";
            } else if (w.rfind("style=", 0) == 0) {
                r.style = std::stoi(w.substr(6));
            } else if (w.find(',') != std::string::npos && (lines || r.kind == "MARKER")) {
                const size_t comma = w.find(',');
                r.v.push_back({color, std::stof(w.substr(0, comma)), std::stof(w.substr(comma + 1))});
            }
        }
        if ((lines || r.kind == "MARKER") && start >= from) out.push_back(r);
    }
    return out;
}

// Packed colours as the log writes them (red first).
std::string hex(int packed) {
    char b[8];
    std::snprintf(b, sizeof b, "%02x%02x%02x", packed & 255, (packed >> 8) & 255, (packed >> 16) & 255);
    return b;
}

class RotoDrawTest : public RotoOverlayTest {
protected:
    // The records of one repaint of the viewer.
    std::vector<Record> repaint() {
        ZuiWin* win = viewer->getTopWidgetParent();
        const size_t before = ZuiTest::glLog(win).size();
        ZuiTest::repaint();
        return parse(ZuiTest::glLog(win), before);
    }
    // The records of a draw with a flag, in the window's context.
    std::vector<Record> drawn(ZuitpRotoControl* c, int flag) {
        ZuiWin* win = viewer->getTopWidgetParent();
        win->getGC();
        const size_t before = ZuiTest::glLog(win).size();
        c->draw(flag);
        return parse(ZuiTest::glLog(win), before);
    }
    static std::vector<Record> only(const std::vector<Record>& all, const std::string& kind, int style = 99) {
        std::vector<Record> out;
        for (const Record& r : all)
            if (r.kind == kind && (style == 99 || r.style == style)) out.push_back(r);
        return out;
    }
    static std::string color(ZuitpRotoControl::Color c) { return hex(ZuitpRotoControl::colorSetting(c)->asInt()); }
    ZuitpRotoControl* showShape(const std::vector<Point>& points, float length = 0) {
        r = roto();
        shape(r, points, length);
        return show(r);
    }
    // A square 40..80 with its soft edge 5 out and its hole 5 in.
    ZuitpRotoControl* showSquare(float length = 0) {
        return showShape({{40, 40, -5, -5, 5, 5}, {80, 40, 5, -5, -5, 5}, {80, 80, 5, 5, -5, -5}, {40, 80, -5, 5, 5, -5}},
                         length);
    }
    // The samples of a ring's segments from vertex `first` to `last` (each its sample count
    // plus one points).
    size_t samples(int s, int ring, int first, int last) {
        size_t n = 0;
        for (int i = first; i <= last; i++) {
            unsigned count = 0;
            r->getVertex(unsigned(i), s)->getSamples(count, ring);
            n += count + 1;
        }
        return n;
    }
    ZuitpRotoShape* r = nullptr;
};

// Rings: a line strip of each ring's segment samples, closed, dashed by the edit mode; no
// hole ring.
TEST_F(RotoDrawTest, RingsByMode) {
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    r->getTangentShow()->set(1);
    const struct {
        int mode;
        bool mainDashed, softDashed;
    } cases[] = {{0, false, true}, {1, true, false}, {2, true, true}, {3, false, true}, {4, false, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        r->getEditmode()->set(k.mode);
        const std::vector<Record> strips = only(repaint(), "LINE_STRIP");
        ASSERT_EQ(strips.size(), 2u);
        EXPECT_EQ(strips[0].stippled, k.mainDashed);
        EXPECT_EQ(strips[1].stippled, k.softDashed);
        // Four segments, the last ending at vertex 0.
        ASSERT_EQ(strips[0].v.size(), samples(0, 0, 0, 3));
        EXPECT_EQ(strips[1].v.size(), samples(0, 2, 0, 3));
        EXPECT_EQ(strips[0].v[0].x, 40.0f);
        EXPECT_EQ(strips[0].v.back().x, 40.0f);
        EXPECT_EQ(strips[0].v.back().y, 40.0f);
        EXPECT_EQ(strips[1].v[0].x, 35.0f);
        EXPECT_EQ(strips[0].v[0].color, color(ZuitpRotoControl::NormalColor));
        // No line or marker at a hole point.
        for (const Record& rec : repaint())
            for (const Record::V& v : rec.v) EXPECT_FALSE(v.x == 45 && v.y == 45) << rec.kind;
    }
}

// The shape being built: open rings in the build colour; the other shapes closed. Every
// shape leaves the stipple off.
TEST_F(RotoDrawTest, ShapeBeingBuilt) {
    ZuitpRotoControl* c = showShape({{40, 40}, {80, 40}, {80, 80}, {40, 80}});
    ASSERT_NE(c, nullptr);
    r->getTangentShow()->set(1);
    r->getEditmode()->set(1);
    shape(r, {{120, 20}, {160, 20}, {160, 60}});
    r->getShapeMode()->set(1);
    const std::vector<Record> all = repaint();
    const std::vector<Record> strips = only(all, "LINE_STRIP");
    ASSERT_EQ(strips.size(), 4u);
    EXPECT_EQ(strips[0].v.size(), samples(0, 0, 0, 3));
    for (int i : {2, 3}) {
        // Two segments, open: the last sample is vertex 2.
        ASSERT_EQ(strips[size_t(i)].v.size(), samples(1, i == 2 ? 0 : 2, 0, 1)) << i;
        EXPECT_EQ(strips[size_t(i)].v[0].color, color(ZuitpRotoControl::BuildColor));
        EXPECT_EQ(strips[size_t(i)].v.back().x, 160.0f);
        EXPECT_EQ(strips[size_t(i)].v.back().y, 60.0f);
    }
    // The build mode changes no stipple: the first shape's soft ring left it off.
    EXPECT_FALSE(strips[2].stippled);
    EXPECT_TRUE(strips[0].stippled);
    // After each shape's rings, its bones and handles are solid.
    bool afterRings = false;
    for (const Record& rec : all) {
        if (rec.kind == "LINE_STRIP") afterRings = true;
        if (afterRings && rec.kind != "LINE_STRIP" && rec.kind != "MARKER") {
            EXPECT_FALSE(rec.stippled) << rec.kind;
        }
    }
}

// Control points by the tangent display, and their highlights.
TEST_F(RotoDrawTest, ControlPoints) {
    ZuitpRotoControl* c = showSquare(1);
    ASSERT_NE(c, nullptr);
    r->getEditmode()->set(3);
    select(r, 0, "0100");
    const struct {
        int tangents;
        size_t vertices;
    } cases[] = {{0, 4}, {2, 1}, {1, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.tangents);
        r->getTangentShow()->set(k.tangents);
        const std::vector<Record> all = repaint();
        size_t dashed = 0;
        for (const Record& rec : only(all, "LINES")) dashed += rec.stippled ? 1 : 0;
        EXPECT_EQ(dashed, 2 * k.vertices);
        EXPECT_EQ(only(all, "MARKER", 0).size(), 4 * k.vertices);
    }
    // A picked main left control point highlights both left control points of its vertex.
    r->getTangentShow()->set(0);
    const float* f = r->getVertex(1, 0)->getCvs(1)->f;
    ZuiV2<float> p = {f[2], f[3]};
    ZuiM4f m = viewer->viewMatrix();
    m.transform(p);
    c->pick(p, m);
    ASSERT_EQ(c->pickKind, 3);
    ASSERT_EQ(c->tangentsCoincide, 0);
    const std::string active = color(ZuitpRotoControl::FocusColor), plain = color(ZuitpRotoControl::TangentColor);
    const std::vector<Record> lines = only(repaint(), "LINES");
    // Vertex by vertex: two dashed records (main, soft), each left line then right line.
    std::vector<Record> dashed;
    for (const Record& rec : lines)
        if (rec.stippled) dashed.push_back(rec);
    ASSERT_EQ(dashed.size(), 8u);
    for (size_t i = 0; i < 8; i++) {
        const bool picked = i / 2 == 1;
        EXPECT_EQ(dashed[i].v[0].color, picked ? active : plain) << i;
        EXPECT_EQ(dashed[i].v[2].color, plain) << i;
    }
}

// A picked vertex whose two main control points coincide has all four highlighted; points
// take the select colours, the focus one when picked by the point, plain ones when picked
// by the soft-edge point; draw(1) draws the active highlights in the normal colour.
TEST_F(RotoDrawTest, PointsAndCoincidingControlPoints) {
    ZuitpRotoControl* c = showSquare(0);
    ASSERT_NE(c, nullptr);
    r->getEditmode()->set(3);
    r->getTangentShow()->set(0);
    select(r, 0, "0110");
    ZuiM4f m = viewer->viewMatrix();
    auto pickAt = [&](float x, float y) {
        ZuiV2<float> p = {x, y};
        m.transform(p);
        return c->pick(p, m);
    };
    pickAt(80, 40);
    // Length 0: the control points lie on the point; the pick finds the control point.
    ASSERT_EQ(c->pickVertex, 1);
    ASSERT_EQ(c->tangentsCoincide, 1);
    std::vector<Record> lines = only(repaint(), "LINES");
    const std::string active = color(ZuitpRotoControl::FocusColor);
    int highlighted = 0;
    for (const Record& rec : lines)
        if (rec.stippled)
            for (const Record::V& v : rec.v) highlighted += v.color == active ? 1 : 0;
    EXPECT_EQ(highlighted, 8);

    // Points: picked by its point (code 2 once the control points are hidden).
    r->getTangentShow()->set(1);
    pickAt(80, 80);
    ASSERT_EQ(c->pickKind, 2);
    ASSERT_EQ(c->pickVertex, 2);
    auto points = [&](const std::vector<Record>& all) {
        std::vector<Record> out;
        for (const Record& rec : only(all, "MARKER"))
            if (rec.style != 0 && rec.v[0].y < 100) out.push_back(rec); // not the handles
        return out;
    };
    std::vector<Record> marks = points(repaint());
    // Main and soft-edge marker of each vertex, in order.
    ASSERT_EQ(marks.size(), 8u);
    const std::string normal = color(ZuitpRotoControl::NormalColor), select_ = color(ZuitpRotoControl::NormalSelectColor),
                      focusSelect = color(ZuitpRotoControl::FocusSelectColor);
    const struct {
        int style;
        std::string color;
    } expected[] = {{-1, normal}, {1, select_}, {1, focusSelect}, {-1, normal}};
    for (size_t i = 0; i < 8; i++) {
        EXPECT_EQ(marks[i].style, expected[i / 2].style) << i;
        EXPECT_EQ(marks[i].v[0].color, expected[i / 2].color) << i;
    }
    // An unselected vertex picked by its point: active, or normal with draw(1); the focus
    // select colour stays with draw(1).
    select(r, 0, "0010");
    pickAt(40, 40);
    ASSERT_EQ(c->pickKind, 2);
    marks = points(repaint());
    EXPECT_EQ(marks[0].v[0].color, active);
    marks = points(drawn(c, 1));
    EXPECT_EQ(marks[0].v[0].color, normal);
    select(r, 0, "1000");
    marks = points(drawn(c, 1));
    EXPECT_EQ(marks[0].v[0].color, focusSelect);
    // Picked by its soft-edge point: plain colours.
    r->getEditmode()->set(1);
    pickAt(35, 35);
    ASSERT_EQ(c->pickKind, 15);
    marks = points(repaint());
    EXPECT_EQ(marks[0].v[0].color, select_);
}

// Box mode: the box strip and four corner markers, the bones and handles, no points or
// control points; the handles about the centre; the scale lines while their drag runs.
TEST_F(RotoDrawTest, BoxHandlesAndBones) {
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    r->getTangentShow()->set(0);
    c->curShape = 0;
    c->setBbox(0);
    std::vector<Record> all = repaint();
    const std::vector<Record> strips = only(all, "LINE_STRIP");
    ASSERT_EQ(strips.size(), 3u);
    // The box of the main ring.
    const float box[5][2] = {{40, 80}, {80, 80}, {80, 40}, {40, 40}, {40, 80}};
    ASSERT_EQ(strips[2].v.size(), 5u);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(strips[2].v[size_t(i)].x, box[i][0]) << i;
        EXPECT_EQ(strips[2].v[size_t(i)].y, box[i][1]) << i;
    }
    EXPECT_EQ(only(all, "MARKER", 0).size(), 4u);
    EXPECT_EQ(only(all, "MARKER", -1).size(), 0u);
    // Only the three scale handles are markers of style 1.
    const std::vector<Record> scale = only(all, "MARKER", 1);
    ASSERT_EQ(scale.size(), 3u);
    const float at[3][2] = {{80, 120}, {100, 120}, {80, 100}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(scale[size_t(i)].v[0].x, at[i][0]) << i;
        EXPECT_EQ(scale[size_t(i)].v[0].y, at[i][1]) << i;
    }
    const std::vector<Record> lines = only(all, "LINES");
    ASSERT_EQ(lines.size(), 3u); // the cross, the XY line, the rotate line
    const float cross[4][2] = {{80, 100}, {110, 100}, {100, 90}, {100, 120}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(lines[0].v[size_t(i)].x, cross[i][0]);
        EXPECT_EQ(lines[0].v[size_t(i)].y, cross[i][1]);
    }
    std::vector<Record> loops = only(all, "LINE_LOOP");
    ASSERT_EQ(loops.size(), 1u); // the rotate handle's square; no bones without children
    const float rotateSquare[4][2] = {{147, 103}, {153, 103}, {153, 97}, {147, 97}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(loops[0].v[size_t(i)].x, rotateSquare[i][0]);
        EXPECT_EQ(loops[0].v[size_t(i)].y, rotateSquare[i][1]);
    }
    // While a scale-X drag runs its line shows, in the focus select colour.
    c->setBbox(0);
    ZuiM4f m = viewer->viewMatrix();
    ZuiV2<float> p = {80, 100};
    m.transform(p);
    c->pick(p, m);
    ASSERT_EQ(c->pickKind, 10);
    all = repaint();
    const std::vector<Record> solid = only(all, "LINES");
    bool scaleLine = false;
    for (const Record& rec : solid)
        if (rec.v.size() == 2 && rec.v[0].x == 80 && rec.v[0].y == 100 && rec.v[1].x == 100 && rec.v[1].y == 100) {
            scaleLine = true;
            EXPECT_EQ(rec.v[0].color, color(ZuitpRotoControl::FocusSelectColor));
        }
    EXPECT_TRUE(scaleLine);

    // A bone: a child centred at (160, 100).
    square(r, 150, 90, 20);
    r->getShape(1)->setCenterX(160, 1, 0);
    r->getShape(0)->tpaddChild(r->getShape(1), 0);
    loops = only(repaint(), "LINE_LOOP");
    ASSERT_EQ(loops.size(), 3u); // the bone, then each shape's rotate square
    const Record& bone = loops[0];
    ASSERT_EQ(bone.v.size(), 4u);
    EXPECT_EQ(bone.v[0].x, 100.0f);
    EXPECT_EQ(bone.v[2].x, 160.0f);
    EXPECT_EQ(bone.v[2].y, 100.0f);
    EXPECT_NEAR(bone.v[1].x, 100 + 20 * std::cos(10 * M_PI / 180), 1e-3);
    EXPECT_NEAR(bone.v[1].y, 100 - 20 * std::sin(10 * M_PI / 180), 1e-3);
    EXPECT_NEAR(bone.v[3].y, 100 + 20 * std::sin(10 * M_PI / 180), 1e-3);
}

// A rubber band is drawn once; a new colour setting shows at the next repaint; a shape
// without vertices draws nothing.
TEST_F(RotoDrawTest, BandColoursAndEmptyShapes) {
    r = roto();
    ZuitpRotoControl* c = show(r);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(repaint().empty());
    square(r, 40, 40, 40);
    r->getTangentShow()->set(1);
    ZuiM4f m = viewer->viewMatrix();
    ZuiV2<float> a = {30, 30}, b = {50, 60};
    m.transform(a);
    m.transform(b);
    c->select(a, b, m, 0);
    auto band = [&](const std::vector<Record>& all) {
        int n = 0;
        for (const Record& rec : only(all, "LINE_LOOP"))
            if (rec.v.size() == 4 && rec.v[0].x == 30 && rec.v[0].y == 30 && rec.v[2].x == 50 && rec.v[2].y == 60) n++;
        return n;
    };
    EXPECT_EQ(band(repaint()), 1);
    EXPECT_EQ(band(repaint()), 0);
    ZuiPlug* normal = ZuitpRotoControl::colorSetting(ZuitpRotoControl::NormalColor);
    const int was = normal->asInt();
    normal->set(0x0000ff);
    const std::vector<Record> strips = only(repaint(), "LINE_STRIP");
    ASSERT_FALSE(strips.empty());
    EXPECT_EQ(strips[0].v[0].color, "ff0000");
    normal->set(was);
}

// Editing end to end: a shape built by four clicks, edit mode through the build toggle, a
// vertex dragged at frames 1 and 10 with auto-key; the keys, and the same pixels after the
// script is saved and loaded again.
TEST_F(RotoDrawTest, EditingEndToEnd) {
    r = roto();
    ZuitpRotoControl* c = show(r);
    ASSERT_NE(c, nullptr);
    ZuiTest::click(c->addShapeButton);
    EXPECT_EQ(r->getShapeMode()->asInt(), 1);
    // Each event at an image point, through the viewer's matrix of the moment.
    auto event = [&](int kind, float x, float y) {
        ZuiV2<float> p = {x, y};
        viewer->viewMatrix().transform(p);
        if (kind == 2)
            ZuiTest::motion(int(p.x), int(p.y), 0, viewer);
        else
            ZuiTest::button(0, kind == 0, int(p.x), int(p.y), 0, viewer);
    };
    const float clicks[4][2] = {{40, 40}, {120, 40}, {120, 110}, {40, 110}};
    for (const auto& k : clicks) {
        event(0, k[0], k[1]);
        event(1, k[0], k[1]);
    }
    ASSERT_EQ(r->getNbVertices(0), 4);
    ZuiTest::click(c->buildToggle);
    EXPECT_EQ(r->getShapeMode()->asInt(), 0);
    r->getTangentShow()->set(1);
    r->getFillMode()->set(0);

    setFrame(1);
    ZuiViewCtrl* vc = dynamic_cast<ZuiViewCtrl*>(viewer->parentWidget());
    ZuiTest::click(vc->autoKeyToggle());
    ASSERT_EQ(c->autoKey->asInt(), 1);
    auto dragVertex = [&](float x, float y, float dx, float dy) {
        event(0, x, y);
        event(2, x + dx, y + dy);
        event(1, x + dx, y + dy);
    };
    dragVertex(120, 110, 10, 5);
    setFrame(10);
    dragVertex(130, 115, -20, 10);
    ZuiIArray<float> times;
    r->getShape(0)->centerKeys(0).getTimes(times);
    ASSERT_EQ(times.getCount(), 2u);
    EXPECT_EQ(times[0], 1.0f);
    EXPECT_EQ(times[1], 10.0f);
    EXPECT_EQ(point(r, 0, 2).x, 110.0f);
    setFrame(1);
    EXPECT_EQ(point(r, 0, 2).x, 130.0f);
    EXPECT_EQ(point(r, 0, 2).y, 115.0f);

    const std::string text = save(doc);
    ASSERT_FALSE(text.empty());
    ZuiScript* again = new ZuiScript;
    load(again, text);
    ZuiIPlug* reloaded = outOf(again, "Roto1");
    ASSERT_NE(reloaded, nullptr);
    for (float t : {1.0f, 10.0f}) {
        SCOPED_TRACE(t);
        r->getOut()->time()->set(t);
        reloaded->time()->set(t);
        const PulledFrame before = pullFrame(r->getOut()), after = pullFrame(reloaded);
        ASSERT_EQ(before.v.size(), after.v.size());
        EXPECT_EQ(before.v, after.v);
        double covered = 0;
        for (double v : before.v) covered += v;
        EXPECT_GT(covered, 0.0);
    }
    delete again;
}

} // namespace
