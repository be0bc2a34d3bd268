// The two-input operator base: everything an operator that combines two images pixel by pixel
// shares except its arithmetic. It brings both inputs ("Foreground", "Background") to one
// width, height, depth and channel set through a conform node each, works out the output's
// size, depth, channels, domain of definition, background pixel, time range and identity,
// decides when an input can be passed through untouched, fetches both inputs for each strip
// (the Foreground straight into the output's memory, the Background into scratch memory) and
// splits the arithmetic over the worker threads.
//
// A derived class adds its plug table (its arguments follow clipMode), names the image of
// "_cacheOut" (argumentIdentity, or a text of its own) and supplies `composite`. Its eval
// sets the plugs it customises and then calls ZuiDiadic::eval with the same plug; the base
// keeps a value that is already valid on entry ("present") wherever it allows one, so a
// derived class changes a base rule by setting the plug first, and makes a base input
// computed by giving it dependencies.
#pragma once

#include "ZuiBData.h"
#include "ZuiFx.h"
#include "ZuiTimeRange.h"

class ZuiConform;

// The plugs every two-input operator has: the second input, clipMode (0 keeps the
// Foreground's size, any other value the Background's), the conformed inputs "_In1" and "_In2"
// with the channels their conform nodes create, the pass-through modes, the effect (0 passes
// the Foreground through, 1 the Background, 2 combines), the conformed size and depth, the kind
// of domain of definition (1 the Foreground's, 2 the Background's, 3 their intersection, 5 the
// Foreground's less the Background's, else their union) and the cache's reference identity.
#define ZUI_DIADIC_PLUGS(P)                                                                        \
    P(Background, "Background", Image, nullptr, 0)                                                 \
    P(ClipModePlug, "clipMode", Int, "0", 0)                                                       \
    P(In1CreateChannels, "_In1CreateChannels", String, nullptr, Output | Hidden)                   \
    P(In2CreateChannels, "_In2CreateChannels", String, nullptr, Output | Hidden)                   \
    P(OutAMode, "_outAMode", Int, "2", Hidden)                                                     \
    P(OutBMode, "_outBMode", Int, "2", Hidden)                                                     \
    P(InABMode, "_inABMode", Int, "2", Hidden)                                                     \
    P(In1, "_In1", Image, nullptr, Hidden)                                                         \
    P(In2, "_In2", Image, nullptr, Hidden)                                                         \
    P(Effect, "_effect", Int, nullptr, Hidden)                                                     \
    P(OutWidth, "_outWidth", Int, nullptr, Output | Hidden)                                        \
    P(OutHeight, "_outHeight", Int, nullptr, Output | Hidden)                                      \
    P(OutBytes, "_outBytes", Int, nullptr, Output | Hidden)                                        \
    P(DodType, "_dodType", Int, "4", Output | Hidden)                                              \
    P(CacheRef, "_cache_Ref", String, nullptr, Output | Hidden)

class ZuiDiadic : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_DIADIC_PLUGS)
    ZuiDiadic();
    ~ZuiDiadic() override;
    int eval(ZuiPlug* p) override;
    // Abstract: registered for its derived classes, never made by name.
    ZUI_CLASS_NAME();

    // The arithmetic on one strip or one worker's part of it. dst holds the conformed
    // Foreground and receives the result in place; src holds the conformed Background of the
    // same rows and columns. Both have `width` pixels a row and dst's row count, the same
    // depth (`bytes`) and channel set; either may lack its colour or depth plane when it was
    // not needed. `mask` is the channels asked of the output. With bgPixel 1 the call works
    // out the output's background pixel: one float pixel of five channels each, mask 31.
    // Calls run at once on disjoint parts: touch nothing but dst's part.
    virtual void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                           int bgPixel) = 0;

    // 0 when both inputs have the same size, else clipMode: what identity texts show.
    int getClipMode();
    bool getDiadicThreading() const { return m_threading; }
    bool setDiadicThreading(bool on) { return m_threading = on; }
    // How a strip is shared among the workers (a ZuiIBuf::Split): by rows, or by columns when
    // it has fewer rows than workers (the default); SplitRows keeps whole rows in every share,
    // for arithmetic that places its pixels by their columns in the image.
    int getDiadicSplit() const { return m_split; }
    void setDiadicSplit(int split) { m_split = split; }
    // The work of `composite` per byte of a strip of `bytes` a channel, counted in copies of
    // that byte: how many workers a strip is given (zuiStripWorkers). Arithmetic heavier than
    // a blend of a few operations a channel says so, or its strips go to fewer workers than
    // they repay.
    virtual double compositeCost(int bytes) const {
        (void)bytes;
        return 2;
    }

    ZuiIPlug* getForeground() const { return m_in; }
    ZuiConform* getConform(int i) const { return i == 0 ? m_conform1 : m_conform2; }

protected:
    // The input settings of an operator that reads the channels `reads` of both inputs
    // whatever is asked: each input's mask, the channels asked of the output with `reads`
    // (none when none are asked), and the channels both inputs create, theirs with `reads`.
    // False for any other plug.
    bool evalInputsReading(ZuiPlug* p, int reads);
    // The output's background pixel into m_bg: the arithmetic on the two inputs' background
    // pixels at float depth, brought to the output's depth.
    virtual void computeBackground();

    ZuiBPixel m_bg;

private:
    ZuiIBuf* serve();
    // Hands the request to input k (1 or 2), which renders straight into it.
    ZuiIBuf* passInput(ZuiIPlug* k, ZuiIBuf* request);
    // Asks an input to fill a descriptor; false on a null answer.
    bool pull(ZuiIPlug* k, ZuiIBuf& buf);

    ZuiConform* m_conform1;
    ZuiConform* m_conform2;
    ZuiPlug* m_renderMode;
    ZuiIRect m_dod;
    ZuiTimeRange m_timeRange;
    ZuiIBuf m_src;
    ZuiBuffer m_srcColor, m_srcDepth, m_dstDepth;
    bool m_threading = true;
    int m_split = ZuiIBuf::SplitAuto;
};
