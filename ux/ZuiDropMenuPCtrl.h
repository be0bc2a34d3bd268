// The drop-menu row (ZuiDropMenuPCtrl): a drop-down menu of the choices of the hint
// "multiChoice" ("a|b|c"), whose chosen text is the plug's value; the hint "closeOnSelect"
// "1" closes the menu when a choice is made. The row is named after the plug ("mode_DropMenu").
#pragma once

#include "zuui.h"

class ZuiDropMenuPCtrl : public ZuiPCtrlBase {
public:
    ZUI_CLASS_NAME();
    explicit ZuiDropMenuPCtrl(ZuiPlug* plug);
    static void buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug);
    void buildGUI(ZuiPlug* plug);
    // Adds choices to the menu.
    void addEntry(const ZuiName& choices);
    // Columns: 0 the label, 1 the box.
    int getNthColMinWidth(int n) override;
    void setNthColWidth(int n, int w) override;
    ZuiDropMenu* menu() const { return m_menu; }

private:
    ZuiButton* m_label = nullptr;
    ZuiRowCol* m_box = nullptr;
    ZuiDropMenu* m_menu = nullptr;
};
