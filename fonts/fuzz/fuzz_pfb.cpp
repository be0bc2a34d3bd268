// libFuzzer target over segmented Type 1 files: the segments, then the text as a font.
#include "type1_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuFuzzType1Segments(data, size);
    return 0;
}
