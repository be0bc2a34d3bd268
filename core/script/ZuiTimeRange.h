// The frame range of an image or a clip: two floats, start and end, half-open, so frames 1 to
// 50 are (1, 51). Either end may be open; an open end is a fixed large value (at or beyond
// -1e7 or 1e7), not a flag. Every image plug carries one; the retiming stage and the
// operators that join clips combine them.
#pragma once

class ZuiTimeRange {
public:
    static constexpr float infiniteStart = -1e7f, infiniteEnd = 1e7f;

    float start, end;

    // The empty range (0, 0) and the range open at both ends.
    static const ZuiTimeRange nullTimeRange;
    static const ZuiTimeRange infiniteTimeRange;

    // Open at both ends.
    constexpr ZuiTimeRange() : start(infiniteStart), end(infiniteEnd) {}
    // The smaller of a and b starts the range, the larger ends it.
    constexpr ZuiTimeRange(float a, float b) : start(b < a ? b : a), end(b < a ? a : b) {}

    bool operator==(const ZuiTimeRange& o) const { return start == o.start && end == o.end; }
    bool operator!=(const ZuiTimeRange& o) const { return !(*this == o); }

    int isNull() const { return end <= start; }
    int isIInfinite() const { return start <= infiniteStart; }
    int isOInfinite() const { return end >= infiniteEnd; }
    int isInfinite() const { return isIInfinite() || isOInfinite(); }

    // The hull of both ranges; an empty range gives way to the other.
    ZuiTimeRange unite(const ZuiTimeRange& other) const;
    // The hull of both ranges in which an open end gives way to the other range's end, so
    // the finite ends of either range are kept.
    ZuiTimeRange combine(const ZuiTimeRange& other) const;
};
