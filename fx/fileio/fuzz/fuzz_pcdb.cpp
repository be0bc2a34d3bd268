// libFuzzer target over the Commit index reader: the name database, the range start, the
// frame count and the per-frame entries and presence flags.
#include "pcdb_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pcdbfuzz::fuzzOne(data, size);
    return 0;
}
