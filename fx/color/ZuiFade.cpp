// Fade: Brightness whose alpha follows "value" too: red, green, blue and alpha scaled alike.
#include "ZuiArithmetic.h"

ZUI_DEFINE_NODE_CLASS(ZuiFade, "Fade", ZuiBrightness);

ZuiFade::ZuiFade() {
    getAlpha()->connect(m_value);
}

extern "C" ZuiIPlug* Fade(ZuiPlug* image, const char* value) {
    return ZuiFx::create<ZuiFade>({image}, {value});
}
