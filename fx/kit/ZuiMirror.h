// What the mirror operators share: rectangles mirrored about the middle of the frame, and
// the in-place reversal of a strip's pixels along a row or of its rows.
#pragma once

#include "ZuiIRect.h"
#include "ZuiStrip.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

// The edge that `v` becomes in a frame `size` long, size - v, held to the integers: a box
// reaching to the ends of the integers (a domain set by hand) stays a box.
inline int zuiMirrorEdge(int size, int v) {
    const int64_t e = int64_t(size) - v;
    return int(std::min<int64_t>(std::max<int64_t>(e, INT_MIN), INT_MAX));
}

// A half-open rectangle mirrored left to right in a frame w wide: (w - x2, y1, w - x1, y2).
inline ZuiIRect zuiMirrorColumns(const ZuiIRect& r, int w) {
    return ZuiIRect(zuiMirrorEdge(w, r.x2), r.y1, zuiMirrorEdge(w, r.x1), r.y2);
}
// The same top to bottom in a frame h high: (x1, h - y2, x2, h - y1).
inline ZuiIRect zuiMirrorRows(const ZuiIRect& r, int h) {
    return ZuiIRect(r.x1, zuiMirrorEdge(h, r.y2), r.x2, zuiMirrorEdge(h, r.y1));
}

// Reverses the order of the pixels of every row of a view in place: pixel k trades places
// with pixel w - 1 - k, the colour plane and the depth plane as the view has them.
template <class View> void zuiReverseColumns(const View& v) {
    typedef typename View::Channel T;
    constexpr int N = View::channels;
    const int w = v.width();
    for (int y = v.y1(); y < v.y2(); y++) {
        if (T* row = v.row(y))
            for (T *a = row, *b = row + ptrdiff_t(w - 1) * N; a < b; a += N, b -= N)
                std::swap_ranges(a, a + N, b);
        if (float* z = v.depthRow(y)) std::reverse(z, z + w);
    }
}

// Reverses the order of the rows of a strip in place: row i trades places with row n - 1 - i
// (the middle row of an odd strip stays). Whole rows are moved, at any depth. Only the pairs
// `first` to `end` - 1 (of the n / 2 pairs, counted from the outermost) when given, so that
// workers can share the pairs.
inline void zuiReverseRows(const ZuiStrip& s, int first = 0, int end = -1) {
    const int n = s.height();
    if (n < 2 || s.width() <= 0) return;
    const size_t colorBytes = size_t(s.width()) * 4 * size_t(zuiChannelSize(s.bytes));
    const size_t depthFloats = size_t(s.width());
    if (end < 0 || end > n / 2) end = n / 2;
    for (int i = std::max(first, 0); i < end; i++) {
        const int a = s.rect.y1 + i, b = s.rect.y2 - 1 - i;
        if (s.buf.colorPtr) {
            char* ra = static_cast<char*>(s.colorRow(a));
            std::swap_ranges(ra, ra + colorBytes, static_cast<char*>(s.colorRow(b)));
        }
        if (s.buf.depthPtr) {
            float* za = s.depthRow(a);
            std::swap_ranges(za, za + depthFloats, s.depthRow(b));
        }
    }
}
