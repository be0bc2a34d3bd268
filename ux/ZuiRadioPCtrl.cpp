// The radio-button row.
#include "ZuiRadioPCtrl.h"

#include "ZuxFrame.h"

#include "ZuiPlug.h"
#include "ZuiUIReg.h"

#include <algorithm>
#include <string>

// Offers the values of a plug as a radio group beside a text field, and keeps plug, group and
// field in step. The constructor reads the hints, adds three own plugs and builds the widgets;
// only then can it connect those plugs, as the toggles and the field must exist. From then on
// notify hands changes of value, group or field to synchronize, which settles the value, switches
// the buttons where needed and rewrites the field's text. The Syncing bit keeps the changes made
// there from starting another round.
const ZuiName ZuiRadioPCtrl::plugnames[3] = {ZuiName("value"), ZuiName("radio"), ZuiName("expr")};
const ZuiName ZuiRadioPCtrl::radioName("radioButton");
const ZuiName ZuiRadioPCtrl::useIconsNm("useIcons");
const ZuiName ZuiRadioPCtrl::useLabelNm("useLabel");
const ZuiName ZuiRadioPCtrl::animatableNm("animatable");
const ZuiName ZuiRadioPCtrl::stdOnNm("ux/on.zui");
const ZuiName ZuiRadioPCtrl::stdOnFNm("ux/on.focus.zui");
const ZuiName ZuiRadioPCtrl::stdOffNm("ux/off.zui");
const ZuiName ZuiRadioPCtrl::stdOffFNm("ux/off.focus.zui");

ZUI_DEFINE_CLASS_NAME(ZuiRadioPCtrl, "ZuiRadioPCtrl", ZuiRowCol);

namespace {

bool isNumber(ZuiId t) {
    return t == ZuiPlug::IntType || t == ZuiPlug::FloatType || t == ZuiPlug::DoubleType;
}

} // namespace

ZuiName ZuiRadioPCtrl::getButtonName(int n) {
    return ZuxFrame::indexedHint(radioName, n);
}

// m_first is read before the three plugs are added and so is the index of the value plug. The type
// is taken once and decides later how values are compared.
ZuiRadioPCtrl::ZuiRadioPCtrl(ZuiPlug* plug) : m_first(getNbPlugs()), m_type(plug->getType()) {
    if (ZuxFrame::hintInt(plug, useIconsNm, 0)) m_flags |= UseIcons;
    if (ZuxFrame::hintInt(plug, useLabelNm, 1)) m_flags |= UseLabel;
    // A string plug keeps 0 here, so it gets no time button whatever its hint says.
    if (m_type != ZuiPlug::StringType) m_animatable = ZuxFrame::hintInt(plug, animatableNm, 0);
    addPlug(plugnames[0], m_type, ZuiPlug::Input);
    addPlug(plugnames[1], ZuiPlug::IntType, ZuiPlug::Input);
    addPlug(plugnames[2], ZuiPlug::StringType, ZuiPlug::Input);
    buildGUI(plug);
    valuePlug()->setFlag(ZuiPlug::Forward, 1);
    valuePlug()->connect(plug);
    // The field's text is never taken for an expression.
    exprFPlug()->setFlag(ZuiPlug::Forward | ZuiPlug::Literal, 1);
    exprFPlug()->connect(m_field->getPlug(ZuiPText));
    // Without buttons (no hint radioButton_0) there is no group: only the field shows.
    if (!m_buttons.empty()) radioPlug()->connect(m_buttons[0]->toggle->getPlug(ZuiPRadio));
    ZuiPlug::setFlag(ZuiPlug::Notify, 1, 0, {valuePlug(), exprFPlug(), radioPlug()});
    synchronize(valuePlug());
    // The plug is brought up to date before it is asked for an error, so that the field's mark
    // belongs to the present value.
    if (!plug->isValid()) plug->update();
    m_field->getPlug(ZuiPError)->set(plug->hasError() ? 1 : 0);
}

ZuiRadioPCtrl::~ZuiRadioPCtrl() = default;

void ZuiRadioPCtrl::buildPCtrl(ZuiWidget*& out, ZuiNode*, ZuiPlug* plug) {
    out = new ZuiRadioPCtrl(plug);
}

void ZuiRadioPCtrl::buildBOPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug) {
    buildPCtrl(out, node, plug);
    static_cast<ZuiRadioPCtrl*>(out)->setTextFieldVisible(0);
}

void ZuiRadioPCtrl::setTextFieldVisible(int on) {
    m_field->setVisible(on);
}

