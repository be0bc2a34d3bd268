// Fit (stand-in until the fitting operator is built: a pass-through with the plugs).
#include "ZuiFit.h"

ZUI_DEFINE_NODE_CLASS(ZuiFit, "Fit", ZuiMonadic);

ZuiFit::ZuiFit() {
    addPlugs();
    m_out->connect(m_in);
}

ZuiFit::~ZuiFit() {}
