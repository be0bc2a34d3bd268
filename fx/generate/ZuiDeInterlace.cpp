// The de-interlacing node's plugs; a pass-through stand-in until the field operators are
// built (see ZuiDeInterlace.h).
#include "ZuiDeInterlace.h"

ZuiDeInterlace::ZuiDeInterlace() {
    addPlugs();
    m_out->connect(m_in);
}

ZuiDeInterlace::~ZuiDeInterlace() {}

ZUI_DEFINE_NODE_CLASS(ZuiDeInterlace, "DeInterlace", ZuiMonadic);
