// The compound colour corrector (the script's "ColorCorrect"): computes nothing itself, but
// chains seven inner nodes from its input to its output and shows their parameters as its
// own, each compound plug and the inner plug it drives sharing one value:
//     In -> un-premultiply (MDiv, ignoreZero 1) -> input switch (In or un-premultiplied)
//        -> colour replacement (ColorReplace) -> range correction (RangeColorCorrect)
//        -> channel reordering (Reorder) -> output switch (reordered, or premultiplied by
//           MMult, ignoreZero 0) -> Out
// Both switches follow preMultiplied: 0 or 1 pass the image through both untouched (and the
// un-premultiplier is not evaluated), 2 and above divide by alpha before the replacement and
// multiply after the reordering. An input without alpha was never divided, so it is not
// multiplied either (an RGB file, whose background alpha is 0, would lose its colour). The
// identity is the one the output switch passes on.
//
// The plugs: colorCorrectVersion (stored and saved, read by nothing), the range corrector's
// 104 curve, range and invert plugs under its names, low and high (its weights), transOrder,
// the colour replacer's plugs, reorderChannels (the reorderer's channels), preMultiplied and
// viewRange. The curve plugs take the range corrector's as their input, and the listing of
// public plugs shows the range corrector's in their place.
#pragma once

#include "ZuiColorCorrect.h"

class ZuiColorReplace;
class ZuiMatteDiv;
class ZuiMatteMult;
class ZuiReorder;
class ZuiSelect;

#define ZUI_TOTALCOLORCORRECT_PLUGS(P)                                                             \
    P(ColorCorrectVersion, "colorCorrectVersion", String, "v1.01", 0)                              \
    ZUI_CC_BLOCK_PLUGS(P)                                                                          \
    P(Low, "low", Float, "0.5", 0)                                                                 \
    P(High, "high", Float, "0.5", 0)                                                               \
    P(TransOrder, "transOrder", String, "GMAC", 0)                                                 \
    P(AffectAlpha, "affectAlpha", Int, "0", 0)                                                     \
    P(RSource, "rSource", Float, "0", 0)                                                           \
    P(GSource, "gSource", Float, "0", 0)                                                           \
    P(BSource, "bSource", Float, "0", 0)                                                           \
    P(RReplace, "rReplace", Float, "0", 0)                                                         \
    P(GReplace, "gReplace", Float, "0", 0)                                                         \
    P(BReplace, "bReplace", Float, "0", 0)                                                         \
    P(HueRange, "hueRange", Float, "0", 0)                                                         \
    P(HueFalloff, "hueFalloff", Float, "0", 0)                                                     \
    P(SatRange, "satRange", Float, "0", 0)                                                         \
    P(SatFalloff, "satFalloff", Float, "0", 0)                                                     \
    P(ValRange, "valRange", Float, "0", 0)                                                         \
    P(ValFalloff, "valFalloff", Float, "0", 0)                                                     \
    P(ReorderChannels, "reorderChannels", String, "rgbaz", 0)                                      \
    P(PreMultiplied, "preMultiplied", Int, "2", 0)                                                 \
    P(ViewRange, "viewRange", Int, "0", 0)

class ZuiTotalColorCorrect : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_TOTALCOLORCORRECT_PLUGS)
    ZuiTotalColorCorrect();
    ~ZuiTotalColorCorrect() override;
    ZUI_NODE_CLASS();

    // The inner nodes.
    ZuiMatteDiv* unpremultiplier() const { return m_div; }
    ZuiSelect* inputSwitch() const { return m_inSwitch; }
    ZuiColorReplace* replacer() const { return m_replace; }
    ZuiColorCorrect* corrector() const { return m_correct; }
    ZuiReorder* reorderer() const { return m_reorder; }
    ZuiMatteMult* premultiplier() const { return m_mult; }
    ZuiSelect* outputSwitch() const { return m_outSwitch; }

private:
    ZuiMatteDiv* m_div;
    ZuiSelect* m_inSwitch;
    ZuiColorReplace* m_replace;
    ZuiColorCorrect* m_correct;
    ZuiReorder* m_reorder;
    ZuiMatteMult* m_mult;
    ZuiSelect* m_outSwitch;
};

ZUI_CREATOR_DECL(ColorCorrect, ZUI_MONADIC_PLUGS, ZUI_TOTALCOLORCORRECT_PLUGS);
