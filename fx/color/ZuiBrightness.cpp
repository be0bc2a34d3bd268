// Brightness: red, green and blue multiplied by one value, Mult's red plug under the name
// "value", which green and blue follow. Only "value" is an argument and saved.
#include "ZuiArithmetic.h"

ZUI_DEFINE_NODE_CLASS(ZuiBrightness, "Brightness", ZuiMult);

ZuiBrightness::ZuiBrightness() {
    m_value = getRed();
    m_value->setName(ZuiName("value"));
    getGreen()->connect(m_value);
    getBlue()->connect(m_value);
    ZuiPlug::setFlag(ZuiPlug::Hidden, 1, 0, {getAlpha(), getGreen(), getBlue(), getDepth()});
}

ZUI_CREATOR_OF_ARGS(Brightness, ZuiBrightness, ZUI_MONADIC_PLUGS, ZUI_BRIGHTNESS_ARGS)
