// libFuzzer target over the EDL parser: lines, notes, events, timecodes and numbers of any
// text, and the capture lists built from what it reads.
#include "edl_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    edlFuzzOne(data, size);
    return 0;
}
