// The chroma keyer: pulls a matte from a window in hue, saturation and value. A pixel whose
// colour lies inside the window gets alpha 0, one outside the window and its soft band gets
// full alpha, and one in the band a value shaped by the component's sharpness (a biased gain
// curve; 0.5 is linear). The matte replaces the input's alpha or is added to, subtracted
// from or multiplied into it, and the colour can be multiplied by the new alpha.
//
// What is keyed follows the input's channels: a colour image on its hue, saturation and
// value; a grey image (green without all of red, green and blue) on its value; an image of
// alpha alone, or of nothing, gets one alpha, that of a black pixel keyed without hue. An
// input that none of these covers (red or blue without green, depth without colour) keeps its
// pixels, and where it has no alpha its alpha is the keyed background's. A component whose
// range and falloff are both 0 makes the whole image opaque.
//
// The keying runs in place in the consumer's strip, split over the worker pool; the
// background pixel is keyed as a float pixel of a colour image with alpha.
#pragma once

#include "ZuiFx.h"

// Hue is a fraction of the turn (red 0, green 1/3, blue 2/3); saturation and value, with
// every range and falloff, are on the 0..1 scale at every depth. The defaults key a blue
// screen.
#define ZUI_CHROMA_KEY_PLUGS(P)                                                                    \
    P(Hue, "hue", Float, "0.67", Id)                                                               \
    P(HueRange, "hueRange", Float, "0.08", Id)                                                     \
    P(HueFalloff, "hueFalloff", Float, "0.08", Id)                                                 \
    P(HueSharpness, "hueSharpness", Float, "0.5", Id)                                              \
    P(Sat, "sat", Float, "0.7", Id)                                                                \
    P(SatRange, "satRange", Float, "0.3", Id)                                                      \
    P(SatFalloff, "satFalloff", Float, "0.2", Id)                                                  \
    P(SatSharpness, "satSharpness", Float, "0.5", Id)                                              \
    P(Val, "val", Float, "0.6", Id)                                                                \
    P(ValRange, "valRange", Float, "0.4", Id)                                                      \
    P(ValFalloff, "valFalloff", Float, "0.2", Id)                                                  \
    P(ValSharpness, "valSharpness", Float, "0.5", Id)                                              \
    P(MatteMult, "matteMult", Int, "0", Id)                                                        \
    P(Arithmetic, "arithmetic", Int, "0", Id)

class ZuiChromaKey : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_CHROMA_KEY_PLUGS)
    ZuiChromaKey();
    ~ZuiChromaKey() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // How the matte meets an input's alpha.
    enum Arith { Replace = 0, Add = 1, Subtract = 2, Multiply = 3 };

    // One component's window: centre, half-width and band on the 0..1 scale, and the band's
    // profile (the gain and bias of the biased gain curve) made from its sharpness.
    struct Window {
        float centre, range, falloff, gain, bias;
    };
    // The settings as the pixel work reads them, copied out of the plugs before it starts.
    struct Settings {
        Window w[3]; // hue, saturation, value
        int matteMult, arithmetic;
    };
    // The profile of a band from a sharpness, held to [0.000001, 0.999999].
    static void profile(float sharpness, float& gain, float& bias);
    // The settings of the last identity computation.
    const Settings& settings() const { return m_set; }

private:
    ZuiName identity();
    ZuiIBuf* serve();

    Settings m_set{};
    ZuiBPixel m_bg;
};

ZUI_CREATOR_DECL(ChromaKey, ZUI_MONADIC_PLUGS, ZUI_CHROMA_KEY_PLUGS);
