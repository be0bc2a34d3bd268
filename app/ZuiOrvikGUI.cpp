// The interface start of the main program: the event source, the hooks and settings of the
// main script, the GUI plugs, the widgets of the default layout, the UI start-up code of the
// installation and the user, the templates, and the event loop until the interface ends.
#include "ZuiOrvik.h"
#include "ZuiOrvikGUI.h"

#include "ZuiCmplr.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiLex.h"
#include "ZuiMemPool.h"
#include "ZuiPlug.h"
#include "ZuiSPlug.h"
#include "ZuiScope.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuiThread.h"
#include "ZuiEdlManager.h"
#include "ZuiVHViewer.h"
#include "ZuiWeb.h"
#include "ZuxInit.h"
#include "zuui.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr ZuiId I = ZuiPlug::IntType, F = ZuiPlug::FloatType, S = ZuiPlug::StringType,
                P = ZuiPlug::PointerType;

// The settings the GUI unit looks up or defines when the program loads.
struct GuiSettings {
    // Two ways of setting up are used. The name lists go through orvikSetting() with a type alone,
    // while the calls to ZuiGlobals::def() also give a value, null for the pointers and 0 for the
    // switches.
    GuiSettings() {
        for (const char* k : {"sys.runLevel", "gui.dualHead", "gui.hsp", "script.uncFileNames",
                              "gui._penMode", "cache.cacheMemory", "gui.quickPaint.paintFrameMode"})
            orvikSetting(k, I);
        for (const char* k : {"gui._globalUpdater", "gui._globalNodeView", "script.currentScript",
                              "gui._currentViewer", "gui._tweakedNode", "gui._tweakedNode2",
                              "gui._currentMenuBar", "gui._currentToolBox"})
            orvikSetting(k, P);
        for (const char* k : {"sys.version", "gui.globalInfo", "sys.project", "sys.crateServer"})
            orvikSetting(k, S);
        for (const char* k : {"gui._virtualSliderSpeed", "gui.viewerZoom", "gui.viewerAspectRatio",
                              "gui.fontRed", "gui.fontGreen", "gui.fontBlue",
                              "gui.nodeView.noodleRed", "gui.nodeView.noodleGreen",
                              "gui.nodeView.noodleBlue", "gui.nodeView.noodleTension"})
            orvikSetting(k, F);
        ZuiGlobals::def(ZuiName("gui._globalColorPicker"), static_cast<void*>(nullptr));
        ZuiGlobals::def(ZuiName("gui.noSettings"), 0);
        ZuiGlobals::def(ZuiName("gui.useDefaultSettings"), 0);
        ZuiGlobals::def(ZuiName("gui._renderQ"), static_cast<void*>(nullptr));
        ZuiGlobals::def(ZuiName("gui.hesperBottomTabber"), static_cast<void*>(nullptr));
        ZuiGlobals::def(ZuiName("gui.hesperTopRightTabber"), static_cast<void*>(nullptr));
        ZuiGlobals::def(ZuiName("gui.showPixelAnalyzer"), 0);
    }
};
// The function-local static makes the constructor run once, on the first call, and later calls
// return the same object.
GuiSettings& guiSettings() {
    static GuiSettings s;
    return s;
}
// This reference exists for its initialiser, which calls guiSettings() while the program's static
// objects are set up. Without it nothing in this unit would call the function, and the settings
// would not be defined before ZuiStartOrvikGUI() runs.
GuiSettings& loadGuiSettings = guiSettings();

// The persistent GUI settings in the order they are registered: name, setting, kind.
const struct {
    const char* name;
    const char* key;
    // Passed unchanged to ZuiSettingsHook::addPlug(). The two viewer settings use 2 and the other
    // rows use 1.
    int kind;
    // Rows that leave out the type get IntType, as the file browser sizes and paintFrameMode do. A
    // new row for a float, string or pointer setting must therefore name its type.
    ZuiId type = ZuiPlug::IntType;
} persistent[] = {
    {"globals.fontRed", "gui.fontRed", 1, F},
    {"globals.fontGreen", "gui.fontGreen", 1, F},
    {"globals.fontBlue", "gui.fontBlue", 1, F},
    {"globals.noodleRed", "gui.nodeView.noodleRed", 1, F},
    {"globals.noodleGreen", "gui.nodeView.noodleGreen", 1, F},
    {"globals.noodleBlue", "gui.nodeView.noodleBlue", 1, F},
    {"globals.project", "sys.project", 1, S},
    {"globals.noodleTension", "gui.nodeView.noodleTension", 1, F},
    {"globals.virtualSliderMode", "gui._penMode", 1, I},
    {"globals.virtualSliderSpeed", "gui._virtualSliderSpeed", 1, F},
    {"globals.viewerZoom", "gui.viewerZoom", 2, F},
    {"globals.viewerAspectRatio", "gui.viewerAspectRatio", 2, F},
    {"globals.fileBrowserfullPath", "gui.fileBrowser.fullPath", 1},
    {"globals.fileBrowserWidth", "gui.fileBrowser.width", 1},
    {"globals.fileBrowserHeight", "gui.fileBrowser.height", 1},
    {"globals.fileBrowserSC1", "gui.fileBrowser.shortModeColumn1Size", 1},
    {"globals.fileBrowserSC2", "gui.fileBrowser.shortModeColumn2Size", 1},
    {"globals.fileBrowserSC3", "gui.fileBrowser.shortModeColumn3Size", 1},
    {"globals.fileBrowserLC1", "gui.fileBrowser.longModeColumn1Size", 1},
    {"globals.fileBrowserLC2", "gui.fileBrowser.longModeColumn2Size", 1},
    {"globals.fileBrowserLC3", "gui.fileBrowser.longModeColumn3Size", 1},
    {"globals.fileBrowserLC4", "gui.fileBrowser.longModeColumn4Size", 1},
    {"globals.fileBrowserLC5", "gui.fileBrowser.longModeColumn5Size", 1},
    {"globals.fileBrowserLC6", "gui.fileBrowser.longModeColumn6Size", 1},
    {"globals.fileBrowserLC7", "gui.fileBrowser.longModeColumn7Size", 1},
    {"globals.paintFrameMode", "gui.quickPaint.paintFrameMode", 1},
};

