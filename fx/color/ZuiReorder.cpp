// The channel reorderer: the parse of the channel string, the description it gives (identity,
// channels, background pixel), the channels it asks of its input and the reordering of the
// caller's strip in place.
#include "ZuiReorder.h"

#include "ZuiClassName.h"
#include "ZuiMemPool.h"

#include <cctype>
#include <cstdint>

ZUI_DEFINE_NODE_CLASS(ZuiReorder, "Reorder", ZuiMonadic);

namespace {

const int RGB = ZuiIBuf::RGB;

// The position in the string of each output channel (alpha, blue, green, red, depth).
const int stringPosition[5] = {3, 2, 1, 0, 4};

// The source a character names for output channel i.
int sourceOf(char c, int i) {
    switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'a': return 0;
    case 'b': return 1;
    case 'g': return 2;
    case 'r': return 3;
    case 'z': return 4;
    case '0': return ZuiReorder::Zero;
    case '1': return ZuiReorder::One;
    case 'n': return ZuiReorder::None;
    case 'l': return ZuiReorder::Luminance;
    default: return i;
    }
}

bool isGrey(int active) {
    return (active & RGB) == ZuiIBuf::Green;
}

// A colour value as a depth value, and back.
template <class T> float toDepth(T v) {
    if constexpr (ZuiChannel<T>::isFloat)
        return v;
    else
        return float(v) * (1.0f / ZuiChannel<T>::full);
}

// The luminance of a pixel (alpha, blue, green, red): float weights summed in double, or
// weights with 15 fraction bits that sum to exactly one.
template <class T> T luminance(const T* px) {
    if constexpr (ZuiChannel<T>::isFloat) {
        return float(double(px[3]) * 0.3f + double(px[2]) * 0.59f + double(px[1]) * 0.11f);
    } else {
        const uint32_t s = uint32_t(px[3]) * 9830u + uint32_t(px[2]) * 19334u + uint32_t(px[1]) * 3604u;
        return T(s >> 15);
    }
}

// The copies of one strip: output channel dst[k] from source src[k]. Every source of a pixel
// is read before any of its channels is written, so exchanges work in place.
struct ReorderCopies {
    int n = 0;
    int dst[5];
    int src[5];
    bool lum = false;
};

template <class T> void reorderPixels(const ZuiStripView<T>& v, const ReorderCopies& k) {
    const int w = v.width();
    // Colour made of colour alone: each pixel's channels picked from its own in one shuffle.
    bool colourOnly = !k.lum;
    int pick[4] = {0, 1, 2, 3};
    for (int i = 0; i < k.n; i++) {
        colourOnly = colourOnly && k.dst[i] < 4 && k.src[i] < 4;
        if (colourOnly) pick[k.dst[i]] = k.src[i];
    }
    if (colourOnly) {
        if (pick[0] == 0 && pick[1] == 1 && pick[2] == 2 && pick[3] == 3) return;
        for (int y = v.y1(); y < v.y2(); y++)
            if (T* px = v.row(y)) ZuiIBuf::pickChannels(px, w, int(sizeof(T)), pick);
        return;
    }
    for (int y = v.y1(); y < v.y2(); y++) {
        T* px = v.row(y);
        float* z = v.depthRow(y);
        for (int x = 0; x < w; x++) {
            T c[4] = {0, 0, 0, 0}, l = 0;
            if (px) {
                T* p = px + 4 * x;
                c[0] = p[0], c[1] = p[1], c[2] = p[2], c[3] = p[3];
                if (k.lum) l = luminance(c);
            }
            const float d = z ? z[x] : 0.0f;
            T outC[5];
            float outZ = d;
            for (int i = 0; i < k.n; i++) {
                const int s = k.src[i];
                if (k.dst[i] == 4)
                    outZ = s < 4 ? toDepth(c[s]) : toDepth(l);
                else
                    outC[i] = s < 4 ? c[s] : s == 4 ? ZuiChannel<T>::fromUnit(d) : l;
            }
            for (int i = 0; i < k.n; i++) {
                if (k.dst[i] == 4) {
                    if (z) z[x] = outZ;
                } else if (px) {
                    px[4 * x + k.dst[i]] = outC[i];
                }
            }
        }
    }
}

} // namespace

