// The luminance contrast operator: changes the contrast of an image on its luminance while
// keeping each pixel's colour ratios. The pixel's luminance x goes through a contrast curve
// y(x), a line of slope |value| through (center, center), and red, green and blue are
// multiplied by the gain y(x) / x. With softClip above 0 (held to 0..1) the line's ends bend
// smoothly into 0 and 1 instead of being cut off; a negative value turns the curve upside
// down (1 - y), inverting the tones; 0 makes a flat grey of `center`. A value of 1 passes the
// image and its identity through.
//
// 8-bit and 16-bit images read the gain from a table of 65536 entries (entry i the gain at
// i / 65535), built on the evaluating thread once per parameter set and indexed by the integer
// luminance 77 r + 151 g + 28 b (shifted by 8 at 16 bits; green itself, times 257 at 8 bits,
// for a grey image); float images compute the curve per pixel, without clamping. A point
// operator (ZuiPoint.h): in place, over the worker pool.
#pragma once

#include "ZuiLumWeights.h"
#include "ZuiColorRows.h"
#include "ZuiPoint.h"

#include <vector>

#define ZUI_CONTRAST_LUM_PLUGS(P)                                                                  \
    P(Value, "value", Float, "1", Id)                                                              \
    P(Center, "center", Float, "0.5", Id)                                                          \
    P(SoftClip, "softClip", Float, "0", Id)

// The contrast curve of one parameter set.
struct ZuiContrastCurve {
    float contrast = 1, pivot = 0.5f, soft = 0;
    float lowKnee = 0, lowY = 0, lowExp = 1;
    float highKnee = 1, highScale = 0, highExp = 1;
    bool invert = false;

    // The curve's parameters from the operator's arguments (softClip held to 0..1).
    void set(float value, float center, float softClip);
    // The curve at x: the lower bend, the upper bend or the line, upside down when inverted.
    float at(float x) const;
};

// What the kernel needs, copied out of the node for the workers: the gain of a luminance, by
// the table at the integer depths and by the curve in float, and the colour it multiplies.
struct ZuiContrastKernel {
    const float* table; // the gains of the integer depths, entry i the gain at i / 65535
    ZuiContrastCurve curve;
    bool grey; // the input's colour is green alone: its luminance is green

    // One pixel: the one colour channel of `mask` when it is one, else all three.
    template <class T> void pixel(T* px, int mask) const;
    // n pixels of a row: 8-bit and 16-bit ones four at a time (ZuiColorRows.h), the rest one
    // by one.
    template <class T> void operator()(T* px, int n, int mask) const {
        int x = 0;
        if constexpr (!ZuiChannel<T>::isFloat) x = zuiContrastRow(px, n, mask, table, grey);
        for (; x < n; x++) pixel(px + 4 * x, mask);
    }
    // The gain of a float luminance, or 1 where the pixel stays as it is.
    float floatGain(float l) const;
};

class ZuiContrastLum : public ZuiPointOp<ZuiContrastLum> {
public:
    ZUI_PLUG_TABLE(ZUI_CONTRAST_LUM_PLUGS)
    ZuiContrastLum();
    ~ZuiContrastLum() override;
    ZUI_NODE_CLASS();

    const ZuiContrastCurve& curve() const { return m_curve; }

    static constexpr int computes = ComputesActive;
    template <class T> bool isIdentity() const { return passing(); }
    // Read on the evaluating thread: an integer depth builds the gain table there first.
    template <class T> ZuiContrastKernel kernel() const {
        if constexpr (!ZuiChannel<T>::isFloat) buildLookup();
        return ZuiContrastKernel{m_gains.data(), m_curve, m_grey};
    }

protected:
    void prepare() override;
    ZuiName changedIdentity() override;
    // The colour the input has: a grey image has its luminance in green alone.
    int readChannels() const override { return m_grey ? int(ZuiIBuf::Green) : int(ZuiIBuf::RGB); }
    int askOfInput(int want) override;
    int activeChannels(int have) override;
    void background(ZuiBPixel& bg, int bytes) override;
    // The domain alone when the background keeps its colour.
    int stripClip() override;

private:
    bool passing() const { return m_curve.contrast == 1.0f && !m_curve.invert; }
    // The gain table of the integer depths, built when missing.
    void buildLookup() const;

    ZuiContrastCurve m_curve;
    // Empty until an integer image needs it; built on the evaluating thread while the kernel
    // is read, which the base does through a const leaf.
    mutable std::vector<float> m_gains;
    bool m_bgUnchanged = false;
    bool m_grey = false;
};

template <class T> void ZuiContrastKernel::pixel(T* px, int mask) const {
    float gain;
    if constexpr (ZuiChannel<T>::isFloat) {
        const float l = grey ? px[2]
                             : px[3] * ZuiLumWeights::red + px[2] * ZuiLumWeights::green +
                                   px[1] * ZuiLumWeights::blue;
        gain = floatGain(l);
    } else {
        unsigned index;
        if (sizeof(T) == 1)
            index = grey ? unsigned(px[2]) * 257u : 77u * px[3] + 151u * px[2] + 28u * px[1];
        else
            index = grey ? unsigned(px[2]) : (77u * px[3] + 151u * px[2] + 28u * px[1]) >> 8;
        gain = table[index];
    }
    const int channel = mask == ZuiIBuf::Red     ? 3
                        : mask == ZuiIBuf::Green ? 2
                        : mask == ZuiIBuf::Blue  ? 1
                                                 : 0;
    if (channel) {
        px[channel] = ZuiChannel<T>::fromScaled(float(px[channel]) * gain);
    } else {
        for (int c = 1; c < 4; c++) px[c] = ZuiChannel<T>::fromScaled(float(px[c]) * gain);
    }
}

// Script function: a luminance contrast operator under the current root reading `image`.
ZUI_CREATOR_DECL(ContrastLum, ZUI_MONADIC_PLUGS, ZUI_CONTRAST_LUM_PLUGS);
