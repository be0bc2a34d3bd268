// Median: the working values and the identity, the row worker of each depth and form, and
// the script function.
#include "ZuiMedian.h"

#include "ZuCpu.h"
#include "ZuiClassName.h"
#include "ZuiMath.h"
#include "ZuiMedianRows.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuiMedian, "Median", ZuiMLines);

namespace {

// |c - m| at the depth: code values at 8 and 16 bits, floats (NaN for a NaN) at float.
template <class T> inline auto distance(T c, T m) {
    if constexpr (ZuiChannel<T>::isFloat)
        return std::fabs(c - m);
    else
        return std::abs(int(c) - int(m));
}

// Every channel's plain median of rows of integer pixels, vectors of pixels at once (out[i]
// from lines i to i + 2): the pixels done in each row. Rows too narrow for the widest vector
// go to the next.
template <class T> int medianRows(T* const* out, int rows, const T* const* lines, int width) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (zuHaveAvx512())
        if (const int done = zuiMedianRowsAvx512(out, rows, lines, width)) return done;
    if (zuHaveAvx2()) return zuiMedianRowsAvx2(out, rows, lines, width);
#endif
    return zuiMedianRowsVector(out, rows, lines, width);
}

// One row segment: out gets `width` pixels from the three window lines (each already at the
// segment's first window pixel); the channels of `filtered` take the value of the form, the
// others the centre's.
template <class T, ZuiMedian::Form F>
void medianRow(T* out, int width, int filtered, const T* l0, const T* l1, const T* l2,
               decltype(distance(T(), T())) t) {
    int x = 0;
    // Every channel's plain median: vectors of pixels at once.
    if constexpr (F == ZuiMedian::Plain)
        if (filtered == 15) {
            if constexpr (ZuiChannel<T>::isFloat) {
                // Each step takes the whole vectors of what the wider one left; the last pixels
                // go one at a time below.
                auto from =
                    [&](int (*step)(float*, int, const float*, const float*, const float*)) {
                        x += step(out + x * 4, width - x, l0 + x * 4, l1 + x * 4, l2 + x * 4);
                    };
#if defined(__GNUC__) && defined(__x86_64__)
                if (zuHaveAvx512()) from(zuiMedianFloatsAvx512);
                if (zuHaveAvx2())
                    from(zuiMedianFloatsAvx2);
                else
#endif
                    from(zuiMedianFloatsVector);
            } else {
                const T* lines[3] = {l0, l1, l2};
                x = medianRows(&out, 1, lines, width);
            }
        }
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
    // The rows of a batch share the sorting of the lines they read (processRows), so even
    // one worker computes many at a time.
    rowsPerFork = maxBatch;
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

void ZuiMedian::processRows(ZuiIBuf* rows, int count, int width, int mask, int share) {
    const ZuiIBuf* w = window(rows[0]);
    const bool together = m_form == Plain && m_bytes != 4 && (mask & m_channelMask & 15) == 15 &&
                          rows[0].colorPtr && w[0].colorPtr && width > 0;
    if (!together) {
        ZuiMLines::processRows(rows, count, width, mask, share);
        return;
    }
    const int o = windowColumn(rows[0]);
    (void)zuiWithChannel(m_bytes, [&](auto tag) {
        typedef decltype(tag) T;
        if constexpr (!ZuiChannel<T>::isFloat) {
            // Window line k of the first row, then the top line of each row after it.
            T* out[maxBatch] = {};
            const T* lines[maxBatch + 2] = {};
            for (int k = 0; k < 2; k++)
                lines[k] = static_cast<const T*>(w[k].colorPtr) + ptrdiff_t(o) * 4;
            for (int i = 0; i < count; i++) {
                out[i] = static_cast<T*>(rows[i].colorPtr);
                lines[i + 2] =
                    static_cast<const T*>(window(rows[i])[2].colorPtr) + ptrdiff_t(o) * 4;
            }
            const int done = medianRows(out, count, lines, width);
            for (int i = 0; i < count && done < width; i++)
                medianRow<T, Plain>(out[i] + done * 4, width - done, 15, lines[i] + done * 4,
                                    lines[i + 1] + done * 4, lines[i + 2] + done * 4, 0);
        }
    });
    // Depth is copied.
    if (mask & ZuiIBuf::Depth)
        for (int i = 0; i < count; i++) {
            const ZuiIBuf* rw = window(rows[i]);
            if (rows[i].depthPtr && rw[1].depthPtr)
                std::memcpy(rows[i].depthPtr, rw[1].depthPtr + o + 1,
                            size_t(width) * sizeof(float));
        }
}

ZUI_CREATOR(Median, ZuiMedian, ZUI_MONADIC_PLUGS, ZUI_MLINES_PLUGS, ZUI_MEDIAN_PLUGS)