ZuiReorder::ZuiReorder() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->active(), out->bPixel(), out->oBuf(), in->iBuf(), in->mask()});
    out->connect(in);
    // The parse reads the input's channels and background besides the string (a table row).
    out->cacheId()->addDependencies({in->cacheId(), in->active(), in->bPixel()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId(), out->mask()});
    out->active()->addDependency(out->cacheId());
    out->bPixel()->addDependency(out->cacheId());
    in->mask()->addDependencies({out->cacheId(), out->mask()});
}

ZuiReorder::~ZuiReorder() {}

void ZuiReorder::getIndices() {
    const ZuiName text = getChannels()->asString();
    const char* s = text.isNull() ? "" : text.text();
    size_t len = 0;
    while (len < 5 && s[len]) len++;
    const int have = m_in->getActive();
    const ZuiBPixel bg = m_in->getBPixel();
    const float bgv[5] = {bg.a, bg.b, bg.g, bg.r, bg.z};
    const bool grey = isGrey(have);
    m_changed = m_constant = 0;
    for (int i = 0; i < 5; i++) {
        m_source[i] = i;
        const size_t at = size_t(stringPosition[i]);
        if (at >= len) continue;
        int src = sourceOf(s[at], i);
        if (src == i) continue;
        // A constant equal to a channel's background makes the channel inactive instead.
        const bool constantToNone = i == 0 || i == 4 || !(have & RGB);
        if (constantToNone && ((src == Zero && bgv[i] == 0.0f) || (src == One && bgv[i] == 1.0f)))
            src = None;
        if (grey) {
            if (src == Luminance) src = 2;
            // In a grey image red, green and blue are one value.
            if (i >= 1 && i <= 3 && src >= 1 && src <= 3) src = i;
        }
        m_source[i] = src;
        if (src != i) m_changed |= 1 << i;
    }
    for (int i = 0; i < 5; i++)
        if (m_source[i] == Zero || m_source[i] == One || m_source[i] == None) m_constant |= 1 << i;
}

