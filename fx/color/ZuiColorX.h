// ColorX: each channel computed by a script expression of the input pixel (r, g, b, a in 0..1
// at every depth, z) and its position (x, y, pixel centres in pixel units), which may also
// read any plug the node's scope resolves (sliders, other nodes' parameters).
//
// Whenever the expressions change, the node sorts each channel into one of four kinds:
//  - pass-through: the channel's own variable ("r" for red), or an expression in error;
//  - lookup: reads its own variable and nothing else of the pixel ("r*0.5"): rewritten as a
//    curve of x and handed to the inner expression lookup (ZuiExprLookup.h), so 8-bit and
//    16-bit images go through a table;
//  - constant: reads no variable; computed once and filled in;
//  - per pixel: reads another channel or the position; evaluated at every pixel, split over
//    the workers, each with its own scope (ZuiExprWorkers.h).
// The chain inside: In -> per-pixel stage (_lOut) -> inner lookup -> the node's image cache ->
// Out. The per-pixel stage's identity holds the per-pixel and constant channels' texts, each
// followed by the values of the plugs it reads (inside /*...*/ for a per-pixel channel);
// with no such channel it is the input's identity.
#pragma once

#include "ZuiBData.h"
#include "ZuiExprChannels.h"
#include "ZuiExprWorkers.h"
#include "ZuiFx.h"

class ZuiExprLookup;

class ZuiColorX : public ZuiCMonadic {
public:
    ZuiColorX();
    ~ZuiColorX() override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;
    ZUI_NODE_CLASS();

    // Channel order throughout: 0 alpha, 1 blue, 2 green, 3 red, 4 depth; variable k is
    // a, b, g, r, z, x, y.
    ZuiPlug* exprPlug(int c) const { return m_channels.plug(c); }
    ZuiPlug* varPlug(int k) const { return m_var[k]; }
    ZuiIPlug* getLOut() const { return m_lOut; }
    ZuiExprLookup* getLookup() const { return m_lookup; }
    bool getColorXThreading() const { return m_threading; }
    void setColorXThreading(bool on) { m_threading = on; }
    // The analysis, brought up to date.
    int getPixelMask();
    int getLookupMask();
    int getConstMask();
    // The per-worker sets of the last pass.
    int getScopeCount() const { return m_workers.getCount(); }

    // The curve of a text that reads only its own variable: each r, g, b or a standing alone
    // (no letter, digit or underscore on either side) becomes x.
    static ZuiName lookupRewrite(const ZuiName& text) {
        return ZuiExprChannels::lookupRewrite(text);
    }

private:
    void analyse();
    int computeInMask();
    int computeActive();
    void computeBPixel();
    ZuiIBuf* serve();
    // Brings the worker sets up to date for a fork; the count the fork runs.
    int prepareWorkers();
    template <class T>
    void processRegion(const ZuiIBuf& part, const ZuiIRect& r, int mask, int worker, float xu,
                       float yu);
    static void processShare(ZuiThread* self, void* arg);

    ZuiIPlug* m_lOut;
    ZuiPlug* m_var[7];
    ZuiExprChannels m_channels;
    ZuiExprLookup* m_lookup;
    ZuiExprWorkers m_workers{{"a", "b", "g", "r", "z", "x", "y"}, 5};
    ZuiBPixel m_bgPixel;
    ZuiIRect m_outDod;
    int m_constMask = 0, m_lookupMask = 0, m_inputMask = 0, m_pixelMask = 0;
    int m_posDependent = 0;
    int m_depMasks[5] = {0, 0, 0, 0, 0};
    ZuiBuffer m_colourScratch, m_depthScratch;
    ZuiIBuf m_request; // the descriptor handed to the input while a strip is computed
    bool m_threading = true;
};

ZUI_CREATOR_DECL(ColorX, ZUI_MONADIC_PLUGS, ZUI_EXPR_CHANNELS_PLUGS);
