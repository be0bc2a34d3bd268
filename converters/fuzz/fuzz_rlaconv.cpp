// libFuzzer target over the RLA converter reader: headers, windows, row tables in any order,
// records of every channel kind and depth, 3D Studio MAX depth, files cut short.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("RLA Reader", data, size);
    return 0;
}
