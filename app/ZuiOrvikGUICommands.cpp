// The GUI commands of the main program, exported with C linkage: the buttons, the main
// window, the menus and scripts call them by name. They work on the objects made at GUI
// start (ZuiOrvikGUI.cpp) and on the script in script.currentScript; without a current
// script they do nothing (xuiNewScript still resets the updater).
#include "ZuiOrvik.h"
#include "ZuiOrvikGUI.h"

#include "ZuiCmplr.h"
#include "ZuiFile.h"
#include "ZuiFileIn.h"
#include "ZuiFileOut.h"
#include "ZuiGlobals.h"
#include "ZuiIPlug.h"
#include "ZuiPlug.h"
#include "ZuiMemPool.h"
#include "ZuiRegistry.h"
#include "ZuiScope.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "zuui.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

// The pointer is fetched from the globals on each call and not kept, so a command sees whichever
// script is current at that moment. The result can be null, and callers test it before they use
// it. The cast is unchecked: whatever sets script.currentScript must store a ZuiScript pointer
// there.
ZuiScript* currentScript() {
    return static_cast<ZuiScript*>(
        ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1)->asPtr());
}

void setPointer(const char* key, void* v) {
    ZuiGlobals::ref(ZuiName(key), ZuiPlug::PointerType, 1)->set(v);
}

// The main window may not exist, in which case the cursor is left alone, so load and exit can call
// this without a test of their own.
void showCursor(const char* name) {
    GuiObjects& o = guiObjects();
    if (o.mainWin) ZuiCursor::find(ZuiName(name), o.evSrc)->set(o.mainWin);
}

// A non-zero flag is stored as -1 and zero as 2, so code that reads _saveSettings back must not
// expect the 0 or 1 that was passed in. A script without that plug is left as it is.
void setSaveSettings(ZuiScript* s, int flag) {
    if (ZuiPlug* p = s->getPlug("_saveSettings")) p->set(flag ? -1 : 2);
}

// A browser of a mode, started on a name and an option; the chosen name (null when
// cancelled) and option flag.
ZuiName browse(int mode, const char* start, int* option,
               ZuiFileBrowserWin::SelectionCallback callback = nullptr, void* data = nullptr) {
    ZuiFileBrowserWin* b = new ZuiFileBrowserWin(mode);
    if (start) b->fileNamePlug()->set(start);
    b->optionPlug()->set(option ? *option : 0);
    if (callback) b->setSelectionCallback(callback, data);
    ZuiName chosen;
    // Both results are read before the browser is deleted, since they come from its plugs. On
    // cancel, chosen stays null and the caller's option keeps its value.
    if (b->wait(guiObjects().evSrc)) {
        chosen = b->fileNamePlug()->asString();
        if (option) *option = b->optionPlug()->asInt();
    }
    delete b;
    return chosen;
}

// The plug is used without a test, so the script must have a scriptName. The name itself may be
// null or empty for a script not yet saved, which is why callers pass the result through isEmpty.
ZuiName nameOf(ZuiScript* s) {
    return s->getPlug("scriptName")->asString();
}

bool isEmpty(const ZuiName& n) {
    // The null test has to come first, because the second test reads the first character of the
    // text.
    return n.isNull() || !*n.text();
}

// Replaces the content of the current script with a file. The order matters: the globals that
// point at tweaked nodes are cleared before the body is emptied, the script is initialised at the
// time it holds after the load, and the updater is reset last, once the new content and settings
// are in place. An empty name or no current script returns before the cursor changes.
void guiLoadScriptFile(const ZuiName& name, int flag) {
    ZuiRegistry::flush();
    ZuiScript* s = currentScript();
    if (!s || isEmpty(name)) return;
    showCursor("cursors/hourglass.zui");
    setPointer("gui._tweakedNode", nullptr);
    setPointer("gui._tweakedNode2", nullptr);
    s->getBody()->unset();
    s->loadScript(name, 0);
    s->initialize(s->getPlug("time")->asFloat());
    setSaveSettings(s, flag);
    if (ZuiSettingsHook* hook = ZuiSettingsHook::find(s)) hook->restoreSettings();
    if (ZuiUpdater* u = guiObjects().updater) u->reset();
    showCursor("cursors/arrow.zui");
}

