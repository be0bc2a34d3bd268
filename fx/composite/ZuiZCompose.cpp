// ZCompose: the channels asked of and created in each input, the identity, the depth kernel
// and the script function.
//
// The base works on a copy of the requester's descriptor and gives the copy a scratch depth
// plane when the Foreground is asked for depth and the request has none; since both inputs are
// always asked for depth here, the kernel always has depth to read and write, and the
// requester's descriptor is never changed, whichever way the strip ends.
#include "ZuiZCompose.h"

#include "ZuiClassName.h"
#include "ZuiComposeMath.h"

#include <algorithm>
#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiZCompose, "ZCompose", ZuiDiadic);

namespace {

// The depth arithmetic at one channel type: t over u, limited to the full value at integer
// depths, and the mean of two results.
template <class T, bool = ZuiChannel<T>::isFloat> struct ZDepthMath {
    static T full() { return T(1); }
    static T over(T t, T ta, T u) { return t + (T(1) - ta) * u; }
    static T mean(T x, T y) { return (x + y) * T(0.5); }
};

template <class T> struct ZDepthMath<T, false> {
    typedef ZuiCompose<T> C;
    typedef typename C::Wide W;
    static T full() { return T(C::full); }
    static T over(T t, T ta, T u) {
        return T(std::min<W>(C::full, W(t) + C::rdiv((C::full - ta) * W(u))));
    }
    static T mean(T x, T y) { return T((W(x) + y) >> 1); }
};

// Where the two inputs stand at one pixel.
enum ZFront { ZBand, ZForeground, ZBackground };

} // namespace

ZuiZCompose::ZuiZCompose() {
    addPlugs();
    getDodType()->set(4);
    m_cacheOut->cacheId()->addDependencies({getInvert(), getTolerance()});
}

ZuiZCompose::~ZuiZCompose() {}

int ZuiZCompose::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    // The depth test reads both inputs' depth and alpha whatever is asked.
    if (evalInputsReading(p, ZuiIBuf::Alpha | ZuiIBuf::Depth)) return ZuiDiadic::eval(p);
    if (p == out->cacheId()) {
        m_invert = getInvert()->asInt();
        m_tolerance = std::fabs(getTolerance()->asFloat());
        // Named by the clip mode in effect (none for images of one size), not the argument as
        // given.
        p->set(makeIdentity("%s(%s,%s,%d,%d,%.10g)", className().text(),
                            m_in->getCacheId().text(), getBackground()->getCacheId().text(),
                            getClipMode(), m_invert, double(m_tolerance)));
    }
    return ZuiDiadic::eval(p);
}

void ZuiZCompose::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                            int) {
    const int m = mask & 15;
    if (!m || !dst.colorPtr || !src.colorPtr || !dst.depthPtr || !src.depthPtr) return;
    int first, last;
    zuiComposeColours(m, first, last);
    const bool invert = m_invert != 0;
    const float tol = m_tolerance;
    const ZuiIRect rect(0, dst.firstRow, width, dst.firstRow + dst.rowCount);
    const ZuiStrip to(dst, rect, bytes), from(src, rect, bytes);
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        typedef ZDepthMath<T> Z;
        const T M = Z::full();
        const ZuiStripView<T> dv = to.view<T>(), sv = from.view<T>();
        // Every channel the kernel computes (alpha and the colours [first, last)) is 0.
        auto empty = [first, last](const T* px) {
            if (px[0] != 0) return false;
            for (int c = first; c < last; c++)
                if (px[c] != 0) return false;
            return true;
        };
        for (int y = rect.y1; y < rect.y2; y++) {
            T* d = dv.row(y);
            const T* s = sv.row(y);
            float* dz = to.depthRow(y);
            const float* sz = from.depthRow(y);
            for (int x = 0; x < width; x++, d += 4, s += 4) {
                // A difference that is not a number falls in the band.
                const float diff = dz[x] - sz[x];
                const ZFront front = diff < -tol ? (invert ? ZBackground : ZForeground)
                                     : diff > tol ? (invert ? ZForeground : ZBackground)
                                                  : ZBand;
                if (front == ZForeground) {
                    if (empty(d)) {
                        d[0] = s[0];
                        for (int c = first; c < last; c++) d[c] = s[c];
                        dz[x] = sz[x];
                    } else if (d[0] != M) {
                        for (int c = first; c < last; c++) d[c] = Z::over(d[c], d[0], s[c]);
                        d[0] = Z::over(d[0], d[0], s[0]);
                    }
                } else if (front == ZBackground) {
                    if (empty(s)) continue;
                    dz[x] = sz[x];
                    if (s[0] == M) {
                        d[0] = s[0];
                        for (int c = first; c < last; c++) d[c] = s[c];
                    } else {
                        for (int c = first; c < last; c++) d[c] = Z::over(s[c], s[0], d[c]);
                        d[0] = Z::over(s[0], s[0], d[0]);
                    }
                } else {
                    // Both stacking orders, averaged; depth stays the Foreground's.
                    T v[4];
                    for (int c = first; c < last; c++)
                        v[c] = Z::mean(Z::over(d[c], d[0], s[c]), Z::over(s[c], s[0], d[c]));
                    v[0] = Z::mean(Z::over(d[0], d[0], s[0]), Z::over(s[0], s[0], d[0]));
                    d[0] = v[0];
                    for (int c = first; c < last; c++) d[c] = v[c];
                }
            }
        }
    });
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(ZCompose, ZuiZCompose, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_ZCOMPOSE_PLUGS)
