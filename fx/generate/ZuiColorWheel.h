// ColorWheel: a hue wheel, a disc centred in the frame whose hue turns once around the centre
// (0 to the right, growing towards higher rows), whose saturation and value run from the
// centre to the rim between two pairs of values, and whose rim is antialiased over 1.5
// pixels; outside it the image is transparent black. The disc is laid out in full-resolution
// pixels and sampled at the pixel units, so a proxy image shows the same wheel smaller. The
// colour is premultiplied by the rim's alpha.
#pragma once

#include "ZuiClassName.h"
#include "ZuiIInput.h"

#define ZUI_COLOR_WHEEL_PLUGS(P)                                                                   \
    P(Width, "width", Int, nullptr, 0)                                                             \
    P(Height, "height", Int, nullptr, 0)                                                           \
    P(Bytes, "bytes", Int, nullptr, 0)                                                             \
    P(SatCenter, "satCenter", Float, "0", 0)                                                       \
    P(SatEdge, "satEdge", Float, "0", 0)                                                           \
    P(ValCenter, "valCenter", Float, "0", 0)                                                       \
    P(ValEdge, "valEdge", Float, "0", 0)

class ZuiColorWheel : public ZuiIInput {
public:
    ZUI_PLUG_TABLE(ZUI_COLOR_WHEEL_PLUGS)
    // "ColorWheel", registered under "ZuiIInput".
    ZUI_NODE_CLASS();

    ZuiColorWheel();
    ~ZuiColorWheel() override;
    int eval(ZuiPlug* p) override;

    // The wheel's layout, settled with the identity.
    struct Layout {
        float radius = 0, cx = 0, cy = 0;
        float satCenter = 0, satEdge = 0, valCenter = 0, valEdge = 0;
        float xUnit = 1, yUnit = 1;
    };

private:
    ZuiIBuf* serve();
    void units();

    Layout m_layout;
    ZuiIRect m_dod;
};
