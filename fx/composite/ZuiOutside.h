// Outside: the Foreground held outside the Background's matte (each channel times the
// complement of the Background's alpha), within the Foreground's domain of definition.
#pragma once

#include "ZuiInside.h"

// On the base it shares with Inside (ZuiMatteHold), its domain that of the Foreground.
class ZuiOutside : public ZuiMatteHold<true> {
public:
    ZuiOutside();
    ~ZuiOutside() override;
    ZUI_NODE_CLASS();
};

// Script function: an Outside under the current root of `foreground` outside `background`,
// its clip mode set from the text; answers its output.
ZUI_CREATOR_DECL(Outside, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS);
