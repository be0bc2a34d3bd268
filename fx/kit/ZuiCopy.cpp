// Copy: the copy mask, the base's plugs it presets and the script function; the kernels are
// in the header.
#include "ZuiCopy.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiCopy, "Copy", ZuiDiadic);

namespace {

const int colorBits = ZuiIBuf::RGB;

// The channels both conform nodes create for a copy mask: colour channels are created
// together, so one or two colour bits ask for all three; with none or all three of them the
// colour comes whole from one input and none is created.
int createdChannels(int c) {
    const int color = c & colorBits;
    return color == 0 || color == colorBits ? c & ~colorBits : c | colorBits;
}

} // namespace

ZuiCopy::ZuiCopy() {
    addPlugs();
    for (ZuiPlug* p : {getIn1()->mask(), getIn2()->mask(), getCopyMask(), getIn1CreateChannels(),
                       getIn2CreateChannels()})
        p->addDependency(getChannels());
    getEffect()->addDependency(getCopyMask());
    getCopyMask()->addDependencies({m_in->cacheId(), getBackground()->cacheId()});
}

ZuiCopy::~ZuiCopy() {}

void ZuiCopy::prepare() {
    m_bits = getCopyMask()->asInt();
}

int ZuiCopy::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    if (p == getCopyMask()) {
        // Read both identities first, so that both inputs are described.
        m_in->cacheId()->asVoid();
        getBackground()->cacheId()->asVoid();
        int c = ZuiIBuf::strToMask(getChannels()->asString().text());
        const int fA = m_in->getActive(), bA = getBackground()->getActive();
        const ZuiBPixel f = m_in->getBPixel(), b = getBackground()->getBPixel();
        // A group neither input has, whose background values agree, would copy nothing.
        if ((c & colorBits) && !((fA | bA) & colorBits) && f.r == b.r && f.g == b.g && f.b == b.b)
            c &= ~colorBits;
        if ((c & ZuiIBuf::Alpha) && !((fA | bA) & ZuiIBuf::Alpha) && f.a == b.a)
            c &= ~ZuiIBuf::Alpha;
        if ((c & ZuiIBuf::Depth) && !((fA | bA) & ZuiIBuf::Depth) && f.z == b.z)
            c &= ~ZuiIBuf::Depth;
        p->set(c);
    } else if (p == getEffect()) {
        if (getCopyMask()->asInt() == 0) p->set(0);
    } else if (p == getIn1()->mask()) {
        p->set(out->getMask() & getIn1()->getActive() & ~getCopyMask()->asInt());
    } else if (p == getIn2()->mask()) {
        p->set(out->getMask() & getIn2()->getActive() & getCopyMask()->asInt());
    } else if (p == out->active() && getEffect()->asInt() == 2) {
        const int c = getCopyMask()->asInt();
        const int fA = m_in->getActive(), bA = getBackground()->getActive();
        int active = 0;
        const int color = c & colorBits;
        if (color == 0)
            active |= fA & colorBits;
        else if (color == colorBits)
            active |= bA & colorBits;
        else if ((fA | bA) & colorBits)
            active |= colorBits;
        active |= (c & ZuiIBuf::Alpha ? bA : fA) & ZuiIBuf::Alpha;
        active |= (c & ZuiIBuf::Depth ? bA : fA) & ZuiIBuf::Depth;
        p->set(active);
    } else if (p == getIn1CreateChannels() || p == getIn2CreateChannels()) {
        const int c = getCopyMask()->asInt();
        p->set(ZuiIBuf::maskToStr(createdChannels(c)));
    } else if (p == out->cacheId()) {
        // Its own identity, none when nothing is copied (the Foreground's then): named by the
        // clip mode in effect and the channels copied, not the arguments as given.
        const int c = getCopyMask()->asInt();
        if (c != 0)
            p->set(makeIdentity("%s(%s,%s,%d,\"%s\")", className().text(),
                                m_in->getCacheId().text(), getBackground()->getCacheId().text(),
                                getClipMode(), ZuiIBuf::maskToStr(c).text()));
        return ZuiDiadic::eval(p);
    }
    return ZuiDiadicOp::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Copy, ZuiCopy, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_COPY_PLUGS)
