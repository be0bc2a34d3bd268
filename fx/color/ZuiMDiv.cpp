// The matte divide: whether it divides, its identity, the divided background pixel and the
// division of the caller's strip in place.
#include "ZuiMDiv.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiMatteDiv, "MDiv", ZuiMonadic);

namespace {

// c divided by alpha at depth T; `ignore`: alpha 0 keeps c, else makes it full scale.
template <class T> T divided(T c, T a, bool ignore) {
    const T full = T(ZuiChannel<T>::full);
    if (a == T(0)) return ignore ? c : full;
    if (a == full) return c;
    if constexpr (ZuiChannel<T>::isFloat)
        return c / a;
    else
        return ZuiChannel<T>::fromScaled(float(double(c) / (double(a) / double(full))));
}

} // namespace

ZuiMatteDiv::ZuiMatteDiv() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->bPixel(), out->oBuf(), in->mask()});
    out->connect(in);
    out->cacheId()->addDependencies({in->cacheId(), in->active()});
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId()});
    in->mask()->addDependencies({out->cacheId(), out->mask()});
}

ZuiMatteDiv::~ZuiMatteDiv() {}

int ZuiMatteDiv::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == out->cacheId()) {
        const int have = in->getActive();
        m_active = (have & ZuiIBuf::Alpha) && (have & ZuiIBuf::RGB);
        m_ignoreZero = getIgnoreZero()->asInt();
        p->set(m_active ? argumentIdentity() : in->getCacheId());
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_bg = in->getBPixel();
        if (m_active) {
            const bool ignore = m_ignoreZero != 0;
            m_bg.r = divided(m_bg.r, m_bg.a, ignore);
            m_bg.g = divided(m_bg.g, m_bg.a, ignore);
            m_bg.b = divided(m_bg.b, m_bg.a, ignore);
        }
        p->set(static_cast<void*>(&m_bg));
    } else if (p == in->mask()) {
        out->cacheId()->asVoid();
        int m = out->getMask();
        if (m && m_active) m |= ZuiIBuf::Alpha;
        p->set(m & in->getActive());
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiMatteDiv::serve() {
    ZuiIBuf* answer = pullInput();
    if (!answer || !m_active || !(m_out->getMask() & ZuiIBuf::RGB)) return answer;
    Strip s;
    const int r = getStrip(m_out, 0, s);
    if (r == -2) return nullptr;
    if (r != 0 || !s.buf.colorPtr) return answer;
    const int mask = m_out->getMask() & ZuiIBuf::RGB;
    const bool ignore = m_ignoreZero != 0;
    forkPixels(s, [mask, ignore](auto v) {
        typedef typename decltype(v)::Channel T;
        for (int y = v.y1(); y < v.y2(); y++) {
            T* px = v.row(y);
            for (int x = 0; x < v.width(); x++, px += 4)
                for (int c = 1; c < 4; c++)
                    if (mask & (1 << c)) px[c] = divided(px[c], px[0], ignore);
        }
    });
    return answer;
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(MDiv, ZuiMatteDiv, ZUI_MONADIC_PLUGS, ZUI_MDIV_PLUGS)
