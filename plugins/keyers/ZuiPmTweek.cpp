// The Primatte node's parameter panel: its building, the operator buttons, the current
// operator shown in the amount rows and the swatch, and the scrub from the viewer.
#include "ZuiPmTweek.h"

#include "ZuiPrimatte.h"
#include "ZuiTogglePCtrl.h"

#include "ZuiBPixel.h"
#include "ZuiClassName.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiScrubValues.h"

#include <algorithm>
#include <cmath>
#include <set>

// Builds and runs the panel that edits a Primatte node's operator list. makeTweek adds the
// controls to the generic rows, and connectOpWidgets ties the panel's amount and active plugs to
// the operator that is current. The buttons change the node's list first and then write
// m_currentOp; notify turns that write into the node's _currOp and a fresh connection. Colour
// samples also arrive through notify, and count only while m_ctState is on. While plugs are being
// connected, m_connecting holds notify's own handling back. The destructor unlinks the panel
// before the node may drop an operator.
ZUI_DEFINE_NODE_CLASS(ZuiPmTweek, "ZuiPmTweek", ZuiTweek);

namespace {

ZuiPlug* setting(const char* key, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}

ZuiPlug* mouseDownSetting() {
    return setting("gui.viewerMouseDown", ZuiPlug::IntType);
}
ZuiPlug* scrubDataSetting() {
    return setting("gui.inputScrubData", ZuiPlug::PointerType);
}
ZuiPlug* refCountSetting() {
    return setting("gui.inputScrubRefCnt", ZuiPlug::IntType);
}

// The settings the viewer and the panels share, made when the library loads, then the
// panel's factory.
[[maybe_unused]] const int registered =
    (mouseDownSetting(), scrubDataSetting(), refCountSetting(),
     ZuiTweekReg::registerTweekFunc(ZuiName("Primatte_v2"), ZuiPmTweek::makeTweek));

ZuiPmTweek* panelOf(void* data) {
    return static_cast<ZuiPmTweek*>(data);
}

// The amount rows of an operator type: whether shown, label and range.
struct AmountLayout {
    bool shown;
    const char* label;
    float min, max;
};

const AmountLayout hidden = {false, nullptr, 0, 0};

void amountLayout(int type, AmountLayout out[3]) {
    out[0] = out[1] = out[2] = hidden;
    if (type == ZuiPrimatte::Center) {
        out[0] = {true, "multiplier", 0, 10};
    } else if (type == ZuiPrimatte::FineTune) {
        out[0] = {true, "spillSponge", 0, 1.5f};
        out[1] = {true, "fgTrans", -1, 1};
        out[2] = {true, "detailTrans", -1, 1};
    } else if (type == ZuiPrimatte::DecolorAll) {
        out[0] = {true, "value", -1, 1};
    }
}

// Must name the same types as amountLayout. connectOpWidgets decides by this test whether to lay
// the panel out again, so a type known to amountLayout alone would show its rows without a new
// layout.
bool hasAmounts(int type) {
    return type == ZuiPrimatte::Center || type == ZuiPrimatte::FineTune ||
           type == ZuiPrimatte::DecolorAll;
}

// A label button of a row, fitted to its text and then 80 wide.
ZuiButton* rowLabel(const char* text) {
    ZuiButton* b = new ZuiButton;
    b->getPlug(ZuiPStyle)->set(96);
    b->setLabel(text);
    b->getPlug(ZuiPFitW)->set(1);
    b->getPlug(ZuiPFitH)->set(1);
    b->fitToContent();
    b->setSize(80, b->height());
    return b;
}

// An operator button: the three pictures named after its stem.
ZuiButton* opButton(const char* stem, ZuiButton::Callback fn, ZuiPmTweek* panel) {
    ZuiButton* b = new ZuiButton;
    b->setCallback(fn, panel);
    b->getPlug(ZuiPFitH)->set(1);
    b->getPlug(ZuiPFitW)->set(1);
    b->getPlug(ZuiPStyle)->set(1);
    // For the stem softbg the three names are ux/function/primatte.softbg.up.zui, the same with
    // .up.focus.zui, and the same with .down.zui.
    const ZuiName base = ZuiName::sprintf("ux/function/primatte.%s", stem);
    b->setImages(ZuiName::sprintf("%s.up.zui", base.text()).text(),
                 ZuiName::sprintf("%s.up.focus.zui", base.text()).text(),
                 ZuiName::sprintf("%s.down.zui", base.text()).text());
    b->setHelp(stem);
    b->fitToContent();
    return b;
}

// A horizontal row of widgets, sized to them; it keeps the widths its widgets were given
// (the labels' 80) and its own height in the section's column.
ZuiRowCol* buttonRow(std::initializer_list<ZuiWidget*> widgets) {
    ZuiRowCol* row = new ZuiRowCol(1);
    row->getPlug(ZuiPKeepSize)->set(1);
    for (ZuiWidget* w : widgets) row->addChild(w);
    row->getPlug(ZuiPHorizontal)->set(1);
    row->getPlug(ZuiPFitH)->set(1);
    row->fitContent();
    return row;
}

// An empty row of a height.
ZuiRowCol* spacerRow(int height) {
    ZuiRowCol* row = new ZuiRowCol(1);
    row->getPlug(ZuiPKeepSize)->set(1);
    row->getPlug(ZuiPFitH)->set(1);
    row->setSize(0, height);
    return row;
}

int spacing(ZuiButton* b) {
    // Four tenths of the button's height with the fraction cut off: a height of 24 gives 9.
    return int(0.4 * b->height());
}

} // namespace

