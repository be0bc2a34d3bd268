// libFuzzer target over the BMP reader: both header forms, colour tables, run-length escapes,
// bit fields, top-down rows, files cut short.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("BMP Reader", data, size);
    return 0;
}
