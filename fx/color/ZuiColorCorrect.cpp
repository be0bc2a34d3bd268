// Range colour correction: the step lists, the cached parameters and soft-clip curves, the
// definition ids, the transfer function and the script function.
#include "ZuiColorCorrect.h"

#include "ZuiCurveType.h"
#include "ZuiExprId.h"
#include "ZuiMath.h"
#include "ZuiScope.h"
#include "ZuiType.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiColorCorrect, "RangeColorCorrect", ZuiLookup);

namespace {

// The power of the transfer function: 0 for a base of 0 and a positive exponent; a whole
// exponent multiplied out (so a negative base keeps its sign); otherwise the real power, not
// a number for a negative base.
double ccPow(double a, double b) {
    if (a == 0.0 && b > 0.0) return 0.0;
    if (b == std::floor(b) && std::fabs(b) < 9.2e18) {
        int64_t n = int64_t(b);
        double base = a;
        if (n < 0) {
            base = 1.0 / a;
            n = -n;
        }
        double r = 1.0;
        for (uint64_t e = uint64_t(n); e; e >>= 1) {
            if (e & 1) r *= base;
            base *= base;
        }
        return r;
    }
    return std::pow(a, b);
}

// The neutral value of a kind of step: gamma, gain and contrast 1, add 0.
const int opParam[4] = {ZuiColorCorrect::Gamma, ZuiColorCorrect::Gain, ZuiColorCorrect::Add,
                        ZuiColorCorrect::Contrast};
// The range of step k of a kind: low, mid, high, then the whole range.
const int opRange[4] = {ZuiColorCorrect::Low, ZuiColorCorrect::Mid, ZuiColorCorrect::High,
                        ZuiColorCorrect::Whole};

} // namespace

ZuiColorCorrect::ZuiColorCorrect() : m_order("GMAC") {
    // Every curve of the node reads x from the member.
    getScope()->defExternVar(ZuiToken(ZuiToken::Identifier, ZuiSrc(), ZuiName("x")),
                             ZuiType::getType(ZuiToken::Float), &m_x);
    addPlugs();
    for (int ch = 0; ch < 4; ch++) {
        // Kept as an expression whatever it reads, and run again at every read, so that each
        // curve evaluation sees the current x.
        curvePlug(ch)->setFlag(ZuiPlug::NoFold | ZuiPlug::XFunction, 1);
    }
    for (int ch = 1; ch < 4; ch++) {
        char text[64];
        std::snprintf(text, sizeof text, "lookupFofx(%d,time,%d)", getHandle(), ch);
        fofxPlug(ch)->set(text);
    }
    for (int ch = 3; ch >= 1; ch--)
        for (int from : {ch, 0}) {
            ZuiPlug* id = defId(ch);
            id->addDependencies({curvePlug(from), invertPlug(from)});
            for (int range = 0; range < 4; range++)
                for (int param = 0; param < 6; param++)
                    id->addDependency(paramPlug(param, range, from));
            id->addDependencies({getLowWeight(), getHighWeight(), getTransOrder(), getViewRange()});
        }
    setDefId(0, ZuiName());
    setDefId(4, ZuiName());
    // Float values run through the curves one by one, writing m_x: one thread until the
    // input is known to be 8-bit or 16-bit.
    m_threaded = false;
}

ZuiColorCorrect::~ZuiColorCorrect() {}

bool ZuiColorCorrect::isIdentityCurve(const ZuiName& text) {
    if (text.isNull() || text == ZuiName("x") || text == ZuiName("JSplineV(x,1,0@0,1@1)"))
        return true;
    const ZuiCurveType* t = ZuiCurveType::dxCurve;
    const ZuiName ramp =
        ZuiName::sprintf("%s(%s,%i,[0,50,50]@0,[1,50,50]@1)",
                         t ? t->name.text() : ZuiCurveType::dxCurveNm.text(), "x", 1);
    return text == ramp;
}

bool ZuiColorCorrect::notNeutral(int op, int ch) const {
    const int kind = (op - 1) / 4, param = opParam[kind];
    const float v = paramPlug(param, opRange[(op - 1) % 4], ch)->asFloat();
    return v != (param == Add ? 0.0f : 1.0f);
}

int ZuiColorCorrect::eval(ZuiPlug* p) {
    const int asked = defIdChannel(p);
    if (asked >= 0 && asked < 4) {
        rebuild();
    } else if (p == m_out->cacheId()) {
        getEffectiveInput();
        m_in->cacheId()->asVoid();
        m_threaded = m_in->getBytes() != 4;
    } else if (p == m_out->oBuf()) {
        // The strip works at the depth of the effective input, whatever asked the identity;
        // float values share the workers when no curve (no script expression) runs on them.
        m_out->cacheId()->asVoid();
        for (int c = 1; c < 4; c++) defId(c)->asVoid();
        m_threaded =
            m_scIn->getBytes() != 4 || !(m_curve[0] || m_curve[1] || m_curve[2] || m_curve[3]);
    }
    return ZuiLookup::eval(p);
}

