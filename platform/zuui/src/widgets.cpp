// The plain widgets: buttons, toggles (with their radio groups), menu entries, text fields,
// sliders, colour swatches and animation buttons, sized by the fixed font metrics (6 by 13 px
// a character, 20 by 20 px an image, a margin of 4).
#include "zuui.h"

#include "look.h"

#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"

#include <algorithm>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuiButton, "ZuiButton", ZuiWidget);
ZUI_DEFINE_NODE_CLASS(ZuiToggle, "ZuiToggle", ZuiButton);
ZUI_DEFINE_NODE_CLASS(ZuiMenuEntry, "ZuiMenuEntry", ZuiButton);
ZUI_DEFINE_NODE_CLASS(ZuiTField, "ZuiTField", ZuiWidget);
ZUI_DEFINE_NODE_CLASS(ZuiSlider, "ZuiSlider", ZuiWidget);
ZUI_DEFINE_NODE_CLASS(ZuiTimeToggle, "ZuiTimeToggle", ZuiToggle);
ZUI_DEFINE_NODE_CLASS(ZuiColorToggle, "ZuiColorToggle", ZuiToggle);

int ZuiTField::xp = 4;

namespace {

// The size of a text in the fixed font: the longest line and the number of lines.
void textSize(const char* s, int& w, int& h) {
    w = 0;
    h = 0;
    if (!s || !*s) return;
    int lines = 1, col = 0, longest = 0;
    for (; *s; s++) {
        if (*s == '\n') {
            lines++;
            col = 0;
        } else {
            longest = std::max(longest, ++col);
        }
    }
    w = longest * ZuiCharWidth;
    h = lines * ZuiLineHeight;
}

// The label, or the word shown for an image that cannot be drawn (as tall as the image),
// with the margin around it.
void contentSize(const char* image, const char* label, int& w, int& h) {
    int tw, th;
    const std::string word = label && *label ? std::string(label) : zuiImageWord(image);
    textSize(word.c_str(), tw, th);
    const int ih = image && *image ? int(ZuiImageSize) : 0;
    w = tw + 2 * ZuiPad;
    h = std::max(ih, th) + 2 * ZuiPad;
}

} // namespace

// ---------------------------------------------------------------------------------------
// ZuiButton

ZuiButton::ZuiButton() : ZuiButton(true) {}

ZuiButton::ZuiButton(bool plain) : m_plain(plain) {
    beginOwnPlugs();
    addProp("style", 0);
    addPropText("label", "");
    addPropText("image", "");
    addPropText("focusImage", "");
    addPropText("pressedImage", "");
    addPropText("inactiveImage", "");
    if (plain) {
        addProp("press", 1);
        addProp("textColor", 0xffffff);
        addProp("active", 1);
    }
    setPropDefault(ZuiPFitW, 1);
    setPropDefault(ZuiPFitH, 1);
}

void ZuiButton::setImages(const char* normal, const char* focus, const char* pressed,
                          const char* inactive) {
    const char* images[] = {normal, focus, pressed, inactive};
    for (int i = 0; i < 4; i++)
        if (images[i]) getNthPlug(ZuiPImage + i)->set(images[i]);
}

void ZuiButton::setActive(bool on) {
    if (m_plain) getNthPlug(ZuiPActive)->set(on ? 1 : 0);
}

bool ZuiButton::isActive() {
    return !m_plain || getNthPlug(ZuiPActive)->asInt() != 0;
}

void ZuiButton::preferredSize(int& w, int& h) {
    contentSize(getNthPlug(ZuiPImage)->asString().text(), getNthPlug(ZuiPLabel)->asString().text(), w, h);
}

void ZuiButton::activate(int state) {
    if (m_plain && (getNthPlug(ZuiPPress)->asInt() == 0 || !isActive())) return;
    if (m_callback) m_callback(m_data, callbackState(state));
}

