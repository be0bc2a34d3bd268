// ZuiXYGrpCtrl, the XY pair group control: a group of two int plugs that belong together,
// such as a width and a height. Its title row holds the group button, three radio buttons x,
// y and xy and the two values as texts; the group's two parameter rows follow under it. The
// radio buttons choose what a drag changes: the first value, the second, or both locked to
// the ratio they had when xy was chosen; the lock also holds when either value is typed or
// changed elsewhere. Holding x, y or v (for xy) and dragging across the control steps the
// values by 1.
//
// The library registers the builder under the group name "xy"; the script function
// registerXYFunc registers it under further names.
#pragma once

#include "ZuiGrpCtrlBase.h"

class ZuiXYGrpCtrl : public ZuiGrpCtrlBase {
public:
    ZUI_CLASS_NAME();
    // What a drag changes.
    enum Mode { ModeX, ModeY, ModeXY };

    // The group builder: a control for a group of exactly two int plugs, else the group's own
    // tree view (its ordinary rows).
    static ZuiTreeView* build(ZuiTreeView* tree, ZuiPArray<ZuiPlug>* plugs);
    ZuiXYGrpCtrl(ZuiTreeView* tree, ZuiPArray<ZuiPlug>* plugs);
    int notify(ZuiPlug* p) override;

    int mode() const { return m_mode; }
    // The toggles x, y and xy (by mode) and the two text fields (0 and 1).
    ZuiToggle* modeToggle(int mode) const { return m_toggles[mode]; }
    ZuiTField* field(int i) const { return m_fields[i]; }

protected:
    ZuiToggle* letterToggle(int letter) override;
    void dragStep(int direction) override;

private:
    // The locked partner of the value that changed, then the texts.
    void follow(bool firstChanged);
    void showValues();

    ZuiPlug *m_xPos = nullptr, *m_yPos = nullptr, *m_space1 = nullptr, *m_text1 = nullptr,
            *m_text2 = nullptr, *m_sliderText = nullptr, *m_gain = nullptr;
    ZuiToggle* m_toggles[3] = {};
    ZuiTField* m_fields[2] = {};
    int m_mode = ModeX;
    // Taken when the lock is chosen: first over second and second over first.
    float m_xOverY = 1, m_yOverX = 1;
};

extern "C" {
// Script function: lays the groups of this name out as XY pair group controls.
void registerXYFunc(const char* a1);
}
