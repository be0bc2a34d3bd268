// libFuzzer target over the DPX reader: header fields in both byte orders, checks and strips.
#include "raw_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rawfuzz::fuzzOne(data, size, 1);
    return 0;
}
