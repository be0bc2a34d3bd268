// The luminance contrast operator: the curve and its gain table, the description (identity,
// channels, background pixel), the channels asked of its input and the kernels run in place
// on the caller's strip.
#include "ZuiContrastLum.h"

#include "ZuiClassName.h"
#include "ZuiLumWeights.h"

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

namespace {

// What the kernels need, copied out of the node for the workers.
struct ContrastJob {
    const float* table;
    ZuiContrastCurve curve;
    bool grey;   // the input's colour is green alone
    int channel; // the one colour channel asked for (1 blue, 2 green, 3 red), else 0
};

// The gain of a float luminance, or 1 where the pixel stays as it is.
inline float floatGain(const ZuiContrastCurve& k, float l) {
    if (l == 0.0f) return 1.0f;
    if (k.soft > 0.0f) {
        l = l < 0.0f ? 0.0f : l > 1.0f ? 1.0f : l;
        if (l == 0.0f) return 1.0f;
    }
    return k.at(l) / l;
}

template <class T> void contrastPixels(T* px, int n, const ContrastJob& j) {
    for (int x = 0; x < n; x++, px += 4) {
        float gain;
        if constexpr (ZuiChannel<T>::isFloat) {
            const float l = j.grey ? px[2]
                                   : px[3] * ZuiLumWeights::red + px[2] * ZuiLumWeights::green +
                                         px[1] * ZuiLumWeights::blue;
            gain = floatGain(j.curve, l);
        } else {
            unsigned index;
            if (sizeof(T) == 1)
                index = j.grey ? unsigned(px[2]) * 257u
                               : 77u * px[3] + 151u * px[2] + 28u * px[1];
            else
                index = j.grey ? unsigned(px[2])
                               : (77u * px[3] + 151u * px[2] + 28u * px[1]) >> 8;
            gain = j.table[index];
        }
        if (j.channel) {
            px[j.channel] = ZuiChannel<T>::fromScaled(float(px[j.channel]) * gain);
        } else {
            for (int c = 1; c < 4; c++) px[c] = ZuiChannel<T>::fromScaled(float(px[c]) * gain);
        }
    }
}

} // namespace

ZuiContrastLum::ZuiContrastLum() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->oBuf(), out->bPixel(), out->active(), in->mask()});
    out->connect(in);
    out->cacheId()->addDependency(in->cacheId());
    out->oBuf()->addDependencies({out->mask(), out->cacheId(), in->oBuf(), out->iBuf()});
    in->mask()->addDependencies({out->mask(), in->active()});
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel()});
    out->active()->addDependencies({out->cacheId(), in->active()});
}

ZuiContrastLum::~ZuiContrastLum() {}

void ZuiContrastLum::buildLookup() {
    if (!m_gains.empty()) return;
    m_gains.resize(65536);
    m_gains[0] = 0.0f;
    // Every entry from the curve, the last one (x = 1) too.
    for (int i = 1; i < 65536; i++) {
        const float x = float(i) * 1.5259022e-05f;
        m_gains[size_t(i)] = m_curve.at(x) / x;
    }
}

int ZuiContrastLum::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == out->cacheId()) {
        const ZuiName id = in->getCacheId();
        m_curve.set(getValue()->asFloat(), getCenter()->asFloat(), getSoftClip()->asFloat());
        // A new parameter set: the next integer strip builds the table anew.
        std::vector<float>().swap(m_gains);
        const ZuiContrastCurve& k = m_curve;
        p->set(passing() ? id
                         : makeIdentity("%s(%s,%.10g,%.10g,%.10g)", className().text(), id.text(),
                                        double(k.invert ? -k.contrast : k.contrast),
                                        double(k.pivot), double(k.soft)));
    } else if (p == out->active()) {
        out->cacheId()->asVoid();
        const int a = in->getActive();
        p->set(m_curve.contrast == 0.0f ? a & ~ZuiIBuf::RGB : a);
    } else if (p == in->mask()) {
        int m = out->getMask();
        if (m & ZuiIBuf::RGB) m |= ZuiIBuf::RGB;
        p->set(m & in->getActive());
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        const ZuiBPixel inBg = in->getBPixel();
        m_bg = inBg;
        if (m_curve.contrast == 0.0f) {
            m_bg.r = m_bg.g = m_bg.b = m_curve.pivot;
        } else if (!passing()) {
            float px[4] = {m_bg.a, m_bg.b, m_bg.g, m_bg.r};
            contrastPixels(px, 1, ContrastJob{nullptr, m_curve, false, 0});
            m_bg.b = px[1], m_bg.g = px[2], m_bg.r = px[3];
        }
        m_bgUnchanged = m_bg.r == inBg.r && m_bg.g == inBg.g && m_bg.b == inBg.b;
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiContrastLum::serve() {
    ZuiIPlug* out = m_out;
    out->cacheId()->asVoid();
    ZuiIBuf* answer = pullInput();
    const int want = out->getMask() & ZuiIBuf::RGB;
    if (!answer || !answer->colorPtr || !want || passing()) return answer;
    out->bPixel()->asVoid();
    Strip s;
    const int r = getStrip(out, m_bgUnchanged ? 1 : 0, s);
    if (r == -2) return nullptr;
    if (r != 0 || !s.buf.colorPtr) return answer;
    // The table is built here, on the evaluating thread; the workers only read it.
    if (s.bytes != 4) buildLookup();
    ContrastJob job{m_gains.data(), m_curve,
                    (m_in->getActive() & ZuiIBuf::RGB) == ZuiIBuf::Green,
                    want == ZuiIBuf::Red ? 3 : want == ZuiIBuf::Green ? 2 : want == ZuiIBuf::Blue ? 1 : 0};
    forkPixels(s, [&job](auto v) {
        for (int y = v.y1(); y < v.y2(); y++) contrastPixels(v.row(y), v.width(), job);
    });
    return answer;
}

ZUI_CREATOR(ContrastLum, ZuiContrastLum, ZUI_MONADIC_PLUGS, ZUI_CONTRAST_LUM_PLUGS)