int ZuiReorder::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == out->cacheId()) {
        getIndices();
        const ZuiName id = in->getCacheId();
        if (!m_changed) {
            p->set(id);
        } else {
            // Named by the sources the order comes to, one letter a channel, not the text as
            // given: orders that move the same channels share the image.
            static const char letters[] = "abgrz01xl";
            char l[6];
            for (int i = 0; i < 5; i++) l[i] = letters[m_source[stringPosition[i]]];
            l[5] = 0;
            p->set(makeIdentity("%s(%s,\"%s\")", className().text(), id.text(), l));
        }
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        const ZuiBPixel bg = in->getBPixel();
        const float v[5] = {bg.a, bg.b, bg.g, bg.r, bg.z};
        const float lum = float(double(bg.r) * 0.3f + double(bg.g) * 0.59f + double(bg.b) * 0.11f);
        float o[5];
        for (int i = 0; i < 5; i++) {
            const int s = m_source[i];
            o[i] = s <= 4 ? v[s] : s == Zero ? 0.0f : s == One ? 1.0f : s == None ? v[i] : lum;
        }
        m_bg = ZuiBPixel(o[0], o[1], o[2], o[3], o[4]);
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->active()) {
        out->cacheId()->asVoid();
        int have = in->getActive();
        const bool grey = isGrey(have);
        if (grey) have |= RGB;
        int a = 0, none = 0;
        for (int i = 0; i < 5; i++) {
            const int s = m_source[i];
            if (s == None)
                none |= 1 << i;
            else if (s == Luminance || (s <= 4 && (have & (1 << s))))
                a |= 1 << i;
        }
        if ((none & RGB) == RGB)
            a &= ~RGB;
        else if ((a & RGB) == ZuiIBuf::Green && (none & RGB))
            a |= RGB;
        if (a & RGB) {
            a |= RGB;
            const int r = m_source[3], g = m_source[2], b = m_source[1];
            auto colour = [](int s) { return s >= 1 && s <= 3; };
            if ((r == g && g == b) || (grey && colour(r) && colour(g) && colour(b)))
                a &= ~(ZuiIBuf::Red | ZuiIBuf::Blue);
        }
        p->set(a);
    } else if (p == in->mask()) {
        out->cacheId()->asVoid();
        const int have = in->getActive(), want = out->getMask();
        int need = 0;
        for (int i = 0; i < 5; i++) {
            if (!(want & (1 << i))) continue;
            const int s = m_source[i];
            if (s == Luminance)
                need |= RGB;
            else if (s <= 4)
                need |= 1 << s;
        }
        if ((need & (ZuiIBuf::Red | ZuiIBuf::Blue)) && !(have & (ZuiIBuf::Red | ZuiIBuf::Blue)))
            need |= ZuiIBuf::Green;
        p->set(need & have);
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiReorder::serve() {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    out->cacheId()->asVoid();
    ZuiIBuf* request = out->getIBuf();
    if (!request) return nullptr;
    const int m = out->getMask(), w = in->getRoiWidth();
    if (!m || !m_changed || request->rowCount < 1 || w < 1) {
        // Nothing moves: the input fills the caller's strip.
        in->iBuf()->set(static_cast<void*>(request));
        return pullInput();
    }
    const int bytes = out->getBytes();
    if (!zuiCheckDepth(this, bytes)) return nullptr;
    // The input channels the requested output channels are made of.
    int need = 0;
    for (int i = 0; i < 5; i++) {
        if (!(m & (1 << i)) || (m_constant & (1 << i))) continue;
        need |= m_source[i] == Luminance ? RGB : 1 << m_source[i];
    }
    // Memory for sources the caller has no room for, released on every way out.
    struct Temporaries {
        void* color = nullptr;
        void* depth = nullptr;
        ~Temporaries() {
            if (color) ZuiMemPool::t_free(color);
            if (depth) ZuiMemPool::t_free(depth);
        }
    } temp;
    const size_t pixels = size_t(w) * size_t(request->rowCount);
    m_request = *request;
    if ((need & ZuiIBuf::RGBA) && !request->colorPtr) {
        temp.color = ZuiMemPool::t_malloc(pixels * size_t(bytes) * 4);
        m_request.colorPtr = temp.color;
        m_request.colorSkip = 0;
    }
    if ((need & ZuiIBuf::Depth) && !request->depthPtr) {
        temp.depth = ZuiMemPool::t_malloc(pixels * sizeof(float));
        m_request.depthPtr = static_cast<float*>(temp.depth);
        m_request.depthSkip = 0;
    }
    in->iBuf()->set(static_cast<void*>(&m_request));
    if (!in->getOBuf()) return nullptr;

    out->bPixel()->asVoid();
    const int have = in->getActive();
    const ZuiBPixel inBg = in->getBPixel(), outBg = m_bg;
    ReorderCopies k;
    for (int i = 0; i < 5; i++) {
        if (!(m & (1 << i)) || (m_constant & (1 << i)) || m_source[i] == i) continue;
        k.dst[k.n] = i;
        k.src[k.n] = m_source[i];
        if (m_source[i] == Luminance) k.lum = true;
        k.n++;
    }
    const int fillMask = m & m_constant;
    const bool tempColor = temp.color != nullptr, tempDepth = temp.depth != nullptr;
    const ZuiStrip s = ZuiStrip::ofRequest(m_request, in->getRoi().x1, w, bytes);
    forkPixels(s, [&](auto v) {
        ZuiIBuf part = v.buf();
        if (need & ~have) part.expand(v.width(), bytes, inBg, have, need);
        reorderPixels(v, k);
        if (fillMask) {
            // Constants go only where the caller asked for them.
            if (tempColor) part.colorPtr = nullptr;
            if (tempDepth) part.depthPtr = nullptr;
            part.fill(v.width(), bytes, outBg, fillMask);
        }
    });
    return request;
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Reorder, ZuiReorder, ZUI_MONADIC_PLUGS, ZUI_REORDER_PLUGS)
