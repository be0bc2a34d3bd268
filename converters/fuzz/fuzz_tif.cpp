// libFuzzer target over the TIFF reader: libtiff's decoding over the converter's file, the
// tag checks, sample layouts, planes, tiles and orientations.
//
// A TIFF's codecs can stand for many pixels: a 15 KB file of CCITT Group 4 rightly holds a
// blank page of 24592 x 16392 pixels, which the instrumented build takes longer than the
// fuzzer's time-out to convert and read back. Inputs whose first image is larger than two
// million pixels are passed over, so that every run stays well inside the time-out; the
// reader itself takes any size the native image takes, and the unit tests replay the kept
// inputs, those with huge headers among them, without this bound.
#include "converter_fuzz_one.h"

#include <algorithm>

namespace {

// The width times the height that the first directory of a classic or big TIFF gives (the
// largest, should a tag come twice); 0 when the layout ends first or holds neither.
uint64_t tiffPixels(const uint8_t* d, size_t n) {
    if (n < 8) return 0;
    const bool little = d[0] == 'I' && d[1] == 'I';
    if (!little && !(d[0] == 'M' && d[1] == 'M')) return 0;
    auto get = [&](size_t at, int bytes) {
        uint64_t v = 0;
        for (int k = 0; k < bytes; k++) {
            const uint64_t b = d[at + size_t(k)];
            v |= little ? b << (8 * k) : b << (8 * (bytes - 1 - k));
        }
        return v;
    };
    const uint64_t magic = get(2, 2);
    const bool big = magic == 43;
    if (magic != 42 && !big) return 0;
    if (big && n < 16) return 0;
    const uint64_t first = big ? get(8, 8) : get(4, 4);
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, valueAt = big ? 12 : 8;
    if (first >= n || n - first < uint64_t(countBytes)) return 0;
    const uint64_t entries = get(size_t(first), countBytes);
    uint64_t width = 0, height = 0;
    for (uint64_t i = 0; i < entries; i++) {
        const uint64_t at = first + uint64_t(countBytes) + i * uint64_t(entryBytes);
        if (at >= n || n - at < uint64_t(entryBytes)) break;
        const uint64_t tag = get(size_t(at), 2), type = get(size_t(at) + 2, 2);
        if (tag != 256 && tag != 257) continue;
        // SHORT, LONG or LONG8, the first value inline.
        const int size = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        if (size == 0) continue;
        const uint64_t v = get(size_t(at) + size_t(valueAt), size);
        (tag == 256 ? width : height) = std::max(tag == 256 ? width : height, v);
    }
    if (width != 0 && height > UINT64_MAX / width) return UINT64_MAX;
    return width * height;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (tiffPixels(data, size) > zuxtfuzz::kMostPixels) return 0;
    zuxtfuzz::fuzzReader("TIFF Reader", data, size);
    return 0;
}
