// The byte-depth conversions: one backward loop over the samples of a line, templated over
// the input and output sample types, so that widening in place never overwrites a sample
// before reading it.
#include "ILsetbytes.h"

#include "ILdepth.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

// One sample from S to D. Floats are clamped to 0 .. 1 (not a number gives 0); integer
// samples become floats through the shared tables.
template <class D, class S> D convert(S v, const float* tofloat) {
    if constexpr (std::is_same_v<S, float>) {
        constexpr float top = sizeof(D) == 1 ? 255.0f : 65535.0f;
        if (!(v > 0.0f)) return 0;
        if (v >= 1.0f) return D(top);
        return D(int(v * top + 0.5f));
    } else if constexpr (std::is_same_v<D, float>) {
        return tofloat[v];
    } else if constexpr (sizeof(S) == 2) {
        return D(v >> 8);
    } else {
        return D(v * 257);
    }
}

template <class S, class D> void convertline(const S* src, D* dst, long n, const float* tofloat) {
    for (long i = n; i-- > 0;) dst[i] = convert<D>(src[i], tofloat);
}

} // namespace

ILsetbytes::ILsetbytes() : buffer(nullptr), buffersize(0), mode(0), m_inbytes(0) {
    fxtype = IL_SETBYTES;
    def("Bytes", 1);
}

ILsetbytes::~ILsetbytes() {
    std::free(buffer);
}

int ILsetbytes::initFX(float) {
    m_inbytes = desc.bytes;
    int b;
    if (eval("Bytes", &b) != 0) b = 0;
    if (b != 1 && b != 2 && b != 4) {
        std::fprintf(stderr, "invalid number of byte per channel (%d), ignored\n", b);
        b = m_inbytes;
    }
    desc.bytes = b;
    static const int modes[5][5] = {{0}, {0, 0, 3, 0, 6}, {0, 1, 0, 0, 7}, {0}, {0, 2, 5, 0, 0}};
    mode = m_inbytes >= 1 && m_inbytes <= 4 ? modes[m_inbytes][b] : 0;
    return 0;
}

int ILsetbytes::initROI(ILroi* r) {
    if (m_inbytes <= desc.bytes) {
        std::free(buffer);
        buffer = nullptr;
        buffersize = 0;
        return 0;
    }
    long need = 4L * m_inbytes * (r->w > 0 ? r->w : 0);
    if (need > buffersize || !buffer) {
        std::free(buffer);
        buffer = std::malloc(size_t(need) + 1);
        buffersize = buffer ? need : 0;
        if (!buffer) {
            seterror(IL_ESYSTEM);
            return -1;
        }
    }
    return 0;
}

int ILsetbytes::readline(ILline* line) {
    if (mode == 0 || !line->color) return ILfx::readline(line);
    if (!input) return -1;
    const bool widen = m_inbytes < desc.bytes;
    ILline in{widen ? line->color : buffer, line->z, line->aux};
    if (input->readline(&in) != 0) return -1;
    const long n = 4L * desc.roi.w;
    const float* tofloat = m_inbytes == 1 ? chartofloat() : shorttofloat();
    ILbydepth(m_inbytes, [&](auto s) {
        using S = decltype(s);
        ILbydepth(desc.bytes, [&](auto d) {
            using D = decltype(d);
            convertline(static_cast<const S*>(in.color), static_cast<D*>(line->color), n, tofloat);
        });
    });
    return 0;
}
