// The toggle and expression-toggle rows.
#include "ZuiTogglePCtrl.h"

#include "ZuxFrame.h"

#include "ZuiPlug.h"
#include "ZuiUIReg.h"

#include <algorithm>
#include <string>

// Keeps a plug's number and the state of a picture toggle in step, the state's index being the
// value. The plain row builds its widgets, ties its plugs and synchronizes once; notify then
// passes later changes to synchronize. The expression row derives from it and adds a time button
// and a text field. It calls the base constructor with build 0, which adds only the value and
// toggle plugs, and then does its own building and connecting. Both use m_syncing to stop their
// own changes from coming back.
const ZuiName ZuiTogglePCtrl::plugnames[2] = {ZuiName("value"), ZuiName("toggle")};
const ZuiName ZuiETogglePCtrl::plugnames[1] = {ZuiName("expr")};

ZUI_DEFINE_CLASS_NAME(ZuiTogglePCtrl, "ZuiTogglePCtrl", ZuiRowCol);
ZUI_DEFINE_CLASS_NAME(ZuiETogglePCtrl, "ZuiETogglePCtrl", ZuiTogglePCtrl);

namespace {

// The pictures of the two standard states.
const ZuiName& offImage() {
    // Made on the first call, so the name is ready even for a caller that runs during static
    // initialization.
    static const ZuiName n("ux/off.zui");
    return n;
}
const ZuiName& offFocusImage() {
    static const ZuiName n("ux/off.focus.zui");
    return n;
}
const ZuiName& onImage() {
    static const ZuiName n("ux/on.zui");
    return n;
}
const ZuiName& onFocusImage() {
    static const ZuiName n("ux/on.focus.zui");
    return n;
}

} // namespace

ZuiName ZuiTogglePCtrl::stateHintName(int n) {
    static const ZuiName base("toggleState");
    return ZuxFrame::indexedHint(base, n);
}

// ---------------------------------------------------------------------------------------
// ZuiTogglePCtrl

ZuiTogglePCtrl::ZuiTogglePCtrl(ZuiNode* node, ZuiPlug* plug, int build) : m_first(getNbPlugs()) {
    if (build) ZuiTogglePCtrl::buildGUI(node, plug);
    // Both plugs are added even with build 0, because valuePlug and togglePlug find them by
    // position and the derived row adds its own plug after them.
    addPlug(plugnames[0], ZuxFrame::numberType(plug), ZuiPlug::Input);
    addPlug(plugnames[1], ZuiPlug::IntType, ZuiPlug::Input);
    if (!build) return;
    ZuxFrame::tie(valuePlug(), plug);
    // Needs the toggle, so it comes after buildGUI; with build 0 the derived constructor makes
    // this connection.
    togglePlug()->connect(m_toggle->getPlug(ZuiPState));
    ZuiPlug::setFlag(ZuiPlug::Notify | ZuiPlug::Forward, 1, 0, {valuePlug(), togglePlug()});
    synchronize(valuePlug());
}

void ZuiTogglePCtrl::buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug) {
    out = new ZuiTogglePCtrl(node, plug, 1);
}

void ZuiTogglePCtrl::buildLabel(const ZuiName& name) {
    m_label = ZuxFrame::addLabel(titleRowCol(), name);
}

// The states come from the hints toggleState_0, 1, ...: "a|b" is the picture a with the
// focus picture b (split at the last '|'); a missing part takes the other's name, and a
// state without either shows the standard off picture.
void ZuiTogglePCtrl::buildToggle(ZuiPlug* plug) {
    m_toggle = new ZuiToggle(false);
    // The number of states so far is also the number of the next hint, so the count starts at 0
    // and a gap in the hints ends the list.
    ZuiName hint = ZuiUIReg::ref(plug, stateHintName(m_toggle->stateCount()));
    // Without the first hint the toggle gets the two standard states, off as 0 and on as 1.
    if (hint.isNull()) {
        m_toggle->addState(offImage(), offFocusImage(), 1, ZuiName(), -1);
        m_toggle->addState(onImage(), onFocusImage(), 1, ZuiName(), -1);
    }
    while (!hint.isNull()) {
        const std::string text = hint.text();
        const size_t bar = text.rfind('|');
        ZuiName a = ZuiName::getString(text.substr(0, bar).c_str());
        ZuiName b = bar == std::string::npos ? ZuiName() : ZuiName::getString(text.substr(bar + 1).c_str());
        // The first name is settled before the second, so that the second can copy it. "|b" gives
        // b for both, "a" alone gives a for both, and "|" gives the off picture for both.
        if (a.isNull()) a = b.isNull() ? offImage() : b;
        if (b.isNull()) b = a;
        if (a == b)
            m_toggle->addState(a, 1, ZuiName(), -1);
        else
            m_toggle->addState(a, b, 1, ZuiName(), -1);
        hint = ZuiUIReg::ref(plug, stateHintName(m_toggle->stateCount()));
    }
    m_toggle->fitToContent();
    m_toggle->getPlug(ZuiPFitW)->set(1);
    m_toggle->getPlug(ZuiPFitH)->set(1);
    titleRowCol()->addChild(m_toggle);
}

