// libFuzzer target over the keyframe store's binary form: key count, values per point, and
// per key its time, flag, value count and values.
#include "anim_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    animfuzz::fuzzBinary(data, size);
    return 0;
}
