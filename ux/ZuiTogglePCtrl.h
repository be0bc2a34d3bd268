// The toggle row of an int plug (ZuiTogglePCtrl) and the expression toggle (ZuiETogglePCtrl).
//
// The toggle's states are pictures: by default off and on, or one state per UI hint
// toggleState_0, toggleState_1, ... of the plug ("image|focus image"). The plug's value picks
// the state, held to the states there are; a click sets the plug to the state clicked to. The
// expression toggle adds the plug's animation button and a field with the plug's expression:
// a click leaves an expression as it is, and text typed into the field becomes the plug's.
#pragma once

#include "zuui.h"

class ZuiTogglePCtrl : public ZuiPCtrlBase {
public:
    ZUI_CLASS_NAME();
    // Own plug names: "value" (tied to the edited plug), "toggle" (tied to the toggle's state).
    static const ZuiName plugnames[2];
    // The hint name of state n: toggleState_n.
    static ZuiName stateHintName(int n);

    // With build 0 only the two plugs are added, unconnected: no widget is made.
    ZuiTogglePCtrl(ZuiNode* node, ZuiPlug* plug, int build);
    static void buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug);

    virtual void buildGUI(ZuiNode* node, ZuiPlug* plug);
    virtual void synchronize(ZuiPlug* p);
    void buildLabel(const ZuiName& name);
    void buildToggle(ZuiPlug* plug);

    int notify(ZuiPlug* p) override;
    // Columns: 0 the label, 1 the box.
    int getNthColMinWidth(int n) override;
    void setNthColWidth(int n, int w) override;

    ZuiPlug* valuePlug() const { return getNthPlug(m_first); }
    ZuiPlug* togglePlug() const { return getNthPlug(m_first + 1); }
    ZuiToggle* toggle() const { return m_toggle; }
    ZuiButton* label() const { return m_label; }
    ZuiRowCol* box() const { return m_box; }

protected:
    // The toggle's state for the value: held to 0 .. the last state.
    int clamped(int value) const;
    int m_syncing = 0;
    ZuiButton* m_label = nullptr;
    ZuiToggle* m_toggle = nullptr;
    ZuiRowCol* m_box = nullptr;
    int m_first;
};

class ZuiETogglePCtrl : public ZuiTogglePCtrl {
public:
    ZUI_CLASS_NAME();
    // Own plug name: "expr" (tied to the field's text).
    static const ZuiName plugnames[1];

    ZuiETogglePCtrl(ZuiNode* node, ZuiPlug* plug);
    static void buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug);

    void buildGUI(ZuiNode* node, ZuiPlug* plug) override;
    void synchronize(ZuiPlug* p) override;
    int notify(ZuiPlug* p) override;

    ZuiPlug* exprFPlug() const { return getNthPlug(m_exprFirst); }
    ZuiTField* field() const { return m_field; }

private:
    ZuiTField* m_field = nullptr;
    int m_exprFirst = 0;
};
