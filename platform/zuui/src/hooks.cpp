// The settings hook of the main script: registered plugs and widgets, stored values, and
// their saved form as xuiSetting calls.
#include "zuui.h"

#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiLex.h"
#include "ZuiPlug.h"
#include "ZuiRegistry.h"
#include "ZuiScript.h"
#include "ZuiMemPool.h"
#include "ZuiSys.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <cstdio>

// Keeps named settings for a script and its undo and redo history. Plugs, widgets and values meet
// in one entry per name, so registering and storing may come in either order; restoreSettings then
// pushes the stored values out, and serialize writes the table back as xuiSetting calls. Undo
// works on whole texts: when the outermost interaction ends, the updater saves the script to a
// temporary file, compares the text with the last one and stacks the old text if they differ. Undo
// and redo load such a text back into the script.
const ZuiName ZuiSettingsHook::settingsHookName("ZuiSettingsHook");

// A hook on a registered widget whose destructor clears the entry's pointer, so the settings table
// doesn't keep a watch that is gone.
class ZuiSettingsHook::WidgetWatch : public ZuiHook {
public:
    WidgetWatch(ZuiNode* widget, ZuiSettingsHook* owner, const ZuiName& name)
        : ZuiHook(widget, ZuiName("ZuiSettingsWidget")), m_owner(owner), m_name(name) {}
    ~WidgetWatch() override {
        if (!m_owner) return;
        // The entry is looked up by name, without creating one, so the watch holds no pointer into
        // m_entries. It is cleared only if it still names this watch, as the name may have been
        // given to another widget since.
        if (Entry* e = m_owner->entry(m_name, false))
            if (e->widget == this) e->widget = nullptr;
    }
    // The settings hook goes first: the watch leaves its widget without reporting back.
    void orphan() { m_owner = nullptr; }

private:
    ZuiSettingsHook* m_owner;
    ZuiName m_name;
};

ZuiSettingsHook::ZuiSettingsHook(ZuiScript* script) : ZuiHook(script, settingsHookName) {}

ZuiSettingsHook::~ZuiSettingsHook() {
    for (Entry& e : m_entries) {
        if (!e.widget) continue;
        // Orphaning must come before the delete: otherwise the watch's destructor would search
        // m_entries while this loop is walking and dismantling it.
        e.widget->orphan();
        delete e.widget;
        e.widget = nullptr;
    }
}

ZuiSettingsHook* ZuiSettingsHook::find(ZuiNode* node) {
    return node ? static_cast<ZuiSettingsHook*>(node->getHook(settingsHookName)) : nullptr;
}

// Names stay unique because an entry is appended only after the search fails. The result points
// into m_entries, so use it at once and don't keep it.
ZuiSettingsHook::Entry* ZuiSettingsHook::entry(const ZuiName& name, bool create) {
    for (Entry& e : m_entries)
        if (e.name == name) return &e;
    if (!create) return nullptr;
    m_entries.push_back(Entry{name, nullptr, nullptr, 0, ZuiName(), false});
    return &m_entries.back();
}

// Registering a name again replaces its plug and kind but keeps a stored value. That value isn't
// applied here; restoreSettings does it.
void ZuiSettingsHook::addPlug(ZuiPlug* plug, const ZuiName& name, int kind) {
    Entry* e = entry(name, true);
    e->plug = plug;
    e->kind = kind;
}

void ZuiSettingsHook::addWidget(ZuiNode* widget, const ZuiName& name) {
    Entry* e = entry(name, true);
    // The same widget registered twice keeps its watch. A different one replaces it, and a null
    // widget just drops the old watch.
    if (e->widget && e->widget->getNode() == widget) return;
    if (WidgetWatch* old = e->widget) {
        // The entry is emptied and the watch orphaned first, so deleting it has nothing left to
        // report.
        e->widget = nullptr;
        old->orphan();
        delete old;
    }
    if (widget) e->widget = new WidgetWatch(widget, this, name);
}

