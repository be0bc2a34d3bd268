// The matte divide: whether it divides, and the channels it asks of its input.
#include "ZuiMDiv.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiMatteDiv, "MDiv", ZuiMonadic);

ZuiMatteDiv::ZuiMatteDiv() {
    addPlugs();
}

ZuiMatteDiv::~ZuiMatteDiv() {}

void ZuiMatteDiv::prepare() {
    const int have = m_in->getActive();
    m_active = (have & ZuiIBuf::Alpha) && (have & ZuiIBuf::RGB);
    m_ignoreZero = getIgnoreZero()->asInt();
}

// Alpha with any channel asked, of those the input has.
int ZuiMatteDiv::askOfInput(int want) {
    return (want ? want | ZuiIBuf::Alpha : 0) & m_in->getActive();
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(MDiv, ZuiMatteDiv, ZUI_MONADIC_PLUGS, ZUI_MDIV_PLUGS)