// The position is the operator's type number, so the order is fixed. ZuiPrimatte::opNames uses
// other words for the same types: 5 is spillSponge here and suppressForeground there.
const char* const ZuiPmTweek::opTypeNames[10] = {
    "rawData",     "center",      "background",  "foreground",    "fineTune",
    "spillSponge", "matteSponge", "makeFGTrans", "restoreDetail", "decolorAll"};

ZuiPmTweek::ZuiPmTweek(ZuiNode* node, ZuiName name) : ZuiTweek(node, name) {
    // The panel adds and removes the node's operators itself and keeps which is current:
    // the node's plugs changing builds it no new panel.
    followsPlugs = false;
    typedef ZuiPlug P;
    m_viewerMouseDown = addPlug(ZuiName("_viewerMouseDown"), P::IntType, P::Input);
    m_viewerScrub = addPlug(ZuiName("_viewerScrub"), P::PointerType, P::Input);
    m_ctState = addPlug(ZuiName("_ctStatePlug"), P::IntType, P::Input);
    const char* amountNames[3] = {"amount1", "amount2", "amount3"};
    for (int k = 0; k < 3; k++) m_amount[k] = addPlug(ZuiName(amountNames[k]), P::FloatType, P::Input);
    m_active = addPlug(ZuiName("active"), P::IntType, P::Input);
    // A float, so that a typed fraction reaches the rounding to the nearest operator.
    m_currentOp = addPlug(ZuiName("currentOp"), P::FloatType, P::Input);

    m_viewerMouseDown->connect(mouseDownSetting());
    m_viewerScrub->connect(scrubDataSetting());
    m_ctState->unset();
    for (int k = 0; k < 3; k++) m_amount[k]->set(1.0f);
    m_active->set(1);
    m_currentOp->set(0.0f);
    // Switched on after the defaults are written, so that setting them does not run notify's
    // handling on a half-built panel.
    ZuiPlug::setFlag(P::Notify, 1, 0,
                     {m_viewerMouseDown, m_viewerScrub, m_ctState, m_active, m_currentOp});
    // Written with Notify already on, so notify can turn the swatch off again when the node's
    // current operator is DecolorAll.
    m_ctState->set(1);
    if (ZuiPrimatte* n = primatte())
        n->plug("_keyParms")->addDependencies({m_amount[0], m_amount[1], m_amount[2]});
    ZuiPlug* count = refCountSetting();
    count->set(count->asInt() + 1);
}

ZuiPmTweek::~ZuiPmTweek() {
    ZuiPlug* count = refCountSetting();
    count->set(count->asInt() - 1);
    // Nothing the panel does from here on reaches the node.
    ZuiPlug::setFlag(ZuiPlug::Notify, 0, 0,
                     {m_viewerMouseDown, m_viewerScrub, m_ctState, m_active, m_currentOp});
    // The unlinking comes before cleanNullOp, which may delete the current operator and with it
    // the plugs that the amounts and active are connected to.
    unlinkFromNode();
    if (ZuiPrimatte* n = primatte()) n->cleanNullOp();
}

ZuiPrimatte* ZuiPmTweek::primatte() const {
    // Null when the panel has no node or a node of another class; the callers test for that before
    // they use the node.
    return dynamic_cast<ZuiPrimatte*>(node());
}

void ZuiPmTweek::unlinkFromNode() {
    for (ZuiPlug* p : {m_amount[0], m_amount[1], m_amount[2], m_active}) p->disconnect();
    if (ZuiPrimatte* n = primatte()) {
        ZuiPlug* keyParms = n->plug("_keyParms");
        for (int k = 0; k < 3; k++)
            if (keyParms->hasDependency(m_amount[k], 0)) keyParms->removeDependency(m_amount[k]);
    }
}

