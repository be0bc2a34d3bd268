// The parameter panel of the Primatte node. Below the rows the generic builder makes for the
// node's settings it adds:
//   - eight operator buttons, each appending a keying operator of one type after the current
//     one, and a button deleting the current operator (never the first);
//   - the current-operator control, from 0 to the node's _nbOps;
//   - a colour swatch that, while on, takes the colour samples the viewer publishes
//     (gui.inputScrubData) into the node's scrub and closes the scrub into the current
//     operator when the mouse button goes up in the viewer (gui.viewerMouseDown back to 0);
//     it shows the type of the current operator and the average colour of its samples;
//   - toggles of the current operator's OpActive and of the node's evalToEnd;
//   - up to three amount rows bound to the current operator's amounts, whose labels, ranges
//     and visibility follow the operator's type.
//
// The panel's plugs amount1..3 and active are connected to the current operator's plugs, so
// the rows edit the operator's own values; they are connected again whenever the current
// operator changes, and unlinked when the panel goes. gui.inputScrubRefCnt counts the live
// panels: the viewer publishes samples only while it is above 0.
#pragma once

#include "zuui.h"

class ZuiPrimatte;
class ZuiScrubValues;

class ZuiPmTweek : public ZuiTweek {
public:
    ZUI_NODE_CLASS();
    explicit ZuiPmTweek(ZuiNode* node = nullptr, ZuiName name = ZuiName());
    ~ZuiPmTweek() override;
    int notify(ZuiPlug* p) override;

    // The factory registered for "Primatte_v2".
    static ZuiTweek* makeTweek(ZuiNode* node, const ZuiName& name, ZuiTweek* tweek, int flag);

    // The buttons' callbacks (the data is the panel, the int is ignored).
    static void addBGFunc(void* panel, int);
    static void addSoftBGFunc(void* panel, int);
    static void addFineTuneFunc(void* panel, int);
    static void addFGFunc(void* panel, int);
    static void addSoftFGFunc(void* panel, int);
    static void addDecolorAllFunc(void* panel, int);
    static void addSuppFGFunc(void* panel, int);
    static void addFGRolloffFunc(void* panel, int);
    static void delOpFunc(void* panel, int);
    // Shows the average colour of the current operator's samples on the swatch.
    static void ctClrFunc(void* panel, int);

    // Adds an operator of the type after the current one and selects it.
    static void addOpFunc(void* panel, int type);
    // Shows the current operator: the swatch's label, the amount rows by its type, and the
    // panel's amount1..3 and active connected to its plugs.
    static void connectOpWidgets(void* panel);
    // The centre sample of a scrub goes to the node's scrub.
    static void addSample(void* panel, const ZuiScrubValues& values);

    // The operator types' names shown on the swatch, by type 0-9.
    static const char* const opTypeNames[10];

    ZuiPrimatte* primatte() const;
    ZuiPlug* viewerMouseDownPlug() const { return m_viewerMouseDown; }
    ZuiPlug* viewerScrubPlug() const { return m_viewerScrub; }
    ZuiPlug* ctStatePlug() const { return m_ctState; }
    ZuiPlug* amountPlug(int k) const { return m_amount[k]; }
    ZuiPlug* activePlug() const { return m_active; }
    ZuiPlug* currentOpPlug() const { return m_currentOp; }
    ZuiColorToggle* colorToggle() const { return m_colorToggle; }
    ZuiPCtrl* amountCtrl(int k) const { return m_amountCtrl[k]; }
    ZuiPCtrl* currentOpCtrl() const { return m_currentOpCtrl; }
    int shownType() const { return m_shownType; }

private:
    // Unlinks the panel's plugs from the node's (the operator's amounts and OpActive, and
    // _keyParms's dependencies on the amounts).
    void unlinkFromNode();

    ZuiPlug *m_viewerMouseDown, *m_viewerScrub, *m_ctState, *m_amount[3], *m_active,
        *m_currentOp;
    ZuiColorToggle* m_colorToggle = nullptr;
    ZuiPCtrl* m_amountCtrl[3] = {nullptr, nullptr, nullptr};
    ZuiPCtrl* m_currentOpCtrl = nullptr;
    int m_shownType = -1;
    int m_connecting = 0;
};

extern "C" {
// The interface's entry of the keyer plug-in: does nothing and answers 0.
int initPm();
}