void ZuiRadioPCtrl::buildGUI(ZuiPlug* plug) {
    ZuiRowCol* row = titleRowCol();
    m_label = ZuxFrame::addLabel(row, (m_flags & UseLabel) ? plug->getName() : ZuiName());
    m_box = ZuxFrame::addBox(row);
    if (m_animatable) {
        m_box->addChild(new ZuiTimeToggle(plug));
        m_box->fitContent();
    }
    // Each button's value is read by setting the plug to its text; the plug's own text is put
    // back afterwards.
    const ZuiName kept = plug->asExpr();
    int widest = 0;
    for (int i = 0;; i++) {
        const ZuiName hint = ZuiUIReg::ref(plug, getButtonName(i));
        // The first missing number ends the list: with radioButton_0 and radioButton_2 but no
        // radioButton_1, one button is made.
        if (hint.isNull()) break;
        const std::string text = hint.text();
        // The last bar splits, so the value text may hold bars itself: "a|b|Both" gives the value
        // "a|b" and the label "Both". Without a bar the whole text is the value and the picture
        // part stays null.
        const size_t bar = text.rfind('|');
        // The parentheses zero the value and both pointers. A text pointer that stays null marks a
        // picture button, and later loops test for it.
        Button* b = new Button();
        m_buttons.emplace_back(b);
        b->name = ZuiName::getString(text.substr(0, bar).c_str()).removeSpaces(3);
        const ZuiName picture =
            bar == std::string::npos ? ZuiName() : ZuiName::getString(text.substr(bar + 1).c_str()).removeSpaces(3);
        // The plug itself turns the text into a number, so a button's value follows the same
        // reading as typed input. The constructor connects the own value plug only after buildGUI,
        // so these trial values do not reach synchronize.
        plug->set(b->name);
        if (!plug->isValid()) plug->update();
        if (!plug->isExpression()) {
            // String plugs need no stored value, as matches compares their text.
            if (m_type == ZuiPlug::IntType) b->value.i = plug->asInt();
            if (m_type == ZuiPlug::FloatType) b->value.f = plug->asFloat();
            if (m_type == ZuiPlug::DoubleType) b->value.d = plug->asDouble();
        }
        b->toggle = new ZuiToggle(false);
        ZuiRowCol* holder = new ZuiRowCol(1);
        holder->getPlug(ZuiPKeepSize)->set(1); // the texts keep the width they are given
        row->addChild(holder);
        holder->addChild(b->toggle);
        ZuiName on = stdOnNm, onFocus = stdOnFNm, off = stdOffNm, offFocus = stdOffFNm;
        // With icons on, the part after the bar is the stem of four file names: "pic" gives
        // pic.on.zui, pic.on.focus.zui, pic.off.zui and pic.off.focus.zui. Otherwise it becomes
        // the label beside the standard pictures.
        if ((m_flags & UseIcons) && !picture.isNull()) {
            on = ZuiName::sprintf("%s.on.zui", picture.text());
            onFocus = ZuiName::sprintf("%s.on.focus.zui", picture.text());
            off = ZuiName::sprintf("%s.off.zui", picture.text());
            offFocus = ZuiName::sprintf("%s.off.focus.zui", picture.text());
        } else {
            b->text = new ZuiButton;
            b->text->setLabel(picture.isNull() ? "<null label name>" : picture.text());
            b->text->getPlug(ZuiPStyle)->set(0x40);
            b->text->fitToContent();
            b->text->getPlug(ZuiPFitW)->set(1);
            b->text->getPlug(ZuiPFitH)->set(1);
            holder->addChild(b->text);
            widest = std::max(widest, b->text->width());
        }
        // Off comes first and so is state 0; synchronize takes any other state as chosen.
        b->toggle->addState(off, offFocus, 1, ZuiName(), -1);
        b->toggle->addState(on, onFocus, 1, ZuiName(), -1);
        b->toggle->fitToContent();
        b->toggle->getPlug(ZuiPFitW)->set(1);
        b->toggle->getPlug(ZuiPFitH)->set(1);
        holder->fitContent();
        holder->getPlug(ZuiPFitW)->set(1);
        holder->getPlug(ZuiPFitH)->set(1);
    }
    // Must follow the last trial set above, or the plug would be left holding the last button's
    // value.
    plug->set(kept);
    // Label widths of 40 and 65 both become 85, so that the buttons line up. Picture buttons have
    // no text to size.
    for (auto& b : m_buttons)
        if (b->text) b->text->setSize(widest + 20, b->text->height());
    for (auto& b : m_buttons) {
        b->toggle->parentWidget()->fitToContent();
        // The first button's radio plug heads the group: the others connect to it, and so does the
        // row's own radio plug.
        if (b != m_buttons[0]) b->toggle->getPlug(ZuiPRadio)->connect(m_buttons[0]->toggle->getPlug(ZuiPRadio));
    }
    m_field = new ZuiTField(0, 0, 0);
    m_field->fitToContent();
    row->addChild(m_field);
    row->fitToContent();
    row->getPlug(ZuiPFitH)->set(1);
}

