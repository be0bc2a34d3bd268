// libFuzzer target over the RotoShape node's shape-data reader: digit texts as saved scripts
// hold them, and plain payloads of every data version.
#include "shapedata_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    shapedatafuzz::fuzzOne(data, size);
    return 0;
}
