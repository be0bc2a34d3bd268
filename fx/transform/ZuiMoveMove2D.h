// The affine warp inner node: renders a 2-D affine matrix (translation, rotation, scale and
// shear in any order, neither a pure translation nor an axis-aligned scale) through the warp
// engine. A matrix transform builds one and sets its plugs. The node builds its matrix from
// the plugs (the order text read from its last letter: "trsx" shears, then scales, then
// rotates, then translates, each about the centre), shrinks its input first as far as the
// matrix shrinks it, and takes the whole-pixel part of the translation out of the warp: the
// cache's window moves the image by it, so a whole-pixel move renders nothing again.
#pragma once

#include "ZuCpu.h"
#include "ZuiClassName.h"
#include "ZuiMatrix.h"
#include "ZuiResampler.h"
#include "ZuiWarp.h"

#include <vector>

// The centre of rotation, scale and shear, the move, the angle in degrees (counter-clockwise),
// the pixel aspect of the rotation, the scales, the shears, the order of the operations and
// whether the matrix is inverted; then the forward matrix made.
#define ZUI_MOVEMOVE2D_PLUGS(P)                                                                    \
    P(XCenter, "xCenter", Float, "width/2", 0)                                                     \
    P(YCenter, "yCenter", Float, "height/2", 0)                                                    \
    P(XPan, "xPan", Float, "0", 0)                                                                 \
    P(YPan, "yPan", Float, "0", 0)                                                                 \
    P(Angle, "angle", Float, "0", 0)                                                               \
    P(AspectRatio, "aspectRatio", Float, "1", 0)                                                   \
    P(XScale, "xScale", Float, "1", 0)                                                             \
    P(YScale, "yScale", Float, "1", 0)                                                             \
    P(XShear, "xShear", Float, "0", 0)                                                             \
    P(YShear, "yShear", Float, "0", 0)                                                             \
    P(TransformOrder, "transformOrder", String, "trsx", 0)                                         \
    P(InverseTransform, "inverseTransform", Int, "0", 0)                                           \
    P(Matrix, "matrix", Pointer, nullptr, Output | Hidden)

class ZuiMoveMove2D : public ZuiWarpOp<ZuiMoveMove2D> {
public:
    ZUI_PLUG_TABLE(ZUI_MOVEMOVE2D_PLUGS)
    // "ZuiMoveMove2D", registered under "ZuiWarp".
    ZUI_NODE_CLASS();

    ZuiMoveMove2D();
    ~ZuiMoveMove2D() override;
    int eval(ZuiPlug* p) override;
    // A matrix that is the identity after the whole-pixel move was taken out changes nothing:
    // strips pass through and only the window moves them.
    int hasEffect() override {
        getMatrix()->asVoid();
        return m_active;
    }
    int warp(float* out, float x, float y, int, int, ZuiThread*) override {
        const float* s = &m_sampling[0];
        out[0] = s[0] * x + s[1] * y + s[2];
        out[1] = s[3] * x + s[4] * y + s[5];
        return 1;
    }
    // warp's positions of the pixels (x + k, y), k < n: the same operations, eight pixels at a
    // time where the processor has AVX2 (the row's terms made once, as warp makes each).
    void warpRun(float* xs, float* ys, int n, int x, int y) const {
        const float s0 = m_sampling[0], s1 = m_sampling[1], s2 = m_sampling[2], s3 = m_sampling[3],
                    s4 = m_sampling[4], s5 = m_sampling[5];
        const float fy = float(y) + 0.5f, ty0 = s1 * fy, ty1 = s4 * fy;
        int k = 0;
#if defined(__GNUC__) && defined(__x86_64__)
        if (zuHaveAvx2()) k = warpEight(xs, ys, n, x, ty0, ty1);
#endif
        for (; k < n; k++) {
            const float fx = float(x + k) + 0.5f;
            xs[k] = s0 * fx + ty0 + s2;
            ys[k] = s3 * fx + ty1 + s5;
        }
    }

    const ZuiM3f& forward() const { return m_forward; }
    int isActive() const { return m_active; }

    // The columns of each row of the cached region `in` that the reads of the output region
    // `out` reach through the sampling matrix s (its first six elements, as warp reads them),
    // one entry a row from in.y1; empty when the matrix is not finite.
    static std::vector<ZuiResampler::Columns> columnsRead(const float* s, const ZuiIRect& out,
                                                          const ZuiIRect& in);
    // Whether a strip's fills make only those columns of the pre-filtered rows (1) or whole
    // rows (0), as a check of the first against the second.
    int readColumnsOnly = 1;

protected:
    // Asks the pre-filter for the columns of each row that the strip's reads reach alone,
    // then makes the strip.
    int runStrip(StripJob& job) override;

private:
    void computeMatrix();
    // warpRun's steps eight pixels at a time, from the first; answers where they stopped (n
    // less at most 7). Processors with AVX2 only.
    int warpEight(float* xs, float* ys, int n, int x, float ty0, float ty1) const;

    ZuiM3f m_forward, m_sampling;
    int m_active = 0;
    ZuiIRect m_dod, m_roi;
    // The columns the reads of an output region reach in each row of the cached region, and
    // what they were worked out for.
    std::vector<ZuiResampler::Columns> m_columns;
    ZuiIRect m_columnsOut, m_columnsIn;
    float m_columnsMatrix[6] = {0, 0, 0, 0, 0, 0};
};
