// The node-name, constraint-type, curve-group and track rows.
#include "ux_kit.h"

#include "ZuiConstraintTypePCtrl.h"
#include "ZuiCurveCtrl.h"
#include "ZuiNodeNamePCtrl.h"
#include "ZuiTrackPCtrl.h"
#include "ZuxDef.h"

#include "ZuiCurveManager.h"

namespace node_controls_test {

class NodeControls : public ux_kit::PanelFixture {
protected:
    ZuiPlug* setting(const char* key) { return ZuiGlobals::ref(ZuiName(key), ZuiPlug::PointerType, 1); }
    void TearDown() override {
        for (const char* key : {"script.currentScript", "gui._viewedNode", "gui._tweakedNode",
                                "gui._tweakedNode2"})
            setting(key)->set(static_cast<void*>(nullptr));
        ux_kit::PanelFixture::TearDown();
    }
};

// The view-input button: a name that is no node of the current script, or a node without an
// output, does nothing; else the node is viewed, and with Control (0x2000) the parameter
// window showing this panel's node (gui._tweakedNode or gui._tweakedNode2) moves to it.
TEST_F(NodeControls, NodeNameViewsAndMovesTheParameters) {
    xuxDefNodeNameCtrl("UxNode.input");
    UxNode* script = node("Script1");
    setting("script.currentScript")->set(static_cast<void*>(script));
    UxNode* source = new UxNode;
    source->setName("Source1");
    source->addPlug(ZuiName("Out"), ZuiPlug::IntType, ZuiPlug::Output);
    script->addChild(source);
    UxNode* silent = new UxNode;
    silent->setName("Silent1");
    script->addChild(silent);
    UxNode* edited = new UxNode;
    edited->setName("Edited1");
    script->addChild(edited);
    ZuiPlug* input = edited->plug("input", ZuiPlug::StringType);
    UxNode* other = new UxNode;
    other->setName("Other1");
    script->addChild(other);

    ZuiPlug* viewed = setting("gui._viewedNode");
    ZuiPlug* tweaked = setting("gui._tweakedNode");
    ZuiPlug* tweaked2 = setting("gui._tweakedNode2");
    const struct {
        const char* name;
        int state;
        ZuiNode* shownIn1; // gui._tweakedNode before the press
        ZuiNode* shownIn2;
        ZuiNode* viewed;   // after the press
        ZuiNode* tweaked;
        ZuiNode* tweaked2;
    } cases[] = {
        {"NoSuchNode", ZuiControlMask, edited, other, nullptr, edited, other},
        {"Silent1", ZuiControlMask, edited, other, nullptr, edited, other},
        {"Source1", 0, edited, other, source, edited, other},
        {"Source1", ZuiControlMask, other, edited, source, other, source},
        {"Source1", ZuiControlMask, edited, other, source, source, other},
        {"Source1", ZuiControlMask, other, other, source, other, other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " state " + std::to_string(c.state));
        viewed->set(static_cast<void*>(nullptr));
        tweaked->set(static_cast<void*>(c.shownIn1));
        tweaked2->set(static_cast<void*>(c.shownIn2));
        show(edited);
        auto* row = find<ZuiNodeNamePCtrl>("ZuiNodeNamePCtrl");
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->nodeName().text(), "Edited1");
        row->field()->setText(c.name);
        EXPECT_STREQ(input->asString().text(), c.name) << "the field is the plug";
        ZuiTest::click(row->viewButton(), c.state);
        EXPECT_EQ(viewed->asPtr(), c.viewed);
        EXPECT_EQ(tweaked->asPtr(), c.tweaked);
        EXPECT_EQ(tweaked2->asPtr(), c.tweaked2);
    }
    EXPECT_EQ(ZuiTweekReg::findPCtrlFunc(ZuiName("InputPCtrl")), &ZuiNodeNamePCtrl::buildPCtrl);
}

