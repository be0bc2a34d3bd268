// The entry of orvx.
#include "ZuiOrvik.h"

#include <cstdlib>

int main(int argc, char** argv) {
    // Child processes and the interface see a display even when none was named.
    if (!getenv("DISPLAY")) setenv("DISPLAY", ":0", 1);
    ZuiScript* script = orvikStart(argc, argv);
    const int result = ZuiStartOrvikCmd(argc, argv, script);
    shellExitCleanup();
    return result;
}
