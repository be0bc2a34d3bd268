// The pan inner node: moves its input by (xPan, yPan) pixels inside a frame of the input's
// size. A matrix transform renders a folded matrix that is a pure translation through one.
// The whole-pixel part of the move costs nothing: it is the offset of the window through
// which the node's own image cache is read. Only a fractional remainder, always less than a
// pixel and in the direction of the move, goes through an inner resampler as input and
// output margins, filtered by default with the hidden kernel "panFilter". At quality 0 the
// move is rounded to whole pixels and nothing is resampled.
//
// Per axis, a move e splits so: a whole e moves the window by e and the resampler passes
// the image through; e = n + f with 0 < f < 1 moves the window by n and the resampler by +f
// when e > 0, the window by n + 1 and the resampler by -(1 - f) when e < 0.
//
// The node has no script function; the transform that owns it sets its pixel units to 1,
// its pans to the matrix's translation, and connects its kernels to its own.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

class ZuiResampler;

// The move in pixels (times the pixel units) and the kernels of the sub-pixel shift; then the
// effective move (rounded at quality 0), its fractional part, the window's corner (the
// whole-pixel part of the move, negated) and the kernel names handed to the resampler.
#define ZUI_MOVEPAN_PLUGS(P)                                                                       \
    P(XPan, "xPan", Float, "0", 0)                                                                 \
    P(YPan, "yPan", Float, "0", 0)                                                                 \
    P(XFilter, "xFilter", String, "default", 0)                                                    \
    P(YFilter, "yFilter", String, "default", 0)                                                    \
    P(EXPan, "_eXPan", Float,                                                                      \
      "settings.quality ? xPan*settings.xPixelUnit : floor(xPan*settings.xPixelUnit + 0.5)",       \
      Hidden)                                                                                      \
    P(EYPan, "_eYPan", Float,                                                                      \
      "settings.quality ? yPan*settings.yPixelUnit : floor(yPan*settings.yPixelUnit + 0.5)",       \
      Hidden)                                                                                      \
    P(XFrac, "_xFrac", Float, "_eXPan - floor(_eXPan)", Hidden)                                    \
    P(YFrac, "_yFrac", Float, "_eYPan - floor(_eYPan)", Hidden)                                    \
    P(XShift, "_xShift", Int, "(_xFrac != 0 && _eXPan < 0) ? -1.0-floor(_eXPan) : -floor(_eXPan)", \
      Hidden)                                                                                      \
    P(YShift, "_yShift", Int, "(_yFrac != 0 && _eYPan < 0) ? -1.0-floor(_eYPan) : -floor(_eYPan)", \
      Hidden)                                                                                      \
    P(XKernel, "_xFilter", String, nullptr, Output | Hidden)                                       \
    P(YKernel, "_yFilter", String, nullptr, Output | Hidden)

class ZuiMovePan : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_MOVEPAN_PLUGS)
    // "ZuiMovePan", registered under "ZuiCMonadic".
    ZUI_NODE_CLASS();

    ZuiMovePan();
    ~ZuiMovePan() override;
    int eval(ZuiPlug* p) override;

    ZuiResampler* getResampler() const { return m_resampler; }

private:
    ZuiResampler* m_resampler;
};
