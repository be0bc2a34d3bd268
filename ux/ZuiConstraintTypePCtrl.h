// The constraint-type row (ZuiConstraintTypePCtrl) of the Constraint node's "type": a bit word
// shown as four toggles with texts, "AOI" (1), "Threshold" (2), "Channel" (4), "Field" (8); a
// click sets or clears its bit and leaves the others.
#pragma once

#include "zuui.h"

class ZuiConstraintTypePCtrl : public ZuiPCtrlBase {
public:
    ZUI_CLASS_NAME();
    // Own plug names: "value" (tied to the edited plug), then one per toggle's state.
    static const ZuiName plugNames[5];

    ZuiConstraintTypePCtrl(ZuiNode* node, ZuiPlug* plug);
    static void buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug);
    void buildGUI(ZuiNode* node, ZuiPlug* plug);
    void buildLabel(const ZuiName& name);
    void buildToggle(ZuiToggle*& toggle, const ZuiName& name, ZuiPArray<ZuiRowCol>& rows,
                     ZuiPArray<ZuiButton>& buttons);
    // Gives the four texts the widest one's width and every toggle row a left margin.
    void resizeToggles(ZuiPArray<ZuiRowCol>& rows, ZuiPArray<ZuiButton>& buttons);
    void synchronize(ZuiPlug* p);
    int notify(ZuiPlug* p) override;
    // Columns: 0 the label, 1 the (empty) box, set only.
    int getNthColMinWidth(int n) override;
    void setNthColWidth(int n, int w) override;

    ZuiPlug* valuePlug() const { return getNthPlug(m_first); }
    ZuiPlug* aTogglePlug() const { return getNthPlug(m_first + 1); }
    ZuiPlug* tTogglePlug() const { return getNthPlug(m_first + 2); }
    ZuiPlug* cTogglePlug() const { return getNthPlug(m_first + 3); }
    ZuiPlug* fTogglePlug() const { return getNthPlug(m_first + 4); }
    ZuiToggle* toggle(int bit) const { return m_toggles[bit]; }

private:
    int m_first;
    int m_syncing = 0;
    ZuiButton* m_label = nullptr;
    ZuiToggle* m_toggles[4] = {};
    ZuiRowCol* m_box = nullptr;
};
