// Fade: Brightness whose alpha follows "value" too: red, green, blue and alpha scaled alike.
#include "ZuiArithmetic.h"

ZUI_DEFINE_NODE_CLASS(ZuiFade, "Fade", ZuiBrightness);

ZuiFade::ZuiFade() {
    getAlpha()->connect(m_value);
}

ZUI_CREATOR_OF_ARGS(Fade, ZuiFade, ZUI_MONADIC_PLUGS, ZUI_BRIGHTNESS_ARGS)
