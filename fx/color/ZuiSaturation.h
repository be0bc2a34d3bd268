// The saturation operator: pushes every colour channel away from the pixel's luminance
// (0.3 r + 0.59 g + 0.11 b), or pulls it toward it, by one factor: c = L + value (c - L).
// 1 leaves the image as it is and passes the input's identity on; 0 writes the luminance into
// green and declares the image grey (green without red and blue); above 1 the colours grow
// stronger. 8-bit and 16-bit results are rounded and held to the range, float results are
// not clamped. Only an image of all three colour channels changes; alpha and depth pass. A
// point operator (ZuiPoint.h): in place, over the worker pool; the background pixel is
// saturated in float, then held to the image's depth.
#pragma once

#include "ZuiColorRows.h"
#include "ZuiLumWeights.h"
#include "ZuiPoint.h"

#define ZUI_SATURATION_PLUGS(P) P(Value, "value", Float, "1", Id)

class ZuiSaturation : public ZuiPointOp<ZuiSaturation> {
public:
    ZUI_PLUG_TABLE(ZUI_SATURATION_PLUGS)
    ZuiSaturation();
    ~ZuiSaturation() override;
    ZUI_NODE_CLASS();

    static constexpr int computes = ComputesActive;
    static constexpr BgRule bgRule = InFloatQuantized;
    static constexpr int identityDigits = 10;
    template <class T> bool isIdentity() const { return m_saturation == 1.0f; }
    template <class T> auto kernel() const {
        return [s = m_saturation](T* px, int n, int) {
            // 8-bit and 16-bit pixels four at a time, the rest one by one.
            int x = 0;
            if constexpr (!ZuiChannel<T>::isFloat) x = zuiSaturateRow(px, n, s);
            for (; x < n; x++) saturate(px + 4 * x, s);
        };
    }

    // The factor on one pixel, on the channel values as stored; 0 writes the luminance into
    // green only.
    template <class T> static void saturate(T* px, float s);

protected:
    void prepare() override;
    // The colour of a full colour image; a grey one keeps its pixels.
    int changedChannels() const override { return m_colour ? int(ZuiIBuf::RGB) : 0; }
    int askOfInput(int want) override;
    int activeChannels(int have) override;

private:
    float m_saturation = 1.0f;
    bool m_colour = false;
};

template <class T> void ZuiSaturation::saturate(T* px, float s) {
    typedef ZuiLumWeights W;
    const float r = float(px[3]), g = float(px[2]), b = float(px[1]);
    const float l = r * W::red + g * W::green + b * W::blue;
    if (s == 0.0f) {
        px[2] = ZuiChannel<T>::fromScaled(l);
    } else {
        px[3] = ZuiChannel<T>::fromScaled(l + s * (r - l));
        px[2] = ZuiChannel<T>::fromScaled(l + s * (g - l));
        px[1] = ZuiChannel<T>::fromScaled(l + s * (b - l));
    }
}

// Script function: a saturation operator under the current root reading `image`.
ZUI_CREATOR_DECL(Saturation, ZUI_MONADIC_PLUGS, ZUI_SATURATION_PLUGS);
