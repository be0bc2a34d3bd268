// libFuzzer target over the SGI reader: header checks, both byte orders, run-length tables
// and scanlines, verbatim rows and strips reaching past the image.
#include "raw_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rawfuzz::fuzzOne(data, size, 2);
    return 0;
}
