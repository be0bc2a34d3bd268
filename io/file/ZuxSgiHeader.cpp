// Byte order of the SGI header (on the little-endian hosts the system runs on).
#include "ZuxSgiHeader.h"

#include <algorithm>

void ZuxSgiHeader::fix(bool reading) {
    if (reading && littleEndianMark(raw)) {
        std::swap(raw[2], raw[3]);
        return;
    }
    for (int at : {0, 4, 6, 8, 10}) std::reverse(raw + at, raw + at + 2);
    for (int at : {12, 16, 104}) std::reverse(raw + at, raw + at + 4);
}
