// HueKey (ZuiHueKey.h): the source's measures and windows with the identity, and the key of
// a row of pixels.
#include "ZuiHueKey.h"

#include "ZuitpArgText.h"
#include "ZuitpUnit.h"

#include <cstring>
#include <limits>

// Turns each pixel's distance in hue, saturation and value from a source colour into a key, and
// writes that key to alpha. Control runs in two stages that meet only in m_key. changedIdentity()
// first reads the plugs, measures the source and lays a window around each measure. passRow() then
// takes that Key as an argument, reads no plug, and measures each pixel with the same helpers, so
// source and pixels are compared on one scale.
ZUI_DEFINE_NODE_CLASS(ZuiHueKey, "HueKey", ZuiMonadic);

ZuiHueKey::ZuiHueKey() {
    // Key has no initialisers of its own, so this is what makes key() return zeros before the
    // identity is first evaluated.
    std::memset(&m_key, 0, sizeof m_key);
    addPlugs();
}

ZuiHueKey::~ZuiHueKey() {}

namespace {

// The hue (0 to 1) and saturation of a colour whose largest channel is mx and smallest mn.
inline void hueKeyHue(float r, float g, float b, float mx, float mn, float& h, float& s) {
    const float delta = mx - mn;
    s = delta / mx;
    h = zuitpHexconeHue(r, g, b, mx, delta) / 360.0f;
}

inline void hueKeyRange(float r, float g, float b, float& mx, float& mn) {
    mx = mn = r;
    if (g > mx) mx = g;
    if (b > mx) mx = b;
    if (g < mn) mn = g;
    if (b < mn) mn = b;
}

inline float hueKeyValue(float r, float g, float b) {
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

// A centre that is not a number makes all four bounds not a number, so hueKeyWithin() then rejects
// every value. A centre of 0.5 with range 0.1 and falloff 0.1 gives 0.3, 0.4, 0.6, 0.8 less 0.1,
// that is an outer high of 0.7.
inline ZuiHueKey::Window hueKeyWindow(float centre, float range, float falloff) {
    const float lo = centre - range, hi = centre + range;
    return {lo - falloff, lo, hi, hi + falloff};
}

inline bool hueKeyWithin(float x, float lo, float hi) {
    return x >= lo && x <= hi;
}

// 1 inside the core, falling to 0 at the outer bounds.
inline float hueKeyFalloff(float x, const ZuiHueKey::Window& w) {
    // Callers test the outer bounds first. With a falloff of 0 the core and outer bounds coincide,
    // so a value that passed that test never reaches these divisions. On the high side both
    // differences are negative: for a core ending at 0.5 and an outer bound of 0.6, x = 0.55 gives
    // -0.05 / -0.1 = 0.5.
    if (x < w.coreLo) return ZuiHueKey::clamp((x - w.outerLo) / (w.coreLo - w.outerLo));
    if (x > w.coreHi) return ZuiHueKey::clamp((x - w.outerHi) / (w.coreHi - w.outerHi));
    return 1.0f;
}

} // namespace

ZuiName ZuiHueKey::changedIdentity() {
    Key& k = m_key;
    const float range[6] = {getHueRange()->asFloat(), getHueFalloff()->asFloat(),
                            getSatRange()->asFloat(), getSatFalloff()->asFloat(),
                            getValRange()->asFloat(), getValFalloff()->asFloat()};
    k.spillRemove = getSpillRemove()->asInt();
    k.preMultiply = getPreMultiply()->asInt();
    k.arithmetic = getArithmetic()->asInt();
    const float r = getRSource()->asFloat(), g = getGSource()->asFloat(),
                b = getBSource()->asFloat();
    k.source[0] = r, k.source[1] = g, k.source[2] = b;
    // The source is measured without the pixels' test of its largest channel: black has no
    // saturation and no hue, a grey no hue, and no comparison with them holds.
    float mx, mn;
    hueKeyRange(r, g, b, mx, mn);
    hueKeyHue(r, g, b, mx, mn, k.hue, k.sat);
    k.val = hueKeyValue(r, g, b);
    k.hueWindow = hueKeyWindow(k.hue, range[0], range[1]);
    k.satWindow = hueKeyWindow(k.sat, range[2], range[3]);
    k.valWindow = hueKeyWindow(k.val, range[4], range[5]);
    // Green must beat both others strictly. A tie of red and green above blue counts as red, and
    // three equal channels, black included, count as blue.
    k.dominant = g > b && g > r ? 1 : r > b ? 0 : 2;
    return argumentIdentity();
}

template <class T> void ZuiHueKey::passRow(const Key& k, T* px, int n) {
    constexpr float full = ZuiChannel<T>::full;
    const bool premultiply = k.preMultiply == 1;
    const bool spill = ZuiChannel<T>::isFloat && k.spillRemove == 1;
    // The hue window moved a turn up when it reaches below 0, a turn down above 1.
    const Window& hw = k.hueWindow;
    const bool wrapsLow = hw.outerLo < 0.0f, wrapsHigh = hw.outerHi > 1.0f;
    const float upLo = hw.outerLo + 1.0f, upHi = hw.outerHi + 1.0f;
    const float downLo = hw.outerLo - 1.0f, downHi = hw.outerHi - 1.0f;
    for (int x = 0; x < n; x++, px += 4) {
        float r = zuitpUnit(px[3]), g = zuitpUnit(px[2]), b = zuitpUnit(px[1]);
        const float before = zuitpUnit(px[0]);
        float mx, mn, h = 0.0f, s = 0.0f;
        hueKeyRange(r, g, b, mx, mn);
        // Guards the division by mx. A black pixel keeps hue 0 and saturation 0, so unlike a grey
        // it can fall inside a hue window that covers red.
        if (mx > 0.0f) {
            if (mx == mn) {
                // A grey: no hue, so never inside and never spill-corrected.
                h = std::numeric_limits<float>::quiet_NaN();
                s = 0.0f;
            } else {
                hueKeyHue(r, g, b, mx, mn, h, s);
            }
        }
        const float v = hueKeyValue(r, g, b);
        float key = 1.0f;
        if (hueKeyWithin(s, k.satWindow.outerLo, k.satWindow.outerHi) &&
            hueKeyWithin(v, k.valWindow.outerLo, k.valWindow.outerHi)) {
            float hh = h;
            bool inside = hueKeyWithin(h, hw.outerLo, hw.outerHi);
            // For a source hue of 0 with range 0.1 and falloff 0.1 the window is -0.2 to 0.2, and
            // its raised copy 0.8 to 1.2. A hue of 0.85 matches the copy and becomes -0.15, which
            // hueKeyFalloff() turns into 0.05 / 0.1 = 0.5. Without the shift it would be measured
            // against the wrong edge.
            if (!inside && wrapsLow && hueKeyWithin(h, upLo, upHi)) {
                inside = true;
                hh = h - 1.0f;
            }
            if (!inside && wrapsHigh && hueKeyWithin(h, downLo, downHi)) {
                inside = true;
                hh = h + 1.0f;
            }
            if (inside) {
                // The smallest of the three weights decides: 1 for saturation, 0.75 for value and
                // 0.5 for hue give a key of 0.5.
                float m = hueKeyFalloff(s, k.satWindow);
                const float fv = hueKeyFalloff(v, k.valWindow), fh = hueKeyFalloff(hh, hw);
                if (fv < m) m = fv;
                if (fh < m) m = fh;
                key = 1.0f - m;
            }
        }
        float alpha;
        switch (k.arithmetic) {
        case 0: alpha = clamp(key); break;
        case 1:
        case 3: alpha = clamp(key) + before; break;
        case 2: alpha = clamp(key) - before; break;
        default: alpha = key; break;
        }
        bool colour = false;
        // h and s were measured before any correction, so changing the channels here does not
        // affect the key. For a green source a pixel of saturation 0.4 has its green multiplied by
        // 0.6 + 0.2 = 0.8.
        if (spill) {
            if (k.dominant == 1) {
                if (0.07f < h && h < 0.5f) {
                    g *= (1.0f - s) + 0.5f * s;
                    colour = true;
                }
            } else if (k.dominant == 2) {
                if (0.45f < h && h < 0.9f) {
                    r *= (1.0f - s) + 2.0f * s;
                    b *= 1.0f - s;
                    colour = true;
                }
            } else if (h < 1.0f / 6.0f || h > 5.0f / 6.0f) {
                r *= (1.0f - s) + 0.5f * s;
                colour = true;
            }
        }
        // Uses alpha before it is held to the channel's range: a key of 1 added to a previous
        // alpha of 1 doubles the colour.
        if (premultiply) {
            r *= alpha;
            g *= alpha;
            b *= alpha;
            colour = true;
        }
        // Pixels whose colour was not touched are not written back, which spares integer channels
        // a needless conversion.
        if (colour) {
            px[3] = ZuiChannel<T>::fromUnit(r);
            px[2] = ZuiChannel<T>::fromUnit(g);
            px[1] = ZuiChannel<T>::fromUnit(b);
        }
        if constexpr (ZuiChannel<T>::isFloat) {
            px[0] = alpha;
        } else {
            // Held to the channel's range: truncated at 8 bits, rounded at 16.
            const float a = alpha > 0.0f ? (alpha < 1.0f ? alpha : 1.0f) : 0.0f;
            px[0] = sizeof(T) == 1 ? T(a * full) : T(a * full + 0.5f);
        }
    }
}

// The template's body is in this source file while kernel() in the header calls it, so each
// channel type in use needs an instantiation here to link.
template void ZuiHueKey::passRow(const Key&, uint8_t*, int);
template void ZuiHueKey::passRow(const Key&, uint16_t*, int);
template void ZuiHueKey::passRow(const Key&, float*, int);

ZUITP_CREATOR(HueKey, ZuiHueKey, ZUI_MONADIC_PLUGS, ZUI_HUE_KEY_PLUGS)