// ---------------------------------------------------------------------------------------
// Building

ZuiTweek* ZuiPmTweek::makeTweek(ZuiNode* node, const ZuiName& name, ZuiTweek* tweek, int flag) {
    if (!node) return tweek;
    ZuiTweek* panel = tweek ? tweek : new ZuiPmTweek(node, name);
    ZuiTweek* filled =
        ZuiTweekReg::makeTweek(ZuiClassName::findParent(node->className()), node, name, panel, flag);
    ZuiPmTweek* pm = dynamic_cast<ZuiPmTweek*>(filled);
    if (!pm || !pm->primatte()) {
        // Deletes only a panel made here that is not the one handed back; a tweek passed in stays
        // the caller's.
        if (!tweek && filled != panel) delete panel;
        return filled;
    }
    ZuiPrimatte* n = pm->primatte();

    // The node publishes its operator plugs and _currOp: the panel's own controls show the
    // current operator, so the rows of those internal plugs go.
    std::set<ZuiPlug*> internal = {n->plug("_currOp")};
    for (int k = 0; k < n->getNbOps(); k++)
        for (int i = 0; i < ZuiPrimatte::PlugsPerOp; i++)
            internal.insert(n->opPlug(k, ZuiPrimatte::OpPlug(i)));
    // Rows are collected first and deleted afterwards, so that the list of children does not
    // change while it is walked.
    std::vector<ZuiNode*> drop;
    for (ZuiNode* c : pm->getChildren()) {
        ZuiPCtrlBase* row = dynamic_cast<ZuiPCtrlBase*>(c);
        if (!row) continue;
        for (int i = 0; i < row->getNbPlugs(); i++)
            if (internal.count(row->getNthPlug(i)->getInput())) {
                drop.push_back(row);
                // One match settles it; going on could list the row twice and delete it twice.
                break;
            }
    }
    for (ZuiNode* row : drop) delete row;

    // The swatch, placed with the amounts below.
    ZuiColorToggle* swatch = new ZuiColorToggle(ZuiName(), 1, 0, 0);
    swatch->getPlug(ZuiPFitW)->set(1);
    swatch->getPlug(ZuiPFitH)->set(0);
    swatch->setSize(60, 100);
    // Connected rather than copied, so that when notify switches m_ctState off the swatch goes off
    // with it.
    swatch->getPlug(ZuiPState)->connect(pm->m_ctState);
    swatch->setHelp("scrub samples for the current operator in the viewer");
    pm->m_colorToggle = swatch;

    // The operator buttons, the current operator and the delete button.
    ZuiRowCol* ops = pm->getRowCol(2) ? pm->getRowCol(2) : pm->getRowCol(0);
    ops->addChild(buttonRow({rowLabel("operator "), opButton("background", addBGFunc, pm),
                             opButton("softbg", addSoftBGFunc, pm),
                             opButton("finetuning", addFineTuneFunc, pm)}));
    ops->addChild(buttonRow({rowLabel(" "), opButton("foreground", addFGFunc, pm),
                             opButton("softfg", addSoftFGFunc, pm),
                             opButton("decolorall", addDecolorAllFunc, pm)}));
    ZuiButton* lastOfRow3 = opButton("fgrolloff", addFGRolloffFunc, pm);
    ops->addChild(buttonRow(
        {rowLabel(" "), opButton("suppressfg", addSuppFGFunc, pm), lastOfRow3}));
    ops->addChild(spacerRow(spacing(lastOfRow3)));
    ZuiPCtrl* current = new ZuiPCtrl(pm->m_currentOp, 0, 0);
    current->setSliderMin(0);
    current->setSliderMax(n->plug("_nbOps")->getFullPathName());
    current->setSteps(1, 1);
    pm->m_currentOpCtrl = current;
    ops->addChild(current);
    ZuiButton* del = opButton("delete", delOpFunc, pm);
    ops->addChild(buttonRow({rowLabel("   "), del}));
    ops->addChild(spacerRow(spacing(del)));

    // The swatch with the toggles beside it, and the amount rows.
    ZuiRowCol* amounts = pm->getRowCol(3) ? pm->getRowCol(3) : pm->getRowCol(0);
    swatch->setSize(del->width(), swatch->height());
    ZuiRowCol* toggles = new ZuiRowCol(0);
    toggles->getPlug(ZuiPHorizontal)->set(0);
    toggles->addChild(spacerRow(spacing(del)));
    for (ZuiPlug* p : {pm->m_active, n->plug("evalToEnd")}) {
        ZuiTogglePCtrl* t = new ZuiTogglePCtrl(pm, p, 1);
        t->getPlug(ZuiPFitH)->set(1);
        t->fitContent();
        toggles->addChild(t);
    }
    toggles->fitContent();
    // 60 high, or more when the two toggles need it.
    int tw = 0, th = 0;
    toggles->preferredSize(tw, th);
    ZuiRowCol* swatchRow = spacerRow(std::max(60, th));
    swatchRow->addChild(rowLabel("   "));
    swatchRow->addChild(swatch);
    swatchRow->addChild(toggles);
    amounts->addChild(swatchRow);
    amounts->addChild(spacerRow(spacing(del)));
    for (int k = 0; k < 3; k++) {
        pm->m_amountCtrl[k] = new ZuiPCtrl(pm->m_amount[k], 0, 0);
        amounts->addChild(pm->m_amountCtrl[k]);
    }

    connectOpWidgets(pm);
    // _nbOps is the index of the last operator, so a new panel opens on that one. The write also
    // passes through notify, which sets _currOp and connects the plugs again.
    pm->m_currentOp->set(n->plug("_nbOps")->asFloat());
    pm->alignColumns();
    pm->layout();
    return pm;
}

