// The transform operators: which base plugs each shows and what it calls them, Move4x4's
// explicit matrix, and the script functions (Move3D's reading of the older layout).
#include "ZuiTransforms.h"

#include <cstdio>
#include <cstring>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiMove2D, "Move2D", ZuiMove);
ZUI_DEFINE_NODE_CLASS(ZuiMove3D, "Move3D", ZuiMove);
ZUI_DEFINE_NODE_CLASS(ZuiMove4x4, "Move4x4", ZuiMove);
ZUI_DEFINE_NODE_CLASS(ZuiPan, "Pan", ZuiMove);
ZUI_DEFINE_NODE_CLASS(ZuiRotate, "Rotate", ZuiMove);
ZUI_DEFINE_NODE_CLASS(ZuiScale, "Scale", ZuiMove);
ZUI_DEFINE_NODE_CLASS(ZuiShear, "Shear", ZuiMove);

ZuiMove2D::ZuiMove2D() {
    showRows(ZUI_ARG_IDS(ZUI_MOVE2D_ARGS));
}
ZuiMove2D::~ZuiMove2D() {}

ZuiMove3D::ZuiMove3D() {
    getAngleX()->setName(ZuiName("xAngle"));
    getAngleY()->setName(ZuiName("yAngle"));
    getAngle()->setName(ZuiName("zAngle"));
    showRows(ZUI_ARG_IDS(ZUI_MOVE3D_ARGS));
}
ZuiMove3D::~ZuiMove3D() {}

ZuiMove4x4::ZuiMove4x4() {
    m_source = Explicit;
    for (int k = 0; k < 16; k++) {
        char name[8];
        std::snprintf(name, sizeof name, "m%d%d", k / 4, k % 4);
        plugAt(k)->setName(ZuiName(name));
    }
    showRows(ZUI_ARG_IDS(ZUI_MOVE4X4_ARGS));
}
ZuiMove4x4::~ZuiMove4x4() {}

ZuiPan::ZuiPan() {
    showRows(ZUI_ARG_IDS(ZUI_PAN_ARGS));
}
ZuiPan::~ZuiPan() {}

ZuiRotate::ZuiRotate() {
    showRows(ZUI_ARG_IDS(ZUI_ROTATE_ARGS));
}
ZuiRotate::~ZuiRotate() {}

ZuiScale::ZuiScale() {
    showRows(ZUI_ARG_IDS(ZUI_SCALE_ARGS));
}
ZuiScale::~ZuiScale() {}

ZuiShear::ZuiShear() {
    showRows(ZUI_ARG_IDS(ZUI_SHEAR_ARGS));
}
ZuiShear::~ZuiShear() {}

// ---------------------------------------------------------------------------------------
// Script functions, from the argument lists (ZuiTransforms.h).

ZUI_CREATOR_OF_ARGS(Move2D, ZuiMove2D, ZUI_MONADIC_PLUGS, ZUI_MOVE2D_ARGS)

namespace {

bool is(const char* t, const char* v) {
    return t && std::strcmp(t, v) == 0;
}

// "0" or "1"; a 0 written as a number arrives as a null text.
bool zeroOrOne(const char* t) {
    return !t || is(t, "0") || is(t, "1");
}

// Empty, or made of the letters of an order only.
bool orderLetters(const char* t) {
    if (!t) return true;
    for (; *t; t++)
        if (!std::strchr("tTrRsSxX", *t)) return false;
    return true;
}

} // namespace

ZUI_CREATOR_OF_ARGS_BODY(Move3D, Node, ZUI_MONADIC_PLUGS, ZUI_MOVE3D_ARGS) {
    const char* a[] = ZUI_ARG_TEXTS(ZUI_MOVE3D_ARGS);
    static_assert(sizeof a / sizeof a[0] == 23, "the older layout's shift below counts 23 texts");
    // The older layout had no zScale: its texts from the 10th on come one place early, and
    // the declaration's default filled the last with "time".
    const bool old = is(a[22], "time") &&
                     (is(a[13], "default") || zeroOrOne(a[16]) || orderLetters(a[15]));
    if (old) {
        for (int i = 22; i > 9; i--) a[i] = a[i - 1];
        a[9] = "yScale";
    }
    return ZuiFx::setUpCreated(new ZuiMove3D, {imageIn}, a, 23, ZuiFx::NullIsZero);
}

ZUI_CREATOR_OF_ARGS(Move4x4, ZuiMove4x4, ZUI_MONADIC_PLUGS, ZUI_MOVE4X4_ARGS)

ZUI_CREATOR_OF_ARGS(Pan, ZuiPan, ZUI_MONADIC_PLUGS, ZUI_PAN_ARGS)

ZUI_CREATOR_OF_ARGS(Rotate, ZuiRotate, ZUI_MONADIC_PLUGS, ZUI_ROTATE_ARGS)

ZUI_CREATOR_OF_ARGS(Scale, ZuiScale, ZUI_MONADIC_PLUGS, ZUI_SCALE_ARGS)

ZUI_CREATOR_OF_ARGS(Shear, ZuiShear, ZUI_MONADIC_PLUGS, ZUI_SHEAR_ARGS)
