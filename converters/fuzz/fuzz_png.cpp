// libFuzzer target over the PNG reader: chunks, palettes and transparency, narrow samples, gamma, interlacing into the line cache, files cut short.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("PNG Reader", data, size);
    return 0;
}
