// libFuzzer target over the SGI reader: header checks, both byte orders, run-length tables
// and scanlines, verbatim rows and strips reaching past the image.
#include "reader_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readerfuzz::fuzzSgi(data, size);
    return 0;
}
