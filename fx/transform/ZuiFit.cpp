// Fit (stand-in until the fitting operator is built: a pass-through with the plugs).
#include "ZuiFit.h"

ZUI_DEFINE_NODE_CLASS(ZuiFit, "Fit", ZuiMonadic);

ZuiFit::ZuiFit() {
    m_xSize = addPlug(ZuiName("xSize"), ZuiPlug::IntType, ZuiPlug::Input);
    m_xSize->set("width");
    m_ySize = addPlug(ZuiName("ySize"), ZuiPlug::IntType, ZuiPlug::Input);
    m_ySize->set("height");
    m_out->connect(m_in);
}

ZuiFit::~ZuiFit() {}
