// Compare: View with the name of an image to compare against, passed to the viewer.
#pragma once

#include "ZuiView.h"

class ZuiCompare : public ZuiView {
public:
    // "Compare", registered under "View".
    ZUI_NODE_CLASS();
    ZuiCompare();
    ~ZuiCompare() override;
};

// Its arguments, the rows of View's table it shows.
#define ZUI_COMPARE_ARGS(A) A(Zoom) A(CompareName)
ZUI_CREATOR_OF_ARGS_DECL(Compare, ZUI_MONADIC_PLUGS, ZUI_COMPARE_ARGS);
