// The field-interlace node's plugs; a stand-in that passes its Foreground through until the
// field operators are built (see ZuiInterlace.h).
#include "ZuiInterlace.h"

ZuiInterlace::ZuiInterlace() {
    addPlugs();
}

ZuiInterlace::~ZuiInterlace() {}

void ZuiInterlace::composite(ZuiIBuf&, const ZuiIBuf&, int, int, int, int) {}

ZUI_DEFINE_NODE_CLASS(ZuiInterlace, "Interlace", ZuiDiadic);
