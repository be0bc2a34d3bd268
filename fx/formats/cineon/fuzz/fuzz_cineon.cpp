// libFuzzer target over the Cineon reader: header checks, packings, orientations and strips.
#include "reader_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readerfuzz::fuzzCineon(data, size);
    return 0;
}
