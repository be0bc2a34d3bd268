// The resize node's plugs and inner nodes; a pass-through stand-in until the resize operator
// is built (see ZuiResize.h).
#include "ZuiResize.h"

#include "ZuiResampler.h"

ZuiResize::ZuiResize() {
    m_xSize = addPlug(ZuiName("xSize"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_xSize->set("width");
    m_ySize = addPlug(ZuiName("ySize"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_ySize->set("height");
    m_filter = addPlug(ZuiName("filter"), ZuiPlug::StringType, ZuiPlug::Input);
    m_filter->set("default");
    m_subPixel = addPlug(ZuiName("subPixel"), ZuiPlug::IntType, ZuiPlug::Input);
    m_subPixel->set(0);
    m_resampler = new ZuiResampler;
    m_resampler->setParent(this);
    // Pass-through: every sub-plug of the result is the input's.
    m_result->connect(m_in);
}

ZuiResize::~ZuiResize() {}

ZUI_DEFINE_NODE_CLASS(ZuiResize, "Resize", ZuiCMonadic);
