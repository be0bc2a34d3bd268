// The defocus kernel filter: the aperture kernels and their runs, the highlight boost, the
// run-based convolution and the workers' kernel copies.
#include "ZuiDefocusKernel.h"

#include "ZuCpu.h"
#include "ZuiClassName.h"
#include "ZuiMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

ZUI_DEFINE_NODE_CLASS(ZuiDefocusKernel, "DefocusKernel", ZuiMLines);

void ZuiRegionKernel::set() {
    m_runs.clear();
    m_counts.assign(size_t(std::max(height(), 1)), 0);
    const float* m = matrix();
    for (int j = 0; j < height(); j++) {
        const float* row = m + ptrdiff_t(j) * width();
        int first = 0;
        for (int i = 1; i <= width(); i++)
            if (i == width() || row[i] != row[first]) {
                m_runs.push_back({first, i - 1, row[first]});
                m_counts[size_t(j)]++;
                first = i;
            }
    }
}

namespace {

// The weights of the aperture's quarter, mirrored into the other three: column i and row j
// of the kernel are (hx - i, (hy - j) * kw / kh) from its centre, so the shape is stretched
// to the kernel's height.
void aperture(ZuiKernel& k, const char* shape, float x) {
    const int kw = k.width(), kh = k.height(), hx = kw / 2, hy = kh / 2;
    float* m = k.matrix();
    const bool circle = std::strcmp(shape, "circle") == 0;
    const double face = std::strcmp(shape, "octagon") == 0 ? 45 : std::strcmp(shape, "square") == 0 ? 90 : 60;
    const double inner = x / 2.0 * std::cos(face / 2 * M_PI / 180);
    for (int j = 0; j <= hy; j++)
        for (int i = 0; i <= hx; i++) {
            const float dx = float(hx - i), dy = float(hy - j) * float(kw) / float(kh);
            const float d = std::sqrt(dx * dx + dy * dy);
            float w = 0;
            if (circle) {
                // The rim carries what the requested size lacks of the odd kernel size.
                if (d <= float(hx - 1))
                    w = 1;
                else if (d <= float(hx))
                    w = 1 - (float(kw) - x) / 2;
            } else {
                // The distance along the normal of the nearest face of the polygon inscribed
                // in the circle of the requested diameter.
                const double theta = dx == 0 ? 90 : std::atan(double(dy) / dx) * 180 / M_PI;
                const double phi = theta - face * std::trunc((theta + face / 2) / face);
                const double c = std::cos(phi * M_PI / 180), p = d * c;
                if (p < inner - 1) {
                    w = 1;
                } else if (p < inner) {
                    int inside = 0;
                    for (int a = 0; a < 8; a++)
                        for (int b = 0; b < 8; b++) {
                            const double sx = dx + b / 8.0, sy = dy + a / 8.0;
                            if (std::sqrt(sx * sx + sy * sy) * c < inner) inside++;
                        }
                    w = float(inside) / 64;
                }
            }
            m[j * kw + i] = w;
            m[j * kw + kw - 1 - i] = w;
            m[(kh - 1 - j) * kw + kw - 1 - i] = w;
            m[(kh - 1 - j) * kw + i] = w;
        }
}

// Sliding sums restart at every column that is a multiple of this, whatever the segment, so
// that a pixel's value does not depend on how the row was split over the workers (and the
// rounding of a sum never slides far).
constexpr int slideBlock = 64;
static_assert(slideBlock % 4 == 0, "defocusRow takes a block's columns four at a time");

// One row segment of the run-based convolution into `out`, for output columns x0 to
// x0 + width - 1 of the row: `lines` are the window lines' starts at the row's first window
// pixel. At a block's first column each run with a weight sums its samples; each next column
// slides every run by one sample out and one in. A segment starting inside a block slides
// from the block's start.
typedef float ZuFloat4 __attribute__((vector_size(16)));

inline ZuFloat4 load4(const float* p) {
    ZuFloat4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Column x's total stored into the segment that starts at column x0, the channels of conv
// alone; a column before the segment (slid through from its block's start) is not stored.
template <class T> inline void putTotal(T* out, int x0, int x, int conv, const float* total) {
    if (x < x0) return;
    T* px = out + ptrdiff_t(x - x0) * 4;
    for (int ch = 0; ch < 4; ch++)
        if (conv & (1 << ch)) px[ch] = ZuiChannel<T>::fromUnit(total[ch]);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The steps of defocusRow below G columns at a time (4, 8 or 16) from column x, where the processor
// has AVX2: two adjacent columns' samples go in one 32-byte vector for their differences,
// weights and totals, and the slides go one column after the other in 16-byte halves. Every
// channel of every column takes the same operations in the same order as there, so gives the
// same values. Answers where it stopped (end less at most G - 1).
template <int G, class T>
__attribute__((target("avx2"))) int defocusColumns(T* out, int x0, int x, int end, int conv,
                                                   const float* const* lines, ZuiRegionKernel& k) {
    constexpr int P = G / 2; // vectors of two columns
    const std::vector<ZuiRegionKernel::Live>& live = k.live;
    float* sums = k.sums.data();
    for (; x + G <= end; x += G) {
        const bool restart = x % slideBlock == 0;
        __m256 t[P];
#pragma GCC unroll 8
        for (int i = 0; i < P; i++) t[i] = _mm256_setzero_ps();
        for (const ZuiRegionKernel::Live& run : live) {
            const float* l = lines[run.row] + ptrdiff_t(x) * 4;
            float* at = sums + run.sum;
            const __m256 w = _mm256_set1_ps(run.weight);
            if (run.first == run.last) {
                __m256 v;
#pragma GCC unroll 8
                for (int i = 0; i < P; i++) {
                    v = _mm256_mul_ps(w, _mm256_loadu_ps(l + (run.first + 2 * i) * 4));
                    t[i] = _mm256_add_ps(t[i], v);
                }
                _mm_storeu_ps(at, _mm256_extractf128_ps(v, 1));
                continue;
            }
            const float* in = l + run.last * 4;
            const float* gone = l + (run.first - 1) * 4;
            // The sum of the column before (the last step's), or the restart's first column.
            __m128 s = _mm_loadu_ps(at);
            if (restart) {
                __m128 a = _mm_setzero_ps();
                for (int c = run.first; c <= run.last; c++)
                    a = _mm_add_ps(a, _mm_loadu_ps(l + c * 4));
                s = _mm_mul_ps(_mm256_castps256_ps128(w), a);
            }
#pragma GCC unroll 8
            for (int i = 0; i < P; i++) {
                // A restart's first column slides nothing out: the sample before the run,
                // which may lie before the line, is not read.
                const __m256 leaving =
                    i == 0 && restart
                        ? _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_loadu_ps(gone + 4), 1)
                        : _mm256_loadu_ps(gone + 8 * i);
                const __m256 d =
                    _mm256_mul_ps(w, _mm256_sub_ps(_mm256_loadu_ps(in + 8 * i), leaving));
                const __m128 lo = i == 0 && restart ? s : _mm_add_ps(s, _mm256_castps256_ps128(d));
                s = _mm_add_ps(lo, _mm256_extractf128_ps(d, 1));
                t[i] = _mm256_add_ps(t[i], _mm256_set_m128(s, lo));
            }
            _mm_storeu_ps(at, s);
        }
        float total[4 * G];
#pragma GCC unroll 8
        for (int i = 0; i < P; i++) _mm256_storeu_ps(total + 8 * i, t[i]);
        for (int i = 0; i < G; i++) putTotal(out, x0, x + i, conv, total + 4 * i);
    }
    return x;
}
#endif

template <class T>
void defocusRow(T* out, int x0, int width, int conv, const float* const* lines, ZuiRegionKernel& k,
                bool vector) {
    // The four channels of a pixel go together, each taking the same steps in the same order
    // as alone; runs without a weight are left out.
    const std::vector<ZuiRegionKernel::Live>& live = k.live;
    float* sums = k.sums.data();
    const int end = x0 + width;
    auto put = [&](int x, const ZuFloat4& total) {
        float t[4];
        std::memcpy(t, &total, sizeof t);
        putTotal(out, x0, x, conv, t);
    };
    // N columns from x: the first may start a block, the others each slide from the one
    // before. Each column's total adds its runs one after the other; four columns at a time
    // let the four totals' additions overlap instead of each waiting for the last.
    auto columns = [&](int x, auto count) {
        constexpr int N = decltype(count)::value;
        const bool restart = x % slideBlock == 0;
        ZuFloat4 total[N] = {};
        for (const ZuiRegionKernel::Live& run : live) {
            const float* l = lines[run.row] + ptrdiff_t(x) * 4;
            float* at = sums + run.sum;
            ZuFloat4 s[N];
            if (run.first == run.last) {
                // A single cell: its weighted sample, with no sliding error.
                for (int i = 0; i < N; i++) s[i] = run.weight * load4(l + (run.first + i) * 4);
            } else {
                if (restart) {
                    ZuFloat4 a = {0, 0, 0, 0};
                    for (int c = run.first; c <= run.last; c++) a += load4(l + c * 4);
                    s[0] = run.weight * a;
                } else {
                    s[0] = load4(at) +
                           run.weight * (load4(l + run.last * 4) - load4(l + (run.first - 1) * 4));
                }
                for (int i = 1; i < N; i++)
                    s[i] = s[i - 1] + run.weight * (load4(l + (run.last + i) * 4) -
                                                    load4(l + (run.first - 1 + i) * 4));
            }
            std::memcpy(at, &s[N - 1], sizeof s[N - 1]);
            for (int i = 0; i < N; i++) total[i] += s[i];
        }
        for (int i = 0; i < N; i++) put(x + i, total[i]);
    };
    // From the block's start (a multiple of four), four columns at a time, the last one by one.
    int x = x0 - x0 % slideBlock;
#if defined(__GNUC__) && defined(__x86_64__)
    if (vector && zuHaveAvx2()) {
        x = defocusColumns<16>(out, x0, x, end, conv, lines, k);
        x = defocusColumns<8>(out, x0, x, end, conv, lines, k);
        x = defocusColumns<4>(out, x0, x, end, conv, lines, k);
    }
#endif
    for (; x + 3 < end; x += 4) columns(x, std::integral_constant<int, 4>());
    for (; x < end; x++) columns(x, std::integral_constant<int, 1>());
}

} // namespace

ZuiDefocusKernel::ZuiDefocusKernel() : ZuiMLines(ComputesActive | ComputesBPixel) {
    addPlugs();
    getFloatBuffers()->set(1);
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    getInputValues()->addDependencies({getXPixels(), getYPixels(), getChannels(), getPercent(),
                                       getShape(), getBoostPoint(), getSuperWhite(),
                                       m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    r->cacheId()->addDependency(getInputValues());
    r->bPixel()->addDependencies({getInputValues(), in->bPixel(), in->bytes()});
    r->active()->addDependencies({getInputValues(), in->active()});
    threadFlags = 1;
    // A row costs two samples per run of the aperture, far less than the whole neighbourhood
    // by which the base sizes a fork: at its choice of one row, each worker's share of a 2K
    // row took a few microseconds, and eight workers spent half their time between forks.
    rowsPerFork = maxBatch;
}

ZuiDefocusKernel::~ZuiDefocusKernel() {}

float ZuiDefocusKernel::boost(float v, float point, float superWhite) {
    if (v <= point) return v;
    if (v <= 1) {
        const float t = (v - point) / (1 - point);
        return v * (1 + (superWhite - 1) * t * t * t * t);
    }
    return superWhite + 4 * (superWhite - 1) * (v - 1) / (1 - point);
}

float ZuiDefocusKernel::clampedSize(float v, const char* axis) {
    if (v <= float(maxDiameter)) return v;
    ZuiSys::error("%W%N: %s size %g is more than %d pixels, taken as %d\n", this, axis, double(v),
                  maxDiameter, maxDiameter);
    return float(maxDiameter);
}

void ZuiDefocusKernel::computeValues() {
    m_x = getXPixels()->asFloat() * m_settings->xPixelUnit()->asFloat();
    m_y = getYPixels()->asFloat() * m_settings->yPixelUnit()->asFloat();
    m_channelMask = ZuiIBuf::strToMask(getChannels()->asString().text()) & ZuiIBuf::RGBA;
    m_shape = getShape()->asString();
    m_percent = ZuiRound(getPercent()->asFloat(), 2u);
    m_boostPoint = getBoostPoint()->asFloat();
    m_superWhite = getSuperWhite()->asFloat();
    m_active = (m_percent != 0 && (m_x > 1 || m_y > 1)) || m_superWhite != 1;
    // The pixel work uses sizes of at least 1 (NaN too), at most maxDiameter.
    m_x = clampedSize(m_x > 1 ? m_x : 1, "x");
    m_y = clampedSize(m_y > 1 ? m_y : 1, "y");
}

void ZuiDefocusKernel::computeKernel() {
    auto odd = [](float v) {
        const int n = int(std::ceil(v));
        return n % 2 ? n : n + 1;
    };
    const int kw = odd(m_x), kh = odd(m_y);
    m_kernel.resize(kw, kh);
    getLMargin()->set((kw - 1) / 2);
    getRMargin()->set(kw - (kw - 1) / 2 - 1);
    getBMargin()->set((kh - 1) / 2);
    getTMargin()->set(kh - (kh - 1) / 2 - 1);
    aperture(m_kernel, m_shape.text(), m_x);
    m_kernelSum = float(m_kernel.sum());
    float* m = m_kernel.matrix();
    for (int i = 0; i < kw * kh; i++) m[i] /= m_kernelSum;
    m_kernel.interpolate(m_percent / 100);
    m_kernel.set();
    m_generation++;
}

int ZuiDefocusKernel::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    if (p == getInputValues()) {
        computeValues();
        p->set(1);
    } else if (p == r->active()) {
        getInputValues()->asVoid();
        int active = in->getActive();
        if ((active & ZuiIBuf::RGB) == ZuiIBuf::Green && (m_channelMask & ZuiIBuf::RGB) != ZuiIBuf::RGB)
            active |= ZuiIBuf::RGB;
        p->set(active);
    } else if (p == r->cacheId()) {
        getInputValues()->asVoid();
        if (!m_active) {
            getBypass()->set(1);
            p->set(in->getCacheId());
        } else {
            getBypass()->set(0);
            const ZuiName key = ZuiName::sprintf(
                "%s %g %g %g", m_shape.text(), double(m_x), double(m_y), double(m_percent));
            if (key != m_kernel.name()) {
                m_kernel.rename(key);
                computeKernel();
            }
            // Named by the kernel's computed shape, not the arguments as given.
            p->set(makeIdentity("%s(%s,%g,\"%s\",%s,%g,%g,%g)", thisClassName().text(),
                                in->getCacheId().text(), double(m_x),
                                ZuiIBuf::maskToStr(m_channelMask).text(), key.text(),
                                double(m_percent), double(m_boostPoint), double(m_superWhite)));
        }
    } else if (p == r->bPixel()) {
        getInputValues()->asVoid();
        m_bg = in->getBPixel();
        if (m_active) m_bg.quantize(in->getBytes());
        p->set(static_cast<void*>(&m_bg));
    } else if (p == r->oBuf()) {
        r->cacheId()->asVoid();
        m_bytes = in->getBytes();
    }
    return ZuiMLines::eval(p);
}

int ZuiDefocusKernel::endExec() {
    for (std::unique_ptr<ZuiRegionKernel>& k : m_threadKernels) k.reset();
    return ZuiMLines::endExec();
}

ZuiRegionKernel* ZuiDefocusKernel::threadKernel(int share) {
    std::unique_ptr<ZuiRegionKernel>& slot = m_threadKernels[share];
    if (!slot) slot.reset(new ZuiRegionKernel);
    ZuiRegionKernel* k = slot.get();
    // The copy is this share's alone; the node's kernel does not change during a fork.
    if (k->generation != m_generation || k->regions().empty()) {
        *k = m_kernel;
        k->generation = m_generation;
        k->sums.assign(k->regions().size() * 4, 0.0f);
        k->live.clear();
        size_t r = 0;
        for (size_t j = 0; j < k->numRegions().size(); j++)
            for (int n = 0; n < k->numRegions()[j]; n++, r++) {
                const ZuiRegionKernel::Run& run = k->regions()[r];
                if (run.weight != 0)
                    k->live.push_back({int(j), run.first, run.last, run.weight, r * 4});
            }
    }
    return k;
}

void ZuiDefocusKernel::preProcessLine(ZuiIBuf& line, int width, int mask, int) {
    const int channels = mask & m_channelMask & ZuiIBuf::RGB;
    if (!m_active || m_boostPoint == 1 || m_superWhite == 1 || !line.colorPtr || width < 1 ||
        !channels)
        return;
    float* v = static_cast<float*>(line.colorPtr);
    for (int x = 0; x < width; x++)
        for (int c = 1; c < 4; c++)
            if (channels & (1 << c)) v[x * 4 + c] = boost(v[x * 4 + c], m_boostPoint, m_superWhite);
}

void ZuiDefocusKernel::processLine(ZuiIBuf& row, int width, int mask, int share) {
    const ZuiIBuf* w = window(row);
    const int o = windowColumn(row), l = (m_kernel.width() - 1) / 2, b = (m_kernel.height() - 1) / 2;
    const ZuiIBuf& centre = w[b];
    if ((mask & ZuiIBuf::Depth) && row.depthPtr && centre.depthPtr)
        std::memcpy(row.depthPtr, centre.depthPtr + o + l, size_t(width) * sizeof(float));
    if (!row.colorPtr || !centre.colorPtr || width < 1 || !m_active) return;
    const int conv = m_x > 1 && m_y > 1 ? mask & m_channelMask & ZuiIBuf::RGBA : 0;
    const int copy = mask & ZuiIBuf::RGBA & ~conv;
    (void)zuiWithChannel(m_bytes, [&](auto tag) {
        typedef decltype(tag) T;
        T* out = static_cast<T*>(row.colorPtr);
        if (conv) {
            ZuiRegionKernel* k = threadKernel(share);
            const float* starts[maxDiameter];
            for (int j = 0; j < k->height(); j++) starts[j] = static_cast<const float*>(w[j].colorPtr);
            defocusRow<T>(out, o, width, conv, starts, *k, vectorSteps != 0);
        }
        if (!copy) return;
        const float* c0 = static_cast<const float*>(centre.colorPtr) + ptrdiff_t(o + l) * 4;
        for (int x = 0; x < width; x++)
            for (int c = 0; c < 4; c++)
                if (copy & (1 << c)) out[x * 4 + c] = ZuiChannel<T>::fromUnit(c0[x * 4 + c]);
    });
}
