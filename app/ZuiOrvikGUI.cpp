// The interface start of the main program. The interface is not part of this build yet: a
// run that asks for it (no arguments, the gui option, a script file given bare) says so and
// ends with a failure status.
#include "ZuiOrvik.h"

#include "ZuiSys.h"

int ZuiStartOrvikGUI(int, char**, ZuiScript*) {
    ZuiSys::error("%Ethe graphical interface is not available in this build; render in batch "
                  "with -exec <script>, or see -help\n");
    return 1;
}
