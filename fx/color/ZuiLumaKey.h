// The luminance keyer: the alpha of an image made from its luminance through the soft ramp
// (ZuiSoftRamp.h), alpha 0 at `loVal` and 1 at `hiVal`, with blends into 0 at luminance 0 and
// 1 at luminance 1; a `loVal` above `hiVal` inverts the matte, and `matteMult` multiplies the
// colour by the new alpha. A grey image (green without all of red, green and blue) is keyed
// on its green; an image without colour passes through and loses its alpha.
//
// The keying runs in place in the consumer's strip, split over the worker pool; the
// background pixel is keyed as a float pixel of a colour image, then quantised.
#pragma once

#include "ZuiFx.h"
#include "ZuiSoftRamp.h"

#define ZUI_LUMA_KEY_PLUGS(P)                                                                      \
    P(LoVal, "loVal", Float, "0", Id)                                                              \
    P(HiVal, "hiVal", Float, "1", Id)                                                              \
    P(LoSmooth, "loSmooth", Float, "0", Id)                                                        \
    P(HiSmooth, "hiSmooth", Float, "1", Id)                                                        \
    P(MatteMult, "matteMult", Int, "0", Id)

class ZuiLumaKey : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_LUMA_KEY_PLUGS)
    ZuiLumaKey();
    ~ZuiLumaKey() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The ramp of the last identity computation.
    const ZuiSoftRamp& ramp() const { return m_ramp; }

    // The identity text of a soft-ramp keyer (the luminance and depth keys): the class name,
    // the input's identity and the five settings, read into `ramp` on the way.
    static ZuiName rampIdentity(ZuiFx* key, ZuiIPlug* in, ZuiPlug* const plugs[5],
                                ZuiSoftRamp& ramp, int& matteMult);

private:
    ZuiIBuf* serve();

    ZuiSoftRamp m_ramp;
    int m_matteMult = 0;
    ZuiBPixel m_bg;
};

ZUI_CREATOR_DECL(LumaKey, ZUI_MONADIC_PLUGS, ZUI_LUMA_KEY_PLUGS);