// The GUI plugs of the main script and the settings that follow them.
void addGuiPlugs(ZuiScript* script) {
    // Read before the loop, because the loop ends by connecting sys.project to the script's plug.
    // A newly made project plug is given this text, so the setting keeps its value across the
    // connection.
    const ZuiName project = orvikSetting("sys.project", S)->asString();
    const struct {
        const char* plug;
        ZuiId type;
        unsigned flags;
        const char* value; // a number, an expression, or null for the project's text
        const char* follower;
    } plugs[] = {
        {"project", S, 0, nullptr, "sys.project"},
        {"virtualSliderMode", I, ZuiPlug::Literal, "0", "gui._penMode"},
        {"virtualSliderSpeed", F, ZuiPlug::Literal, "0.25", "gui._virtualSliderSpeed"},
        {"viewerZoom", F, 0, "1.0/proxyScale", "gui.viewerZoom"},
        {"viewerAspectRatio", F, 0, "1.0", "gui.viewerAspectRatio"},
        {"noodleTension", F, 0, "0.25", "gui.nodeView.noodleTension"},
        {"fontRed", F, 0, "1.0", "gui.fontRed"},
        {"fontGreen", F, 0, "1.0", "gui.fontGreen"},
        {"fontBlue", F, 0, "1.0", "gui.fontBlue"},
        {"noodleRed", F, 0, "1.0", "gui.nodeView.noodleRed"},
        {"noodleGreen", F, 0, "1.0", "gui.nodeView.noodleGreen"},
        {"noodleBlue", F, 0, "1.0", "gui.nodeView.noodleBlue"},
    };
    for (const auto& p : plugs) {
        ZuiPlug* plug = script->getPlug(p.plug);
        // A plug the script already has keeps its value, type and flags; the table's values serve
        // for missing plugs. For example, a missing virtualSliderSpeed is added as a float input,
        // flagged Literal and set to 0.25, while a missing viewerZoom gets the expression
        // 1.0/proxyScale and no flag.
        if (!plug) {
            plug = script->addPlug(ZuiName(p.plug), p.type, ZuiPlug::Input);
            if (p.flags) plug->setFlag(p.flags, 1);
            if (p.value)
                plug->set(ZuiName(p.value));
            else
                plug->set(project);
        }
        // Done for existing and new plugs alike. The setting is the side that follows, so code
        // reading gui.viewerZoom gets what the script's viewerZoom plug holds.
        ZuiGlobals::ref(ZuiName(p.follower), p.type, 1)->connect(plug);
    }
}

// ---------------------------------------------------------------------------------------
// The widgets made at start, read by the GUI commands.

GuiObjects objects;

// Makes a button from up to four image names. A null name leaves the button unnamed, and a null
// inactive image is passed on for buttons that do not have one. The data pointer is kept by the
// button for its callback, so it must stay valid as long as the button can be pressed. The size is
// fitted after the images are in place.
ZuiButton* imageButton(const char* name, void (*fn)(void*, int), void* data, const char* normal,
                       const char* focus, const char* down, const char* inactive,
                       const char* help) {
    ZuiButton* b = new ZuiButton;
    if (name) b->setName(name);
    b->setImages(normal, focus, down, inactive);
    b->setCallback(fn, data);
    b->setHelp(help);
    b->fitToContent();
    return b;
}

// These small functions adapt the script commands to the callback signature of ZuiButton; the data
// pointer and the number are not used.
void loadCb(void*, int) { xuiLoadScript(); }
void saveCb(void*, int) { xuiSaveScript(); }
void undoCb(void*, int) { xuiLoadUndoScript(); }
void redoCb(void*, int) { xuiLoadRedoScript(); }
void forceCb(void*, int) { guiForceRender(); }

// A tab container holding the panels in order.
ZuiTabber* tabsOf(std::initializer_list<ZuiWidget*> panels) {
    // The order of the list is the order of the tabs. Other code relies on it: showTab(0) brings
    // up the first panel named here, and restore() puts a panel back by its tab number.
    ZuiTabber* t = new ZuiTabber;
    for (ZuiWidget* w : panels) t->addChild(w);
    return t;
}

// ZuiStartOrvikGUI() may find no settings hook for the script. The test here lets the layout code
// pass a null hook without checking it at each widget.
void addWidget(ZuiSettingsHook* hook, ZuiWidget* w, const char* name) {
    if (hook) hook->addWidget(w, ZuiName(name));
}

