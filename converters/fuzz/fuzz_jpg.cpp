// libFuzzer target over the JPEG reader: markers, tables, progressive scans, component counts, files cut short.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("JPG Reader", data, size);
    return 0;
}
