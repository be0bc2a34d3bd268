// The plain widgets: buttons, toggles, menu entries and text fields, sized by the fixed
// font metrics (6 by 13 px a character, 20 by 20 px an image, a margin of 4).
#include "zuui.h"

#include "ZuiPlug.h"

#include <algorithm>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuiButton, "ZuiButton", ZuiWidget);
ZUI_DEFINE_NODE_CLASS(ZuiToggle, "ZuiToggle", ZuiButton);
ZUI_DEFINE_NODE_CLASS(ZuiMenuEntry, "ZuiMenuEntry", ZuiButton);
ZUI_DEFINE_NODE_CLASS(ZuiTField, "ZuiTField", ZuiWidget);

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

// An image and a label side by side, with the margin around them.
void contentSize(bool image, const char* label, int& w, int& h) {
    int tw, th;
    textSize(label, tw, th);
    const int iw = image ? int(ZuiImageSize) : 0;
    w = iw + (image && tw ? int(ZuiPad) : 0) + tw + 2 * ZuiPad;
    h = std::max(iw, th) + 2 * ZuiPad;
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
    const bool image = getNthPlug(ZuiPImage)->asString().text()[0] != 0;
    contentSize(image, getNthPlug(ZuiPLabel)->asString().text(), w, h);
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

ZuiToggle::ZuiToggle(bool sticky) : ZuiButton(false), m_sticky(sticky) {
    beginOwnPlugs();
    addProp("state", 0)->setNotify(1);
    addProp("radio", 0);
    addProp("expr", 0);
    addProp("displayOnly", 0);
    addProp("pressState", 0);
}

int ZuiToggle::addState(const ZuiName& img, const ZuiName& focus, int, const ZuiName& label, int) {
    m_states.push_back(State{img, focus, label});
    if (m_states.size() == 1) {
        if (!img.isNull()) getNthPlug(ZuiPImage)->set(img);
        if (!focus.isNull()) getNthPlug(ZuiPImage + 1)->set(focus);
        if (!label.isNull()) getNthPlug(ZuiPLabel)->set(label);
    }
    return int(m_states.size()) - 1;
}

int ZuiToggle::addState(const ZuiName& img, int, const ZuiName& label, int) {
    return addState(img, ZuiName(), 0, label, 0);
}

void ZuiToggle::preferredSize(int& w, int& h) {
    ZuiButton::preferredSize(w, h);
    for (const State& s : m_states) {
        int sw, sh;
        contentSize(!s.image.isNull() && s.image.text()[0], s.label.text(), sw, sh);
        w = std::max(w, sw);
        h = std::max(h, sh);
    }
}

// A click moves to the next state, wrapping, then calls the callback.
void ZuiToggle::activate(int state) {
    if (getNthPlug(ZuiPDisplayOnly)->asInt()) return;
    getNthPlug(ZuiPPressState)->set(state);
    const int n = std::max(stateCount(), 2);
    setState((this->state() + 1) % n);
    ZuiButton::activate(state);
}

// The image and label show the state, however it changed (a click, or the value the state
// shares with another plug).
int ZuiToggle::notify(ZuiPlug* p) {
    if (p == getNthPlug(ZuiPState) && m_sticky) {
        const int s = state();
        if (s >= 0 && size_t(s) < m_states.size()) {
            if (!m_states[size_t(s)].image.isNull()) getNthPlug(ZuiPImage)->set(m_states[size_t(s)].image);
            if (!m_states[size_t(s)].focus.isNull()) getNthPlug(ZuiPImage + 1)->set(m_states[size_t(s)].focus);
            if (!m_states[size_t(s)].label.isNull()) getNthPlug(ZuiPLabel)->set(m_states[size_t(s)].label);
        }
    }
    return ZuiButton::notify(p);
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
    addPropText("text", "");
    addProp("readOnly", 0);
    addReserved(2);
    addProp("error", 0);
}

void ZuiTField::preferredSize(int& w, int& h) {
    int tw, th;
    textSize(getNthPlug(ZuiPText)->asString().text(), tw, th);
    w = tw + 2 * xp;
    h = std::max(th, int(ZuiLineHeight)) + 2 * ZuiPad;
}
