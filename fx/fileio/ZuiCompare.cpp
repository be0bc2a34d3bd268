// Compare: View's table with the image to compare against made public.
#include "ZuiCompare.h"

ZUI_DEFINE_NODE_CLASS(ZuiCompare, "Compare", ZuiView);

ZuiCompare::ZuiCompare() {
    showRows(ZUI_ARG_IDS(ZUI_COMPARE_ARGS));
}

ZuiCompare::~ZuiCompare() {}

// A null text keeps the plug's default.
ZUI_CREATOR_OF_ARGS_BODY(Compare, Node, ZUI_MONADIC_PLUGS, ZUI_COMPARE_ARGS) {
    return ZuiFx::create<ZuiCompare>(ZUI_CREATOR_IMAGES(ZUI_MONADIC_PLUGS),
                                     ZUI_ARG_TEXTS(ZUI_COMPARE_ARGS), ZuiFx::NullKeepsDefault);
}
