// The split of one strip of rows over the fork-join pool. Every worker takes its share with
// ZuiIBuf::threadIBuf (rows, or columns when the strip has fewer rows than there are workers)
// and runs the same function on it, in place; the call returns when every share is done.
// The function runs on worker threads: it reads only what the caller prepared (descriptor,
// rectangles, parameters copied out of plugs) and writes only its own share.
#pragma once

#include "ZuiIBuf.h"
#include "ZuiIRect.h"
#include "ZuiThread.h"

#include <type_traits>

// Calls fn(share, rect) on every worker that gets a non-empty share of `buf`, whose pixels
// cover `rect` (rect's width is the strip's width; its rows are the strip's rows).
template <class F> void zuiForkStrip(const ZuiIBuf& buf, const ZuiIRect& rect, int bytes, F&& fn) {
    typedef std::remove_reference_t<F> Fn;
    struct Job {
        const ZuiIBuf* buf;
        ZuiIRect rect;
        int bytes;
        Fn* fn;
    } job{&buf, rect, bytes, &fn};
    ZuiThread::m_fork(
        [](ZuiThread* self, void* arg) {
            const Job* j = static_cast<const Job*>(arg);
            ZuiIBuf share;
            ZuiIRect r = j->rect;
            j->buf->threadIBuf(share, r, j->bytes, int(self->index), int(self->count), 0);
            if (share.rowCount > 0 && r.x2 > r.x1) (*j->fn)(share, r);
        },
        &job);
}
