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
//
// A subclass (DisplaceX) adds variables of its own after x and y in every worker's set,
// answers an identity of its own from readExpressions and partOf, and runs the strip with
// runExpressions and a mapping that fills its variables before calling ZuiWarpX::warp.
#pragma once

#include <vector>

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

    virtual ZuiName identity(const ZuiName& in, int overlap, int samples);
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
    // The variables of every worker's set: "x", "y", then a subclass's own.
    explicit ZuiWarpX(std::initializer_list<const char*> varNames);

    int runStrip(StripJob& job) override;
    // Runs the strip with `map` (a mapping that ends in ZuiWarpX::warp) after bringing the
    // sets up to date, on the evaluating thread alone when an expression reads live plugs.
    template <class Map> int runExpressions(StripJob& job, Map& map) {
        prepareWorkers(int(ZuiThread::m_nproc()));
        m_alone = readsLivePlugs();
        const int fork = forkSwitch;
        if (m_alone) forkSwitch = 0;
        const int r = runStripWith(job, map);
        forkSwitch = fork;
        return r;
    }
    // The set of the calling worker (set 0 without a thread); null when there is none.
    ZuiExprWorker* workerOf(ZuiThread* thread) {
        const int k = thread ? int(thread->index) : 0;
        return k < m_workers.getCount() ? &m_workers.set(k) : nullptr;
    }
    // Reads the units and the margins, evaluates the expressions on the node (a text that
    // fails is marked in error) and sets the linger; answers hasEffect().
    int readExpressions();
    // An expression's part of the identity: its saved form and the values of the plugs it
    // reads (the node's own x and y left out).
    ZuiName partOf(ZuiPlug* expr);

private:
    // The sets for `count` workers, with the current texts; what the texts read is current.
    void prepareWorkers(int count);
    // Whether an expression reads a plug that a read would evaluate.
    bool readsLivePlugs();
    // Whether p is one of the node's own variables (x, y and a subclass's).
    bool isVariable(ZuiPlug* p) const;
    // Whether the expressions read any plug besides the node's own variables.
    bool readsOtherPlugs();

    ZuiExprWorkers m_workers;
    std::vector<ZuiName> m_varNames;
    float m_ux = 1, m_uy = 1;
    int m_mx = 0, m_my = 0;
    bool m_alone = false;
};

ZUI_CREATOR_DECL(WarpX, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_WARP_PLUGS, ZUI_WARPX_PLUGS);
