// libFuzzer target over the media database's reader: keywords, counts, name tables with
// their references, entries and line ends of any text, each database read written and read
// back the same.
#include "mediadb_fuzz_one.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (mediaDBFuzzOne(data, size) == 1) abort();
    return 0;
}
