// Video-legal limiting: keeps each pixel's chroma amplitude and composite level (luma plus
// chroma), measured as an NTSC or PAL signal would carry them in IRE units, at or below two
// limits. The colours are raised to 1 / videoGamma, then measured through the YIQ matrix:
// luma Y and chroma C = |(I, Q)|. A pixel within both limits passes untouched; one beyond
// either is pulled back, by one factor on its three colour channels (processingType 0) or
// towards its own luma, which it keeps (any other processingType).
//  - videoType 0 is NTSC, black set up at 7.5 IRE over a span of 92.5; any other value PAL,
//    black at 0 over 100;
//  - chromaRange and compositeRange are the limits in IRE, rounded to 3 decimals, below 0
//    taken as 0; videoGamma is rounded likewise and taken as 0.01 below that.
// Only an image carrying red, green and blue changes; any other passes with its input's
// identity. A request for any colour channel asks the input for all three and limits them.
// Alpha and depth pass. A point operator (ZuiPoint.h): in place, over the worker pool.
#pragma once

#include "ZuiPoint.h"

#include <algorithm>
#include <cmath>

#define ZUI_VIDEOSAFE_PLUGS(P)                                                                     \
    P(VideoType, "videoType", Int, "0", Id)                                                        \
    P(ProcessingType, "processingType", Int, "0", Id)                                              \
    P(ChromaRange, "chromaRange", Float, "100", Id)                                                \
    P(CompositeRange, "compositeRange", Float, "100", Id)                                          \
    P(VideoGamma, "videoGamma", Float, "1", Id)

class ZuiVideoSafe : public ZuiPointOp<ZuiVideoSafe> {
public:
    ZUI_PLUG_TABLE(ZUI_VIDEOSAFE_PLUGS)
    ZuiVideoSafe();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The values the pixels are limited by, read from the plugs with the identity.
    struct Limits {
        bool pal = false, desaturate = false;
        float chroma = 100, composite = 100, gamma = 1;
        // Normalised: the composite limit L, the chroma limit K and its square, 1 / gamma.
        float L = 1, K = 1, K2 = 1, e = 1;
    };
    const Limits& limits() const { return m_limits; }

    template <class T> bool isIdentity() const { return !m_colour; }
    template <class T> auto kernel() const {
        return [l = m_limits](T* px) { limit(l, px); };
    }

    // One pixel (alpha, blue, green, red) limited in place.
    template <class T> static void limit(const Limits& l, T* px);

protected:
    ZuiName changedIdentity() override;

private:
    void keep();

    Limits m_limits;
    bool m_colour = false;
};

template <class T> void ZuiVideoSafe::limit(const Limits& l, T* px) {
    const float full = ZuiChannel<T>::full;
    // A gamma of 1 (the usual case) spares the powers.
    const bool linear = l.gamma == 1.0f;
    auto power = [linear](float v, float e) { return linear ? v : std::pow(v, e); };
    const float r = power(float(px[3]) / full, l.e);
    const float g = power(float(px[2]) / full, l.e);
    const float b = power(float(px[1]) / full, l.e);
    const float y = 0.2989f * r + 0.5866f * g + 0.1145f * b;
    const float i = 0.5959f * r - 0.2741f * g - 0.3218f * b;
    const float q = 0.2113f * r - 0.5227f * g + 0.3113f * b;
    const float c2 = i * i + q * q;
    const float h = l.L - y < 0.0f ? 0.0f : l.L - y;
    // NaN compares as not greater: such pixels stay too.
    if (!(c2 > l.K2) && !(c2 > h * h)) return;
    const float c = std::sqrt(c2);
    if (!l.desaturate) {
        const float s = std::min(l.L / (y + c), l.K / c);
        for (int k = 1; k < 4; k++) px[k] = ZuiChannel<T>::fromScaled(float(px[k]) * s);
        return;
    }
    const float s = std::min(h, l.K) / c;
    const float v[4] = {0, b, g, r};
    for (int k = 1; k < 4; k++) px[k] = ZuiChannel<T>::fromUnit(power(y + s * (v[k] - y), l.gamma));
}

ZUI_CREATOR_DECL(VideoSafe, ZUI_MONADIC_PLUGS, ZUI_VIDEOSAFE_PLUGS);
