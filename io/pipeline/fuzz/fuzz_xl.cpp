// libFuzzer target over the XL lexer and parser: any byte sequence must end with messages,
// never with a crash, a leak or unbounded recursion. Run with -close_fd_mask=2, which sends
// the messages nowhere while the fuzzer keeps its own output.
#include "xl_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xlFuzzOne(data, size);
    return 0;
}
