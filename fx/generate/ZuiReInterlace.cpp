// ReInterlace (stand-in until the field operators are built: a pass-through with the plugs).
#include "ZuiReInterlace.h"

ZUI_DEFINE_NODE_CLASS(ZuiReInterlace, "ReInterlace", ZuiMonadic);

ZuiReInterlace::ZuiReInterlace() {
    m_enable = addPlug(ZuiName("enableReInterlacing"), ZuiPlug::IntType, ZuiPlug::Input);
    m_enable->set(1);
    m_out->connect(m_in);
}

ZuiReInterlace::~ZuiReInterlace() {}
