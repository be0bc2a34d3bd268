// WarpX: the general warp. Two script expressions give the source x and y of every output
// sample from the variables x and y, the sample's position in full-resolution pixels at any
// proxy scale; xDelta and yDelta bound how far a source may lie from its pixel, which is how
// much input beyond the output region is read. A warp on ZuiWarpOperator.h.
//
// The engine calls the warp on every worker at once, so each worker evaluates the
// expressions in a scope of its own, with its own evaluators, stack and variables: the
// per-worker expression set of the per-pixel expression operators (ZuiExprWorkers.h, one set
// per worker). Before every strip, on the evaluating thread, the sets are brought to the
// fork's worker count and the current texts (so a strip needs no render pass before it, and
// survives a change of the worker count), and every plug the expressions read is brought up
// to date. A strip whose expressions read a plug that would still evaluate when read (one in
// error or out of date, or a plug run anew at every read) runs on the evaluating thread
// alone: workers never start a graph evaluation.
#pragma once

#include "ZuiExprWorkers.h"
#include "ZuiWarpOperator.h"

// The expressions of the source x and y (after the engine's overSampling, the first
// argument), the largest distances in pixel units between a pixel and its source, and what x
// and y name when the expressions are evaluated on the node itself.
#define ZUI_WARPX_PLUGS(P)                                                                         \
    P(XExpr, "xExpr", Float, nullptr, Id)                                                          \
    P(YExpr, "yExpr", Float, nullptr, Id)                                                          \
    P(XDelta, "xDelta", Int, "0", Id)                                                              \
    P(YDelta, "yDelta", Int, "0", Id)                                                              \
    P(X, "x", Float, "0", Hidden)                                                                  \
    P(Y, "y", Float, "0", Hidden)

class ZuiWarpX : public ZuiWarpOperator<ZuiWarpX> {
public:
    ZUI_PLUG_TABLE(ZUI_WARPX_PLUGS)
    // "WarpX", registered under "ZuiWarp".
    ZUI_NODE_CLASS();

    ZuiWarpX();
    ~ZuiWarpX() override;
    int bgnExec() override;

    int hasEffect() override;
    int warp(float* samples, float x, float y, int ix, int iy, ZuiThread* thread) override;

    ZuiName identity(const ZuiName& in, int overlap, int samples);
    void domain(ZuiIRect& d);
    void region(ZuiIRect& r, const ZuiIRect& inDod);

    // The expression sets, one per worker of the last strip or render pass.
    int getScopeCount() const { return m_workers.getCount(); }
    // Whether the last strip ran on the evaluating thread alone because an expression reads
    // a plug that would evaluate when read.
    bool lastStripAlone() const { return m_alone; }
    // The margins in pixels.
    int xMargin() const { return m_mx; }
    int yMargin() const { return m_my; }

protected:
    int runStrip(StripJob& job) override;

private:
    // The sets for `count` workers, with the current texts; what the texts read is current.
    void prepareWorkers(int count);
    // Whether an expression reads a plug that a read would evaluate.
    bool readsLivePlugs();
    // An expression's part of the identity: its saved form and the values of the plugs it
    // reads (the node's own x and y left out).
    ZuiName partOf(ZuiPlug* expr);

    ZuiExprWorkers m_workers{{"x", "y"}, 2};
    float m_ux = 1, m_uy = 1;
    int m_mx = 0, m_my = 0;
    bool m_alone = false;
};

extern "C" {
ZuiIPlug* WarpX(ZuiPlug* image, const char* overSampling, const char* xExpr, const char* yExpr,
                const char* xDelta, const char* yDelta);
}
