// The commands of the main program's interface, declared for the UI start-up code (the
// menus run them by name) and every script run while the interface is up.

extern "C" {

// Run after every UI start-up file.
void xuiSanityCheck(const char *file);
// Renders the current node once.
void guiForceRender();
// Script and file commands. xuiAskSaveScript answers 0 yes, 1 no, 2 cancel.
int xuiNewScript();
void xuiLoadScript();
void xuiReloadScript();
int xuiAddScript(const char *name);
int xuiSaveScript();
int xuiSaveScriptAs();
int xuiAskSaveScript();
void xuiLoadUndoScript();
void xuiLoadRedoScript();
// File choices through the file browser: the chosen name, or null when cancelled.
const char *getFileInName();
const char *getFileOutName();
const char *getScriptInName(const char *start, int *flag);
const char *getScriptOutName(const char *start, int *flag);
const char *uncFileName(const char *path);
// A FileIn node per file chosen in the browser (the output of the first), a FileOut node.
image IFileIn();
image IFileOut();
// Window, menu and exit commands.
void xuiFind();
void xuiMainMenu(void *button);
void xuiDoAbout();
// Non-zero loads the user's GUI settings file, zero saves it.
void xuiGUISettings(int load);
void xuiMakeNewViewer();
void spawnViewerDesktop(int x, int y, int width, int height);
void xuiRender();
void xuiRenderFlipbook();
void xuiAddGlobalVariable();
// 0 yes, 1 no.
int xuiAskKillQueue();
void xuiStow();
void xuiExit(int code);

}
