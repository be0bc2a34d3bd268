// The GUI commands of the main program, exported with C linkage: the buttons, the main
// window, the menus and scripts call them by name. They work on the objects made at GUI
// start (ZuiOrvikGUI.cpp) and on the script in script.currentScript.
#include "ZuiOrvik.h"
#include "ZuiOrvikGUI.h"

#include "ZuiSys.h"
#include "zuui.h"

extern "C" void xuiSanityCheck(const char* file) {
    xuiVerifyMenu(file);
    xuiVerifyToolBox(file);
}

extern "C" void guiForceRender() {
    if (ZuiUpdater* u = guiObjects().updater) u->forceRender();
}

extern "C" void xuiStow() {
    if (ZuiMainWin* w = guiObjects().mainWin) w->stow();
}

// Leaving the program: the exit clean-up runs, and the status is 1 when the code is 0 and
// errors were counted.
extern "C" void xuiExit(int code) {
    ZuiSys::exit(code);
}

// The script and file commands and the search are not part of this build yet: the buttons
// and menus that call them do nothing.
extern "C" int xuiNewScript() {
    return 0;
}

extern "C" void xuiLoadScript() {}

extern "C" int xuiSaveScript() {
    return 0;
}

extern "C" int xuiSaveScriptAs() {
    return 0;
}

extern "C" void xuiLoadUndoScript() {}

extern "C" void xuiLoadRedoScript() {}

extern "C" void xuiFind() {}
