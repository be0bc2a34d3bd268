// libFuzzer target over the Cineon converter reader: header checks, the eight orientations,
// one channel running across lines, transposed tiles, files cut short.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("CIN Reader", data, size);
    return 0;
}
