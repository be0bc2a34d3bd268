// Conform: the inner chain In -> channel completer -> viewport -> depth converter -> Out, and
// the identity of the result.
#include "ZuiConform.h"

#include "ZuiBytes.h"
#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiSetChannels.h"

ZUI_DEFINE_NODE_CLASS(ZuiConform, "Conform", ZuiMonadic);

ZuiConform::ZuiConform() {
    addPlugs();

    m_setChannels = new ZuiSetChannels;
    m_setChannels->setParent(this);
    m_crop = new ZuiVCrop;
    m_crop->setParent(this);
    m_bytes = new ZuiBytes;
    m_bytes->setParent(this);

    // The viewport keeps its lower-left corner at the origin.
    m_crop->getRight()->connect(getOutWidth());
    m_crop->getTop()->connect(getOutHeight());
    ZuiIPlug* out = m_out;
    lockPlugs({out->cacheId()});
    out->connect(m_bytes->getOut());
    m_bytes->getOutBytes()->connect(getOutBytes());
    m_setChannels->getChannels()->connect(getOutActive());
    m_bytes->getIn()->connect(m_crop->getOut());
    m_crop->getIn()->connect(m_setChannels->getOut());
    m_setChannels->getIn()->connect(m_in);
    out->cacheId()->addDependency(m_bytes->getOut()->cacheId());
}

ZuiConform::~ZuiConform() {}

int ZuiConform::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    if (p == out->cacheId()) {
        // Reading the chain's identity sets the inner nodes up (the depth converter chooses
        // between passing through and converting).
        m_bytes->getOut()->cacheId()->asVoid();
        ZuiIPlug* in = m_in;
        const ZuiName id = in->getCacheId();
        const int w = out->getWidth(), h = out->getHeight(), bytes = out->getBytes();
        const int active = out->getActive();
        const bool same = in->getWidth() == w && in->getHeight() == h && in->getBytes() == bytes &&
                          in->getActive() == active;
        // Named by the size, depth and channels as computed, not the arguments as given.
        p->set(same ? id
                    : makeIdentity("%s(%s,%d,%d,%d,\"%s\")", className().text(), id.text(), w, h,
                                   bytes, ZuiIBuf::maskToStr(active).text()));
    }
    return ZuiMonadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

// A null text (the literal 0 of a saved statement) sets a number plug to 0 and the channels
// empty.
ZUI_CREATOR(Conform, ZuiConform, ZUI_MONADIC_PLUGS, ZUI_CONFORM_PLUGS)
