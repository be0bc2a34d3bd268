// The node view, headless, through the pointer and keys of the test API (the driver's own
// paths) and the tree dump's [nodes] section: the automatic layout, the drawing, picking and
// band selection, moving with the positions kept in the user-settings registry and saved
// with the script, connecting with cycles refused, disconnecting, deleting, pan and zoom,
// Home, the add-node menu, the search by name, and the undo steps of every edit.
#include "zuui_test.h"

#include "script_kit.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiRegistry.h"
#include "ZuiScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Test operators: one input and an output, two inputs and an output, and an end (an input
// and no public output).
class NvOpNode : public ZuiMonadic {
public:
    ZuiName className() const override { return ZuiName("NvOp"); }
};

class NvMixNode : public ZuiFx {
public:
    NvMixNode() {
        addPlug(new ZuiIPlug(ZuiName("Foreground"), ZuiPlug::Input), 0, 1);
        addPlug(new ZuiIPlug(ZuiName("Background"), ZuiPlug::Input));
    }
    ZuiName className() const override { return ZuiName("NvMix"); }
};

class NvEndNode : public ZuiMonadic {
public:
    NvEndNode() { getOut()->setFlag(ZuiPlug::Hidden, 1); }
    ZuiName className() const override { return ZuiName("NvEnd"); }
};

} // namespace

extern "C" ZuiIPlug* NvOp(ZuiPlug* in) {
    return ZuiFx::create<NvOpNode>({in});
}

extern "C" ZuiIPlug* NvMix(ZuiPlug* a, ZuiPlug* b) {
    return ZuiFx::create<NvMixNode>({a, b});
}

extern "C" ZuiIPlug* NvEnd(ZuiPlug* in) {
    return ZuiFx::create<NvEndNode>({in});
}

namespace {

// Their declarations, a family of the start-up folder beside the kit's generator.
struct NodeViewStartup {
    NodeViewStartup() {
        writeFile(kitStartupHeader.dir / "startup/nvtest.h",
                  "extern \"C\" {\nimage NvOp(image In);\nimage NvMix(image Foreground, image Background);\n"
                  "image NvEnd(image In);\n}\n");
    }
};
const NodeViewStartup nodeViewStartup;

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

struct Box {
    int l = 0, b = 0, w = 0, h = 0;
    float gx = 0, gy = 0;
    std::string line;
    int cx() const { return l + w / 2; }
    int cy() const { return b + h / 2; }
    bool overlaps(const Box& o) const { return l < o.l + o.w && o.l < l + w && b < o.b + o.h && o.b < b + h; }
};

ZuiPlug* key(const char* name, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(name), type, 1);
}

class NodeView : public ZuiTest::Fixture {
protected:
    void SetUp() override {
        ZuiTest::Fixture::SetUp();
        ZuiRegistry::flush();
        ZuiRegistry::activate(1);
        script = new ZuiScript;
        key("script.currentScript", ZuiPlug::PointerType)->set(static_cast<void*>(script));
        new ZuiSettingsHook(script);
        new ZuiUndoRedoHook(script);
        updater = new ZuiUpdater(script);
        for (const char* c : {"gui.nodeView.noodleRed", "gui.nodeView.noodleGreen", "gui.nodeView.noodleBlue"})
            key(c, ZuiPlug::FloatType)->set(1.0f);
        key("gui.nodeView.noodleTension", ZuiPlug::FloatType)->set(0.25f);
        win = new ZuiWin;
        win->setGeometry(0, 0, 600, 400);
        view = new ZuiNodeView(script, ZuiName("NV1"));
        view->setName("Node View");
        win->addChild(view);
        win->layout();
        src()->addNow(win);
    }
    void TearDown() override {
        ZuiTest::Fixture::TearDown();
        for (const char* k : {"gui._viewedNode", "gui._tweakedNode", "script.currentScript"})
            key(k, ZuiPlug::PointerType)->set(static_cast<void*>(nullptr));
        delete script;
        ZuiRegistry::flush();
        ZuiRegistry::activate(0);
    }

