// The integer rectangle of the image core: regions of interest and domains of definition.
// Half-open: x1 <= x < x2, y1 <= y < y2; empty when x1 >= x2 or y1 >= y2. Passed and returned
// by value; the all-zero rectangle stands for "nothing".
#pragma once

struct ZuiIRect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    static const ZuiIRect nullIRect;

    constexpr ZuiIRect() = default;
    constexpr ZuiIRect(int ax1, int ay1, int ax2, int ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}

    bool isEmpty() const { return x1 >= x2 || y1 >= y2; }
    int width() const { return x2 - x1; }
    int height() const { return y2 - y1; }
    bool operator==(const ZuiIRect& o) const {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    }
    bool operator!=(const ZuiIRect& o) const { return !(*this == o); }

    // The common part; the all-zero rectangle when either is empty or they do not overlap.
    ZuiIRect intersect(const ZuiIRect& o) const;
    // The bounding box of both; an empty rectangle gives way to the other as it is.
    ZuiIRect unite(const ZuiIRect& o) const;
    // This rectangle narrowed where the other crosses it completely: to the other's rows when
    // it spans this one's full width, to its columns when it spans the full height.
    ZuiIRect holdout(const ZuiIRect& o) const;
};
