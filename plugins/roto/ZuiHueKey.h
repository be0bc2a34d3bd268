// HueKey: a keyer that writes into alpha how far each pixel's colour lies from a source
// colour, measured apart in hue (0 to 1 around the circle, red at 0), saturation and value
// (the luminance 0.299 r + 0.587 g + 0.114 b). Around the source's measures each has a core
// window (half width `*Range`) and an outer one (`*Falloff` wider on each side): a pixel
// inside every core window keys 0, a pixel outside an outer window keys 1, and between them
// the key falls off linearly, the measure furthest out deciding. The key replaces alpha, is
// added to it or subtracted from it (`arithmetic`); `preMultiply` 1 multiplies the colour by
// the new alpha, and `spillRemove` 1 pulls the source's tint out of float pixels of nearby
// hues. Values of 1 switch those two on; any other value acts as 0.
//
// Choices made the same at every depth:
//  - a pixel outside the windows keys 1 whatever `arithmetic` says (1 replaces alpha, is
//    added to it or taken from it);
//  - a hue window reaching below 0 or above 1 wraps around the circle, and a pixel inside
//    only through the wrapped part falls off by its hue moved by a whole turn into the
//    window (a reddish hue of 0.95 lies 0.05 below a red source);
//  - a source whose strongest channel is red (not more green than red or blue, more red
//    than blue) takes red spill out of pixels within a sixth of the circle of red, red
//    multiplied by (1 - s) + 0.5 s, as green is for a green source;
//  - spill removal works on float images only; 8-bit and 16-bit colours change only by
//    the premultiplication, rounded to the nearest level;
//  - alphas outside 0..1 (reached by adding or subtracting) are clamped into the range of
//    8-bit and 16-bit channels; float keeps them.
//
// A source whose strongest channel is 0 (the default black) or whose channels are equal has
// no hue: no comparison with it holds, and no pixel is inside. The settings, the source's
// measures and the windows are read when the output's identity is evaluated; the pass reads
// only them, in place in the consumer's strip, split over the worker pool, and runs only
// when the request asks for alpha (a point operator on ZuitpHueOp.h).
#pragma once

#include "ZuiClassName.h"
#include "ZuitpHueOp.h"

// The settings in the order of the creator's arguments (preMultiply, SpillRemove, rscolor,
// gscolor, bscolor, low, rolllow, high, rollhigh, lum, rolllum, arithmetic). The creator sets
// every one.
#define ZUI_HUE_KEY_PLUGS(P)                                                                       \
    P(PreMultiply, "preMultiply", Int, nullptr, Id)                                                \
    P(SpillRemove, "spillRemove", Int, nullptr, Id)                                                \
    P(RSource, "rSource", Float, nullptr, Id)                                                      \
    P(GSource, "gSource", Float, nullptr, Id)                                                      \
    P(BSource, "bSource", Float, nullptr, Id)                                                      \
    P(HueRange, "hueRange", Float, nullptr, Id)                                                    \
    P(HueFalloff, "hueFalloff", Float, nullptr, Id)                                                \
    P(SatRange, "satRange", Float, nullptr, Id)                                                    \
    P(SatFalloff, "satFalloff", Float, nullptr, Id)                                                \
    P(ValRange, "valRange", Float, nullptr, Id)                                                    \
    P(ValFalloff, "valFalloff", Float, nullptr, Id)                                                \
    P(Arithmetic, "arithmetic", Int, nullptr, Id)

class ZuiHueKey : public ZuitpHueOp<ZuiHueKey> {
public:
    ZUI_PLUG_TABLE(ZUI_HUE_KEY_PLUGS)
    ZuiHueKey();
    ~ZuiHueKey() override;
    ZUI_NODE_CLASS();

    // A window of one measure: outer low, core low, core high, outer high.
    struct Window {
        float outerLo, coreLo, coreHi, outerHi;
    };
    // What the pass reads, as the last evaluation of the output's identity left it.
    struct Key {
        float source[3]; // red, green, blue
        float hue, sat, val;
        int dominant; // the source's strongest channel: 0 red, 1 green, 2 blue
        Window hueWindow, satWindow, valWindow;
        int preMultiply, spillRemove, arithmetic;
    };
    const Key& key() const { return m_key; }

    // The key's limit: 1 above 1, 0 below 0, else the value (not-a-number passes).
    static float clamp(float v) { return v > 1.0f ? 1.0f : v < 0.0f ? 0.0f : v; }

    // The pass over n pixels of a row of channel type T, in place, all four channels.
    template <class T> static void passRow(const Key& k, T* px, int n);

    // The pass runs for a request of alpha; it writes the colour too, which the key
    // multiplies or clears as its settings say.
    static constexpr int channels = ZuiIBuf::Alpha;
    template <class T> auto kernel() const {
        return [k = m_key](T* px, int n, int) { passRow(k, px, n); };
    }

protected:
    void prepare() override { m_colour = m_in->getActive() & ZuiIBuf::RGB; }
    // Measures the source and makes the windows.
    ZuiName changedIdentity() override;
    // No key without colour.
    int changedChannels() const override { return m_colour ? int(ZuiIBuf::Alpha) : 0; }
    // The key reads the colour and the previous alpha.
    int readChannels() const override { return ZuiIBuf::RGBA; }
    int askOfInput(int want) override { return (want | ZuiIBuf::RGBA) & m_in->getActive(); }
    int activeChannels(int have) override {
        return have & ZuiIBuf::RGB ? have | ZuiIBuf::Alpha : have & ~ZuiIBuf::Alpha;
    }

private:
    Key m_key;
    bool m_colour = false;
};

ZUI_CREATOR_DECL(HueKey, ZUI_MONADIC_PLUGS, ZUI_HUE_KEY_PLUGS);
