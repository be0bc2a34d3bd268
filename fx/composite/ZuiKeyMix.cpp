// KeyMix: the key channel, the mix factor outside the key's domain, the effect and domain it
// decides, the identity, the strips wholly outside the key passed through, the mixing kernel
// and the script function.
#include "ZuiKeyMix.h"

#include "ZuiClassName.h"
#include "ZuiStrip.h"

ZUI_DEFINE_NODE_CLASS(ZuiKeyMix, "KeyMix", ZuiTriadic);

namespace {

// The index of a key letter's channel in a pixel (alpha, blue, green, red).
int keyIndex(char letter) {
    return letter == 'R' ? 3 : letter == 'G' ? 2 : letter == 'B' ? 1 : 0;
}

float keyChannelOf(const ZuiBPixel& p, char letter) {
    return letter == 'R' ? p.r : letter == 'G' ? p.g : letter == 'B' ? p.b : p.a;
}

bool samePixel(const ZuiBPixel& a, const ZuiBPixel& b) {
    return a.a == b.a && a.b == b.b && a.g == b.g && a.r == b.r && a.z == b.z;
}

} // namespace

char ZuiKeyMix::keyLetter(const char* channel) {
    switch (channel ? channel[0] : 0) {
    case 'R':
    case 'r':
        return 'R';
    case 'G':
    case 'g':
        return 'G';
    case 'B':
    case 'b':
        return 'B';
    default:
        return 'A';
    }
}

ZuiKeyMix::ZuiKeyMix() {
    getIn3()->setName(ZuiName("Key"));
    addPlugs();
    ZuiIPlug* key = getIn3();
    ZuiIPlug* out = m_cacheOut;
    getBgKey()->addDependencies(
        {key->bPixel(), getChannel(), getPercent(), getInvert(), getEnableKey()});
    getEffect()->addDependencies(
        {getChannel(), getPercent(), getInvert(), getEnableKey(), getBgKey(), key->active()});
    getIn3Conformed()->mask()->addDependencies({out->mask(), getEffect()});
    getIn3CreateChannels()->addDependency(getChannel());
    out->dod()->addDependencies({getBgKey(), getIn3Conformed()->dod(), getIn1()->bPixel(),
                                 getIn2()->bPixel()});
}

ZuiKeyMix::~ZuiKeyMix() {}

void ZuiKeyMix::settle() {
    m_letter = keyLetter(getChannel()->asString().text());
    m_percent = getPercent()->asFloat();
    m_invert = getInvert()->asInt() != 0;
}

int ZuiKeyMix::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* key = getIn3();
    const char letter = keyLetter(getChannel()->asString().text());
    if (p == getBgKey()) {
        const float v = keyChannelOf(key->getBPixel(), letter);
        p->set((getInvert()->asInt() ? 1 - v : v) * getPercent()->asFloat() * 0.01f);
    } else if (p == getEffect()) {
        const int active = key->getActive();
        const bool has = letter == 'A' ? (active & ZuiIBuf::Alpha) : (active & ZuiIBuf::RGB);
        const float v = has ? getPercent()->asFloat() : getBgKey()->asFloat();
        p->set(getEnableKey()->asInt() == 0 ? 1 : v == 0 ? 0 : has ? 2 : v == 1 ? 1 : 2);
    } else if (p == getIn3Conformed()->mask()) {
        // The key channel alone, whatever else the channel text names.
        p->set(getEffect()->asInt() == 2 && out->getMask() != 0 ? 1 << keyIndex(letter) : 0);
    } else if (p == getIn3CreateChannels()) {
        const char created[2] = {char(letter - 'A' + 'a'), 0};
        p->set(ZuiName(created));
    } else if (p == out->dod() && getEffect()->asInt() == 2) {
        const float k = getBgKey()->asFloat();
        const ZuiIRect d1 = getIn1()->getDod(), d2 = getIn2()->getDod(),
                       d3 = getIn3Conformed()->getDod();
        ZuiIRect d = k == 0 ? d1.unite(d3.intersect(d2))
                     : k == 1 ? d2.unite(d3.intersect(d1))
                              : d1.unite(d2);
        if (!samePixel(getIn1()->getBPixel(), getIn2()->getBPixel())) d = d.unite(d3);
        m_keyDod = d;
        p->set(static_cast<void*>(&m_keyDod));
    } else if (p == out->cacheId()) {
        settle();
        const ZuiName f = m_in->getCacheId(), b = getBackground()->getCacheId();
        if (f == b) {
            p->set(f);
        } else {
            const char letterText[2] = {m_letter, 0};
            // Named by the clip mode in effect and the key channel and percentage as used, not the
            // arguments as given.
            p->set(makeIdentity("%s(%s,%s,%s,%d,\"%s\",%.10g,%d)", className().text(), f.text(),
                                b.text(), key->getCacheId().text(), getClipMode(), letterText,
                                double(m_percent), getInvert()->asInt()));
        }
    } else if (p == out->oBuf() && !p->isValid()) {
        settle();
        const ZuiIBuf* request = static_cast<const ZuiIBuf*>(out->iBuf()->asPtr());
        int mode = 2;
        const float k = getBgKey()->asFloat();
        if (request && (k == 0 || k == 1)) {
            const ZuiIRect roi = out->getRoi();
            const ZuiIRect strip(roi.x1, request->firstRow, roi.x2,
                                 request->firstRow + request->rowCount);
            if (strip.intersect(getIn3Conformed()->getDod()).isEmpty()) mode = k == 0 ? 0 : 1;
        }
        getInABMode()->set(mode);
    } else if (p == out->bPixel()) {
        settle();
    }
    return ZuiTriadic::eval(p);
}

