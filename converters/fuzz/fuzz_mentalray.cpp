// libFuzzer target over the mental ray reader: every type, cut rows.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("MENTAL RAY Reader", data, size);
    return 0;
}