    // Loads script text into the document, as a load from the interface does.
    void load(const std::string& text) {
        const std::string path = dir / ("s" + std::to_string(++files) + ".orv");
        writeFile(path, text);
        ZuiRegistry::flush();
        script->loadScript(ZuiName(path.c_str()), 0);
        script->initialize(1);
        updater->reset();
        src()->update();
    }
    std::string saved() {
        const std::string path = dir / ("saved" + std::to_string(++files) + ".orv");
        EXPECT_EQ(script->saveAs(ZuiName(path.c_str()), 1), 0);
        return readFile(path);
    }
    std::string nodes() { return ZuiNodeView::dumpSection(); }
    // A node's box from the dump (view coordinates) and its graph position.
    Box box(const std::string& name) {
        std::istringstream in(nodes());
        for (std::string line; std::getline(in, line);)
            if (line.find("  node \"" + name + "\" ") == 0) {
                Box b;
                b.line = line;
                std::sscanf(line.c_str() + line.find(" box="), " box=%d,%d,%d,%d pos=%f,%f", &b.l,
                            &b.b, &b.w, &b.h, &b.gx, &b.gy);
                return b;
            }
        ADD_FAILURE() << "no node " << name << " in\n" << nodes();
        return Box();
    }
    bool has(const std::string& name, const char* mark) {
        return (box(name).line + " ").find(std::string(" ") + mark + " ") != std::string::npos;
    }
    ZuiNode* node(const char* name) { return script->getChild(ZuiName(name)); }
    std::string storedAt(const char* name) {
        return ZuiRegistry::getKey(ZuiName::sprintf("nodeView.%s.pos", name), nullptr).text();
    }

    // Pointer actions in the view's coordinates.
    void press(int b, int x, int y, int state = 0) { ZuiTest::button(b, true, x, y, state, view); }
    void release(int b, int x, int y, int state = 0) { ZuiTest::button(b, false, x, y, state, view); }
    void click(int x, int y, int state = 0) {
        press(0, x, y, state);
        release(0, x, y, state);
    }
    void drag(int b, int x0, int y0, int x1, int y1, int state = 0) {
        press(b, x0, y0, state);
        ZuiTest::motion((x0 + x1) / 2, (y0 + y1) / 2, state, view);
        ZuiTest::motion(x1, y1, state, view);
        release(b, x1, y1, state);
    }
    void undo() {
        updater->undo();
        src()->update();
    }
    void redo() {
        updater->redo();
        src()->update();
    }
    void keyPress(int sym) {
        ZuiTest::key(sym, true, 0, view);
        ZuiTest::key(sym, false, 0, view);
    }

    TestDir dir;
    int files = 0;
    ZuiScript* script = nullptr;
    ZuiUpdater* updater = nullptr;
    ZuiWin* win = nullptr;
    ZuiNodeView* view = nullptr;
};

const char* const graphScript =
    "a = KitGen(\"8\", \"8\", \"1\", \"15\");\n"
    "b = KitGen(\"8\", \"8\", \"1\", \"15\");\n"
    "c = NvOp(a);\n"
    "d = NvOp(a);\n"
    "m = NvMix(c, b);\n"
    "e = NvEnd(m);\n";

// Inputs at the top, each node a row below the lowest of its inputs, siblings side by side
// without overlap, kinds from the image plugs, and a curve per connected input.
TEST_F(NodeView, LaysOutTheGraphAutomatically) {
    load(graphScript);
    const std::map<std::string, std::string> kinds = {{"a", "input"},    {"b", "input"},
                                                      {"c", "operator"}, {"d", "operator"},
                                                      {"m", "operator"}, {"e", "output"}};
    std::map<std::string, Box> boxes;
    for (const auto& k : kinds) {
        boxes[k.first] = box(k.first);
        EXPECT_NE(boxes[k.first].line.find("kind=" + k.second + " "), std::string::npos) << boxes[k.first].line;
        EXPECT_NE(boxes[k.first].line.find(" auto"), std::string::npos);
    }
    EXPECT_EQ(boxes["a"].gy, 0);
    EXPECT_EQ(boxes["b"].gy, 0);
    EXPECT_EQ(boxes["c"].gy, boxes["a"].gy - 56);
    EXPECT_EQ(boxes["d"].gy, boxes["c"].gy) << "siblings on one row";
    EXPECT_EQ(boxes["m"].gy, boxes["c"].gy - 56) << "below the lowest of its inputs";
    EXPECT_EQ(boxes["e"].gy, boxes["m"].gy - 56);
    EXPECT_EQ(boxes["c"].gx, boxes["a"].gx) << "a single input's node straight below it";
    EXPECT_GT(boxes["d"].gx, boxes["c"].gx);
    for (const auto& x : boxes)
        for (const auto& y : boxes)
            if (x.first < y.first) {
                EXPECT_FALSE(x.second.overlaps(y.second)) << x.first << " " << y.first;
            }
    // Each connected input is a curve from the producer's output to the consumer's input.
    const std::string n = nodes();
    for (const char* c : {"\"a\" -> \"c\".In", "\"a\" -> \"d\".In", "\"c\" -> \"m\".Foreground",
                          "\"b\" -> \"m\".Background", "\"m\" -> \"e\".In"})
        EXPECT_NE(n.find(std::string("  curve ") + c + " "), std::string::npos) << c << "\n" << n;
    EXPECT_EQ(count(n, "  curve "), 5u) << n;
    // The view framed the new script: every box inside it.
    for (const auto& b : boxes)
        EXPECT_TRUE(b.second.l >= 0 && b.second.b >= 0 && b.second.l + b.second.w <= 600 &&
                    b.second.b + b.second.h <= 400)
            << b.second.line;
}