// The widgets of both layouts.
void buildCommonWidgets(ZuiScript* script, ZuiSettingsHook* hook) {
    // Fills the shared objects that both layout builders then place in containers, so it must run
    // before either of them. It reads o.hesper, which must already be set.
    GuiObjects& o = objects;
    o.toolBox = new ZuiDoBox;
    // The pointer is converted to ZuiWidget* before it becomes a void*, because a void* carries no
    // type and the address of a base class can differ from that of the whole object. Code that
    // reads this setting must cast back to ZuiWidget* first. The other widget settings below
    // follow the same rule.
    orvikSetting("gui._currentToolBox", P)
        ->set(static_cast<void*>(static_cast<ZuiWidget*>(o.toolBox)));
    o.nodeView = new ZuiNodeView(script, ZuiName("NV1"));
    o.nodeView->setName("Node View");
    addWidget(hook, o.nodeView, "nodeView");
    orvikSetting("gui._globalNodeView", P)
        ->set(static_cast<void*>(static_cast<ZuiWidget*>(o.nodeView)));
    o.curveEditor = new ZuiCEView(0, 0);
    o.curveEditor->setName("Curve Editor");
    o.colorPicker = new ZuiColorPicker;
    o.colorScroll = new ZuiScrollCtrl;
    o.colorScroll->setHelp("Color picker window");
    o.colorScroll->setName("Color Picker");
    o.colorScroll->addChild(o.colorPicker);
    // The setting points at the picker itself, while the hook is given the scrolling window around
    // it.
    orvikSetting("gui._globalColorPicker", P)
        ->set(static_cast<void*>(static_cast<ZuiWidget*>(o.colorPicker)));
    addWidget(hook, o.colorScroll, "colorPicker");
    // The viewer desk and its tabs belong to the default layout. With gui.hsp set they are not
    // made, so code that uses o.vDesk must test o.hesper first, as ZuiStartOrvikGUI() does.
    if (!o.hesper) {
        o.vDesk = new ZuiVDesk;
        o.vDesk->setName("Viewers");
        addWidget(hook, o.vDesk, "vDesk");
        o.vDeskTabs = tabsOf({o.vDesk});
    }
    // The third column decides how a window finds its node. TW1 and TW2 are connected to a setting
    // and change node whenever that setting changes; STW has null there and is set to the script
    // itself, so it stays on the script's globals.
    const struct {
        const char* name;
        const char* title;
        const char* follows;
    } tweaks[] = {{"TW1", o.hesper ? "Parameters" : "Parameters1", "gui._tweakedNode"},
                  {"TW2", "Parameters2", "gui._tweakedNode2"},
                  {"STW", "Globals", nullptr}};
    // The bound must agree with the rows of the table above and with the size of o.tweakWins.
    for (int i = 0; i < 3; i++) {
        o.tweakWins[i] = new ZuiTweekWin(ZuiName(tweaks[i].name));
        o.tweakWins[i]->setTitle(tweaks[i].title);
        if (tweaks[i].follows)
            o.tweakWins[i]
                ->getPlug(ZuiTweekWin::NodePlug)
                ->connect(orvikSetting(tweaks[i].follows, P));
        else
            o.tweakWins[i]->getPlug(ZuiTweekWin::NodePlug)->set(static_cast<void*>(script));
    }
    o.tweakTabs = tabsOf({o.tweakWins[0], o.tweakWins[1], o.tweakWins[2]});
    o.proxyToggle = new ZuiProxyToggle;
    o.proxyToggle->setHelp("Switch proxymode On/Off");
    o.mainWin = new ZuiMainWin(xuiSaveScript, xuiSaveScriptAs, xuiNewScript, xuiLoadScript,
                               xuiFind, xuiExit);
    // The size is set before the position, since centring depends on how large the window is.
    o.mainWin->screenFit();
    o.mainWin->screenCenter();
    // The main window is registered with the hook in the default layout but not in the gui.hsp
    // one.
    if (!o.hesper) addWidget(hook, o.mainWin, "mainWin");
    o.timeBar = new ZuiTimeBar;
    addWidget(hook, o.timeBar, "timeBar");
    o.timeView = new ZuiTimeView;
    o.timeView->setName("Time View");
    addWidget(hook, o.timeView, "timeView");
    // Made before the mode toggle, whose state plug is connected to one of the updater's plugs
    // further down.
    o.updater = new ZuiUpdater(script);
    addWidget(hook, o.updater, "updater");
    orvikSetting("gui._globalUpdater", P)
        ->set(static_cast<void*>(static_cast<ZuiWidget*>(o.updater)));

    o.loadButton = imageButton(nullptr, loadCb, nullptr, "general/title.load.zui",
                               "general/title.load.focus.zui", "general/title.load.down.zui",
                               nullptr, "Load a new script");
    o.saveButton = imageButton(nullptr, saveCb, nullptr, "general/title.quicksave.zui",
                               "general/title.quicksave.focus.zui",
                               "general/title.quicksave.down.zui", nullptr, "Save current script");
    o.undoButton = imageButton("undoButton", undoCb, nullptr, "general/undo.zui",
                               "general/undo.focus.zui", "general/undo.down.zui",
                               "general/undo.inactive.zui", "undo");
    o.redoButton = imageButton("redoButton", redoCb, nullptr, "general/redo.zui",
                               "general/redo.focus.zui", "general/redo.down.zui",
                               "general/redo.inactive.zui", "redo");
    // Both pointers must be set before updateButtons() is called. The undo hook itself was made
    // earlier, in ZuiStartOrvikGUI(), when these buttons did not exist yet.
    ZuiUndoRedoHook::ub = o.undoButton;
    ZuiUndoRedoHook::rb = o.redoButton;
    ZuiUndoRedoHook::updateButtons();
    o.forceButton = imageButton(nullptr, forceCb, nullptr, "general/title.update.zui",
                                "general/title.update.focus.zui", "general/title.update.down.zui",
                                nullptr, "Force render of current node");

    // The states are added in the order manual, release, always. Since the state plug is connected
    // to the updater's own plug 0, that order has to match the updater's mode numbers; swapping
    // two states would show the wrong image for a mode.
    o.modeToggle = new ZuiToggle;
    o.modeToggle->addState(ZuiName("general/title.manual.zui"),
                           ZuiName("general/title.manual.focus.zui"), 0, ZuiName(), 0);
    o.modeToggle->addState(ZuiName("general/title.release.zui"),
                           ZuiName("general/title.release.focus.zui"), 0, ZuiName(), 0);
    o.modeToggle->addState(ZuiName("general/title.always.zui"),
                           ZuiName("general/title.always.focus.zui"), 0, ZuiName(), 0);
    // The toggle's state and the updater's mode are one value.
    o.modeToggle->getPlug(ZuiPState)->connect(o.updater->getPlug(o.updater->ownPlug(0)));
    o.modeToggle->setHelp("Change the GUI update mode");
    o.modeToggle->fitToContent();
    addWidget(hook, o.modeToggle, "globals.renderModeTog");

    o.menuBar = new ZuiRowCol(1);
    orvikSetting("gui._currentMenuBar", P)
        ->set(static_cast<void*>(static_cast<ZuiWidget*>(o.menuBar)));
}

