// Median: the working values and the identity, the row worker of each depth and form, and
// the script function.
#include "ZuiMedian.h"

#include "ZuCpu.h"
#include "ZuiClassName.h"
#include "ZuiMath.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif


ZUI_DEFINE_NODE_CLASS(ZuiMedian, "Median", ZuiMLines);

namespace {

// |c - m| at the depth: code values at 8 and 16 bits, floats (NaN for a NaN) at float.
template <class T> inline auto distance(T c, T m) {
    if constexpr (ZuiChannel<T>::isFloat)
        return std::fabs(c - m);
    else
        return std::abs(int(c) - int(m));
}

#if defined(__SSE2__)
// The median of nine 16-byte vectors of channel values, lane by lane, through the same
// exchanges as zuiMedian9: the median is the same value whichever way it is found.
template <class T> __m128i median9(__m128i p0, __m128i p1, __m128i p2, __m128i p3, __m128i p4,
                                   __m128i p5, __m128i p6, __m128i p7, __m128i p8) {
    auto s = [](__m128i& a, __m128i& b) {
        if constexpr (sizeof(T) == 1) {
            const __m128i lo = _mm_min_epu8(a, b);
            b = _mm_max_epu8(a, b);
            a = lo;
        } else {
            // Unsigned 16-bit: a less what a exceeds b by, b plus it.
            const __m128i d = _mm_subs_epu16(a, b);
            a = _mm_sub_epi16(a, d);
            b = _mm_add_epi16(b, d);
        }
    };
    return zuiMedian9With(s, p0, p1, p2, p3, p4, p5, p6, p7, p8);
}

inline __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
// Every channel's plain median at 8 and 16 bits, the pixels of a 32-byte vector at once,
// through the same exchanges (the lower and higher of two vectors lane by lane, the
// processor's unsigned minimum and maximum): the pixels it did (a multiple of the vector's).
template <class T>
__attribute__((target("avx2"))) int medianPixels32(T* out, int width, const T* l0, const T* l1,
                                                   const T* l2) {
    typedef T Lanes __attribute__((vector_size(32)));
    auto s = [](Lanes& a, Lanes& b) {
        const Lanes lo = a < b ? a : b;
        b = a < b ? b : a;
        a = lo;
    };
    constexpr int step = 32 / (4 * int(sizeof(T)));
    int x = 0;
    for (; x + step <= width; x += step) {
        const T* a = l0 + x * 4;
        const T* b = l1 + x * 4;
        const T* d = l2 + x * 4;
        Lanes p[9];
        std::memcpy(&p[0], a, sizeof p[0]);
        std::memcpy(&p[1], a + 4, sizeof p[1]);
        std::memcpy(&p[2], a + 8, sizeof p[2]);
        std::memcpy(&p[3], b, sizeof p[3]);
        std::memcpy(&p[4], b + 4, sizeof p[4]);
        std::memcpy(&p[5], b + 8, sizeof p[5]);
        std::memcpy(&p[6], d, sizeof p[6]);
        std::memcpy(&p[7], d + 4, sizeof p[7]);
        std::memcpy(&p[8], d + 8, sizeof p[8]);
        zuiMedian9In(s, p);
        std::memcpy(out + x * 4, &p[4], sizeof p[4]);
    }
    return x;
}
#endif

// One row segment: out gets `width` pixels from the three window lines (each already at the
// segment's first window pixel); the channels of `filtered` take the value of the form, the
// others the centre's.
template <class T, ZuiMedian::Form F>
void medianRow(T* out, int width, int filtered, const T* l0, const T* l1, const T* l2,
               decltype(distance(T(), T())) t) {
    int x = 0;
#if defined(__SSE2__)
    // Every channel's plain median at 8 and 16 bits: the pixels of a 16-byte vector at once.
    if constexpr (!ZuiChannel<T>::isFloat && F == ZuiMedian::Plain) {
        constexpr int step = 16 / (4 * int(sizeof(T)));
#if defined(__GNUC__) && defined(__x86_64__)
        if (filtered == 15 && zuHaveAvx2()) x = medianPixels32(out, width, l0, l1, l2);
#endif
        if (filtered == 15)
            for (; x + step <= width; x += step) {
                const T* a = l0 + x * 4;
                const T* b = l1 + x * 4;
                const T* d = l2 + x * 4;
                const __m128i m =
                    median9<T>(load16(a), load16(a + 4), load16(a + 8), load16(b), load16(b + 4),
                               load16(b + 8), load16(d), load16(d + 4), load16(d + 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), m);
            }
    }
#endif
    for (; x < width; x++) {
        const T* a = l0 + x * 4;
        const T* b = l1 + x * 4;
        const T* d = l2 + x * 4;
        for (int c = 0; c < 4; c++) {
            const T centre = b[4 + c];
            if (!(filtered & (1 << c))) {
                out[x * 4 + c] = centre;
                continue;
            }
            const T m = zuiMedian9(a[c], a[4 + c], a[8 + c], b[c], centre, b[8 + c], d[c],
                                   d[4 + c], d[8 + c]);
            if (F == ZuiMedian::Plain)
                out[x * 4 + c] = m;
            else if (F == ZuiMedian::Within)
                out[x * 4 + c] = distance(centre, m) <= t ? m : centre;
            else
                out[x * 4 + c] = distance(centre, m) >= t ? m : centre;
        }
    }
}

} // namespace