// Boxes in their kind's colours with the viewed and tweaked marks; curves in the noodle
// colour, straight at tension 0 and bent otherwise; a new colour repaints.
TEST_F(NodeView, DrawsBoxesMarksAndCurvesInTheSettingsColours) {
    load(graphScript);
    key("gui._viewedNode", ZuiPlug::PointerType)->set(static_cast<void*>(node("c")));
    key("gui._tweakedNode", ZuiPlug::PointerType)->set(static_cast<void*>(node("m")));
    key("gui.nodeView.noodleRed", ZuiPlug::FloatType)->set(1.0f);
    key("gui.nodeView.noodleGreen", ZuiPlug::FloatType)->set(0.5f);
    key("gui.nodeView.noodleBlue", ZuiPlug::FloatType)->set(0.0f);
    src()->update();
    std::string log = ZuiTest::glLog(win);
    EXPECT_NE(log.find("LINE_STRIP c=ff8000 "), std::string::npos) << log;
    int w = 0, h = 0;
    const std::vector<uint8_t> f = ZuiTest::frame(win, &w, &h);
    auto pixel = [&](int x, int y) {
        char b[8];
        std::snprintf(b, sizeof b, "%02x%02x%02x", f[size_t(y * w + x) * 4], f[size_t(y * w + x) * 4 + 1],
                      f[size_t(y * w + x) * 4 + 2]);
        return std::string(b);
    };
    EXPECT_EQ(pixel(box("a").cx(), box("a").cy() + 6), "3a6294") << "input";
    EXPECT_EQ(pixel(box("m").cx(), box("m").cy() + 6), "5c5c60") << "operator";
    EXPECT_EQ(pixel(box("e").cx(), box("e").cy() + 6), "945432") << "output";
    EXPECT_EQ(pixel(box("c").l + 5, box("c").cy()), "5ad25a") << "viewed mark";
    EXPECT_EQ(pixel(box("m").l + box("m").w - 5, box("m").cy()), "50aaf0") << "tweaked mark";
    EXPECT_NE(log.find("TEXT c=f0f0f0 "), std::string::npos);
    EXPECT_NE(log.find("\"m\""), std::string::npos) << "the node's name";
    EXPECT_TRUE(has("c", "viewed") && has("m", "tweaked"));

    // Tension 0: each curve is one straight segment; otherwise 17 points.
    auto lastCurves = [&] {
        const std::string l = ZuiTest::glLog(win);
        const size_t clear = l.rfind("CLEAR");
        std::vector<int> points;
        std::istringstream in(l.substr(clear));
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, 10, "LINE_STRIP") == 0) points.push_back(int(count(line, ",")));
        return points;
    };
    EXPECT_EQ(lastCurves(), std::vector<int>(5, 17));
    key("gui.nodeView.noodleTension", ZuiPlug::FloatType)->set(0.0f);
    src()->update();
    EXPECT_EQ(lastCurves(), std::vector<int>(5, 2)) << "a new bend repaints";
    key("gui.nodeView.noodleBlue", ZuiPlug::FloatType)->set(1.0f);
    src()->update();
    log = ZuiTest::glLog(win);
    EXPECT_NE(log.substr(log.rfind("CLEAR")).find("LINE_STRIP c=ff80ff "), std::string::npos);
}

