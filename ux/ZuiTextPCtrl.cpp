// The text row.
#include "ZuiTextPCtrl.h"

#include "ZuxFrame.h"

#include "ZuiPlug.h"

// Shows a plug's text on one line, behind two empty boxes that fill the places of the label and
// box columns. The constructor adds those boxes before the text, and setNthColWidth later widens
// or collapses them, which moves the text.
ZUI_DEFINE_CLASS_NAME(ZuiTextPCtrl, "ZuiTextPCtrl", ZuiTreeView);

ZuiTextPCtrl::ZuiTextPCtrl(ZuiNode*, ZuiPlug* plug) {
    m_align = ZuxFrame::hintInt(plug, ZuiName("textAlign"), 1);
    ZuiRowCol* row = titleRowCol();
    // The loop variable is a reference to the pointer, so each new box is stored in the member
    // array.
    for (ZuiRowCol*& s : m_spacers) {
        s = ZuxFrame::addBox(row);
        s->fitToContent();
    }
    m_text = new ZuiButton;
    // A text plug is shown as it follows; another plug's text as it is now.
    if (plug->getType() == ZuiPlug::StringType)
        m_text->getPlug(ZuiPLabel)->connect(plug);
    else
        m_text->setLabel(plug->asString().text());
    m_text->getPlug(ZuiPFitW)->set(1);
    m_text->fitToContent();
    m_text->getPlug(ZuiPStyle)->set(0x40);
    row->addChild(m_text);
    row->setSize(row->width(), m_text->height());
    row->getPlug(ZuiPFitH)->set(1);
}

void ZuiTextPCtrl::buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug) {
    out = new ZuiTextPCtrl(node, plug);
}

int ZuiTextPCtrl::notify(ZuiPlug* p) {
    highlightLabel(p, m_text);
    return ZuiTreeView::notify(p);
}

int ZuiTextPCtrl::getNthColMinWidth(int) {
    return 0;
}

void ZuiTextPCtrl::setNthColWidth(int n, int w) {
    // The test on n also keeps the index inside the two-element array. Column widths of 80 and 20
    // put 100 of spacer before the text; with m_align 0 both spacers shrink to 0.
    if (n == 0 || n == 1) ZuxFrame::setColumnWidth(m_spacers[n], m_align ? w : 0);
}