void ZuiTogglePCtrl::buildGUI(ZuiNode*, ZuiPlug* plug) {
    if (!plug) return;
    buildLabel(plug->getName());
    m_box = ZuxFrame::addBox(titleRowCol());
    buildToggle(plug);
    ZuiRowCol* row = titleRowCol();
    row->fitToContent();
    row->getPlug(ZuiPFitH)->set(1);
}

int ZuiTogglePCtrl::clamped(int value) const {
    const int last = m_toggle ? m_toggle->stateCount() - 1 : 0;
    // With three states the last is 2, so 7 becomes 2 and -1 becomes 0. The outer max also turns
    // the -1 of a toggle without states into 0.
    return std::max(0, std::min(value, last));
}

void ZuiTogglePCtrl::synchronize(ZuiPlug* p) {
    // buildGUI makes no toggle for a null plug, and then there is nothing to keep in step.
    if (m_syncing || !m_toggle) return;
    m_syncing = 1;
    if (p == togglePlug()) {
        valuePlug()->set(togglePlug()->asInt());
        // Read back from the value plug, so that the toggle shows what that plug now holds.
        togglePlug()->set(valuePlug()->asInt());
    } else {
        // Only the toggle's state is limited: a value of 7 on a two-state row shows state 1, and
        // the plug keeps its 7.
        togglePlug()->set(clamped(valuePlug()->asInt()));
    }
    m_syncing = 0;
}

int ZuiTogglePCtrl::notify(ZuiPlug* p) {
    if (!highlightLabel(p, m_label, 0xff00) && (p == valuePlug() || p == togglePlug()))
        synchronize(p);
    return ZuiTreeView::notify(p);
}

int ZuiTogglePCtrl::getNthColMinWidth(int n) {
    return ZuxFrame::labelBoxMinWidth(n, m_label, m_box);
}

void ZuiTogglePCtrl::setNthColWidth(int n, int w) {
    ZuxFrame::setLabelBoxWidth(n, w, m_label, m_box);
}

// ---------------------------------------------------------------------------------------
// ZuiETogglePCtrl

ZuiETogglePCtrl::ZuiETogglePCtrl(ZuiNode* node, ZuiPlug* plug) : ZuiTogglePCtrl(node, plug, 0) {
    // Taken after the base constructor has added its two plugs and before this class adds its own,
    // so it is the index of the "expr" plug.
    m_exprFirst = getNbPlugs();
    m_syncing = 0;
    ZuiETogglePCtrl::buildGUI(node, plug);
    addPlug(plugnames[0], ZuiPlug::StringType, ZuiPlug::Input);
    // With a null plug buildGUI made no widgets, so the row must stop here, before the field and
    // the toggle are used.
    if (!plug) return;
    ZuxFrame::tie(valuePlug(), plug);
    exprFPlug()->connect(m_field->getPlug(ZuiPText));
    togglePlug()->connect(m_toggle->getPlug(ZuiPState));
    ZuiPlug::setFlag(ZuiPlug::Notify | ZuiPlug::Forward, 1, 0, {valuePlug(), exprFPlug(), togglePlug()});
    synchronize(valuePlug());
}

void ZuiETogglePCtrl::buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug) {
    out = new ZuiETogglePCtrl(node, plug);
}

void ZuiETogglePCtrl::buildGUI(ZuiNode*, ZuiPlug* plug) {
    if (!plug) return;
    buildLabel(plug->getName());
    ZuiRowCol* row = titleRowCol();
    m_box = ZuxFrame::addBox(row);
    m_box->addChild(new ZuiTimeToggle(plug));
    m_box->fitContent();
    buildToggle(plug);
    m_field = new ZuiTField(0, 0, 0);
    m_field->fitToContent();
    row->addChild(m_field);
    row->fitToContent();
    row->getPlug(ZuiPFitH)->set(1);
}

void ZuiETogglePCtrl::synchronize(ZuiPlug* p) {
    if (m_syncing || !m_toggle) return;
    m_syncing = 1;
    ZuiPlug* value = valuePlug();
    if (p == togglePlug()) {
        // A click: a plain value takes the state; an expression stays, and the toggle shows
        // the state it was clicked to until the value next changes.
        const int t = togglePlug()->asInt();
        // Updated first, so that the test for an expression is made on the value's present state.
        value->update();
        if (!value->isExpression()) {
            value->set(t);
            togglePlug()->set(value->asInt());
        }
    } else {
        // Text from the field is set as expression text, so it may be a plain number or a formula.
        // The toggle then takes the result, limited to its states.
        if (p != value) value->set(p->asExpr());
        togglePlug()->set(clamped(value->asInt()));
    }
    // Both paths end here, so a click that turns a plain 0 into 1 also rewrites the field, and the
    // toggle's expression mark follows what the value now holds.
    exprFPlug()->set(value->asExpr());
    m_toggle->getPlug(ZuiPExpr)->set(value->isExpression() ? 1 : 0);
    m_syncing = 0;
}

int ZuiETogglePCtrl::notify(ZuiPlug* p) {
    // All three own plugs lead to synchronize, unless highlightLabel claims the change; the base
    // class is told in either case.
    if (!highlightLabel(p, m_label, 0xffffc0) &&
        (p == valuePlug() || p == togglePlug() || p == exprFPlug()))
        synchronize(p);
    return ZuiTreeView::notify(p);
}
