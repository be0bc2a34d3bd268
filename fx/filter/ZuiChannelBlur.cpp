// Blur: the plugs, the inner compound blur and channel copy, the channels copied back, and
// the script function.
#include "ZuiChannelBlur.h"

#include "ZuiBlur.h"
#include "ZuiClassName.h"
#include "ZuiCopy.h"

// Blurs chosen channels by blurring the whole image and then restoring the rest, all with inner
// nodes. The constructor wires the input both to the blur and to the copy's background, feeds the
// blurred image in as the copy's foreground and makes the copy's output the node's own. The one
// value worked out here is the text of the channels to restore, which eval gives when the copy
// asks for it.
ZUI_DEFINE_NODE_CLASS(ZuiChannelBlur, "Blur", ZuiMonadic);

ZuiChannelBlur::ZuiChannelBlur() {
    static const ZuiName gaussName("gauss");
    m_xPixels = addPlug(ZuiName("xPixels"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_xPixels->set(0.0f);
    m_yPixels = addPlug(ZuiName("yPixels"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_yPixels->set(0.0f);
    m_spread = addPlug(ZuiName("spread"), ZuiPlug::IntType, ZuiPlug::Input);
    m_spread->set(1);
    m_xFilter = addPlug(ZuiName("xFilter"), ZuiPlug::StringType, ZuiPlug::Input);
    m_xFilter->set(gaussName);
    m_yFilter = addPlug(ZuiName("yFilter"), ZuiPlug::StringType, ZuiPlug::Input);
    m_yFilter->set(gaussName);
    m_channels = addPlug(ZuiName("channels"), ZuiPlug::StringType, ZuiPlug::Input);
    m_channels->set(ZuiName("rgba"));
    m_rChannels = addPlug(ZuiName("rchannels"), ZuiPlug::StringType, ZuiPlug::Output, 1);
    // A change of the channel text must make the complement stale, or the copy would go on
    // restoring the channels of the old text.
    m_rChannels->addDependency(m_channels);

    m_blur = new ZuiBlur;
    m_blur->setParent(this);
    m_blur->getIn()->connect(m_in);
    m_blur->getXPixels()->connect(m_xPixels);
    m_blur->getYPixels()->connect(m_yPixels);
    m_blur->getSpread()->connect(m_spread);
    m_blur->getXFilter()->connect(m_xFilter);
    m_blur->getYFilter()->connect(m_yFilter);

    // The blurred image, with the channels not to blur put back from the input.
    m_copy = new ZuiCopy;
    m_copy->setParent(this);
    m_copy->getForeground()->connect(m_blur->getOut());
    m_copy->getBackground()->connect(m_in);
    m_copy->getChannels()->connect(m_rChannels);
    m_out->connect(m_copy->getOut());
}

ZuiChannelBlur::~ZuiChannelBlur() {}

int ZuiChannelBlur::eval(ZuiPlug* p) {
    if (p == m_rChannels) {
        // Exclusive or with the five channel bits turns the chosen channels into the ones to
        // restore: "rgba" leaves just depth, "rg" leaves blue, alpha and depth.
        const int all = ZuiIBuf::RGBA | ZuiIBuf::Depth;
        p->set(ZuiIBuf::maskToStr(ZuiIBuf::strToMask(m_channels->asString().text()) ^ all));
    }
    return ZuiMonadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

extern "C" ZuiIPlug* Blur(ZuiPlug* image, const char* xPixels, const char* yPixels,
                          const char* spread, const char* xFilter, const char* yFilter,
                          const char* channels) {
    ZuiChannelBlur* b = new ZuiChannelBlur;
    b->setParent(ZuiNode::getRoot());
    // Plugs and texts pair up by position, so both lists must keep the same order and length.
    ZuiFx::setFromTexts({b->getXPixels(), b->getYPixels(), b->getSpread(), b->getXFilter(),
                         b->getYFilter(), b->getChannels()},
                        {xPixels, yPixels, spread, xFilter, yFilter, channels});
    b->getIn()->connect(image);
    return b->getOut();
}
