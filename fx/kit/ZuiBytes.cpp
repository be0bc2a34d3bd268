// The depth converter: the choice between pass-through and conversion at each identity
// computation, the rows asked of the input, and the conversion kernels, one template over the
// source and destination channel types.
#include "ZuiBytes.h"

#include "ZuiClassName.h"
#include "ZuiMemPool.h"
#include "ZuiPixels.h"
#include "ZuiThread.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// ZuiF2Bn and ZuiF2Sn without branches, so that rows vectorise: the same v * full + 0.5
// truncated, 0 at or below 0 (and for NaN), full at or above 1.
template <class D> inline D fromUnit(float v) {
    const float full = ZuiChannel<D>::full;
    float t = v * full + 0.5f;
    t = t > 0.0f ? t : 0.0f;
    t = t < full ? t : full;
    return D(t);
}

// One channel value from depth S to depth D (never the same depth).
template <class S, class D> inline D convertValue(S v) {
    if constexpr (sizeof(D) == 1) {
        if constexpr (sizeof(S) == 2)
            return D(v >> 8); // the high byte
        else
            return fromUnit<D>(v);
    } else if constexpr (sizeof(D) == 2) {
        if constexpr (sizeof(S) == 1)
            return D(v * 257); // the byte in both bytes
        else
            return fromUnit<D>(v);
    } else {
        // A division of two exact floats is correctly rounded: the same float as the quotient
        // worked out in any wider precision.
        return float(v) / ZuiChannel<S>::full;
    }
}

// Converts the channels of CH of `rows` rows of `w` pixels. Widening walks backwards, from
// the last row and the last pixel, reading a whole source pixel before writing the
// destination pixel that covers it, so the source may lie at the start of each destination
// row. Narrowing reads separate memory and walks forwards.
template <class S, class D, int CH>
void convertRows(const ZuiIBuf& src, const ZuiIBuf& dst, int w, int rows) {
    const ptrdiff_t sStep = ptrdiff_t(w) * 4 + src.colorSkip;
    const ptrdiff_t dStep = ptrdiff_t(w) * 4 + dst.colorSkip;
    const S* s0 = static_cast<const S*>(src.colorPtr);
    D* d0 = static_cast<D*>(dst.colorPtr);
    if constexpr (sizeof(D) > sizeof(S)) {
        for (int y = rows - 1; y >= 0; y--) {
            const S* s = s0 + sStep * y;
            D* d = d0 + dStep * y;
            for (ptrdiff_t x = ptrdiff_t(w) - 1; x >= 0; x--) {
                S v[4];
                for (int c = 0; c < 4; c++)
                    if (CH & (1 << c)) v[c] = s[x * 4 + c];
                for (int c = 3; c >= 0; c--)
                    if (CH & (1 << c)) d[x * 4 + c] = convertValue<S, D>(v[c]);
            }
        }
    } else {
        // Separate memory: the compiler may vectorise the row.
        for (int y = 0; y < rows; y++) {
            const S* __restrict s = s0 + sStep * y;
            D* __restrict d = d0 + dStep * y;
            for (ptrdiff_t x = 0; x < w; x++)
                for (int c = 0; c < 4; c++)
                    if (CH & (1 << c)) d[x * 4 + c] = convertValue<S, D>(s[x * 4 + c]);
        }
    }
}

// The loop of a channel set: alpha, grey, grey and alpha, colour, else all four.
template <class S, class D>
void convertChannels(const ZuiIBuf& src, const ZuiIBuf& dst, int w, int rows, int ch) {
    switch (ch) {
    case ZuiIBuf::Alpha:
        convertRows<S, D, ZuiIBuf::Alpha>(src, dst, w, rows);
        break;
    case ZuiIBuf::Green:
        convertRows<S, D, ZuiIBuf::Green>(src, dst, w, rows);
        break;
    case ZuiIBuf::Green | ZuiIBuf::Alpha:
        convertRows<S, D, ZuiIBuf::Green | ZuiIBuf::Alpha>(src, dst, w, rows);
        break;
    case ZuiIBuf::RGB:
        convertRows<S, D, ZuiIBuf::RGB>(src, dst, w, rows);
        break;
    default:
        convertRows<S, D, ZuiIBuf::RGBA>(src, dst, w, rows);
        break;
    }
}

// One strip, on the calling thread; the depths dispatched once.
void convertStrip(const ZuiIBuf& src, int inB, const ZuiIBuf& dst, int outB, int w, int ch) {
    if (!dst.colorPtr || !src.colorPtr || !ch || dst.rowCount < 1 || w < 1) return;
    (void)zuiWithChannel(inB, [&](auto s) {
        (void)zuiWithChannel(outB, [&](auto d) {
            typedef decltype(s) S;
            typedef decltype(d) D;
            if constexpr (!std::is_same_v<S, D>)
                convertChannels<S, D>(src, dst, w, dst.rowCount, ch);
        });
    });
}

// What the workers of a threaded conversion share, read only.
struct ConvertJob {
    ZuiIBuf src, dst;
    int w, inB, outB, ch;
};

