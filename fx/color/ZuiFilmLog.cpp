// The film log lookups: the derived values of each colour channel, the two curves and the
// four script functions.
#include "ZuiFilmLog.h"

#include "ZuiMath.h"

#include <algorithm>
#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiLogRGB, "LogRGB", ZuiLookup);
ZUI_DEFINE_NODE_CLASS(ZuiDelogRGB, "DelogRGB", ZuiLogRGB);
ZUI_DEFINE_NODE_CLASS(ZuiDelogC, "DelogC", ZuiDelogRGB);

// LogC's registered parent is "logRGB", a name no class carries.
ZuiNode* ZuiLogC::instantiate() const {
    return new ZuiLogC;
}
ZuiName ZuiLogC::className() const {
    return thisClassName();
}
const ZuiName& ZuiLogC::thisClassName() {
    // Built on first call, so the registration below can use the name during static
    // initialisation, whatever the order.
    static const ZuiName registered("LogC");
    return registered;
}
[[maybe_unused]] static const ZuiName zuiRegisteredZuiLogC =
    ZuiClassName::registerClassName(ZuiLogC::thisClassName(), ZuiName("logRGB"));

ZuiLogRGB::ZuiLogRGB() : m_prefix(thisClassName()) {
    addPlugs();
    for (int c = 1; c < 4; c++) {
        // Each id depends on its own six parameters, and on the input's bytes because eval derives
        // the input ceiling m_top from them.
        for (int k = 0; k < 6; k++) defId(c)->addDependency(paramPlug(k, c));
        defId(c)->addDependency(getIn()->bytes());
    }
}

ZuiDelogRGB::ZuiDelogRGB() {
    // The inherited eval starts each id with this prefix, so the two directions differ even at
    // equal settings. LogC and DelogC keep the prefix of their base.
    m_prefix = thisClassName();
}

void ZuiLogRGB::groupPlugs() {
    static const char* names[] = {"black", "white", "nGamma", "dGamma", "softClip"};
    // Starts at 1 because kind 0, the offset, stays separate for each channel.
    for (int k = 1; k < 6; k++) {
        ZuiPlug* red = paramPlug(k, 3);
        red->setName(ZuiName(names[k - 1]));
        for (int c = 1; c < 3; c++) {
            paramPlug(k, c)->connect(red);
            paramPlug(k, c)->setFlag(ZuiPlug::Hidden, 1);
        }
    }
}

// A request for any one colour id derives all three channels and sets all three ids; fofx then
// reads only these stored values.
int ZuiLogRGB::eval(ZuiPlug* p) {
    const int asked = defIdChannel(p);
    if (asked >= 1 && asked <= 3) {
        for (int c = 3; c >= 1; c--) {
            Channel& ch = m_ch[c];
            const float o = ZuiRound(paramPlug(0, c)->asFloat(), 3);
            float b = ZuiRound(paramPlug(1, c)->asFloat(), 3);
            float w = ZuiRound(paramPlug(2, c)->asFloat(), 3);
            float ng = ZuiRound(paramPlug(3, c)->asFloat(), 3);
            float dg = ZuiRound(paramPlug(4, c)->asFloat(), 3);
            float s = ZuiRound(paramPlug(5, c)->asFloat(), 3);
            if (b < 0.0f) b = 0.0f;
            // Keeps white above black, so the exponent below is negative: black 700 with white 685
            // gives white 701.
            if (b >= w) w = b + 1.0f;
            s = s <= 0.0f ? 0.0f : std::min(s, 150.0f);
            // The shoulder ends at w + 4s, which must not pass 1023: white 685 allows at most
            // 84.5. A white above 1023 gives a negative limit, raised to 0 below.
            s = s <= 0.0f ? 0.0f : std::min(s, (1023.0f - w) / 4.0f);
            if (s < 0.0f) s = 0.0f;
            if (ng <= 0.01f) ng = 0.01f;
            // A display gamma of 0 or below would flatten (or turn over) the curve.
            if (dg <= 0.01f) dg = 0.01f;
            const double k = 0.002 * double(dg) / (1.7 * double(ng));
            // With the defaults 90, 685, 0.6 and 1, pw is about 0.0681, so b is about 1.0731 and a
            // about 0.0731.
            const double pw = std::pow(10.0, (double(b) - double(w)) * k);
            const double bb = pw == 1.0 ? 1e10 : 1.0 / (1.0 - pw);
            ch.offset = o / 1023.0f;
            ch.black = b;
            ch.white = w / 1023.0f;
            ch.nGamma = ng;
            ch.dGamma = dg;
            ch.scale = float(1023.0 * k);
            ch.b = float(bb);
            ch.a = float(bb - 1.0);
            ch.knee = (w - s) / 1023.0f;
            ch.span = s / 1023.0f;
        }
        const int bytes = getIn()->getBytes();
        m_top = bytes == 4 ? 1.0f : bytes == 2 ? 65535.0f / 65536.0f : 254.0f / 255.0f;
        for (int c = 3; c >= 1; c--) {
            const Channel& ch = m_ch[c];
            // Scale, a, b and knee are left out because they follow from the values printed.
            setDefId(c, ZuiName::sprintf("%s(%g,%g,%g,%g,%g,%g)", m_prefix.text(),
                                         double(ch.offset), double(ch.black), double(ch.white),
                                         double(ch.nGamma), double(ch.dGamma), double(ch.span)));
        }
        setDefId(0, ZuiName());
        setDefId(4, ZuiName());
    }
    return ZuiLookup::eval(p);
}

