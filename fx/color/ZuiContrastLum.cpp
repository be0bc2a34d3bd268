// The luminance contrast operator: the curve and its gain table, its identity, channels and
// background pixel, and the channels asked of its input.
#include "ZuiContrastLum.h"

#include "ZuiClassName.h"

#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiContrastLum, "ContrastLum", ZuiMonadic);

void ZuiContrastCurve::set(float value, float center, float softClip) {
    soft = softClip <= 0.0f ? 0.0f : softClip >= 1.0f ? 1.0f : softClip;
    pivot = center;
    invert = value < 0.0f;
    contrast = std::fabs(value);
    const float c = contrast, m = center;
    // Where the line reaches 0 and 1, held to 0..1 (a flat line reaches neither).
    float a = c == 0.0f ? 0.0f : m * (c - 1.0f) / c;
    if (!(a >= 0.0f)) a = 0.0f;
    const float k = (1.0f - c) * m;
    float b = c == 0.0f ? 1.0f : (1.0f - k) / c;
    if (!(b <= 1.0f)) b = 1.0f;
    // The bends meet the line with the line's slope.
    lowKnee = a + soft * (m - a);
    lowY = c * lowKnee + k;
    lowExp = c * lowKnee / lowY;
    highKnee = b - soft * (b - m);
    highScale = 1.0f - (c * highKnee + k);
    highExp = c * (1.0f - highKnee) / highScale;
}

float ZuiContrastCurve::at(float x) const {
    float y;
    if (soft != 0.0f && x < lowKnee)
        y = lowY * float(std::pow(double(x / lowKnee), double(lowExp)));
    else if (soft != 0.0f && x > highKnee)
        y = 1.0f - highScale * float(std::pow(double((1.0f - x) / (1.0f - highKnee)), double(highExp)));
    else
        y = contrast * x + (1.0f - contrast) * pivot;
    return invert ? 1.0f - y : y;
}

float ZuiContrastKernel::floatGain(float l) const {
    if (l == 0.0f) return 1.0f;
    if (curve.soft > 0.0f) {
        l = l < 0.0f ? 0.0f : l > 1.0f ? 1.0f : l;
        if (l == 0.0f) return 1.0f;
    }
    return curve.at(l) / l;
}

ZuiContrastLum::ZuiContrastLum() {
    addPlugs();
}

ZuiContrastLum::~ZuiContrastLum() {}

void ZuiContrastLum::buildLookup() const {
    if (!m_gains.empty()) return;
    m_gains.resize(65536);
    m_gains[0] = 0.0f;
    // Every entry from the curve, the last one (x = 1) too.
    for (int i = 1; i < 65536; i++) {
        const float x = float(i) * 1.5259022e-05f;
        m_gains[size_t(i)] = m_curve.at(x) / x;
    }
}

void ZuiContrastLum::prepare() {
    m_curve.set(getValue()->asFloat(), getCenter()->asFloat(), getSoftClip()->asFloat());
    m_grey = (m_in->getActive() & ZuiIBuf::RGB) == ZuiIBuf::Green;
    // A new parameter set: the next integer strip builds the table anew.
    std::vector<float>().swap(m_gains);
}

// Named by the curve the arguments make (a negative value a positive contrast inverted), not
// the arguments as given.
ZuiName ZuiContrastLum::changedIdentity() {
    const ZuiName id = m_in->getCacheId();
    const ZuiContrastCurve& k = m_curve;
    return makeIdentity("%s(%s,%.10g,%.10g,%.10g)", className().text(), id.text(),
                        double(k.invert ? -k.contrast : k.contrast), double(k.pivot),
                        double(k.soft));
}

// Every colour channel as soon as one is asked, of those the input has.
int ZuiContrastLum::askOfInput(int want) {
    return (want & ZuiIBuf::RGB ? want | ZuiIBuf::RGB : want) & m_in->getActive();
}

// A flat line leaves no colour but the background's.
int ZuiContrastLum::activeChannels(int have) {
    return m_curve.contrast == 0.0f ? have & ~ZuiIBuf::RGB : have;
}

void ZuiContrastLum::background(ZuiBPixel& bg, int) {
    const ZuiBPixel inBg = bg;
    if (m_curve.contrast == 0.0f) {
        bg.r = bg.g = bg.b = m_curve.pivot;
    } else {
        float px[4] = {bg.a, bg.b, bg.g, bg.r};
        ZuiContrastKernel{nullptr, m_curve, false}.pixel(px, ZuiIBuf::RGB);
        bg.b = px[1], bg.g = px[2], bg.r = px[3];
    }
    m_bgUnchanged = bg.r == inBg.r && bg.g == inBg.g && bg.b == inBg.b;
}

int ZuiContrastLum::stripClip() {
    m_result->bPixel()->asVoid();
    return m_bgUnchanged ? 1 : 0;
}

ZUI_CREATOR(ContrastLum, ZuiContrastLum, ZUI_MONADIC_PLUGS, ZUI_CONTRAST_LUM_PLUGS)
