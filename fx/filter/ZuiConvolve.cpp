// Convolve: the working values, the identity (the kernel's values digested), the
// background pixel, the row kernels (3 x 3 and 5 x 5 unrolled, any size) and the script
// function.
#include "ZuiConvolve.h"

#include "ZuiClassName.h"
#include "ZuiMDA.h"
#include "ZuiMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuiConvolve, "Convolve", ZuiMLines);

namespace {

// One row segment: out gets `width` pixels; line j of the window (lowest first) starts at
// lines[j], already at the segment's first window pixel. KW and KH fix the kernel's size
// at compile time (0: the size of the kernel), so the common sizes unroll. Each value is the
// offset plus the weighted values in row order, summed in double; the pixels go in chunks,
// each weight added over a whole chunk of channel values at a time (which vectorises), and
// the channels of `conv` are stored.
template <class T, int KW, int KH>
void convolveRow(T* out, int width, int conv, const T* const* lines, const float* m, int kw,
                 int kh, float offset, bool absolute) {
    const int w = KW ? KW : kw, h = KH ? KH : kh;
    constexpr int chunk = 256;
    double acc[chunk * 4];
    for (int x0 = 0; x0 < width; x0 += chunk) {
        const int n = std::min(chunk, width - x0) * 4;
        for (int e = 0; e < n; e++) acc[e] = offset;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                const double k = m[j * w + i];
                const T* p = lines[j] + ptrdiff_t(x0 + i) * 4;
                for (int e = 0; e < n; e++) acc[e] += k * double(p[e]);
            }
        T* px = out + ptrdiff_t(x0) * 4;
        for (int e = 0; e < n; e++) {
            if (!(conv & (1 << (e & 3)))) continue;
            float v = float(acc[e]);
            if (absolute && !(v >= 0.0f)) v = -v;
            px[e] = ZuiChannel<T>::fromScaled(v);
        }
    }
}

template <class T>
void convolveRow(T* out, int width, int conv, const T* const* lines, const ZuiKernel& k,
                 bool absolute) {
    const int w = k.width(), h = k.height();
    const float* m = k.matrix();
    if (w == 3 && h == 3)
        convolveRow<T, 3, 3>(out, width, conv, lines, m, w, h, k.offset(), absolute);
    else if (w == 5 && h == 5)
        convolveRow<T, 5, 5>(out, width, conv, lines, m, w, h, k.offset(), absolute);
    else
        convolveRow<T, 0, 0>(out, width, conv, lines, m, w, h, k.offset(), absolute);
}

} // namespace

ZuiConvolve::ZuiConvolve() : ZuiMLines(ComputesActive | ComputesBPixel | ComputesInMask) {
    addPlugs();
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    getInputValues()->addDependencies({getChannels(), getKernelName(), getPercent(), getAbsolute()});
    r->cacheId()->addDependency(getInputValues());
    r->bPixel()->addDependencies({getInputValues(), in->bPixel(), in->bytes()});
    r->active()->addDependencies({getInputValues(), in->active()});
    in->mask()->addDependencies({r->mask(), in->active()});
    threadFlags = 1;
}

ZuiConvolve::~ZuiConvolve() {}

void ZuiConvolve::computeValues() {
    m_channelMask = ZuiIBuf::strToMask(getChannels()->asString().text()) & ZuiIBuf::RGBA;
    m_percent = ZuiRound(getPercent()->asFloat(), 2u);
    m_absolute = getAbsolute()->asInt() != 0;
    const ZuiName name = getKernelName()->asString();
    m_named = ZuiKernelList::findKernel(name);
    getKernelName()->setError(!m_named && *name.text());
    if (!m_named) {
        m_work = ZuiKernel(ZuiName(), 1, 1, 0.0f);
        m_work.identity();
        if (*name.text()) {
            ZuiSys::error("%E%P: unknown kernel %s\n", getKernelName(), name.text());
        }
    }
    if (hasEffect()) {
        m_work = *m_named;
        m_work.interpolate(m_percent / 100.0f);
        const int w = m_work.width(), h = m_work.height();
        getLMargin()->set((w - 1) / 2);
        getRMargin()->set(w - (w - 1) / 2 - 1);
        getBMargin()->set((h - 1) / 2);
        getTMargin()->set(h - (h - 1) / 2 - 1);
        m_kernelSum = m_work.sum();
    }
}