// ---------------------------------------------------------------------------------------
// The current operator

void ZuiPmTweek::connectOpWidgets(void* data) {
    ZuiPmTweek* pm = panelOf(data);
    ZuiPrimatte* n = pm->primatte();
    if (!n) return;
    const int t = n->getTypePlug()->asInt();
    // A type outside 0 to 9 gets an empty label instead of a read past the table. The swatch
    // itself is null until makeTweek has made it.
    if (pm->m_colorToggle)
        pm->m_colorToggle->getNthPlug(pm->m_colorToggle->ownPlug(ZuiColorToggle::Label))
            ->set(t >= 0 && t < 10 ? opTypeNames[t] : "");
    AmountLayout layout[3];
    amountLayout(t, layout);
    for (int k = 0; k < 3; k++) {
        ZuiPCtrl* c = pm->m_amountCtrl[k];
        if (!c) continue;
        c->setVisible(layout[k].shown ? 1 : 0);
        if (!layout[k].shown) continue;
        c->setSliderMin(layout[k].min);
        c->setSliderMax(ZuiName::sprintf("%g", double(layout[k].max)));
        c->setSteps(0.01f, 0.01f);
        c->setLabel(ZuiName(layout[k].label));
    }
    // A new layout is needed when the shown rows change: going from Center to FineTune or from
    // FineTune to BackgroundOp asks for one, going from BackgroundOp to ForegroundOp does not.
    if ((hasAmounts(t) && t != pm->m_shownType) || (!hasAmounts(t) && hasAmounts(pm->m_shownType))) {
        pm->alignColumns();
        pm->layout();
    }
    pm->m_shownType = t;
    // The panel's plugs share the operator's values from here on.
    pm->m_connecting++;
    pm->m_amount[0]->connect(n->getAmount1Plug());
    pm->m_amount[1]->connect(n->getAmount2Plug());
    pm->m_amount[2]->connect(n->getAmount3Plug());
    pm->m_active->connect(n->getActivePlug());
    pm->m_connecting--;
    ctClrFunc(pm, 0);
}

void ZuiPmTweek::ctClrFunc(void* data, int) {
    ZuiPmTweek* pm = panelOf(data);
    ZuiPrimatte* n = pm->primatte();
    if (!n || !pm->m_colorToggle) return;
    const ZuiBPixel* c = static_cast<const ZuiBPixel*>(n->plug("_avgScrub")->asPtr());
    if (!c) return;
    ZuiColorToggle* s = pm->m_colorToggle;
    s->getNthPlug(s->ownPlug(ZuiColorToggle::Red))->set(c->r);
    s->getNthPlug(s->ownPlug(ZuiColorToggle::Green))->set(c->g);
    s->getNthPlug(s->ownPlug(ZuiColorToggle::Blue))->set(c->b);
}

// ---------------------------------------------------------------------------------------
// Operators

void ZuiPmTweek::addOpFunc(void* data, int type) {
    ZuiPmTweek* pm = panelOf(data);
    ZuiPrimatte* n = pm->primatte();
    if (!n) return;
    // An operator left without samples goes before the next is added, so that trying several
    // buttons in turn does not pile up empty ones.
    n->cleanNullOp();
    n->insertOp(type, 1);
    // The node moves to the new operator by itself only when it was appended; this write covers an
    // insertion in the middle. If cleanNullOp has just dropped operator 2, the last, the new one
    // is 2 again, and the 3 written here is brought back to 2 by notify.
    pm->m_currentOp->set(pm->m_currentOp->asFloat() + 1);
    connectOpWidgets(pm);
    // DecolorAll got its sample from the background colour in insertOp, so the swatch goes off;
    // the other types wait for a scrub.
    pm->m_ctState->set(type == ZuiPrimatte::DecolorAll ? 0 : 1);
    ZuiUpdater::cycleInteraction();
}

