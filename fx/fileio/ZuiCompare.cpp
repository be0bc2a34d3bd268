// Compare: View's table with the image to compare against made public.
#include "ZuiCompare.h"

ZUI_DEFINE_NODE_CLASS(ZuiCompare, "Compare", ZuiView);

ZuiCompare::ZuiCompare() {
    getCompareName()->setFlag(ZuiPlug::Hidden, 0);
}

ZuiCompare::~ZuiCompare() {}

// A null text keeps the plug's default.
extern "C" ZuiIPlug* Compare(ZuiPlug* image, const char* zoom, const char* compareName) {
    return ZuiFx::create<ZuiCompare>({image}, {zoom, compareName}, ZuiFx::NullKeepsDefault);
}
