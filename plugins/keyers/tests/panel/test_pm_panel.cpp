// The Primatte node's panel, headless: what loading the plug-in registers, a fresh panel, the
// operator buttons by type, the current-operator control and the rows it binds, the scrub
// from the settings and from a viewer, the count of open panels, and the links between the
// panel's plugs and the node's once the panel or an operator is gone.
#include "zuui_test.h"

#include "ZuiPmTweek.h"
#include "ZuiPrimatte.h"
#include "ZuiTogglePCtrl.h"
#include "fx_kit.h"

#include "ZuiBPixel.h"
#include "ZuiClassName.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiMemoryFile.h"
#include "ZuiScript.h"
#include "ZuiScrubValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

ZuiPlug* setting(const char* key, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}
ZuiPlug* refCount() {
    return setting("gui.inputScrubRefCnt", ZuiPlug::IntType);
}

// The stems of the panel's buttons in panel order, with the operator type each adds (-1 the
// delete button).
const struct {
    const char* stem;
    int type;
} buttons[] = {{"background", 2}, {"softbg", 8},     {"finetuning", 4},
               {"foreground", 3}, {"softfg", 7},     {"decolorall", 9},
               {"suppressfg", 5}, {"fgrolloff", 6},  {"delete", -1}};

class PmPanel : public ZuiTest::PanelFixture {
protected:
    void SetUp() override {
        ZuiTest::PanelFixture::SetUp();
        refsBefore = refCount()->asInt();
    }
    void TearDown() override {
        ZuiTest::PanelFixture::TearDown();
        EXPECT_EQ(refCount()->asInt(), refsBefore) << "every panel counted out";
        setting("gui.viewerMouseDown", ZuiPlug::IntType)->set(0);
        setting("gui.inputScrubData", ZuiPlug::PointerType)->set(static_cast<void*>(nullptr));
        setting("gui._viewedNode", ZuiPlug::PointerType)->set(static_cast<void*>(nullptr));
    }
    ZuiPmTweek* open(ZuiPrimatte* n) { return dynamic_cast<ZuiPmTweek*>(show(n)); }
    void close() { show(nullptr); }
    ZuiButton* button(const char* stem) {
        const std::string sel =
            std::string("ZuiTweekWin > ZuiButton[help=") + stem + "]";
        return dynamic_cast<ZuiButton*>(ZuiTest::find(sel.c_str()));
    }
    // What the amount rows show: for each shown row, its label and range.
    static std::string amounts(ZuiPmTweek* pm) {
        std::string out;
        for (int k = 0; k < 3; k++) {
            ZuiPCtrl* c = pm->amountCtrl(k);
            if (!c->isVisible()) continue;
            ZuiSlider* s = c->slider();
            char b[128];
            std::snprintf(b, sizeof b, "%s%s %g..%g/%g,%g", out.empty() ? "" : " ",
                          c->label()->label().text(), double(s->minPlug()->asFloat()),
                          double(s->maxPlug()->asFloat()),
                          double(s->getNthPlug(s->ownPlug(3))->asFloat()),
                          double(s->getNthPlug(s->ownPlug(4))->asFloat()));
            out += b;
        }
        return out;
    }
    static std::string swatchLabel(ZuiPmTweek* pm) {
        ZuiColorToggle* s = pm->colorToggle();
        return s->getNthPlug(s->ownPlug(ZuiColorToggle::Label))->asString().text();
    }
    // Gives operator k samples, so that adding the next operator keeps it.
    static void sample(ZuiPrimatte* n, int k) { n->setSamples(k, {1, 100, 200, 300}); }
    int refsBefore = 0;
};