int ZuiConvolve::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    if (p == getInputValues()) {
        computeValues();
        p->set(1);
    } else if (p == r->active()) {
        getInputValues()->asVoid();
        int active = in->getActive();
        // Convolving some colour channels of a grey image makes it a colour image.
        if ((active & ZuiIBuf::RGB) == ZuiIBuf::Green &&
            (m_channelMask & ZuiIBuf::RGB) != ZuiIBuf::RGB)
            active |= ZuiIBuf::RGB;
        p->set(active);
    } else if (p == in->mask()) {
        // Red and blue of a grey input are made from its green: green is asked for them.
        const int asked = r->getMask();
        const bool grey = (in->getActive() & ZuiIBuf::RGB) == ZuiIBuf::Green;
        p->set(grey && (asked & (ZuiIBuf::Red | ZuiIBuf::Blue)) ? asked | ZuiIBuf::Green : asked);
    } else if (p == r->cacheId()) {
        int l, rm, b, t, m;
        getMarginInfo(l, rm, b, t, m);
        getInputValues()->asVoid();
        if (hasEffect()) {
            getBypass()->set(0);
            unsigned long long d[3];
            ZuiMDA::tiger192(reinterpret_cast<const unsigned char*>(m_named->matrix()),
                             unsigned(size_t(m_named->width()) * m_named->height() * sizeof(float)),
                             d);
            // Named by the kernel as read, not the arguments as given.
            p->set(makeIdentity("%s(%s,\"%s\",%s,%x %x %x %x %x %x,%g,%d)",
                                thisClassName().text(), in->getCacheId().text(),
                                ZuiIBuf::maskToStr(m_channelMask).text(), m_named->name().text(),
                                unsigned(d[0] >> 32), unsigned(d[0]), unsigned(d[1] >> 32),
                                unsigned(d[1]), unsigned(d[2] >> 32), unsigned(d[2]),
                                double(m_percent), m_absolute));
        } else {
            getBypass()->set(1);
            p->set(in->getCacheId());
        }
    } else if (p == r->bPixel()) {
        getInputValues()->asVoid();
        m_bg = in->getBPixel();
        if (hasEffect()) {
            float* v[4] = {&m_bg.a, &m_bg.b, &m_bg.g, &m_bg.r};
            for (int c = 0; c < 4; c++) {
                if (!(m_channelMask & (1 << c))) continue;
                *v[c] = float(*v[c] * m_kernelSum);
                if (m_absolute && !(*v[c] >= 0.0f)) *v[c] = -*v[c];
            }
        }
        m_bg.quantize(in->getBytes());
        p->set(static_cast<void*>(&m_bg));
    } else if (p == r->oBuf()) {
        // The kernel of this strip (the kernel plug may have changed since the last one).
        r->cacheId()->asVoid();
        m_bytes = in->getBytes();
        // Each worker's pointers to the window lines.
        const size_t starts = size_t(maxWorkers) * size_t(m_work.height());
        if (m_starts.size() != starts) m_starts.assign(starts, nullptr);
    }
    return ZuiMLines::eval(p);
}

void ZuiConvolve::processLine(ZuiIBuf& row, int width, int mask, int worker) {
    const ZuiIBuf* lines = window(row);
    const int n = nIBufs();
    const int o = windowColumn(row), l = (m_work.width() - 1) / 2, b = (m_work.height() - 1) / 2;
    const ZuiIBuf& centre = lines[b];
    if (row.colorPtr && centre.colorPtr && width > 0) {
        const int conv = mask & m_channelMask, copy = mask & ~m_channelMask & ZuiIBuf::RGBA;
        (void)zuiWithChannel(m_bytes, [&](auto tag) {
            typedef decltype(tag) T;
            T* out = static_cast<T*>(row.colorPtr);
            if (conv) {
                const void** at = m_starts.data() + size_t(worker) * size_t(n);
                for (int j = 0; j < n; j++)
                    at[j] = static_cast<const T*>(lines[j].colorPtr) + ptrdiff_t(o) * 4;
                convolveRow<T>(out, width, conv, reinterpret_cast<const T* const*>(at), m_work,
                               m_absolute);
            }
            if (copy) {
                const T* in = static_cast<const T*>(centre.colorPtr) + ptrdiff_t(o + l) * 4;
                for (int x = 0; x < width; x++)
                    for (int c = 0; c < 4; c++)
                        if (copy & (1 << c)) out[x * 4 + c] = in[x * 4 + c];
            }
        });
    }
    if ((mask & ZuiIBuf::Depth) && row.depthPtr && centre.depthPtr)
        std::memcpy(row.depthPtr, centre.depthPtr + o + l, size_t(width) * sizeof(float));
}

ZUI_CREATOR(Convolve, ZuiConvolve, ZUI_MONADIC_PLUGS, ZUI_MLINES_PLUGS, ZUI_CONVOLVE_PLUGS)
