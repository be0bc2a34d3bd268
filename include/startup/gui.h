// The commands of the main program's interface. Buttons, menus and scripts call them by
// name; outside the interface they find no GUI and do nothing.

extern "C" {

// Run after every UI start-up file.
void xuiSanityCheck(const char *file);
// Renders the current node once.
void guiForceRender();
// Script and file commands.
int xuiNewScript();
void xuiLoadScript();
int xuiSaveScript();
int xuiSaveScriptAs();
void xuiLoadUndoScript();
void xuiLoadRedoScript();
// Window, menu and exit commands.
void xuiFind();
void xuiStow();
void xuiExit(int code);

}