// A click selects a node and makes it viewed and tweaked (the updater is asked to render);
// Shift adds, Control toggles; a band selects what it touches; a click on nothing clears.
TEST_F(NodeView, PicksBandsAndMakesTheClickedNodeCurrent) {
    load(graphScript);
    updater->setMode(1);
    const int renders = updater->getPlug(updater->ownPlug(1))->asInt();
    click(box("c").cx(), box("c").cy());
    src()->update();
    EXPECT_TRUE(has("c", "selected") && has("c", "viewed") && has("c", "tweaked"));
    EXPECT_EQ(key("gui._viewedNode", ZuiPlug::PointerType)->asPtr(), node("c"));
    EXPECT_EQ(key("gui._tweakedNode", ZuiPlug::PointerType)->asPtr(), node("c"));
    EXPECT_GT(updater->getPlug(updater->ownPlug(1))->asInt(), renders) << "the updater rendered";

    click(box("d").cx(), box("d").cy(), ZuiShiftMask);
    EXPECT_TRUE(has("c", "selected") && has("d", "selected"));
    click(box("c").cx(), box("c").cy(), ZuiControlMask);
    EXPECT_FALSE(has("c", "selected"));
    EXPECT_TRUE(has("d", "selected") && has("d", "viewed")) << "Control changes the selection only";
    click(box("e").cx(), box("e").cy());
    EXPECT_FALSE(has("d", "selected"));
    EXPECT_TRUE(has("e", "selected"));

    // A band from above a down into the top of c (straight below it): a and c.
    const Box a = box("a"), c = box("c");
    drag(0, a.l - 10, a.b + a.h + 10, a.l + a.w / 2, c.b + c.h - 2);
    for (const char* n : {"a", "c"}) EXPECT_TRUE(has(n, "selected")) << n;
    for (const char* n : {"b", "d", "m", "e"}) EXPECT_FALSE(has(n, "selected")) << n;
    // Shift adds a second band; a click on nothing clears.
    drag(0, box("e").l - 4, box("e").b - 4, box("e").l + 4, box("e").b + 4, ZuiShiftMask);
    EXPECT_TRUE(has("a", "selected") && has("e", "selected"));
    click(2, 2);
    EXPECT_EQ(nodes().find(" selected"), std::string::npos);
    EXPECT_EQ(updater->undoCount(), 0) << "selecting changes nothing of the script";
}

