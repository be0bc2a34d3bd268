// The track row (ZuiTrackPCtrl) of a tracker's panel: the track's name button, its colour
// swatch, its visibility toggle and a field that renames it. The edited plug is the track's
// name plug; the track's other plugs on the node are the name followed by "Visible", "Red",
// "Green" and "Blue". A new name may hold no blank (each becomes '_'); a '.' is replaced by
// '_' when the user agrees.
#pragma once

#include "zuui.h"

class ZuiTrackPCtrl : public ZuiPCtrlBase {
public:
    ZUI_CLASS_NAME();
    // Own plug names, in order (the eighth is not used).
    static const ZuiName plugnames[8];

    ZuiTrackPCtrl(ZuiNode* node, ZuiPlug* plug);
    static void buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug);
    int notify(ZuiPlug* p) override;
    // Columns: 0 the label, 1 the box of the swatch and the visibility toggle.
    int getNthColMinWidth(int n) override;
    void setNthColWidth(int n, int w) override;

    ZuiPlug* visiblePlug() const { return getNthPlug(m_first); }
    ZuiPlug* enablePlug() const { return getNthPlug(m_first + 1); }
    ZuiPlug* redPlug() const { return getNthPlug(m_first + 2); }
    ZuiPlug* greenPlug() const { return getNthPlug(m_first + 3); }
    ZuiPlug* bluePlug() const { return getNthPlug(m_first + 4); }
    ZuiPlug* pPlug() const { return getNthPlug(m_first + 5); }
    ZuiPlug* tfPlug() const { return getNthPlug(m_first + 6); }
    ZuiNode* pNode() const { return m_node; }
    ZuiColorToggle* getColorToggle() const { return m_swatch; }
    ZuiToggle* visibilityToggle() const { return m_visToggle; }
    ZuiTrackTField* field() const { return m_field; }
    ZuiPCtrlButton* label() const { return m_label; }

private:
    // A new name typed: with '.' replaced by '_' when the user agrees, blanks by '_'.
    void rename();
    int m_first;
    int m_syncing = 0;
    ZuiPCtrlButton* m_label;
    ZuiTrackTField* m_field;
    ZuiColorToggle* m_swatch;
    ZuiToggle* m_visToggle;
    ZuiRowCol* m_box;
    ZuiNode* m_node;
};
