// A module for the loader tests: when loaded, its ZUdsoInit appends a line to the file named
// by ZUIO_TEST_PLUGIN_LOG, so a test counts how often a library was initialised.
#include <cstdio>
#include <cstdlib>

extern "C" void ZUdsoInit() {
    const char* log = std::getenv("ZUIO_TEST_PLUGIN_LOG");
    if (!log) return;
    if (FILE* f = std::fopen(log, "a")) {
        std::fputs("init\n", f);
        std::fclose(f);
    }
}