float ZuiLogRGB::fofx(float x, int c) const {
    if (c < 1 || c > 3) return x;
    const Channel& ch = m_ch[c];
    if (x > m_top) x = m_top;
    const double t = (double(x) + ch.a) / ch.b;
    // Inputs at or below -a have no logarithm; they get a huge negative but finite value.
    const double l = t > 0.0 ? std::log10(t) : -1e10;
    const double v = l / ch.scale + ch.white;
    if (v <= ch.knee || ch.span == 0.0f) return float(v + ch.offset);
    // The shoulder leaves the knee with slope 1, so the join is smooth. With white 685 and soft
    // clip 50, code 660 gives u = 0.5 and comes out near 667.4; 685 comes out at 885.
    const double u = (v - ch.knee) / ch.span;
    if (u >= 1.0) return float(ch.knee + 5.0 * ch.span + ch.offset);
    return float(ch.knee + 5.0 * ch.span * (1.0 - std::pow(1.0 - u, 0.2)) + ch.offset);
}

float ZuiDelogRGB::fofx(float y, int c) const {
    if (c < 1 || c > 3) return y;
    const Channel& ch = m_ch[c];
    double v = double(y) - ch.offset;
    if (v > ch.knee && ch.span != 0.0f) {
        // Undoes the shoulder before the exponential: 885 returns to 685, and anything higher also
        // stays at white, hence linear 1.
        const double q = (v - ch.knee) / (5.0 * ch.span);
        v = q >= 1.0 ? double(ch.knee) + ch.span
                     : ch.knee + ch.span * (1.0 - std::pow(1.0 - q, 5.0));
    }
    const float t = float(std::pow(10.0, (v - ch.white) * ch.scale));
    return float(double(t) * ch.b - ch.a);
}

ZUI_CREATOR(LogRGB, ZuiLogRGB, ZUI_MONADIC_PLUGS, ZUI_LOGRGB_PLUGS)

ZUI_CREATOR(DelogRGB, ZuiDelogRGB, ZUI_MONADIC_PLUGS, ZUI_LOGRGB_PLUGS)
ZUI_CREATOR_OF_ARGS(LogC, ZuiLogC, ZUI_MONADIC_PLUGS, ZUI_LOGC_ARGS)
ZUI_CREATOR_OF_ARGS(DelogC, ZuiDelogC, ZUI_MONADIC_PLUGS, ZUI_LOGC_ARGS)
