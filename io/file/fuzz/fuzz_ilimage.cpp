// libFuzzer target over the native image stream reader: chunk structure, header, fields,
// tiles and every compressor's decoder.
#include "il_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ilFuzzOne(data, size);
    return 0;
}
