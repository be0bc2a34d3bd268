// libFuzzer target over the keyframe store's text form: the values per point, then per key
// its time, flag and values between ';' separators, with white space anywhere.
#include "anim_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    animfuzz::fuzzText(data, size);
    return 0;
}
