// The push-button row (ZuiButtonPCtrl): a button that flips an int plug between 0 and 1.
// Hints: "buttonLabel" (show the plug's name in the label), "buttonalign" (0 puts the button
// at the row's left edge), "buttonIcons" (up to four pictures "normal|focus|pressed|fourth").
#pragma once

#include "zuui.h"

class ZuiButtonPCtrl : public ZuiPCtrlBase {
public:
    ZUI_CLASS_NAME();
    ZuiButtonPCtrl(ZuiNode* node, ZuiPlug* plug);
    static void buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug);
    // The action button's callback: its data is the plug "value".
    static void buttonCallback(void* value, int state);
    int notify(ZuiPlug* p) override;
    // Columns: 0 the label, 1 the box (set only); both 0 with align 0.
    int getNthColMinWidth(int n) override;
    void setNthColWidth(int n, int w) override;

    ZuiPlug* valuePlug() const { return getPlug("value"); }
    ZuiButton* button() const { return m_button; }
    ZuiButton* label() const { return m_label; }

private:
    int m_align;
    ZuiButton* m_label;
    ZuiRowCol* m_box;
    ZuiButton* m_button;
};
