// libFuzzer target over the SGI converter reader: both byte orders, verbatim and run-length
// planes, row tables, bad rows, offsets out of order.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("SGI Reader", data, size);
    return 0;
}
