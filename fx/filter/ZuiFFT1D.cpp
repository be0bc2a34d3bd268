// FFT1D: the inner depth converter and crop, the description (the power-of-two width, the
// whole frame asked of the input, the domain, the zero background, the identity), the rows
// pulled and transformed one at a time, and the script function.
#include "ZuiFFT1D.h"

#include "ZuiBytes.h"
#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiFourier.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiFxFFT1D, "FFT1D", ZuiCMonadic);

ZuiFxFFT1D::ZuiFxFFT1D() {
    addPlugs();
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* in = getFftIn();

    // In -> float -> widened to the power-of-two width -> "_fftIn".
    m_bytes = new ZuiBytes;
    addChild(m_bytes);
    m_bytes->getOutBytes()->set(4);
    m_bytes->getIn()->connect(m_in);
    m_crop = new ZuiCrop;
    addChild(m_crop);
    m_crop->getSettings()->xPixelUnit()->set(1);
    m_crop->getSettings()->yPixelUnit()->set(1);
    m_crop->getIn()->connect(m_bytes->getOut());
    m_crop->getRight()->connect(getFftWidth());
    in->connect(m_crop->getOut());

    lockPlugs({out->cacheId(), out->oBuf(), out->dod(), out->bPixel(), in->iBuf(), in->roi()});
    out->connect(in);
    out->cacheId()->addDependency(in->cacheId());
    out->oBuf()->addDependencies({out->iBuf(), out->mask(), out->cacheId()});
    out->dod()->addDependencies({in->cacheId(), in->dod()});
    in->roi()->addDependencies({in->cacheId(), out->roi()});
    getFftWidth()->addDependency(m_in->width());
}

ZuiFxFFT1D::~ZuiFxFFT1D() {}

int ZuiFxFFT1D::powerOfTwoWidth(int width) {
    if (width <= 0) return 0;
    int p = 1;
    while (p < width && p < (1 << 30)) p <<= 1;
    return p;
}

void ZuiFxFFT1D::transformRow(float* re, float* im, int n, bool hartley) {
    if (n < 2) return;
    const float scale = 1.0f / float(n); // n is a power of two: exact
    if (hartley) {
        zuiFht(re, unsigned(n));
        for (int k = 0; k < n; k++) re[k] *= scale;
        return;
    }
    std::fill(im, im + n, 0.0f);
    zuFft(re, im, n);
    // The row is real, so the second half of the spectrum mirrors the first: the real parts
    // of the first half, then its imaginary parts, each raised by 0.5.
    const int half = n / 2;
    for (int k = 0; k < half; k++) {
        re[k] = re[k] * scale + 0.5f;
        re[half + k] = im[k] * scale + 0.5f;
    }
}

int ZuiFxFFT1D::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* in = getFftIn();
    if (p == getFftWidth()) {
        p->set(powerOfTwoWidth(m_in->getWidth()));
    } else if (p == out->cacheId()) {
        in->cacheId()->asVoid();
        p->set(argumentIdentity());
    } else if (p == out->dod()) {
        in->cacheId()->asVoid();
        m_outDod = ZuiIRect(0, 0, in->getWidth(), in->getHeight());
        p->set(static_cast<void*>(&m_outDod));
    } else if (p == in->roi()) {
        // A transformed row needs the whole input row: any request asks for the whole frame.
        in->cacheId()->asVoid();
        m_outRoi = out->getRoi();
        m_inRoi = m_outRoi.isEmpty() ? ZuiIRect(0, 0, 0, 0)
                                     : ZuiIRect(0, 0, in->getWidth(), in->getHeight());
        p->set(static_cast<void*>(&m_inRoi));
    } else if (p == out->bPixel()) {
        m_bg = ZuiBPixel();
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiCMonadic::eval(p);
}

ZuiIBuf* ZuiFxFFT1D::serve() {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* in = getFftIn();
    ZuiIBuf* request = out->getIBuf();
    const int mask = out->getMask();
    if (!request || !mask || (!request->colorPtr && !request->depthPtr)) return request;
    out->cacheId()->asVoid();
    out->dod()->asVoid();
    out->bPixel()->asVoid();
    Strip whole;
    const int r = getStrip(out, 0, whole);
    if (r == -2) return nullptr;
    if (r == -1) return request;
    whole.fillOutside(m_outDod, m_bg, mask);
    const Strip s = whole.sub(m_outDod);
    if (s.isEmpty()) return request;

    const int n = in->getWidth(), w = s.width(), x1 = s.rect.x1;
    const bool color = s.buf.colorPtr && (mask & ZuiIBuf::RGBA);
    const bool depth = s.buf.depthPtr && (mask & ZuiIBuf::Depth);
    // Without depth in the input the depth asked for is the output's background.
    const bool transform = depth && (in->getActive() & ZuiIBuf::Depth);
    const bool hartley = getTransformType()->asInt() == 1;
    m_color.resize(color ? size_t(n) * 4 : 0);
    m_depth.resize(transform ? size_t(n) : 0);
    m_imag.resize(transform && !hartley ? size_t(n) : 0);
    for (int y = s.rect.y1; y < s.rect.y2; y++) {
        if (color || transform) {
            m_row = ZuiIBuf();
            m_row.colorPtr = color ? m_color.data() : nullptr;
            m_row.depthPtr = transform ? m_depth.data() : nullptr;
            m_row.firstRow = y;
            m_row.rowCount = 1;
            in->iBuf()->set(static_cast<void*>(&m_row));
            if (!in->getOBuf()) return nullptr;
        }
        if (color)
            std::copy_n(m_color.data() + size_t(x1) * 4, size_t(w) * 4,
                        static_cast<float*>(s.colorRow(y)));
        if (transform) {
            transformRow(m_depth.data(), m_imag.data(), n, hartley);
            std::copy_n(m_depth.data() + x1, w, s.depthRow(y));
        } else if (depth) {
            std::fill_n(s.depthRow(y), w, m_bg.z);
        }
    }
    return request;
}

ZUI_CREATOR(FFT1D, ZuiFxFFT1D, ZUI_MONADIC_PLUGS, ZUI_FFT1D_PLUGS)
