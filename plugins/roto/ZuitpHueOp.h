// The base of the colour nodes driven by each pixel's hue (HueCurves, HueKey): point operators
// (ZuiPoint.h) with no setting that changes nothing, whose background pixel is the input's
// with its alpha the mean of its colour (no pass is made for it), and whose pass weighs
// zuitpPassCost when a strip is shared among the workers.
#pragma once

#include "ZuiPoint.h"
#include "ZuitpUnit.h"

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
