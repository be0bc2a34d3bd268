// The matte multiply: whether it multiplies, its identity, the channels and domain it gives,
// the multiplied background pixel and the multiplication of the caller's strip in place.
#include "ZuiMMult.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiMatteMult, "MMult", ZuiMonadic);

namespace {

// c multiplied by alpha at depth T; `ignore`: alpha 0 keeps c, else makes it 0.
template <class T> T multiplied(T c, T a, bool ignore) {
    const T full = T(ZuiChannel<T>::full);
    if (a == T(0)) return ignore ? c : T(0);
    if (a == full) return c;
    if constexpr (ZuiChannel<T>::isFloat)
        return c * a;
    else
        return ZuiChannel<T>::fromScaled(float(double(c) * (double(a) / double(full))));
}

// c multiplied by a float factor (the background alpha of an image without alpha).
template <class T> T scaled(T c, float a) {
    if constexpr (ZuiChannel<T>::isFloat)
        return c * a;
    else
        return ZuiChannel<T>::fromScaled(float(c) * a);
}

} // namespace

ZuiMatteMult::ZuiMatteMult() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->bPixel(), out->oBuf(), out->active(), out->dod(), in->mask()});
    out->connect(in);
    out->cacheId()->addDependencies({in->cacheId(), in->active(), in->bPixel()});
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel(), in->bytes()});
    out->active()->addDependencies({out->cacheId(), in->active()});
    out->dod()->addDependencies({in->dod(), out->active()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId()});
    in->mask()->addDependencies({out->cacheId(), out->mask()});
}

ZuiMatteMult::~ZuiMatteMult() {}

void ZuiMatteMult::multiplyOnlyWithAlphaOf(ZuiIPlug* source) {
    m_alphaSource = source;
    m_out->cacheId()->addDependency(source->active());
    m_out->cacheId()->unset();
}

int ZuiMatteMult::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == out->cacheId()) {
        m_inActive = in->getActive();
        m_ignoreZero = getIgnoreZero()->asInt();
        m_inBg = in->getBPixel();
        const bool noAlpha = !(m_inActive & ZuiIBuf::Alpha);
        m_active = !(noAlpha && (m_inBg.a == 1.0f || (m_inBg.a == 0.0f && m_ignoreZero)));
        if (m_alphaSource && !(m_alphaSource->getActive() & ZuiIBuf::Alpha)) m_active = false;
        p->set(m_active ? argumentIdentity() : in->getCacheId());
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_bg = m_inBg;
        if (m_active) {
            const bool ignore = m_ignoreZero != 0;
            m_bg.r = multiplied(m_bg.r, m_bg.a, ignore);
            m_bg.g = multiplied(m_bg.g, m_bg.a, ignore);
            m_bg.b = multiplied(m_bg.b, m_bg.a, ignore);
            m_bg.quantize(in->getBytes());
        }
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->active()) {
        out->cacheId()->asVoid();
        int a = m_inActive;
        if (m_active && !(a & ZuiIBuf::Alpha) && m_inBg.a == 0.0f && !m_ignoreZero)
            a &= ~ZuiIBuf::RGB;
        if (m_active && (a & ZuiIBuf::RGBA) == ZuiIBuf::Alpha) {
            // Alpha alone: the background colour times alpha.
            if (m_inBg.r == m_inBg.g && m_inBg.g == m_inBg.b) {
                if (m_inBg.g != 0.0f) a |= ZuiIBuf::Green;
            } else {
                a |= ZuiIBuf::RGB;
            }
        }
        p->set(a);
    } else if (p == out->dod()) {
        m_dod = out->getActive() ? in->getDod() : ZuiIRect::nullIRect;
        p->set(static_cast<void*>(&m_dod));
    } else if (p == in->mask()) {
        out->cacheId()->asVoid();
        int m = out->getMask();
        if (m && m_active) m |= ZuiIBuf::Alpha;
        p->set(m & m_inActive);
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiMatteMult::serve() {
    // The input's answer with the channels it lacks completed from its background pixel:
    // for an image of alpha alone, the colour that alpha multiplies.
    ZuiIBuf* answer = pullInput();
    const int mask = m_out->getMask() & ZuiIBuf::RGB;
    if (!answer || !m_active || !mask) return answer;
    Strip s;
    const int r = getStrip(m_out, 0, s);
    if (r == -2) return nullptr;
    if (r != 0 || !s.buf.colorPtr) return answer;
    const bool ignore = m_ignoreZero != 0;
    if (!(m_inActive & ZuiIBuf::Alpha)) {
        // Every pixel has the background alpha.
        const float a = m_inBg.a;
        forkPixels(s, [mask, a](auto v) {
            typedef typename decltype(v)::Channel T;
            for (int y = v.y1(); y < v.y2(); y++) {
                T* px = v.row(y);
                for (int x = 0; x < v.width(); x++, px += 4)
                    for (int c = 1; c < 4; c++)
                        if (mask & (1 << c)) px[c] = scaled(px[c], a);
            }
        });
        return answer;
    }
    forkPixels(s, [mask, ignore](auto v) {
        typedef typename decltype(v)::Channel T;
        for (int y = v.y1(); y < v.y2(); y++) {
            T* px = v.row(y);
            for (int x = 0; x < v.width(); x++, px += 4)
                for (int c = 1; c < 4; c++)
                    if (mask & (1 << c)) px[c] = multiplied(px[c], px[0], ignore);
        }
    });
    return answer;
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(MMult, ZuiMatteMult, ZUI_MONADIC_PLUGS, ZUI_MMULT_PLUGS)
