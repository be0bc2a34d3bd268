// libFuzzer target over the Type 1 text: the full name, the tokenizer, eexec, /Encoding,
// /Subrs, /CharStrings and the charstring interpreter.
#include "type1_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuFuzzType1Text(data, size);
    return 0;
}
