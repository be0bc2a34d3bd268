// The text row (ZuiTextPCtrl): a line that shows the plug's text and follows it; with the
// hint "textAlign" 0 it starts at the row's left edge, else in the value column.
#pragma once

#include "zuui.h"

class ZuiTextPCtrl : public ZuiPCtrlBase {
public:
    ZUI_CLASS_NAME();
    ZuiTextPCtrl(ZuiNode* node, ZuiPlug* plug);
    static void buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug);
    int notify(ZuiPlug* p) override;
    // Columns 0 and 1 ask for nothing and take the two spacers' widths (0 with align 0).
    int getNthColMinWidth(int n) override;
    void setNthColWidth(int n, int w) override;
    ZuiButton* text() const { return m_text; }

private:
    int m_align;
    ZuiRowCol* m_spacers[2];
    ZuiButton* m_text;
};
