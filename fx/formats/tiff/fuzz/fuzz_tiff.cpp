// libFuzzer target over the TIFF reader: libtiff's directory on any bytes, the header's
// checks and its bound on what the file can hold, every codec libtiff has, strips cut short
// or filled, both byte orders, every orientation, and strips reaching past the image.
#include "reader_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readerfuzz::fuzzTiff(data, size);
    return 0;
}