void ZuiColorCorrect::rebuild() {
    ZuiName curveIds[4];
    for (int ch = 0; ch < 4; ch++) {
        ZuiPlug* e = curvePlug(ch);
        const ZuiName text = e->asExpr();
        m_curve[ch] = !isIdentityCurve(text);
        if (m_curve[ch]) {
            // Compiled (and its dependencies known) before its identity part is made; a
            // curve in error leaves its channel as it is (the language reported it).
            m_x = 0.0f;
            if (!e->isValid()) e->asVoid();
            m_curve[ch] = !e->hasError();
        }
        curveIds[ch] = m_curve[ch] ? ZuiExprId::of(text, e) : text;
    }
    // The step lists: the steps whose plugs, the channel's or m's, are not neutral.
    for (int ch = 0; ch < 4; ch++) {
        int n = 0;
        for (int op = 0; op < OpCount; op++) {
            const bool own = op == 0 ? m_curve[ch] : notNeutral(op, ch);
            const bool master = ch != 0 && (op == 0 ? m_curve[0] : notNeutral(op, 0));
            if (own || master) m_steps[ch][n++] = Step{uint8_t(op), uint8_t(own), uint8_t(master)};
        }
        m_stepCount[ch] = n;
        m_invert[ch] = invertPlug(ch)->asInt();
        m_changed[ch] = n > 0 || m_invert[ch] == 1;
        if (m_changed[ch] || ch == 0) fillCache(ch);
    }
    m_viewRange = getViewRange()->asInt();
    m_lowWeight = getLowWeight()->asFloat();
    m_highWeight = getHighWeight()->asFloat();

    for (int ch = 3; ch >= 1; ch--) {
        if (!m_changed[ch] && m_viewRange == 0) {
            setDefId(ch, ZuiName());
            continue;
        }
        std::string id = className().text();
        char b[64];
        for (int from : {ch, 0}) {
            id += (from == ch ? "(" : ",") + std::string(curveIds[from].text());
            for (int range = 0; range < 4; range++) {
                const Cache& k = m_cache[from][range];
                for (float v : {k.contrast, k.center, k.softClip, k.gammaExp, k.gain, k.add}) {
                    std::snprintf(b, sizeof b, ",%g", double(v));
                    id += b;
                }
            }
            if (from == ch) {
                std::snprintf(b, sizeof b, ",%d", m_invert[ch]);
                id += b;
            }
        }
        std::snprintf(b, sizeof b, ",%g,%g,", double(m_lowWeight), double(m_highWeight));
        id += b + std::string(m_order.text());
        std::snprintf(b, sizeof b, ",%d)", m_viewRange);
        id += b;
        setDefId(ch, ZuiName(id.c_str()));
    }
    setDefId(0, ZuiName());
}

void ZuiColorCorrect::fillCache(int ch) {
    for (int range = 0; range < 4; range++) {
        Cache& k = m_cache[ch][range];
        k.contrast = ZuiRound(paramPlug(Contrast, range, ch)->asFloat(), 4);
        k.center = ZuiRound(paramPlug(Center, range, ch)->asFloat(), 4);
        const float s = ZuiRound(paramPlug(SoftClip, range, ch)->asFloat(), 4);
        k.softClip = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
        const float gamma = paramPlug(Gamma, range, ch)->asFloat();
        // A gamma of 0 acts as the exponent 0: the values it covers become 0.
        k.gammaExp = gamma == 0.0f ? 0.0f : ZuiRound(1.0f / gamma, 4);
        k.gain = ZuiRound(paramPlug(Gain, range, ch)->asFloat(), 4);
        k.add = ZuiRound(paramPlug(Add, range, ch)->asFloat(), 4);

        // The soft-clipped contrast curve: two power segments meeting the line y = (x - c) k + c
        // with its slope, where it would cross 0 and 1.
        const double kk = std::fabs(double(k.contrast)), c = k.center, sc = k.softClip;
        double lo = (kk - 1.0) * c / kk, hi = (1.0 - (1.0 - kk) * c) / kk;
        if (lo < 0.0) lo = 0.0;
        if (hi > 1.0) hi = 1.0;
        const double toeEnd = lo + (c - lo) * sc;
        const double toeValue = (1.0 - kk) * c + kk * toeEnd;
        const double toePower = kk * toeEnd / toeValue;
        const double shoulderStart = hi - (hi - c) * sc;
        const double shoulderGap = 1.0 - (kk * shoulderStart + (1.0 - kk) * c);
        const double shoulderPower = kk * (1.0 - shoulderStart) / shoulderGap;
        k.toeEnd = float(toeEnd);
        k.toeValue = float(toeValue);
        k.toePower = float(toePower);
        k.shoulderStart = float(shoulderStart);
        k.shoulderGap = float(shoulderGap);
        k.shoulderPower = float(shoulderPower);
        // No soft clip, or one whose curve has no finite shape (a contrast of 0, an end
        // value of 0): the plain line.
        k.line = sc == 0.0 || kk == 0.0 || toeValue == 0.0 || shoulderGap == 0.0 ||
                 !std::isfinite(toePower) || !std::isfinite(shoulderPower);
    }
}

