// The node-name row (ZuiNodeNamePCtrl): a field with the name of another node of the current
// script (an input), and a button that shows that node in the viewer (gui._viewedNode) and,
// pressed with Control (state bit 0x2000), moves the parameter window that shows this panel's
// node to it (gui._tweakedNode or gui._tweakedNode2).
#pragma once

#include "zuui.h"

class ZuiNodeNamePCtrl : public ZuiPCtrlBase {
public:
    ZUI_CLASS_NAME();
    ZuiNodeNamePCtrl(ZuiNode* node, ZuiPlug* plug);
    static void buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug);
    // The view-input button's callback: its data is the row, its int the press's state word.
    static void nodeNameCB(void* row, int state);
    int notify(ZuiPlug* p) override;
    // Columns: 0 the label, 1 the view-input button's box.
    int getNthColMinWidth(int n) override;
    void setNthColWidth(int n, int w) override;

    const ZuiName& nodeName() const { return m_nodeName; }
    const ZuiName& plugPath() const { return m_plugPath; }
    ZuiTField* field() const { return m_field; }
    ZuiButton* viewButton() const { return m_view; }

private:
    ZuiName m_nodeName;
    ZuiName m_plugPath;
    ZuiButton* m_label;
    ZuiRowCol* m_box;
    ZuiButton* m_view;
    ZuiTField* m_field;
};
