// The info node's class and pass-through.
#include "ZuiFxInfo.h"

#include "ZuiClassName.h"

namespace {

struct Registrar {
    Registrar() { ZuiClassName::registerClassName(ZuiName("Info"), ZuiName("ZuiMonadic")); }
} registrar;

} // namespace

const ZuiName& ZuiFxInfo::thisClassName() {
    static const ZuiName name("Info");
    return name;
}
ZuiName ZuiFxInfo::className() const {
    return thisClassName();
}
ZuiNode* ZuiFxInfo::instantiate() const {
    return new ZuiFxInfo;
}
ZuiFxInfo::ZuiFxInfo() {
    m_out->connect(m_in);
}
ZuiFxInfo::~ZuiFxInfo() {}