// Nests the common widgets: the main window holds one column, which holds the command row, the
// time bar, the four-pane quad and the menu row. The quad takes its panes in the order the
// children are added, so moving an addChild() call moves a pane.
void buildDefaultLayout(ZuiSettingsHook* hook) {
    GuiObjects& o = objects;
    o.viewTabs = tabsOf({o.nodeView, o.curveEditor, o.colorScroll});
    o.mainQuad = new ZuiQuad;
    o.mainQuad->setName("mainQuad");
    o.mainQuad->addChild(o.toolBox);
    o.mainQuad->addChild(o.tweakTabs);
    o.mainQuad->addChild(o.vDeskTabs);
    o.mainQuad->addChild(o.viewTabs);
    // The pane proportions depend on gui.dualHead as it stands at start; a later change of the
    // setting does not come back through here. They are set before the quad is handed to the hook.
    if (orvikSetting("gui.dualHead", I)->asInt())
        o.mainQuad->setFractions(0.4f, 0.58f, 0.375f, 0.375f);
    else
        o.mainQuad->setFractions(0.6f, 0.6f, 0.29f, 0.35f);
    addWidget(hook, o.mainQuad, "mainQuad");

    o.toolRow = new ZuiToolBar;
    // The casts are needed because the loop deduces one element type from the list, and a list of
    // different pointer types gives none. In tabsOf() and rowOf() the parameter states the type,
    // so there the widgets convert by themselves.
    for (ZuiWidget* w : {static_cast<ZuiWidget*>(o.loadButton), static_cast<ZuiWidget*>(o.saveButton),
                         static_cast<ZuiWidget*>(o.undoButton), static_cast<ZuiWidget*>(o.redoButton),
                         static_cast<ZuiWidget*>(o.forceButton), static_cast<ZuiWidget*>(o.modeToggle),
                         static_cast<ZuiWidget*>(o.proxyToggle), static_cast<ZuiWidget*>(o.updater)})
        o.toolRow->addChild(w);
    o.updater->getPlug(ZuiPFitW)->set(1);
    ZuiRowCol* menuRow = new ZuiRowCol(1);
    menuRow->getPlug(ZuiPFitH)->set(1);
    menuRow->addChild(o.menuBar);
    menuRow->addChild(o.toolRow);
    o.toolRow->getPlug(ZuiPFitW)->set(1);

    ZuiRowCol* cmdRow = new ZuiRowCol(1);
    cmdRow->getPlug(ZuiPFitH)->set(1);
    o.cmdLine = new ZuiCmdLine;
    o.infoLine = new ZuiTField;
    o.infoLine->personEdits = false; // a help line, not an entry
    // The field shows whatever gui.globalInfo holds, so help text reaches it by setting that
    // string rather than by calling this widget.
    o.infoLine->getPlug(ZuiPText)->connect(orvikSetting("gui.globalInfo", S));
    o.infoLine->setHelp("This is the info line. It gives a short help message on what you're "
                        "currently pointing at.");
    cmdRow->addChild(o.cmdLine);
    cmdRow->addChild(o.infoLine);

    ZuiRowCol* desktop = new ZuiRowCol;
    desktop->setName("Desktop 1");
    desktop->addChild(cmdRow);
    desktop->addChild(o.timeBar);
    desktop->addChild(o.mainQuad);
    desktop->addChild(menuRow);
    o.mainWin->addChild(desktop);
}

void stowCb(void*, int) { xuiStow(); }
void exitCb(void*, int) { xuiExit(0); }
void mainMenuCb(void* button, int) { xuiMainMenu(static_cast<ZuiWidget*>(button)); }

ZuiRowCol* rowOf(std::initializer_list<ZuiWidget*> widgets) {
    ZuiRowCol* r = new ZuiRowCol(1);
    for (ZuiWidget* w : widgets) r->addChild(w);
    r->getPlug(ZuiPFitW)->set(1);
    return r;
}

