// libFuzzer target over the QNT frame reader: frames of any length, whole lines and cut ones.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("QNT Reader", data, size);
    return 0;
}