TEST_F(PmPanel, LoadRegistersTheSettingsAndThePanelBelowTheParentRows) {
    EXPECT_NE(ZuiGlobals::ref(ZuiName("gui.viewerMouseDown"), ZuiPlug::IntType, 0), nullptr);
    EXPECT_NE(ZuiGlobals::ref(ZuiName("gui.inputScrubData"), ZuiPlug::PointerType, 0), nullptr);
    EXPECT_NE(ZuiGlobals::ref(ZuiName("gui.inputScrubRefCnt"), ZuiPlug::IntType, 0), nullptr);
    EXPECT_EQ(initPm(), 0);
    ZuiPrimatte* n = node<ZuiPrimatte>("Primatte1");
    ZuiTweek* t = ZuiTweekReg::makeTweek(ZuiName("Primatte_v2"), n, ZuiName("p"), nullptr, 0);
    ZuiPmTweek* pm = dynamic_cast<ZuiPmTweek*>(t);
    ASSERT_NE(pm, nullptr);
    // The parent's rows: one per setting of the node, none for the operator plugs.
    std::set<std::string> rows;
    for (ZuiNode* c : pm->getChildren())
        if (ZuiPCtrlBase* r = dynamic_cast<ZuiPCtrlBase*>(c)) rows.insert(r->getWidgetName().text());
    for (const char* name : {"clipMode", "output", "replaceMode", "bReplace"})
        EXPECT_TRUE(rows.count(name)) << name;
    for (const char* name : {"_currOp", "OpType0", "OpAmountA0", "OpActive0"})
        EXPECT_FALSE(rows.count(name)) << name;
    EXPECT_EQ(refCount()->asInt(), refsBefore + 1);
    delete pm;
    EXPECT_EQ(refCount()->asInt(), refsBefore);
}


// A fresh panel shows the center operator; its buttons carry the pictures of their stems in
// the three rows of operators and the delete row, and the delete button keeps the first
// operator.
TEST_F(PmPanel, AFreshPanelShowsTheCenterOperator) {
    ZuiPrimatte* n = node<ZuiPrimatte>("Primatte1");
    ZuiPmTweek* pm = open(n);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->currentOpPlug()->asInt(), 0);
    EXPECT_EQ(amounts(pm), "multiplier 0..10/0.01,0.01");
    EXPECT_EQ(swatchLabel(pm), "center");
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.stem);
        ZuiButton* w = button(b.stem);
        ASSERT_NE(w, nullptr);
        const std::string base = std::string("ux/function/primatte.") + b.stem;
        EXPECT_EQ(std::string(w->getPlug(ZuiPImage)->asString().text()), base + ".up.zui");
        EXPECT_EQ(std::string(w->getPlug(ZuiPImage + 1)->asString().text()), base + ".up.focus.zui");
        EXPECT_EQ(std::string(w->getPlug(ZuiPImage + 2)->asString().text()), base + ".down.zui");
    }
    // The rows: a label, then the row's buttons.
    std::vector<std::string> rows;
    for (ZuiNode* c : pm->getRowCol(0)->getChildren()) {
        ZuiRowCol* r = dynamic_cast<ZuiRowCol*>(c);
        if (!r || dynamic_cast<ZuiPCtrlBase*>(c) || r->widgetCount() < 2) continue;
        if (!dynamic_cast<ZuiButton*>(r->widgetAt(1)) || dynamic_cast<ZuiToggle*>(r->widgetAt(1)))
            continue;
        std::string row = std::string("[") + dynamic_cast<ZuiButton*>(r->widgetAt(0))->label().text() + "]";
        for (int i = 1; i < r->widgetCount(); i++)
            row += std::string(" ") + r->widgetAt(i)->getPlug(ZuiPHelp)->asString().text();
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"[operator ] background softbg finetuning",
                                              "[ ] foreground softfg decolorall",
                                              "[ ] suppressfg fgrolloff", "[   ] delete"}));
    ZuiTest::click(button("delete"));
    EXPECT_EQ(n->getNbOps(), 1);
    EXPECT_EQ(pm->currentOpPlug()->asInt(), 0);
}

