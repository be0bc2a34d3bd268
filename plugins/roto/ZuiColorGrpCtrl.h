// ZuiColorGrpCtrl, the colour group control: a group of three float plugs of a node (red,
// green, blue) shown as one colour. Its title row holds the group button, a colour swatch and
// the three channels as texts; under it an expandable row of eight radio buttons chooses a
// space (ZuiColorSpaces: r, g, b, h, s, v, t, m), whose coordinate a text field and a slider
// show and edit; under that come the three parameter rows the panel built for the plugs.
// Every representation follows every other. Holding one of the letters r, g, b, h, s, v, t,
// m and dragging across the control steps the coordinate of that space by 0.01.
//
// The library registers no group name for it: start-up scripts choose the names with the
// script function registerGBFunc.
#pragma once

#include "ZuiColorSpaces.h"
#include "ZuiGrpCtrlBase.h"

class ZuiColorGrpCtrl : public ZuiGrpCtrlBase, public ZuiColorSpaces {
public:
    ZUI_CLASS_NAME();
    // The group builder: a control for a group of exactly three plugs, else the group's own
    // tree view (its ordinary rows). The plugs must be float plugs; a plug of another type
    // is reported by the core and its channel stays unconnected.
    static ZuiTreeView* build(ZuiTreeView* tree, ZuiPArray<ZuiPlug>* plugs);
    ZuiColorGrpCtrl(ZuiTreeView* tree, ZuiPArray<ZuiPlug>* plugs);
    int notify(ZuiPlug* p) override;

    ZuiColorToggle* swatch() const { return m_swatch; }
    ZuiSlider* slider() const { return m_slider; }
    // The radio button of a space (by its index).
    ZuiToggle* spaceToggle(int space) const { return m_toggles[space]; }
    // Text fields 0 to 2 the channels, 3 an empty one, 4 the coordinate beside the slider.
    ZuiTField* field(int i) const { return m_fields[i]; }

protected:
    ZuiToggle* letterToggle(int letter) override;
    void dragStep(int direction) override;

private:
    // The channels, each rounded to four decimals.
    void roundedChannels(float& r, float& g, float& b);
    // The colour changed: the cache is refreshed, the texts, the coordinate and its text
    // follow.
    void followChannels();
    // The coordinate changed: the colour moves to it (the other coordinates as cached) and
    // the texts follow.
    void followCoordinate();
    void showChannels();
    // Joins the swatch to the radio group of the swatches of an earlier colour group in the
    // same panel.
    void joinSwatches(ZuiTreeView* tree);

    ZuiPlug *m_red, *m_green, *m_blue, *m_space1, *m_space2, *m_space3;
    ZuiPlug *m_text1, *m_text2, *m_text3, *m_text4, *m_sliderText, *m_gain;
    ZuiToggle* m_toggles[NbSpaces];
    ZuiTField* m_fields[5];
    ZuiColorToggle* m_swatch;
    ZuiSlider* m_slider;
};

extern "C" {
// Script function: lays the groups of this name out as colour group controls.
void registerGBFunc(const char* a1);
}
