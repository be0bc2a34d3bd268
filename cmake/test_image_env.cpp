// Linked into every test executable and every fuzz target: points the include path of the
// start-up code at the staged installation (image/include), since such a program does not
// live in the image and would not find the prelude header otherwise. A value already in the
// environment wins.
#include <cstdlib>

namespace {

struct ImageIncludePath {
    ImageIncludePath() { setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0); }
} const imageIncludePath;

} // namespace
