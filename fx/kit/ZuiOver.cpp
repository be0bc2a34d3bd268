// Over: the pass-through of strips outside either input's domain when its background is
// transparent black, the identity's switches and the script function; the kernel is in the
// header.
#include "ZuiOver.h"

#include "ZuCpu.h"
#include "ZuSamples.h"
#include "ZuiClassName.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

ZUI_DEFINE_NODE_CLASS(ZuiOver, "Over", ZuiDiadic);

namespace {

bool overTransparentBlack(const ZuiBPixel& p) {
    return p.a == 0 && p.b == 0 && p.g == 0 && p.r == 0 && p.z == 0;
}

#if defined(__GNUC__) && defined(__x86_64__)
// Pixels 2h and 2h + 1 of four of the depth T in 32-bit lanes.
template <class T> __attribute__((target("avx2"))) inline __m256i widen(__m128i four, int h) {
    if constexpr (sizeof(T) == 2)
        return _mm256_cvtepu16_epi32(four);
    else
        return _mm256_cvtepu8_epi32(h ? _mm_srli_si128(four, 8) : four);
}

// Two pixels laid over, in a vector of eight 32-bit lanes (lanes 0 and 4 hold alpha); the
// steps take four pixels at a time, two such vectors.
// With k = full - Foreground alpha, every case of the pixel function is, channel by channel,
// min(full, A + rdiv(D F + S K)) for the Foreground value D and the Background value S:
//  - colours: A = D, F = 0, K = k; premultiplying, A = 0, F = the Foreground alpha, K = k
//    (D F + S K stays below full^2, within 32 bits);
//  - alpha: A = D, F = 0, K = k, or full when the mattes add;
// a transparent Foreground (k = full) gives colours D + S (S premultiplying) and alpha S, an
// opaque one (k = 0) D, as the pixel function's shortcuts do. rdiv(x) = (x + half) / full is
// zuRoundedDivFull (common/ZuSamples.h).
template <class T, bool Pre>
__attribute__((target("avx2"))) inline __m256i overTwo(__m256i dv, __m256i sv, bool add) {
    constexpr int bits = 8 * sizeof(T);
    const __m256i M = _mm256_set1_epi32((1 << bits) - 1);
    const __m256i fa = _mm256_shuffle_epi32(dv, 0);
    const __m256i k = _mm256_sub_epi32(M, fa);
    __m256i x = _mm256_mullo_epi32(sv, add ? _mm256_blend_epi32(k, M, 0x11) : k), a = dv;
    if constexpr (Pre) {
        const __m256i zero = _mm256_setzero_si256();
        x = _mm256_add_epi32(x, _mm256_mullo_epi32(dv, _mm256_blend_epi32(fa, zero, 0x11)));
        a = _mm256_blend_epi32(zero, dv, 0x11);
    }
    return _mm256_min_epu32(M, _mm256_add_epi32(a, zuRoundedDivFull<bits>(x)));
}

template <class T, bool Pre>
__attribute__((target("avx2"))) int overRunAvx2(T* d, const T* s, int n, bool add) {
    int i = 0;
    for (; i + 4 <= n; i += 4, d += 16, s += 16) {
        // Four opaque Foreground pixels stay as they are, unwritten, as one by one.
        __m128i fore[2], back[2];
        bool opaque;
        if constexpr (sizeof(T) == 2) {
            const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
            const int full = _mm256_movemask_epi8(_mm256_cmpeq_epi16(f, _mm256_set1_epi32(-1)));
            opaque = (full & 0x03030303) == 0x03030303;
            fore[0] = _mm256_castsi256_si128(f);
            fore[1] = _mm256_extracti128_si256(f, 1);
            back[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            back[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
        } else {
            fore[0] = fore[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            const int full = _mm_movemask_epi8(_mm_cmpeq_epi8(fore[0], _mm_set1_epi32(-1)));
            opaque = (full & 0x1111) == 0x1111;
            back[0] = back[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        }
        if (opaque) continue;
        const __m256i lo = overTwo<T, Pre>(widen<T>(fore[0], 0), widen<T>(back[0], 0), add);
        const __m256i hi = overTwo<T, Pre>(widen<T>(fore[1], 1), widen<T>(back[1], 1), add);
        // Pixels 0 2 | 1 3 once packed, put in order.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
        if constexpr (sizeof(T) == 2) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), words);
        } else {
            const __m128i bytes =
                _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), bytes);
        }
    }
    return i;
}

template <class T> int overRun(T* d, const T* s, int n, bool pre, bool add) {
    if (!zuHaveAvx2()) return 0;
    return pre ? overRunAvx2<T, true>(d, s, n, add) : overRunAvx2<T, false>(d, s, n, add);
}
#else
template <class T> int overRun(T*, const T*, int, bool, bool) {
    return 0;
}
#endif

} // namespace

int zuiOverRun(uint8_t* d, const uint8_t* s, int n, bool pre, bool add) {
    return overRun(d, s, n, pre, add);
}

int zuiOverRun(uint16_t* d, const uint16_t* s, int n, bool pre, bool add) {
    return overRun(d, s, n, pre, add);
}

ZuiOver::ZuiOver() {
    addPlugs();
    getOutAMode()->addDependency(getIn1()->bPixel());
    getOutBMode()->addDependencies({getIn2()->bPixel(), getPreMultiply()});
}

ZuiOver::~ZuiOver() {}

int ZuiOver::eval(ZuiPlug* p) {
    if (p == getOutAMode()) {
        // Where the Foreground is transparent black the output is the Background.
        p->set(overTransparentBlack(getIn1()->getBPixel()) ? 1 : 2);
    } else if (p == getOutBMode()) {
        p->set(overTransparentBlack(getIn2()->getBPixel()) && getPreMultiply()->asInt() == 0 ? 0
                                                                                             : 2);
    }
    return ZuiDiadicOp::eval(p);
}

void ZuiOver::prepare() {
    m_pre = getPreMultiply()->asInt() != 0;
    m_add = getAddMattes()->asInt() != 0;
}

std::string ZuiOver::identityArguments() {
    return argumentsText("%d,%d", getPreMultiply()->asInt() != 0, getAddMattes()->asInt() != 0);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Over, ZuiOver, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_OVER_PLUGS)
