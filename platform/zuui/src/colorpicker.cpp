// The colour picker: a title naming the row being edited, the colour's swatch, and a line per
// channel (red, green, blue, alpha) with its slider and its typed value. The picker's channel
// plugs take their values from the edited swatch's colour plugs, which the row ties to its
// node: a slider drag or a typed value sets the shared value, and the node's changes come
// back as notifications.
#include "zuui.h"
#include "zuui_panels.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiColorPicker, "ZuiColorPicker", ZuiRowCol);

namespace {

const char* const channelNames[4] = {"red", "green", "blue", "alpha"};
const char* const noRow = "Switch on a colour swatch of a parameter panel to edit its colour here";

ZuiPlug* pickerSetting() {
    return ZuiGlobals::ref(ZuiName("gui._globalColorPicker"), ZuiPlug::PointerType, 1);
}

ZuiButton* label(const char* text) {
    ZuiButton* b = new ZuiButton;
    b->getPlug(ZuiPPress)->set(0);
    b->setLabel(text);
    b->fitToContent();
    return b;
}

// The swatch's colour plug of a channel.
ZuiPlug* swatchPlug(ZuiColorToggle* s, int c) {
    static const int own[4] = {ZuiColorToggle::Red, ZuiColorToggle::Green, ZuiColorToggle::Blue,
                               ZuiColorToggle::Alpha};
    return s->getNthPlug(s->ownPlug(own[c]));
}

// What a row's swatch stands for: the row's name (its plug's), else the swatch's label.
std::string rowName(ZuiColorToggle* s) {
    for (ZuiNode* n = s->getParent(); n; n = n->getParent())
        if (ZuiPCtrlBase* row = dynamic_cast<ZuiPCtrlBase*>(n))
            if (const char* name = row->getWidgetName().text())
                if (*name) return name;
    const char* l = s->getNthPlug(s->ownPlug(ZuiColorToggle::Label))->asString().text();
    return l && *l ? l : "the row chosen";
}

} // namespace

ZuiColorPicker::ZuiColorPicker() : ZuiRowCol(0) {
    beginOwnPlugs();
    for (int c = 0; c < 4; c++) addProp(channelNames[c], c == Alpha ? 1.0f : 0.0f)->setNotify(1);
    for (int c = 0; c < 4; c++) {
        m_texts[c] = addPlug(ZuiName::sprintf("%sText", channelNames[c]), ZuiPlug::StringType, ZuiPlug::Input);
        m_texts[c]->setNotify(1);
    }
    getPlug(ZuiPSpacing)->set(4);
    getPlug(ZuiPMargin)->set(4);
    m_title = label(noRow);
    m_title->getPlug(ZuiPFitW)->set(0);
    addChild(m_title);
    for (int c = 0; c < 4; c++) {
        ZuiRowCol* row = new ZuiRowCol(1);
        row->getPlug(ZuiPFitH)->set(1);
        row->getPlug(ZuiPSpacing)->set(4);
        ZuiButton* name = label(channelNames[c]);
        name->setSize(6 * ZuiCharWidth + 2 * ZuiPad, name->height());
        name->getPlug(ZuiPFitW)->set(1);
        row->addChild(name);
        m_sliders[c] = new ZuiSlider;
        m_sliders[c]->fitToContent();
        m_sliders[c]->minPlug()->set(0.0f);
        m_sliders[c]->maxPlug()->set(1.0f);
        m_sliders[c]->valuePlug()->connect(channel(c));
        row->addChild(m_sliders[c]);
        m_fields[c] = new ZuiTField(0, 0, 0);
        m_fields[c]->setSize(12 * ZuiCharWidth + 2 * ZuiPad, ZuiLineHeight + 2 * ZuiPad);
        m_fields[c]->setHelp(("The " + std::string(channelNames[c]) +
                              " value: type a number with the pointer here, then Return")
                                 .c_str());
        m_texts[c]->connect(m_fields[c]->getPlug(ZuiPText));
        row->addChild(m_fields[c]);
        row->setSize(row->width(), m_fields[c]->height());
        m_rows[c] = row;
        addChild(row);
        showValue(c);
    }
    m_rows[Alpha]->setVisible(0);
    if (!pickerSetting()->asPtr()) pickerSetting()->set(static_cast<void*>(static_cast<ZuiWidget*>(this)));
}

