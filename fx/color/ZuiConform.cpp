// Conform: the inner chain In -> channel completer -> viewport -> depth converter -> Out, and
// the identity of the result.
#include "ZuiConform.h"

#include "ZuiBytes.h"
#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiSetChannels.h"

ZUI_DEFINE_NODE_CLASS(ZuiConform, "Conform", ZuiMonadic);

ZuiConform::ZuiConform() {
    m_outWidth = addPlug(ZuiName("outWidth"), ZuiPlug::IntType, ZuiPlug::Input);
    m_outWidth->set("width");
    m_outHeight = addPlug(ZuiName("outHeight"), ZuiPlug::IntType, ZuiPlug::Input);
    m_outHeight->set("height");
    m_outBytes = addPlug(ZuiName("outBytes"), ZuiPlug::IntType, ZuiPlug::Input);
    m_outBytes->set("bytes");
    m_outActive = addPlug(ZuiName("outActive"), ZuiPlug::StringType, ZuiPlug::Input);

    m_setChannels = new ZuiSetChannels;
    m_setChannels->setParent(this);
    m_crop = new ZuiVCrop;
    m_crop->setParent(this);
    m_bytes = new ZuiBytes;
    m_bytes->setParent(this);

    // The viewport keeps its lower-left corner at the origin.
    m_crop->getRight()->connect(m_outWidth);
    m_crop->getTop()->connect(m_outHeight);
    ZuiIPlug* out = m_out;
    lockPlugs({out->cacheId()});
    out->connect(m_bytes->getOut());
    m_bytes->getOutBytes()->connect(m_outBytes);
    m_setChannels->getChannels()->connect(m_outActive);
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
        const bool same = in->getWidth() == w && in->getHeight() == h &&
                          in->getBytes() == bytes && in->getActive() == active;
        p->set(same ? id
                    : makeIdentity("%s(%s,%d,%d,%d,\"%s\")", className().text(), id.text(), w, h,
                                   bytes, ZuiIBuf::maskToStr(active).text()));
    }
    return ZuiMonadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

extern "C" ZuiIPlug* Conform(ZuiPlug* image, const char* outWidth, const char* outHeight,
                             const char* outBytes, const char* outActive) {
    ZuiConform* c = new ZuiConform;
    c->setParent(ZuiNode::getRoot());
    c->getIn()->connect(image);
    ZuiPlug* plugs[4] = {c->getOutWidth(), c->getOutHeight(), c->getOutBytes(), c->getOutActive()};
    const char* texts[4] = {outWidth, outHeight, outBytes, outActive};
    // A null text (the literal 0 of a saved statement) leaves a number plug without an
    // expression, at the value 0, and the channels empty.
    for (int i = 0; i < 4; i++) plugs[i]->set(texts[i]);
    return c->getOut();
}
