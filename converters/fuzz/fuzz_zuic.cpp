// libFuzzer target over the ZUIC reader: header fields, both row layouts, short files.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("ZUIC Reader", data, size);
    return 0;
}
