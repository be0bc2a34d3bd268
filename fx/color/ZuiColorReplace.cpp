// Colour replacement: the selection's bounds kept with the identity, the channels, the
// background pixel, the pixel kernel at each depth and the script function.
#include "ZuiColorReplace.h"

#include "ZuiPixels.h"

#include <algorithm>

// Selects pixels by how near their hue, saturation and luma lie to a source colour, and moves them
// towards a replacement by a weighted offset. Evaluating the result's cacheId runs keep(), which
// turns the plugs into the bounds and offsets in m_k and sets m_changes and m_affectAlpha. The
// active, mask, background and image evaluations each read that plug first, because they rely on
// those members. serve() then fills in missing channels and runs replace() on each pixel over the
// workers, and the background pixel goes through the same kernel.
ZUI_DEFINE_NODE_CLASS(ZuiColorReplace, "ColorReplace", ZuiCMonadic);

namespace {

// The weight of a value between its inner and outer bounds: 1 inside, falling linearly to 0
// at the outer bound, held to 0..1.
inline float weightOf(float v, const float* b) {
    // With bounds 0.4, 0.6 (inner) and 0.2, 0.8 (outer), a value of 0.7 gives (0.7 - 0.8) / (0.6 -
    // 0.8) = 0.5.
    float w = 1.0f;
    if (v < b[0])
        w = (v - b[2]) / (b[0] - b[2]);
    else if (v > b[1])
        w = (v - b[3]) / (b[1] - b[3]);
    return w < 0.0f ? 0.0f : w > 1.0f ? 1.0f : w;
}

inline float clampUnit(float v) {
    return v <= 0.0f ? 0.0f : v >= 1.0f ? 1.0f : v;
}

} // namespace

ZuiColorReplace::ZuiColorReplace() {
    addPlugs();
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    lockPlugs({r->cacheId(), r->active(), r->oBuf(), r->bPixel(), in->mask()});
    r->connect(in);
    // The other plugs depend on cacheId because evaluating it refreshes the members they read, not
    // just the name of the result.
    r->cacheId()->addDependency(in->cacheId());
    r->active()->addDependencies({in->active(), r->cacheId()});
    r->bPixel()->addDependencies({r->cacheId(), in->bPixel(), r->bytes()});
    in->mask()->addDependencies({in->active(), r->mask(), r->cacheId()});
    r->oBuf()->addDependencies({in->oBuf(), r->iBuf(), r->cacheId()});
}

ZuiColorReplace::~ZuiColorReplace() {}

// Saturation is the spread over the largest component, and hue starts from the sector of that
// component. For (1, 0, 0.5) the hue is -0.5 / 6, about -0.083, which wraps to about 0.917. Black
// and greys get hue 0 and saturation 0, so nothing is divided by zero.
void ZuiColorReplace::hsl(float r, float g, float b, float& h, float& s, float& l) {
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    h = 0.0f;
    s = 0.0f;
    if (mx > 0.0f) {
        const float delta = mx - mn;
        s = delta / mx;
        if (s != 0.0f) {
            h = r == mx   ? (g - b) / delta
                : g == mx ? 2.0f + (b - r) / delta
                          : 4.0f + (r - g) / delta;
            h /= 6.0f;
            if (h < 0.0f) h += 1.0f;
        }
    }
    l = 0.299f * r + 0.587f * g + 0.114f * b;
}

void ZuiColorReplace::keep() {
    Kernel& k = m_k;
    m_changes = false;
    float source[3];
    for (int c = 0; c < 3; c++) {
        source[c] = m_table[RSource + c]->asFloat();
        const float replacement = m_table[RReplace + c]->asFloat();
        k.offset[c] = replacement - source[c];
        // An exact comparison: one differing component is enough to turn the operator on.
        if (replacement != source[c]) m_changes = true;
    }
    m_affectAlpha = getAffectAlpha()->asInt();
    k.alpha = m_affectAlpha != 0;
    const float ranges[3][2] = {{getHueRange()->asFloat(), getHueFalloff()->asFloat()},
                                {getSatRange()->asFloat(), getSatFalloff()->asFloat()},
                                {getValRange()->asFloat(), getValFalloff()->asFloat()}};
    float h0, s0, l0;
    hsl(source[0], source[1], source[2], h0, s0, l0);
    // Hue and saturation bounds may leave 0..1; the luma bounds stay within it.
    const float centre[2] = {h0, s0};
    float* bounds[2] = {k.hue, k.sat};
    for (int i = 0; i < 2; i++) {
        bounds[i][0] = centre[i] - ranges[i][0];
        bounds[i][1] = centre[i] + ranges[i][0];
        bounds[i][2] = bounds[i][0] - ranges[i][1];
        bounds[i][3] = bounds[i][1] + ranges[i][1];
    }
    // The outer luma bounds are measured from the inner ones after clamping: luma 0.9 with range
    // 0.2 puts both upper bounds at 1, whatever falloff of 0 or more is set.
    k.lum[0] = clampUnit(l0 - ranges[2][0]);
    k.lum[2] = clampUnit(k.lum[0] - ranges[2][1]);
    k.lum[1] = clampUnit(l0 + ranges[2][0]);
    k.lum[3] = clampUnit(k.lum[1] + ranges[2][1]);
}

