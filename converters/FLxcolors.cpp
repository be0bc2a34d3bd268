// The X Window System's colour names (as its colour database lists them, one spelling a
// line, in small letters, sorted) and their opaque colours, compiled in from xcolors.txt
// (the build turns each of its lines into a row of the table) so that reading a file never
// depends on a database being installed. Names are looked up without regard to case.
#include "FLxcolors.h"

#include <cctype>
#include <cstring>

namespace {

struct XColorName {
    const char* name;
    uint8_t red, green, blue;
};

const XColorName kXColors[] = {
#include "FLxcolors.inc"
};

// strcmp of a table name (small letters) against a name in any case.
int compareFolded(const char* table, const char* name) {
    for (;; table++, name++) {
        const int a = static_cast<unsigned char>(*table);
        const int b = std::tolower(static_cast<unsigned char>(*name));
        if (a != b || !a) return a - b;
    }
}

} // namespace

size_t FLxcolorCount() {
    return sizeof kXColors / sizeof kXColors[0];
}

bool FLxcolor(const char* name, uint8_t rgb[3]) {
    size_t lo = 0, hi = FLxcolorCount();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = compareFolded(kXColors[mid].name, name);
        if (c == 0) {
            rgb[0] = kXColors[mid].red, rgb[1] = kXColors[mid].green, rgb[2] = kXColors[mid].blue;
            return true;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}
