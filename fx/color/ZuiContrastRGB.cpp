// ContrastRGB: per channel, the line of slope |value| through (centre, centre), its ends bent
// by power-law toe and shoulder segments that meet the line with its slope, so that it runs
// from 0 to 1; the soft clip (0..1) sets how far the bends reach toward the centre, 0 giving
// the straight line. A negative value inverts the channel. Depth passes.
#include "ZuiRange.h"

#include <cmath>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiContrastRGB, "ContrastRGB", ZuiLookup);

ZuiContrastRGB::ZuiContrastRGB() {
    addPlugs();
    for (int c = 0; c < 4; c++) {
        defId(c)->addDependency(valuePlug(c));
        defId(c)->addDependency(centerPlug(c));
        defId(c)->addDependency(softClipPlug(c));
    }
}

void ZuiContrastRGB::setUp(Curve& k, float value, float center, float soft) {
    k.invert = value < 0.0f;
    k.v = std::fabs(value);
    k.center = center;
    k.soft = soft <= 0.0f ? 0.0f : soft >= 1.0f ? 1.0f : soft;
    const float v = k.v, m = center;
    // Where the line crosses 0 and 1, held to 0..1 (a flat line crosses neither).
    float l0 = v == 0.0f ? 0.0f : (v - 1.0f) * m / v;
    if (!(l0 >= 0.0f)) l0 = 0.0f;
    float h0 = v == 0.0f ? 1.0f : (1.0f - (1.0f - v) * m) / v;
    if (!(h0 <= 1.0f)) h0 = 1.0f;
    k.lowKnee = l0 + (m - l0) * k.soft;
    k.highKnee = h0 - (h0 - m) * k.soft;
    k.lowY = v * k.lowKnee + m * (1.0f - v);
    k.highGap = 1.0f - (v * k.highKnee + m * (1.0f - v));
    k.lowExp = k.lowY != 0.0f ? v * k.lowKnee / k.lowY : 1.0f;
    k.highExp = k.highGap != 0.0f ? (1.0f - k.highKnee) * v / k.highGap : 1.0f;
}

int ZuiContrastRGB::eval(ZuiPlug* p) {
    if (defIdChannel(p) >= 0) {
        for (int c = 0; c < 4; c++) {
            const float value = valuePlug(c)->asFloat();
            setUp(m_curve[c], value, centerPlug(c)->asFloat(), softClipPlug(c)->asFloat());
            if (value == 1.0f) {
                setDefId(c, ZuiName());
                continue;
            }
            const std::string id = std::string(className().text()) +
                                   ZuiName::getString(value).text() + "," +
                                   ZuiName::getString(m_curve[c].center).text() + "," +
                                   ZuiName::getString(m_curve[c].soft).text();
            setDefId(c, ZuiName(id.c_str()));
        }
        setDefId(4, ZuiName());
    }
    return ZuiLookup::eval(p);
}

namespace {
// b^e in double, rounded to float once; 0^e is 0 for e > 0 and b^0 is 1.
inline float power(float b, float e) {
    if (e == 0.0f) return 1.0f;
    if (b <= 0.0f) return 0.0f;
    return float(std::pow(double(b), double(e)));
}
} // namespace

float ZuiContrastRGB::fofx(float x, int c) const {
    if (c > 3) return x;
    const Curve& k = m_curve[c];
    if (k.v == 1.0f && !k.invert) return x; // the identity, whatever the centre and soft clip
    float y;
    if (k.soft == 0.0f) {
        y = (1.0f - k.v) * k.center + k.v * x;
    } else if (x < k.lowKnee && k.lowKnee > 0.0f && k.lowY > 0.0f) {
        // The toe; skipped when its knee is at or below 0, where its exponent is undefined.
        y = k.lowY * power(x / k.lowKnee, k.lowExp);
    } else if (x <= k.highKnee || k.highKnee >= 1.0f || k.highGap <= 0.0f) {
        // The line between the knee values; at a soft clip of 1 the knees meet at the centre,
        // whose value is the centre's.
        const float w = k.highKnee - k.lowKnee;
        y = w > 0.0f ? k.lowY + ((1.0f - k.highGap) - k.lowY) * (x - k.lowKnee) / w
                     : (1.0f - k.v) * k.center + k.v * x;
    } else {
        float t = (1.0f - x) / (1.0f - k.highKnee);
        if (t < 0.0f) t = 0.0f;
        y = 1.0f - k.highGap * power(t, k.highExp);
    }
    return k.invert ? 1.0f - y : y;
}

ZUI_CREATOR(ContrastRGB, ZuiContrastRGB, ZUI_MONADIC_PLUGS, ZUI_CONTRASTRGB_PLUGS)
