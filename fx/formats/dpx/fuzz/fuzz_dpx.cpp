// libFuzzer target over the DPX reader: header fields in both byte orders, checks and strips.
#include "reader_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readerfuzz::fuzzDpx(data, size);
    return 0;
}
