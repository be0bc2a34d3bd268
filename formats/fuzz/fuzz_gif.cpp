// libFuzzer target over the GIF converter reader: screens with and without maps, extensions,
// several images on one stream, interlaced rows, broken code streams and files cut short.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("GIF Reader", data, size);
    return 0;
}
