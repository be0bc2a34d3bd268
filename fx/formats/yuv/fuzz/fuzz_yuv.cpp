// libFuzzer target over the YUV reader: the nine frame sizes and their neighbours, every
// layout, both decodings, files cut short while read, and requests of any rectangle.
#include "yuv_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readerfuzz::fuzzYuv(data, size);
    return 0;
}