// Returns 1 only when the file was written, and 0 for no script, a null name, a refused overwrite
// or a failed save. Callers such as saveFirst and xuiExit rely on that 0 to stop before unsaved
// work is lost.
int guiSaveScriptFile(const ZuiName& name, int flag, int confirm) {
    ZuiScript* s = currentScript();
    if (!s || name.isNull()) return 0;
    setSaveSettings(s, flag);
    ZuiEvSrc* src = guiObjects().evSrc;
    // The question appears only if the caller asked for it and the file exists. OK is the first
    // button and answers 0, so a different answer ends the save before the file is touched.
    if (confirm && access(name.text(), F_OK) == 0 &&
        ZuiModalWin::simpleModal(src, ZuiName("Warning"),
                                 ZuiName("       File already exists. Overwrite ?     "),
                                 "   OK   ", ZuiKeyReturn, " Cancel ", ZuiKeyEscape,
                                 static_cast<const char*>(nullptr)) != 0)
        return 0;
    if (s->saveAs(name, 0) == 0) {
        const time_t now = ZuiScript::currentTime();
        std::string when = std::ctime(&now);
        // ctime ends its text with a newline, which would split the message in two.
        if (!when.empty() && when.back() == '\n') when.pop_back();
        ZuiSys::error("%I%s: saved script as %s\n", when.c_str(), name.text());
        return 1;
    }
    ZuiModalWin::simpleModal(src, ZuiName("Warning"), ZuiName("       Error saving script     "),
                             "   OK   ", ZuiKeyReturn, static_cast<const char*>(nullptr));
    return 0;
}

// Asks to save a changed script before it is replaced; false when the user cancelled or a
// save failed.
bool saveFirst() {
    const int answer = xuiAskSaveScript();
    if (answer == 2) return false;
    // Answer 1 falls through to true; it stands both for "NO" and for a script with nothing to
    // save. Save As may open from here, and cancelling it counts as a failed save.
    if (answer == 0 && xuiSaveScript() == 0) return false;
    return true;
}

// The base name of a path begins with "autosave", in any case.
bool isAutoSaveName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    // Only the first eight characters of the base name count: "/tmp/AutoSave3.orv" matches, while
    // "/autosave/shot.orv" does not, since its base name is "shot.orv".
    return ZuiSys::strncasecmp(base, "autosave", 8) == 0;
}

// Carries the result out of the browser callback, whose own return value is an int. IFileIn clears
// it before browsing and reads it afterwards.
ZuiPlug* fileInResult = nullptr;

// A name from a browser always names a file: a leading ':' (which would make the text an
// expression) is doubled, the literal form.
std::string literalName(const std::string& name) {
    return !name.empty() && name[0] == ':' ? ":" + name : name;
}

// Each successful call overwrites fileInResult, so the node made last decides what IFileIn
// returns. A failed FileIn leaves the earlier result in place.
void makeFileIn(ZuiScript* s, const std::string& name) {
    const std::string literal = literalName(name);
    ZuiPlug* out = FileIn(4, literal.c_str(), "Auto", "0", "0");
    if (!out) return;
    out->getOwner()->setParent(s);
    fileInResult = out;
}