// Each operator button adds its type after the current operator and selects it; the amount
// rows and the swatch's label follow the type, and the swatch is on but for decolorAll,
// which refuses it.
TEST_F(PmPanel, ButtonsAddTheirTypeAndShowItsAmounts) {
    const struct {
        const char* stem;
        int type;
        const char* label;
        const char* amounts;
    } cases[] = {
        {"background", 2, "background", ""},
        {"softbg", 8, "restoreDetail", ""},
        {"finetuning", 4, "fineTune",
         "spillSponge 0..1.5/0.01,0.01 fgTrans -1..1/0.01,0.01 detailTrans -1..1/0.01,0.01"},
        {"foreground", 3, "foreground", ""},
        {"softfg", 7, "makeFGTrans", ""},
        {"decolorall", 9, "decolorAll", "value -1..1/0.01,0.01"},
        {"suppressfg", 5, "spillSponge", ""},
        {"fgrolloff", 6, "matteSponge", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        ZuiPrimatte* n = node<ZuiPrimatte>("Primatte1");
        ZuiPmTweek* pm = open(n);
        ASSERT_NE(pm, nullptr);
        ZuiTest::click(button(c.stem));
        ASSERT_EQ(n->getNbOps(), 2);
        EXPECT_EQ(n->opPlug(1, ZuiPrimatte::TypeP)->asInt(), c.type);
        EXPECT_EQ(n->getCurrOpIndex(), 1);
        EXPECT_EQ(pm->currentOpPlug()->asInt(), 1);
        EXPECT_EQ(swatchLabel(pm), c.label);
        EXPECT_EQ(amounts(pm), c.amounts);
        EXPECT_EQ(pm->shownType(), c.type);
        const int on = c.type == ZuiPrimatte::DecolorAll ? 0 : 1;
        EXPECT_EQ(pm->ctStatePlug()->asInt(), on);
        EXPECT_EQ(pm->colorToggle()->state(), on);
        // A click on the swatch: off for every type, and decolorAll's stays off.
        ZuiTest::click(pm->colorToggle());
        EXPECT_EQ(pm->ctStatePlug()->asInt(), 0);
        ZuiTest::click(pm->colorToggle());
        EXPECT_EQ(pm->ctStatePlug()->asInt(), on);
        close();
        dropNode(n);
    }
}

// An operator added and never sampled goes when the next is added, or when the panel
// closes; a sampled one stays.
TEST_F(PmPanel, AnUnsampledOperatorGoesAtTheNextAdditionOrAtClosing) {
    ZuiPrimatte* n = node<ZuiPrimatte>("Primatte1");
    open(n);
    ZuiTest::click(button("background"));
    ZuiTest::click(button("foreground"));
    ASSERT_EQ(n->getNbOps(), 2);
    EXPECT_EQ(n->opPlug(1, ZuiPrimatte::TypeP)->asInt(), ZuiPrimatte::ForegroundOp);
    sample(n, 1);
    ZuiTest::click(button("softfg"));
    ASSERT_EQ(n->getNbOps(), 3);
    EXPECT_EQ(n->opPlug(2, ZuiPrimatte::TypeP)->asInt(), ZuiPrimatte::SoftForeground);
    close();
    EXPECT_EQ(n->getNbOps(), 2);
    EXPECT_EQ(n->opPlug(1, ZuiPrimatte::TypeP)->asInt(), ZuiPrimatte::ForegroundOp);
}

// The current-operator control selects the operator nearest the typed value within the
// list; the amount rows and the active toggle then share the selected operator's values.
TEST_F(PmPanel, CurrentOperatorSelectsAndBindsTheRows) {
    ZuiPrimatte* n = node<ZuiPrimatte>("Primatte1");
    for (int type : {ZuiPrimatte::BackgroundOp, ZuiPrimatte::FineTune, ZuiPrimatte::ForegroundOp,
                     ZuiPrimatte::DecolorAll}) {
        n->insertOp(type, 1);
        sample(n, n->getCurrOpIndex());
    }
    ZuiPmTweek* pm = open(n);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->currentOpPlug()->asInt(), 4) << "the last operator is current";
    ZuiTField* field = pm->currentOpCtrl()->field();
    const struct {
        const char* typed;
        int selected;
    } cases[] = {{"2.6", 3}, {"-1", 0}, {"9", 4}, {"1.49", 1}, {"2", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        field->setText(c.typed);
        EXPECT_EQ(pm->currentOpPlug()->asDouble(), double(c.selected));
        EXPECT_EQ(n->getCurrOpIndex(), c.selected);
        EXPECT_EQ(n->plug("_currOp")->asInt(), c.selected);
        EXPECT_EQ(std::string(field->text().text()), std::to_string(c.selected));
    }
    // Operator 2, a fine tune: the rows edit its amounts, and show what it holds.
    EXPECT_EQ(swatchLabel(pm), "fineTune");
    pm->amountCtrl(0)->field()->setText("0.5");
    EXPECT_FLOAT_EQ(n->opPlug(2, ZuiPrimatte::AmountAP)->asFloat(), 0.5f);
    n->opPlug(2, ZuiPrimatte::AmountBP)->set(-0.25f);
    EXPECT_FLOAT_EQ(pm->amountPlug(1)->asFloat(), -0.25f);
    EXPECT_EQ(std::string(pm->amountCtrl(1)->field()->text().text()), "-0.25");
    EXPECT_TRUE(pm->amountPlug(2)->isEquivalent(n->opPlug(2, ZuiPrimatte::AmountCP)));
    EXPECT_TRUE(pm->activePlug()->isEquivalent(n->opPlug(2, ZuiPrimatte::ActiveP)));
    ZuiTogglePCtrl* active = dynamic_cast<ZuiTogglePCtrl*>(
        ZuiTest::find("ZuiTweekWin > ZuiTogglePCtrl > ZuiButton[label=active]")->parentWidget()
            ->parentWidget());
    ASSERT_NE(active, nullptr);
    const int was = n->opPlug(2, ZuiPrimatte::ActiveP)->asInt();
    EXPECT_EQ(active->toggle()->state(), was);
    ZuiTest::click(active->toggle());
    EXPECT_EQ(n->opPlug(2, ZuiPrimatte::ActiveP)->asInt(), 1 - was);
    // The first operator always takes part: switching it off snaps back.
    field->setText("0");
    EXPECT_EQ(amounts(pm), "multiplier 0..10/0.01,0.01");
    pm->activePlug()->set(1);
    ZuiTest::click(active->toggle());
    EXPECT_EQ(pm->activePlug()->asInt(), 1);
    EXPECT_EQ(n->opPlug(0, ZuiPrimatte::ActiveP)->asInt(), 1);
    EXPECT_EQ(active->toggle()->state(), 1);
    // Deleting selects the previous operator.
    field->setText("3");
    ZuiTest::click(button("delete"));
    ASSERT_EQ(n->getNbOps(), 4);
    EXPECT_EQ(pm->currentOpPlug()->asInt(), 2);
    EXPECT_EQ(n->getCurrOpIndex(), 2);
    std::vector<int> types;
    for (int k = 0; k < n->getNbOps(); k++) types.push_back(n->opPlug(k, ZuiPrimatte::TypeP)->asInt());
    EXPECT_EQ(types, (std::vector<int>{1, 2, 4, 9}));
    EXPECT_EQ(swatchLabel(pm), "fineTune");
}

// While the swatch is on, every sample the viewer publishes reaches the node's scrub and the
// swatch shows their average; the mouse going up closes the scrub into the current operator
// as one undo step and puts the swatch off. A null sample is ignored.
TEST_F(PmPanel, ScrubSequence) {
    ZuiScript* script = new ZuiScript;
    ZuiUpdater* updater = new ZuiUpdater(script);
    ZuiPrimatte* n = new ZuiPrimatte;
    n->setName("Primatte1");
    n->setParent(script);
    ZuiPmTweek* pm = open(n);
    ASSERT_NE(pm, nullptr);
    ZuiTest::click(button("background"));
    updater->reset();
    ZuiPlug* data = setting("gui.inputScrubData", ZuiPlug::PointerType);
    ZuiPlug* down = setting("gui.viewerMouseDown", ZuiPlug::IntType);
    down->set(1);
    // Red, green, blue of each centre sample; the other eight entries are noise.
    const float centres[][3] = {{0.1f, 0.2f, 0.9f}, {0.1f, 0.3f, 0.7f}, {0.1f, 0.2f, 0.9f}};
    ZuiScrubValues values;
    ASSERT_EQ(values.setDimension(3), 3);
    for (const auto& c : centres) {
        for (int i = 0; i < 9; i++) {
            float* s = values.sample(i);
            s[0] = 1;
            s[1] = s[2] = s[3] = 0.5f;
        }
        float* s = values.centre();
        s[3] = c[0];
        s[2] = c[1];
        s[1] = c[2];
        data->set(static_cast<void*>(&values));
    }
    data->set(static_cast<void*>(nullptr));
    ZuiColorToggle* swatch = pm->colorToggle();
    const float expect[3] = {0.1f, 0.25f, 0.8f}; // the two distinct colours' average
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(swatch->getNthPlug(swatch->ownPlug(ZuiColorToggle::Red + c))->asFloat(),
                    expect[c], 1e-6);
    EXPECT_EQ(n->samples(1)[0], 0) << "not closed before the mouse goes up";
    down->set(0);
    ASSERT_EQ(n->samples(1)[0], 2);
    std::set<std::vector<uint16_t>> got;
    for (int i = 0; i < 2; i++)
        got.insert({n->samples(1)[size_t(1 + 3 * i)], n->samples(1)[size_t(2 + 3 * i)],
                    n->samples(1)[size_t(3 + 3 * i)]});
    EXPECT_EQ(got, (std::set<std::vector<uint16_t>>{{6554, 13107, 58982}, {6554, 19661, 45875}}));
    EXPECT_EQ(n->opPlug(1, ZuiPrimatte::ActiveP)->asInt(), 1);
    EXPECT_EQ(pm->ctStatePlug()->asInt(), 0);
    EXPECT_EQ(swatch->state(), 0);
    EXPECT_EQ(updater->undoCount(), 1);
    // With the swatch off, samples go nowhere.
    down->set(1);
    data->set(static_cast<void*>(&values));
    down->set(0);
    EXPECT_EQ(n->samples(1)[0], 2);
    close();
    delete updater;
    delete script;
}

// Each open panel counts in gui.inputScrubRefCnt, and closing them all brings it back.
TEST_F(PmPanel, OpenPanelsAreCounted) {
    ZuiPrimatte* n = node<ZuiPrimatte>("Primatte1");
    open(n);
    EXPECT_EQ(refCount()->asInt(), refsBefore + 1);
    ZuiTweek* second = ZuiTweekReg::makeTweek(ZuiName("Primatte_v2"), n, ZuiName("two"), nullptr, 0);
    EXPECT_EQ(refCount()->asInt(), refsBefore + 2);
    delete second;
    EXPECT_EQ(refCount()->asInt(), refsBefore + 1);
    close();
    EXPECT_EQ(refCount()->asInt(), refsBefore);
}

// Every plug of a node and of its plug trees.
void plugsOf(ZuiNode* n, std::vector<ZuiPlug*>& out) {
    std::vector<ZuiPlug*> stack;
    for (int i = 0; i < n->getNbPlugs(); i++) stack.push_back(n->getNthPlug(i));
    while (!stack.empty()) {
        ZuiPlug* p = stack.back();
        stack.pop_back();
        out.push_back(p);
        for (ZuiPlug* c : p->getChildren()) stack.push_back(c);
    }
}

// The links of the node's plugs that reach a plug of the set: inputs, outputs,
// dependencies and dependents, as "plug -> address".
std::vector<std::string> linksInto(ZuiNode* n, const std::set<const void*>& gone) {
    std::vector<std::string> out;
    std::vector<ZuiPlug*> plugs;
    plugsOf(n, plugs);
    for (ZuiPlug* p : plugs) {
        std::vector<const void*> links = {p->getInput()};
        ZuiPArray<ZuiPlug> outputs;
        p->getOutputs(outputs);
        for (ZuiPlug* o : outputs) links.push_back(o);
        for (ZuiPlug* d : p->getDependencies()) links.push_back(d);
        for (ZuiPlug* d : p->getDependents()) links.push_back(d);
        for (const void* l : links)
            if (l && gone.count(l)) out.push_back(p->getName().text());
    }
    return out;
}

// Every plug of a widget tree.
void widgetPlugs(ZuiNode* w, std::set<const void*>& out) {
    std::vector<ZuiPlug*> plugs;
    plugsOf(w, plugs);
    out.insert(plugs.begin(), plugs.end());
    for (ZuiNode* c : w->getChildren()) widgetPlugs(c, out);
}

// Saving a node: its statement.
std::string saved(ZuiNode* n) {
    ZuiMemoryFile f;
    n->serialize(f, 0);
    return f.text();
}

// Once the panel is closed, no plug of the node keeps a link to a plug of the panel, and the
// node is edited, saved and its operators deleted as before.
TEST_F(PmPanel, ClosingLeavesNoLinkToThePanel) {
    ZuiPrimatte* n = node<ZuiPrimatte>("Primatte1");
    ZuiPmTweek* pm = open(n);
    ZuiTest::click(button("finetuning"));
    sample(n, 1);
    std::set<const void*> panel;
    widgetPlugs(pm, panel);
    EXPECT_FALSE(linksInto(n, panel).empty()) << "the panel is linked while open";
    close();
    EXPECT_EQ(linksInto(n, panel), std::vector<std::string>{});
    n->opPlug(1, ZuiPrimatte::AmountAP)->set(0.75f);
    EXPECT_NE(saved(n).find("Primatte_v2("), std::string::npos);
    n->deleteCurrOp();
    EXPECT_EQ(n->getNbOps(), 1);
    n->plug("_keyParms")->asVoid();
    EXPECT_NE(saved(n).find("Primatte_v2("), std::string::npos);
}

// An operator shown in the panel and deleted, by the panel or by the node, leaves no link
// to its plugs; the panel then shows and edits the operator selected.
TEST_F(PmPanel, ADeletedOperatorLeavesNoLink) {
    for (bool byPanel : {true, false}) {
        SCOPED_TRACE(byPanel ? "deleted by the panel" : "deleted by the node");
        ZuiPrimatte* n = node<ZuiPrimatte>("Primatte1");
        ZuiPmTweek* pm = open(n);
        ZuiTest::click(button("background"));
        sample(n, 1);
        ZuiTest::click(button("finetuning"));
        sample(n, 2);
        std::set<const void*> gone;
        for (int i = 0; i < ZuiPrimatte::PlugsPerOp; i++)
            gone.insert(n->opPlug(2, ZuiPrimatte::OpPlug(i)));
        if (byPanel) {
            ZuiTest::click(button("delete"));
        } else {
            n->deleteCurrOp();
        }
        ASSERT_EQ(n->getNbOps(), 2);
        EXPECT_EQ(linksInto(n, gone), std::vector<std::string>{});
        std::set<const void*> panelPlugs;
        widgetPlugs(pm, panelPlugs);
        std::vector<ZuiPlug*> plugs;
        plugsOf(pm, plugs);
        for (ZuiPlug* p : plugs) EXPECT_EQ(gone.count(p->getInput()), 0u) << p->getName().text();
        // The rows go on working: on the operator the panel selects next.
        pm->currentOpPlug()->set(1.0f);
        pm->amountCtrl(0)->field()->setText("0.5");
        EXPECT_EQ(amounts(pm), "");
        n->plug("_keyParms")->asVoid();
        close();
        EXPECT_EQ(linksInto(n, panelPlugs), std::vector<std::string>{});
        EXPECT_NE(saved(n).find("Primatte_v2("), std::string::npos);
        dropNode(n);
    }
}

// A viewer showing an image: a press and drag over its blue area with the "background"
// swatch on gives that operator the blue samples.
TEST_F(PmPanel, DraggingOverTheViewedImageSamplesIt) {
    renderDefaults();
    // Eight by eight pixels of 8-bit levels: the left half blue (a little bluer every row),
    // the right half red.
    GenParams g;
    g.width = g.height = 8;
    g.dod = ZuiIRect(0, 0, 8, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            g.pixels.insert(g.pixels.end(), {255, x < 4 ? 200.0 + y : 10.0, 20, x < 4 ? 10.0 : 230, 0});
    TestGen* gen = new TestGen;
    gen->configure(g);
    nodes.push_back(gen);
    ZuiPrimatte* n = node<ZuiPrimatte>("Primatte1");
    n->visibleInput(ZuiPrimatte::Foreground)->connect(gen->getOutput());
    open(n);
    ZuiTest::click(button("background"));
    ZuiViewer* v = ZuiTest::showInViewer(gen, 40, 40, 1);
    // The image's lower-left pixel is at (16, 16) of the viewer.
    ZuiTest::button(0, true, 17, 18, 0, v);
    ZuiTest::motion(18, 20, 0, v);
    ZuiTest::motion(18, 21, 0, v);
    ZuiTest::button(0, false, 18, 21, 0, v);
    EXPECT_EQ(setting("gui.viewerMouseDown", ZuiPlug::IntType)->asInt(), 0);
    const std::vector<uint16_t>& s = n->samples(1);
    ASSERT_EQ(s[0], 3) << "rows 2, 4 and 5";
    std::set<int> blues;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(s[size_t(1 + 3 * i)], 10 * 257);
        EXPECT_EQ(s[size_t(2 + 3 * i)], 20 * 257);
        blues.insert(s[size_t(3 + 3 * i)]);
    }
    EXPECT_EQ(blues, (std::set<int>{202 * 257, 204 * 257, 205 * 257}));
}

} // namespace
