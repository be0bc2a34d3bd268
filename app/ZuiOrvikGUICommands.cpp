// The GUI commands of the main program, exported with C linkage: the buttons, the main
// window, the menus and scripts call them by name. They work on the objects made at GUI
// start (ZuiOrvikGUI.cpp) and on the script in script.currentScript; without a current
// script they do nothing (xuiNewScript still resets the updater).
#include "ZuiOrvik.h"
#include "ZuiOrvikGUI.h"

#include "ZuiFile.h"
#include "ZuiFileIn.h"
#include "ZuiFileOut.h"
#include "ZuiGlobals.h"
#include "ZuiIPlug.h"
#include "ZuiPlug.h"
#include "ZuiRegistry.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "zuui.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

ZuiScript* currentScript() {
    return static_cast<ZuiScript*>(
        ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1)->asPtr());
}

void setPointer(const char* key, void* v) {
    ZuiGlobals::ref(ZuiName(key), ZuiPlug::PointerType, 1)->set(v);
}

void showCursor(const char* name) {
    GuiObjects& o = guiObjects();
    if (o.mainWin) ZuiCursor::find(ZuiName(name), o.evSrc)->set(o.mainWin);
}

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
    if (b->wait(guiObjects().evSrc)) {
        chosen = b->fileNamePlug()->asString();
        if (option) *option = b->optionPlug()->asInt();
    }
    delete b;
    return chosen;
}

ZuiName nameOf(ZuiScript* s) {
    return s->getPlug("scriptName")->asString();
}

bool isEmpty(const ZuiName& n) {
    return n.isNull() || !*n.text();
}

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

int guiSaveScriptFile(const ZuiName& name, int flag, int confirm) {
    ZuiScript* s = currentScript();
    if (!s || name.isNull()) return 0;
    setSaveSettings(s, flag);
    ZuiEvSrc* src = guiObjects().evSrc;
    if (confirm && access(name.text(), F_OK) == 0 &&
        ZuiModalWin::simpleModal(src, ZuiName("Warning"),
                                 ZuiName("       File already exists. Overwrite ?     "),
                                 "   OK   ", ZuiKeyReturn, " Cancel ", ZuiKeyEscape,
                                 static_cast<const char*>(nullptr)) != 0)
        return 0;
    if (s->saveAs(name, 0) == 0) {
        const time_t now = ZuiScript::currentTime();
        std::string when = std::ctime(&now);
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
    if (answer == 0 && xuiSaveScript() == 0) return false;
    return true;
}

// The base name of a path begins with "autosave", in any case.
bool isAutoSaveName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return ZuiSys::strncasecmp(base, "autosave", 8) == 0;
}

ZuiPlug* fileInResult = nullptr;

// A name from a browser always names a file: a leading ':' (which would make the text an
// expression) is doubled, the literal form.
std::string literalName(const std::string& name) {
    return !name.empty() && name[0] == ':' ? ":" + name : name;
}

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
    for (size_t i = entries.size(); i-- > 0;) {
        if (!entries[i].selected || entries[i].directory) continue;
        any = true;
        makeFileIn(s, dir + entries[i].name.text());
    }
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

// Leaving the program: the exit clean-up runs, and the status is 1 when the code is 0 and
// errors were counted.
extern "C" void xuiExit(int code) {
    ZuiSys::exit(code);
}

extern "C" int xuiAskSaveScript() {
    ZuiScript* s = currentScript();
    if (!s || !s->needSave()) return 1;
    return ZuiModalWin::simpleModal(guiObjects().evSrc, ZuiName("Warning"),
                                    ZuiName("Script hasn't been saved. Save now ?"), "YES",
                                    ZuiKeyReturn, "NO", int('n'), "CANCEL", ZuiKeyEscape,
                                    static_cast<const char*>(nullptr));
}

extern "C" int xuiSaveScript() {
    ZuiScript* s = currentScript();
    if (!s) return 0;
    const ZuiName name = nameOf(s);
    if (!isEmpty(name) && !isAutoSaveName(name.text()))
        return guiSaveScriptFile(name, s->getPlug("_saveSettings")->asInt(), 0);
    return xuiSaveScriptAs();
}

extern "C" int xuiSaveScriptAs() {
    ZuiScript* s = currentScript();
    if (!s) return 0;
    int flag = 0;
    const ZuiName name = nameOf(s);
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
    if (isEmpty(name))
        xuiLoadScript();
    else
        guiLoadScriptFile(name, 0);
}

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
    if (!dot || std::strcmp(dot + 1, "orv") != 0) n = ZuiName::sprintf("%s.orv", n.text());
    if (flag) *flag = option;
    return n.text();
}

extern "C" const char* uncFileName(const char* path) {
    static char buffer[16384];
    buffer[0] = 0;
    if (path && std::strlen(path) < sizeof buffer / 2) ZuiFile::uncFileName(buffer, path);
    return buffer;
}

extern "C" ZuiPlug* IFileIn() {
    fileInResult = nullptr;
    ZuiScript* s = currentScript();
    if (!s) return nullptr;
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
    if (out) out->getOwner()->setParent(s);
    return out;
}

extern "C" void xuiFind() {}

extern "C" void xuiMainMenu(ZuiWidget*) {}
