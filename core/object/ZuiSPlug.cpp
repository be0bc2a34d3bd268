// The settings plug of image operators: its members, made on first use, and their
// inheritance. The plug comes from the plug pool (it adds no fields to the plug).
#include "ZuiSPlug.h"

#include "ZuiClassName.h"

static_assert(sizeof(ZuiSPlug) == sizeof(ZuiPlug), "settings plugs share the plug pool");

ZUI_DEFINE_CLASS_NAME(ZuiSPlug, "ZuiSPlug", ZuiPlug);

ZuiSPlug::ZuiSPlug() : ZuiPlug(ZuiName("settings"), IntType, Input, 1) {
    // Most operators never read their settings: the members are made when first asked for,
    // and then inherit what they would have inherited from the start.
    deferChildren();
}

void ZuiSPlug::makeChildren() {
    addChild(ZuiName("quality"), IntType, Input)->set(1);
    addChild(ZuiName("xPixelUnit"), FloatType, Input)->set(1.0f);
    addChild(ZuiName("yPixelUnit"), FloatType, Input)->set(1.0f);
    addChild(ZuiName("render"), IntType, Input)->set(0);
    addChild(ZuiName("cacheMode"), IntType, Input)->set(2);
    // The flags come after the values: a value written to a member that carries them cuts
    // the member from its ancestor. Inheritance takes effect once the plug has an owner (at
    // once when it has one already).
    for (ZuiPlug* m : getChildren()) m->setFlag(Inherit | Reference, 1);
}