// A left press arms the button; the release over it activates it.
int ZuiButton::event(ZuiMsg* msg) {
    if (msg->type == ZuiMsg::ButtonPress && msg->button() == 0) {
        m_armed = true;
        return 1;
    }
    if (msg->type == ZuiMsg::ButtonRelease && msg->button() == 0 && m_armed) {
        m_armed = false;
        if (msg->x >= 0 && msg->x < width() && msg->y >= 0 && msg->y < height()) activate(msg->state);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// ZuiToggle

ZuiToggle::ZuiToggle(bool on) : ZuiButton(false) {
    beginOwnPlugs();
    addProp("state", 0)->setNotify(1);
    addProp("radio", 0)->setNotify(1);
    addProp("expr", 0);
    addProp("displayOnly", 0);
    addProp("pressState", 0);
    if (on) setState(1);
}

int ZuiToggle::addState(const ZuiName& img, const ZuiName& focus, int, const ZuiName& label, int) {
    m_states.push_back(State{img, focus, label});
    if (int(m_states.size()) - 1 == state()) showState();
    return int(m_states.size()) - 1;
}

int ZuiToggle::addState(const ZuiName& img, int, const ZuiName& label, int) {
    return addState(img, ZuiName(), 0, label, 0);
}

void ZuiToggle::preferredSize(int& w, int& h) {
    ZuiButton::preferredSize(w, h);
    for (const State& s : m_states) {
        int sw, sh;
        contentSize(s.image.text(), s.label.text(), sw, sh);
        w = std::max(w, sw);
        h = std::max(h, sh);
    }
}

// A click moves to the next state, wrapping, then calls the callback. A member of a radio
// group that is on stays on.
void ZuiToggle::activate(int state) {
    if (getNthPlug(ZuiPDisplayOnly)->asInt()) return;
    getNthPlug(ZuiPPressState)->set(state);
    if (!(inRadioGroup() && this->state() != 0)) {
        // A toggle without states of its own switches between 0 and 1.
        const int n = stateCount() > 0 ? stateCount() : 2;
        setState((this->state() + 1) % n);
    }
    ZuiButton::activate(state);
}

// The image and label show the state, however it changed (a click, or the value the state
// shares with another plug).
int ZuiToggle::notify(ZuiPlug* p) {
    if (p == getNthPlug(ZuiPState)) {
        showState();
        radioStateChanged();
    } else if (p == getNthPlug(ZuiPRadio)) {
        radioValueChanged();
    }
    return ZuiButton::notify(p);
}

// The state's pictures (an image state's focus picture, none for a one-image state) and its
// label, when it has one.
void ZuiToggle::showState() {
    const int s = state();
    if (s < 0 || size_t(s) >= m_states.size()) return;
    const State& st = m_states[size_t(s)];
    if (!st.image.isNull() || !st.focus.isNull()) {
        getNthPlug(ZuiPImage)->set(st.image);
        getNthPlug(ZuiPImage + 1)->set(st.focus);
    }
    if (!st.label.isNull()) getNthPlug(ZuiPLabel)->set(st.label);
}

// ---------------------------------------------------------------------------------------
// Radio groups: toggles whose radio plugs (23) are connected share one value, the id of the
// member that is on (0 when none is). The ids count the members from 1 in the order they
// joined: the plug the others take their value from first.

bool ZuiToggle::inRadioGroup() const {
    const ZuiPlug* r = getNthPlug(ZuiPRadio);
    return r->getInput() || r->hasOutput();
}

namespace {

// The plugs sharing a radio value, from the one without input, each followed by the plugs
// that take their value from it in the order they were connected.
void radioMembers(ZuiPlug* p, std::vector<ZuiToggle*>& out, int depth) {
    if (depth > 64) return;
    ZuiToggle* t = dynamic_cast<ZuiToggle*>(p->getOwner());
    if (t && t->getNthPlug(ZuiPRadio) == p) out.push_back(t);
    std::vector<ZuiPlug*> outputs;
    for (ZuiPlug* o = p->getOutput(); o; o = o->getNextOutput()) outputs.push_back(o);
    for (size_t i = outputs.size(); i-- > 0;) radioMembers(outputs[i], out, depth + 1);
}

} // namespace

int ZuiToggle::radioId() {
    ZuiPlug* root = getNthPlug(ZuiPRadio);
    for (int n = 0; root->getInput() && n < 64; n++) root = root->getInput();
    std::vector<ZuiToggle*> members;
    radioMembers(root, members, 0);
    for (size_t i = 0; i < members.size(); i++)
        if (members[i] == this) return int(i) + 1;
    return 0;
}

void ZuiToggle::radioStateChanged() {
    if (!inRadioGroup()) return;
    ZuiPlug* radio = getNthPlug(ZuiPRadio);
    const int id = radioId(), shared = radio->asInt();
    if (state() != 0 && shared != id)
        radio->set(id);
    else if (state() == 0 && shared == id)
        radio->set(0);
}

void ZuiToggle::radioValueChanged() {
    if (!inRadioGroup()) return;
    const int id = radioId(), shared = getNthPlug(ZuiPRadio)->asInt();
    if (shared == id && state() == 0)
        setState(1);
    else if (shared != id && state() != 0)
        setState(0);
}

// ---------------------------------------------------------------------------------------
// ZuiMenuEntry

ZuiMenuEntry::ZuiMenuEntry(int entry) : m_entry(entry) {}

// An entry with a popup shows it; one with a callback calls it.
void ZuiMenuEntry::activate(int state) {
    if (m_popup) {
        popup();
        return;
    }
    if (m_fn) m_fn(m_d1, m_d2, callbackState(state));
}

void ZuiMenuEntry::addRecursiveEntry(ZuiMenuEntry* menu, ZuiWidget* entry) {
    if (!menu || !entry) return;
    if (!menu->m_popup) menu->m_popup = new ZuiRowCol;
    menu->m_popup->addChild(entry);
}

void ZuiMenuEntry::popup() {
    if (!m_popup) return;
    if (!ZuiWidget::isLive(m_popupWin)) {
        m_popupWin = new ZuiWin;
        m_popupWin->setTitle(label().text());
        m_popupWin->getPlug(ZuiPBorder)->set(0);
    }
    if (m_popup->getParent() != m_popupWin) m_popupWin->addChild(m_popup);
    m_popup->setVisible(1);
    int w, h;
    m_popup->preferredSize(w, h);
    int sx, sy;
    screenPosition(sx, sy);
    m_popupWin->setGeometry(sx, sy, w, h);
    m_popupWin->layout();
    if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->addNow(m_popupWin);
    m_popupWin->pop();
}

// ---------------------------------------------------------------------------------------
// ZuiTField

ZuiTField::ZuiTField(int, int, int) {
    beginOwnPlugs();
    addPropText("text", "")->setNotify(1);
    addProp("readOnly", 0)->setNotify(1);
    addReserved(2);
    addProp("error", 0)->setNotify(1);
}

int ZuiTField::notify(ZuiPlug* p) {
    if (p == getNthPlug(ZuiPText) || p == getNthPlug(ZuiPReadOnly) || p == getNthPlug(ZuiPError))
        damage();
    return ZuiWidget::notify(p);
}

void ZuiTField::preferredSize(int& w, int& h) {
    int tw, th;
    textSize(getNthPlug(ZuiPText)->asString().text(), tw, th);
    w = tw + 2 * xp;
    h = std::max(th, int(ZuiLineHeight)) + 2 * ZuiPad;
}

namespace {

ZuiTField* editedField = nullptr;

// The character a key puts in a field: a printable one, or the keypad's digits and signs.
int typedChar(int key) {
    if (key >= 32 && key < 127) return key;
    if (key >= 0xffb0 && key <= 0xffb9) return '0' + (key - 0xffb0);
    switch (key) {
    case 0xffaa:
        return '*';
    case ZuiKeyKPAdd:
        return '+';
    case 0xffac:
        return ',';
    case ZuiKeyKPSubtract:
        return '-';
    case 0xffae:
        return '.';
    case 0xffaf:
        return '/';
    default:
        return 0;
    }
}

} // namespace

ZuiTField::~ZuiTField() {
    if (editedField == this) editedField = nullptr;
}

ZuiTField* ZuiTField::editing() {
    return editedField && isLive(editedField) ? editedField : nullptr;
}

void ZuiTField::beginEdit(int x) {
    if (editedField != this) {
        if (ZuiTField* other = editing()) other->endEdit(true);
        editedField = this;
        const char* t = text().text();
        m_edit = t ? t : "";
        m_first = 0;
    }
    const int at = m_first + (x - xp + ZuiCharWidth / 2) / ZuiCharWidth;
    m_caret = std::max(0, std::min(int(m_edit.size()), at));
    keepCaretShown();
    damage();
}

void ZuiTField::endEdit(bool take) {
    if (editedField != this) return;
    editedField = nullptr;
    damage();
    // Setting the text may rebuild what shows the field: nothing of it is used afterwards.
    if (take) setText(m_edit.c_str());
}

void ZuiTField::keepCaretShown() {
    const int fits = std::max(1, (width() - 2 * xp) / ZuiCharWidth);
    if (m_caret < m_first) m_first = m_caret;
    if (m_caret > m_first + fits - 1) m_first = m_caret - fits + 1;
    m_first = std::max(0, std::min(m_first, int(m_edit.size())));
}

bool ZuiTField::leftPress(int x) {
    if (!personEdits || getNthPlug(ZuiPReadOnly)->asInt() != 0) return false;
    beginEdit(x);
    return true;
}

int ZuiTField::event(ZuiMsg* msg) {
    if (!msg->isKey() || editedField != this) return 0;
    // Keys with Control or Alt are the window's shortcuts, not text.
    if (msg->state & (ZuiControlMask | ZuiMod1Mask)) return 0;
    if (msg->type == ZuiMsg::KeyRelease) return 1;
    const int k = msg->key();
    switch (k) {
    case ZuiKeyReturn:
    case ZuiKeyKPEnter:
    case ZuiKeyTab:
        endEdit(true);
        return 1;
    case ZuiKeyEscape:
        endEdit(false);
        return 1;
    case ZuiKeyBackSpace:
        if (m_caret > 0) m_edit.erase(size_t(--m_caret), 1);
        break;
    case ZuiKeyDelete:
        if (m_caret < int(m_edit.size())) m_edit.erase(size_t(m_caret), 1);
        break;
    case ZuiKeyLeft:
        m_caret = std::max(0, m_caret - 1);
        break;
    case ZuiKeyRight:
        m_caret = std::min(int(m_edit.size()), m_caret + 1);
        break;
    case ZuiKeyHome:
        m_caret = 0;
        break;
    case ZuiKeyEnd:
        m_caret = int(m_edit.size());
        break;
    default:
        if (const int c = typedChar(k)) m_edit.insert(size_t(m_caret++), 1, char(c));
        break;
    }
    keepCaretShown();
    damage();
    return 1;
}

// ---------------------------------------------------------------------------------------
// ZuiSlider

ZuiSlider::ZuiSlider() {
    beginOwnPlugs();
    addProp("value", 0.0f)->setNotify(1);
    addProp("min", 0.0f)->setNotify(1);
    addProp("max", 1.0f)->setNotify(1);
    addProp("fineStep", 0.0f);
    addProp("coarseStep", 0.0f);
    setPropDefault(ZuiPFitW, 1);
    setPropDefault(ZuiPFitH, 1);
}

int ZuiSlider::notify(ZuiPlug* p) {
    if (p == valuePlug() || p == minPlug() || p == maxPlug()) damage();
    return ZuiWidget::notify(p);
}

void ZuiSlider::setSteps(float fine, float coarse) {
    getNthPlug(ownPlug(3))->set(fine);
    getNthPlug(ownPlug(4))->set(coarse);
}

void ZuiSlider::preferredSize(int& w, int& h) {
    w = Width;
    h = ZuiLineHeight + 2 * ZuiPad;
}

float ZuiSlider::valueAt(int x) {
    const float lo = minPlug()->asFloat(), hi = maxPlug()->asFloat();
    const int span = std::max(1, width() - 1);
    float v = lo + (hi - lo) * float(std::min(std::max(x, 0), span)) / float(span);
    const float step = getNthPlug(ownPlug(3))->asFloat();
    if (step > 0) v = lo + step * float(int((v - lo) / step + 0.5f));
    return std::min(std::max(v, std::min(lo, hi)), std::max(lo, hi));
}

// A left press, and motion after it, set the value from the pointer.
int ZuiSlider::event(ZuiMsg* msg) {
    const bool left = msg->button() == 0;
    if (msg->type == ZuiMsg::ButtonPress && left) {
        m_dragging = true;
    } else if (msg->type == ZuiMsg::ButtonRelease && left) {
        m_dragging = false;
        return 1;
    } else if (msg->type != ZuiMsg::Motion || !m_dragging) {
        return 0;
    }
    valuePlug()->set(valueAt(msg->x));
    return 1;
}

// ---------------------------------------------------------------------------------------
// ZuiTimeToggle

ZuiTimeToggle::ZuiTimeToggle(ZuiPlug* plug) {
    beginOwnPlugs();
    addPropPtr("plug", false)->set(static_cast<void*>(plug));
    addState(ZuiName("ux/time.off.zui"), ZuiName("ux/time.off.focus.zui"), 1, ZuiName(), -1);
    addState(ZuiName("ux/time.on.zui"), ZuiName("ux/time.on.focus.zui"), 1, ZuiName(), -1);
    setHelp("Animate the parameter");
    refresh();
}

void ZuiTimeToggle::refresh() {
    ZuiPlug* p = animated();
    ZuiCurve* curve = p ? ZuiCurveManager::getCurve(p, 0) : nullptr;
    setState(curve && curve->isCurve() ? 1 : 0);
}

void ZuiTimeToggle::activate(int state) {
    if (getNthPlug(ZuiPDisplayOnly)->asInt()) return;
    getNthPlug(ZuiPPressState)->set(state);
    if (ZuiPlug* p = animated()) {
        if (this->state() == 0) {
            const float now = ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 1)->asFloat();
            p->setKey(now, p->asDouble(), 2 | 8);
        } else {
            p->set(p->asDouble());
            if (ZuiCurveManager* m = ZuiCurveManager::get()) m->removeCurve(p);
        }
    }
    refresh();
    ZuiButton::activate(state);
}

// ---------------------------------------------------------------------------------------
// ZuiColorToggle

ZuiColorToggle::ZuiColorToggle(const ZuiName& label, int, int, int) {
    beginOwnPlugs();
    addReserved(2);
    addPropText("swatchLabel", "");
    addReserved(1);
    addProp("red", 0.0f);
    addProp("green", 0.0f);
    addProp("blue", 0.0f);
    addProp("alpha", 1.0f);
    addReserved(3);
    addProp("option", 0);
    if (!label.isNull()) getNthPlug(ownPlug(Label))->set(label);
}

int ZuiColorToggle::notify(ZuiPlug* p) {
    const int r = ZuiToggle::notify(p);
    if (p == getNthPlug(ZuiPState) && state() != 0) {
        // The picker's own swatch shows its colour; it picks nothing.
        bool inPicker = false;
        for (ZuiNode* n = getParent(); n && !inPicker; n = n->getParent()) inPicker = dynamic_cast<ZuiColorPicker*>(n);
        if (!inPicker)
            if (ZuiColorPicker* picker = ZuiColorPicker::current()) picker->edit(this);
    }
    return r;
}

void ZuiColorToggle::preferredSize(int& w, int& h) {
    // The swatch (as large as an image) and the label beside it.
    int tw, th;
    textSize(getNthPlug(ownPlug(Label))->asString().text(), tw, th);
    w = ZuiImageSize + (tw ? int(ZuiPad) : 0) + tw + 2 * ZuiPad;
    h = std::max(int(ZuiImageSize), th) + 2 * ZuiPad;
}

// ---------------------------------------------------------------------------------------
// ZuiDropMenu

namespace {

void chooseEntry(void* menu, void* entry, int) {
    static_cast<ZuiDropMenu*>(menu)->choose(static_cast<ZuiMenuEntry*>(entry));
}

} // namespace

ZuiDropMenu::ZuiDropMenu() {
    beginOwnPlugs();
    addPropText("text", "");
    setPropDefault(ZuiPFitW, 1);
    setPropDefault(ZuiPFitH, 1);
    // The menu pops up through a hidden entry of its own, which holds the column of choices.
    m_opener = new ZuiMenuEntry(0);
    m_opener->setVisible(0);
    m_items = new ZuiRowCol;
    m_items->setVisible(0);
    m_opener->addChild(m_items);
    m_opener->setPopup(m_items);
    addChild(m_opener);
}

void ZuiDropMenu::addEntry(const ZuiName& choices) {
    const char* s = choices.text();
    while (true) {
        const char* bar = std::strchr(s, '|');
        const ZuiName choice = ZuiName::getString(s, unsigned(bar ? bar - s : std::strlen(s)));
        if (!choice.isNull()) {
            ZuiMenuEntry* e = new ZuiMenuEntry(m_items->widgetCount());
            e->setLabel(choice.text());
            e->setCloseOnSelect(m_closeOnSelect);
            e->setCallback(chooseEntry, this, e);
            m_items->addChild(e);
        }
        if (!bar) break;
        s = bar + 1;
    }
}

void ZuiDropMenu::open() {
    if (m_items->widgetCount() == 0) return;
    m_opener->popup();
    // Below the menu: the column's top at the menu's bottom.
    if (ZuiWin* win = m_opener->popupWindow()) {
        int sx, sy;
        screenPosition(sx, sy);
        win->setPosition(sx, sy - win->height());
    }
}

void ZuiDropMenu::choose(ZuiMenuEntry* entry) {
    textPlug()->set(entry->label());
    if (entry->closeOnSelect())
        if (ZuiWin* win = m_opener->popupWindow())
            if (ZuiWidget::isLive(win)) win->unmap();
}

void ZuiDropMenu::preferredSize(int& w, int& h) {
    contentSize(nullptr, textPlug()->asString().text(), w, h);
    for (int i = 0; ZuiWidget* e = m_items->widgetAt(i); i++) {
        int ew, eh;
        e->preferredSize(ew, eh);
        w = std::max(w, ew);
    }
    w += ZuiImageSize / 2; // the arrow
}

int ZuiDropMenu::event(ZuiMsg* msg) {
    if (msg->type != ZuiMsg::ButtonPress || msg->button() != 0) return 0;
    open();
    return 1;
}

ZUI_DEFINE_NODE_CLASS(ZuiDropMenu, "ZuiDropMenu", ZuiWidget);
ZUI_DEFINE_NODE_CLASS(ZuiTrackTField, "ZuiTrackTField", ZuiTField);
ZUI_DEFINE_NODE_CLASS(ZuiPCtrlButton, "ZuiPCtrlButton", ZuiButton);
