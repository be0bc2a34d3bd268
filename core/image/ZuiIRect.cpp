// Rectangle arithmetic.
#include "ZuiIRect.h"

#include <algorithm>

// Each operation leaves both rectangles unchanged and returns its result by value; holdout builds
// on intersect to find which axis the other covers.
const ZuiIRect ZuiIRect::nullIRect;

ZuiIRect ZuiIRect::intersect(const ZuiIRect& o) const {
    // Edges are half-open, so rectangles that merely touch share nothing.
    if (isEmpty() || o.isEmpty() || x1 >= o.x2 || x2 <= o.x1 || y1 >= o.y2 || y2 <= o.y1)
        return ZuiIRect();
    return ZuiIRect(std::max(x1, o.x1), std::max(y1, o.y1), std::min(x2, o.x2), std::min(y2, o.y2));
}

ZuiIRect ZuiIRect::unite(const ZuiIRect& o) const {
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    return ZuiIRect(std::min(x1, o.x1), std::min(y1, o.y1), std::max(x2, o.x2), std::max(y2, o.y2));
}

ZuiIRect ZuiIRect::holdout(const ZuiIRect& o) const {
    if (isEmpty() || o.isEmpty()) return *this;
    const ZuiIRect i = intersect(o);
    if (i.isEmpty()) return *this;
    ZuiIRect r = *this;
    // (0,0,10,10) against (0,4,10,20) overlaps in (0,4,10,10), the full width, so only the rows
    // shrink, to 4..10.
    if (i.x1 == x1 && i.x2 == x2) {
        r.y1 = std::max(i.y1, y1);
        r.y2 = std::min(i.y2, y2);
    }
    if (i.y1 == y1 && i.y2 == y2) {
        r.x1 = std::max(i.x1, x1);
        r.x2 = std::min(i.x2, x2);
    }
    return r;
}
