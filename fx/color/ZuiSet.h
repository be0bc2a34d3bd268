// The channel fill: gives the channels named in "channels" (letters r, g, b, a, z, either
// case; others ignored) the one value "value" (1 is full scale). A channel that ends up the
// same in every pixel is expressed through the background pixel and left inactive, as the
// image core represents a uniform channel: alpha and depth always, and red, green and blue
// when all three are set. Colour channels that stay active are written in place in the
// caller's strip, split over the worker pool; a grey image with one colour channel set
// becomes a colour one. Requested channels the output lacks are completed from its
// background pixel. No channel named: the input's identity and pixels (its background pixel
// is still held to its depth).
//
// A point operator (ZuiPoint.h) whose per-channel kernel is the value at the image's depth,
// on the colour channels set; alpha and depth set are the base's uniform channels, and the
// channels, the background and what is asked of the input are its own hooks.
#pragma once

#include "ZuiPoint.h"

#define ZUI_SET_PLUGS(P)                                                                           \
    P(Channels, "channels", String, "", Id)                                                        \
    P(Value, "value", Float, "0", Id)

class ZuiSet : public ZuiPointOp<ZuiSet> {
public:
    ZUI_PLUG_TABLE(ZUI_SET_PLUGS)
    ZuiSet();
    ~ZuiSet() override;
    ZUI_NODE_CLASS();

    static constexpr int computes = ComputesActive;
    // Never a pass-through: with nothing set the background pixel is still held to the
    // input's depth, and missing channels are completed from the input's.
    template <class T> bool isIdentity() const { return false; }
    template <class T> auto kernel() const {
        return [v = ZuiChannel<T>::fromUnit(m_value)](T, int) { return v; };
    }

protected:
    void prepare() override;
    // The set mask and the value as used, or the input's identity when nothing is set.
    ZuiName changedIdentity() override;
    int changedChannels() const override { return m_set & ZuiIBuf::RGB; }
    // Alpha and depth set: written from the background pixel, the value held to the depth.
    int uniformChannels() const override { return m_set & (ZuiIBuf::Alpha | ZuiIBuf::Depth); }
    int overwrittenChannels() const override { return m_set & ZuiIBuf::RGB; }
    int askOfInput(int want) override;
    void background(ZuiBPixel& bg, int bytes) override;
    int activeChannels(int have) override;

private:
    int m_set = 0;
    float m_value = 0;
};

// Script function: a channel fill under the current root reading `image`; answers its output.
ZUI_CREATOR_DECL(Set, ZUI_MONADIC_PLUGS, ZUI_SET_PLUGS);
