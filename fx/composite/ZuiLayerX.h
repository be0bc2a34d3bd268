// LayerX: two images combined channel by channel by script expressions. Each output channel
// (r, g, b, a, z) is an expression of the Foreground's pixel (r, g, b, a in 0..1 at every
// depth, z), the Background's (r2, g2, b2, a2, z2), the position (x, y, pixel centres in
// pixel units) and any plug the node's scope resolves.
//
// Whenever the expressions change, each channel is sorted into: unchanged (its own name),
// constant (no variable: filled), a function of its own value alone (a curve of x in the inner
// expression lookup, a table at 8 and 16 bits), per pixel (evaluated over the workers, each
// with its own scope set, ZuiExprWorkers.h), or in error (passed through). Inside: the
// Background goes through a crop to its frame and a depth converter to the Foreground's
// depth (_in2); Foreground and _in2 -> per-pixel stage (_lOut) -> inner lookup -> the node's
// image cache -> Out. Channels an input lacks are completed with that input's own background
// pixel.
#pragma once

#include "ZuiBData.h"
#include "ZuiExprChannels.h"
#include "ZuiExprWorkers.h"
#include "ZuiFx.h"

class ZuiBytes;
class ZuiExprLookup;
class ZuiNCrop;

// The second image, a row of the script function (Foreground, Background, the expressions).
#define ZUI_LAYERX_PLUGS(P) P(Background, "Background", Image, nullptr, 0)

class ZuiLayerX : public ZuiCMonadic {
public:
    ZuiLayerX();
    ~ZuiLayerX() override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;
    ZUI_NODE_CLASS();

    // Variables in plug order: a, b, g, r, z, x, y, a2, b2, g2, r2, z2; channels 0 alpha,
    // 1 blue, 2 green, 3 red, 4 depth.
    ZuiPlug* exprPlug(int c) const { return m_channels.plug(c); }
    ZuiIPlug* getBackground() const { return m_background; }
    ZuiIPlug* getLOut() const { return m_lOut; }
    ZuiIPlug* getIn2() const { return m_in2; }
    ZuiExprLookup* getLookup() const { return m_lookup; }
    bool getLayerXThreading() const { return m_threading; }
    void setLayerXThreading(bool on) { m_threading = on; }
    // The analysis, brought up to date: channels computed (per pixel or constant), constant,
    // lookup; what each input is asked for.
    int getComputedMask();
    int getConstMask();
    int getLookupMask();
    int getScopeCount() const { return m_workers.getCount(); }

private:
    void analyse();
    int computeInMask(ZuiIPlug* in, int needs);
    int computeActive();
    void computeDod();
    void computeBPixel();
    ZuiIBuf* serve();
    int prepareWorkers();
    template <class T>
    void processRegion(const ZuiIBuf& first, const ZuiIBuf& second, const ZuiIRect& r, int mask,
                       int worker, float xu, float yu);
    static void processShare(ZuiThread* self, void* arg);

    ZuiIPlug *m_background, *m_lOut, *m_in2;
    ZuiPlug* m_var[12];
    ZuiExprChannels m_channels;
    ZuiExprLookup* m_lookup;
    ZuiNCrop* m_crop;
    ZuiBytes* m_bytes;
    ZuiExprWorkers m_workers{{"a", "b", "g", "r", "z", "x", "y", "a2", "b2", "g2", "r2", "z2"}, 5};
    int m_computed = 0, m_constMask = 0, m_lookupMask = 0, m_needs1 = 0, m_needs2 = 0;
    int m_posDependent = 0;
    ZuiBPixel m_outBPixel;
    ZuiIRect m_outDod;
    ZuiBuffer m_color1, m_depth1, m_color2, m_depth2;
    ZuiIBuf m_request1, m_request2;
    bool m_threading = true;
};

ZUI_CREATOR_DECL(LayerX, ZUI_MONADIC_PLUGS, ZUI_LAYERX_PLUGS, ZUI_EXPR_CHANNELS_PLUGS);
