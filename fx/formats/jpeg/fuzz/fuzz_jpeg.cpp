// libFuzzer target over the JPEG reader: headers of any claimed size (the reader's bound
// refuses what it could not hold), baseline and progressive data, corrupt and cut data,
// decoded once per frame and served bottom rows first.
#include "reader_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readerfuzz::fuzzJpeg(data, size);
    return 0;
}
