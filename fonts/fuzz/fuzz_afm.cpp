// libFuzzer target over AFM texts: the kerning pairs read into a small font.
#include "type1_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuFuzzAfm(data, size);
    return 0;
}
