// libFuzzer target over the XPM converter reader: values lines, colour lines of every key and
// value kind, comments, codes of several characters, short and undefined rows.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("XPM Reader", data, size);
    return 0;
}
