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

#include "ZuCpu.h"
#include "ZuiClassName.h"
#include "ZuiMatrix.h"
#include "ZuiWarp.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // warp's positions of the pixels (x + k, y), k < n: the same operations, eight pixels at a
    // time where the processor has AVX2, else four (both quotients made for each, and the one
    // warp keeps chosen).
    void warpRun(float* xs, float* ys, int n, int x, int y) const {
        const float s0 = m_sampling[0], s1 = m_sampling[1], s2 = m_sampling[2], s3 = m_sampling[3],
                    s4 = m_sampling[4], s5 = m_sampling[5], s6 = m_sampling[6], s7 = m_sampling[7],
                    s8 = m_sampling[8];
        const float fy = float(y) + 0.5f;
        int k = 0;
#if defined(__GNUC__) && defined(__x86_64__)
        if (zuHaveAvx2()) k = warpEight(xs, ys, n, x, fy);
#endif
#if defined(__SSE2__)
        // The row's terms, each the product warp makes.
        const __m128 ty0 = _mm_set1_ps(s1 * fy), ty1 = _mm_set1_ps(s4 * fy),
                     ty2 = _mm_set1_ps(s7 * fy);
        const __m128 a0 = _mm_set1_ps(s0), a1 = _mm_set1_ps(s3), a2 = _mm_set1_ps(s6);
        const __m128 c0 = _mm_set1_ps(s2), c1 = _mm_set1_ps(s5), c2 = _mm_set1_ps(s8);
        const __m128 half = _mm_set1_ps(0.5f), far = _mm_set1_ps(-10000.0f);
        for (; k + 4 <= n; k += 4) {
            const __m128 fx = _mm_add_ps(
                _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x + k), _mm_setr_epi32(0, 1, 2, 3))),
                half);
            const __m128 X = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, fx), ty0), c0);
            const __m128 Y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a1, fx), ty1), c1);
            const __m128 W = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a2, fx), ty2), c2);
            const __m128 front = _mm_cmpgt_ps(W, _mm_setzero_ps()); // NaN: behind
            _mm_storeu_ps(
                xs + k, _mm_or_ps(_mm_and_ps(front, _mm_div_ps(X, W)), _mm_andnot_ps(front, far)));
            _mm_storeu_ps(
                ys + k, _mm_or_ps(_mm_and_ps(front, _mm_div_ps(Y, W)), _mm_andnot_ps(front, far)));
        }
#endif
        for (; k < n; k++) {
            const float fx = float(x + k) + 0.5f;
            const float X = s0 * fx + s1 * fy + s2, Y = s3 * fx + s4 * fy + s5;
            const float W = s6 * fx + s7 * fy + s8;
            xs[k] = W > 0 ? X / W : -10000.0f;
            ys[k] = W > 0 ? Y / W : -10000.0f;
        }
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
    // warpRun's steps eight pixels at a time, from the first, on the row whose centre is fy;
    // answers where they stopped (n less at most 7). Processors with AVX2 only.
    int warpEight(float* xs, float* ys, int n, int x, float fy) const;
    void computeMatrix();
    void computeDod();
    void computeRoi();

    ZuiM3f m_forward, m_sampling;
    int m_active = 0;
    ZuiV2<double> m_outline[8];
    int m_nOutline = 0;
    ZuiIRect m_dod, m_roi;
};
