// The chroma keyer: its wiring, identity, channels, keyed background pixel, and the kernels of
// its three variants (colour, grey, no colour), one template over the channel type.
#include "ZuiChromaKey.h"

#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiChromaKey, "ChromaKey", ZuiMonadic);

namespace {

typedef ZuiChromaKey::Settings ChromaKeySettings;

// A window at the scale S of a depth (255, 65535 or 1): centre, half-width, outer limit of
// the band and the band's inverse width (0 for no band), with the band's profile.
struct ChromaKeyScaled {
    float centre, range, outer, inverse, gain, bias;
};

// Which kernel an input's channels take.
enum ChromaKeyVariant { ChromaKeyColour, ChromaKeyGrey, ChromaKeyNoColour, ChromaKeyNone };

ChromaKeyVariant chromaKeyVariant(int have) {
    if ((have & ZuiIBuf::RGB) == ZuiIBuf::RGB) return ChromaKeyColour;
    if (have & ZuiIBuf::Green) return ChromaKeyGrey;
    if ((have & ~ZuiIBuf::Alpha) == 0) return ChromaKeyNoColour;
    return ChromaKeyNone;
}

// The keying of pixels of channel type T. Built on the evaluating thread from the settings
// and the input's channels, then only read by the workers.
template <class T> class ChromaKeyPass {
public:
    static constexpr float S = ZuiChannel<T>::full;

    ChromaKeyPass(const ChromaKeySettings& s, bool inputHasAlpha)
        : m_arith(inputHasAlpha ? s.arithmetic : ZuiChromaKey::Replace), m_mult(s.matteMult != 0) {
        for (int c = 0; c < 3; c++) {
            const ZuiChromaKey::Window& w = s.w[c];
            const float f = w.falloff * S;
            ChromaKeyScaled& k = m_w[c];
            k.centre = w.centre * S;
            k.range = w.range * S;
            k.outer = k.range + f;
            k.inverse = f == 0.0f ? 0.0f : 1.0f / f;
            k.gain = w.gain;
            k.bias = w.bias;
        }
    }

    // The matte of distances from the centres of hue, saturation and value: 0 inside the
    // window, 1 outside every band, else the length of the three band values (which may pass
    // 1 when several components lie in their bands).
    float matte(float dh, float ds, float dv) const {
        const ChromaKeyScaled &h = m_w[0], &s = m_w[1], &v = m_w[2];
        if (dh <= h.range && ds <= s.range && dv <= v.range) return 0.0f;
        if (dh > h.outer || ds > s.outer || dv > v.outer) return 1.0f;
        const float gh = band(dh, h), gs = band(ds, s), gv = band(dv, v);
        return std::sqrt(gh * gh + gs * gs + gv * gv);
    }
    // The matte of a grey value: the value component alone.
    float matte(float dv) const {
        const ChromaKeyScaled& v = m_w[2];
        if (dv <= v.range) return 0.0f;
        if (dv > v.outer) return 1.0f;
        return band(dv, v);
    }
    // The matte of an image without colour: a black pixel keyed without hue, its distances
    // the centres themselves.
    float blackMatte() const {
        const ChromaKeyScaled &s = m_w[1], &v = m_w[2];
        const float ds = s.centre, dv = v.centre;
        if (ds <= s.range && dv <= v.range) return 0.0f;
        if (ds > s.outer || dv > v.outer) return 1.0f;
        const float gs = band(ds, s), gv = band(dv, v);
        return std::sqrt(gs * gs + gv * gv);
    }

    // The distance of a hue (0..S) from the centre around the circle, at most half of it.
    float hueDistance(float hue) const {
        if (hue == S) hue = 0.0f;
        float d = std::fabs(hue - m_w[0].centre);
        d -= S * std::floor(d / S);
        return d > S * 0.5f ? S - d : d;
    }

    // A colour row of n pixels, through its hue, saturation and value worked out a run at a
    // time into a buffer of the worker's stack.
    void colourRow(T* px, int n) const {
        enum { Run = 64 };
        T hsv[Run * 4];
        for (int x0 = 0; x0 < n; x0 += Run) {
            const int k = n - x0 < Run ? n - x0 : int(Run);
            T* p = px + 4 * x0;
            ZuiIBuf::rgbToHsv(p, hsv, k);
            for (int i = 0; i < k; i++, p += 4) {
                const T* q = hsv + 4 * i;
                const float m =
                    matte(hueDistance(float(q[3])), std::fabs(float(q[2]) - m_w[1].centre),
                          std::fabs(float(q[1]) - m_w[2].centre));
                keyPixel(p, m, ZuiIBuf::RGB);
            }
        }
    }
    // A grey row: keyed on green; `colours` are the channels multiplied by the alpha.
    void greyRow(T* px, int n, int colours) const {
        for (int x = 0; x < n; x++, px += 4)
            keyPixel(px, matte(std::fabs(float(px[2]) - m_w[2].centre)), colours);
    }

    // The alpha from the matte and the pixel's alpha, then the colours of `colours`
    // multiplied by it when the colour is to be.
    void keyPixel(T* px, float m, int colours) const {
        // Only a combining alpha reads the input's: a replaced one may not have been fetched.
        T alpha;
        switch (m_arith) {
        case ZuiChromaKey::Replace:
            alpha = ZuiChannel<T>::fromUnit(m);
            break;
        case ZuiChromaKey::Add:
            alpha = ZuiChannel<T>::fromScaled(m * S + float(px[0]));
            break;
        case ZuiChromaKey::Subtract:
            alpha = ZuiChannel<T>::fromScaled(float(px[0]) - m * S);
            break;
        case ZuiChromaKey::Multiply:
            alpha = ZuiChannel<T>::fromScaled(m * float(px[0]));
            break;
        default:
            alpha = px[0];
            break;
        }
        px[0] = alpha;
        if (!m_mult) return;
        const float k = float(alpha) * (1.0f / S);
        for (int c = 1; c < 4; c++)
            if (colours & (1 << c)) px[c] = ZuiChannel<T>::fromScaled(float(px[c]) * k);
    }

private:
    // The band value of a distance: its place across the band, shaped by the profile.
    static float band(float d, const ChromaKeyScaled& w) {
        float t = (d - w.range) * w.inverse;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        return ZuiBiasedGain(t, w.gain, w.bias);
    }

    ChromaKeyScaled m_w[3];
    int m_arith;
    bool m_mult;
};

} // namespace