void ZuiPmTweek::addBGFunc(void* panel, int) {
    addOpFunc(panel, ZuiPrimatte::BackgroundOp);
}
void ZuiPmTweek::addSoftBGFunc(void* panel, int) {
    addOpFunc(panel, ZuiPrimatte::SoftBackground);
}
void ZuiPmTweek::addFineTuneFunc(void* panel, int) {
    addOpFunc(panel, ZuiPrimatte::FineTune);
}
void ZuiPmTweek::addFGFunc(void* panel, int) {
    addOpFunc(panel, ZuiPrimatte::ForegroundOp);
}
void ZuiPmTweek::addSoftFGFunc(void* panel, int) {
    addOpFunc(panel, ZuiPrimatte::SoftForeground);
}
void ZuiPmTweek::addDecolorAllFunc(void* panel, int) {
    addOpFunc(panel, ZuiPrimatte::DecolorAll);
}
void ZuiPmTweek::addSuppFGFunc(void* panel, int) {
    addOpFunc(panel, ZuiPrimatte::SuppressForeground);
}
void ZuiPmTweek::addFGRolloffFunc(void* panel, int) {
    addOpFunc(panel, ZuiPrimatte::ForegroundRolloff);
}

void ZuiPmTweek::delOpFunc(void* data, int) {
    ZuiPmTweek* pm = panelOf(data);
    ZuiPrimatte* n = pm->primatte();
    const int i = int(pm->m_currentOp->asFloat());
    if (!n || i < 1) return;
    n->deleteCurrOp();
    // Selects the operator before the deleted one, also in the middle of the list, where
    // deleteCurrOp itself stays at the same index: deleting 2 of 0 to 4 leads to 1.
    pm->m_currentOp->set(float(i - 1));
    ZuiUpdater::cycleInteraction();
}

void ZuiPmTweek::addSample(void* data, const ZuiScrubValues& values) {
    ZuiPrimatte* n = panelOf(data)->primatte();
    const float* c = values.centre();
    // In the order alpha, blue, green, red.
    if (n && c) n->addScrubSample(c[3], c[2], c[1]);
}

// ---------------------------------------------------------------------------------------
// Reacting to the plugs

int ZuiPmTweek::notify(ZuiPlug* p) {
    ZuiPrimatte* n = primatte();
    if (n && !m_connecting) {
        if (p == m_viewerMouseDown) {
            // Button up ends the scrub: the samples are closed into the operator first, then the
            // swatch goes off, so the next scrub needs it switched on again.
            if (p->asInt() == 0 && m_ctState->asInt()) {
                n->finScrubSamples();
                m_ctState->set(0);
                ZuiUpdater::cycleInteraction();
            }
        } else if (p == m_ctState) {
            if (p->asInt() == 1 && n->getTypePlug()->asInt() == ZuiPrimatte::DecolorAll) p->set(0);
        } else if (p == m_viewerScrub) {
            const ZuiScrubValues* values = static_cast<const ZuiScrubValues*>(p->asPtr());
            if (values && m_ctState->asInt()) {
                addSample(this, *values);
                ctClrFunc(this, 0);
            }
        } else if (p == m_currentOp) {
            const int last = n->plug("_nbOps")->asInt();
            double v = p->asDouble();
            // Written as a negation so that NaN, which fails the comparison, becomes 0 along with
            // the negative values.
            if (!(v > 0)) v = 0;
            if (v >= last) v = last;
            // With last at 3, a typed 1.4 gives 1, 1.5 gives 2 and 7 gives 3.
            const int k = int(std::floor(v + 0.5));
            // The whole number goes back to the control. Should that bring notify here again, k is
            // already whole and in range and comes out unchanged.
            p->getLogicalUpdater()->set(float(k));
            // The node must change its current operator first, because connectOpWidgets reads the
            // type and the plugs of whichever operator is current there.
            n->plug("_currOp")->set(k);
            connectOpWidgets(this);
        } else if (p == m_active) {
            // With operator 0 current, active is put back to 1, so that operator cannot be
            // switched off from the panel.
            if (m_currentOp->asInt() == 0 && p->asInt() != 1) p->set(1);
        }
    }
    return ZuiTweek::notify(p);
}

extern "C" int initPm() {
    return 0;
}
