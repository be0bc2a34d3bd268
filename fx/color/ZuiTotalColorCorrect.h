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

extern "C" {
ZuiIPlug* ColorCorrect(
    ZuiPlug* image, const char* colorCorrectVersion, const char* rExpr, const char* gExpr,
    const char* bExpr, const char* mExpr, const char* rContrast, const char* gContrast,
    const char* bContrast, const char* mContrast, const char* rCenter, const char* gCenter,
    const char* bCenter, const char* mCenter, const char* rSoftClip, const char* gSoftClip,
    const char* bSoftClip, const char* mSoftClip, const char* rGamma, const char* gGamma,
    const char* bGamma, const char* mGamma, const char* rGain, const char* gGain, const char* bGain,
    const char* mGain, const char* rAdd, const char* gAdd, const char* bAdd, const char* mAdd,
    const char* rlContrast, const char* glContrast, const char* blContrast, const char* mlContrast,
    const char* rlCenter, const char* glCenter, const char* blCenter, const char* mlCenter,
    const char* rlSoftClip, const char* glSoftClip, const char* blSoftClip, const char* mlSoftClip,
    const char* rlGamma, const char* glGamma, const char* blGamma, const char* mlGamma,
    const char* rlGain, const char* glGain, const char* blGain, const char* mlGain,
    const char* rlAdd, const char* glAdd, const char* blAdd, const char* mlAdd,
    const char* rmContrast, const char* gmContrast, const char* bmContrast, const char* mmContrast,
    const char* rmCenter, const char* gmCenter, const char* bmCenter, const char* mmCenter,
    const char* rmSoftClip, const char* gmSoftClip, const char* bmSoftClip, const char* mmSoftClip,
    const char* rmGamma, const char* gmGamma, const char* bmGamma, const char* mmGamma,
    const char* rmGain, const char* gmGain, const char* bmGain, const char* mmGain,
    const char* rmAdd, const char* gmAdd, const char* bmAdd, const char* mmAdd,
    const char* rhContrast, const char* ghContrast, const char* bhContrast, const char* mhContrast,
    const char* rhCenter, const char* ghCenter, const char* bhCenter, const char* mhCenter,
    const char* rhSoftClip, const char* ghSoftClip, const char* bhSoftClip, const char* mhSoftClip,
    const char* rhGamma, const char* ghGamma, const char* bhGamma, const char* mhGamma,
    const char* rhGain, const char* ghGain, const char* bhGain, const char* mhGain,
    const char* rhAdd, const char* ghAdd, const char* bhAdd, const char* mhAdd, const char* invertR,
    const char* invertG, const char* invertB, const char* invertA, const char* low,
    const char* high, const char* transOrder, const char* affectAlpha, const char* rSource,
    const char* gSource, const char* bSource, const char* rReplace, const char* gReplace,
    const char* bReplace, const char* hueRange, const char* hueFalloff, const char* satRange,
    const char* satFalloff, const char* valRange, const char* valFalloff,
    const char* reorderChannels, const char* preMultiplied, const char* viewRange);
}