void convertShare(ZuiThread* self, void* arg) {
    const ConvertJob* j = static_cast<const ConvertJob*>(arg);
    // Both descriptors split by rows alike, each at its own depth, so a worker's source and
    // destination cover the same rows.
    const ZuiIRect whole(0, j->dst.firstRow, j->w, j->dst.firstRow + j->dst.rowCount);
    ZuiIBuf src, dst;
    ZuiIRect sr = whole, dr = whole;
    j->src.threadIBuf(src, sr, j->inB, int(self->index), int(self->count), 2);
    j->dst.threadIBuf(dst, dr, j->outB, int(self->index), int(self->count), 2);
    if (dst.rowCount < 1 || dr.width() < 1) return;
    convertStrip(src, j->inB, dst, j->outB, dr.width(), j->ch);
}

} // namespace

ZUI_DEFINE_NODE_CLASS(ZuiBytes, "Bytes", ZuiShortcut);

ZuiBytes::ZuiBytes() {
    addPlugs();
    ZuiIPlug* out = m_out;
    // The request and the answer are the node's own in both modes, so that every strip goes
    // through the mode the identity chose, even for a consumer that did not read the
    // identity first: a pass-through hands the caller's descriptor on unchanged.
    lockPlugs({out->cacheId(), out->bytes(), out->oBuf(), m_scIn->iBuf()});
    out->connect(m_scIn);
    out->cacheId()->addDependencies({m_scIn->cacheId(), m_scIn->bytes()});
    out->bytes()->addDependency(getOutBytes());
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId()});
}

ZuiBytes::~ZuiBytes() {}

int ZuiBytes::validateShortcut(ZuiShortcut* f) {
    if (ZuiShortcut::validateShortcut(f)) return 1;
    return f && dynamic_cast<ZuiBytes*>(f) ? 0 : 1;
}

int ZuiBytes::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    if (p == out->bytes())
        p->set(depthCode(getOutBytes()->asInt()));
    else if (p == out->cacheId())
        p->set(computeIdentity());
    else if (p == out->oBuf())
        p->set(static_cast<void*>(evalOBuf()));
    return ZuiShortcut::eval(p);
}

ZuiName ZuiBytes::computeIdentity() {
    ZuiIPlug* e = getEffectiveInput();
    const ZuiName id = e->getCacheId();
    const int inB = e->getBytes(), outB = m_out->getBytes();
    m_converting = inB != outB;
    // Named by the depth as computed, not the argument as given (an expression of the input's).
    return m_converting ? makeIdentity("%s(%s,%d)", className().text(), id.text(), outB) : id;
}

ZuiIBuf* ZuiBytes::evalOBuf() {
    m_out->cacheId()->asVoid();
    ZuiIBuf* request = m_out->getIBuf();
    if (checkInterrupt() || !request) return nullptr;
    if (!m_converting) {
        // The input fills the caller's rows itself.
        m_scIn->iBuf()->set(static_cast<void*>(request));
        return m_scIn->getOBuf();
    }
    const int inB = m_scIn->getBytes(), outB = m_out->getBytes();
    if (!zuiCheckDepth(this, inB)) return nullptr;
    const int w = m_out->getRoiWidth();
    const int ch = m_out->getMask() & m_in->getActive() & ZuiIBuf::RGBA;

    // The input writes depth straight into the caller's buffer.
    m_request = *request;
    void* temp = nullptr;
    if (outB >= inB) {
        // Each input row starts where the caller's row starts and fills its first inB/outB.
        m_request.colorSkip =
            outB * request->colorSkip / inB + ptrdiff_t(outB / inB - 1) * 4 * ptrdiff_t(w);
    } else {
        if (request->colorPtr && ch && w > 0 && request->rowCount > 0)
            temp = ZuiMemPool::t_malloc(size_t(w) * size_t(request->rowCount) * size_t(inB) * 4);
        m_request.colorPtr = temp;
        m_request.colorSkip = 0;
    }
    m_scIn->iBuf()->set(static_cast<void*>(&m_request));
    if (!m_scIn->getOBuf()) {
        if (temp) ZuiMemPool::t_free(temp);
        setInterrupt();
        return nullptr;
    }
    convert(m_request, inB, *request, outB, w, ch, m_threading);
    if (temp) ZuiMemPool::t_free(temp);
    return request;
}

void ZuiBytes::convert(const ZuiIBuf& src, int inB, const ZuiIBuf& dst, int outB, int w, int ch,
                       bool threaded) {
    if (!dst.colorPtr || !src.colorPtr || !ch || dst.rowCount < 1 || w < 1) return;
    if (!threaded) {
        convertStrip(src, inB, dst, outB, w, ch);
        return;
    }
    // Worth as many workers as the bytes read and written repay, in shares of whole rows.
    ConvertJob job{src, dst, w, inB, outB, ch};
    const double work = double(w) * 4 * double(inB + outB) * double(dst.rowCount);
    const unsigned rows = unsigned(dst.rowCount);
    const unsigned workers = std::min(ZuiThread::m_workersFor(work), rows);
    ZuiThread::m_forkShares(convertShare, &job, ZuiThread::m_sharesFor(workers, rows), workers);
}

// ---------------------------------------------------------------------------------------
// Script function

// A null text (the literal 0 of a saved statement) sets 0, which stands for 8-bit.
ZUI_CREATOR(Bytes, ZuiBytes, ZUI_MONADIC_PLUGS, ZUI_BYTES_PLUGS)
