// The scale inner node: places its input, scaled by (xScale, yScale), with its lower-left
// corner at (xPan, yPan) inside a frame of the input's size. A matrix transform renders a
// folded matrix that only scales (with or without a translation, both scales zero or
// positive) through one.
//
// An inner resampler renders the scaled image into the smallest whole-pixel box that holds
// it, [floor(_bcl), ceil(_bcr)) across, with fractional output margins for the part of the
// box's first and last pixels that the image leaves uncovered: the resampler's scale is
// then exactly xScale and the image's edges land on _bcl and _bcr. The box's whole-pixel
// position is the offset of the window through which the node's own image cache is read.
//
// The node has no script function; the transform that owns it sets its pixel units to 1,
// its scales and pans from the matrix, and connects its kernels to its own.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

class ZuiResampler;

// The scaled image's lower-left corner (in pixels times the pixel units), the scales and the
// kernels; then the scaled image's edges in the output frame and the whole-pixel box's size.
#define ZUI_MOVESCALE_PLUGS(P)                                                                     \
    P(XPan, "xPan", Float, "0", 0)                                                                 \
    P(YPan, "yPan", Float, "0", 0)                                                                 \
    P(XScale, "xScale", Float, "1", 0)                                                             \
    P(YScale, "yScale", Float, "1", 0)                                                             \
    P(XFilter, "xFilter", String, "default", 0)                                                    \
    P(YFilter, "yFilter", String, "default", 0)                                                    \
    P(Bcl, "_bcl", Float, "xPan*settings.xPixelUnit", Hidden)                                      \
    P(Bcr, "_bcr", Float, "_bcl+rWidth*xScale", Hidden)                                            \
    P(Bcb, "_bcb", Float, "yPan*settings.yPixelUnit", Hidden)                                      \
    P(Bct, "_bct", Float, "_bcb+rHeight*yScale", Hidden)                                           \
    P(Xs, "_xs", Int, "ceil(_bcr)-floor(_bcl)", Hidden)                                            \
    P(Ys, "_ys", Int, "ceil(_bct)-floor(_bcb)", Hidden)

class ZuiMoveScale : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_MOVESCALE_PLUGS)
    // "ZuiMoveScale", registered under "ZuiCMonadic".
    ZUI_NODE_CLASS();

    ZuiMoveScale();
    ~ZuiMoveScale() override;

    // The inner resampler, the node's child "_scRes".
    ZuiResampler* getResampler() const { return m_resampler; }

private:
    ZuiResampler* m_resampler;
};
