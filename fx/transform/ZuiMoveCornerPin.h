// The perspective warp inner node: renders a 3x3 projective matrix (corner pins, 3-D moves)
// through the warp engine. A matrix transform builds one when its folded matrix has a
// perspective term and points "matrix" at its matrix. The node shrinks its input first as
// far as the matrix shrinks it near the centre of its visible part (scaled by
// "antialiasing"), projects the input's domain, clipped to the part in front of the eye, for
// its own domain, and asks for the input behind the visible part of each output region only.
//
// Two static operations serve other code too: pinMatrix makes the matrix that takes a
// frame's corners to four points, matrixScale measures how strongly a matrix shrinks.
#pragma once

#include "ZuiClassName.h"
#include "ZuiMatrix.h"
#include "ZuiWarp.h"

// Whether the matrix is inverted first, how much of the measured shrink the pre-filter
// applies, the matrix to apply (set by the owner) and the forward matrix used.
#define ZUI_MOVECORNERPIN_PLUGS(P)                                                                 \
    P(InverseTransform, "inverseTransform", Int, "0", Hidden)                                      \
    P(Antialiasing, "antialiasing", Float, "1", 0)                                                 \
    P(Matrix, "matrix", Pointer, nullptr, Hidden)                                                  \
    P(ZMatrix, "zMatrix", Pointer, nullptr, Output | Hidden)

class ZuiMoveCornerPin : public ZuiWarpOp<ZuiMoveCornerPin> {
public:
    ZUI_PLUG_TABLE(ZUI_MOVECORNERPIN_PLUGS)
    // "ZuiMoveCornerPin", registered under "ZuiWarp".
    ZUI_NODE_CLASS();

    ZuiMoveCornerPin();
    ~ZuiMoveCornerPin() override;
    int eval(ZuiPlug* p) override;
    int hasEffect() override { return 1; }
    // (X, Y, W) = sampling matrix (x, y, 1): (X / W, Y / W), or far outside any image when W
    // is not positive.
    int warp(float* out, float x, float y, int, int, ZuiThread*) override {
        const float* s = &m_sampling[0];
        const float X = s[0] * x + s[1] * y + s[2], Y = s[3] * x + s[4] * y + s[5];
        const float W = s[6] * x + s[7] * y + s[8];
        if (W > 0) {
            out[0] = X / W;
            out[1] = Y / W;
        } else {
            out[0] = out[1] = -10000.0f;
        }
        return 1;
    }

    // The matrix taking (0, 0), (width, 0), (width, height), (0, height) to corners[0..3];
    // the identity for an empty frame.
    static void pinMatrix(ZuiM3f& m, const ZuiV2<float>* corners, float width, float height);
    // How many output pixels an input pixel covers along x and y near the centre of the part
    // of rect that m puts in front of the eye, limited to a ratio of 2.5: the pre-shrink
    // factors. 1 and 1 for an empty rect or one mapped onto a line.
    static void matrixScale(const ZuiIRect& rect, const ZuiM3f& m, double& xScale, double& yScale);

    const ZuiM3f& forward() const { return m_forward; }
    const ZuiM3f& sampling() const { return m_sampling; }
    int isActive() const { return m_active; }
    // The outline of the input's domain in front of the eye (after the output's domain).
    int outlineCount() const { return m_nOutline; }

private:
    void computeMatrix();
    void computeDod();
    void computeRoi();

    ZuiM3f m_forward, m_sampling;
    int m_active = 0;
    ZuiV2<double> m_outline[8];
    int m_nOutline = 0;
    ZuiIRect m_dod, m_roi;
};
