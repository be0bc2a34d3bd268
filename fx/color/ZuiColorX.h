// ColorX: each channel computed by a script expression of the input pixel (r, g, b, a in 0..1
// at every depth, z) and its position (x, y, pixel centres in pixel units), which may also
// read any plug the node's scope resolves (sliders, other nodes' parameters).
//
// Whenever the expressions change, the node sorts each channel (ZuiExprOp.h) into one of four
// kinds:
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

#include "ZuiExprOp.h"

class ZuiColorX : public ZuiExprOp {
public:
    ZuiColorX();
    ~ZuiColorX() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // Variable k is a, b, g, r, z, x, y.
    bool getColorXThreading() const { return getThreading(); }
    void setColorXThreading(bool on) { setThreading(on); }
    int getPixelMask() { return getComputedMask(); }

    // The curve of a text that reads only its own variable: each r, g, b or a standing alone
    // (no letter, digit or underscore on either side) becomes x.
    static ZuiName lookupRewrite(const ZuiName& text) {
        return ZuiExprChannels::lookupRewrite(text);
    }

private:
    void analyse() override;
    int computeActive() override;
    void computeDod() override;
    void computeBPixel() override;
    ZuiIBuf* serve() override;
    int computeInMask();
    template <class T>
    void processRegion(const ZuiIBuf& part, const ZuiIRect& r, int mask, int worker, float xu,
                       float yu);
    static void processShare(ZuiThread* self, void* arg);

    int m_inputMask = 0;
    int m_depMasks[5] = {0, 0, 0, 0, 0};
    ZuiIBuf m_request; // the descriptor handed to the input while a strip is computed
};

ZUI_CREATOR_DECL(ColorX, ZUI_MONADIC_PLUGS, ZUI_EXPR_CHANNELS_PLUGS);
