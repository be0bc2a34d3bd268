// The widgets of the video interface: the timecode field (its text follows a frame number
// in a timecode mode; a drag along it reports a shuttle speed) and the progress bar.
#include "zuui.h"

#include "ZuiPlug.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

ZUI_DEFINE_NODE_CLASS(ZuiTCField, "ZuiTCField", ZuiTField);
ZUI_DEFINE_NODE_CLASS(ZuiProgressBar, "ZuiProgressBar", ZuiWidget);

// ---------------------------------------------------------------------------------------
// ZuiTCField

ZuiTCField::ZuiTCField() : ZuiTField(0, 0, 0) {
    beginOwnPlugs();
    addProp("dragOn", 0);
    addProp("dragVelocity", 0.0f);
    addProp("fieldMode", 0);
}

void ZuiTCField::setMode(const ZuiTimecodeMode* mode) {
    if (mode) m_mode = *mode;
}

void ZuiTCField::updateValue() {
    setText(ZuiTimecode::timecodeName(m_value, m_mode).text());
}

void ZuiTCField::preferredSize(int& w, int& h) {
    ZuiTField::preferredSize(w, h);
    if (width() > 0) w = width();
}

// A left press starts a drag; motion sets the velocity from the distance to the press point;
// the release ends it (velocity 0, then dragOn 0).
int ZuiTCField::event(ZuiMsg* msg) {
    if (msg->type == ZuiMsg::ButtonPress && msg->button() == 0) {
        m_dragging = true;
        m_pressX = msg->x;
        dragVelocityPlug()->set(0.0f);
        dragOnPlug()->set(1);
        return 1;
    }
    if (msg->type == ZuiMsg::Motion && m_dragging) {
        const float half = std::max(1.0f, float(width()) / 2);
        const float v = std::min(1.0f, std::max(-1.0f, float(msg->x - m_pressX) / half));
        dragVelocityPlug()->set(v);
        return 1;
    }
    if (msg->type == ZuiMsg::ButtonRelease && msg->button() == 0 && m_dragging) {
        m_dragging = false;
        dragVelocityPlug()->set(0.0f);
        dragOnPlug()->set(0);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// ZuiProgressBar

ZuiProgressBar::ZuiProgressBar() {
    beginOwnPlugs();
    addProp("min", 0.0f);
    addProp("max", 1.0f);
    addProp("mode", 0);
    addPropText("textBefore", "");
    addPropText("textAfter", "");
    addProp("color1", 0);
    addProp("color2", 0);
    addProp("value", 0.0f);
}

std::string ZuiProgressBar::text() {
    const float lo = prop(0)->asFloat(), hi = prop(1)->asFloat(), v = prop(7)->asFloat();
    char count[64];
    if (prop(2)->asInt() == 1)
        std::snprintf(count, sizeof count, "%d", int(v));
    else
        std::snprintf(count, sizeof count, "%d%%",
                      hi != lo ? int(std::lround(100.0 * (v - lo) / (hi - lo))) : 0);
    return std::string(prop(3)->asString().text()) + count + prop(4)->asString().text();
}

void ZuiProgressBar::preferredSize(int& w, int& h) {
    w = width() > 0 ? width() : 100;
    h = ZuiLineHeight + 2 * ZuiPad;
}
