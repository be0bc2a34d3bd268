// libFuzzer target over the Cineon reader: header checks, packings, orientations and strips.
#include "raw_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rawfuzz::fuzzOne(data, size, 0);
    return 0;
}