// Whether a button stands for the value: an empty value text stands for any; else its text
// equals the value's expression text or, when the plug that changed holds no expression, its
// value equals the value's by the plug's type (typed tells that such a test was made).
bool ZuiRadioPCtrl::matches(const Button& b, ZuiPlug* changed, bool& typed) {
    ZuiPlug* value = valuePlug();
    if (!value->isValid()) value->update();
    // A button with an empty value text accepts whatever reaches it. As synchronize takes the
    // first match, buttons after it are not lit by a value: with "1|One", "2|Two" and "|Other", a
    // value of 7 lights Other.
    if (b.name.isNull() || b.name == value->asExpr()) return true;
    if (changed->isExpression()) return false;
    // Catches equal numbers written differently: on a float plug the texts "1.0" and "1" differ,
    // yet both read as 1.
    typed = true;
    switch (m_type) {
    case ZuiPlug::IntType:
        return value->asInt() == b.value.i;
    case ZuiPlug::FloatType:
        return value->asFloat() == b.value.f;
    case ZuiPlug::DoubleType:
        return value->asDouble() == b.value.d;
    case ZuiPlug::StringType:
        return value->asString() == b.name;
    default:
        return false;
    }
}

void ZuiRadioPCtrl::synchronize(ZuiPlug* p) {
    if (m_flags & Syncing) return;
    m_flags |= Syncing;
    ZuiPlug* value = valuePlug();
    bool typed = false;
    if (p == radioPlug()) {
        // The first toggle that is on supplies the value; if none is on, the value stays as it
        // was.
        for (auto& b : m_buttons)
            if (b->toggle->state() != 0) {
                // The button's text is written, not its stored number, so that a button can also
                // stand for an expression.
                value->set(b->name);
                break;
            }
    } else {
        // Text from the field goes in as expression text; when the value plug itself changed there
        // is nothing to copy.
        if (p != value) value->set(p->asExpr());
        bool found = false;
        for (auto& b : m_buttons)
            if (matches(*b, p, typed)) {
                b->toggle->setState(1);
                found = true;
                break;
            }
        // No button stands for this value, so none may stay lit. Switching the first one on takes
        // the selection from whichever button had it; switching it off and clearing the group plug
        // then leaves no choice.
        if (!found && !m_buttons.empty()) {
            m_buttons[0]->toggle->setState(1);
            m_buttons[0]->toggle->setState(0);
            radioPlug()->set(0);
        }
    }
    // An untested value is read by its type first, so that it is evaluated.
    if (!typed) {
        if (isNumber(m_type))
            value->asDouble();
        else if (m_type == ZuiPlug::StringType)
            value->asString();
    }
    // Done on both paths and after the value has settled, so the field shows a clicked button's
    // text as well as typed input.
    exprFPlug()->set(value->asExpr());
    m_flags &= ~Syncing;
}

int ZuiRadioPCtrl::notify(ZuiPlug* p) {
    const bool lit = highlightLabel(p, m_label);
    if (p == valuePlug() || p == radioPlug() || p == exprFPlug()) synchronize(p);
    // The plugs exist before buildGUI makes the field, so a notification may find m_field still
    // null.
    if (!lit && m_field) m_field->getPlug(ZuiPError)->set(valuePlug()->hasError() ? 1 : 0);
    return ZuiTreeView::notify(p);
}

int ZuiRadioPCtrl::getNthColMinWidth(int n) {
    if (n != 2) return ZuxFrame::labelBoxMinWidth(n, m_label, m_box);
    int sum = 0;
    // Only the toggles count, not the texts beside them: three toggles 16 wide give 48.
    for (auto& b : m_buttons) sum += b->toggle->width();
    return sum;
}

void ZuiRadioPCtrl::setNthColWidth(int n, int w) {
    ZuxFrame::setLabelBoxWidth(n, w, m_label, m_box);
}