void ZuiColorCorrect::weights(float x, float lowWeight, float highWeight, float& wL, float& wH) {
    double eL = 1.0 / double(lowWeight), eH = 1.0 / double(highWeight);
    if (!(eL >= 1.0)) eL = 1.0;
    if (!(eH >= 1.0)) eH = 1.0;
    // The bases held to 0..1, so that values outside it keep finite weights.
    const double l = std::fmin(1.0, std::fmax(0.0, 1.0 - double(x)));
    const double h = std::fmin(1.0, std::fmax(0.0, double(x)));
    wL = float(ccPow(l, eL));
    wH = float(ccPow(h, eH));
}

float ZuiColorCorrect::contrast(float v, const Cache& k) {
    const double kk = std::fabs(double(k.contrast)), x = v;
    double y;
    if (k.line) {
        y = kk * x + (1.0 - kk) * k.center;
    } else if (x < k.toeEnd) {
        // A negative value under a fractional power has no real power: it gives 0.
        const double t = x / k.toeEnd;
        y = t < 0.0 && k.toePower != std::floor(k.toePower) ? 0.0
                                                            : k.toeValue * ccPow(t, k.toePower);
    } else if (x > k.shoulderStart) {
        double u = (1.0 - x) / (1.0 - double(k.shoulderStart));
        if (u < 0.0) u = 0.0;
        y = 1.0 - k.shoulderGap * ccPow(u, k.shoulderPower);
    } else if (k.shoulderStart > k.toeEnd) {
        y = k.toeValue + ((1.0 - k.shoulderGap) - k.toeValue) * (x - k.toeEnd) /
                             (double(k.shoulderStart) - k.toeEnd);
    } else {
        // A soft clip of 1: the two power segments meet where the toe ends, no line between.
        y = k.toeValue;
    }
    if (k.contrast < 0.0f) y = 1.0 - y;
    return float(y);
}

float ZuiColorCorrect::contrastOf(float v, int range, int ch) const {
    return contrast(v, m_cache[ch][range]);
}

float ZuiColorCorrect::applyCurve(int ch, float v) const {
    m_x = v;
    return curvePlug(ch)->asFloat();
}

void ZuiColorCorrect::applyOp(int op, float* r, const Cache* cache) const {
    const int kind = (op - 1) / 4, k = (op - 1) % 4;
    const Cache& c = cache[opRange[k]];
    float* first = k == 3 ? r : r + k;
    float* last = k == 3 ? r + 3 : r + k + 1;
    for (float* v = first; v < last; v++) {
        switch (kind) {
        case 0: // gamma
            *v = c.gammaExp <= 0.0f ? 0.0f
                 : *v >= 0.0f       ? float(ccPow(*v, c.gammaExp))
                                    : -float(ccPow(-*v, c.gammaExp));
            break;
        case 1:
            *v = *v * c.gain;
            break;
        case 2:
            *v = *v + c.add;
            break;
        default:
            *v = contrast(*v, c);
            break;
        }
    }
}

void ZuiColorCorrect::applyStep(const Step& s, float* r, int ch) const {
    if (s.op == 0) {
        float v = r[0];
        if (s.own) v = applyCurve(ch, v);
        if (s.master) v = applyCurve(0, v);
        r[0] = r[1] = r[2] = v;
        return;
    }
    if (s.own) applyOp(s.op, r, m_cache[ch]);
    if (s.master) applyOp(s.op, r, m_cache[0]);
}

float ZuiColorCorrect::fofx(float x, int c) const {
    if (c < 1 || c > 3) return x;
    if (!m_changed[c] && m_viewRange == 0) return x;
    float wL, wH;
    weights(x, m_lowWeight, m_highWeight, wL, wH);
    if (m_viewRange == 1) return wL;
    if (m_viewRange == 3) return wH;
    if (m_viewRange == 2) return 1.0f - wL - wH;
    float r[3] = {x, x, x};
    for (int i = 0; i < m_stepCount[c]; i++) applyStep(m_steps[c][i], r, c);
    const float result = wL * r[0] + (1.0f - wL - wH) * r[1] + wH * r[2];
    const int inv = m_invert[c];
    return result * float(1 - inv) + (1.0f - result) * float(inv);
}

ZUI_CREATOR(RangeColorCorrect, ZuiColorCorrect, ZUI_MONADIC_PLUGS, ZUI_COLORCORRECT_PLUGS)
