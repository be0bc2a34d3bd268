// libFuzzer target over the DLI reader: stamp headers and cut rows.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("DLI Reader", data, size);
    return 0;
}