ZuiNode* ZuiSettingsHook::getWidget(const ZuiName& name) const {
    for (const Entry& e : m_entries)
        if (e.name == name) return e.widget ? e.widget->getNode() : nullptr;
    return nullptr;
}

ZuiName ZuiSettingsHook::getValue(const ZuiName& name) const {
    // An entry can exist through registration alone; without the stored flag it counts as having
    // no value, and the result is a null name, as for an unknown name.
    for (const Entry& e : m_entries)
        if (e.name == name && e.stored) return e.value;
    return ZuiName();
}

void ZuiSettingsHook::setValue(const ZuiName& name, const ZuiName& value) {
    Entry* e = entry(name, true);
    e->value = value;
    e->stored = true;
}

namespace {

// A registered widget's saved state: a quad's four fractions, a tab container's tab, a
// toggle's state, else the position and size; as text, and back.
ZuiName widgetState(ZuiNode* n) {
    // A node that isn't a widget gives a null name, which makes serialize fall back to the stored
    // value. The special kinds are tested before the general geometry, and restoreWidget must test
    // them in the same order to read back what was written here.
    ZuiWidget* w = dynamic_cast<ZuiWidget*>(n);
    if (!w) return ZuiName();
    if (dynamic_cast<ZuiQuad*>(w))
        return ZuiName::sprintf("%g %g %g %g", double(w->getPlug(ZuiPFraction1)->asFloat()),
                                double(w->getPlug(ZuiPFraction2)->asFloat()),
                                double(w->getPlug(ZuiPFraction3)->asFloat()),
                                double(w->getPlug(ZuiPFraction4)->asFloat()));
    if (ZuiTabber* t = dynamic_cast<ZuiTabber*>(w)) return ZuiName::getString(t->currentTab());
    if (ZuiToggle* t = dynamic_cast<ZuiToggle*>(w)) return ZuiName::getString(t->state());
    return ZuiName::sprintf("%d %d %d %d", w->x(), w->y(), w->width(), w->height());
}

// Reads the text by the widget's kind: "2" shows tab 2 of a tab container, while "10 20 300 200"
// places a plain widget at 10,20 with size 300x200. If fewer numbers parse than the kind needs,
// the widget is left as it was.
void restoreWidget(ZuiNode* n, const ZuiName& value) {
    ZuiWidget* w = dynamic_cast<ZuiWidget*>(n);
    if (!w) return;
    if (ZuiQuad* q = dynamic_cast<ZuiQuad*>(w)) {
        float f[4];
        if (std::sscanf(value.text(), "%g %g %g %g", &f[0], &f[1], &f[2], &f[3]) == 4)
            q->setFractions(f[0], f[1], f[2], f[3]);
        return;
    }
    int v[4];
    if (ZuiTabber* t = dynamic_cast<ZuiTabber*>(w)) {
        if (std::sscanf(value.text(), "%d", &v[0]) == 1) t->showTab(v[0]);
        return;
    }
    if (ZuiToggle* t = dynamic_cast<ZuiToggle*>(w)) {
        if (std::sscanf(value.text(), "%d", &v[0]) == 1) t->setState(v[0]);
        return;
    }
    if (std::sscanf(value.text(), "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) == 4) {
        w->setGeometry(v[0], v[1], v[2], v[3]);
        // A container's children are laid out again, since its size may have just changed.
        if (ZuiContainer* c = dynamic_cast<ZuiContainer*>(w)) c->layout();
    }
}

} // namespace

void ZuiSettingsHook::restoreSettings() {
    for (Entry& e : m_entries) {
        // Entries that were registered but never given a value leave their plug and widget
        // untouched.
        if (!e.stored) continue;
        if (e.plug) e.plug->set(e.value);
        if (e.widget) restoreWidget(e.widget->getNode(), e.value);
    }
}

namespace {

// The value text of a plug: numbers as numbers, texts as they are.
ZuiName valueText(ZuiPlug* p) {
    char b[64];
    switch (p->getType()) {
    case ZuiPlug::IntType:
        std::snprintf(b, sizeof b, "%d", p->asInt());
        return ZuiName(b);
    case ZuiPlug::FloatType:
    case ZuiPlug::DoubleType:
        // Nine significant digits are enough to bring a float back exactly: 0.1f is written as
        // 0.100000001.
        std::snprintf(b, sizeof b, "%.9g", double(p->asFloat()));
        return ZuiName(b);
    default:
        return p->asString();
    }
}

} // namespace

// A live plug wins over a widget's state, and that over the stored value, so a setting whose plug
// or widget never appeared is still saved. An entry with none of these is skipped. A failed write
// makes the result -1, but the remaining entries are still tried.
int ZuiSettingsHook::serialize(ZuiFile* f, int) {
    int result = 0;
    for (Entry& e : m_entries) {
        ZuiName value;
        // Kind 2 saves the plug's expression; other kinds save its current value.
        if (e.plug)
            value = e.kind == 2 ? e.plug->asExpr() : valueText(e.plug);
        else if (e.widget && !widgetState(e.widget->getNode()).isNull())
            value = widgetState(e.widget->getNode());
        else if (e.stored)
            value = e.value;
        else
            continue;
        if (f->printf("xuiSetting(\"%s\", \"%s\");\n", ZuiLex::unprocessString(e.name).text(),
                      ZuiLex::unprocessString(value).text()) < 0)
            result = -1;
    }
    return result;
}

void ZuiSettingsHook::notify(Event e, void* data) {
    // The positions the node views keep in the user-settings registry ("nodeView.<node>.pos")
    // belong to the script: its saved form ends with them, and loading it stores them again.
    if (e == Serialized) {
        ZuiRegistry::serialize(static_cast<ZuiFile*>(data), 1, "nodeView.");
        return;
    }
    // A plug of the script that goes takes its registration with it.
    if (e != PlugRemoved) return;
    // The removed plug is only compared by address. The entry stays, so its widget or stored value
    // can still be saved.
    for (Entry& entry : m_entries)
        if (entry.plug == data) entry.plug = nullptr;
}

// Only stores the value in the hook of the script named by script.currentScript, making the hook
// on first use. Plugs and widgets get it when restoreSettings runs.
extern "C" void xuiSetting(const char* name, const char* value) {
    ZuiPlug* current = ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1);
    ZuiScript* script = static_cast<ZuiScript*>(current->asPtr());
    if (!script) {
        ZuiSys::error("%ExuiSetting: no script document\n");
        return;
    }
    ZuiSettingsHook* hook = ZuiSettingsHook::find(script);
    if (!hook) hook = new ZuiSettingsHook(script);
    hook->setValue(ZuiName::getString(name), ZuiName::getString(value));
}

