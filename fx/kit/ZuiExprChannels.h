// The five channel expressions of the per-pixel expression operators that keep the image's
// channels (ColorX, LayerX): the plugs rExpr, gExpr, bExpr, aExpr and zExpr, one evaluator
// each in the node's scope, and the analysis that sorts every channel into one of four kinds
// whenever a text changes:
//  - passed: the channel's own variable ("r" for red), or a text in error;
//  - lookup: reads its own variable and nothing else of the pixel ("r*0.5"): handed, as a curve
//    of x (lookupRewrite), to the node's inner expression lookup;
//  - constant: reads no variable; evaluated once and filled in;
//  - per pixel: reads another variable (another channel, the position, a second image's
//    channel); evaluated at every pixel over the node's workers (ZuiExprWorkers.h).
// Channel order throughout: 0 alpha, 1 blue, 2 green, 3 red, 4 depth. The node's variables
// start with the channel's own (a, b, g, r, z), then x and y; a node may add more after them.
// The node owns its variable plugs, its workers and its pixel loop; this holds what the
// analysis, the background pixel and the constant fill share.
#pragma once

#include "ZuiName.h"
#include "ZuiPixels.h"
#include "ZuiPlugTable.h"

class ZuiEval;
class ZuiExprLookup;
class ZuiIBuf;
class ZuiNode;
class ZuiPlug;
class ZuiScope;
class ZuiSPlug;

// The five expression plugs, public, in the order of the statement: red, green, blue, alpha,
// depth; rows of the script functions of the operators that hold them.
#define ZUI_EXPR_CHANNELS_PLUGS(P)                                                                 \
    P(RExpr, "rExpr", Float, nullptr, 0)                                                           \
    P(GExpr, "gExpr", Float, nullptr, 0)                                                           \
    P(BExpr, "bExpr", Float, nullptr, 0)                                                           \
    P(AExpr, "aExpr", Float, nullptr, 0)                                                           \
    P(ZExpr, "zExpr", Float, nullptr, 0)

class ZuiExprChannels {
public:
    // The variables that place a pixel: x and y (bits 5 and 6 of a variable set).
    static constexpr int PositionBits = 0x60;

    // What one analysis found. Masks have a bit per channel.
    struct Analysis {
        int perPixel = 0;              // computed at every pixel
        int constant = 0;              // filled with the constant value
        int lookup = 0;                // curves of the inner lookup
        bool posDependent = false;     // some computed text reads x or y
        bool readsPlugs = false;       // some text reads a plug other than the variables
        int vars[5] = {0, 0, 0, 0, 0}; // per channel: bit k for variable k it reads
        ZuiName parts[5]; // per channel: what it adds to the per-pixel stage's identity
    };

    ZuiExprChannels() = default;
    ~ZuiExprChannels();
    ZuiExprChannels(const ZuiExprChannels&) = delete;
    ZuiExprChannels& operator=(const ZuiExprChannels&) = delete;

    // Adds the five expression plugs to the node (ZUI_EXPR_CHANNELS_PLUGS).
    void addPlugs(ZuiNode* node);
    // Keeps the plugs as expressions with `flags` (besides ZuiPlug::NoFold) set, makes them
    // dependencies of `identity` (the per-pixel stage's identity plug) and makes the node's
    // evaluators in `scope`.
    void bind(ZuiPlug* identity, int flags, ZuiScope* scope);
    // The node's variable plugs: vars[k] is named names[k].
    void setVars(ZuiPlug* const* vars, const char* const* names, int count);

    ZuiPlug* plug(int c) const { return m_expr[c]; }
    ZuiPlug* const* plugs() const { return m_expr; }

    // Gives every evaluator its plug's current text and compiles it here, on the evaluating
    // thread, and sorts the channels. Each channel's identity part names its text, followed by
    // the values of the plugs it reads (inside /*...*/ for a per-pixel channel). When
    // out.readsPlugs is set, the node remakes its worker sets before the next fork.
    void analyse(Analysis& out);
    // Gives the lookup the curve of each channel in `lookupMask`, and x to the others.
    void setLookups(ZuiExprLookup* lookup, int lookupMask) const;
    // The active channels with the grey rule applied: three equal colour texts make a grey image
    // when all three are `made` (computed or lookups); equal texts in error or passed through keep
    // a colour image colour.
    int greyActive(int active, int made) const;
    // Every text not in error, run once at the variables' current values (red, green, blue,
    // alpha, depth, so that every one sees the values set before), into *out[c]; the variables
    // are set back to 0 after.
    void evalOnce(float* const out[5]);
    // Fills the constant channels of `mask` over the strip.
    void fillConstants(ZuiIBuf* buf, int width, int bytes, int mask) const;
    void clearValues();

    // The curve of a text that reads only its own variable: each r, g, b or a standing alone
    // (no letter, digit or underscore on either side) becomes x.
    static ZuiName lookupRewrite(const ZuiName& text);
    // The size of a pixel unit in pixels, x and y, from the node's settings (0 reads as 1).
    static void pixelUnits(ZuiSPlug* settings, float& xu, float& yu);
    // The factor that brings a channel value to 0..1: 1/255 and 1/65535 in single precision,
    // so that full scale reads as 1.0 at every depth.
    template <class T> static constexpr float unitScale() {
        return ZuiChannel<T>::isFloat ? 1.0f : sizeof(T) == 1 ? 0.003921569f : 1.5259022e-05f;
    }

private:
    // Whether a text reads a plug other than the node's variables.
    bool readsOtherPlugs(ZuiPlug* expr) const;

    ZuiPlug* m_expr[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    ZuiEval* m_evals[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    float m_constValues[5] = {0, 0, 0, 0, 0};
    ZuiPlug* const* m_vars = nullptr;
    const char* const* m_varNames = nullptr;
    int m_varCount = 0;
};