template <class T> void ZuiColorReplace::replace(const Kernel& k, T* px) {
    const float full = ZuiChannel<T>::full;
    const float c[3] = {float(px[3]) / full, float(px[2]) / full, float(px[1]) / full};
    float h, s, l;
    hsl(c[0], c[1], c[2], h, s, l);
    // The outer bounds are tested before any weight is taken. With a falloff of 0 the inner and
    // outer bounds coincide, so a saturation or luma that passes here never reaches the divisions
    // in weightOf, which would then be by zero.
    const bool satLum = k.sat[2] <= s && s <= k.sat[3] && k.lum[2] <= l && l <= k.lum[3];
    bool selected = false;
    // The direct test, then the window wrapped across 0, then across 1 (shifting the hue
    // into the window's own turn, where its weight is measured).
    if (satLum && k.hue[2] <= h && h <= k.hue[3]) selected = true;
    // For a hue window of -0.1 to 0.2, a pixel at 0.97 lies in 0.9 to 1.2 and is measured as
    // -0.03.
    if (satLum && k.hue[2] < 0.0f && k.hue[2] + 1.0f <= h && h <= k.hue[3] + 1.0f) {
        h -= 1.0f;
        selected = true;
    }
    if (satLum && k.hue[3] > 1.0f && k.hue[2] - 1.0f <= h && h <= k.hue[3] - 1.0f) {
        h += 1.0f;
        selected = true;
    }
    if (!selected) {
        // Alpha is written on this path too, so with k.alpha set no pixel keeps its old alpha.
        if (k.alpha) px[0] = T(0);
        return;
    }
    const float w = std::min({weightOf(s, k.sat), weightOf(l, k.lum), weightOf(h, k.hue)});
    for (int i = 0; i < 3; i++) {
        const float moved =
            w == 1.0f ? c[i] + k.offset[i] : (c[i] + k.offset[i]) * w + c[i] * (1.0f - w);
        px[3 - i] = ZuiChannel<T>::fromUnit(moved);
    }
    if (k.alpha) px[0] = ZuiChannel<T>::fromUnit(w);
}

int ZuiColorReplace::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    if (p == r->cacheId()) {
        // The input's identity is passed on unchanged when no colour moves; otherwise the node
        // names its own result.
        const ZuiName id = in->getCacheId();
        keep();
        p->set(m_changes ? argumentIdentity() : id);
    } else if (p == r->active()) {
        r->cacheId()->asVoid();
        int a = in->getActive();
        // Hue, saturation and luma mix the components, so one active colour channel makes all
        // three active in the result.
        if (m_changes && (a & ZuiIBuf::RGB))
            a |= ZuiIBuf::RGB | (m_affectAlpha ? ZuiIBuf::Alpha : 0);
        p->set(a);
    } else if (p == in->mask()) {
        r->cacheId()->asVoid();
        int m = r->getMask();
        if (m_changes) {
            if (m & ZuiIBuf::RGB) m |= ZuiIBuf::RGB;
            // The alpha is rebuilt from the colours.
            if (m_affectAlpha) m = (m | ZuiIBuf::RGB) & ~ZuiIBuf::Alpha;
        }
        p->set(m & in->getActive());
    } else if (p == r->bPixel()) {
        r->cacheId()->asVoid();
        m_inBg = in->getBPixel();
        m_bg = m_inBg;
        if (m_changes) {
            // The kernel's order is alpha, blue, green, red; depth is carried over untouched.
            float px[4] = {m_bg.a, m_bg.b, m_bg.g, m_bg.r};
            replace(m_k, px);
            m_bg = ZuiBPixel(px[0], px[1], px[2], px[3], m_bg.z);
            m_bg.quantize(r->getBytes());
        }
        p->set(static_cast<void*>(&m_bg));
    } else if (p == r->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiCMonadic::eval(p);
}

ZuiIBuf* ZuiColorReplace::serve() {
    ZuiIPlug* r = m_result;
    r->cacheId()->asVoid();
    const int asked = r->getMask();
    const bool work =
        m_changes && ((asked & ZuiIBuf::RGB) || ((asked & ZuiIBuf::Alpha) && m_affectAlpha));
    if (!work) return pullInput();
    // Evaluated for its side effect: it stores m_inBg, which fills the missing channels below.
    r->bPixel()->asVoid();
    ZuiIBuf* answer = m_in->getOBuf();
    if (!answer) return nullptr;
    Strip s;
    const int got = getStrip(r, 0, s);
    if (got == -2) return nullptr;
    if (got != 0 || !s.buf.colorPtr) return answer;
    // Channels the input lacks, from its background pixel (red and blue from the green of a
    // grey image); the others asked for and not worked on, too.
    const int have = m_in->getMask() & m_in->getActive();
    const ZuiBPixel bg = m_inBg;
    const Kernel k = m_k;
    // All three colours are completed whatever was asked, since the kernel reads them all. Alpha
    // is left out when affectAlpha is set, because replace() overwrites it in every pixel.
    const int complete = ZuiIBuf::RGB | (asked & ~ZuiIBuf::RGB & ~ZuiIBuf::Alpha) |
                         (m_affectAlpha ? 0 : asked & ZuiIBuf::Alpha);
    forkPixels(s, [k, bg, have, complete](auto v) {
        typedef typename decltype(v)::Channel T;
        ZuiIBuf b = v.buf();
        b.expand(v.width(), int(sizeof(T)), bg, have, complete);
        for (int y = v.y1(); y < v.y2(); y++) {
            T* px = v.row(y);
            for (int x = 0; x < v.width(); x++, px += 4) replace(k, px);
        }
    });
    return answer;
}

ZUI_CREATOR(ColorReplace, ZuiColorReplace, ZUI_MONADIC_PLUGS, ZUI_COLORREPLACE_PLUGS)