// A drag moves the selection; the moved nodes' positions are stored in the registry, saved
// with the script and read back when it loads; each drag is one undo step; a rename keeps
// the position and a deleted node drops it.
TEST_F(NodeView, MovesTheSelectionAndKeepsThePositionsWithTheScript) {
    load(graphScript);
    ASSERT_EQ(script->saveAs(script->getPlug("scriptName")->asString(), 0), 0);
    ASSERT_EQ(script->needSave(), 0);
    const Box c = box("c"), d = box("d");
    click(c.cx(), c.cy());
    click(d.cx(), d.cy(), ZuiShiftMask);
    drag(0, c.cx(), c.cy(), c.cx() + 30, c.cy() - 20);
    const float z = view->zoom();
    EXPECT_NEAR(box("c").gx, c.gx + 30 / z, 0.01);
    EXPECT_NEAR(box("c").gy, c.gy - 20 / z, 0.01);
    EXPECT_NEAR(box("d").gx, d.gx + 30 / z, 0.01) << "the whole selection moves";
    EXPECT_TRUE(has("c", "stored") && has("d", "stored") && has("a", "auto"));
    EXPECT_EQ(box("m").gy, std::min(box("c").gy, box("b").gy) - 56) << "the automatic ones follow";
    EXPECT_NE(storedAt("c"), "");
    EXPECT_EQ(updater->undoCount(), 1);
    EXPECT_EQ(script->needSave(), 1) << "the script is changed";

    const std::string text = saved();
    EXPECT_NE(text.find("// User Interface settings\n\nSetKey(\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"nodeView.c.pos\", \"" + storedAt("c") + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"nodeView.d.pos\""), std::string::npos);
    EXPECT_EQ(text.find("\"nodeView.a.pos\""), std::string::npos) << "automatic ones are not kept";

    // Undo puts c and d back where they were laid out (the script is loaded again, and the
    // viewed node is the new d); redo moves them again.
    ASSERT_EQ(key("gui._viewedNode", ZuiPlug::PointerType)->asPtr(), node("d"));
    undo();
    EXPECT_EQ(key("gui._viewedNode", ZuiPlug::PointerType)->asPtr(), node("d"));
    EXPECT_EQ(box("c").gx, c.gx);
    EXPECT_EQ(box("d").gx, d.gx);
    EXPECT_TRUE(has("c", "auto"));
    redo();
    EXPECT_NEAR(box("c").gx, c.gx + 30 / z, 0.01);
    EXPECT_TRUE(has("c", "stored"));

    // A saved script loads with its layout; one without positions is laid out again.
    const std::string path = dir / "layout.orv";
    writeFile(path, text);
    const Box before = box("c");
    load(text);
    EXPECT_EQ(box("c").gx, before.gx);
    EXPECT_TRUE(has("c", "stored"));
    load(graphScript);
    EXPECT_TRUE(has("c", "auto"));
    EXPECT_EQ(box("c").gx, c.gx);

    // A renamed node keeps its place; a deleted one leaves nothing behind.
    load(text);
    node("c")->setName("moved");
    EXPECT_EQ(storedAt("c"), "");
    EXPECT_TRUE(has("moved", "stored"));
    EXPECT_EQ(box("moved").gx, before.gx);
    delete node("moved");
    EXPECT_EQ(storedAt("moved"), "");
    EXPECT_EQ(saved().find("nodeView.moved"), std::string::npos);
}

// Output to input connects; a drop on a box takes its first free input; a connection that
// would close a cycle is refused with a message and changes nothing; an input's end dropped
// on nothing disconnects it, on another input moves there. Each change is one undo step.
TEST_F(NodeView, ConnectsDisconnectsAndRefusesCycles) {
    load("a = KitGen(\"8\", \"8\", \"1\", \"15\");\nb = KitGen(\"8\", \"8\", \"1\", \"15\");\n"
         "c = NvOp(0);\nm = NvMix(c, 0);\n");
    auto outPort = [&](const char* n) { Box b = box(n); return std::make_pair(b.cx(), b.b + 1); };
    auto inPort = [&](const char* n, int k, int inputs) {
        Box b = box(n);
        return std::make_pair(b.l + b.w * (k + 1) / (inputs + 1), b.b + b.h - 1);
    };
    auto connect = [&](std::pair<int, int> from, std::pair<int, int> to) {
        drag(0, from.first, from.second, to.first, to.second);
    };
    connect(outPort("a"), inPort("c", 0, 1));
    EXPECT_NE(nodes().find("curve \"a\" -> \"c\".In"), std::string::npos) << nodes();
    EXPECT_NE(saved().find("c = NvOp(a);"), std::string::npos);
    EXPECT_EQ(updater->undoCount(), 1);
    // Onto the mix's box: its first free input, the Background.
    connect(outPort("b"), {box("m").cx(), box("m").cy()});
    EXPECT_NE(nodes().find("curve \"b\" -> \"m\".Background"), std::string::npos) << nodes();
    EXPECT_EQ(updater->undoCount(), 2);

    // m reads from c: c's input from m's output is refused.
    const std::string before = saved();
    connect(outPort("m"), inPort("c", 0, 1));
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(updater->undoCount(), 2);
    const std::string info = key("gui.globalInfo", ZuiPlug::StringType)->asString().text();
    EXPECT_NE(info.find("cycle"), std::string::npos) << info;
    EXPECT_NE(info.find("cannot connect m to c"), std::string::npos) << info;
    connect(outPort("m"), inPort("m", 1, 2));
    EXPECT_EQ(saved(), before) << "nor onto itself";

    // The Background's end moved to c's input: c now reads b, m's Background is free.
    connect(inPort("m", 1, 2), inPort("c", 0, 1));
    std::string n = nodes();
    EXPECT_NE(n.find("curve \"b\" -> \"c\".In"), std::string::npos) << n;
    EXPECT_EQ(n.find("-> \"m\".Background"), std::string::npos) << n;
    EXPECT_EQ(updater->undoCount(), 3);
    // c's input dropped on nothing: disconnected.
    connect(inPort("c", 0, 1), {2, 2});
    n = nodes();
    EXPECT_EQ(n.find("-> \"c\".In"), std::string::npos) << n;
    EXPECT_NE(saved().find("c = NvOp(0);"), std::string::npos);
    EXPECT_EQ(updater->undoCount(), 4);
    // From a free input to a node's box: the node's output feeds it.
    connect(inPort("c", 0, 1), {box("a").cx(), box("a").cy()});
    EXPECT_NE(nodes().find("curve \"a\" -> \"c\".In"), std::string::npos) << nodes();
    undo();
    EXPECT_EQ(nodes().find("-> \"c\".In"), std::string::npos) << "undone";
}

