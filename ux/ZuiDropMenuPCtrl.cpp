// The drop-menu row.
#include "ZuiDropMenuPCtrl.h"

#include "ZuxFrame.h"

#include "ZuiPlug.h"
#include "ZuiUIReg.h"

// Ties the text of a drop-down menu to a plug, so that making a choice sets the plug. The
// constructor only builds and ties the widgets; buildPCtrl then names the row, fills the menu from
// the plug's hint and sets how it closes. A row made by the constructor alone therefore has no
// choices yet.
ZUI_DEFINE_CLASS_NAME(ZuiDropMenuPCtrl, "ZuiDropMenuPCtrl", ZuiRowCol);

ZuiDropMenuPCtrl::ZuiDropMenuPCtrl(ZuiPlug* plug) {
    buildGUI(plug);
    ZuiPlug* text = m_menu->textPlug();
    text->setFlag(ZuiPlug::Forward, 1);
    ZuxFrame::tie(text, plug);
}

void ZuiDropMenuPCtrl::buildPCtrl(ZuiWidget*& out, ZuiNode*, ZuiPlug* plug) {
    ZuiDropMenuPCtrl* row = new ZuiDropMenuPCtrl(plug);
    out = row;
    row->setName((plug->getName() + "_DropMenu").text());
    row->addEntry(ZuiUIReg::ref(plug, ZuiName("multiChoice")));
    // Only the text "1" sets the mark, on the menu and on each of its entries.
    const int close = ZuiUIReg::ref(plug, ZuiName("closeOnSelect")) == ZuiName("1") ? 1 : 0;
    row->m_menu->setCloseOnSelect(close);
    // Runs after addEntry, since the entries must exist to be marked. It ends at the first null
    // widget and passes over widgets that are not menu entries.
    for (int i = 0; ZuiWidget* w = row->m_menu->getPopup()->widgetAt(i); i++)
        if (ZuiMenuEntry* e = dynamic_cast<ZuiMenuEntry*>(w)) e->setCloseOnSelect(close);
}

void ZuiDropMenuPCtrl::buildGUI(ZuiPlug* plug) {
    ZuiRowCol* row = titleRowCol();
    m_label = ZuxFrame::addLabel(row, plug->getName());
    m_box = ZuxFrame::addBox(row);
    m_menu = new ZuiDropMenu;
    row->addChild(m_menu);
    row->fitToContent();
    row->getPlug(ZuiPFitH)->set(1);
}

void ZuiDropMenuPCtrl::addEntry(const ZuiName& choices) {
    m_menu->addEntry(choices);
    // Fitted again after each addition, because the new choices can change the size the menu
    // needs.
    m_menu->fitToContent();
}

int ZuiDropMenuPCtrl::getNthColMinWidth(int n) {
    return ZuxFrame::labelBoxMinWidth(n, m_label, m_box);
}

void ZuiDropMenuPCtrl::setNthColWidth(int n, int w) {
    ZuxFrame::setLabelBoxWidth(n, w, m_label, m_box);
}
