// The arithmetic lookups: per-channel curves that are plain arithmetic, on the lookup base
// (ZuiLookup.h), so that chains of them fold into one table pass.
//  - Add: x + value per channel; Mult: x × factor per channel; Brightness: red, green and
//    blue × one value; Fade: red, green, blue and alpha × one value;
//  - MultInv (no script function; the image multiply and divide build it): 1 − (1 − x) × v,
//    v a percentage (100 unchanged), with ignoreZero keeping 0 at 0;
//  - Gamma: x to the power 1 / gamma (sign kept for negative float values, 0 for a gamma of
//    0 or less); Invert: 1 − x on the channels of a text of letters r, g, b, a, z.
// Each keeps its values per channel in the internal order alpha, blue, green, red, depth,
// read when its definition ids are evaluated, and its curves read only those.
#pragma once

#include "ZuiLookup.h"

// The value plugs of Add, Mult and MultInv, in argument order red, green, blue, alpha, depth;
// the channel c of the internal order is row 3 - c (depth, 4, is row 4).
#define ZUI_ADD_PLUGS(P)                                                                           \
    P(Red, "red", Float, "0", 0)                                                                   \
    P(Green, "green", Float, "0", 0)                                                               \
    P(Blue, "blue", Float, "0", 0)                                                                 \
    P(Alpha, "alpha", Float, "0", 0)                                                               \
    P(Depth, "depth", Float, "0", 0)
#define ZUI_MULT_PLUGS(P)                                                                          \
    P(Red, "red", Float, "1", 0)                                                                   \
    P(Green, "green", Float, "1", 0)                                                               \
    P(Blue, "blue", Float, "1", 0)                                                                 \
    P(Alpha, "alpha", Float, "1", 0)                                                               \
    P(Depth, "depth", Float, "1", 0)
#define ZUI_MULTINV_PLUGS(P) ZUI_MULT_PLUGS(P) P(IgnoreZero, "ignoreZero", Int, "0", 0)
#define ZUI_GAMMA_PLUGS(P)                                                                         \
    P(RGamma, "rGamma", Float, "1", 0)                                                             \
    P(GGamma, "gGamma", Float, "1", 0)                                                             \
    P(BGamma, "bGamma", Float, "1", 0)                                                             \
    P(AGamma, "aGamma", Float, "1", 0)
#define ZUI_INVERT_PLUGS(P) P(Channels, "channels", String, "", 0)

// The row of channel c in a table listed red, green, blue, alpha, depth.
inline int zuiLookupRow(int c) {
    return c < 4 ? 3 - c : 4;
}

class ZuiAdd : public ZuiLookupOp<ZuiAdd> {
public:
    ZUI_PLUG_TABLE(ZUI_ADD_PLUGS)
    ZuiAdd();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override { return x + m_v[c]; }
    float zFofx(float z) const override { return z + m_v[4]; }
    // The value plug of channel c (internal order).
    ZuiPlug* valuePlug(int c) const { return m_table[zuiLookupRow(c)]; }

private:
    float m_v[5] = {0, 0, 0, 0, 0};
};

class ZuiMult : public ZuiLookupOp<ZuiMult> {
public:
    ZUI_PLUG_TABLE(ZUI_MULT_PLUGS)
    ZuiMult();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override { return x * m_v[c]; }
    float zFofx(float z) const override { return z * m_v[4]; }
    ZuiPlug* valuePlug(int c) const { return m_table[zuiLookupRow(c)]; }

private:
    float m_v[5] = {1, 1, 1, 1, 1};
};

// Mult with one saved value, "value" (Mult's red plug renamed), which green and blue follow;
// alpha and depth are hidden and stay 1.
class ZuiBrightness : public ZuiMult {
public:
    ZuiBrightness();
    ZUI_NODE_CLASS();
    ZuiPlug* getValue() const { return m_value; }

protected:
    ZuiPlug* m_value;
};

// Brightness whose alpha follows "value" too.
class ZuiFade : public ZuiBrightness {
public:
    ZuiFade();
    ZUI_NODE_CLASS();
};

class ZuiMultInv : public ZuiLookupOp<ZuiMultInv> {
public:
    ZUI_PLUG_TABLE(ZUI_MULTINV_PLUGS)
    ZuiMultInv();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override { return curve(x, m_v[c]); }
    float zFofx(float z) const override { return curve(z, m_v[4]); }
    ZuiPlug* valuePlug(int c) const { return m_table[zuiLookupRow(c)]; }

private:
    float curve(float x, float v) const {
        return m_ignoreZero && x == 0.0f ? 0.0f : 1.0f - (1.0f - x) * v;
    }
    float m_v[5] = {1, 1, 1, 1, 1};
    int m_ignoreZero = 0;
};

class ZuiGamma : public ZuiLookupOp<ZuiGamma> {
public:
    ZUI_PLUG_TABLE(ZUI_GAMMA_PLUGS)
    ZuiGamma();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;

private:
    float m_exponent[4] = {1, 1, 1, 1};
};

class ZuiInvert : public ZuiLookupOp<ZuiInvert> {
public:
    ZUI_PLUG_TABLE(ZUI_INVERT_PLUGS)
    ZuiInvert();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override { return (m_mask & (1 << c)) ? 1.0f - x : x; }
    float zFofx(float z) const override { return (m_mask & ZuiIBuf::Depth) ? 1.0f - z : z; }

private:
    int m_mask = 0;
};

// Script functions: the node under the current root reading `image`, its plugs set from the
// texts (numbers or expressions); each answers its output.
extern "C" {
ZUI_CREATOR_DECL(Add, ZUI_MONADIC_PLUGS, ZUI_ADD_PLUGS);
ZUI_CREATOR_DECL(Mult, ZUI_MONADIC_PLUGS, ZUI_MULT_PLUGS);
ZuiIPlug* Brightness(ZuiPlug* image, const char* value);
ZuiIPlug* Fade(ZuiPlug* image, const char* value);
ZUI_CREATOR_DECL(Gamma, ZUI_MONADIC_PLUGS, ZUI_GAMMA_PLUGS);
ZUI_CREATOR_DECL(Invert, ZUI_MONADIC_PLUGS, ZUI_INVERT_PLUGS);
}
