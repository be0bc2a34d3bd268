// libFuzzer target over the lexer and the parser: any byte sequence must end with messages,
// never with a crash, a leak or unbounded recursion. Messages go to /dev/null; they are
// still formatted, located and counted.
#include "ZuiSys.h"
#include "fuzz_one.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = [] {
        FILE* f = std::fopen("/dev/null", "w");
        ZuiSys::pushErrorFile(f);
        return f;
    }();
    (void)sink;
    parseBytes(data, size);
    return 0;
}
