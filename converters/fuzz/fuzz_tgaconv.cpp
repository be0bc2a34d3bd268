// libFuzzer target over the TGA converter reader: colour maps of every entry size, 15 to 32-bit
// pixels, run-length packets across rows, mirrored and top-first rows, files cut short.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("TGA Reader", data, size);
    return 0;
}
