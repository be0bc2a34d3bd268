// libFuzzer target over the Softimage reader: headers, packet chains, the three record types.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("Softimage Reader", data, size);
    return 0;
}
