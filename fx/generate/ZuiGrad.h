// Grad: an image whose every channel (red, green, blue, alpha, depth) is blended bilinearly
// between values given at the frame's four corners (the lower ones on row 0, the left ones on
// column 0). xMid and yMid bend the blend: each is the fraction of the width or height at
// which it reaches one half (0.5 is linear). The bent parameter of every column and row is
// worked out once per image into two tables; the pixels are one interpolation per channel.
// Ramp (ZuiRamp.h) is a Grad driven by two colours.
#pragma once

#include "ZuiClassName.h"
#include "ZuiIInput.h"

#include <vector>

#define ZUI_GRAD_CORNER_PLUGS(P, C)                                                                \
    P(R##C, "r" #C, Float, "0", 0)                                                                 \
    P(G##C, "g" #C, Float, "0", 0)                                                                 \
    P(B##C, "b" #C, Float, "0", 0)                                                                 \
    P(A##C, "a" #C, Float, "0", 0)                                                                 \
    P(Z##C, "z" #C, Float, "0", 0)

#define ZUI_GRAD_PLUGS(P)                                                                          \
    P(Width, "width", Int, nullptr, 0)                                                             \
    P(Height, "height", Int, nullptr, 0)                                                           \
    P(Bytes, "bytes", Int, nullptr, 0)                                                             \
    P(XMid, "xMid", Float, "0", 0)                                                                 \
    P(YMid, "yMid", Float, "0", 0)                                                                 \
    P(CData, "_cData", Int, nullptr, Output | Hidden)                                              \
    ZUI_GRAD_CORNER_PLUGS(P, LL)                                                                   \
    ZUI_GRAD_CORNER_PLUGS(P, LR)                                                                   \
    ZUI_GRAD_CORNER_PLUGS(P, UR)                                                                   \
    ZUI_GRAD_CORNER_PLUGS(P, UL)

class ZuiGrad : public ZuiIInput {
public:
    ZUI_PLUG_TABLE(ZUI_GRAD_PLUGS)
    // "Grad", registered under "ZuiIInput".
    ZUI_NODE_CLASS();

    ZuiGrad();
    ~ZuiGrad() override;
    int eval(ZuiPlug* p) override;

    // Corner plug k (0 .. 19): corner k / 5 (lower left, lower right, upper right, upper
    // left), channel k % 5 (red, green, blue, alpha, depth).
    ZuiPlug* corner(int k) const { return m_table[RLL + k]; }
    // Whether corner c's red, green and blue are equal (after the corners were loaded).
    bool rgbEqual(int c) const;

    // The bent parameter of each of n entries for the midpoint m: 0.5 alone for one entry,
    // all 1 for m <= 0, all 0 for m >= 1, else (i / (n - 1)) to the power ln 0.5 / ln m.
    static void fillTable(std::vector<float>& table, int n, double m);

private:
    ZuiIBuf* serve();

    float m_corners[20] = {};
    std::vector<float> m_xTable, m_yTable;
    ZuiIRect m_dod;
};

// Ramp: a Grad of two colours, from the bottom (colour 1) to the top (colour 2), or with any
// non-zero `orientation` from the left to the right; `center` is the ramp's midpoint. Colour
// 1 is Grad's lower-left corner, colour 2 its upper-right one; the other corners and the
// midpoints follow them by expressions, hidden and rebuilt by the constructor.
class ZuiRamp : public ZuiGrad {
public:
    // "Ramp", registered under "ZuiGrad" (the base's class, not its registered name).
    ZUI_NODE_CLASS();
    ZuiRamp();
    ~ZuiRamp() override;

    ZuiPlug* getOrientation() const { return m_orientation; }
    ZuiPlug* getCenter() const { return m_center; }

private:
    ZuiPlug* m_orientation;
    ZuiPlug* m_center;
};

// Ramp's arguments are not the rows of Grad's table in order: the size and depth, the two
// plugs its constructor adds, then colour 1 and colour 2 (corners renamed).
#define ZUI_RAMP_ARGS(A)                                                                           \
    A(Width) A(Height) A(Bytes) A(Orientation) A(Center) A(Red1) A(Green1) A(Blue1) A(Alpha1)      \
        A(Depth1) A(Red2) A(Green2) A(Blue2) A(Alpha2) A(Depth2)

ZUI_CREATOR_DECL(Grad, ZUI_GRAD_PLUGS);
ZUI_CREATOR_OF_ARGS_DECL(Ramp, ZUI_NO_PLUGS, ZUI_RAMP_ARGS);
