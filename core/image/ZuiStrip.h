// Strips as operators see them, and the split of one strip over the fork-join pool.
//
// A strip is a ZuiIBuf together with the rectangle of image pixels its rows cover: the
// descriptor's pointers address the rectangle's first pixel (x1, y1), and every colour row
// holds the rectangle's width in pixels, then the descriptor's row skip. The descriptor does
// not hold its width, so code that walks a descriptor alone has to work out row addresses
// by hand; the views below do it once:
//  - ZuiStrip carries the descriptor, its rectangle and its depth (known at run time): the
//    row step, the row address, a sub-rectangle and the part inside a domain of definition
//    (sub), the same pixels numbered from another origin (moved), filling, and the dispatch
//    to a typed view (withView);
//  - ZuiStripView<T> is the typed view that pixel loops use, over channels of type T
//    (uint8_t, uint16_t or float): row(y) is the first pixel of image row y, pixel(x, y)
//    any pixel, depthRow(y) the depth values; sub narrows it like ZuiStrip::sub.
//    ZuiStripView<T, N> views rows of N-channel pixels, the packed layouts of file formats.
// A sub-rectangle shares the strip's memory: its pointers move to its first pixel and its
// row skips grow by the columns left out, so it is a valid descriptor to fill or to hand to
// an input.
//
// zuiForkStrip runs a function on every worker's share of a strip, in place; the call
// returns when every share is done. The function runs on worker threads: it reads only what
// the caller prepared (descriptor, rectangles, parameters copied out of plugs) and writes
// only its own share. A strip goes to as many workers as its pixels are worth
// (ZuiThread::m_workersFor), so a small strip runs whole on the calling thread and wakes no
// worker; it is cut into a few shares per worker, taken by whichever workers run
// (ZuiThread::m_forkShares). Shares differ only in where they cut, so the result does not
// depend on the worker count.
#pragma once

#include "ZuiBPixel.h"
#include "ZuiIBuf.h"
#include "ZuiIRect.h"
#include "ZuiPixels.h"
#include "ZuiThread.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

template <class T, int N = 4> class ZuiStripView;

class ZuiStrip {
public:
    ZuiIBuf buf;   // its pointers address rect's first pixel
    ZuiIRect rect; // the image pixels the rows cover
    int bytes = 0; // the depth: 1, 2 or 4 bytes per channel

    ZuiStrip() = default;
    ZuiStrip(const ZuiIBuf& b, const ZuiIRect& r, int depth) : buf(b), rect(r), bytes(depth) {}
    // The strip of a request: the descriptor's rows, `width` columns from column x1 (the
    // region of interest's x1 and width).
    static ZuiStrip ofRequest(const ZuiIBuf& b, int x1, int width, int bytes) {
        return ZuiStrip(b, ZuiIRect(x1, b.firstRow, x1 + width, b.firstRow + b.rowCount), bytes);
    }

    int width() const { return rect.width(); }
    int height() const { return rect.height(); }
    // Whether there is nothing to work on: no rows, no columns or no memory.
    bool isEmpty() const {
        return (!buf.colorPtr && !buf.depthPtr) || width() <= 0 || buf.rowCount <= 0;
    }

    // Channel elements from one colour row to the next, floats from one depth row to the next.
    ptrdiff_t colorStep() const { return ptrdiff_t(width()) * 4 + buf.colorSkip; }
    ptrdiff_t depthStep() const { return ptrdiff_t(width()) + buf.depthSkip; }
    // The first colour pixel of image row y, null without colour memory (likewise depth).
    void* colorRow(int y) const {
        return buf.colorPtr ? static_cast<char*>(buf.colorPtr) +
                                  colorStep() * (y - rect.y1) * zuiChannelSize(bytes)
                            : nullptr;
    }
    float* depthRow(int y) const {
        return buf.depthPtr ? buf.depthPtr + depthStep() * (y - rect.y1) : nullptr;
    }

