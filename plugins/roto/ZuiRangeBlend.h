// The blend of a low, a mid and a high range by the input value, which the lookup nodes
// ColorMatch and CCorrect share. The low range has full weight at and below `min` (the low
// start), the high range at and above `max` (the high end); between them two smooth cubics
// fall off and the mid range takes what is left. Outside 0 to 1 the low and high weights can
// both be positive, so the three can sum to more than 1; nothing clamps the blended value.
//
// A low start of 1 or a high end of 0 leaves a cubic's variable without a denominator: the
// weight is then a step, full on the side of the range (at and below the low start, at and
// above the high end), rather than the quotient's NaN at that point.
//
// Also the number lists of the two nodes' identities and definition ids.
#pragma once

#include <cstdio>
#include <string>

class ZuiRangeBlend {
public:
    // The shapes of the two cubics, ((a + 3) - (a + 2)t)t² for the low one and
    // ((3 - b) - (2 - b)t)t² for the high one: with these values both are t²(1 + t) / 2.
    static constexpr double lowShape = -2.5, highShape = 2.5;

    // The upper bound when v is above it, the lower bound when below, else v (NaN too).
    static double clamp(double v, double lo, double hi) { return v > hi ? hi : v < lo ? lo : v; }

    // The weighted sum of the values of the three ranges for input x.
    double weight(double x, double low, double mid, double high) const {
        double w1, w3;
        const double lowSpan = 1.0 - lowStart;
        if (lowSpan == 0.0) {
            w1 = x <= 1.0 ? 1.0 : 0.0;
        } else {
            const double t = (1.0 - x) / lowSpan;
            w1 = clamp(((lowShape + 3.0) - (lowShape + 2.0) * t) * t * t, 0.0, 1.0);
        }
        if (highEnd == 0.0) {
            w3 = x >= 0.0 ? 1.0 : 0.0;
        } else {
            const double t = x / highEnd;
            w3 = clamp(((3.0 - highShape) - (2.0 - highShape) * t) * t * t, 0.0, 1.0);
        }
        const double w2 = clamp(1.0 - w1 - w3, 0.0, 1.0);
        return w1 * low + w2 * mid + w3 * high;
    }

    // Where the low range has full weight (rounded `min`) and where the high range has
    // (rounded `max`); 0 and 1 until the node first reads its settings.
    double lowStart = 0.0, highEnd = 1.0;
};

// Numbers of an identity or a definition id, separated by commas, with nine significant
// digits: these texts are keys, and six digits would let settings of a hundred or more that
// differ in the fourth decimal share a table.
inline std::string zuiKeyNumbers(const double* v, int n) {
    std::string text;
    char b[32];
    for (int i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, i ? ",%.9g" : "%.9g", v[i]);
        text += b;
    }
    return text;
}