ZuiMedian::ZuiMedian() {
    addPlugs();
    getLMargin()->set(1);
    getRMargin()->set(1);
    getBMargin()->set(1);
    getTMargin()->set(1);
    getMode()->set(0);
    m_result->cacheId()->addDependency(m_in->bytes());
    threadFlags = 1;
}

ZuiMedian::~ZuiMedian() {}

int ZuiMedian::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    if (p == r->cacheId()) {
        m_channelMask = ZuiIBuf::strToMask(getChannels()->asString().text());
        m_threshold = ZuiRound(std::max(getThreshold()->asFloat(), 0.0f), 4u);
        m_type = getThresholdType()->asInt();
        m_bytes = in->getBytes();
        const bool integer = m_bytes != 4;
        if (m_type == 0)
            m_form = integer && m_threshold == 1.0f ? Plain : Within;
        else
            m_form = m_threshold == 0.0f ? Plain : Beyond;
        // Nothing is replaced at 8 and 16 bits: no pixel lies within 0 of a median it differs
        // from, none 1 or more away.
        if (integer && ((m_type == 0 && m_threshold == 0.0f) || (m_type == 1 && m_threshold >= 1.0f))) {
            getBypass()->set(1);
            p->set(in->getCacheId());
        } else {
            getBypass()->set(0);
            // Named by the values the arguments come to as used, not the arguments as given.
            p->set(makeIdentity("%s(%s,\"%s\",%g,%d)", thisClassName().text(),
                                in->getCacheId().text(), ZuiIBuf::maskToStr(m_channelMask).text(),
                                double(m_threshold), m_type));
        }
    } else if (p == r->oBuf()) {
        r->cacheId()->asVoid();
        m_bytes = in->getBytes();
    }
    return ZuiMLines::eval(p);
}

void ZuiMedian::processLine(ZuiIBuf& row, int width, int mask, int) {
    const ZuiIBuf* w = window(row);
    const int o = windowColumn(row);
    const int selected = mask & (m_channelMask | ZuiIBuf::Depth), filtered = selected & 15;
    if (row.colorPtr && w[1].colorPtr && width > 0)
        (void)zuiWithChannel(m_bytes, [&](auto tag) {
            typedef decltype(tag) T;
            T* out = static_cast<T*>(row.colorPtr);
            const T* l0 = static_cast<const T*>(w[0].colorPtr) + ptrdiff_t(o) * 4;
            const T* l1 = static_cast<const T*>(w[1].colorPtr) + ptrdiff_t(o) * 4;
            const T* l2 = static_cast<const T*>(w[2].colorPtr) + ptrdiff_t(o) * 4;
            if (!filtered) {
                std::memcpy(out, l1 + 4, size_t(width) * 4 * sizeof(T));
                return;
            }
            // The threshold in the depth's units.
            decltype(distance(T(), T())) t;
            if constexpr (ZuiChannel<T>::isFloat)
                t = m_threshold;
            else
                t = ZuiChannel<T>::fromUnit(m_threshold);
            if (m_form == Plain)
                medianRow<T, Plain>(out, width, filtered, l0, l1, l2, t);
            else if (m_form == Within)
                medianRow<T, Within>(out, width, filtered, l0, l1, l2, t);
            else
                medianRow<T, Beyond>(out, width, filtered, l0, l1, l2, t);
        });
    if ((selected & ZuiIBuf::Depth) && row.depthPtr && w[1].depthPtr)
        std::memcpy(row.depthPtr, w[1].depthPtr + o + 1, size_t(width) * sizeof(float));
}

ZUI_CREATOR(Median, ZuiMedian, ZUI_MONADIC_PLUGS, ZUI_MLINES_PLUGS, ZUI_MEDIAN_PLUGS)
