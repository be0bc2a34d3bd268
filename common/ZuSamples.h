// Sample conversions at the file boundary that the readers of every library share (the
// translators of libzufx, the converters of libzuxt): bit fields of any width taken to 8
// bits. Header only: libzucc and libzuio both see this folder.
#pragma once

#include <cstdint>

// A field of `bits` bits (1 to 32) as an 8-bit sample. A narrower field is widened by
// repeating its bits below themselves, so that 0 stays 0, its largest value becomes 255 and
// the steps between stay even (a 5-bit v gives v << 3 | v >> 2, a 6-bit v gives
// v << 2 | v >> 4): the rule of the readers of other programs. A wider field is scaled to
// 0..255 and rounded. Bits of v above the field are ignored.
inline uint8_t zuWidenTo8(uint32_t v, int bits) {
    if (bits <= 0) return 0;
    const uint64_t top = bits >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << bits) - 1;
    v &= uint32_t(top);
    if (bits >= 8) return uint8_t((uint64_t(v) * 255 + top / 2) / top);
    uint32_t out = 0;
    for (int shift = 8 - bits; shift > -bits; shift -= bits) out |= shift >= 0 ? v << shift : v >> -shift;
    return uint8_t(out);
}
