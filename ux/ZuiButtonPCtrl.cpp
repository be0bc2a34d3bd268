// The push-button row.
#include "ZuiButtonPCtrl.h"

#include "ZuxFrame.h"

#include "ZuiPlug.h"
#include "ZuiUIReg.h"

#include <string>

// Builds a row of label, box and button, where a press flips the row's int plug "value", which is
// tied to the plug the row was made for. The alignment hint is read once in the constructor and
// later decides both column-width methods.
ZUI_DEFINE_CLASS_NAME(ZuiButtonPCtrl, "ZuiButtonPCtrl", ZuiTreeView);

ZuiButtonPCtrl::ZuiButtonPCtrl(ZuiNode*, ZuiPlug* plug) {
    const int showLabel = ZuxFrame::hintInt(plug, ZuiName("buttonLabel"), 0);
    m_align = ZuxFrame::hintInt(plug, ZuiName("buttonalign"), 1);
    ZuiRowCol* row = titleRowCol();
    m_label = ZuxFrame::addLabel(row, showLabel ? plug->getName() : ZuiName());
    m_box = ZuxFrame::addBox(row);
    ZuiPlug* value = addPlug(ZuiName("value"), ZuiPlug::IntType, ZuiPlug::Input);
    value->setFlag(ZuiPlug::Forward, 1);
    ZuxFrame::tie(value, plug);

    m_button = new ZuiButton;
    m_button->setLabel(plug->getName().text());
    m_button->getPlug(ZuiPFitW)->set(1);
    m_button->fitToContent();
    // The callback receives the plug and not the row, so "value" has to exist before this line.
    m_button->setCallback(buttonCallback, value);
    const ZuiName icons = ZuiUIReg::ref(plug, ZuiName("buttonIcons"));
    if (icons.isNull()) {
        m_button->setLabel(plug->getName().text());
        m_button->getPlug(ZuiPStyle)->set(0x69);
    } else {
        // Up to four pieces from the left: normal, focus, pressed and fourth picture, each cut
        // before its last '{'; an empty piece leaves its picture unset but keeps its place.
        const std::string text = icons.text();
        size_t at = 0;
        // For "a{x}|b" the first bar is at 4: "a{x}" is cut to "a" for picture 0, then at becomes
        // 5 and "b" goes to picture 1.
        for (int i = 0; i < 4 && at < text.size(); i++) {
            const size_t bar = text.find('|', at);
            std::string piece = text.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
            const size_t brace = piece.rfind('{');
            if (brace != std::string::npos) piece.resize(brace);
            if (!piece.empty()) m_button->getPlug(ZuiPImage + i)->set(piece.c_str());
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        m_button->getPlug(ZuiPStyle)->set(1);
    }
    // Fitted again because the style and pictures were set after the first fit.
    m_button->fitToContent();
    row->addChild(m_button);
    row->setSize(row->width(), m_label->height());
    row->getPlug(ZuiPFitH)->set(1);
}

void ZuiButtonPCtrl::buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug) {
    out = new ZuiButtonPCtrl(node, plug);
}

void ZuiButtonPCtrl::buttonCallback(void* data, int) {
    // Any value other than 0 counts as on, so 5 becomes 0.
    if (ZuiPlug* value = static_cast<ZuiPlug*>(data)) value->set(value->asInt() == 0 ? 1 : 0);
    ZuiUpdater::cycleInteraction();
}

int ZuiButtonPCtrl::notify(ZuiPlug* p) {
    highlightLabel(p, m_label);
    return ZuiTreeView::notify(p);
}

int ZuiButtonPCtrl::getNthColMinWidth(int n) {
    return n == 0 && m_align != 0 ? ZuxFrame::columnWidth(m_label) : 0;
}

void ZuiButtonPCtrl::setNthColWidth(int n, int w) {
    // With align 0 the requested width is ignored and both columns collapse, which moves the
    // button to the left edge.
    if (n == 0) ZuxFrame::setColumnWidth(m_label, m_align ? w : 0);
    if (n == 1) ZuxFrame::setColumnWidth(m_box, m_align ? w : 0);
}