void ZuiChromaKey::profile(float sharpness, float& gain, float& bias) {
    float x = sharpness;
    if (!(x >= 0.000001f)) x = 0.000001f;
    if (x > 0.999999f) x = 0.999999f;
    bias = x;
    gain = x < 0.5f ? 1.0f / (2.0f * x) : 0.5f / (1.0f - x);
}

ZuiChromaKey::ZuiChromaKey() {
    addPlugs();
    ZuiIPlug* out = m_result;
    ZuiIPlug* in = m_in;
    // The table's rows add the parameters to the identity's dependencies.
    passThrough({out->active(), out->bPixel(), in->mask()}, {});
    out->active()->addDependency(in->active());
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel()});
    in->mask()->addDependencies({out->mask(), in->active(), out->cacheId()});
}

ZuiChromaKey::~ZuiChromaKey() {}

int ZuiChromaKey::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_result;
    if (p == out->cacheId()) {
        p->set(identity());
    } else if (p == out->active()) {
        p->set(m_in->getActive() | ZuiIBuf::Alpha);
    } else if (p == m_in->mask()) {
        out->cacheId()->asVoid();
        const int want = out->getMask(), have = m_in->getActive();
        // Keying reads every colour channel and the alpha it may combine with.
        int m = want & ~ZuiIBuf::RGBA;
        if (want & ZuiIBuf::RGBA) m |= ZuiIBuf::RGBA;
        if (m_set.arithmetic) m |= ZuiIBuf::Alpha;
        p->set(m & have);
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_bg = m_in->getBPixel();
        // A float pixel of a colour image with alpha.
        float px[4] = {m_bg.a, m_bg.b, m_bg.g, m_bg.r};
        ChromaKeyPass<float>(m_set, true).colourRow(px, 1);
        m_bg.a = px[0];
        m_bg.b = px[1];
        m_bg.g = px[2];
        m_bg.r = px[3];
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiName ZuiChromaKey::identity() {
    ZuiPlug* const plugs[3][4] = {{getHue(), getHueRange(), getHueFalloff(), getHueSharpness()},
                                  {getSat(), getSatRange(), getSatFalloff(), getSatSharpness()},
                                  {getVal(), getValRange(), getValFalloff(), getValSharpness()}};
    double v[3][4];
    for (int c = 0; c < 3; c++) {
        for (int k = 0; k < 4; k++) v[c][k] = plugs[c][k]->asFloat();
        Window& w = m_set.w[c];
        w.centre = float(v[c][0]);
        w.range = float(v[c][1]);
        w.falloff = float(v[c][2]);
        profile(float(v[c][3]), w.gain, w.bias);
    }
    m_set.matteMult = getMatteMult()->asInt();
    m_set.arithmetic = getArithmetic()->asInt();
    return makeIdentity("%s(%s,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,"
                        "%.10g,%i,%i)",
                        className().text(), m_in->getCacheId().text(), v[0][0], v[0][1], v[0][2],
                        v[0][3], v[1][0], v[1][1], v[1][2], v[1][3], v[2][0], v[2][1], v[2][2],
                        v[2][3], m_set.matteMult, m_set.arithmetic);
}

ZuiIBuf* ZuiChromaKey::serve() {
    ZuiIPlug* out = m_result;
    ZuiIBuf* answer = pullInput();
    if (!answer) return nullptr;
    // Nothing to key without alpha asked or colour to multiply, and nothing at all when only
    // depth is asked: the input then filled no colour.
    const int want = out->getMask();
    if (!(want & ZuiIBuf::RGBA) || (!(want & ZuiIBuf::Alpha) && !m_set.matteMult)) return answer;
    Strip s;
    const int r = getStrip(out, 0, s);
    if (r == -2) return nullptr;
    if (r < 0 || !s.buf.colorPtr) return answer;

    // A component without window or band: everything is outside it.
    for (const Window& w : m_set.w)
        if (w.range == 0.0f && w.falloff == 0.0f) {
            s.fill(ZuiBPixel(1.0f, 0.0f, 0.0f, 0.0f, 0.0f), ZuiIBuf::Alpha);
            return answer;
        }

    const int have = m_in->getActive();
    const ChromaKeySettings set = m_set;
    const bool hasAlpha = have & ZuiIBuf::Alpha;
    switch (chromaKeyVariant(have)) {
    case ChromaKeyColour:
        forkPixels(s, [&set, hasAlpha](auto v) {
            typedef typename decltype(v)::Channel T;
            const ChromaKeyPass<T> k(set, hasAlpha);
            for (int y = v.y1(); y < v.y2(); y++) k.colourRow(v.row(y), v.width());
        });
        break;
    case ChromaKeyGrey: {
        // Red and blue that the request completed from green follow it.
        const int colours = ZuiIBuf::Green | (want & ~have & (ZuiIBuf::Red | ZuiIBuf::Blue));
        forkPixels(s, [&set, hasAlpha, colours](auto v) {
            typedef typename decltype(v)::Channel T;
            const ChromaKeyPass<T> k(set, hasAlpha);
            for (int y = v.y1(); y < v.y2(); y++) k.greyRow(v.row(y), v.width(), colours);
        });
        break;
    }
    case ChromaKeyNoColour: {
        // One alpha for the whole strip; fill converts it as the replacing alpha.
        float m = 0.0f;
        (void)zuiWithChannel(s.bytes, [&](auto tag) {
            m = ChromaKeyPass<decltype(tag)>(set, hasAlpha).blackMatte();
        });
        s.fill(ZuiBPixel(m, 0.0f, 0.0f, 0.0f, 0.0f), ZuiIBuf::Alpha);
        break;
    }
    case ChromaKeyNone:
        // Nothing to key; an alpha the input lacks is the keyed background's.
        if (!hasAlpha && (want & ZuiIBuf::Alpha)) {
            out->bPixel()->asVoid();
            s.fill(m_bg, ZuiIBuf::Alpha);
        }
        break;
    }
    return answer;
}

ZUI_CREATOR(ChromaKey, ZuiChromaKey, ZUI_MONADIC_PLUGS, ZUI_CHROMA_KEY_PLUGS)
