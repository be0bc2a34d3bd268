// Rectangles printed as (x1, y1, x2, y2) in the tests' failure messages.
#pragma once

#include "ZuiIRect.h"

#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const ZuiIRect& r) {
    return os << "(" << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2 << ")";
}