// ---------------------------------------------------------------------------------------
// The undo and redo hook: edits of the script's structure set structureChange; the undo
// and redo buttons are active exactly while their stack is not empty.

ZuiButton* ZuiUndoRedoHook::ub = nullptr;
ZuiButton* ZuiUndoRedoHook::rb = nullptr;
// Raised by notify and lowered by step, undo and redo.
int ZuiUndoRedoHook::structureChange = 0;
const ZuiName ZuiUndoRedoHook::hookName("ZuiUndoRedoHook");

ZuiUndoRedoHook::ZuiUndoRedoHook(ZuiScript* script) : ZuiHook(script, hookName) {
    updateButtons();
}

// Only raises a flag, because one edit can send many of these events; the snapshot waits for step.
void ZuiUndoRedoHook::notify(Event e, void*) {
    switch (e) {
    case ChildAdded:
    case ChildRemoved:
    case PlugAdded:
    case PlugRemoved:
    case PlugConnected:
    case Renamed:
        structureChange = 1;
        break;
    default:
        break;
    }
}

void ZuiUndoRedoHook::updateButtons() {
    ZuiUpdater* u = ZuiUpdater::global();
    // The button pointers are static and can outlive their widgets, hence the isLive test. Without
    // a live updater both buttons go inactive.
    if (ub && ZuiWidget::isLive(ub)) ub->setActive(u && u->undoCount() > 0);
    if (rb && ZuiWidget::isLive(rb)) rb->setActive(u && u->redoCount() > 0);
}

