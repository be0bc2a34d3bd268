// LayerX: two images combined channel by channel by script expressions. Each output channel
// (r, g, b, a, z) is an expression of the Foreground's pixel (r, g, b, a in 0..1 at every
// depth, z), the Background's (r2, g2, b2, a2, z2), the position (x, y, pixel centres in
// pixel units) and any plug the node's scope resolves.
//
// Whenever the expressions change, each channel is sorted (ZuiExprOp.h) into: unchanged (its
// own name), constant (no variable: filled), a function of its own value alone (a curve of x
// in the inner expression lookup, a table at 8 and 16 bits), per pixel (evaluated over the
// workers, each with its own scope set, ZuiExprWorkers.h), or in error (passed through). The
// Background goes through a crop to its frame and a depth converter to the Foreground's
// depth (_in2); Foreground and _in2 -> per-pixel stage (_lOut) -> inner lookup -> the node's
// image cache -> Out. Channels an input lacks are completed with that input's own background
// pixel.
#pragma once

#include "ZuiExprOp.h"

class ZuiBytes;
class ZuiNCrop;

// The second image, a row of the script function (Foreground, Background, the expressions).
#define ZUI_LAYERX_PLUGS(P) P(Background, "Background", Image, nullptr, 0)

class ZuiLayerX : public ZuiExprOp {
public:
    ZuiLayerX();
    ~ZuiLayerX() override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;
    ZUI_NODE_CLASS();

    // Variables in plug order: a, b, g, r, z, x, y, a2, b2, g2, r2, z2.
    ZuiIPlug* getBackground() const { return m_background; }
    ZuiIPlug* getIn2() const { return m_in2; }
    bool getLayerXThreading() const { return getThreading(); }
    void setLayerXThreading(bool on) { setThreading(on); }

private:
    void analyse() override;
    int computeActive() override;
    void computeDod() override;
    void computeBPixel() override;
    ZuiIBuf* serve() override;
    int computeInMask(ZuiIPlug* in, int needs);
    template <class T>
    void processRegion(const ZuiIBuf& first, const ZuiIBuf& second, const ZuiIRect& r, int mask,
                       int worker, float xu, float yu);
    static void processShare(ZuiThread* self, void* arg);

    ZuiIPlug *m_background, *m_in2;
    ZuiNCrop* m_crop;
    ZuiBytes* m_bytes;
    int m_needs1 = 0, m_needs2 = 0;
    ZuiBuffer m_color2, m_depth2;
    ZuiIBuf m_request1, m_request2;
};

ZUI_CREATOR_DECL(LayerX, ZUI_MONADIC_PLUGS, ZUI_LAYERX_PLUGS, ZUI_EXPR_CHANNELS_PLUGS);
