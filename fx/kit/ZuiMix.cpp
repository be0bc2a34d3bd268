// Mix: the channels asked of each input, the identity and the script function; the kernel is
// in the header.
#include "ZuiMix.h"

#include "ZuiClassName.h"
#include "ZuiMath.h"

ZUI_DEFINE_NODE_CLASS(ZuiMix, "Mix", ZuiDiadic);

ZuiMix::ZuiMix() {
    addPlugs();
    for (ZuiPlug* p : {getIn1()->mask(), getIn2()->mask(), getIn1CreateChannels(),
                       getIn2CreateChannels(), m_cacheOut->cacheId()})
        p->addDependency(getPercent());
    m_cacheOut->cacheId()->addDependency(getChannels());
    // A zero strength still mixes (giving the Foreground): the effect is the base's own.
    getEffect()->unset();
}

ZuiMix::~ZuiMix() {}

void ZuiMix::prepare() {
    m_fraction = ZuiRound(getPercent()->asFloat() * 0.01f, 3);
    m_channels = ZuiIBuf::strToMask(getChannels()->asString().text());
}

int ZuiMix::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    if (p == getIn1()->mask()) {
        p->set(getEffect()->asInt() == 1 ? 0 : out->getMask());
    } else if (p == getIn2()->mask()) {
        p->set(getEffect()->asInt() == 0 ? 0 : out->getMask());
    } else if (p == getIn1CreateChannels() || p == getIn2CreateChannels()) {
        const int e = getEffect()->asInt();
        if (e == 0 || e == 1) p->set(ZuiName(""));
    } else if (p == out->cacheId()) {
        prepare();
        // Its own identity: named by the conformed inputs, the clip mode in effect and the
        // fraction and channels as used, not the arguments as given.
        p->set(makeIdentity("Mix(%s,%s,%d,%.10g,%d)", getIn1()->getCacheId().text(),
                            getIn2()->getCacheId().text(), getClipMode(), double(m_fraction),
                            m_channels));
        return ZuiDiadic::eval(p);
    }
    return ZuiDiadicOp::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Mix, ZuiMix, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_MIX_PLUGS)
