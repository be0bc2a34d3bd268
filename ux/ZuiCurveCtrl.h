// The curve group control (ZuiCurveCtrl): a group of plugs of one node shown together in one
// curve editor, 350 pixels high. The builders are group builders of the toolkit: build shows
// the curves hidden at first, buildVisible shown at once.
#pragma once

#include "zuui.h"

class ZuiCurveCtrl : public ZuiPCtrlBase {
public:
    ZuiCurveCtrl(ZuiTreeView* parent, ZuiPArray<ZuiPlug>* plugs, int visible);
    static ZuiTreeView* build(ZuiTreeView* parent, ZuiPArray<ZuiPlug>* plugs);
    static ZuiTreeView* buildVisible(ZuiTreeView* parent, ZuiPArray<ZuiPlug>* plugs);
    // The editor takes the whole row: no column asks for width, and none is set.
    int getNthColMinWidth(int n) override;
    void setNthColWidth(int n, int w) override;

    ZuiCEView* view() const { return m_view; }
    const ZuiPArray<ZuiPlug>& curvePlugs() const { return m_curvePlugs; }

private:
    ZuiPArray<ZuiPlug> m_curvePlugs;
    ZuiRowCol* m_row;
    ZuiCEView* m_view;
};
