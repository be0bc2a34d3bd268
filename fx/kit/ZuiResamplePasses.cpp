// The two passes of the resampler: the weights of an output pixel, the horizontal table,
// the horizontal pass (xResample), and the vertical pass with its ring of input rows
// (yResample), point-sampled or filtered.
//
// Every pixel loop is one template over the channel type (ZuiResampleRows.h), reached once
// per row through zuiWithChannel. Row requests are made on the evaluating thread, and the
// first weights of each table there too (a kernel makes its own table on first use); the
// other weights and the loops run on the fork-join pool, each worker over whole output rows
// or pixels (weighing the rows of the vertical pass it sums) and with its own scratch rows,
// so no worker writes what another reads and the result is the same for any number of
// workers. The horizontal table is kept for the next set-up that makes the same one, as the
// next frame of a sequence does.
#include "ZuiResampler.h"

#include "ZuiFilterKernel.h"
#include "ZuiMath.h"
#include "ZuiResampleRows.h"
#include "ZuiThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
namespace {

// The scratch rows of one worker thread.
struct Scratch {
    std::vector<float> color, depth;   // input rows as floats, for the horizontal pass
    std::vector<float> vColor, vDepth; // rows of the vertical pass before the horizontal one
    std::vector<float> vColorB;        // the second row's, where two rows are summed at once
    std::vector<const void*> rows;     // the window rows of the vertical pass
};
thread_local Scratch scratch;

float* room(std::vector<float>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

// The input strips the filtered vertical pass asks for in one pull.
const int kFetchStrips = 4;

int clampTo(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Runs fn(begin, end) on every share of the items 0 .. n - 1 (share i of k takes
// [i n / k, (i + 1) n / k)), on as many workers as items of `work` units each are worth
// (ZuiThread::m_workersFor), a few shares per worker; work for one worker runs on the calling
// thread.
template <class F> void forkItems(int n, double work, F&& fn) {
    if (n <= 0) return;
    const unsigned workers = std::min(ZuiThread::m_workersFor(work * n), unsigned(n));
    if (workers <= 1) {
        fn(0, n);
        return;
    }
    typedef std::remove_reference_t<F> Fn;
    struct Job {
        int n;
        Fn* fn;
    } job{n, &fn};
    ZuiThread::m_forkShares(
        [](ZuiThread* self, void* arg) {
            const Job* j = static_cast<const Job*>(arg);
            const int64_t k = self->count, i = self->index;
            const int b = int(i * j->n / k), e = int((i + 1) * j->n / k);
            if (b < e) (*j->fn)(b, e);
        },
        &job, ZuiThread::m_sharesFor(workers, unsigned(n)), workers);
}

// Memory of at least n bytes; what it did not hold before is zeroed, so that channels an
// input was not asked for read as numbers.
void* ensure(ZuiBuffer& b, size_t n) {
    const size_t had = b.isOwned() ? b.getCapacity() : 0;
    b.allocate(n);
    if (n > had) std::memset(static_cast<char*>(b.getData()) + had, 0, n - had);
    return b.getData();
}

// The input columns [a, b) that the taps of output pixels [from, to) of a table read: the taps
// move right with the pixels.
void tapSpan(const ZuiResampler::Taps* taps, int from, int to, int& a, int& b) {
    a = taps[from].first;
    b = taps[to - 1].first + taps[to - 1].count;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Weights

// The pixel the centre falls in. Counted from the region's start, as the horizontal pass
// counts, truncating would do the same for every position that is not clamped; rows are
// counted from 0, where truncating toward zero would take the row above for a centre
// between two rows below 0, so the floor is taken on both axes.
int ZuiResampler::Axis::source(int i, int origin, int start, int end) const {
    return clampTo(zuiFloorToInt(centre(i) - origin), start, end - 1);
}

void ZuiResampler::Axis::window(int i, int origin, int start, int end, int& first,
                                int& last) const {
    const double c = centre(i) - origin;
    first = clampTo(zuiFloorToInt(c - support), start, end - 1);
    last = clampTo(zuiFloorToInt(c + support), start, end - 1);
}

ZuiResampler::Taps ZuiResampler::weigh(const Axis& a, double c, int start, int end, float* w) {
    ZuiFilterKernel* kernel = a.kernel;
    const double k = a.kscale;
    const double lo = c - a.support, hi = c + a.support;
    const int first = clampTo(zuiFloorToInt(lo), start, end - 1);
    const int last = clampTo(zuiFloorToInt(hi), start, end - 1);
    // f: the part of the output pixel that the region covers, or with blackOut the part of
    // the kernel inside the region.
    double f = 1;
    if (!a.blackOut) {
        const double half = 0.5 / a.scale;
        if (c < start + half) f = std::max(0.0, 1 - (start + half - c) * a.scale);
        if (c > end - half) f *= std::max(0.0, 1 - (c - (end - half)) * a.scale);
    } else {
        const double r = kernel->getRadius();
        const double whole = kernel->evalIntegral(-r, r);
        if (whole != 0) {
            if (lo < start) f = 1 - kernel->evalIntegral((lo - c) / k, (first - c) / k) / whole;
            if (hi > end) f -= kernel->evalIntegral((end - c) / k, (hi - c) / k) / whole;
        }
    }
    Taps t;
    t.first = first;
    t.background = float(1 - f);
    double sum = 0;
    for (int j = first; j <= last; j++) {
        const float v = float(kernel->evalIntegral((j - c) / k, (j + 1 - c) / k));
        w[t.count++] = v;
        sum += v;
    }
    if (sum != 0)
        for (int i = 0; i < t.count; i++) w[i] = float(w[i] * f / sum);
    return t;
}

// The most taps a window of the axis can have within n pixels.
static int maxTaps(const ZuiResampler::Axis& a, int n) {
    return std::max(1, std::min(int(std::ceil(2.0 * a.support)) + 2, n));
}

// What the horizontal table is made from: a table made from the same is the same, so that
// the frames of a sequence share the first one's.
bool ZuiResampler::XTableKey::operator==(const XTableKey& o) const {
    return kernel == o.kernel && scale == o.scale && kscale == o.kscale && support == o.support &&
           inMargin == o.inMargin && outMargin == o.outMargin && blackOut == o.blackOut &&
           inX1 == o.inX1 && inX2 == o.inX2 && outX1 == o.outX1 && outX2 == o.outX2;
}

void ZuiResampler::buildXTable(bool exact) {
    const int wIn = m_inRegion.width(), wOut = m_outRegion.width();
    const int x1 = m_outRegion.x1, origin = m_inRegion.x1;
    const XTableKey key{m_x.kernel,    m_x.scale,      m_x.kscale,    m_x.support,
                        m_x.inMargin,  m_x.outMargin,  m_x.blackOut,  m_inRegion.x1,
                        m_inRegion.x2, m_outRegion.x1, m_outRegion.x2};
    m_xTableBuilt = true;
    if (m_xTableKept && key == m_xTableKey) {
        if (m_x.support != 0 && m_xPairs.exact != exact)
            makePairTable(m_xPairs, m_xTaps.data(), m_xOffsets.data(), m_xWeights.data(), wOut,
                          !exact);
        m_xPairs.exact = exact;
        return;
    }
    m_xTableKey = key;
    m_xTableKept = true;
    m_xTaps.assign(size_t(wOut), Taps());
    m_xOffsets.assign(size_t(wOut), 0);
    m_xPairs.w.clear();
    m_xPairs.exact = exact;
    if (m_x.support == 0) {
        for (int i = 0; i < wOut; i++) {
            m_xTaps[i].first = m_x.source(x1 + i, origin, 0, wIn);
            m_xTaps[i].count = 1;
        }
    } else {
        const int cap = maxTaps(m_x, wIn);
        m_xWeights.assign(size_t(wOut) * size_t(cap), 0.0f);
        auto weighColumns = [&](int b, int e) {
            for (int i = b; i < e; i++) {
                m_xOffsets[i] = i * cap;
                m_xTaps[i] = weigh(m_x, m_x.centre(x1 + i) - origin, 0, wIn, &m_xWeights[i * cap]);
            }
        };
        // The first pixel here (the kernel makes its table on first use), the others on the
        // workers, each pixel's weights apart from the others'.
        weighColumns(0, std::min(wOut, 1));
        if (wOut > 1)
            forkItems(wOut - 1, 256.0 * (m_xTaps[0].count + 1),
                      [&](int b, int e) { weighColumns(b + 1, e + 1); });
        // Padded where the rows the table sums are integer channels or the vertical pass's
        // integer sums, all finite; a float row may hold infinities and NaN.
        makePairTable(m_xPairs, m_xTaps.data(), m_xOffsets.data(), m_xWeights.data(), wOut, !exact);
    }
}

void ZuiResampler::sizeVRows(int n) {
    const int cap = maxTaps(m_y, m_inRegion.height());
    m_vRows.resize(size_t(n));
    m_vWeights.resize(size_t(n) * size_t(cap));
    m_vIntWeights.resize(size_t(n) * size_t(cap));
    for (int i = 0; i < n; i++) m_vRows[i].offset = i * cap;
}

void ZuiResampler::weighVRow(int i, int y, int bytes) {
    const double one = bytes == 1 ? Fixed<uint8_t>::one : Fixed<uint16_t>::one;
    const float bg[4] = {m_bg.a, m_bg.b, m_bg.g, m_bg.r};
    VRow& r = m_vRows[size_t(i)];
    float* w = &m_vWeights[size_t(r.offset)];
    r.taps = weigh(m_y, m_y.centre(y), m_inRegion.y1, m_inRegion.y2, w);
    if (bytes == 4) return;
    // Integer weights that the divisor divides out exactly.
    int64_t* iw = &m_vIntWeights[size_t(r.offset)];
    const float bgw = r.taps.background;
    r.divisor = zuiFloorToInt<int64_t>(double(bgw) * one + 0.5);
    double magnitude = 0; // the largest a partial sum can be
    for (int k = 0; k < r.taps.count; k++) {
        iw[k] = zuiFloorToInt<int64_t>(double(w[k]) * one + 0.5);
        r.divisor += iw[k];
        magnitude += std::fabs(double(iw[k]));
    }
    magnitude *= bytes == 1 ? 255.0 : 65535.0;
    double bgMost = 0;
    for (int c = 0; c < 4; c++) {
        const double units = bytes == 1 ? double(ZuiF2Bn(bg[c])) : double(ZuiF2Sn(bg[c]));
        r.bgTerm[c] = zuiFloorToInt<int64_t>(units * bgw * one + 0.5);
        bgMost = std::max(bgMost, std::fabs(double(r.bgTerm[c])));
    }
    r.wide = magnitude + bgMost >= 2147483647.0;
}

// ---------------------------------------------------------------------------------------
// The horizontal pass

void ZuiResampler::xRow(void* outColor, const void* inColor, float* outDepth, const float* inDepth,
                        int inBytes, int outBytes, int mask, int from, int to) {
    const int wIn = m_inRegion.width(), wOut = m_outRegion.width();
    if (to < 0) to = wOut;
    if (to <= from) return;
    const bool point = m_x.support == 0;
    const Taps* taps = m_xTaps.data() + from;
    const int* offsets = m_xOffsets.data() + from;
    const float* weights = m_xWeights.data();
    // The input columns the pixels' taps read.
    int a = 0, b = wIn;
    if (from > 0 || to < wOut) tapSpan(m_xTaps.data(), from, to, a, b);
    if (outColor && inColor && (mask & 15)) {
        // The input as floats in its own units; an integer row is converted before its
        // memory is overwritten, so the output may share it.
        const float* src = static_cast<const float*>(inColor);
        if (inBytes != 4 || inColor == outColor) {
            float* conv = room(scratch.color, size_t(wIn) * 4);
            if (inBytes == 4)
                std::memcpy(conv + a * 4, src + a * 4, sizeof(float) * size_t(b - a) * 4);
            else
                (void)zuiWithChannel(inBytes, [&](auto tag) {
                    toFloat(static_cast<const decltype(tag)*>(inColor) + a * 4, conv + a * 4,
                            (b - a) * 4);
                });
            src = conv;
        }
        (void)zuiWithChannel(outBytes, [&](auto tag) {
            typedef decltype(tag) T;
            const float bg[4] = {
                float(ZuiChannel<T>::fromUnit(m_bg.a)), float(ZuiChannel<T>::fromUnit(m_bg.b)),
                float(ZuiChannel<T>::fromUnit(m_bg.g)), float(ZuiChannel<T>::fromUnit(m_bg.r))};
            const PairWeights pairs = pairsFrom(m_xPairs, from);
            sumRow<T, 4>(taps, offsets, weights, point, to - from, src,
                         static_cast<T*>(outColor) + size_t(from) * 4, bg, mask, pairs);
        });
    }
    if (outDepth && inDepth && (mask & 16)) {
        const float* src = inDepth;
        if (inDepth == outDepth) {
            float* copy = room(scratch.depth, size_t(wIn));
            std::memcpy(copy + a, inDepth + a, sizeof(float) * size_t(b - a));
            src = copy;
        }
        const float bg[1] = {m_bg.z};
        sumRow<float, 1>(taps, offsets, weights, point, to - from, src, outDepth + from, bg, 16);
    }
}

void ZuiResampler::xResample(void* outColor, int outColorSkip, const void* inColor, int inColorSkip,
                             float* outDepth, int outDepthSkip, const float* inDepth,
                             int inDepthSkip, int rows, int inBytes, int outBytes, int mask) {
    // Float rows, in or out, are summed by pairs only from a table that is not padded.
    const bool exact = inBytes == 4 || outBytes == 4;
    if (xTableWanted(exact)) buildXTable(exact);
    const ptrdiff_t wIn = m_inRegion.width(), wOut = m_outRegion.width();
    const ptrdiff_t inStep = (wIn * 4 + inColorSkip) * zuiChannelSize(inBytes);
    const ptrdiff_t outStep = (wOut * 4 + outColorSkip) * zuiChannelSize(outBytes);
    const bool color = outColor && inColor && (mask & 15);
    const bool depth = outDepth && inDepth && (mask & 16);
    // A row's work: its input read, converted to floats and weighed, its output written.
    const double taps = m_x.support == 0 ? 1.0 : 2.0 * m_x.support + 1;
    const double rowWork = (color ? double(wIn) * 4 * (zuiChannelSize(inBytes) + 4) +
                                        double(wOut) * 4 * (16 * taps + zuiChannelSize(outBytes))
                                  : 0.0) +
                           (depth ? double(wIn) * 4 + double(wOut) * (16 * taps + 4) : 0.0);
    forkItems(rows, rowWork, [&](int b, int e) {
        for (int y = b; y < e; y++)
            xRow(color ? static_cast<char*>(outColor) + outStep * y : nullptr,
                 color ? static_cast<const char*>(inColor) + inStep * y : nullptr,
                 depth ? outDepth + (wOut + outDepthSkip) * y : nullptr,
                 depth ? inDepth + (wIn + inDepthSkip) * y : nullptr, inBytes, outBytes, mask);
    });
}

// ---------------------------------------------------------------------------------------
// The vertical pass

int ZuiResampler::yResample(void* outColor, int outColorSkip, float* outDepth, int outDepthSkip,
                            int firstRow, int rows, int bytes, int mask, int horizontal) {
    ZuiIBuf b;
    b.colorPtr = (mask & 15) ? outColor : nullptr;
    b.depthPtr = (mask & 16) ? outDepth : nullptr;
    b.colorSkip = outColorSkip;
    b.depthSkip = outDepthSkip;
    b.firstRow = firstRow;
    b.rowCount = rows;
    const ZuiStrip out = ZuiStrip::ofRequest(b, m_outRegion.x1, m_outRegion.width(), bytes);
    if (out.isEmpty()) return 0;
    if (horizontal && xTableWanted(bytes == 4)) buildXTable(bytes == 4);
    return m_y.support == 0 ? yPoint(out, mask, horizontal) : yFilter(out, mask, horizontal);
}

void ZuiResampler::releaseRing() {
    m_ringColor.deallocate();
    m_ringDepth.deallocate();
    m_ringCount = 0;
    m_ringCap = 0;
    m_ringColorRow = 0;
    m_ringMask = 0;
}

int ZuiResampler::yPoint(const ZuiStrip& out, int mask, int horizontal) {
    const int y1 = m_inRegion.y1, y2 = m_inRegion.y2;
    const int wIn = m_inRegion.width(), wOut = m_outRegion.width();
    const int bytes = out.bytes, size = zuiChannelSize(bytes);
    const bool color = out.buf.colorPtr != nullptr, depth = out.buf.depthPtr != nullptr;
    const size_t colorBytes = size_t(wOut) * 4 * size_t(size), depthBytes = sizeof(float) * wOut;
    // With a horizontal pass the source rows come into the node's rows, then are resampled.
    if (!horizontal) {
        m_xColor.deallocate();
        m_xDepth.deallocate();
    }
    const double xTaps = m_x.support == 0 ? 1.0 : 2.0 * m_x.support + 1;
    const double xRowWork = double(wOut) * ((color ? 16.0 : 0.0) + (depth ? 4.0 : 0.0)) * xTaps;
    // The row the previous output row copied, and where that output row is.
    bool hasPrev = false;
    int prev = 0;
    const void* prevColor = nullptr;
    const float* prevDepth = nullptr;
    if (m_cachedRow >= 0 && (m_ringMask & mask) == mask) {
        hasPrev = true;
        prev = y1 + m_cachedRow;
        prevColor = m_ringColor.getData();
        prevDepth = static_cast<const float*>(m_ringDepth.getData());
    }
    const int yEnd = out.rect.y2;
    for (int y = out.rect.y1; y < yEnd;) {
        const int src = m_y.source(y, 0, y1, y2);
        if (hasPrev && src == prev) {
            if (color) std::memcpy(out.colorRow(y), prevColor, colorBytes);
            if (depth) std::memcpy(out.depthRow(y), prevDepth, depthBytes);
        } else if (!horizontal) {
            // A run of output rows that take consecutive source rows comes in one request.
            int n = 1;
            while (y + n < yEnd && m_y.source(y + n, 0, y1, y2) == src + n) n++;
            ZuiIBuf request = out.rows(y, y + n).buf;
            request.firstRow = src;
            if (!pull(request)) return -1;
            prev = src + n - 1;
            y += n - 1;
        } else {
            // A run of output rows whose sources follow one another (each the row before's or
            // the next): the source rows come in one request, and one fork resamples each
            // source row into its first output row and copies that into the rows after it
            // that take the same source.
            std::vector<int>& first = m_pointRuns; // output row of each source row, then the end
            first.assign(1, y);
            int n = 1, last = src;
            for (; y + n < yEnd; n++) {
                const int s = m_y.source(y + n, 0, y1, y2);
                if (s != last && s != last + 1) break;
                if (s != last) first.push_back(y + n);
                last = s;
            }
            first.push_back(y + n);
            const int rows = last - src + 1;
            ZuiIBuf request;
            request.colorPtr =
                color ? ensure(m_xColor, size_t(wIn) * 4 * size_t(size) * size_t(rows)) : nullptr;
            request.depthPtr = depth ? static_cast<float*>(ensure(
                                           m_xDepth, sizeof(float) * size_t(wIn) * size_t(rows)))
                                     : nullptr;
            request.firstRow = src;
            request.rowCount = rows;
            if (!pull(request)) return -1;
            const size_t inColor = size_t(wIn) * 4 * size_t(size);
            forkItems(rows, xRowWork * n / rows, [&](int b, int e) {
                for (int k = b; k < e; k++) {
                    const int o = first[size_t(k)], end = first[size_t(k) + 1];
                    xRow(out.colorRow(o),
                         color ? static_cast<const char*>(request.colorPtr) + inColor * k : nullptr,
                         out.depthRow(o), depth ? request.depthPtr + size_t(wIn) * k : nullptr,
                         bytes, bytes, mask);
                    for (int c = o + 1; c < end; c++) {
                        if (color) std::memcpy(out.colorRow(c), out.colorRow(o), colorBytes);
                        if (depth) std::memcpy(out.depthRow(c), out.depthRow(o), depthBytes);
                    }
                }
            });
            prev = last;
            y += n - 1;
        }
        hasPrev = true;
        prevColor = out.colorRow(y);
        prevDepth = out.depthRow(y);
        y++;
    }
    // The next strip starts on the row this one ended with: keep the finished row.
    const bool kept = m_cachedRow == prev - y1 && (m_ringMask & mask) == mask;
    if (hasPrev && yEnd < m_outRegion.y2 && m_y.source(yEnd, 0, y1, y2) == prev && !kept) {
        if (color) std::memcpy(ensure(m_ringColor, colorBytes), prevColor, colorBytes);
        if (depth) std::memcpy(ensure(m_ringDepth, depthBytes), prevDepth, depthBytes);
        m_cachedRow = prev - y1;
        m_ringMask = mask;
    }
    return 0;
}

// The ring: input row y in slot (y - the region's first row) mod m_ringCap. A window that
// moves on drops the rows above it and fetches the rows below it into the slots they free,
// so no row is ever moved; only a ring that must grow copies its rows once.
int ZuiResampler::ringSlot(int y) const {
    return (y - m_inRegion.y1) % m_ringCap;
}

const void* ZuiResampler::ringColorRow(int y) const {
    return static_cast<const char*>(m_ringColor.getData()) + m_ringColorRow * size_t(ringSlot(y));
}

const float* ZuiResampler::ringDepthRow(int y) const {
    return static_cast<const float*>(m_ringDepth.getData()) +
           size_t(m_inRegion.width()) * ringSlot(y);
}

void ZuiResampler::makeRing(int capacity, int bytes, bool color, bool depth, bool zero) {
    const size_t colorRow = size_t(m_inRegion.width()) * 4 * size_t(zuiChannelSize(bytes));
    const size_t depthRow = sizeof(float) * size_t(m_inRegion.width());
    if (colorRow != m_ringColorRow) m_ringCount = 0;
    // Rows held move from their slots in the old memory straight into their slots in new
    // memory; with no rows held, the old memory goes first, so that nothing is copied.
    const bool keep = m_ringCount > 0 && capacity != m_ringCap;
    const int oldCap = m_ringCap;
    ZuiBuffer oldColor, oldDepth;
    if (keep) {
        m_ringColor.swap(oldColor);
        m_ringDepth.swap(oldDepth);
    } else if (m_ringCount == 0) {
        m_ringColor.deallocate();
        m_ringDepth.deallocate();
    }
    // Rows fetched with all their channels are written whole before they are read: their
    // memory is first touched there, on the workers that fill it, rather than zeroed here.
    if (color || oldColor.getData()) {
        if (zero)
            ensure(m_ringColor, colorRow * size_t(capacity));
        else
            m_ringColor.allocate(colorRow * size_t(capacity));
    }
    if (depth || oldDepth.getData()) m_ringDepth.allocate(depthRow * size_t(capacity));
    m_ringCap = capacity;
    m_ringColorRow = colorRow;
    for (int y = m_ringFirst; keep && y < m_ringFirst + m_ringCount; y++) {
        const size_t old = size_t((y - m_inRegion.y1) % oldCap);
        if (oldColor.getData())
            std::memcpy(const_cast<void*>(ringColorRow(y)),
                        static_cast<const char*>(oldColor.getData()) + colorRow * old, colorRow);
        if (oldDepth.getData())
            std::memcpy(const_cast<float*>(ringDepthRow(y)),
                        static_cast<const char*>(oldDepth.getData()) + depthRow * old, depthRow);
    }
}

bool ZuiResampler::fetchRing(int a, int b, bool color, bool depth) {
    while (a < b) {
        const int slot = ringSlot(a), n = std::min(b - a, m_ringCap - slot);
        ZuiIBuf request;
        request.colorPtr = color ? const_cast<void*>(ringColorRow(a)) : nullptr;
        request.depthPtr = depth ? const_cast<float*>(ringDepthRow(a)) : nullptr;
        request.firstRow = a;
        request.rowCount = n;
        if (!pull(request)) return false;
        a += n;
    }
    return true;
}

int ZuiResampler::yFilter(const ZuiStrip& out, int mask, int horizontal) {
    const int y1 = m_inRegion.y1, y2 = m_inRegion.y2, hIn = y2 - y1;
    const int wIn = m_inRegion.width(), wOut = m_outRegion.width();
    const int bytes = out.bytes, size = zuiChannelSize(bytes);
    const bool color = out.buf.colorPtr != nullptr, depth = out.buf.depthPtr != nullptr;
    if (!m_ringReady) {
        m_windowRows = std::min(int(std::ceil(2.0 * m_y.support)) + 1, hIn);
        m_stripRows = std::min(std::max(m_rIn->getBestTileHeight(), m_windowRows), hIn);
        m_ringCount = 0;
        m_ringReady = true;
    }
    // Rows held for other channels than these are fetched again.
    if ((m_ringMask & mask) != mask) m_ringCount = 0;
    m_ringMask = m_ringCount ? m_ringMask : mask;
    // Room for the windows of every row of the strip and a fetch of fetchRows rows ahead, so that
    // one fetch and one fork serve the whole strip; for a strong reduction, no more than four
    // strips of rows beyond a window (the strip is then served in several batches). The rows
    // the windows span are bounded by the strip's height alone (the centres of its first and
    // last rows lie (height - 1) / scale apart), taken up to a multiple of 16 rows: the strips
    // a consumer asks for differ by a row or two (a tile cache's first band is short by its
    // overlap), and a ring grown for a taller strip than the first would copy the rows it
    // holds into new memory at every frame. So the strips of a frame find the ring its first
    // strip made, and none grows it.
    const int yEnd = out.rect.y2;
    int first, last;
    const int rowsFor = (yEnd - out.rect.y1 + 15) / 16 * 16;
    const double reach = double(rowsFor - 1) / m_y.scale + 2.0 * m_y.support;
    const int spanned = int(std::min(double(hIn), std::floor(reach) + 2));
    const int span = std::min(spanned, m_windowRows + 1 + 4 * m_stripRows);
    // Rows come from the input kFetchStrips of its strips at a time, so that a pull (and the
    // fork the input serves it with) comes once every few output strips, not for each.
    const int fetchRows = std::min(hIn, kFetchStrips * m_stripRows);
    const int capacity = std::min(hIn, std::max(span, m_windowRows + 1) + fetchRows);
    if (capacity > m_ringCap || (color && !m_ringColor.getData()) ||
        (depth && !m_ringDepth.getData()) || size_t(wIn) * 4 * size_t(size) != m_ringColorRow)
        makeRing(std::max(capacity, m_ringCap), bytes, color, depth, (mask & 15) != 15);

    // The work of one output row, for the choice of the worker count: its window read at the
    // input's depth, and the horizontal pass over floats.
    const double inRow = double(wIn) * ((color ? 4.0 * size : 0.0) + (depth ? 4.0 : 0.0));
    const double xRowWork = horizontal
                                ? double(wOut) * ((color ? 16.0 : 0.0) + (depth ? 4.0 : 0.0)) *
                                      (m_x.support == 0 ? 1.0 : 2.0 * m_x.support + 1)
                                : 0.0;
    for (int y = out.rect.y1; y < yEnd;) {
        m_y.window(y, 0, y1, y2, first, last);
        // Drop the rows above the window; start anew when the window is not next to the rows
        // held.
        const int held = m_ringFirst + m_ringCount;
        if (m_ringCount == 0 || first < m_ringFirst || first > held) {
            m_ringFirst = first;
            m_ringCount = 0;
        } else {
            m_ringCount = held - first;
            m_ringFirst = first;
        }
        // This row and the following ones whose windows the ring has room for.
        int e = y + 1, lastNeeded = last;
        for (; e < yEnd; e++) {
            int f, l;
            m_y.window(e, 0, y1, y2, f, l);
            if (f < m_ringFirst || l >= m_ringFirst + m_ringCap) break;
            lastNeeded = std::max(lastNeeded, l);
        }
        const int have = m_ringFirst + m_ringCount;
        if (lastNeeded >= have) {
            // At least fetchRows rows at once, as far as the ring and the region allow.
            const int b = std::min(std::min(m_ringFirst + m_ringCap, y2),
                                   std::max(lastNeeded + 1, have + fetchRows));
            if (!fetchRing(have, b, color, depth)) {
                m_ringCount = 0;
                return -1;
            }
            m_ringCount = b - m_ringFirst;
            m_ringMask = mask;
        }
        // The first row's weights here (they tell the work of a row, and the kernel makes its
        // table on first use), the others' in the fork, each by the worker that sums the row.
        sizeVRows(e - y);
        weighVRow(0, y, bytes);
        const int y0 = y;
        const double rowWork = inRow * double(m_vRows[0].taps.count + 1) + xRowWork;
        forkItems(e - y, rowWork, [&](int b, int end) {
            // Neighbouring rows two at a time where their windows' rows can be read once for
            // both; each row weighed once, before it is summed (row 0 was).
            int weighed = std::max(b, 1);
            for (int i = b; i < end;) {
                for (; weighed < std::min(i + 2, end); weighed++)
                    weighVRow(weighed, y0 + weighed, bytes);
                if (i + 1 < end && combinePair(i, y0 + i, out, mask, horizontal)) {
                    i += 2;
                } else {
                    combineRow(i, y0 + i, out, mask, horizontal);
                    i++;
                }
            }
        });
        y = e;
    }
    if (yEnd >= m_outRegion.y2) releaseRing();
    return 0;
}

void ZuiResampler::needColumns(int firstRow, std::vector<Columns> columns) {
    m_columnsFirst = firstRow;
    m_columns = std::move(columns);
}

bool ZuiResampler::columnsOf(int y, bool horizontal, int& from, int& to) const {
    const int wOut = m_outRegion.width();
    from = 0;
    to = wOut;
    const int64_t i = int64_t(y) - m_columnsFirst;
    if (i < 0 || i >= int64_t(m_columns.size())) return true;
    const Columns& c = m_columns[size_t(i)];
    auto within = [wOut](int64_t v) {
        return int(std::min<int64_t>(std::max<int64_t>(v, 0), wOut));
    };
    from = within(int64_t(c.x1) - m_outRegion.x1);
    to = within(int64_t(c.x2) - m_outRegion.x1);
    if (from >= to) return false;
    if (horizontal) from &= ~1;
    return true;
}

bool ZuiResampler::rowColumns(int y, bool horizontal, RowColumns& c) const {
    if (!columnsOf(y, horizontal, c.from, c.to)) return false;
    // The input columns [a, b) summed: those the horizontal taps of the pixels made read, or
    // the pixels themselves.
    c.a = 0;
    c.b = m_inRegion.width();
    if (c.from > 0 || c.to < m_outRegion.width()) {
        if (horizontal) {
            tapSpan(m_xTaps.data(), c.from, c.to, c.a, c.b);
        } else {
            c.a = c.from;
            c.b = c.to;
        }
    }
    return true;
}

void ZuiResampler::combineRow(int index, int y, const ZuiStrip& out, int mask, int horizontal) {
    RowColumns c;
    if (!rowColumns(y, horizontal, c)) return;
    const VRow& r = m_vRows[size_t(index)];
    const int n = r.taps.count, wIn = m_inRegion.width();
    const float bgw = r.taps.background;
    std::vector<const void*>& rows = scratch.rows;
    if (rows.size() < size_t(n)) rows.resize(size_t(n));
    float* vColor =
        horizontal && out.buf.colorPtr ? room(scratch.vColor, size_t(wIn) * 4) : nullptr;
    if (out.buf.colorPtr) {
        const size_t skip = size_t(c.a) * 4 * size_t(zuiChannelSize(out.bytes));
        for (int k = 0; k < n; k++)
            rows[k] = static_cast<const char*>(ringColorRow(r.taps.first + k)) + skip;
        if (out.bytes == 4) {
            const float bg[4] = {bgw * m_bg.a, bgw * m_bg.b, bgw * m_bg.g, bgw * m_bg.r};
            sumFloat<4>(rows.data(), &m_vWeights[size_t(r.offset)], n, bg,
                        (horizontal ? vColor : static_cast<float*>(out.colorRow(y))) + c.a * 4,
                        (c.b - c.a) * 4, mask);
        } else {
            (void)zuiWithChannel(out.bytes, [&](auto tag) {
                typedef decltype(tag) T;
                if constexpr (!std::is_same<T, float>::value) {
                    const int64_t* w = &m_vIntWeights[size_t(r.offset)];
                    if (horizontal)
                        sumFixedRow<T, 4>(rows.data(), w, n, r.bgTerm, r.divisor, r.wide,
                                          vColor + c.a * 4, (c.b - c.a) * 4, mask);
                    else
                        sumFixedRow<T, 4>(rows.data(), w, n, r.bgTerm, r.divisor, r.wide,
                                          static_cast<T*>(out.colorRow(y)) + c.a * 4,
                                          (c.b - c.a) * 4, mask);
                }
            });
        }
    }
    finishRow(index, y, c, out, mask, horizontal, vColor);
}

void ZuiResampler::finishRow(int index, int y, const RowColumns& c, const ZuiStrip& out, int mask,
                             int horizontal, const float* vColor) {
    const VRow& r = m_vRows[size_t(index)];
    const int n = r.taps.count, wIn = m_inRegion.width();
    float* vDepth = nullptr;
    if (out.buf.depthPtr) {
        std::vector<const void*>& rows = scratch.rows;
        if (rows.size() < size_t(n)) rows.resize(size_t(n));
        for (int k = 0; k < n; k++) rows[k] = ringDepthRow(r.taps.first + k) + c.a;
        if (horizontal) vDepth = room(scratch.vDepth, size_t(wIn));
        const float bg[1] = {r.taps.background * m_bg.z};
        sumFloat<1>(rows.data(), &m_vWeights[size_t(r.offset)], n, bg,
                    (horizontal ? vDepth : out.depthRow(y)) + c.a, c.b - c.a, 16);
    }
    if (horizontal)
        xRow(out.colorRow(y), vColor, out.depthRow(y), vDepth, 4, out.bytes, mask, c.from, c.to);
}

bool ZuiResampler::combineFloatPair(int index, int y, const ZuiStrip& out, int mask,
                                    int horizontal) {
    // Every channel wanted, over the same columns, windows that share most of their rows.
    if ((mask & 15) != 15) return false;
    const VRow& ra = m_vRows[size_t(index)];
    const VRow& rb = m_vRows[size_t(index) + 1];
    const int first = std::min(ra.taps.first, rb.taps.first);
    const int last = std::max(ra.taps.first + ra.taps.count, rb.taps.first + rb.taps.count);
    const int n = last - first;
    if (ra.taps.count < 2 || rb.taps.count < 2 || n > pairRowsMost ||
        2 * n > 3 * std::max(ra.taps.count, rb.taps.count))
        return false;
    RowColumns ca, cb;
    const bool needA = rowColumns(y, horizontal, ca), needB = rowColumns(y + 1, horizontal, cb);
    if (!needA || !needB || ca.a != cb.a || ca.b != cb.b) return false;
    const void* rows[pairRowsMost];
    const size_t skip = size_t(ca.a) * 4 * sizeof(float);
    for (int k = 0; k < n; k++) rows[k] = static_cast<const char*>(ringColorRow(first + k)) + skip;
    const int wIn = m_inRegion.width();
    float* vColor = horizontal ? room(scratch.vColor, size_t(wIn) * 4) : nullptr;
    float* vColorB = horizontal ? room(scratch.vColorB, size_t(wIn) * 4) : nullptr;
    const float a = ra.taps.background, b = rb.taps.background;
    const float bgA[4] = {a * m_bg.a, a * m_bg.b, a * m_bg.g, a * m_bg.r};
    const float bgB[4] = {b * m_bg.a, b * m_bg.b, b * m_bg.g, b * m_bg.r};
    sumFloatPair<4>(rows, ra.taps.first - first, ra.taps.count, rb.taps.first - first,
                    rb.taps.count, &m_vWeights[size_t(ra.offset)], &m_vWeights[size_t(rb.offset)],
                    bgA, bgB,
                    (horizontal ? vColor : static_cast<float*>(out.colorRow(y))) + ca.a * 4,
                    (horizontal ? vColorB : static_cast<float*>(out.colorRow(y + 1))) + ca.a * 4,
                    (ca.b - ca.a) * 4);
    finishRow(index, y, ca, out, mask, horizontal, vColor);
    finishRow(index + 1, y + 1, cb, out, mask, horizontal, vColorB);
    return true;
}

bool ZuiResampler::combinePair(int index, int y, const ZuiStrip& out, int mask, int horizontal) {
    if (out.buf.colorPtr && out.bytes == 4)
        return combineFloatPair(index, y, out, mask, horizontal);
#if ZU_AVX2_LOOPS
    // 8-bit or 16-bit colour into every channel, each row's sums in 32 bits through the steps
    // that add the rows one stretch at a time, windows of more than eight rows (16-bit ones no
    // taller are summed in registers row by row, and 8-bit ones gained nothing), over the same
    // columns.
    if (!out.buf.colorPtr || out.bytes > 2 || (mask & 15) != 15 || !zuHaveAvx2()) return false;
    const VRow& ra = m_vRows[size_t(index)];
    const VRow& rb = m_vRows[size_t(index) + 1];
    if (ra.wide || rb.wide || ra.divisor == 0 || rb.divisor == 0) return false;
    if (ra.taps.count <= 8 || rb.taps.count <= 8) return false;
    // The windows' rows, read once for both: worth it while they share most of them.
    const int first = std::min(ra.taps.first, rb.taps.first);
    const int last = std::max(ra.taps.first + ra.taps.count, rb.taps.first + rb.taps.count);
    const int n = last - first;
    if (n > pairRowsMost || 2 * n > 3 * std::max(ra.taps.count, rb.taps.count)) return false;
    RowColumns ca, cb;
    const bool needA = rowColumns(y, horizontal, ca), needB = rowColumns(y + 1, horizontal, cb);
    if (!needA || !needB || ca.a != cb.a || ca.b != cb.b) return false;
    int64_t wa[pairRowsMost], wb[pairRowsMost];
    const void* rows[pairRowsMost];
    const size_t skip = size_t(ca.a) * 4 * size_t(out.bytes);
    for (int k = 0; k < n; k++) {
        const int ka = first + k - ra.taps.first, kb = first + k - rb.taps.first;
        wa[k] = ka >= 0 && ka < ra.taps.count ? m_vIntWeights[size_t(ra.offset + ka)] : 0;
        wb[k] = kb >= 0 && kb < rb.taps.count ? m_vIntWeights[size_t(rb.offset + kb)] : 0;
        rows[k] = static_cast<const char*>(ringColorRow(first + k)) + skip;
    }
    const int wIn = m_inRegion.width(), count = (ca.b - ca.a) * 4;
    float* vColor = horizontal ? room(scratch.vColor, size_t(wIn) * 4) : nullptr;
    float* vColorB = horizontal ? room(scratch.vColorB, size_t(wIn) * 4) : nullptr;
    auto sum = [&](auto tag) {
        typedef decltype(tag) T;
        if (horizontal)
            return sumFixedPair<T>(rows, n, wa, wb, ra.bgTerm, rb.bgTerm, ra.divisor, rb.divisor,
                                   vColor + ca.a * 4, vColorB + ca.a * 4, count);
        return sumFixedPair<T>(rows, n, wa, wb, ra.bgTerm, rb.bgTerm, ra.divisor, rb.divisor,
                               static_cast<T*>(out.colorRow(y)) + ca.a * 4,
                               static_cast<T*>(out.colorRow(y + 1)) + ca.a * 4, count);
    };
    const bool summed = out.bytes == 1 ? sum(uint8_t()) : sum(uint16_t());
    if (!summed) return false;
    finishRow(index, y, ca, out, mask, horizontal, vColor);
    finishRow(index + 1, y + 1, cb, out, mask, horizontal, vColorB);
    return true;
#else
    (void)index, (void)y, (void)out, (void)mask, (void)horizontal;
    return false;
#endif
}

// ---------------------------------------------------------------------------------------

void ZuiResampler::resetBuffers() {
    // The horizontal table stays for a set-up that makes the same one (buildXTable).
    m_xTableBuilt = false;
    m_xColor.deallocate();
    m_xDepth.deallocate();
    releaseRing();
    m_ringReady = false;
    m_cachedRow = -1;
    m_vRows.clear();
}
