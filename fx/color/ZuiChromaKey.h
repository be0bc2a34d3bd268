// The chroma keyer: pulls a matte from a window in hue, saturation and value. A pixel whose
// colour lies inside the window gets alpha 0, one outside the window and its soft band gets
// full alpha, and one in the band a value shaped by the component's sharpness (a biased gain
// curve; 0.5 is linear). The matte replaces the input's alpha or is added to, subtracted
// from or multiplied into it, and the colour can be multiplied by the new alpha.
//
// What is keyed follows the input's channels: a colour image on its hue, saturation and
// value; a grey image (green without all of red, green and blue) on its value; an image of
// alpha alone, or of nothing, gets one alpha, that of a black pixel keyed without hue. An
// input that none of these covers (red or blue without green, depth without colour) keeps its
// pixels, and where it has no alpha its alpha is the keyed background's. A component whose
// range and falloff are both 0 makes the whole image opaque.
//
// A point operator (ZuiPoint.h) whose row kernel keys in place in the consumer's strip, split
// over the worker pool; the background pixel is keyed as a float pixel of a colour image with
// alpha, so that the area outside the domain of definition is keyed as a pixel of the
// background's colour inside it would be.
#pragma once

#include "ZuiPoint.h"

#include <cmath>

// Hue is a fraction of the turn (red 0, green 1/3, blue 2/3); saturation and value, with
// every range and falloff, are on the 0..1 scale at every depth. The defaults key a blue
// screen.
#define ZUI_CHROMA_KEY_PLUGS(P)                                                                    \
    P(Hue, "hue", Float, "0.67", Id)                                                               \
    P(HueRange, "hueRange", Float, "0.08", Id)                                                     \
    P(HueFalloff, "hueFalloff", Float, "0.08", Id)                                                 \
    P(HueSharpness, "hueSharpness", Float, "0.5", Id)                                              \
    P(Sat, "sat", Float, "0.7", Id)                                                                \
    P(SatRange, "satRange", Float, "0.3", Id)                                                      \
    P(SatFalloff, "satFalloff", Float, "0.2", Id)                                                  \
    P(SatSharpness, "satSharpness", Float, "0.5", Id)                                              \
    P(Val, "val", Float, "0.6", Id)                                                                \
    P(ValRange, "valRange", Float, "0.4", Id)                                                      \
    P(ValFalloff, "valFalloff", Float, "0.2", Id)                                                  \
    P(ValSharpness, "valSharpness", Float, "0.5", Id)                                              \
    P(MatteMult, "matteMult", Int, "0", Id)                                                        \
    P(Arithmetic, "arithmetic", Int, "0", Id)

class ZuiChromaKey : public ZuiPointOp<ZuiChromaKey> {
public:
    ZUI_PLUG_TABLE(ZUI_CHROMA_KEY_PLUGS)
    ZuiChromaKey();
    ~ZuiChromaKey() override;
    ZUI_NODE_CLASS();

    // How the matte meets an input's alpha.
    enum Arith { Replace = 0, Add = 1, Subtract = 2, Multiply = 3 };

    // One component's window: centre, half-width and band on the 0..1 scale, and the band's
    // profile (the gain and bias of the biased gain curve) made from its sharpness.
    struct Window {
        float centre, range, falloff, gain, bias;
    };
    // The settings as the pixel work reads them, copied out of the plugs before it starts.
    struct Settings {
        Window w[3]; // hue, saturation, value
        int matteMult, arithmetic;
    };
    // The profile of a band from a sharpness, held to [0.000001, 0.999999].
    static void profile(float sharpness, float& gain, float& bias);
    // A background pixel keyed as one float pixel of a colour image with alpha, in place.
    static void keyBackground(const Settings& s, ZuiBPixel& bg);
    // The settings of the last identity computation.
    const Settings& settings() const { return m_set; }

    static constexpr int channels = ZuiIBuf::RGBA;
    static constexpr int computes = ComputesActive;
    // The identity names every argument as given, the floats with ten digits.
    static constexpr int identityDigits = 10;
    // Keying always makes an alpha.
    template <class T> bool isIdentity() const { return false; }
    // A row of the input's variant (ZuiChromaKeyRow, below).
    template <class T> auto kernel() const;

protected:
    void prepare() override;
    // Alpha, and the colour when it is multiplied by the new alpha.
    int changedChannels() const override {
        return ZuiIBuf::Alpha | (m_set.matteMult ? ZuiIBuf::RGB : 0);
    }
    // The colour the input has, and its alpha.
    int readChannels() const override { return m_have & ZuiIBuf::RGBA; }
    int askOfInput(int want) override;
    void background(ZuiBPixel& bg, int bytes) override;
    int activeChannels(int have) override { return have | ZuiIBuf::Alpha; }

private:
    Settings m_set{};
    int m_have = 0;
};

// ---------------------------------------------------------------------------------------
// What the workers run, at each depth

// A window at the scale S of a depth (255, 65535 or 1): centre, half-width, outer limit of
// the band and the band's inverse width (0 for no band), with the band's profile.
struct ZuiChromaKeyScaled {
    float centre, range, outer, inverse, gain, bias;
};

