// DilateErode: the working values, soft kernel and identity, the row pass (running extrema
// of each loaded line), the column pass and the soft weighted maximum, and the script
// function.
#include "ZuiDilateErode.h"

#include "ZuiClassName.h"
#include "ZuiMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuiDilateErode, "DilateErode", ZuiMLines);

namespace {

template <bool Erode, class T> inline T extremum(T a, T b) {
    if (Erode) return b < a ? b : a;
    return a < b ? b : a;
}

// The row pass of one channel of a line of n pixels (values at stride 4): every pixel p with
// r <= p < n - r becomes the extremum of pixels p - r to p + r as loaded. Blocks of 2r + 1
// values keep their running extrema from the left (g) and from the right (h), so each output
// is the extremum of two of them: a constant number of comparisons whatever r.
template <bool Erode, class T> void rowPass(T* v, int n, int r, T* g, T* h) {
    const int k = 2 * r + 1;
    for (int i = 0; i < n; i++)
        g[i] = i % k == 0 ? v[i * 4] : extremum<Erode>(g[i - 1], v[i * 4]);
    for (int i = n - 1; i >= 0; i--)
        h[i] = i % k == k - 1 || i == n - 1 ? v[i * 4] : extremum<Erode>(h[i + 1], v[i * 4]);
    for (int p = r; p < n - r; p++) v[p * 4] = extremum<Erode>(h[p - r], g[p + r]);
}

// The column pass of one channel over `width` pixels of n window lines (each at the first
// pixel to compute): from the highest line down to the second, each line takes the
// extremum of itself and the line above it, so line k holds the extremum of lines k to
// n - 1; the output is that of lines 0 and 1. The folded lines stay valid for the rows
// after: they still hold extrema of lines inside the window.
template <bool Erode, class T>
void columnPass(T* out, int width, int c, T* const* lines, int n) {
    for (int k = n - 2; k >= 1; k--) {
        T* a = lines[k];
        const T* b = lines[k + 1];
        for (int x = 0; x < width; x++) a[x * 4 + c] = extremum<Erode>(a[x * 4 + c], b[x * 4 + c]);
    }
    const T* a = lines[0];
    const T* b = lines[1];
    for (int x = 0; x < width; x++) out[x * 4 + c] = extremum<Erode>(a[x * 4 + c], b[x * 4 + c]);
}

// The 5 x 5 sub-sample offsets of a kernel cell: -0.4, -0.2, 0, 0.2, 0.4 on each axis.
double subSample(int i) {
    return (i + 0.5) / 5 - 0.5;
}

} // namespace

ZuiDilateErode::ZuiDilateErode() : ZuiMLines(ComputesActive | ComputesInMask) {
    addPlugs();
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    getInputValues()->addDependencies({getChannels(), getXPixels(), getYPixels(), getBorders(),
                                       getSoften(), getSharpness(), m_settings->xPixelUnit(),
                                       m_settings->yPixelUnit()});
    r->cacheId()->addDependency(getInputValues());
    r->active()->addDependencies({getInputValues(), in->active()});
    in->mask()->addDependencies({in->active(), r->mask(), getChannels()});
    threadFlags = 1;
}

ZuiDilateErode::~ZuiDilateErode() {}

void ZuiDilateErode::computeValues() {
    m_soft = getSoften()->asInt() != 0;
    const unsigned places = m_soft ? 3u : 0u;
    m_x = ZuiRound(getXPixels()->asFloat() * m_settings->xPixelUnit()->asFloat(), places);
    m_y = ZuiRound(getYPixels()->asFloat() * m_settings->yPixelUnit()->asFloat(), places);
    m_sharpness = m_soft ? ZuiRound(getSharpness()->asFloat(), 3u) : 0.0f;
    m_xErode = !(m_x > 0);
    m_yErode = !(m_y > 0);
    const int most = m_soft ? maxSoftRadius : maxRadius;
    auto radius = [&](float v, const char* axis) {
        const double r = std::floor(std::fabs(double(v)) + 0.5);
        if (std::isnan(r)) return 0; // an amount that is not a number filters nothing
        if (!(r <= most)) {
            ZuiSys::error("%W%N: %s radius %g is more than %d, taken as %d\n", this, axis, r,
                          most, most);
            return most;
        }
        return int(r);
    };
    m_ix = radius(m_x, "x");
    m_iy = radius(m_y, "y");
    getLMargin()->set(m_ix);
    getRMargin()->set(m_ix);
    getBMargin()->set(m_iy);
    getTMargin()->set(m_iy);
    getMode()->set(getBorders()->asInt());
    m_channelMask = ZuiIBuf::strToMask(getChannels()->asString().text());
    getFloatBuffers()->set(m_soft);
    if (m_soft) {
        // One direction for both axes: the one of the axis that has a radius, x first.
        if (m_ix == 0)
            m_xErode = m_yErode;
        else
            m_yErode = m_xErode;
        makeSoftKernel(m_ix, m_iy);
    }
}