// ---------------------------------------------------------------------------------------
// The updater: its mode follows gui.updateMode (0 manual, 1 on release, 2 always); pulling
// its update plug renders the viewed node at script.time unless the mode is manual.

ZUI_DEFINE_NODE_CLASS(ZuiUpdater, "ZuiUpdater", ZuiWidget);

namespace {
ZuiUpdater* globalUpdater = nullptr;
// The update mode exists from the library's load, so that start-up code may set it before
// the interface starts (the toolkit looks it up; it never defines its value).
[[maybe_unused]] ZuiPlug* updateModeKey =
    ZuiGlobals::ref(ZuiName("gui.updateMode"), ZuiPlug::IntType, 1);
}

ZuiUpdater* ZuiUpdater::global() {
    return ZuiWidget::isLive(globalUpdater) ? globalUpdater : nullptr;
}

ZuiUpdater::ZuiUpdater(ZuiScript* script) : m_script(script) {
    // The order of the addProp calls fixes the indices used elsewhere: ownPlug(0) is the mode and
    // ownPlug(1) the render count.
    beginOwnPlugs();
    ZuiPlug* mode = addProp("mode", 0);
    addProp("renders", 0);
    mode->connect(ZuiGlobals::ref(ZuiName("gui.updateMode"), ZuiPlug::IntType, 1));
    // The first updater stays the global one while it lives; later ones don't take over.
    if (!globalUpdater || !ZuiWidget::isLive(globalUpdater)) globalUpdater = this;
}

ZuiUpdater::~ZuiUpdater() {
    if (globalUpdater == this) globalUpdater = nullptr;
}

int ZuiUpdater::mode() {
    return getNthPlug(ownPlug(0))->asInt();
}

void ZuiUpdater::setMode(int m) {
    getNthPlug(ownPlug(0))->set(m);
}

int ZuiUpdater::eval(ZuiPlug* p) {
    // In mode 0 the rendering is skipped, but the base class still evaluates the plug.
    if (p == getNthPlug(ZuiPUpdate) && mode() != 0) renderViewed();
    return ZuiWidget::eval(p);
}

void ZuiUpdater::renderViewed() {
    ZuiPlug* viewed = ZuiGlobals::ref(ZuiName("gui._viewedNode"), ZuiPlug::PointerType, 1);
    ZuiNode* node = static_cast<ZuiNode*>(viewed->asPtr());
    if (!node) return;
    const float time = ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 1)->asFloat();
    // A failed render returns before the counter, so "renders" counts successful ones only.
    if (zuiRenderNode(node, time) != 0) return;
    ZuiPlug* renders = getNthPlug(ownPlug(1));
    renders->set(renders->asInt() + 1);
}

// The updater shows as one image in the tool bar.
void ZuiUpdater::preferredSize(int& w, int& h) {
    w = ZuiImageSize + 2 * ZuiPad;
    h = ZuiImageSize + 2 * ZuiPad;
}

void ZuiUpdater::forceRender() {
    const int was = mode();
    // A nonzero mode is needed for eval to render, so manual mode is lifted for this one update
    // and the former mode set again afterwards.
    setMode(1);
    ZuiPlug* update = getNthPlug(ZuiPUpdate);
    update->unset();
    update->update();
    setMode(was);
}

// The script's saved form, the state an undo step brings back.
ZuiName ZuiUpdater::snapshot() {
    if (!m_script) return ZuiName();
    std::string dir = std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string name = dir + "/zuuiundoXXXXXX.orv";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    // The 4 is the length of the ".orv" suffix, which mkstemps keeps while it replaces the six X's
    // in the writable buffer. The descriptor is closed at once, since saveAs takes the file by
    // name.
    const int fd = mkstemps(buf.data(), 4);
    if (fd < 0) return ZuiName();
    close(fd);
    ZuiName text;
    // The error count is put back below, so errors met while taking a snapshot don't add to it.
    const int errors = ZuiSys::errorCount();
    if (m_script->saveAs(ZuiName(buf.data()), 1) == 0) {
        size_t size = 0;
        if (char* t = ZuiSys::load(buf.data(), &size)) {
            text = ZuiName::getString(t, unsigned(size));
            ZuiMemPool::t_free(t);
        }
    }
    ZuiSys::setErrorCount(errors);
    unlink(buf.data());
    return text;
}

