// The compound blur: blurs every channel of its input through two inner resamplers whose
// settings are expressions over hidden plugs of the blur. A small blur is one forced
// full-resolution pass of the second stage; a blur above the threshold first shrinks the
// image with a gaussian (first stage) and enlarges it back with the chosen kernel (second
// stage), so the kernels stay short however large the blur. The blur has no pixel loop of
// its own; its image comes through the stages and its own image cache.
//
// Scripts make it with SBlur; it is registered as "ZuiBlur", the name saved scripts write and
// call, a second script function for the same node. The channel blur (Blur), defocus and grain
// build one inside themselves and drive its five public plugs.
#pragma once

#include "ZuiFx.h"

class ZuiResampler;

// The plugs every blur shares, in argument order: the blur sizes in pixels (at pixel unit 1),
// whether the result may spread beyond the frame, and the kernels of the last stage.
#define ZUI_BLUR_SIZE_PLUGS(P)                                                                     \
    P(XPixels, "xPixels", Float, "0", 0)                                                           \
    P(YPixels, "yPixels", Float, "0", 0)                                                           \
    P(Spread, "spread", Int, "1", 0)                                                               \
    P(XFilter, "xFilter", String, "gauss", 0)                                                      \
    P(YFilter, "yFilter", String, "gauss", 0)

// The derived values: the blur in render pixels (_xP), linearised (_xPl), the size of the
// shrunken image (_iw) and the kernel scale of the stages above the threshold (_fw). The
// shrink factor follows a Hermite curve of the blur size: 1 up to 5, 2 at 25, 1 again from
// 50, so medium blurs keep more intermediate resolution. An image of no width or height has
// no intermediate size either, and its kernel scales stay 0 rather than 0 / 0.
#define ZUI_SBLUR_PLUGS(P)                                                                         \
    ZUI_BLUR_SIZE_PLUGS(P)                                                                         \
    P(Threshold, "_threshold", Float, "2.25", Hidden)                                              \
    P(Reduction, "_reduction", Float, "1.55", Hidden)                                              \
    P(Linearizer, "_linearizer", Float, "0.75", Hidden)                                            \
    P(XP, "_xP", Float, "floor(xPixels*1000+0.5)/3000*settings.xPixelUnit", Hidden)                \
    P(YP, "_yP", Float, "floor(yPixels*1000+0.5)/3000*settings.yPixelUnit", Hidden)                \
    P(XPl, "_xPl", Float, "_xP*_linearizer", Hidden)                                               \
    P(YPl, "_yPl", Float, "_yP*_linearizer", Hidden)                                               \
    P(Iw, "_iw", Int,                                                                              \
      "_xP<=_threshold ? rWidth : "                                                                \
      "ceil(rWidth/max(1,_xPl/HermiteV(_xPl,0,[1,0,0]@5,[2,0,0]@25,[1,0,0]@50))*_reduction)",      \
      Hidden)                                                                                      \
    P(Ih, "_ih", Int,                                                                              \
      "_yP<=_threshold ? rHeight : "                                                               \
      "ceil(rHeight/max(1,_yPl/HermiteV(_yPl,0,[1,0,0]@5,[2,0,0]@25,[1,0,0]@50))*_reduction)",     \
      Hidden)                                                                                      \
    P(Fw, "_fw", Float, "rWidth > 0 ? _xPl/rWidth*_iw : 0", Hidden)                                \
    P(Fh, "_fh", Float, "rHeight > 0 ? _yPl/rHeight*_ih : 0", Hidden)

class ZuiSBlur : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_SBLUR_PLUGS)
    ZuiSBlur();
    ~ZuiSBlur() override;
    ZUI_NODE_CLASS();

    // The hidden plugs of the derived values, by name ("_xP", "_iw", ...).
    ZuiPlug* getHidden(const char* name) const { return getPlug(name); }

    // The inner stages: "PipelineStage1" shrinks, "PipelineStage2" filters or enlarges back.
    ZuiResampler* getStage1() const { return m_stage1; }
    ZuiResampler* getStage2() const { return m_stage2; }

private:
    ZuiResampler* m_stage1;
    ZuiResampler* m_stage2;
};

// Script function: a compound blur under the current root reading `image`, its arguments set
// from the texts; answers its output. The same function is exported as "ZuiBlur" (defined in
// ZuiSBlur.cpp and declared to scripts only), the registered name saved scripts call.
ZUI_CREATOR_DECL(SBlur, ZUI_MONADIC_PLUGS, ZUI_SBLUR_PLUGS);
