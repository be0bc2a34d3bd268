// The interface of the main program: the objects made at GUI start, which the GUI commands
// work on, and the GUI commands, exported with C linkage so that menus, buttons and scripts
// bind them by name (their declarations for scripts are in include/startup/gui.h).
#pragma once

#include "ZuiName.h"

#include <string>
#include <vector>

class ZuiButton;
class ZuiCEView;
class ZuiCmdLine;
class ZuiColorPicker;
class ZuiDoBox;
class ZuiEvSrc;
class ZuiMainWin;
class ZuiNodeView;
class ZuiProxyToggle;
class ZuiQuad;
class ZuiRowCol;
class ZuiScrollCtrl;
class ZuiTField;
class ZuiTabber;
class ZuiTimeBar;
class ZuiTimeView;
class ZuiToggle;
class ZuiToolBar;
class ZuiTweekWin;
class ZuiUpdater;
class ZuiVDesk;
class ZuiWidget;
class ZuiMenuEntry;
class ZuiRenderWin;
class ZuiVariableWin;
class ZuiPlug;

struct GuiObjects {
    bool hesper = false; // the gui.hsp layout
    ZuiEvSrc* evSrc = nullptr;
    ZuiMainWin* mainWin = nullptr;
    ZuiNodeView* nodeView = nullptr; // "NV1"
    ZuiUpdater* updater = nullptr;
    ZuiVDesk* vDesk = nullptr; // default layout
    ZuiDoBox* toolBox = nullptr;
    ZuiRowCol* menuBar = nullptr;
    ZuiToolBar* toolRow = nullptr;
    ZuiColorPicker* colorPicker = nullptr;
    ZuiScrollCtrl* colorScroll = nullptr;
    ZuiCEView* curveEditor = nullptr;
    ZuiTweekWin* tweakWins[3] = {};
    ZuiTabber* tweakTabs = nullptr;
    ZuiTabber* vDeskTabs = nullptr;
    ZuiTabber* viewTabs = nullptr; // node view, curve editor, colour picker
    ZuiQuad* mainQuad = nullptr;
    ZuiProxyToggle* proxyToggle = nullptr;
    ZuiTimeBar* timeBar = nullptr;
    ZuiTimeView* timeView = nullptr;
    ZuiButton *loadButton = nullptr, *saveButton = nullptr, *undoButton = nullptr,
              *redoButton = nullptr, *forceButton = nullptr;
    ZuiToggle* modeToggle = nullptr;
    ZuiCmdLine* cmdLine = nullptr;
    ZuiTField* infoLine = nullptr;
    // Made on first use by the window and menu commands.
    ZuiMenuEntry* mainMenu = nullptr;
    ZuiRenderWin* renderWin = nullptr;
    ZuiVariableWin* variableWin = nullptr;
    // The gui.hsp layout: its three tab containers in the order the panel keys search them
    // (bottom, top right, left), the main split, the column holding the time bar, and what
    // a maximised panel left.
    ZuiTabber* hesperTabs[3] = {};
    ZuiQuad* mainSplit = nullptr;
    ZuiRowCol* timeBarColumn = nullptr;
    struct Maximised {
        ZuiTabber* tabber = nullptr; // null: nothing is maximised
        ZuiWidget* panel = nullptr;
        int tab = 0;
        int timeBarIndex = 0;
        ZuiRowCol* row = nullptr;
    } maximised;
};
GuiObjects& guiObjects();

// The UI start-up text for the collected headers and plug-ins: three opening lines, then a
// loadPlugin and a check per plug-in, then an include and a check per header. Paths are
// escaped inside the quoted texts; a header path an include line cannot carry is skipped
// with a warning naming it.
ZuiName guiStartupText(const std::vector<std::string>& headers,
                       const std::vector<std::string>& plugins);

class ZuiMsg;

// The gui.hsp layout's key handler on the main window: the space bar maximises the panel of
// the tab container under the pointer, and restores it; Tab (or the space bar with the
// modifier 0x40 while nothing is maximised) shows the next tab. It consumes space and Tab.
int guiPanelKey(ZuiMsg* msg, void* data);
// The first of the bottom, top-right and left tab containers whose screen rectangle holds
// the point, or null.
ZuiTabber* guiTabAtPointer(int x, int y);
void guiNextTab(ZuiTabber* tabber);

extern "C" {
// Run after every UI start-up file: the toolkit's checks of the menus and the tool box.
void xuiSanityCheck(const char* file);
// The force-render button: renders the current node once as the update mode "on release"
// does, whatever the mode.
void guiForceRender();
// Script and file commands.
int xuiNewScript();
void xuiLoadScript();
void xuiReloadScript();
int xuiAddScript(const char* name);
int xuiSaveScript();
int xuiSaveScriptAs();
// 0 yes (save), 1 no, 2 cancel; 1 without a question for an unchanged script.
int xuiAskSaveScript();
void xuiLoadUndoScript();
void xuiLoadRedoScript();
// File choices: the chosen name, or null when cancelled; the script forms take a start
// name and a pointer for the option flag (both may be null).
const char* getFileInName();
const char* getFileOutName();
const char* getScriptInName(const char* start, int* flag);
const char* getScriptOutName(const char* start, int* flag);
// The network form of a path, in a buffer kept until the next call.
const char* uncFileName(const char* path);
// A FileIn node per file chosen (the output of the first), and a FileOut node.
ZuiPlug* IFileIn();
ZuiPlug* IFileOut();
// Window, menu and exit commands.
void xuiFind();
void xuiMainMenu(ZuiWidget* button);
void xuiDoAbout();
// Non-zero loads the user's GUI settings file, zero saves it.
void xuiGUISettings(int load);
void xuiMakeNewViewer();
void spawnViewerDesktop(int x, int y, int w, int h);
void xuiRender();
void xuiRenderFlipbook();
void xuiAddGlobalVariable();
// 0 yes, 1 no.
int xuiAskKillQueue();
void xuiStow();
void xuiExit(int code);
}