    // The part of the strip inside r: a sub-rectangle, or the part inside a domain of
    // definition. When nothing of the strip lies inside r the answer is empty (no rows or no
    // columns), placed where r's edges fall when clamped to the strip.
    ZuiStrip sub(const ZuiIRect& r) const {
        ZuiStrip s = *this;
        narrow(s.buf, s.rect, r, zuiChannelSize(bytes), 4);
        return s;
    }
    // The rows y1 to y2 (clamped to the strip), every column; the columns x1 to x2, every row.
    ZuiStrip rows(int y1, int y2) const { return sub(ZuiIRect(rect.x1, y1, rect.x2, y2)); }
    ZuiStrip columns(int x1, int x2) const { return sub(ZuiIRect(x1, rect.y1, x2, rect.y2)); }
    // The same pixels numbered from another origin: (x, y) becomes (x + dx, y + dy).
    ZuiStrip moved(int dx, int dy) const {
        ZuiStrip s = *this;
        s.rect = ZuiIRect(rect.x1 + dx, rect.y1 + dy, rect.x2 + dx, rect.y2 + dy);
        s.buf.firstRow += dy;
        return s;
    }

    // Writes p into the channels of `mask` of every pixel (ZuiIBuf::fill): -1 for an
    // unknown depth.
    int fill(const ZuiBPixel& p, int mask) const {
        ZuiIBuf b = buf;
        return b.fill(width(), bytes, p, mask);
    }
    // Fills the pixels outside `keep` so: the rows above and below it, then the columns left
    // and right of it in its rows. -1 for an unknown depth.
    int fillOutside(const ZuiIRect& keep, const ZuiBPixel& p, int mask) const;

    // The typed view of a strip whose depth is T's.
    template <class T> ZuiStripView<T> view() const { return ZuiStripView<T>(buf, rect); }
    // Calls fn(view) with the typed view of the strip's depth. False, without calling fn,
    // for an unknown depth.
    template <class F> [[nodiscard]] bool withView(F&& fn) const {
        return zuiWithChannel(bytes, [&](auto tag) { fn(view<decltype(tag)>()); });
    }

    // The row arithmetic of every view: narrows (b, r) to the part inside `keep`, for
    // channels of `size` bytes and colour pixels of `channels` channels.
    static void narrow(ZuiIBuf& b, ZuiIRect& r, const ZuiIRect& keep, int size, int channels);
};

template <class T, int N> class ZuiStripView {
public:
    typedef T Channel;
    static constexpr int channels = N;

    ZuiStripView() = default;
    // A view of a descriptor whose pointers address the first pixel of `rect`.
    ZuiStripView(const ZuiIBuf& b, const ZuiIRect& r) : m_buf(b), m_rect(r) {}

    const ZuiIRect& rect() const { return m_rect; }
    int x1() const { return m_rect.x1; }
    int y1() const { return m_rect.y1; }
    int x2() const { return m_rect.x2; }
    int y2() const { return m_rect.y2; }
    int width() const { return m_rect.width(); }
    int height() const { return m_rect.height(); }
    bool hasColor() const { return m_buf.colorPtr != nullptr; }
    bool hasDepth() const { return m_buf.depthPtr != nullptr; }
    // The descriptor of the view (its pointers at the first pixel, its skips, its rows).
    const ZuiIBuf& buf() const { return m_buf; }

    // Channel elements from one colour row to the next, floats from one depth row to the next.
    ptrdiff_t colorStep() const { return ptrdiff_t(width()) * N + m_buf.colorSkip; }
    ptrdiff_t depthStep() const { return ptrdiff_t(width()) + m_buf.depthSkip; }
    // The first pixel of image row y; null without colour memory.
    T* row(int y) const {
        return m_buf.colorPtr ? static_cast<T*>(m_buf.colorPtr) + colorStep() * (y - m_rect.y1)
                              : nullptr;
    }
    // Pixel (x, y): its N channels (internal order alpha, blue, green, red when N is 4).
    T* pixel(int x, int y) const { return row(y) + ptrdiff_t(x - m_rect.x1) * N; }
    // The first depth value of image row y; null without depth memory.
    float* depthRow(int y) const {
        return m_buf.depthPtr ? m_buf.depthPtr + depthStep() * (y - m_rect.y1) : nullptr;
    }
    float* depth(int x, int y) const { return depthRow(y) + (x - m_rect.x1); }

    // The part inside r (ZuiStrip::sub).
    ZuiStripView sub(const ZuiIRect& r) const {
        ZuiStripView v = *this;
        ZuiStrip::narrow(v.m_buf, v.m_rect, r, int(sizeof(T)), N);
        return v;
    }

private:
    ZuiIBuf m_buf;
    ZuiIRect m_rect;
};

