// libFuzzer target over the paint stroke's decoder: plain and compressed stroke texts under
// each version's layout, and raw binary forms.
#include "stroke_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    strokefuzz::fuzzOne(data, size);
    return 0;
}
