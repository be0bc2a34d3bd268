// libFuzzer target over the Alias depth reader: headers and rows of floats, files cut short.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("ALIAS Z Reader", data, size);
    return 0;
}