// Makes a quad reduced to two panes. The fraction is stored as the first pane's, so the order of
// the two widgets matters: with 0.3 the first widget is the one the 0.3 applies to. A non-zero
// stacked value puts the panes above one another instead of side by side. The name may be null.
ZuiQuad* splitOf(const char* name, ZuiWidget* first, ZuiWidget* second, float fraction,
                 int stacked) {
    ZuiQuad* q = new ZuiQuad;
    if (name) q->setName(name);
    q->getPlug(ZuiPPanes)->set(2);
    q->getPlug(ZuiPStacked)->set(stacked);
    q->getPlug(ZuiPFraction1)->set(fraction);
    q->addChild(first);
    q->addChild(second);
    return q;
}

// The gui.hsp layout: a render queue, a web panel, the EDL manager, and tab containers whose
// panels the keys maximise.
void buildHesperLayout(ZuiScript* script, ZuiSettingsHook* hook) {
    // The nesting is: main window, then o.mainSplit with the bottom tabs and an upper column; the
    // column holds the title row and a split of the left column and o.timeBarColumn; the latter
    // holds the top right tabs and the time bar. The inner containers are built first. maximise()
    // and restore() depend on this nesting.
    GuiObjects& o = objects;
    ZuiCEView* ce2 = new ZuiCEView(0, 0);
    ce2->setName("Curve Editor");
    ZuiRenderQ* renderQ = new ZuiRenderQ;
    renderQ->setName("Render Queue");
    orvikSetting("gui._renderQ", P)->set(static_cast<void*>(static_cast<ZuiWidget*>(renderQ)));
    ZuiQuad* globals = splitOf("Globals", o.tweakWins[2], renderQ, 0.78f, 0);

    ZuiTabber* left = tabsOf({o.nodeView, o.colorScroll, ce2});
    // The left tabs take the place that the node view tabs have in the default layout, so that
    // ZuiStartOrvikGUI() can add the pixel analyzer to o.viewTabs without knowing the layout.
    o.viewTabs = left;
    ZuiButton* expression = new ZuiButton;
    expression->setLabel("Expression ");
    expression->setHelp("Enter an expression for the current plug");
    ZuiRowCol* exprRow = new ZuiRowCol(1);
    exprRow->getPlug(ZuiPFitH)->set(1);
    exprRow->addChild(expression);
    exprRow->addChild(new ZuiGTField);
    ZuiRowCol* leftColumn = new ZuiRowCol;
    leftColumn->addChild(exprRow);
    leftColumn->addChild(left);

    ZuiViewCtrl* viewCtrl = new ZuiViewCtrl;
    viewCtrl->setName("Viewer");
    addWidget(hook, viewCtrl, "viewer");
    // This layout has no viewer desk to supply a current viewer, so the one made here is made
    // current at once.
    viewCtrl->getViewer()->makeCurrent();
    ZuiNodeView* nv2 = new ZuiNodeView(script, ZuiName("NV2"));
    nv2->setName("Node View");
    const std::string server =
        std::string(" http://") + orvikSetting("sys.crateServer", S)->asString().text();
    ZuiEmbed* web = new ZuiEmbed(ZuiWeb::getBrowserPath(), server.c_str());
    web->setName("Web Browser");
    ZuiTabber* topRight = tabsOf({viewCtrl, nv2, web, new ZuiEdlManager});
    orvikSetting("gui.hesperTopRightTabber", P)
        ->set(static_cast<void*>(static_cast<ZuiWidget*>(topRight)));
    // Kept in the shared objects because maximise() takes the time bar out of this column and
    // restore() has to put it back in the same place.
    o.timeBarColumn = new ZuiRowCol;
    o.timeBarColumn->addChild(topRight);
    o.timeBarColumn->addChild(o.timeBar);
    ZuiQuad* upper = splitOf(nullptr, leftColumn, o.timeBarColumn, 0.3f, 0);

    ZuiButton* stow = imageButton("stowButton", stowCb, nullptr, "general/title.stowSqueezed.zui",
                                  "general/title.stowSqueezed.focus.zui",
                                  "general/title.stowSqueezed.down.zui", nullptr,
                                  "Stow/Iconify/Minimize the application");
    ZuiButton* exit = imageButton("exitButton", exitCb, nullptr, "general/title.exitSqueezed.zui",
                                  "general/title.exitSqueezed.focus.zui",
                                  "general/title.exitSqueezed.down.zui", nullptr,
                                  "Exit the application");
    ZuiButton* menu = imageButton("menuButton", mainMenuCb, nullptr, "general/title.menu.off.zui",
                                  "general/title.menu.off.focus.zui", "general/title.menu.on.zui",
                                  nullptr, "Pop the main menu");
    // The button passes itself as the callback data, which is not possible in the call that
    // creates it. It is therefore made with null data and the callback is set a second time here.
    menu->setCallback(mainMenuCb, menu);
    o.updater->getPlug(ZuiPFitW)->set(1);
    ZuiRowCol* title = new ZuiRowCol(1);
    title->getPlug(ZuiPFitH)->set(1);
    title->addChild(getHspBar());
    title->addChild(new ZuiSpacer);
    title->addChild(rowOf({o.loadButton, o.saveButton, o.undoButton, o.redoButton}));
    title->addChild(rowOf({stow, exit, o.updater, o.proxyToggle, o.modeToggle, o.forceButton, menu}));

    ZuiCEView* ce3 = new ZuiCEView(0, 0);
    ce3->setName("Curve Editor");
    ZuiTabber* bottom = tabsOf({globals, ce3, o.tweakWins[0], o.timeView});
    orvikSetting("gui.hesperBottomTabber", P)
        ->set(static_cast<void*>(static_cast<ZuiWidget*>(bottom)));

    ZuiRowCol* upperColumn = new ZuiRowCol;
    upperColumn->addChild(title);
    upperColumn->addChild(new ZuiSpacer);
    upperColumn->addChild(upper);
    // Kept in the shared objects so that maximise() can hide the whole layout with one call.
    o.mainSplit = splitOf(nullptr, bottom, upperColumn, 0.3491666f, 1);
    o.mainWin->addChild(o.mainSplit);
    // guiTabAtPointer() searches these in index order. The default layout does not fill them.
    o.hesperTabs[0] = bottom;
    o.hesperTabs[1] = topRight;
    o.hesperTabs[2] = left;
    ZuiVHViewer::getInstance();
    // Installed in this layout alone, so the space and tab keys have their panel functions only
    // with gui.hsp set.
    o.mainWin->setKeyHandler(guiPanelKey, nullptr);
}