// The workers a strip of `rows` rows of `width` pixels is worth: its colour (at `bytes` per
// channel) and depth memory, each byte counted `cost` times, shared by m_workersFor, and no
// more workers than the split has rows or columns to give.
inline unsigned zuiStripWorkers(const ZuiIBuf& buf, int width, int rows, int bytes, int split,
                                double cost) {
    const double row = (buf.colorPtr ? 4.0 * zuiChannelSize(bytes) : 0.0) +
                       (buf.depthPtr ? double(sizeof(float)) : 0.0);
    unsigned n = ZuiThread::m_workersFor(row * width * rows * cost);
    const int most = split == ZuiIBuf::SplitRows      ? rows
                     : split == ZuiIBuf::SplitColumns ? width
                                                      : std::max(rows, width);
    return most < 1 ? 1u : std::min(n, unsigned(most));
}

// Calls fn(share, rect) on every non-empty share of `buf`, whose pixels cover `rect`
// (rect's width is the strip's width; its rows are the strip's rows), on the workers.
// `split` is a ZuiIBuf::Split: by rows (by columns when the strip has fewer rows than
// workers), always by rows, or always by columns. `cost` weighs the work per byte of the
// strip for the choice of the worker count (zuiStripWorkers).
template <class F>
void zuiForkStrip(const ZuiIBuf& buf, const ZuiIRect& rect, int bytes, F&& fn,
                  int split = ZuiIBuf::SplitAuto, double cost = 1) {
    typedef std::remove_reference_t<F> Fn;
    struct Job {
        const ZuiIBuf* buf;
        ZuiIRect rect;
        int bytes;
        int mode;
        Fn* fn;
    } job{&buf, rect, bytes, split, &fn};
    const int rows = std::min(buf.rowCount, rect.height()), width = rect.width();
    const unsigned workers = zuiStripWorkers(buf, width, rows, bytes, split, cost);
    // Cut into a few shares per worker, taken by whichever workers run: by rows when there
    // are rows for every worker, else by columns, unless the split says which.
    if (split == ZuiIBuf::SplitAuto)
        job.mode = rows >= int(workers) ? ZuiIBuf::SplitRows : ZuiIBuf::SplitColumns;
    const int pieces = job.mode == ZuiIBuf::SplitRows ? rows : width;
    ZuiThread::m_forkShares(
        [](ZuiThread* self, void* arg) {
            const Job* j = static_cast<const Job*>(arg);
            ZuiIBuf share;
            ZuiIRect r = j->rect;
            j->buf->threadIBuf(share, r, j->bytes, int(self->index), int(self->count), j->mode);
            if (share.rowCount > 0 && r.x2 > r.x1) (*j->fn)(share, r);
        },
        &job, ZuiThread::m_sharesFor(workers, unsigned(std::max(pieces, 1))), workers);
}

// The same over a ZuiStrip: fn(share) with each worker's share as a ZuiStrip.
template <class F>
void zuiForkStrip(const ZuiStrip& s, F&& fn, int split = ZuiIBuf::SplitAuto, double cost = 1) {
    const int bytes = s.bytes;
    zuiForkStrip(
        s.buf, s.rect, bytes,
        [&](const ZuiIBuf& share, const ZuiIRect& r) { fn(ZuiStrip(share, r, bytes)); }, split,
        cost);
}

// The pixel loop of one share, with the channel type T of the strip: fn(view), or, for a
// loop written on the descriptor, fn(tag, share, rect), where tag is a T value that only
// carries the type.
template <class T, class F> void zuiRunPixels(F& fn, const ZuiIBuf& share, const ZuiIRect& r) {
    if constexpr (std::is_invocable_v<F&, ZuiStripView<T>>)
        fn(ZuiStripView<T>(share, r));
    else
        fn(T(), share, r);
}

// zuiForkStrip with the channel type dispatched once per share (zuiRunPixels), split as
// `split` says. False, with nothing done, for a strip of an unknown depth.
template <class F>
bool zuiForkPixels(const ZuiStrip& s, F&& fn, int split = ZuiIBuf::SplitAuto, double cost = 1) {
    const int bytes = s.bytes;
    if (!zuiIsDepth(bytes)) return false;
    zuiForkStrip(
        s.buf, s.rect, bytes,
        [&](const ZuiIBuf& share, const ZuiIRect& r) {
            (void)zuiWithChannel(bytes,
                                 [&](auto tag) { zuiRunPixels<decltype(tag)>(fn, share, r); });
        },
        split, cost);
    return true;
}
