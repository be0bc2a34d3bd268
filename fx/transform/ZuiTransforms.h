// The transform operators: Move2D, Move3D, Move4x4, Pan, Rotate, Scale and Shear. Each is a
// matrix transform (ZuiMove.h) that shows a subset of the base's transform plugs, in the
// base's order, and names some of them; the base builds the matrix, folds consecutive
// transforms and renders through its inner nodes. Move3D calls its angles xAngle, yAngle and
// zAngle; Move4x4 calls plugs 0 to 15 m00 ... m33 (row, column) and builds its matrix from
// them.
#pragma once

#include "ZuiMove.h"

// The arguments of each command: the base's rows it shows, in table order. Each list is the
// one statement of them: the constructor shows its rows and the script function takes a text
// per row.
#define ZUI_MOVE2D_ARGS(A)                                                                         \
    A(XPan) A(YPan) A(Angle) A(AspectRatio) A(XScale) A(YScale) A(XShear) A(YShear) A(XCenter)     \
        A(YCenter) A(XFilter) A(YFilter) A(TransformationOrder) A(InverseTransform)                \
            ZUI_MOVE_SHUTTER_ARGS(A) ZUI_MOVE_REFERENCE_ARGS(A)
#define ZUI_MOVE3D_ARGS(A)                                                                         \
    A(XPan) A(YPan) A(ZPan) A(AngleX) A(AngleY) A(Angle) A(AspectRatio) A(XScale) A(YScale)        \
        A(ZScale) A(XCenter) A(YCenter) A(ZCenter) A(FieldOfView) A(XFilter) A(YFilter)            \
            A(TransformationOrder) A(InverseTransform) ZUI_MOVE_SHUTTER_ARGS(A)                    \
                ZUI_MOVE_REFERENCE_ARGS(A)
// Rows 0 to 15 are the matrix's, m00 ... m33.
#define ZUI_MOVE4X4_ARGS(A)                                                                        \
    A(0) A(1) A(2) A(3) A(4) A(5) A(6) A(7) A(8) A(9) A(10) A(11) A(12) A(13) A(14) A(15)          \
        A(XFilter) A(YFilter) A(InverseTransform) ZUI_MOVE_SHUTTER_ARGS(A)                         \
            ZUI_MOVE_REFERENCE_ARGS(A)
#define ZUI_PAN_ARGS(A) A(XPan) A(YPan) ZUI_MOVE_SHUTTER_ARGS(A)
#define ZUI_ROTATE_ARGS(A)                                                                         \
    A(Angle) A(AspectRatio) A(XCenter) A(YCenter) ZUI_MOVE_SHUTTER_ARGS(A)
#define ZUI_SCALE_ARGS(A) A(XScale) A(YScale) A(XCenter) A(YCenter) ZUI_MOVE_SHUTTER_ARGS(A)
#define ZUI_SHEAR_ARGS(A) A(XShear) A(YShear) A(XCenter) A(YCenter) ZUI_MOVE_SHUTTER_ARGS(A)

class ZuiMove2D : public ZuiMove {
public:
    // "Move2D", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiMove2D();
    ~ZuiMove2D() override;
};

class ZuiMove3D : public ZuiMove {
public:
    // "Move3D", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiMove3D();
    ~ZuiMove3D() override;
};

class ZuiMove4x4 : public ZuiMove {
public:
    // "Move4x4", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiMove4x4();
    ~ZuiMove4x4() override;
};

class ZuiPan : public ZuiMove {
public:
    // "Pan", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiPan();
    ~ZuiPan() override;
};

class ZuiRotate : public ZuiMove {
public:
    // "Rotate", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiRotate();
    ~ZuiRotate() override;
};

class ZuiScale : public ZuiMove {
public:
    // "Scale", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiScale();
    ~ZuiScale() override;
};

class ZuiShear : public ZuiMove {
public:
    // "Shear", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiShear();
    ~ZuiShear() override;
};

// Script functions: a transform under the current root reading `In`, its public plugs set
// from the texts in order (a null text, a saved 0, sets 0); each answers its output. Move3D
// also reads calls of the older layout without zScale (23 texts ending in "time" whose 14th
// is "default", whose 17th is "0" or "1", or whose 16th is empty or made of the letters of an
// order): zScale then follows yScale.
ZUI_CREATOR_OF_ARGS_DECL(Move2D, ZUI_MONADIC_PLUGS, ZUI_MOVE2D_ARGS);
ZUI_CREATOR_OF_ARGS_DECL(Move3D, ZUI_MONADIC_PLUGS, ZUI_MOVE3D_ARGS);
ZUI_CREATOR_OF_ARGS_DECL(Move4x4, ZUI_MONADIC_PLUGS, ZUI_MOVE4X4_ARGS);
ZUI_CREATOR_OF_ARGS_DECL(Pan, ZUI_MONADIC_PLUGS, ZUI_PAN_ARGS);
ZUI_CREATOR_OF_ARGS_DECL(Rotate, ZUI_MONADIC_PLUGS, ZUI_ROTATE_ARGS);
ZUI_CREATOR_OF_ARGS_DECL(Scale, ZUI_MONADIC_PLUGS, ZUI_SCALE_ARGS);
ZUI_CREATOR_OF_ARGS_DECL(Shear, ZUI_MONADIC_PLUGS, ZUI_SHEAR_ARGS);