void ZuiKeyMix::composite3(ZuiIBuf& dst, const ZuiIBuf& src, const ZuiIBuf& key, int width,
                           int bytes, int mask, int) {
    if (width < 1 || !(mask & ZuiIBuf::RGBA)) return;
    if (!dst.colorPtr || !src.colorPtr || !key.colorPtr) return;
    // The channels mixed: one asked alone, alpha with one colour, or all four.
    int channels[4], n = 0;
    switch (mask & ZuiIBuf::RGBA) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 3:
    case 5:
    case 9:
        for (int c = 0; c < 4; c++)
            if (mask & (1 << c)) channels[n++] = c;
        break;
    default:
        for (int c = 0; c < 4; c++) channels[n++] = c;
        break;
    }
    const int kc = keyIndex(m_letter);
    const bool inv = m_invert;
    const float f = m_percent * 0.01f;
    const ZuiIRect rect(0, dst.firstRow, width, dst.firstRow + dst.rowCount);
    const ZuiStrip to(dst, rect, bytes), from(src, rect, bytes), through(key, rect, bytes);
    (void)zuiWithChannel(bytes == 2 || bytes == 4 ? bytes : 1, [&](auto tag) {
        typedef decltype(tag) T;
        const ZuiStripView<T> d = to.view<T>(), s = from.view<T>(), k = through.view<T>();
        const T full = T(ZuiChannel<T>::full);
        // The scale of a key level: the strength over the full scale, in single precision.
        const float scale = ZuiChannel<T>::isFloat ? f : f * (1.0f / ZuiChannel<T>::full);
        for (int y = rect.y1; y < rect.y2; y++) {
            T* dp = d.row(y);
            const T* sp = s.row(y);
            const T* kp = k.row(y);
            for (int x = 0; x < width; x++, dp += 4, sp += 4, kp += 4) {
                const T K = kp[kc];
                if (inv ? K == full : K == 0) continue;
                float m;
                if constexpr (ZuiChannel<T>::isFloat)
                    m = inv ? (1 - K) * f : K * f;
                else
                    m = inv ? f - float(K) * scale : float(K) * scale;
                if (m == 1) {
                    for (int i = 0; i < n; i++) dp[channels[i]] = sp[channels[i]];
                    continue;
                }
                // In double, d + m (s - d) is exact at the integer depths (a 24-bit factor
                // times a 17-bit difference), so it rounds to single precision as a wider
                // evaluation would.
                for (int i = 0; i < n; i++) {
                    const int c = channels[i];
                    const double v = double(dp[c]) + double(m) * (double(sp[c]) - double(dp[c]));
                    if constexpr (ZuiChannel<T>::isFloat)
                        dp[c] = T(v);
                    else
                        dp[c] = ZuiChannel<T>::fromScaled(float(v));
                }
            }
        }
    });
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(KeyMix, ZuiKeyMix, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_TRIADIC_IMAGE_PLUGS,
            ZUI_TRIADIC_PLUGS, ZUI_KEYMIX_PLUGS)
