// Video-legal limiting: the limits kept with the identity, and the script function.
#include "ZuiVideoSafe.h"

#include "ZuiMath.h"

ZUI_DEFINE_NODE_CLASS(ZuiVideoSafe, "VideoSafe", ZuiMonadic);

ZuiVideoSafe::ZuiVideoSafe() {
    addPlugs();
    // An input that gains or loses a colour channel changes whether anything is limited.
    m_result->cacheId()->addDependency(m_in->active());
}

int ZuiVideoSafe::eval(ZuiPlug* p) {
    if (p == m_result->cacheId()) keep();
    return ZuiPoint::eval(p);
}

void ZuiVideoSafe::keep() {
    Limits& l = m_limits;
    l.pal = getVideoType()->asInt() != 0;
    l.desaturate = getProcessingType()->asInt() != 0;
    l.chroma = std::max(0.0f, ZuiRound(getChromaRange()->asFloat(), 3));
    l.composite = std::max(0.0f, ZuiRound(getCompositeRange()->asFloat(), 3));
    l.gamma = ZuiRound(getVideoGamma()->asFloat(), 3);
    if (!(l.gamma >= 0.01f)) l.gamma = 0.01f;
    const float setup = l.pal ? 0.0f : 7.5f, span = 100.0f - setup;
    l.L = (l.composite - setup) / span;
    l.K = l.chroma / span;
    l.K2 = l.K * l.K;
    l.e = 1.0f / l.gamma;
    m_colour = (m_in->getActive() & ZuiIBuf::RGB) == ZuiIBuf::RGB;
}

// Named by the limits as used (the types on or off, the ranges rounded and held), not the
// arguments as given.
ZuiName ZuiVideoSafe::changedIdentity() {
    const Limits& l = m_limits;
    return makeIdentity("%s(%s,%d,%d,%g,%g,%g)", className().text(), m_in->getCacheId().text(),
                        l.pal ? 1 : 0, l.desaturate ? 1 : 0, double(l.chroma), double(l.composite),
                        double(l.gamma));
}

ZUI_CREATOR(VideoSafe, ZuiVideoSafe, ZUI_MONADIC_PLUGS, ZUI_VIDEOSAFE_PLUGS)