// Puts a widget back into a container at an index of its widget children.
void insertAt(ZuiContainer* c, ZuiWidget* w, int index) {
    // Works by taking off the widgets from the index onwards, appending the new one and appending
    // the others again in their old order. With children A, B, C and index 1, B and C are removed,
    // then w, B and C are added, giving A, w, B, C. If nothing stands at the index, the widget is
    // simply appended.
    std::vector<ZuiWidget*> after;
    // The widgets are collected before any is removed, because a removal would shift the indexes
    // being walked.
    for (int i = index; ZuiWidget* k = c->widgetAt(i); i++) after.push_back(k);
    for (ZuiWidget* k : after) c->removeChild(k);
    c->addChild(w);
    for (ZuiWidget* k : after) c->addChild(k);
}

// Shows the tabber's current panel together with the time bar in place of the normal layout. The
// caller must make sure that nothing is maximised already, since the record of the earlier panel
// would be overwritten; guiPanelKey() checks this.
void maximise(ZuiTabber* tabber) {
    GuiObjects& o = objects;
    ZuiWidget* panel = tabber->currentPanel();
    // A tabber without a current panel leaves the record untouched, so its tabber pointer stays
    // null and the state still counts as not maximised.
    if (!panel) return;
    GuiObjects::Maximised& m = o.maximised;
    // The tab number and the time bar's index are noted before the widgets are added to the new
    // row, because afterwards their old places can no longer be asked for. restore() works from
    // this record.
    m.tabber = tabber;
    m.panel = panel;
    m.tab = tabber->currentTab();
    m.timeBarIndex = o.timeBarColumn->indexOf(o.timeBar);
    m.row = new ZuiRowCol;
    m.row->addChild(panel);
    m.row->addChild(o.timeBar);
    // The normal layout is hidden rather than taken apart, so restore() has two widgets to put
    // back and nothing to rebuild.
    o.mainSplit->setVisible(0);
    o.mainWin->addChild(m.row);
    o.mainWin->layout();
    m.row->layout();
    // The cast gives null for a panel that is not a viewer; other panels need no extra call here.
    if (ZuiViewCtrl* v = dynamic_cast<ZuiViewCtrl*>(panel)) v->markForRedisplay();
}

// Undoes maximise() and must be called only while its record is filled, as the pointers are used
// without a test. If the second top right tab was maximised, m.tab is 1: the panel goes back
// between tabs 0 and 2 and is then shown again.
void restore() {
    GuiObjects& o = objects;
    GuiObjects::Maximised& m = o.maximised;
    insertAt(m.tabber, m.panel, m.tab);
    m.tabber->showTab(m.tab);
    insertAt(o.timeBarColumn, o.timeBar, m.timeBarIndex);
    o.timeBarColumn->layout();
    o.mainSplit->setVisible(1);
    // The row is deleted after the panel and the time bar have gone back to their own containers.
    delete m.row;
    o.mainWin->layout();
    if (ZuiViewCtrl* v = dynamic_cast<ZuiViewCtrl*>(m.panel)) v->markForRedisplay();
    // Cleared last, because the panel pointer is still read just above. The null tabber this
    // leaves is what tells guiPanelKey() that nothing is maximised.
    m = GuiObjects::Maximised();
}

