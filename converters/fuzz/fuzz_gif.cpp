// libFuzzer target over the GIF converter reader: screens with and without maps, extensions,
// several images on one stream, interlaced rows, broken code streams and files cut short.
//
// A GIF's codes can stand for long strings: a 63 KB file may rightly decode to 150 million
// pixels, which takes the instrumented build a minute. Inputs whose images could decode to
// more than two million pixels are passed over, so that every run stays well inside the
// fuzzer's time-out; the reader itself takes any size the native image takes.
#include "converter_fuzz_one.h"

#include <algorithm>

namespace {

// The most pixels the images of the file could decode to: for each image the smaller of its
// size and 16384 for each byte of its code stream (a code has at least 2 bits and gives at
// most 4096 indices). The walk stops where the layout ends, as the reader does.
uint64_t gifPixelBound(const uint8_t* d, size_t n) {
    if (n < 13) return 0;
    size_t at = 13;
    if (d[10] & 0x80) at += size_t(3) << ((d[10] & 7) + 1);
    // Skips sub-blocks up to the empty one, counting their bytes: false when the data ends.
    auto skipBlocks = [&](uint64_t* bytes) {
        while (at < n) {
            const size_t len = d[at++];
            if (len == 0) return true;
            at += len;
            *bytes += len;
        }
        return false;
    };
    uint64_t total = 0;
    while (at < n) {
        const uint8_t kind = d[at++];
        uint64_t bytes = 0;
        if (kind == 0x21) {
            at++; // the label
            if (!skipBlocks(&bytes)) break;
        } else if (kind == 0x2C) {
            if (n - at < 9) break;
            const uint64_t w = d[at + 4] | d[at + 5] << 8, h = d[at + 6] | d[at + 7] << 8;
            const uint8_t flags = d[at + 8];
            at += 9;
            if (flags & 0x80) at += size_t(3) << ((flags & 7) + 1);
            at++; // the code size
            const bool whole = skipBlocks(&bytes);
            total += std::min(w * h, bytes * 16384);
            if (!whole) break;
        } else {
            break;
        }
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gifPixelBound(data, size) > zuxtfuzz::kMostPixels) return 0;
    zuxtfuzz::fuzzReader("GIF Reader", data, size);
    return 0;
}
