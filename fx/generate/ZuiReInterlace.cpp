// The re-interlacing node's plugs, in their saved order, and its pass-through.
#include "ZuiReInterlace.h"

ZUI_DEFINE_NODE_CLASS(ZuiReInterlace, "ZuiReInterlace", ZuiMonadic);

ZuiReInterlace::ZuiReInterlace() {
    m_icIn = new ZuiIPlug(ZuiName("icIn"), ZuiPlug::Input);
    addPlug(m_icIn, 1);
    m_enable = addPlug(ZuiName("enableReInterlacing"), ZuiPlug::IntType, ZuiPlug::Input);
    m_enable->set(1);
    m_fieldMode = addPlug(ZuiName("fieldMode"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_riWidth = addPlug(ZuiName("riWidth"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_riHeight = addPlug(ZuiName("riHeight"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_riBytes = addPlug(ZuiName("riBytes"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_out->connect(m_in);
}

ZuiReInterlace::~ZuiReInterlace() = default;