// Delete removes the selection (the consumers' inputs let go), one undo step that brings
// back the nodes, their connections and their places; the viewed node deleted is let go of
// and taken up again by the undo.
TEST_F(NodeView, DeleteRemovesTheSelection) {
    load(graphScript);
    const Box c = box("c");
    drag(0, c.cx(), c.cy(), c.cx() + 40, c.cy());
    const std::string place = storedAt("c");
    click(box("c").cx(), box("c").cy());
    click(box("b").cx(), box("b").cy(), ZuiShiftMask);
    keyPress(ZuiKeyDelete);
    EXPECT_EQ(node("c"), nullptr);
    EXPECT_EQ(node("b"), nullptr);
    EXPECT_EQ(nodes().find("\"c\""), std::string::npos);
    EXPECT_EQ(storedAt("c"), "");
    EXPECT_EQ(key("gui._viewedNode", ZuiPlug::PointerType)->asPtr(), nullptr);
    const std::string text = saved();
    EXPECT_NE(text.find("m = NvMix(0, 0"), std::string::npos) << text;
    EXPECT_EQ(updater->undoCount(), 2);
    undo();
    ASSERT_NE(node("c"), nullptr);
    EXPECT_NE(saved().find("m = NvMix(c, b"), std::string::npos);
    EXPECT_EQ(storedAt("c"), place);
    // Nothing selected: Delete does nothing.
    click(2, 2);
    keyPress(ZuiKeyDelete);
    EXPECT_EQ(updater->undoCount(), 1);
}

// The middle button pans; the wheel zooms about the pointer (the graph point under it
// stays); Home frames the whole graph.
TEST_F(NodeView, PansZoomsAndFramesTheGraph) {
    load(graphScript);
    const Box a = box("a");
    drag(1, 100, 100, 130, 80);
    EXPECT_EQ(box("a").l, a.l + 30);
    EXPECT_EQ(box("a").b, a.b - 20);
    const float z = view->zoom();
    const int px = box("a").cx(), py = box("a").cy();
    press(3, px, py);
    release(3, px, py);
    EXPECT_NEAR(view->zoom(), z * 1.25f, 1e-4);
    EXPECT_NEAR(view->panX() + box("a").gx * view->zoom(), float(px), 1.0) << "the point stays";
    EXPECT_NEAR(view->panY() + box("a").gy * view->zoom(), float(py), 1.0);
    for (int i = 0; i < 30; i++) {
        press(4, px, py);
        release(4, px, py);
    }
    EXPECT_NEAR(view->zoom(), 0.1f, 1e-6) << "held at the smallest zoom";
    drag(1, 10, 10, 590, 390);
    keyPress(ZuiKeyHome);
    for (const char* n : {"a", "b", "c", "d", "m", "e"}) {
        const Box b = box(n);
        EXPECT_TRUE(b.l >= 0 && b.b >= 0 && b.l + b.w <= 600 && b.b + b.h <= 400) << b.line;
    }
    EXPECT_LE(view->zoom(), 1.0f);
}