// Runs the UI start-up code; 0, or non-zero when it failed.
int runUiStartup(int useDefaultSettings) {
    // Both lists are passed to the scan of every include directory and gather the results of all
    // of them.
    std::vector<std::string> headers, plugins;
    const ZuiName path = ZuiCmplr::getIncludePath();
    const char* end = path.text();
    // The pointer end is both where the search goes on and where the found part stops. The part is
    // not zero-terminated, so its length is end minus start. For an include path of /a and /b the
    // directories scanned are /a/startup/ui and /b/startup/ui. The name path must outlive the
    // loop, as both pointers lead into its text.
    while (const char* start = ZuiFile::nextPath(end, &end)) {
        const std::string dir = std::string(start, size_t(end - start)) + "/startup/ui";
        ZuiCmplr::scanStartupDirectory(dir.c_str(), headers, plugins);
    }
    if (!useDefaultSettings) {
        // The user's file goes in after the installation's headers, so its code runs last and can
        // build on theirs. It is left out when gui.useDefaultSettings was set.
        const std::string user = std::string(ZuiSys::userFilesPath().text()) + "/settings/defaultui.h";
        // Only a readable regular file: a directory of that name cannot be included.
        struct stat st;
        // The user's file is optional: when it is missing, stat() fails and the start goes on
        // without a message.
        if (stat(user.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(user.c_str(), R_OK) == 0)
            headers.push_back(user);
    }
    const ZuiName text = guiStartupText(headers, plugins);
    ZuiCmplr c;
    // The code is run as a whole in the global scope and is not asked for a value; the argument is
    // cleared so that it does not hold stray bits.
    ZuiValue v;
    v.bits = 0;
    return c.execute(ZuiScope::getGlobal(), ZuiType::null, v, text, ZuiName("UI init"));
}

// Adds the templates of every startup/ui/templates directory; answers how many.
int loadTemplates(ZuiScript* script) {
    // The scan fills two lists, but templates come from the headers alone; the plugins are
    // ignored. Unlike the start-up headers, these files are not run here: their text is handed to
    // the script under the file's full path.
    std::vector<std::string> headers, plugins;
    const ZuiName path = ZuiCmplr::getIncludePath();
    const char* end = path.text();
    while (const char* start = ZuiFile::nextPath(end, &end)) {
        const std::string dir = std::string(start, size_t(end - start)) + "/startup/ui/templates";
        ZuiCmplr::scanStartupDirectory(dir.c_str(), headers, plugins);
    }
    int count = 0;
    for (const std::string& h : headers) {
        size_t size = 0;
        char* text = ZuiSys::load(h.c_str(), &size);
        // A file that cannot be loaded is passed over without a message and is not counted.
        if (!text) continue;
        script->addTemplate(ZuiName(h.c_str()), ZuiName::getString(text, unsigned(size)));
        // The loaded buffer belongs to the caller and is released once the name has been made from
        // it.
        ZuiMemPool::t_free(text);
        count++;
    }
    return count;
}

} // namespace

GuiObjects& guiObjects() {
    return objects;
}

// Answers the first shown tabber under the point, in the order bottom, top right, left, or null
// when there is none. Empty entries are skipped, so it can also be called in the default layout.
ZuiTabber* guiTabAtPointer(int x, int y) {
    for (ZuiTabber* t : objects.hesperTabs)
        if (t && t->isShown() && t->containsScreenPoint(x, y)) return t;
    return nullptr;
}

// Accepts null so that the answer of guiTabAtPointer() can be passed in directly.
void guiNextTab(ZuiTabber* tabber) {
    if (tabber) tabber->tabChange();
}

// Space maximises the panel under the pointer or restores the layout; tab, or space with Mod4,
// moves to the next tab. Other keys answer 0. These two answer 1 even when no tabber is under the
// pointer.
int guiPanelKey(ZuiMsg* msg, void*) {
    const int k = msg->key();
    if (k != ZuiKeySpace && k != ZuiKeyTab) return 0;
    // Other messages for these two keys, such as a release, do nothing but still answer 1.
    if (msg->type != ZuiMsg::KeyPress) return 1;
    const bool maximised = objects.maximised.tabber != nullptr;
    // While a panel is maximised, space restores it wherever the pointer is and whether or not
    // Mod4 is held. Otherwise Mod4 with space fails this test and goes to the tab change below, as
    // the tab key does.
    if (k == ZuiKeySpace && (maximised || !(msg->state & ZuiMod4Mask))) {
        if (maximised)
            restore();
        else if (ZuiTabber* t = guiTabAtPointer(msg->x, msg->y))
            maximise(t);
    } else {
        guiNextTab(guiTabAtPointer(msg->x, msg->y));
    }
    return 1;
}

ZuiName guiStartupText(const std::vector<std::string>& headers,
                       const std::vector<std::string>& plugins) {
    // Builds the program that runUiStartup() executes. For the plugin /p/a.so and the header
    // /h/b.h it includes zuui.h, loads /p/a.so, then includes /h/b.h, with a call to
    // xuiSanityCheck() naming the file after each step. The function is declared in the text
    // itself because the first call follows at once.
    std::string text = "#include <zuui.h>\n"
                       "extern void xuiSanityCheck(const char *);\n"
                       "xuiSanityCheck(\"zuui.h\");\n";
    // Puts a path into the form needed inside a string literal, so that a quote or backslash in a
    // file name does not end or change the string.
    auto quoted = [](const std::string& s) {
        return std::string(ZuiLex::unprocessString(ZuiName(s.c_str())).text());
    };
    // Plugins come before the headers, so they have been loaded by the time the headers' code
    // runs.
    for (const std::string& p : plugins) {
        const std::string q = quoted(p);
        text += "loadPlugin(\"" + q + "\");\nxuiSanityCheck(\"" + q + "\");\n";
    }
    for (const std::string& h : headers) {
        // An include line ends at '>' or a line break: such a path cannot be carried.
        if (h.find_first_of(">\n\r") != std::string::npos) {
            ZuiSys::error("%WUI startup header \"%s\" skipped: its name cannot be included\n",
                          quoted(h).c_str());
            continue;
        }
        // The include line takes the path as it is, since escapes belong to string literals; the
        // check takes the quoted form.
        text += "#include <" + h + ">\nxuiSanityCheck(\"" + quoted(h) + "\");\n";
    }
    return ZuiName(text.c_str());
}

