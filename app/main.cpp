// The entry of orvx.
#include "ZuiOrvik.h"
#include "ZuiSafeSave.h"

#include <cstdlib>
#include <new>
#include <unistd.h>

namespace {

// An allocation that fails anywhere (on any thread, through new or new (std::nothrow)) ends
// the program with its reason and status 1, the temporaries of the frames being written
// removed; nothing here allocates.
void outOfMemory() {
    static const char text[] = "error: memory allocation failed\n";
    ZuiSafeSave::removeAll();
    const ssize_t n = ::write(2, text, sizeof text - 1);
    (void)n;
    _exit(1);
}

} // namespace

int main(int argc, char** argv) {
    std::set_new_handler(outOfMemory);
    // Child processes and the interface see a display even when none was named.
    if (!getenv("DISPLAY")) setenv("DISPLAY", ":0", 1);
    ZuiScript* script = orvikStart(argc, argv);
    const int result = ZuiStartOrvikCmd(argc, argv, script);
    shellExitCleanup();
    return result;
}
