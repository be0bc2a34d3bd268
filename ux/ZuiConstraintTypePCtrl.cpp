// The constraint-type row.
#include "ZuiConstraintTypePCtrl.h"

#include "ZuxFrame.h"

#include "ZuiPlug.h"

#include <algorithm>

// Edits an integer plug as a word of four independent bits, with one on/off toggle for each bit.
// The constructor builds the widgets, then adds five plugs of its own: the value, tied to the
// edited plug, and one connected to each toggle's state. Later changes come in through notify,
// which hands them to synchronize; that copies the value to the toggles, or one toggle to its bit
// of the value. The plug names, the own plugs, m_toggles and the bits share one order, and the
// code indexes by it.
const ZuiName ZuiConstraintTypePCtrl::plugNames[5] = {ZuiName("value"), ZuiName("aToggle"),
                                                      ZuiName("tToggle"), ZuiName("cToggle"),
                                                      ZuiName("fToggle")};

ZUI_DEFINE_CLASS_NAME(ZuiConstraintTypePCtrl, "ZuiConstraintTypePCtrl", ZuiRowCol);

namespace {

// The initializer's side effect is what counts: it registers the builder when the library loads,
// and the constant itself is not read.
[[maybe_unused]] const int constraintTypeRowRegistered =
    ZuiTweekReg::registerPCtrlFunc(ZuiName("Constraint.type"), ZuiConstraintTypePCtrl::buildPCtrl);

} // namespace

// m_first is taken before any plug is added here, so it is the index of the value plug, and the
// toggles' plugs follow at m_first + 1 to m_first + 4. buildGUI has to run before the loop below,
// which connects to the toggles it makes.
ZuiConstraintTypePCtrl::ZuiConstraintTypePCtrl(ZuiNode* node, ZuiPlug* plug) : m_first(getNbPlugs()) {
    buildGUI(node, plug);
    addPlug(plugNames[0], ZuiPlug::IntType, ZuiPlug::Input);
    valuePlug()->setFlag(ZuiPlug::Forward, 1);
    ZuxFrame::tie(valuePlug(), plug);
    for (int bit = 0; bit < 4; bit++) {
        ZuiPlug* p = addPlug(plugNames[bit + 1], ZuiPlug::IntType, ZuiPlug::Input);
        p->setFlag(ZuiPlug::Forward, 1);
        p->connect(m_toggles[bit]->getPlug(ZuiPState));
    }
    // The value hears its changes too, so that the toggles follow the plug.
    ZuiPlug::setFlag(ZuiPlug::Notify, 1, 0,
                     {valuePlug(), aTogglePlug(), tTogglePlug(), cTogglePlug(), fTogglePlug()});
    // Called by hand once, so that the toggles start from the plug's present value and not from
    // their own default.
    synchronize(valuePlug());
}

void ZuiConstraintTypePCtrl::buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug) {
    out = new ZuiConstraintTypePCtrl(node, plug);
}

void ZuiConstraintTypePCtrl::buildLabel(const ZuiName& name) {
    m_label = ZuxFrame::addLabel(titleRowCol(), name);
}

void ZuiConstraintTypePCtrl::buildGUI(ZuiNode*, ZuiPlug* plug) {
    buildLabel(plug->getName());
    m_box = ZuxFrame::addBox(titleRowCol());
    m_box->getPlug(ZuiPFitH)->set(1);
    ZuiPArray<ZuiRowCol> rows;
    ZuiPArray<ZuiButton> buttons;
    const char* const names[] = {"AOI", "Threshold", "Channel", "Field"};
    for (int bit = 0; bit < 4; bit++) buildToggle(m_toggles[bit], ZuiName(names[bit]), rows, buttons);
    resizeToggles(rows, buttons);
    titleRowCol()->fitToContent();
    titleRowCol()->getPlug(ZuiPFitH)->set(1);
}