int fileInSelected(ZuiFileBrowser* b, void* data) {
    ZuiScript* s = static_cast<ZuiScript*>(data);
    bool any = false;
    const std::vector<ZuiFileBrowser::Entry>& entries = b->entries();
    const std::string dir = b->directory().text();
    // The walk runs backwards so that the first chosen file is made last and its output stays in
    // fileInResult. With a, b and c selected, the nodes are made in the order c, b, a and the
    // result is a's output. The test i-- > 0 compares before it decrements, so the unsigned index
    // ends cleanly at 0 and an empty list is skipped.
    for (size_t i = entries.size(); i-- > 0;) {
        if (!entries[i].selected || entries[i].directory) continue;
        any = true;
        // No slash is added here, so the directory text has to end with its own.
        makeFileIn(s, dir + entries[i].name.text());
    }
    // With no file selected in the list, or only directories, the name typed into the browser is
    // used instead.
    if (!any) makeFileIn(s, b->typedName().text());
    return 0;
}

} // namespace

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

// Leaving the program: after the save question (and the render queue's, when it is busy)
// the busy cursor shows and the exit clean-up runs; the status is 1 when the code is 0 and
// errors were counted.
extern "C" void xuiExit(int code) {
    // Cancel, or a save that did not succeed, leaves the program running. The queue question comes
    // after the save question, so a user who then keeps the queue running has already had the
    // script saved.
    const int answer = xuiAskSaveScript();
    if (answer == 2) return;
    if (answer == 0 && xuiSaveScript() == 0) return;
    if (ZuiRenderQDisp::GetRenderDispatcher() && ZuiRenderQDisp::DispatcherBusy() &&
        xuiAskKillQueue() == 1)
        return;
    showCursor("cursors/hourglass.zui");
    ZuiSys::exit(code);
}

// Return is bound to "NO", so pressing it out of habit keeps the program and its queue alive. "NO"
// is the second button and answers 1, the value xuiExit tests for.
extern "C" int xuiAskKillQueue() {
    return ZuiModalWin::simpleModal(
        guiObjects().evSrc, ZuiName("Warning"),
        ZuiName("Remote rendering is in progress.  Exiting Hesper will prevent completion of "
                "queued jobs.   Exit anyway?"),
        "YES", int('y'), "NO", ZuiKeyReturn, static_cast<const char*>(nullptr));
}

extern "C" void xuiDoAbout() {
    ZuiAbout* about = new ZuiAbout(ZuiName("about.zui"), 0);
    if (ZuiEvSrc* src = guiObjects().evSrc) src->addNow(about);
    ZuiModalWin::wait(about);
    delete about;
}

