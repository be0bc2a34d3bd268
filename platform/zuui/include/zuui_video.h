// The widgets of the video interface: the timecode field of a deck's panel and the progress
// bar of its long operations. (Included by zuui.h.)
#pragma once

#include "ZuiTimecode.h"

// A text field showing a frame number as timecode in a timecode mode. Own plugs: 0 dragOn (1
// while the user drags along the field), 1 dragVelocity (the drag's speed, -1 .. 1: the
// pointer's distance from the press point over half the field's width), 2 fieldMode. The
// text (16) shows the value once updateValue is called.
class ZuiTCField : public ZuiTField {
public:
    ZUI_NODE_CLASS();
    ZuiTCField();
    ZuiPlug* dragOnPlug() { return getNthPlug(ownPlug(0)); }
    ZuiPlug* dragVelocityPlug() { return getNthPlug(ownPlug(1)); }
    ZuiPlug* fieldModePlug() { return getNthPlug(ownPlug(2)); }
    // The mode is copied; null keeps the mode the field has.
    void setMode(const ZuiTimecodeMode* mode);
    const ZuiTimecodeMode& mode() const { return m_mode; }
    void setValue(int frame) { m_value = frame; }
    int value() const { return m_value; }
    // Shows the value as timecode of the mode.
    void updateValue();
    // The width given to it (a timecode field keeps its width), else that of its text.
    void preferredSize(int& w, int& h) override;
    int event(ZuiMsg* msg) override;

private:
    ZuiTimecodeMode m_mode;
    int m_value = 0;
    int m_pressX = 0;
    bool m_dragging = false;
};

// A bar filling from min to max as value goes, with a text before and after the count. Own
// plugs: 0, 1 min and max (float); 2 mode (int; 1 shows the count); 3, 4 the texts before and
// after it; 5, 6 its two colours (0xRRGGBBAA, unlike the toolkit's other colours); 7 value.
class ZuiProgressBar : public ZuiWidget {
public:
    ZUI_NODE_CLASS();
    ZuiProgressBar();
    ZuiPlug* prop(int k) { return getNthPlug(ownPlug(k)); }
    // The text shown: the text before, the value (the count in mode 1, else a percentage of
    // the range) and the text after.
    std::string text();
    // The width given to it, one line high.
    void preferredSize(int& w, int& h) override;
};
