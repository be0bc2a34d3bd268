// The luminance keyer: the alpha of an image made from its luminance through the soft ramp
// (ZuiSoftRamp.h), alpha 0 at `loVal` and 1 at `hiVal`, with blends into 0 at luminance 0 and
// 1 at luminance 1; a `loVal` above `hiVal` inverts the matte, and `matteMult` multiplies the
// colour by the new alpha. A grey image (green without all of red, green and blue) is keyed
// on its green; an image without colour passes through and loses its alpha.
//
// A point operator (ZuiPoint.h) whose kernel reads the colour and writes alpha: in place in
// the consumer's strip, split over the worker pool; the background pixel is keyed as a float
// pixel of a colour image, then quantised.
#pragma once

#include "ZuiPoint.h"
#include "ZuiSoftRamp.h"

#define ZUI_LUMA_KEY_PLUGS(P)                                                                      \
    P(LoVal, "loVal", Float, "0", Id)                                                              \
    P(HiVal, "hiVal", Float, "1", Id)                                                              \
    P(LoSmooth, "loSmooth", Float, "0", Id)                                                        \
    P(HiSmooth, "hiSmooth", Float, "1", Id)                                                        \
    P(MatteMult, "matteMult", Int, "0", Id)

// The luminance of a pixel of channel type T on the 0..1 scale: green for a grey image, the
// weighted colour otherwise.
template <class T> struct ZuiLumaKeyLuminance {
    static constexpr float full = ZuiChannel<T>::full;
    bool grey;
    float operator()(const T* px, int) const {
        if (grey) return float(px[2]) / full;
        return (0.3f * float(px[3]) + 0.59f * float(px[2]) + 0.11f * float(px[1])) / full;
    }
};

class ZuiLumaKey : public ZuiPointOp<ZuiLumaKey> {
public:
    ZUI_PLUG_TABLE(ZUI_LUMA_KEY_PLUGS)
    ZuiLumaKey();
    ~ZuiLumaKey() override;
    ZUI_NODE_CLASS();

    // The ramp of the last identity computation.
    const ZuiSoftRamp& ramp() const { return m_ramp; }

    // The identity text of a soft-ramp keyer (the luminance and depth keys): its arguments,
    // the five settings (argumentIdentity), read into `ramp` on the way.
    static ZuiName rampIdentity(ZuiFx* key, ZuiPlug* const plugs[5], ZuiSoftRamp& ramp,
                                int& matteMult);

    static constexpr int channels = ZuiIBuf::RGBA;
    static constexpr int computes = ComputesActive;
    static constexpr int identityDigits = 10;
    template <class T> bool isIdentity() const { return false; }
    template <class T> auto kernel() const {
        return [ramp = m_ramp, lum = ZuiLumaKeyLuminance<T>{m_grey}, colours = multiplied()](T* px) {
            zuiSoftKeyRow(ramp, px, 1, lum, colours);
        };
    }

protected:
    // The input's colour; the ramp is read with the identity (rampIdentity).
    void prepare() override;
    ZuiName changedIdentity() override;
    // Alpha, and the colour that matteMult multiplies, on an input with colour.
    int changedChannels() const override { return m_colour ? ZuiIBuf::Alpha | multiplied() : 0; }
    int readChannels() const override { return ZuiIBuf::RGB; }
    int askOfInput(int want) override;
    int activeChannels(int have) override;
    void background(ZuiBPixel& bg, int bytes) override;

private:
    int multiplied() const { return m_matteMult ? int(ZuiIBuf::RGB) : 0; }

    ZuiSoftRamp m_ramp;
    int m_matteMult = 0;
    bool m_colour = false, m_grey = false;
};

ZUI_CREATOR_DECL(LumaKey, ZUI_MONADIC_PLUGS, ZUI_LUMA_KEY_PLUGS);
