// Add and subtract: the Foreground plus, minus, or the absolute difference with, the
// Background scaled by a strength in percent. A negative strength turns the operation
// around (adding subtracts, subtracting and the absolute difference add); a strength of 0
// passes the Foreground through with its identity. The Background is scaled by an inner
// multiply node before it is conformed, so the kernels only add and subtract. Integer depths
// are limited to their range, float is not. Depth is combined too when it is asked. A
// two-input per-pixel operator (ZuiDiadicOp.h) with a per-channel kernel and a depth kernel;
// its domain follows the operation and the inputs.
#pragma once

#include "ZuiPixels.h"
#include "ZuiDiadicOp.h"

#include <algorithm>
#include <cmath>

class ZuiMult;

#define ZUI_IADDSUB_PLUGS(P)                                                                       \
    P(Percent, "percent", Float, "100", 0)                                                         \
    P(AbsPercent, "_absPercent", Float, nullptr, Hidden)

class ZuiIAddSub : public ZuiDiadicOp<ZuiIAddSub> {
public:
    enum Op { Add = 0, Sub = 1, SubA = 2 };
    static constexpr int dodRule = 0;
    ZUI_PLUG_TABLE(ZUI_IADDSUB_PLUGS)
    ZuiIAddSub();
    ~ZuiIAddSub() override;
    int eval(ZuiPlug* p) override;
    ZUI_CLASS_NAME();

    template <class T> auto kernel(int) const {
        return [op = effectiveOp(m_strength)](T f, T b) -> T {
            if constexpr (ZuiChannel<T>::isFloat) {
                return apply(op, f, b);
            } else {
                const int full = int(ZuiChannel<T>::full);
                if (op == Add) return T(std::min(int(f) + int(b), full));
                if (op == Sub) return T(std::max(int(f) - int(b), 0));
                return T(f > b ? f - b : b - f);
            }
        };
    }
    auto depthKernel(int) const {
        return [op = effectiveOp(m_strength)](float f, float b) { return apply(op, f, b); };
    }

protected:
    // percent at 2 decimals.
    void prepare() override;
    std::string identityArguments() override { return argumentsText("%g", double(m_strength)); }
    bool passesForeground() const override { return m_strength == 0.0f; }

    // The operation the class performs at a positive strength.
    int m_op = Add;

private:
    // The operation done at strength s.
    int effectiveOp(float s) const;
    static float apply(int op, float f, float b) {
        return op == Add ? f + b : op == Sub ? f - b : std::fabs(f - b);
    }
    ZuiMult* m_scale;
    float m_strength = 100.0f;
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
