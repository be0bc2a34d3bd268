// The settings plug of image operators: its members and their inheritance. The plug comes
// from the plug pool (it adds no fields to the plug).
#include "ZuiSPlug.h"

#include "ZuiClassName.h"

static_assert(sizeof(ZuiSPlug) == sizeof(ZuiPlug), "settings plugs share the plug pool");

namespace {

struct Registrar {
    Registrar() { ZuiClassName::registerClassName(ZuiName("ZuiSPlug"), ZuiName("ZuiPlug")); }
} registrar;

} // namespace

ZuiSPlug::ZuiSPlug() : ZuiPlug(ZuiName("settings"), IntType, Input, 1) {
    addChild(ZuiName("quality"), IntType, Input)->set(1);
    addChild(ZuiName("xPixelUnit"), FloatType, Input)->set(1.0f);
    addChild(ZuiName("yPixelUnit"), FloatType, Input)->set(1.0f);
    addChild(ZuiName("render"), IntType, Input)->set(0);
    addChild(ZuiName("cacheMode"), IntType, Input)->set(2);
    // The flags come after the values: a value written to a member that carries them cuts
    // the member from its ancestor. Inheritance takes effect once the plug has an owner.
    for (ZuiPlug* m : getChildren()) m->setFlag(Inherit | Reference, 1);
}

ZuiName ZuiSPlug::className() const {
    static const ZuiName name("ZuiSPlug");
    return name;
}
