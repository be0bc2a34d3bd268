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
};
GuiObjects& guiObjects();

// The UI start-up text for the collected headers and plug-ins: three opening lines, then a
// loadPlugin and a check per plug-in, then an include and a check per header. Paths are
// escaped inside the quoted texts; a header path an include line cannot carry is skipped
// with a warning naming it.
ZuiName guiStartupText(const std::vector<std::string>& headers,
                       const std::vector<std::string>& plugins);

extern "C" {
// Run after every UI start-up file: the toolkit's checks of the menus and the tool box.
void xuiSanityCheck(const char* file);
// The force-render button: renders the current node once as the update mode "on release"
// does, whatever the mode.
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