namespace {

// The name of a GUI settings file: one whose last dot is not followed by exactly "h" gets
// ".h"; a name without a directory goes into the settings directory.
std::string settingsFileName(const std::string& chosen, const std::string& dir) {
    std::string name = chosen.find('/') == std::string::npos ? dir + chosen : chosen;
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a directory, not to the file: "/ui.h/mine" becomes
    // "/ui.h/mine.h". The comparison runs to the end of the name, so "mine.hpp" becomes
    // "mine.hpp.h", while "mine.h" is kept.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        name.compare(dot, std::string::npos, ".h") != 0)
        name += ".h";
    return name;
}

// Writes the settings beside the file and renames the new file over it, so that a failed
// write leaves the old file; false when anything failed.
bool writeSettingsFile(ZuiSettingsHook* hook, const std::string& name) {
    // The temporary name extends the final one, which keeps both in the same directory and so lets
    // rename replace the old file in one step. mkstemp writes the real characters over the X's in
    // place, hence the writable pointer to the string.
    std::string temp = name + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) return false;
    close(fd);
    ZuiFile f;
    bool ok = f.open(temp.c_str(), "w") == 0;
    if (ok) {
        ok = hook->serialize(&f, 1) == 0;
        // close is called before ok is looked at, so the file is closed even after a failed
        // serialize, and an error reported only on closing still counts as a failure.
        ok = f.close() == 0 && ok;
    }
    ok = ok && std::rename(temp.c_str(), name.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

// The text is a format and must hold exactly one %s, which receives the name.
void fileWarning(const char* text, const std::string& name) {
    ZuiModalWin::simpleModal(guiObjects().evSrc, ZuiName("Warning"),
                             ZuiName::sprintf(text, name.c_str()), "OK", ZuiKeyReturn,
                             static_cast<const char*>(nullptr));
}

} // namespace

// Both directions share the start: the settings directory is created first so that the browser and
// a bare file name have somewhere to go, and a cancelled browser ends the command. Loading then
// runs the file as a script in the global scope, while saving writes the hook's settings out.
extern "C" void xuiGUISettings(int load) {
    ZuiScript* s = currentScript();
    GuiObjects& o = guiObjects();
    if (!o.evSrc || !s) return;
    std::string dir = ZuiSys::userFilesPath().text();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    dir += "settings/";
    ZuiSys::mkpath(dir.c_str(), 0);
    const ZuiName chosen = browse(load ? 8 : 9, "defaultui.h", nullptr);
    if (chosen.isNull()) return;
    const std::string picked = ZuiFile::replaceEnvVars(chosen.text()).text();
    if (load) {
        // Loading takes the name as picked, without adding ".h" as saving does; only a name with
        // no slash is moved into the settings directory.
        const std::string name = picked.find('/') == std::string::npos ? dir + picked : picked;
        if (access(name.c_str(), R_OK) != 0) {
            fileWarning("The file %s could not be read", name);
            return;
        }
        size_t size = 0;
        char* text = ZuiSys::load(name.c_str(), &size);
        bool ran = false;
        // An empty file is not executed and so ends in the same error message as one that fails to
        // run.
        if (text && size > 0) {
            ZuiCmplr c;
            ZuiValue v;
            v.bits = 0;
            ran = c.execute(ZuiScope::getGlobal(), ZuiType::null, v,
                            ZuiName::getString(text, unsigned(size)), ZuiName(name.c_str())) == 0;
        }
        if (text) ZuiMemPool::t_free(text);
        ZuiSettingsHook* hook = ZuiSettingsHook::find(s);
        // Running the file only sets values; the hook then applies them to the interface. If the
        // script has no hook, a successful run ends here without a message.
        if (ran && hook)
            hook->restoreSettings();
        else if (!ran)
            ZuiSys::error("%Wunable to load UI settings\n");
        return;
    }
    ZuiSettingsHook* hook = ZuiSettingsHook::find(s);
    if (!hook) return;
    const std::string name = settingsFileName(picked, dir);
    if (!writeSettingsFile(hook, name)) fileWarning("The file %s could not be written", name);
}

extern "C" void xuiMakeNewViewer() {
    GuiObjects& o = guiObjects();
    if (o.hesper || !o.vDesk) return;
    o.vDesk->addViewer(10, 10, 320, 200);
}

extern "C" void spawnViewerDesktop(int x, int y, int w, int h) {
    GuiObjects& o = guiObjects();
    if (o.hesper || !o.evSrc) return;
    ZuiWin* win = new ZuiWin;
    win->setTitle("Viewers");
    ZuiVDesk* desk = new ZuiVDesk;
    desk->setName("Viewers");
    win->addChild(desk);
    // The check gives the new window one viewer without adding a second if the desktop already
    // made its own.
    if (desk->holdsNoViewer()) desk->addViewer();
    win->setGeometry(x, y, w, h);
    win->layout();
    desk->layout();
    // The window is handed to the event source to be opened and is not deleted here. It is sized
    // and laid out before it is queued.
    o.evSrc->nq(ZuiEvSrc::OpenWindow, win, 0);
}

extern "C" void xuiMainMenu(ZuiWidget* button) {
    GuiObjects& o = guiObjects();
    if (!o.menuBar) return;
    // The popup is built once and kept. It takes over the existing menu bar as its content, so the
    // changes made below to the bar's entries and direction are permanent.
    if (!o.mainMenu) {
        o.mainMenu = new ZuiMenuEntry(0);
        o.mainMenu->setLabel("Main Menu");
        o.mainMenu->setPopup(o.menuBar);
        o.mainMenu->setVisible(0);
        o.mainMenu->setModes(0, 0, 0, 0);
        o.mainMenu->getPlug(ZuiPEvSrc)->set(static_cast<void*>(o.evSrc));
        std::vector<ZuiWidget*> gone;
        for (int i = 0; ZuiWidget* w = o.menuBar->widgetAt(i); i++)
            if (ZuiMenuEntry* e = dynamic_cast<ZuiMenuEntry*>(w)) {
                const std::string label = e->label().text();
                if (label == "Tools" || label == "Viewers")
                    gone.push_back(e);
                else
                    e->setModes(0, 0, 0, 0);
            }
        // The entries are collected first and deleted after the walk, so that removing one cannot
        // shift the positions widgetAt is still counting through.
        for (ZuiWidget* w : gone) delete w;
        // The popup form of the menu bar: a column of its menus.
        o.menuBar->getPlug(ZuiPHorizontal)->set(0);
        o.menuBar->layout();
    }
    int x = 0, y = 0;
    if (button) button->screenPosition(x, y);
    // The menu opens ten units below the button's screen position: a button at 200, 30 gives 200,
    // 40. Without a button it opens at 0, 10.
    o.mainMenu->setGeometry(x, y + 10, 1, 1);
    o.mainMenu->popup();
}

extern "C" void xuiFind() {
    if (ZuiNodeView* v = guiObjects().nodeView) v->doSelectByName();
}

extern "C" void xuiRender() {
    if (ZuiNodeView* v = guiObjects().nodeView) v->menuEvent(39, 0, 0, 0);
}

namespace {

// The flipbook window's temporary copy of the script does not outlive the program (the
// window itself lives until the process ends).
void removeFlipbookCopy() {
    ZuiRenderWin* w = guiObjects().renderWin;
    // At exit the window may already have been destroyed, so it is checked for being live before
    // its script name is read.
    if (ZuiWidget::isLive(w) && !w->tempScript().isNull()) unlink(w->tempScript().text());
}

} // namespace

extern "C" void xuiRenderFlipbook() {
    GuiObjects& o = guiObjects();
    // The setting may hold anything a script put there, or a viewer deleted since: only a
    // live widget is looked at.
    ZuiWidget* current = static_cast<ZuiWidget*>(
        ZuiGlobals::ref(ZuiName("gui._currentViewer"), ZuiPlug::PointerType, 1)->asPtr());
    ZuiViewer* viewer = ZuiWidget::isLive(current) ? dynamic_cast<ZuiViewer*>(current) : nullptr;
    ZuiNode* node = viewer ? viewer->getNode() : nullptr;
    if (!node) return;
    // The window is made on the first call only, which also means the exit handler is registered
    // just once.
    if (!o.renderWin) {
        o.renderWin = new ZuiRenderWin(1, nullptr);
        ZuiSys::atexit(removeFlipbookCopy);
        if (o.evSrc) o.evSrc->addNow(o.renderWin);
    }
    o.renderWin->setTitle("Flipbook Render Parameters");
    o.renderWin->setVisible(1);
    o.renderWin->pop();
    ZuiScript* s = currentScript();
    if (!s) return;
    // The viewer's script is added to the current script just long enough to be saved with it. The
    // added node must stay until after saveAs and until its full name has been passed to the
    // window; it is deleted at the end so that the user's script does not keep it.
    ZuiNode* added = viewer->appendViewerScript(s, node);
    // A private file (mode 0600, exclusive) named like the temporary flipbook scripts that
    // the preview option may delete.
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/zusXXXXXX.orv";
    // The 4 is the length of ".orv", which mkstemps leaves untouched while it replaces the six X's
    // before it. The descriptor is closed at once because saveAs opens the file by name.
    const int fd = mkstemps(&name[0], 4);
    if (fd < 0) {
        ZuiSys::error("%Ecannot make a temporary flipbook script\n");
        return;
    }
    close(fd);
    s->saveAs(ZuiName(name.c_str()), 1);
    o.renderWin->clear();
    o.renderWin->add(ZuiName(name.c_str()), node->getFullName(),
                     added ? added->getFullName() : ZuiName(""));
    delete added;
}

extern "C" void xuiAddGlobalVariable() {
    GuiObjects& o = guiObjects();
    if (!o.variableWin) {
        o.variableWin = new ZuiVariableWin(nullptr);
        if (o.evSrc) o.evSrc->addNow(o.variableWin);
    }
    o.variableWin->setTitle("Flipbook Render Parameters");
    o.variableWin->setVisible(1);
    o.variableWin->pop();
}

extern "C" int xuiAskSaveScript() {
    ZuiScript* s = currentScript();
    if (!s || !s->needSave()) return 1;
    // The order of the buttons gives the answer: YES 0, NO 1, CANCEL 2. Reordering them would
    // break saveFirst and xuiExit, which compare with these numbers.
    return ZuiModalWin::simpleModal(guiObjects().evSrc, ZuiName("Warning"),
                                    ZuiName("Script hasn't been saved. Save now ?"), "YES",
                                    ZuiKeyReturn, "NO", int('n'), "CANCEL", ZuiKeyEscape,
                                    static_cast<const char*>(nullptr));
}

extern "C" int xuiSaveScript() {
    ZuiScript* s = currentScript();
    if (!s) return 0;
    const ZuiName name = nameOf(s);
    // A script that still bears an autosave name goes to Save As, so the user picks a proper name
    // instead of writing over the autosave file. A script with its own name is saved without an
    // overwrite question, as replacing that file is the purpose.
    if (!isEmpty(name) && !isAutoSaveName(name.text()))
        return guiSaveScriptFile(name, s->getPlug("_saveSettings")->asInt(), 0);
    return xuiSaveScriptAs();
}

extern "C" int xuiSaveScriptAs() {
    ZuiScript* s = currentScript();
    if (!s) return 0;
    int flag = 0;
    const ZuiName name = nameOf(s);
    // The name comes back with its .orv suffix already added, so the overwrite question that
    // follows asks about the file that will really be written.
    const char* chosen = getScriptOutName(isEmpty(name) ? nullptr : name.text(), &flag);
    if (!chosen) return 0;
    return guiSaveScriptFile(ZuiName(chosen), flag, 1);
}

extern "C" void xuiLoadScript() {
    ZuiScript* s = currentScript();
    if (!s || !saveFirst()) return;
    int flag = 0;
    const ZuiName name = nameOf(s);
    const char* chosen = getScriptInName(isEmpty(name) ? nullptr : name.text(), &flag);
    // A cancelled browser changes nothing, the user settings included.
    if (chosen) guiLoadScriptFile(ZuiName(chosen), flag);
}

extern "C" void xuiReloadScript() {
    ZuiScript* s = currentScript();
    if (!s) return;
    const ZuiName name = nameOf(s);
    // A script without a name has no file to read again, so the user is asked for one. Only that
    // route goes through the save question; a named script is replaced by its file straight away.
    if (isEmpty(name))
        xuiLoadScript();
    else
        guiLoadScriptFile(name, 0);
}

// Returns 0 only when the user cancelled or the save failed, and then the script and the updater
// are untouched. The load is called directly with a null name because guiLoadScriptFile refuses an
// empty one.
extern "C" int xuiNewScript() {
    if (ZuiScript* s = currentScript()) {
        if (!saveFirst()) return 0;
        s->loadScript(ZuiName(), 0);
        s->execute(1.0f);
        setPointer("gui._tweakedNode", s);
    }
    if (ZuiUpdater* u = guiObjects().updater) u->reset();
    return 1;
}

// The result is 1 on each path, so it does not tell whether a script was added. A null name opens
// the browser; the file is then pasted into the node view found by its name "NV1", and the current
// script stays.
extern "C" int xuiAddScript(const char* name) {
    if (!currentScript()) return 1;
    if (!name) name = getScriptInName(nullptr, nullptr);
    if (!name) return 1;
    if (ZuiNodeView* v = ZuiNodeView::find(ZuiName("NV1"))) v->pasteFile(ZuiName(name));
    return 1;
}

extern "C" void xuiLoadUndoScript() {
    if (currentScript())
        if (ZuiUpdater* u = guiObjects().updater) u->undo();
}

extern "C" void xuiLoadRedoScript() {
    if (currentScript())
        if (ZuiUpdater* u = guiObjects().updater) u->redo();
}

extern "C" const char* getFileInName() {
    if (!currentScript()) return nullptr;
    const ZuiName n = browse(2, nullptr, nullptr);
    return n.isNull() ? nullptr : n.text();
}

extern "C" const char* getFileOutName() {
    if (!currentScript()) return nullptr;
    const ZuiName n = browse(3, nullptr, nullptr);
    return n.isNull() ? nullptr : n.text();
}

extern "C" const char* getScriptInName(const char* start, int* flag) {
    if (!currentScript()) return nullptr;
    // The flag is both the option's starting value and its result. Working on a copy keeps the
    // caller's value unchanged when the browser is cancelled, and gives a start of 0 when no flag
    // was passed.
    int option = flag ? *flag : 0;
    const ZuiName n = browse(4, start, &option);
    if (n.isNull()) return nullptr;
    if (flag) *flag = option;
    return n.text();
}

extern "C" const char* getScriptOutName(const char* start, int* flag) {
    if (!currentScript()) return nullptr;
    int option = flag ? *flag : 0;
    ZuiName n = browse(5, start, &option);
    if (n.isNull()) return nullptr;
    // The suffix test is case-sensitive: "x.ORV" becomes "x.ORV.orv".
    const char* dot = std::strrchr(n.text(), '.');
    // The last dot may lie in a directory name, which does no harm: "/a.b/shot" leaves "b/shot" to
    // compare, so the suffix is added. "shot.v2" becomes "shot.v2.orv".
    if (!dot || std::strcmp(dot + 1, "orv") != 0) n = ZuiName::sprintf("%s.orv", n.text());
    if (flag) *flag = option;
    return n.text();
}

extern "C" const char* uncFileName(const char* path) {
    static char buffer[16384];
    buffer[0] = 0;
    // Paths are limited to half the buffer, at most 8191 characters, which leaves room for a
    // network form longer than the path. A null or longer path gives an empty string, never null.
    if (path && std::strlen(path) < sizeof buffer / 2) ZuiFile::uncFileName(buffer, path);
    return buffer;
}

extern "C" ZuiPlug* IFileIn() {
    // Clearing the result first makes a cancelled browser return null instead of the plug from an
    // earlier call.
    fileInResult = nullptr;
    ZuiScript* s = currentScript();
    if (!s) return nullptr;
    // The name browse returns is ignored: the callback makes the nodes itself, since a single name
    // could not carry several chosen files.
    browse(2, nullptr, nullptr, fileInSelected, s);
    return fileInResult;
}

extern "C" ZuiPlug* IFileOut() {
    ZuiScript* s = currentScript();
    if (!s) return nullptr;
    const char* name = getFileOutName();
    if (!name) return nullptr;
    const std::string literal = literalName(name);
    ZuiIPlug* out = FileOut(3, static_cast<ZuiPlug*>(nullptr), literal.c_str(), "Auto");
    // The node is made with no input connected and is then placed in the current script, as
    // makeFileIn does for its nodes.
    if (out) out->getOwner()->setParent(s);
    return out;
}

