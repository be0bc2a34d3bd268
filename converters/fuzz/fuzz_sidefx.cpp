// libFuzzer target over the SIDEFX reader: offsets, plain rows and run-length records of every kind.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("SIDEFX Reader", data, size);
    return 0;
}