int ZuiStartOrvikGUI(int, char**, ZuiScript* script) {
    GuiObjects& o = objects;
    // A person at a desktop learns why no window came when the display does not open.
    ZuiEvSrc::setWarnHeadless(true);
    o.evSrc = new ZuiEvSrc(nullptr);
    ZuiPrintOrvikVersion();
    orvikSetting("sys.runLevel", I)->set(1);
    // May be null, which is why each later use of the hook is tested, here or in addWidget().
    ZuiSettingsHook* hook = ZuiSettingsHook::find(script);
    new ZuiUndoRedoHook(script);
    // Set before the widgets are built, so the first parameter window, which is connected to this
    // setting, has a node from the start.
    orvikSetting("gui._tweakedNode", P)->set(static_cast<void*>(script));
    orvikSetting("script.currentScript", P)->set(static_cast<void*>(script));
    script->getSettings()->cacheMode()->set(2);
    script->getSettings()->render()->set(0);
    if (hook) hook->restoreSettings();
    // Read after the settings have been restored and kept in a variable, so the decision about the
    // user's start-up file rests on the value at this point and not on what later steps may set.
    const int useDefaultSettings = orvikSetting("gui.useDefaultSettings", I)->asInt();
    initUX();
    if (hook) {
        for (const auto& s : persistent)
            hook->addPlug(ZuiGlobals::ref(ZuiName(s.key), s.type, 1), ZuiName(s.name), s.kind);
        hook->addWidget(ZuiFileBrowser::getSettingsWidget(), ZuiName("globals.fileBrowser"));
    }
    addGuiPlugs(script);
    // Must be set before buildCommonWidgets(), which chooses widgets and titles by it.
    o.hesper = orvikSetting("gui.hsp", I)->asInt() != 0;
    buildCommonWidgets(script, hook);
    if (o.hesper)
        buildHesperLayout(script, hook);
    else
        buildDefaultLayout(hook);
    o.mainWin->layout();
    // This queues the opening of the window; the event loop that serves the queue is started at
    // the end of this function.
    o.evSrc->nq(ZuiEvSrc::OpenWindow, o.mainWin, 0);

    // Run after the layout exists, because the settings for the current menu bar, tool box and
    // node view must already point at widgets for start-up code that adds to them. A failure ends
    // the program with status 1.
    if (runUiStartup(useDefaultSettings) != 0) {
        ZuiSys::error("%Eunable to execute UI startup code\n");
        ZuiSys::exit(1);
    }
    const int templates = loadTemplates(script);
    // The script variables are updated when the script has no name yet and at least one template
    // was loaded. A script with a name, or an installation without templates, has them cleared
    // instead.
    if (script->getPlug("scriptName")->asString().isNull() && templates > 0)
        script->updateScriptVars();
    else
        ZuiScript::clearScriptVars();

    ZuiCEView* ce2 = new ZuiCEView(0, 1);
    ce2->setName("Curve Editor 2");
    if (!o.hesper) {
        // Laid out again because the start-up code has run since the first layout and may have
        // added entries.
        o.menuBar->layout();
        o.toolRow->layout();
        // These panels are added after the start-up code has run, so they come behind whatever it
        // put in the tool box. The time view goes here in the default layout; the other one has it
        // among its bottom tabs.
        o.toolBox->addChild(ce2);
        ZuiNodeView* nv2 = new ZuiNodeView(script, ZuiName("Node View 2"));
        nv2->setName("Node View 2");
        o.toolBox->addChild(nv2);
        o.toolBox->addChild(o.timeView);
    }
    o.toolBox->showTab(0);

    // The analyzer is standard in the default layout and made on request in the other. It is added
    // as the last tab, and tab 0, the node view in both layouts, is then shown.
    if (!o.hesper || orvikSetting("gui.showPixelAnalyzer", I)->asInt()) {
        ZuiScrollCtrl* analyzer = new ZuiScrollCtrl;
        analyzer->setHelp("Pixel analyzer window");
        analyzer->setName("Pixel Analyzer");
        analyzer->addChild(new ZuiPixelAnalyzer);
        addWidget(hook, analyzer, "pixelAnalyzer1");
        o.viewTabs->addChild(analyzer);
        o.viewTabs->showTab(0);
    }

    script->getPlug("_saveSettings")->set(-1);
    // The second restore. The first ran before any widget existed; by now the plugs and widgets
    // have been registered with the hook, the pixel analyzer being the last.
    if (hook) hook->restoreSettings();
    // Tested after the restore, so a viewer is added only if the desk is still empty then.
    if (!o.hesper && o.vDesk->holdsNoViewer()) o.vDesk->addViewer();
    o.mainWin->layout();

    ZuiPlug* mem = orvikSetting("cache.cacheMemory", I);
    // The setting is multiplied by the processor count in place, so this step must run once only.
    // The product is formed in 64 bits and limited to the range of an int: 512 with 8 processors
    // gives 4096, 300000000 with 16 would give 4800000000 and is stored as 2147483647, and a
    // negative setting becomes 0.
    const int64_t total = int64_t(mem->asInt()) * int64_t(ZuiThread::m_nproc());
    mem->set(int(std::max<int64_t>(0, std::min<int64_t>(total, INT_MAX))));

    o.evSrc->nq(ZuiEvSrc::PullUpdate, o.updater, 0);
    o.evSrc->nq(ZuiEvSrc::PullUpdate, o.updater, 0);
    o.evSrc->run();
    return 0;
}
