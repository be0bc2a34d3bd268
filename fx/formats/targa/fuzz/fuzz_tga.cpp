// libFuzzer target over the Targa reader: headers, colour maps, footers and scan-line tables,
// raw and run-length rows in every order.
#include "reader_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readerfuzz::fuzzTga(data, size);
    return 0;
}
