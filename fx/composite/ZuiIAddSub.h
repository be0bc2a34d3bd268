// Add and subtract: the Foreground plus, minus, or the absolute difference with, the
// Background scaled by a strength in percent. A negative strength turns the operation
// around (adding subtracts, subtracting and the absolute difference add); a strength of 0
// passes the Foreground through with its identity. The Background is scaled by an inner
// multiply node before it is conformed, so the kernels only add and subtract. Integer depths
// are limited to their range, float is not. Depth is combined too when it is asked.
#pragma once

#include "ZuiDiadic.h"

class ZuiMult;

#define ZUI_IADDSUB_PLUGS(P)                                                                       \
    P(Percent, "percent", Float, "100", 0)                                                         \
    P(AbsPercent, "_absPercent", Float, nullptr, Hidden)

class ZuiIAddSub : public ZuiDiadic {
public:
    enum Op { Add = 0, Sub = 1, SubA = 2 };
    ZUI_PLUG_TABLE(ZUI_IADDSUB_PLUGS)
    ZuiIAddSub();
    ~ZuiIAddSub() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_CLASS_NAME();

protected:
    // The operation the class performs at a positive strength.
    int m_op = Add;

private:
    // The operation done at strength s.
    int effectiveOp(float s) const;
    ZuiMult* m_scale;
    float m_strength = 100.0f; // percent rounded to 2 decimals, set with the identity
};

class ZuiIAdd : public ZuiIAddSub {
public:
    ZuiIAdd() { m_op = Add; }
    ZUI_NODE_CLASS();
};

class ZuiISub : public ZuiIAddSub {
public:
    ZuiISub() { m_op = Sub; }
    ZUI_NODE_CLASS();
};

class ZuiISubA : public ZuiIAddSub {
public:
    ZuiISubA() { m_op = SubA; }
    ZUI_NODE_CLASS();
};

// Script functions: the operator under the current root on `foreground` and `background`,
// its clip mode and strength set from the texts; each answers its output.
ZUI_CREATOR_DECL(IAdd, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IADDSUB_PLUGS);
ZUI_CREATOR_DECL(ISub, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IADDSUB_PLUGS);
ZUI_CREATOR_DECL(ISubA, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IADDSUB_PLUGS);
