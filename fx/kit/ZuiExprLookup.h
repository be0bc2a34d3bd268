// Expression lookups: one transfer curve per colour channel, each a script expression of
// the channel value x, on the lookup base (ZuiLookup.h), so 8-bit and 16-bit images go
// through shared tables and chains of lookups fold into one pass.
//  - Lookup works on red, green, blue and alpha; LookupHSV and LookupHLS convert to HSV or
//    HLS first (hue in the red slot; HSV saturation and value, HLS lightness and saturation in
//    the green and blue slots) and back after, a hue result being wrapped into 0..1;
//  - ZuiExprLookup is also the inner node of the per-pixel expression operators, which set
//    its four expressions by channel (exprPlug(c): 0 alpha, 1 blue, 2 green, 3 red) to texts
//    of x or to "x".
// A channel's definition id is the class name followed by the expression's identity part
// (ZuiExprId: its text and the values of the plugs it reads), empty for the identity curves
// ("x", "JSplineV(x,1,0@0,1@1)", an empty text) and for an expression in error, which leave
// the channel unchanged.
//
// The curve writes the node's one x before running the expression, so float images, whose
// values run through the curve one by one, are worked on the evaluating thread alone; at 8
// and 16 bits the tables are built before the split and the workers only read them.
#pragma once

#include "ZuiLookup.h"

#define ZUI_EXPR_LOOKUP_PLUGS(P)                                                                   \
    P(RExpr, "rExpr", Float, nullptr, 0)                                                           \
    P(GExpr, "gExpr", Float, nullptr, 0)                                                           \
    P(BExpr, "bExpr", Float, nullptr, 0)                                                           \
    P(AExpr, "aExpr", Float, nullptr, 0)

class ZuiExprLookup : public ZuiLookupOp<ZuiExprLookup> {
public:
    ZUI_PLUG_TABLE(ZUI_EXPR_LOOKUP_PLUGS)
    ZuiExprLookup();
    ~ZuiExprLookup() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;

    // The expression plug of channel c (0 alpha .. 3 red).
    ZuiPlug* exprPlug(int c) const { return m_table[zuiExprRow(c)]; }
    // The channels whose curve is a real expression (bit c), as the last id request found.
    int getExprMask() const { return m_exprMask; }
    bool isThreaded() const { return m_threaded; }

    // The identity curves: texts that leave a channel unchanged.
    static bool isIdentityText(const ZuiName& text);

private:
    static int zuiExprRow(int c) { return 3 - c; }
    // The value the curves are run at, read by the expressions through the node's scope.
    mutable float m_x = 0.0f;
    int m_exprMask = 0;
};

class ZuiExprLookupHSV : public ZuiExprLookup {
public:
    ZuiExprLookupHSV();
    ZUI_NODE_CLASS();
};

class ZuiExprLookupHLS : public ZuiExprLookup {
public:
    ZuiExprLookupHLS();
    ZUI_NODE_CLASS();
};

extern "C" {
ZuiIPlug* Lookup(ZuiPlug* image, const char* rExpr, const char* gExpr, const char* bExpr,
                 const char* aExpr);
ZuiIPlug* LookupHSV(ZuiPlug* image, const char* hExpr, const char* sExpr, const char* vExpr,
                    const char* aExpr);
ZuiIPlug* LookupHLS(ZuiPlug* image, const char* hExpr, const char* lExpr, const char* sExpr,
                    const char* aExpr);
}
