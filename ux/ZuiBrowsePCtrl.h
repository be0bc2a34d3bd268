// The browse row (ZuiBrowsePCtrl): a file-name field with a folder button that opens the
// file browser in the mode of the hint "browse" (10 without one). The field shows the value
// with its control characters escaped (a tab as \t), and what is typed there is unescaped.
#pragma once

#include "zuui.h"

class ZuiBrowsePCtrl : public ZuiPCtrlBase {
public:
    ZUI_CLASS_NAME();
    ZuiBrowsePCtrl(ZuiNode* node, ZuiPlug* plug);
    static void buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug);
    // The folder button's callback: its data is the row.
    static void browseCB(void* row, int state);
    int notify(ZuiPlug* p) override;
    // Columns: 0 the label, 1 the folder button's box.
    int getNthColMinWidth(int n) override;
    void setNthColWidth(int n, int w) override;

    int mode() const { return m_mode; }
    ZuiPlug* valuePlug() const { return getPlug("value"); }
    ZuiPlug* textFieldPlug() const { return getPlug("textField"); }
    ZuiTField* field() const { return m_field; }
    ZuiButton* browseButton() const { return m_browse; }

private:
    int m_mode;
    int m_syncing = 0;
    ZuiButton* m_label;
    ZuiButton* m_browse;
    ZuiRowCol* m_box;
    ZuiTField* m_field;
};
