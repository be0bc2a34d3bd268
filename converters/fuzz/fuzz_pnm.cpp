// libFuzzer target over the portable anymap reader: the six forms, text headers with comments,
// numbers of any length, 16-bit maps, data cut short.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("PBM Reader", data, size);
    return 0;
}
