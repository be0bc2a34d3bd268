// The two-input operator base: everything an operator that combines two images pixel by pixel
// shares except its arithmetic. It brings both inputs ("Foreground", "Background") to one
// width, height, depth and channel set through a conform node each, works out the output's
// size, depth, channels, domain of definition, background pixel, time range and identity,
// decides when an input can be passed through untouched, fetches both inputs for each strip
// (the Foreground straight into the output's memory, the Background into scratch memory) and
// splits the arithmetic over the worker threads.
//
// A derived class adds its parameter plugs, builds the identity text of "_cacheOut" and
// supplies `composite`. Its eval sets the plugs it customises and then calls
// ZuiDiadic::eval with the same plug; the base keeps a value that is already valid on entry
// ("present") wherever it allows one, so a derived class changes a base rule by setting the
// plug first, and makes a base input computed by giving it dependencies.
#pragma once

#include "ZuiBData.h"
#include "ZuiFx.h"
#include "ZuiTimeRange.h"

class ZuiConform;

class ZuiDiadic : public ZuiCMonadic {
public:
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

    ZuiIPlug* getForeground() const { return m_in; }
    ZuiIPlug* getBackground() const { return m_background; }
    ZuiPlug* getClipModePlug() const { return m_clipMode; }
    ZuiIPlug* getIn1() const { return m_in1; }
    ZuiIPlug* getIn2() const { return m_in2; }
    ZuiPlug* getIn1CreateChannels() const { return m_in1Create; }
    ZuiPlug* getIn2CreateChannels() const { return m_in2Create; }
    ZuiPlug* getOutAMode() const { return m_outAMode; }
    ZuiPlug* getOutBMode() const { return m_outBMode; }
    ZuiPlug* getInABMode() const { return m_inABMode; }
    ZuiPlug* getEffect() const { return m_effect; }
    ZuiPlug* getDodType() const { return m_dodType; }
    ZuiPlug* getCacheRef() const { return m_cacheRef; }
    ZuiConform* getConform(int i) const { return i == 0 ? m_conform1 : m_conform2; }

protected:
    ZuiIPlug* m_background;
    ZuiPlug* m_clipMode;
    ZuiPlug* m_in1Create;
    ZuiPlug* m_in2Create;
    ZuiPlug* m_outAMode;
    ZuiPlug* m_outBMode;
    ZuiPlug* m_inABMode;
    ZuiIPlug* m_in1;
    ZuiIPlug* m_in2;
    ZuiPlug* m_effect;
    ZuiPlug* m_outWidth;
    ZuiPlug* m_outHeight;
    ZuiPlug* m_outBytes;
    ZuiPlug* m_dodType;
    ZuiPlug* m_cacheRef;

private:
    ZuiIBuf* serve();
    // Hands the request to input k (1 or 2), which renders straight into it.
    ZuiIBuf* passInput(ZuiIPlug* k, ZuiIBuf* request);
    // Asks an input to fill a descriptor; false on a null answer.
    bool pull(ZuiIPlug* k, ZuiIBuf& buf);
    void computeBackground();

    ZuiConform* m_conform1;
    ZuiConform* m_conform2;
    ZuiPlug* m_renderMode;
    ZuiIRect m_dod;
    ZuiTimeRange m_timeRange;
    ZuiIBuf m_src;
    ZuiBPixel m_bg;
    ZuiBuffer m_srcColor, m_srcDepth, m_dstDepth;
    bool m_threading = true;
};
