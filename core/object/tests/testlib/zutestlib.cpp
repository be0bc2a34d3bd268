// A small shared library for the loading tests: it exports C functions to look up by name
// and counts, in an exported counter, how often its static initialisation ran, so a test can
// tell whether loading it again opened it again.
extern "C" {
int zutest_loaded = 0;

int zutest_fn(int x) {
    return 2 * x + 1;
}
}

namespace {
struct CountLoad {
    CountLoad() { ++zutest_loaded; }
} countLoad;
} // namespace