// The constraint type: each toggle shows its bit; a click sets or clears that bit only; the
// four texts share one width; the toggles follow the plug.
TEST_F(NodeControls, ConstraintTypeBits) {
    UxNode* n = node("Constraint1");
    ZuiPlug* type = n->plug("type", ZuiPlug::IntType);
    ZuiWidget* built = nullptr;
    ZuiTweekReg::findPCtrlFunc(ZuiName("Constraint.type"))(built, n, type);
    auto* row = dynamic_cast<ZuiConstraintTypePCtrl*>(built);
    ASSERT_NE(row, nullptr);
    win->addChild(row);
    auto shown = [&] {
        std::string s;
        for (int bit = 0; bit < 4; bit++) s += row->toggle(bit)->state() ? '1' : '0';
        return s;
    };
    const struct {
        int value;
        int click; // the bit clicked, -1 none
        const char* shown;
        int after;
    } cases[] = {
        {5, -1, "1010", 5},   {0x15, 3, "1011", 0x1d}, {0x1d, 0, "0011", 0x1c},
        {0, 1, "0100", 2},    {15, -1, "1111", 15},    {15, 2, "1101", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        type->set(c.value);
        if (c.click >= 0) ZuiTest::click(row->toggle(c.click));
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(type->asInt(), c.after);
    }
    std::vector<int> widths;
    for (const char* text : {"AOI", "Threshold", "Channel", "Field"}) {
        ZuiWidget* b = ZuiTest::find((std::string("ZuiButton[label=") + text + "]").c_str());
        ASSERT_NE(b, nullptr) << text;
        widths.push_back(b->width());
    }
    EXPECT_EQ(widths, std::vector<int>(4, 4 + 6 * 9 + 4)) << "the width of \"Threshold\"";
    EXPECT_EQ(row->toggle(0)->parentWidget()->getPlug(ZuiPMargin)->asInt(), 12);
}

// A group of plugs registered as a curve group shows in one editor, 350 high, each plug with
// a curve, hidden at first or shown; gui.colorCtrl.curveEditorDirection 1 makes the view with
// (1, 0), else (1, 1).
TEST_F(NodeControls, CurveGroups) {
    ZuiPlug* direction = ZuiGlobals::ref(ZuiName("gui.colorCtrl.curveEditorDirection"), ZuiPlug::IntType, 1);
    EXPECT_EQ(direction->asInt(), 0);
    xuiPushControlGroup("hidden curves");
    for (const char* m : {"r", "g", "b"}) xuiGroupControl(m);
    xuiPopControlGroup();
    xuiPushControlGroup("shown curves");
    for (const char* m : {"lo", "hi", "absent"}) xuiGroupControl(m);
    xuiPopControlGroup();
    EXPECT_EQ(ux_kit::runRegistrations("registerCurveFunc(\"hidden curves\");\n"
                                       "registerCurveFuncVisible(\"shown curves\");\n"),
              "");
    UxNode* n = node("Curves1");
    for (const char* p : {"r", "g", "b", "lo", "hi", "plain"}) n->plug(p, ZuiPlug::FloatType);
    for (int d : {0, 1, 7}) {
        SCOPED_TRACE(d);
        direction->set(d);
        show(n);
        const std::vector<ZuiCurveCtrl*> rows = this->rows<ZuiCurveCtrl>();
        ASSERT_EQ(rows.size(), 2u);
        for (ZuiCurveCtrl* row : rows) {
            const bool hidden = row == rows[0];
            ZuiCurveEditor* editor = row->view()->getCurveEditor();
            EXPECT_EQ(row->titleRowCol()->height(), 350);
            EXPECT_EQ(row->view()->height(), 350);
            EXPECT_EQ(row->view()->getPlug(row->view()->ownPlug(0))->asInt(), 1);
            EXPECT_EQ(row->view()->getPlug(row->view()->ownPlug(1))->asInt(), d == 1 ? 0 : 1);
            EXPECT_EQ(editor->mode(), 1);
            EXPECT_EQ(editor->timeBased(), 0);
            EXPECT_EQ(editor->framed(), 8);
            const auto curves = editor->curves();
            ASSERT_EQ(curves.size(), hidden ? 3u : 2u);
            for (const auto& pc : curves) {
                EXPECT_NE(pc.second, nullptr) << pc.first->getName().text();
                EXPECT_EQ(editor->isHidden(pc.first), hidden) << pc.first->getName().text();
            }
            EXPECT_EQ(row->view()->plugListPlug()->asPtr(), editor->plugList());
        }
        EXPECT_NE(ZuiTest::find("ZuiPCtrl[name=plain]"), nullptr);
    }
    direction->set(0);
    // An empty group: an empty editor of height 350.
    ZuiPArray<ZuiPlug> none;
    ZuiTreeView* empty = ZuiCurveCtrl::build(nullptr, &none);
    win->addChild(empty);
    EXPECT_EQ(static_cast<ZuiCurveCtrl*>(empty)->view()->getCurveEditor()->curves().size(), 0u);
    EXPECT_EQ(static_cast<ZuiCurveCtrl*>(empty)->titleRowCol()->height(), 350);
    EXPECT_EQ(ZuiControlGroup::findGroup(ZuiName("curve"))->builder(), &ZuiCurveCtrl::build);
}

// A node whose track plugs are announced: it counts the writes of track1Visible it hears.
class TrackerNode : public UxNode {
public:
    int notify(ZuiPlug* p) override {
        if (p->getName() == ZuiName("track1Visible")) visibleHeard++;
        return UxNode::notify(p);
    }
    int visibleHeard = 0;
};

// The track row: a new name holds no blank; a '.' is replaced when the user agrees; a colour
// change announces the visibility again; a track without colour plugs keeps a black swatch.
TEST_F(NodeControls, TrackRows) {
    xuxDefTrackCtrl("track1");
    xuxDefTrackCtrl("track2");
    auto* n = ZuiTest::PanelFixture::node<TrackerNode>("Tracker1");
    ZuiPlug* name1 = n->plug("track1", ZuiPlug::StringType);
    ZuiPlug* visible = n->plug("track1Visible", ZuiPlug::IntType);
    ZuiPlug* red = n->plug("track1Red", ZuiPlug::FloatType);
    n->plug("track1Green", ZuiPlug::FloatType)->set(0.5f);
    n->plug("track1Blue", ZuiPlug::FloatType)->set(0.25f);
    ZuiPlug* name2 = n->plug("track2", ZuiPlug::StringType);
    visible->setNotify(1);
    name1->set("track1");
    name2->set("track2");
    red->set(1.0f);
    visible->set(1);
    show(n);
    const std::vector<ZuiTrackPCtrl*> rows = this->rows<ZuiTrackPCtrl>();
    ASSERT_EQ(rows.size(), 2u);
    ZuiTrackPCtrl* row = rows[0];
    ZuiColorToggle* swatch = row->getColorToggle();
    auto colour = [](ZuiColorToggle* s, int i) { return s->getPlug(s->ownPlug(ZuiColorToggle::Red + i))->asFloat(); };
    EXPECT_FLOAT_EQ(colour(swatch, 0), 1.0f);
    EXPECT_FLOAT_EQ(colour(swatch, 1), 0.5f);
    EXPECT_FLOAT_EQ(colour(swatch, 2), 0.25f);
    EXPECT_EQ(swatch->getPlug(swatch->ownPlug(ZuiColorToggle::Option))->asInt(), 1);
    EXPECT_EQ(swatch->width(), 20);
    EXPECT_EQ(row->visibilityToggle()->state(), 1);
    EXPECT_EQ(row->enablePlug()->getInput(), nullptr);
    EXPECT_EQ(row->pNode(), n);
    EXPECT_STREQ(row->field()->text().text(), "track1");

    // The visibility: the toggle is the node's plug, "visible" follows it.
    ZuiTest::click(row->visibilityToggle());
    EXPECT_EQ(visible->asInt(), 0);
    EXPECT_EQ(row->visiblePlug()->asInt(), 0);
    // A colour change: the visibility is announced again (twice) and ends as it was.
    const int heard = n->visibleHeard;
    red->set(0.75f);
    EXPECT_FLOAT_EQ(colour(swatch, 0), 0.75f);
    EXPECT_FLOAT_EQ(row->redPlug()->asFloat(), 0.75f);
    EXPECT_EQ(n->visibleHeard, heard + 2);
    EXPECT_EQ(visible->asInt(), 0);

    // Renaming.
    const struct {
        const char* typed;
        int answer; // -1: no question
        const char* name;
    } cases[] = {{"left eye", -1, "left_eye"}, {"a.b", 0, "a_b"}, {"a.b", 1, "a.b"}, {"c. d", 1, "c._d"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ZuiTest::clearDialogs();
        if (c.answer >= 0) ZuiTest::answerModal(c.answer);
        name1->set("track1");
        row->field()->setText(c.typed);
        EXPECT_STREQ(name1->asString().text(), c.name);
        EXPECT_STREQ(row->field()->text().text(), c.name);
        if (c.answer < 0)
            EXPECT_EQ(ZuiTest::dialogLog(), "");
        else
            EXPECT_EQ(ZuiTest::dialogLog(),
                      "modal title=\"Warning\" message=\"Track Name can't contain a \\\".\\\"  Replace with a "
                      "\\\"_\\\" ?\" buttons=\"Yes\":65293,\"No\":110 answer=" +
                          std::to_string(c.answer) + "\n");
    }
    // Renamed elsewhere: the field follows, without a question.
    name1->set("x.y");
    EXPECT_STREQ(row->field()->text().text(), "x.y");

    // The second track has no colour plugs: a black swatch, its own colour plugs unconnected.
    ZuiTrackPCtrl* bare = rows[1];
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(colour(bare->getColorToggle(), i), 0.0f);
    EXPECT_EQ(bare->redPlug()->getInput(), nullptr);
    EXPECT_EQ(bare->visibilityToggle()->getPlug(ZuiPState)->getInput(), nullptr);
    ZuiTest::click(bare->visibilityToggle());
    EXPECT_EQ(bare->visiblePlug()->asInt(), 1) << "the toggle works on its own";
    EXPECT_STREQ(ZuiTrackPCtrl::plugnames[7].text(), "textFieldVal");
}

} // namespace node_controls_test
