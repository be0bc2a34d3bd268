// The matte multiply: whether it multiplies, the channels and domain it gives, what it asks
// of its input and its background pixel.
#include "ZuiMMult.h"

#include "ZuiClassName.h"

// Premultiplies an image, or passes it through where that would change nothing. prepare() takes
// the input's channels, background pixel and ignoreZero into members, and the channel, request and
// background methods decide from those. The domain is answered here, and other plugs go to the
// base class.
ZUI_DEFINE_NODE_CLASS(ZuiMatteMult, "MMult", ZuiMonadic);

ZuiMatteMult::ZuiMatteMult() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    // The background alpha can decide whether the node multiplies at all, so a new background
    // pixel must renew the identity.
    out->cacheId()->addDependency(in->bPixel());
    out->dod()->addDependencies({in->dod(), out->active()});
}

ZuiMatteMult::~ZuiMatteMult() {}

void ZuiMatteMult::multiplyOnlyWithAlphaOf(ZuiIPlug* source) {
    // The pointer is kept and read at each prepare(), so `source` must stay valid as long as this
    // node is evaluated.
    m_alphaSource = source;
    m_out->cacheId()->addDependency(source->active());
    m_out->cacheId()->unset();
}

void ZuiMatteMult::prepare() {
    ZuiIPlug* in = m_in;
    m_inActive = in->getActive();
    m_ignoreZero = getIgnoreZero()->asInt();
    m_inBg = in->getBPixel();
    const bool noAlpha = !(m_inActive & ZuiIBuf::Alpha);
    // Without alpha, a background alpha of 0.5 multiplies and 1 passes through; 0 passes through
    // only with ignoreZero.
    m_active = !(noAlpha && (m_inBg.a == 1.0f || (m_inBg.a == 0.0f && m_ignoreZero)));
    if (m_alphaSource && !(m_alphaSource->getActive() & ZuiIBuf::Alpha)) m_active = false;
}

int ZuiMatteMult::eval(ZuiPlug* p) {
    if (p == m_out->dod()) {
        // The plug is handed a pointer, so the rectangle lives in a member rather than on the
        // stack.
        m_dod = m_out->getActive() ? m_in->getDod() : ZuiIRect::nullIRect;
        p->set(static_cast<void*>(&m_dod));
    }
    return ZuiPoint::eval(p);
}

// Alpha with any channel asked, of those the input has.
int ZuiMatteMult::askOfInput(int want) {
    return (want ? want | ZuiIBuf::Alpha : 0) & m_inActive;
}

void ZuiMatteMult::background(ZuiBPixel& bg, int bytes) {
    const bool ignore = m_ignoreZero != 0;
    bg.r = multiplied(bg.r, bg.a, ignore);
    bg.g = multiplied(bg.g, bg.a, ignore);
    bg.b = multiplied(bg.b, bg.a, ignore);
    bg.quantize(bytes);
}

int ZuiMatteMult::activeChannels(int have) {
    int a = have;
    // Colour times 0 is uniformly 0, so those channels are dropped.
    if (m_active && !(a & ZuiIBuf::Alpha) && m_inBg.a == 0.0f && !m_ignoreZero) a &= ~ZuiIBuf::RGB;
    if (m_active && (a & ZuiIBuf::RGBA) == ZuiIBuf::Alpha) {
        // Alpha alone: the background colour times alpha.
        if (m_inBg.r == m_inBg.g && m_inBg.g == m_inBg.b) {
            // A background of 0.5 in all three adds green alone; black adds nothing.
            if (m_inBg.g != 0.0f) a |= ZuiIBuf::Green;
        } else {
            a |= ZuiIBuf::RGB;
        }
    }
    return a;
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(MMult, ZuiMatteMult, ZUI_MONADIC_PLUGS, ZUI_MMULT_PLUGS)
