// Time ranges: the hull of two ranges, with or without open ends giving way; and the texts
// that stand for open ends, kept as settings for the user interface.
#include "ZuiTimeRange.h"

#include "ZuiGlobals.h"

const ZuiTimeRange ZuiTimeRange::nullTimeRange(0.0f, 0.0f);
const ZuiTimeRange ZuiTimeRange::infiniteTimeRange;

ZuiTimeRange ZuiTimeRange::unite(const ZuiTimeRange& other) const {
    if (isNull()) return other;
    if (other.isNull()) return *this;
    return ZuiTimeRange(start < other.start ? start : other.start,
                        end > other.end ? end : other.end);
}

ZuiTimeRange ZuiTimeRange::combine(const ZuiTimeRange& other) const {
    if (isNull()) return other;
    if (other.isNull()) return *this;
    float e, s;
    if (isOInfinite())
        e = other.end;
    else if (other.isOInfinite())
        e = end;
    else
        e = end > other.end ? end : other.end;
    if (isIInfinite())
        s = other.start;
    else if (other.isIInfinite())
        s = start;
    else
        s = start < other.start ? start : other.start;
    return ZuiTimeRange(s, e);
}

namespace {

struct Loader {
    Loader() {
        ZuiGlobals::def(ZuiName("timeRange.infiniteOPoint"), "inf", ZuiPlug::StringType);
        ZuiGlobals::def(ZuiName("timeRange.infiniteIPoint"), "-inf", ZuiPlug::StringType);
    }
} loader;

} // namespace
