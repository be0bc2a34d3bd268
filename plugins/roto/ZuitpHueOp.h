// The base of the colour nodes driven by each pixel's hue (HueCurves, HueKey): point operators
// (ZuiPoint.h) with no setting that changes nothing, whose background pixel is the input's
// with its alpha the mean of its colour (no pass is made for it), and whose pass weighs
// zuitpPassCost when a strip is shared among the workers; and the hue both measure.
#pragma once

#include "ZuiPoint.h"
#include "ZuitpUnit.h"

// The hexcone hue in degrees, 0 to 360, of a colour whose largest channel is mx and whose
// largest less smallest is delta: the hue of the RGB to HSV conversion, its ties broken
// towards red, then green. A delta of 0 (a grey) has no hue: the quotient is no number.
inline float zuitpHexconeHue(float r, float g, float b, float mx, float delta) {
    float h;
    if (r == mx)
        h = (g - b) / delta;
    else if (g == mx)
        h = (b - r) / delta + 2.0f;
    else
        h = (r - g) / delta + 4.0f;
    h *= 60.0f;
    if (h < 0.0f) h += 360.0f;
    return h;
}

template <class Leaf> class ZuitpHueOp : public ZuiPointOp<Leaf> {
public:
    static constexpr int computes = ZuiPoint::ComputesActive;
    template <class T> bool isIdentity() const { return false; }

protected:
    void background(ZuiBPixel& bg, int bytes) override {
        bg.a = (bg.r + bg.g + bg.b) / 3.0f;
        bg.quantize(bytes);
    }
    double stripCost(int bytes) const override { return zuitpPassCost(bytes); }
};
