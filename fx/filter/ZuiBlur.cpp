// Blur: the inner compound blur and channel copy, the channels copied back, and the script
// function.
#include "ZuiBlur.h"

#include "ZuiClassName.h"
#include "ZuiCopy.h"

ZUI_DEFINE_NODE_CLASS(ZuiBlur, "Blur", ZuiMonadic);

ZuiBlur::ZuiBlur() {
    addPlugs();
    getRChannels()->addDependency(getChannels());

    // The compound blur's plugs follow this node's rows of the same names.
    m_blur = new ZuiSBlur;
    m_blur->setParent(this);
    m_blur->getIn()->connect(m_in);
#define ZUI_CONNECT_SHARED(id, ...) m_blur->get##id()->connect(get##id());
    ZUI_BLUR_SIZE_PLUGS(ZUI_CONNECT_SHARED)
#undef ZUI_CONNECT_SHARED

    // The blurred image, with the channels not to blur put back from the input.
    m_copy = new ZuiCopy;
    m_copy->setParent(this);
    m_copy->getForeground()->connect(m_blur->getOut());
    m_copy->getBackground()->connect(m_in);
    m_copy->getChannels()->connect(getRChannels());
    m_out->connect(m_copy->getOut());
}

ZuiBlur::~ZuiBlur() {}

int ZuiBlur::eval(ZuiPlug* p) {
    if (p == getRChannels()) {
        const int all = ZuiIBuf::RGBA | ZuiIBuf::Depth;
        p->set(ZuiIBuf::maskToStr(ZuiIBuf::strToMask(getChannels()->asString().text()) ^ all));
    }
    return ZuiMonadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Blur, ZuiBlur, ZUI_MONADIC_PLUGS, ZUI_BLUR_PLUGS)
