// The re-interlacing node's plugs, in their saved order, and its pass-through.
#include "ZuiReInterlace.h"

ZUI_DEFINE_NODE_CLASS(ZuiReInterlace, "ZuiReInterlace", ZuiMonadic);

ZuiReInterlace::ZuiReInterlace() {
    addPlugs();
    m_out->connect(m_in);
}

ZuiReInterlace::~ZuiReInterlace() = default;