void ZuiConstraintTypePCtrl::buildToggle(ZuiToggle*& toggle, const ZuiName& name,
                                         ZuiPArray<ZuiRowCol>& rows, ZuiPArray<ZuiButton>& buttons) {
    ZuiButton* text = new ZuiButton;
    text->setLabel(name.text());
    text->getPlug(ZuiPStyle)->set(0x40);
    text->getPlug(ZuiPFitW)->set(1);
    text->getPlug(ZuiPFitH)->set(1);
    text->fitToContent();
    text->setSize(text->width(), 2 * ZuiUIFont::stdFnt.height());
    buttons.append(text);
    toggle = new ZuiToggle(false);
    // Off is added first and on second, so state 0 is off and state 1 is on; synchronize relies on
    // this when it writes a bit as 0 or 1.
    toggle->addState(ZuiName("ux/off.zui"), ZuiName("ux/off.focus.zui"), 1, ZuiName(), -1);
    toggle->addState(ZuiName("ux/on.zui"), ZuiName("ux/on.focus.zui"), 1, ZuiName(), -1);
    toggle->getPlug(ZuiPFitW)->set(1);
    toggle->getPlug(ZuiPFitH)->set(1);
    toggle->fitToContent();
    ZuiRowCol* holder = new ZuiRowCol(1);
    holder->getPlug(ZuiPKeepSize)->set(1);
    holder->getPlug(ZuiPFitW)->set(1);
    holder->getPlug(ZuiPFitH)->set(1);
    holder->addChild(toggle);
    holder->addChild(text);
    rows.append(holder);
    titleRowCol()->addChild(holder);
}

void ZuiConstraintTypePCtrl::resizeToggles(ZuiPArray<ZuiRowCol>& rows, ZuiPArray<ZuiButton>& buttons) {
    int widest = 0;
    // Two passes are needed, as the widest text is known only after all have been seen: widths 30,
    // 70, 55 and 40 all become 70.
    for (ZuiButton* b : buttons) widest = std::max(widest, b->width());
    const int pad = int(float(ZuiUIFont::strSize(ZuiName("XX"))) + 0.5f);
    for (ZuiButton* b : buttons) b->setSize(widest, b->height());
    for (ZuiRowCol* r : rows) {
        r->layout();
        r->fitToContent();
        // The row grows by the same amount that is set as its margin, so the margin does not take
        // room from the toggle and text.
        r->setSize(r->width() + pad, r->height());
        r->getPlug(ZuiPMargin)->set(pad);
    }
}

void ZuiConstraintTypePCtrl::synchronize(ZuiPlug* p) {
    // The sets below change plugs that notify this row again; without this guard each would start
    // another round.
    if (m_syncing) return;
    m_syncing = 1;
    ZuiPlug* bits[] = {aTogglePlug(), tTogglePlug(), cTogglePlug(), fTogglePlug()};
    if (p == valuePlug()) {
        const int v = valuePlug()->asInt();
        // Value 5 (binary 0101) turns on toggles 0 and 2 and turns off 1 and 3. Higher bits have
        // no toggle and are not shown.
        for (int bit = 0; bit < 4; bit++) bits[bit]->set((v >> bit) & 1);
    } else {
        for (int bit = 0; bit < 4; bit++) {
            if (p != bits[bit]) continue;
            const int v = valuePlug()->asInt();
            // Only the one bit changes, so bits above the four survive. From 5, switching bit 1 on
            // gives 5 | 2 = 7, and switching bit 2 off gives 5 & ~4 = 1.
            valuePlug()->set(p->asInt() ? v | (1 << bit) : v & ~(1 << bit));
        }
    }
    m_syncing = 0;
}

int ZuiConstraintTypePCtrl::notify(ZuiPlug* p) {
    // A plug that highlightLabel claims is not synchronized, but the base class still hears of it.
    if (!highlightLabel(p, m_label)) synchronize(p);
    return ZuiTreeView::notify(p);
}

int ZuiConstraintTypePCtrl::getNthColMinWidth(int n) {
    return n == 0 ? ZuxFrame::columnWidth(m_label) : 0;
}

void ZuiConstraintTypePCtrl::setNthColWidth(int n, int w) {
    if (n == 0) ZuxFrame::setColumnWidth(m_label, w);
    if (n == 1) ZuxFrame::setColumnWidth(m_box, w);
}
