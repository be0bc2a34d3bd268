// libFuzzer target over the deck control's recognition of statements that read one captured
// frame file (isFastFileIn): references, SwapFields wrapping, quotes, blanks and file names
// of any text.
#include "fastfilein_fuzz_one.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (fastFileInFuzzOne(data, size) == 1) abort();
    return 0;
}