// The right button opens the menu of families; a family shows its functions; choosing one
// adds the node with its defaults, connected to the selected node and placed below it, or
// where the menu was opened; the new node is selected and tweaked; one undo step.
TEST_F(NodeView, AddsNodesFromTheMenuByFamily) {
    load("a = KitGen(\"8\", \"8\", \"1\", \"15\");\n");
    click(box("a").cx(), box("a").cy());
    press(2, 300, 300);
    release(2, 300, 300);
    ASSERT_TRUE(view->menuOpen());
    std::string n = nodes();
    EXPECT_NE(n.find("    family \"nvtest\" box="), std::string::npos) << n;
    EXPECT_NE(n.find("    family \"kitgen\" box="), std::string::npos) << n;
    EXPECT_EQ(n.find("    function "), std::string::npos);
    auto item = [&](const std::string& what) {
        std::istringstream in(nodes());
        for (std::string line; std::getline(in, line);)
            if (line.find("    " + what + " box=") == 0) {
                int l, b, w, h;
                std::sscanf(line.c_str() + line.find("box="), "box=%d,%d,%d,%d", &l, &b, &w, &h);
                return std::make_pair(l + w / 2, b + h / 2);
            }
        ADD_FAILURE() << what << "\n" << nodes();
        return std::make_pair(-1, -1);
    };
    auto nv = item("family \"nvtest\"");
    click(nv.first, nv.second);
    n = nodes();
    for (const char* f : {"NvEnd", "NvMix", "NvOp"})
        EXPECT_NE(n.find(std::string("    function \"") + f + "\" box="), std::string::npos) << n;
    auto op = item("function \"NvOp\"");
    click(op.first, op.second);
    EXPECT_FALSE(view->menuOpen());
    ZuiNode* added = view->selection().empty() ? nullptr : view->selection()[0];
    ASSERT_NE(added, nullptr);
    const std::string name = added->getName().text();
    EXPECT_NE(nodes().find("curve \"a\" -> \"" + name + "\".In"), std::string::npos) << nodes();
    EXPECT_EQ(box(name).gy, box("a").gy - 56) << "below the selected node";
    EXPECT_EQ(box(name).gx, box("a").gx);
    EXPECT_TRUE(has(name, "stored") && has(name, "tweaked"));
    EXPECT_EQ(updater->undoCount(), 1);
    EXPECT_NE(saved().find(name + " = NvOp(a);"), std::string::npos);

    // Nothing selected: the node goes where the menu was opened; a second one beside it.
    click(2, 2);
    press(2, 100, 50);
    release(2, 100, 50);
    auto fam = item("family \"nvtest\"");
    ZuiTest::motion(fam.first, fam.second, 0, view); // the functions show under the pointer
    auto mix = item("function \"NvMix\"");
    click(mix.first, mix.second);
    const std::string mixName = view->selection().at(0)->getName().text();
    EXPECT_NEAR(box(mixName).cx(), 100, 1);
    EXPECT_NEAR(box(mixName).cy(), 50, 1);
    EXPECT_EQ(nodes().find("-> \"" + mixName + "\""), std::string::npos) << "unconnected";
    // Escape or a press outside closes the menu without adding.
    press(2, 100, 50);
    release(2, 100, 50);
    keyPress(ZuiKeyEscape);
    EXPECT_FALSE(view->menuOpen());
    EXPECT_EQ(updater->undoCount(), 2);
}

// The search by name selects the matching nodes and tweaks the first; a cancelled or
// unmatched search changes nothing.
TEST_F(NodeView, FindsNodesByName) {
    load(graphScript);
    ZuiTest::answerText("?");
    view->doSelectByName();
    for (const char* n : {"a", "b", "c", "d", "e", "m"}) EXPECT_TRUE(has(n, "selected")) << n;
    ZuiTest::answerText("m");
    view->doSelectByName();
    EXPECT_TRUE(has("m", "selected") && has("m", "tweaked"));
    EXPECT_FALSE(has("a", "selected"));
    EXPECT_NEAR(box("m").cx(), 300, 1) << "shown in the middle";
    ZuiTest::answerText("zz*");
    view->doSelectByName();
    EXPECT_TRUE(has("m", "selected"));
    EXPECT_NE(std::string(key("gui.globalInfo", ZuiPlug::StringType)->asString().text()).find("no node is named zz*"),
              std::string::npos);
    ZuiTest::cancelText();
    view->doSelectByName();
    EXPECT_TRUE(has("m", "selected"));
    EXPECT_EQ(view->getPlug(view->ownPlug(0))->asInt(), 4) << "each search counted";
    EXPECT_NE(ZuiTest::dialogLog().find("text title=\"Find\""), std::string::npos);
}

} // namespace