void ZuiDilateErode::makeSoftKernel(int ix, int iy) {
    m_kernel.resize(2 * ix + 1, 2 * iy + 1);
    const double rx = std::fabs(double(m_x)) + 0.5, ry = std::fabs(double(m_y)) + 0.5;
    const long double e = 1.0L - m_sharpness;
    const bool whole = e >= 0 && e == std::floor(e);
    float* m = m_kernel.matrix();
    const int w = 2 * ix + 1;
    for (int j = 0; j <= iy; j++)
        for (int i = 0; i <= ix; i++) {
            long double sum = 0;
            for (int s = 0; s < 25; s++) {
                const double ox = subSample(s % 5), oy = subSample(s / 5);
                const double u = (i + ox) / rx, v = (j + oy) / ry;
                const float d = float(std::sqrt(u * u + v * v));
                if (!(d < 1.0f)) continue;
                const long double base = 1.0L - d;
                long double p = 1;
                if (whole)
                    for (long double k = 0; k < e; k++) p *= base;
                else
                    p = std::pow(base, e);
                sum += p;
            }
            const float weight = float(sum / 25);
            m[(iy + j) * w + ix + i] = weight;
            m[(iy + j) * w + ix - i] = weight;
            m[(iy - j) * w + ix + i] = weight;
            m[(iy - j) * w + ix - i] = weight;
        }
}

int ZuiDilateErode::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    if (p == getInputValues()) {
        computeValues();
        p->set(1);
    } else if (p == r->cacheId()) {
        getInputValues()->asVoid();
        if (m_ix || m_iy) {
            getBypass()->set(0);
            // Named by the values the arguments come to as used, not the arguments as given.
            p->set(makeIdentity("%s(%s,\"%s\",%g,%g,%d,%d,%g)", thisClassName().text(),
                                in->getCacheId().text(), ZuiIBuf::maskToStr(m_channelMask).text(),
                                double(m_x), double(m_y), getBorders()->asInt() != 0, m_soft,
                                double(m_sharpness)));
        } else {
            getBypass()->set(1);
            p->set(in->getCacheId());
        }
    } else if (p == r->active()) {
        getInputValues()->asVoid();
        int active = in->getActive();
        const int named = m_channelMask & ZuiIBuf::RGB;
        // Filtering some colour channels of a grey image makes it a colour image.
        if ((active & ZuiIBuf::RGB) == ZuiIBuf::Green && named && named != ZuiIBuf::RGB)
            active |= ZuiIBuf::RGB;
        p->set(active);
    } else if (p == in->mask()) {
        const int active = in->getActive(), asked = r->getMask();
        int mask = asked & active;
        if ((active & ZuiIBuf::RGB) == ZuiIBuf::Green && (asked & (ZuiIBuf::Red | ZuiIBuf::Blue)))
            mask |= ZuiIBuf::Green;
        p->set(mask);
    } else if (p == r->oBuf()) {
        r->cacheId()->asVoid();
        m_bytes = in->getBytes();
        m_outMask = r->getMask();
    }
    return ZuiMLines::eval(p);
}

