// The base of the operators whose channels are script expressions of pixels (ColorX, LayerX).
// Each output channel (alpha, blue, green, red, depth) has an expression; whenever the
// expressions change, the operator sorts them (ZuiExprChannels.h) into pass-through, constant,
// lookup (a curve of the channel's own value, handed to the inner expression lookup, so 8-bit
// and 16-bit images go through a table) and per pixel (evaluated over the workers, each with
// its own scope set, ZuiExprWorkers.h).
//
// The chain inside: the input -> the per-pixel stage (_lOut) -> the inner lookup -> the
// node's image cache -> Out. The base owns the stage's plug, the lookup, the expressions and
// their variables, the workers, and what every such operator does alike: the wiring of the
// chain, the analysis's masks, the result's identity and background, the scratch planes a
// request lacks, the fork, and the rows of the input passed on when nothing is computed. An
// operator states its variables, how it reads its inputs into them (its serve()), and the
// identity, domain and background of its stage.
#pragma once

#include "ZuiBData.h"
#include "ZuiExprChannels.h"
#include "ZuiExprWorkers.h"
#include "ZuiFx.h"
#include "ZuiThread.h"

#include <vector>

class ZuiExprLookup;

class ZuiExprOp : public ZuiCMonadic {
public:
    ~ZuiExprOp() override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;

    // Channel order throughout: 0 alpha, 1 blue, 2 green, 3 red, 4 depth.
    ZuiPlug* exprPlug(int c) const { return m_channels.plug(c); }
    ZuiPlug* varPlug(int k) const { return m_var[k]; }
    ZuiIPlug* getLOut() const { return m_lOut; }
    ZuiExprLookup* getLookup() const { return m_lookup; }
    bool getThreading() const { return m_threading; }
    void setThreading(bool on) { m_threading = on; }
    // The analysis, brought up to date: the channels computed (per pixel or constant), the
    // constant ones, the lookup curves.
    int getComputedMask();
    int getConstMask();
    int getLookupMask();
    // The per-worker sets of the last pass.
    int getScopeCount() const { return m_workers.getCount(); }

    // What the workers of one request share, read only: the rows of the first input, their
    // rectangle, depth, the channels to compute and the pixel units.
    struct Job {
        const ZuiIBuf* buf = nullptr;
        ZuiIRect rect;
        int bytes = 0, mask = 0;
        float xu = 1, yu = 1;
    };

protected:
    // `varNames`: the variables, in plug order, the first five the channels' own (a, b, g, r,
    // z), then x and y.
    explicit ZuiExprOp(std::initializer_list<const char*> varNames);

    // Adds the stage's plug, "_lOut" (the inner lookup is made with the node).
    void addStage();
    // Adds the variables' plugs (hidden) and the channels' expressions.
    void addVariables();
    // Wires the chain: the result follows the inner lookup, which reads the stage, which
    // follows the input in everything it does not compute.
    void wireStage();

    // The stage's identity, domain and the result's background, on a fresh analysis.
    virtual void analyse() = 0;
    virtual int computeActive() = 0;
    virtual void computeDod() = 0;
    virtual void computeBPixel() = 0;
    // The stage's rows for the current request.
    virtual ZuiIBuf* serve() = 0;

    // Sorts the channels, keeps the masks, and hands the lookup its curves; the stage's
    // identity is then the operator's.
    ZuiExprChannels::Analysis sortChannels();
    // The stage's active channels: the input's with those computed, less the constants.
    int activeOf(int inputActive, int constant);
    // Brings the worker sets up to date for a fork; the count the fork runs.
    int prepareWorkers();
    // On the evaluating thread: fills `job` for the rows `got` of the stage's request and
    // brings the worker sets up to date (the sets match the fork and the current texts, and
    // what the texts read is up to date); the count the fork runs.
    int fillJob(Job& job, ZuiIBuf* got, int width, int bytes, int want);
    // Planes the request lacks but the expressions read (`needs`), from scratch buffers.
    static void addMissingPlanes(ZuiIBuf& buf, int needs, int width, int bytes, ZuiBuffer& color,
                                 ZuiBuffer& depth);
    // Runs `share` over the workers, or once on this thread; fills the constant channels of
    // `got` that were asked.
    void runWorkers(void (*share)(ZuiThread*, void*), void* job, int count, int mask, ZuiIBuf* got,
                    int width, int bytes, int asked);
    // Nothing computed: the input's rows as they are, completed to what was asked.
    ZuiIBuf* passInput(ZuiIBuf* saved);

    ZuiIPlug* m_lOut = nullptr;
    ZuiExprLookup* m_lookup = nullptr;
    std::vector<const char*> m_varNames;
    std::vector<ZuiPlug*> m_var;
    ZuiExprChannels m_channels;
    ZuiExprWorkers m_workers;
    int m_computed = 0, m_constMask = 0, m_lookupMask = 0;
    int m_posDependent = 0;
    ZuiBPixel m_outBPixel;
    ZuiIRect m_outDod;
    ZuiBuffer m_color, m_depth; // planes of the input's request it lacks (addMissingPlanes)
    bool m_threading = true;
};

// The share of one worker: its part of `buf`'s rows and columns, and the pixel type of
// `bytes`, for `run(part, rect, index, count, type tag)` (index and count split a second
// buffer alike).
template <class F>
void zuiExprShare(ZuiThread* self, const ZuiIBuf& buf, const ZuiIRect& rect, int bytes, F run) {
    const int index = self ? int(self->index) : 0, count = self ? int(self->count) : 1;
    ZuiIBuf part;
    ZuiIRect r = rect;
    buf.threadIBuf(part, r, bytes, index, count, ZuiIBuf::SplitAuto);
    if (part.rowCount <= 0 || r.x2 <= r.x1) return;
    (void)zuiWithChannel(bytes, [&](auto tag) { run(part, r, index, count, tag); });
}