// Loads a saved form into the script, which keeps its own file name.
void ZuiUpdater::bringBack(const ZuiName& text) {
    if (!m_script || text.isNull()) return;
    std::string dir = std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string name = dir + "/zuuiundoXXXXXX.orv";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    const int fd = mkstemps(buf.data(), 4);
    if (fd < 0) return;
    const size_t n = std::strlen(text.text());
    // A partly written file is never loaded; the script then stays as it is. The file is removed
    // either way.
    const bool written = ZuiSys::write(fd, text.text(), n) == n;
    close(fd);
    if (written) {
        m_script->loadScript(ZuiName(buf.data()), 1);
        m_script->initialize(m_script->getPlug("time")->asFloat());
    }
    unlink(buf.data());
}

// Makes the present state the baseline. Without it the next step would record everything since the
// previous baseline as one undoable edit.
void ZuiUpdater::reset() {
    m_undo.clear();
    m_redo.clear();
    m_current = snapshot();
    ZuiUndoRedoHook::updateButtons();
}

void ZuiUpdater::step() {
    const ZuiName now = snapshot();
    // With A current and B found, A goes on the undo stack and B becomes current. If only the flag
    // is set and the text is the same, the flag is lowered and nothing is stacked.
    if (!(now == m_current) || ZuiUndoRedoHook::structureChange) {
        if (!(now == m_current)) {
            m_undo.push_back(m_current);
            m_current = now;
            // A new edit starts another branch, so the undone states can no longer follow from it.
            m_redo.clear();
        }
        ZuiUndoRedoHook::structureChange = 0;
    }
    ZuiUndoRedoHook::updateButtons();
}

// With A, B stacked and C current, C moves to the redo stack, B is loaded and A remains stacked.
void ZuiUpdater::undo() {
    if (m_undo.empty()) return;
    m_redo.push_back(m_current);
    m_current = m_undo.back();
    m_undo.pop_back();
    bringBack(m_current);
    // Loading can itself raise the flag through the hook's events; it is cleared so the next step
    // doesn't take that for an edit.
    ZuiUndoRedoHook::structureChange = 0;
    ZuiUndoRedoHook::updateButtons();
}

// The mirror of undo: the current state goes back on the undo stack, so the two calls cancel out.
void ZuiUpdater::redo() {
    if (m_redo.empty()) return;
    m_undo.push_back(m_current);
    m_current = m_redo.back();
    m_redo.pop_back();
    bringBack(m_current);
    ZuiUndoRedoHook::structureChange = 0;
    ZuiUndoRedoHook::updateButtons();
}

namespace {
int interactionDepth = 0;
int interactionsDone = 0;
}

int ZuiUpdater::interactionCount() {
    return interactionsDone;
}

// The step comes before the redraw, and counting and redrawing go on even without a live updater.
void ZuiUpdater::cycleInteraction() {
    interactionsDone++;
    if (ZuiUpdater* u = global()) u->step();
    cycleGUIInteraction();
}

void ZuiUpdater::cycleGUIInteraction() {
    for (ZuiWin* w : ZuiWin::windows())
        if (w->isShownWindow()) w->damage();
    if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->update();
}

void ZuiUpdater::beginInteraction() {
    interactionDepth++;
}

// Redraws in the middle of an interaction without taking an undo step or counting it as finished.
void ZuiUpdater::pulseInteraction() {
    cycleGUIInteraction();
}

void ZuiUpdater::endInteraction() {
    // Interactions nest: begin, begin, end, end takes the depth through 1, 2, 1, 0, and only the
    // last end makes an undo step. An end without a begin is ignored, so the depth never goes
    // below zero.
    if (interactionDepth > 0 && --interactionDepth == 0) cycleInteraction();
}