// Which kernel an input's channels take.
enum ZuiChromaKeyVariant {
    ZuiChromaKeyColour,
    ZuiChromaKeyGrey,
    ZuiChromaKeyNoColour,
    ZuiChromaKeyNone
};

inline ZuiChromaKeyVariant zuiChromaKeyVariant(int have) {
    if ((have & ZuiIBuf::RGB) == ZuiIBuf::RGB) return ZuiChromaKeyColour;
    if (have & ZuiIBuf::Green) return ZuiChromaKeyGrey;
    if ((have & ~ZuiIBuf::Alpha) == 0) return ZuiChromaKeyNoColour;
    return ZuiChromaKeyNone;
}

// The keying of pixels of channel type T. Built on the evaluating thread from the settings
// and the input's channels, then only read by the workers.
template <class T> class ZuiChromaKeyPass {
public:
    static constexpr float S = ZuiChannel<T>::full;

    ZuiChromaKeyPass(const ZuiChromaKey::Settings& s, bool inputHasAlpha)
        : m_arith(inputHasAlpha ? s.arithmetic : ZuiChromaKey::Replace), m_mult(s.matteMult != 0) {
        for (int c = 0; c < 3; c++) {
            const ZuiChromaKey::Window& w = s.w[c];
            const float f = w.falloff * S;
            ZuiChromaKeyScaled& k = m_w[c];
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
        const ZuiChromaKeyScaled &h = m_w[0], &s = m_w[1], &v = m_w[2];
        if (dh <= h.range && ds <= s.range && dv <= v.range) return 0.0f;
        if (dh > h.outer || ds > s.outer || dv > v.outer) return 1.0f;
        const float gh = band(dh, h), gs = band(ds, s), gv = band(dv, v);
        return std::sqrt(gh * gh + gs * gs + gv * gv);
    }
    // The matte of a grey value: the value component alone.
    float matte(float dv) const {
        const ZuiChromaKeyScaled& v = m_w[2];
        if (dv <= v.range) return 0.0f;
        if (dv > v.outer) return 1.0f;
        return band(dv, v);
    }
    // The matte of an image without colour: a black pixel keyed without hue, its distances
    // the centres themselves.
    float blackMatte() const {
        const ZuiChromaKeyScaled &s = m_w[1], &v = m_w[2];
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
    static float band(float d, const ZuiChromaKeyScaled& w) {
        float t = (d - w.range) * w.inverse;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        return ZuiBiasedGain(t, w.gain, w.bias);
    }

    ZuiChromaKeyScaled m_w[3];
    int m_arith;
    bool m_mult;
};

// One row of the keyer, the kernel the workers run: the variant of the input's channels, or,
// for a component without window or band, full alpha everywhere (nothing else changes).
// Alpha is written in every pixel, also where only the colour it multiplies is asked.
template <class T> struct ZuiChromaKeyRow {
    ZuiChromaKeyPass<T> pass;
    ZuiChromaKeyVariant variant;
    bool opaque;
    int have;
    // The alpha of an image without colour (the black pixel's matte), or of one that no
    // variant keys (the keyed background's), at depth T.
    T flat;

    void operator()(T* px, int n, int mask) const {
        if (opaque || variant == ZuiChromaKeyNoColour) {
            const T a = opaque ? T(ZuiChannel<T>::full) : flat;
            for (int x = 0; x < n; x++) px[4 * x] = a;
            return;
        }
        switch (variant) {
        case ZuiChromaKeyColour:
            pass.colourRow(px, n);
            break;
        case ZuiChromaKeyGrey:
            // Red and blue that the request completed from green follow it.
            pass.greyRow(px, n, ZuiIBuf::Green | (mask & ~have & (ZuiIBuf::Red | ZuiIBuf::Blue)));
            break;
        default:
            // Nothing to key; an alpha the input lacks is the keyed background's.
            if (!(have & ZuiIBuf::Alpha) && (mask & ZuiIBuf::Alpha))
                for (int x = 0; x < n; x++) px[4 * x] = flat;
            break;
        }
    }
};

template <class T> auto ZuiChromaKey::kernel() const {
    const bool hasAlpha = m_have & ZuiIBuf::Alpha;
    const ZuiChromaKeyPass<T> pass(m_set, hasAlpha);
    const ZuiChromaKeyVariant variant = zuiChromaKeyVariant(m_have);
    bool opaque = false;
    for (const Window& w : m_set.w) opaque = opaque || (w.range == 0.0f && w.falloff == 0.0f);
    float flat = 0.0f;
    if (variant == ZuiChromaKeyNoColour) {
        flat = pass.blackMatte();
    } else if (variant == ZuiChromaKeyNone) {
        ZuiBPixel bg = m_in->getBPixel();
        keyBackground(m_set, bg);
        flat = bg.a;
    }
    return ZuiChromaKeyRow<T>{pass, variant, opaque, m_have, ZuiChannel<T>::fromUnit(flat)};
}

ZUI_CREATOR_DECL(ChromaKey, ZUI_MONADIC_PLUGS, ZUI_CHROMA_KEY_PLUGS);
