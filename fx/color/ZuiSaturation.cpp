// The saturation operator: its identity, channels and the channels asked of its input.
#include "ZuiSaturation.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiSaturation, "Saturation", ZuiMonadic);

ZuiSaturation::ZuiSaturation() {
    addPlugs();
}

ZuiSaturation::~ZuiSaturation() {}

void ZuiSaturation::prepare() {
    m_saturation = getValue()->asFloat();
    m_colour = (m_in->getActive() & ZuiIBuf::RGB) == ZuiIBuf::RGB;
}

// Every colour channel as soon as one is asked, of those the input has.
int ZuiSaturation::askOfInput(int want) {
    return (want & ZuiIBuf::RGB ? want | ZuiIBuf::RGB : want) & m_in->getActive();
}

// At 0 the image is grey.
int ZuiSaturation::activeChannels(int have) {
    return m_saturation == 0.0f ? have & ~(ZuiIBuf::Red | ZuiIBuf::Blue) : have;
}

ZUI_CREATOR(Saturation, ZuiSaturation, ZUI_MONADIC_PLUGS, ZUI_SATURATION_PLUGS)