void ZuiDilateErode::preProcessLine(ZuiIBuf& line, int width, int mask, int) {
    // The channels the output filters: those asked of the node, which may be more than those
    // asked of the input (the red and blue of a grey image come from its green).
    const int channels = (mask | m_outMask) & m_channelMask & ZuiIBuf::RGBA;
    if (!channels || !line.colorPtr) return;
    if (m_soft) {
        // Erosion is the dilation of the inverted values.
        if (!m_xErode) return;
        float* v = static_cast<float*>(line.colorPtr);
        for (int x = 0; x < width; x++)
            for (int c = 0; c < 4; c++)
                if (channels & (1 << c)) v[x * 4 + c] = 1.0f - v[x * 4 + c];
        return;
    }
    if (m_ix == 0) return;
    (void)zuiWithChannel(m_bytes, [&](auto tag) {
        typedef decltype(tag) T;
        if (m_scratch.size() < 2 * size_t(width) * sizeof(T)) m_scratch.resize(2 * size_t(width) * sizeof(T));
        T* g = reinterpret_cast<T*>(m_scratch.data());
        T* h = g + width;
        T* v = static_cast<T*>(line.colorPtr);
        for (int c = 0; c < 4; c++) {
            if (!(channels & (1 << c))) continue;
            if (m_xErode)
                rowPass<true>(v + c, width, m_ix, g, h);
            else
                rowPass<false>(v + c, width, m_ix, g, h);
        }
    });
}

void ZuiDilateErode::processLine(ZuiIBuf& row, int width, int mask, int) {
    const ZuiIBuf* w = window(row);
    const int n = nIBufs(), o = windowColumn(row), at = o + m_ix;
    const ZuiIBuf& centre = w[m_iy];
    if ((mask & ZuiIBuf::Depth) && row.depthPtr && centre.depthPtr)
        std::memcpy(row.depthPtr, centre.depthPtr + at, size_t(width) * sizeof(float));
    if (!(mask & ZuiIBuf::RGBA) || !row.colorPtr || !centre.colorPtr || width < 1) return;
    const int filtered = mask & m_channelMask & ZuiIBuf::RGBA, copied = mask & ~m_channelMask & ZuiIBuf::RGBA;
    (void)zuiWithChannel(m_bytes, [&](auto tag) {
        typedef decltype(tag) T;
        T* out = static_cast<T*>(row.colorPtr);
        if (!m_soft) {
            const T* c0 = static_cast<const T*>(centre.colorPtr) + ptrdiff_t(at) * 4;
            for (int c = 0; c < 4; c++) {
                if (copied & (1 << c))
                    for (int x = 0; x < width; x++) out[x * 4 + c] = c0[x * 4 + c];
                if (!(filtered & (1 << c))) continue;
                if (n == 1) {
                    for (int x = 0; x < width; x++) out[x * 4 + c] = c0[x * 4 + c];
                    continue;
                }
                T* lines[2 * maxRadius + 1];
                for (int k = 0; k < n; k++)
                    lines[k] = static_cast<T*>(w[k].colorPtr) + ptrdiff_t(at) * 4;
                if (m_yErode)
                    columnPass<true>(out, width, c, lines, n);
                else
                    columnPass<false>(out, width, c, lines, n);
            }
            return;
        }
        // Soft: a float window; the centre takes part unweighted.
        const int kw = m_kernel.width();
        const float* m = m_kernel.matrix();
        const float* c0 = static_cast<const float*>(centre.colorPtr) + ptrdiff_t(at) * 4;
        for (int c = 0; c < 4; c++) {
            if (copied & (1 << c))
                for (int x = 0; x < width; x++) out[x * 4 + c] = ZuiChannel<T>::fromUnit(c0[x * 4 + c]);
            if (!(filtered & (1 << c))) continue;
            for (int x = 0; x < width; x++) {
                float best = c0[x * 4 + c];
                for (int k = 0; k < n; k++) {
                    const float* v = static_cast<const float*>(w[k].colorPtr) + ptrdiff_t(o + x) * 4 + c;
                    const float* wk = m + k * kw;
                    for (int i = 0; i < kw; i++) best = std::max(best, v[i * 4] * wk[i]);
                }
                out[x * 4 + c] = ZuiChannel<T>::fromUnit(m_xErode ? 1.0f - best : best);
            }
        }
    });
}

ZUI_CREATOR(DilateErode, ZuiDilateErode, ZUI_MONADIC_PLUGS, ZUI_MLINES_PLUGS,
            ZUI_DILATE_ERODE_PLUGS)
