// libFuzzer target over the Alias pix reader: headers, 24 and 8-bit packets, counts past the row, files cut short.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("ALIAS Reader", data, size);
    return 0;
}
