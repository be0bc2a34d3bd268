// libFuzzer target over the TIFF reader: libtiff's decoding over the converter's file, the
// tag checks, sample layouts, planes, tiles and orientations.
#include "converter_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuxtfuzz::fuzzReader("TIFF Reader", data, size);
    return 0;
}
