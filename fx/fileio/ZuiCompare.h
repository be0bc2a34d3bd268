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

extern "C" {
ZuiIPlug* Compare(ZuiPlug* image, const char* zoom, const char* compareName);
}