ZuiColorPicker::~ZuiColorPicker() {
    if (pickerSetting()->asPtr() == static_cast<void*>(static_cast<ZuiWidget*>(this)))
        pickerSetting()->set(static_cast<void*>(nullptr));
}

ZuiColorPicker* ZuiColorPicker::current() {
    ZuiWidget* w = static_cast<ZuiWidget*>(pickerSetting()->asPtr());
    return ZuiWidget::isLive(w) ? dynamic_cast<ZuiColorPicker*>(w) : nullptr;
}

ZuiColorToggle* ZuiColorPicker::editing() {
    if (m_target && !ZuiWidget::isLive(m_target)) m_target = nullptr;
    return m_target;
}

void ZuiColorPicker::edit(ZuiColorToggle* swatch) {
    if (swatch && !ZuiWidget::isLive(swatch)) swatch = nullptr;
    m_target = swatch;
    m_syncing++;
    for (int c = 0; c < 4; c++) channel(c)->connect(nullptr);
    // Alpha when the row gives its swatch one (the swatch's own alpha is tied to nothing).
    bool alpha = false;
    if (swatch) {
        ZuiPlug* a = swatchPlug(swatch, Alpha);
        alpha = a->getInput() != nullptr || a->getOutput() != nullptr;
        for (int c = 0; c < 4; c++)
            if (c != Alpha || alpha) channel(c)->connect(swatchPlug(swatch, c));
    }
    if (!alpha) channel(Alpha)->set(1.0f);
    m_syncing--;
    m_rows[Alpha]->setVisible(alpha ? 1 : 0);
    m_title->setLabel(swatch ? ("Color of " + rowName(swatch)).c_str() : noRow);
    for (int c = 0; c < 4; c++) showValue(c);
    layout();
    damage();
}

void ZuiColorPicker::showValue(int c) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(channel(c)->asFloat()));
    m_syncing++;
    m_fields[c]->setText(b);
    m_syncing--;
    m_fields[c]->damage();
    m_sliders[c]->damage();
}

bool ZuiColorPicker::takeText(int c) {
    const std::string text = m_fields[c]->text().text() ? m_fields[c]->text().text() : "";
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    const bool number = !text.empty() && end && *end == '\0' && std::isfinite(v);
    if (number) channel(c)->set(float(v));
    showValue(c);
    return number;
}

int ZuiColorPicker::notify(ZuiPlug* p) {
    for (int c = 0; c < 4; c++) {
        if (p == channel(c)) {
            showValue(c);
            return 1;
        }
        if (p == m_texts[c]) {
            // Text set from outside the picker (a driver, a test) is taken at once.
            if (!m_syncing) takeText(c);
            return 1;
        }
    }
    return ZuiRowCol::notify(p);
}

// Keys with the pointer over a value's field: digits, '.', '-', 'e' and BackSpace edit it,
// Return takes it, Escape shows the value again.
int ZuiColorPicker::event(ZuiMsg* msg) {
    if (msg->type != ZuiMsg::KeyPress || !ZuiEvSrc::theEvSrc) return ZuiRowCol::event(msg);
    int px, py;
    ZuiEvSrc::theEvSrc->pointer(px, py);
    for (int c = 0; c < 4; c++) {
        ZuiTField* f = m_fields[c];
        if (!m_rows[c]->isVisible() || !f->containsScreenPoint(px, py)) continue;
        const int k = msg->key();
        std::string t = f->text().text() ? f->text().text() : "";
        if (k == ZuiKeyReturn || k == ZuiKeyKPEnter) {
            takeText(c);
        } else if (k == ZuiKeyEscape) {
            showValue(c);
        } else {
            if (k == ZuiKeyBackSpace && !t.empty())
                t.pop_back();
            else if ((k >= '0' && k <= '9') || k == '.' || k == '-' || k == '+' || k == 'e' || k == 'E')
                t += char(k);
            else
                return 1;
            m_syncing++;
            f->setText(t.c_str());
            m_syncing--;
            f->damage();
        }
        return 1;
    }
    return ZuiRowCol::event(msg);
}
