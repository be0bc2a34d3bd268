// The info node's class and pass-through.
#include "ZuiFxInfo.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiFxInfo, "Info", ZuiMonadic);
ZuiFxInfo::ZuiFxInfo() {
    m_out->connect(m_in);
}
ZuiFxInfo::~ZuiFxInfo() {}
