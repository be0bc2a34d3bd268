// libFuzzer target over the RLA reader: header checks, the scanline table, run-length and
// float blocks, RPF depth, skipped channels and requests of any rectangle.
#include "reader_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readerfuzz::fuzzRla(data, size);
    return 0;
}
