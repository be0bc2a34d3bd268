// The row transforms of the depth channel: FFT1D replaces every row of depth values by its
// discrete Fourier transform, FHT1D by its discrete Hartley transform. The image is first
// made float by an inner depth converter and widened to a power-of-two width by an inner
// crop, the columns beyond the input's width holding its background pixel; the colour
// channels pass through unchanged, and an image without depth is only widened.
//
// A Fourier row of n values holds Re X[k] / n + 0.5 for k = 0 .. n/2 - 1 followed by
// Im X[k] / n + 0.5 for the same k (the rest of the spectrum mirrors it, the row being
// real); a Hartley row holds H[k] / n. A row of one value is left as it is.
//
// Every transformed row needs the whole input row, so any request asks the input for its
// whole frame; the rows are pulled and transformed one at a time through two row buffers
// of the power-of-two width, on the thread that pulls the output. "invert" is stored and
// named in the identity; neither transform reads it.
#pragma once

#include "ZuiFx.h"

#include <vector>

class ZuiBytes;
class ZuiCrop;

// "invert", the argument; "_transform", 1 for Hartley and any other value for Fourier;
// "_fftWidth", the input's width rounded up to a power of two; "_fftIn", the float,
// widened image the transform reads.
#define ZUI_FFT1D_PLUGS(P)                                                                         \
    P(Invert, "invert", Int, "0", Id)                                                              \
    P(TransformType, "_transform", Int, "0", Hidden)                                               \
    P(FftWidth, "_fftWidth", Int, nullptr, Output | Hidden)                                        \
    P(FftIn, "_fftIn", Image, nullptr, Hidden)

class ZuiFxFFT1D : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_FFT1D_PLUGS)
    ZuiFxFFT1D();
    ~ZuiFxFFT1D() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The power-of-two width of an input `width` pixels wide: the smallest power of two not
    // below it (1 stays 1), at most 2^30; 0 for an empty width.
    static int powerOfTwoWidth(int width);
    // One depth row of n values (n a power of two) transformed as the node's output holds it:
    // Fourier with hartley false (re is the row, im scratch of n floats), Hartley with it set.
    static void transformRow(float* re, float* im, int n, bool hartley);

    ZuiBytes* getBytesNode() const { return m_bytes; }
    ZuiCrop* getCrop() const { return m_crop; }

private:
    ZuiIBuf* serve();

    ZuiBytes* m_bytes;
    ZuiCrop* m_crop;
    ZuiIRect m_outDod, m_inRoi, m_outRoi;
    ZuiBPixel m_bg; // the output's background: zero
    ZuiIBuf m_row;  // the one-row request handed to the input
    std::vector<float> m_color, m_depth, m_imag;
};

// The Hartley transform: the same node with "_transform" 1.
class ZuiFxFHT1D : public ZuiFxFFT1D {
public:
    ZuiFxFHT1D();
    ~ZuiFxFHT1D() override;
    ZUI_NODE_CLASS();
};

// Script functions: a row transform under the current root reading `image`, "invert" set
// from the text; each answers its output.
ZUI_CREATOR_DECL(FFT1D, ZUI_MONADIC_PLUGS, ZUI_FFT1D_PLUGS);
ZUI_CREATOR_DECL(FHT1D, ZUI_MONADIC_PLUGS, ZUI_FFT1D_PLUGS);
