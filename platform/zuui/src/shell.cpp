// The main window and the panels the interface lays out: the tool box, node views, the
// colour picker, viewers and their desktop, the time bar and view, the tool bar and command
// line, the file browser's settings; and the script
// functions that fill the menu bar and the tool box from the UI start-up files.
#include "zuui.h"
#include "settings.h"

#include "ZuiCmplr.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <algorithm>
#include <unistd.h>
#include <cstring>
#include <string>
#include <unordered_set>

ZUI_DEFINE_NODE_CLASS(ZuiDoBox, "ZuiDoBox", ZuiTabber);
ZUI_DEFINE_NODE_CLASS(ZuiScrollCtrl, "ZuiScrollCtrl", ZuiContainer);
ZUI_DEFINE_NODE_CLASS(ZuiViewer, "ZuiViewer", ZuiWidget);
ZUI_DEFINE_NODE_CLASS(ZuiViewCtrl, "ZuiViewCtrl", ZuiRowCol);
ZUI_DEFINE_NODE_CLASS(ZuiVDesk, "ZuiVDesk", ZuiContainer);
ZUI_DEFINE_NODE_CLASS(ZuiProxyToggle, "ZuiProxyToggle", ZuiToggle);

// Both states are added with the same arguments, so nothing but their order tells them apart.
ZuiProxyToggle::ZuiProxyToggle() {
    addState(ZuiName(), 0, ZuiName("proxy"), 0);
    addState(ZuiName(), 0, ZuiName("proxy"), 0);
}
ZUI_DEFINE_NODE_CLASS(ZuiTimeView, "ZuiTimeView", ZuiContainer);
ZUI_DEFINE_NODE_CLASS(ZuiToolBar, "ZuiToolBar", ZuiRowCol);
ZUI_DEFINE_NODE_CLASS(ZuiCmdLine, "ZuiCmdLine", ZuiTField);
ZUI_DEFINE_NODE_CLASS(ZuiFileBrowser, "ZuiFileBrowser", ZuiContainer);
ZUI_DEFINE_NODE_CLASS(ZuiMainWin, "ZuiMainWin", ZuiWin);
ZUI_DEFINE_NODE_CLASS(ZuiSpacer, "ZuiSpacer", ZuiWidget);
ZUI_DEFINE_NODE_CLASS(ZuiGTField, "ZuiGTField", ZuiTField);
ZUI_DEFINE_NODE_CLASS(ZuiEmbed, "ZuiEmbed", ZuiContainer);
ZUI_DEFINE_NODE_CLASS(ZuiRenderQ, "ZuiRenderQ", ZuiContainer);
ZUI_DEFINE_NODE_CLASS(ZuiAbout, "ZuiAbout", ZuiWin);
ZUI_DEFINE_NODE_CLASS(ZuiRenderWin, "ZuiRenderWin", ZuiWin);
ZUI_DEFINE_NODE_CLASS(ZuiVariableWin, "ZuiVariableWin", ZuiWin);

// ---------------------------------------------------------------------------------------
// Panels

ZuiRowCol* ZuiDoBox::toolRow(const char* tab) {
    // The search goes by widget name, compared exactly, and passes over a widget of that name that
    // is not a ZuiRowCol. A null from widgetAt ends the loop.
    for (int i = 0; ZuiWidget* w = widgetAt(i); i++)
        if (std::strcmp(w->getWidgetName().text(), tab) == 0)
            if (ZuiRowCol* row = dynamic_cast<ZuiRowCol*>(w)) return row;
    // The first use of a tab makes its row. The name given here is what the search above compares,
    // so a second call with the same tab finds this row instead of adding another.
    ZuiRowCol* row = new ZuiRowCol(1);
    row->setName(tab);
    addChild(row);
    return row;
}


// The children are not stacked or split: they all get the full area at the origin, so two children
// would cover one another.
void ZuiScrollCtrl::layout() {
    for (int i = 0; ZuiWidget* k = widgetAt(i); i++) k->setGeometry(0, 0, width(), height());
}

// The order of these calls fixes the plug positions that other code uses as indices. Counting from
// ZuiPWidgetEnd, node is 0, zoom 1, panX 2 and panY 3; the five reserved places are 4 to 8, so
// self lands on 9, the index given to setPropDefaultText. A plug added or removed before self
// shifts that number.
ZuiViewer::ZuiViewer() {
    beginOwnPlugs();
    addPropPtr("node", true)->setNotify(1);
    addProp("zoom", 1.0f)->setNotify(1);
    addProp("panX", 0.0f);
    addProp("panY", 0.0f);
    addReserved(5);
    addPropPtr("self", false)->set(static_cast<void*>(this));
    setPropDefaultText(ZuiPWidgetEnd + 9, "pointer");
    addPropPtr("link", false);
}

// Reads the first plug the viewer adds. Once makeCurrent has connected it, the result follows
// gui._viewedNode.
ZuiNode* ZuiViewer::getNode() {
    return static_cast<ZuiNode*>(getNthPlug(firstViewerPlug())->asPtr());
}

// Publishes this viewer in the settings first, then ties its node plug to the viewed node, and
// syncs the overlay last. The overlay step relies on both: it works from the viewed node, and the
// panel it makes belongs to the current viewer.
void ZuiViewer::makeCurrent() {
    // The pointer is turned into a ZuiWidget* before it becomes a void*, because readers such as
    // addViewer cast the void* back to ZuiWidget*. With several base classes the two addresses
    // could differ, so both sides must use the same type.
    zuuiSetting("gui._currentViewer", ZuiPlug::PointerType)
        ->set(static_cast<void*>(static_cast<ZuiWidget*>(this)));
    // A connection and not a copy, so a later change of the viewed node reaches this viewer
    // without another call.
    getNthPlug(firstViewerPlug())->connect(zuuiSetting("gui._viewedNode", ZuiPlug::PointerType));
    // A new time or zoom repaints.
    getNthPlug(ZuiPUpdate)
        ->addDependencies({zuuiSetting("script.time", ZuiPlug::FloatType),
                           zuuiSetting("gui.viewerZoom", ZuiPlug::FloatType)});
    // The viewed node's overlay, and its bar widgets now that the viewer is the current one.
    syncOverlay();
    if (ZuiUIOverlay* o = getOverlay()) o->makePanel();
}

ZuiViewCtrl::ZuiViewCtrl() {
    addChild(new ZuiViewer);
    addChild(new ZuiViewStatus);
}

// Finds the viewer by class among the direct children, so its position does not matter. The
// constructor adds one, which is why ZuiVDesk::addViewer uses the result without a null test.
ZuiViewer* ZuiViewCtrl::getViewer() {
    for (int i = 0; ZuiWidget* w = widgetAt(i); i++)
        if (ZuiViewer* v = dynamic_cast<ZuiViewer*>(w)) return v;
    return nullptr;
}

// The count goes up for every request, even when there is no viewer left to damage.
void ZuiViewCtrl::markForRedisplay() {
    m_redisplays++;
    if (ZuiViewer* v = getViewer()) v->damage();
}

// Looks at direct children alone, and for the ZuiViewCtrl around a viewer, which is what addViewer
// puts on the desktop.
bool ZuiVDesk::holdsNoViewer() const {
    for (int i = 0; ZuiWidget* w = widgetAt(i); i++)
        if (dynamic_cast<ZuiViewCtrl*>(w)) return false;
    return true;
}

ZuiViewCtrl* ZuiVDesk::addViewer(int x, int y, int w, int h) {
    ZuiViewCtrl* v = new ZuiViewCtrl;
    v->setName("Viewer");
    addChild(v);
    // The first viewer is the current one.
    if (!ZuiWidget::isLive(static_cast<ZuiWidget*>(
            zuuiSetting("gui._currentViewer", ZuiPlug::PointerType)->asPtr())))
        v->getViewer()->makeCurrent();
    // The geometry must be set before the layout, which arranges the children within the size the
    // panel has by then.
    v->setGeometry(x, y, w, h);
    v->layout();
    return v;
}

// The 1 by 1 size is a placeholder that layout replaces at once. m_filling holds one panel, so
// after a second call the newer one follows the desktop's size and the earlier one keeps its last
// geometry.
ZuiViewCtrl* ZuiVDesk::addViewer() {
    // Placed and sized by the layout, as at every later size of the desktop.
    m_filling = addViewer(Margin, Margin, 1, 1);
    layout();
    return m_filling;
}

// The panel in m_filling may have been deleted or moved to another parent since it was added, so
// both are checked before it is resized, liveness first because getParent reads the object. The
// size is kept at 1 or more: with a margin of 4, a desktop 6 wide gives 6 - 8 = -2, raised to 1.
void ZuiVDesk::layout() {
    ZuiContainer::layout();
    if (!ZuiWidget::isLive(m_filling) || m_filling->getParent() != this) return;
    m_filling->setGeometry(Margin, Margin, std::max(1, width() - 2 * Margin),
                           std::max(1, height() - 2 * Margin));
    m_filling->layout();
}

ZuiToolBar::ZuiToolBar() {
    getNthPlug(ZuiPHorizontal)->set(1);
}

// Made again when the widgets were deleted (a test's end deletes every widget left).
ZuiWidget* ZuiFileBrowser::getSettingsWidget() {
    static ZuiWidget* w = nullptr;
    if (ZuiWidget::isLive(w)) return w;
    w = [] {
        ZuiFileBrowser* b = new ZuiFileBrowser;
        b->setName("fileBrowserSettings");
        struct {
            const char* plug;
            const char* key;
        } plugs[] = {{"fullPath", "gui.fileBrowser.fullPath"},
                     {"browserWidth", "gui.fileBrowser.width"},
                     {"browserHeight", "gui.fileBrowser.height"},
                     {"shortModeColumn1Size", "gui.fileBrowser.shortModeColumn1Size"},
                     {"shortModeColumn2Size", "gui.fileBrowser.shortModeColumn2Size"},
                     {"shortModeColumn3Size", "gui.fileBrowser.shortModeColumn3Size"},
                     {"longModeColumn1Size", "gui.fileBrowser.longModeColumn1Size"},
                     {"longModeColumn2Size", "gui.fileBrowser.longModeColumn2Size"},
                     {"longModeColumn3Size", "gui.fileBrowser.longModeColumn3Size"},
                     {"longModeColumn4Size", "gui.fileBrowser.longModeColumn4Size"},
                     {"longModeColumn5Size", "gui.fileBrowser.longModeColumn5Size"},
                     {"longModeColumn6Size", "gui.fileBrowser.longModeColumn6Size"},
                     {"longModeColumn7Size", "gui.fileBrowser.longModeColumn7Size"}};
        // The settings hold the values and the plugs read them through the connection; zuuiSetting
        // makes a setting that does not exist yet. The plug names and keys differ in places, as
        // browserWidth and gui.fileBrowser.width do, so the table pairs them explicitly.
        for (const auto& p : plugs)
            b->addPlug(ZuiName(p.plug), ZuiPlug::IntType, ZuiPlug::Input)
                ->connect(zuuiSetting(p.key, ZuiPlug::IntType));
        // Unlike the plugs above, this one is tied to no setting, so its value stays with the
        // widget.
        b->addPlug(ZuiName("path"), ZuiPlug::StringType, ZuiPlug::Input);
        return b;
    }();
    return w;
}

// The two reserved places put size at own index 3, which is where preferredSize reads it; kind is
// at 0. A spacer left at its defaults has kind 0 and size 5, and so asks for 5 by 5.
ZuiSpacer::ZuiSpacer() {
    beginOwnPlugs();
    addProp("kind", 0);
    addReserved(2);
    addProp("size", 5);
    setPropDefault(ZuiPFitW, 1);
    setPropDefault(ZuiPFitH, 1);
}

// A panel's gap (kind 6) is as large as it was made; the others are squares of their size.
void ZuiSpacer::preferredSize(int& w, int& h) {
    if (getNthPlug(ownPlug(0))->asInt() == 6) {
        w = width();
        h = height();
        return;
    }
    w = h = getNthPlug(ownPlug(3))->asInt();
}

namespace {

// Appends to the list without clearing it, so calls can be chained. The end of the text counts as
// a separator, which is what stores the last word, and a run of blanks gives no empty words: "a
// b" adds "a" and "b". Quotes have no special meaning, and null adds nothing.
void splitWords(const char* text, std::vector<std::string>& out) {
    std::string word;
    for (const char* s = text ? text : "";; s++) {
        if (*s == ' ' || *s == '\t' || !*s) {
            if (!word.empty()) out.push_back(word);
            word.clear();
            if (!*s) break;
        } else {
            word += *s;
        }
    }
}

} // namespace

// The program text is split as well as the arguments, so "tool -x" with "file" gives the three
// words tool, -x and file. Null leaves the plug at its empty default and adds no words.
ZuiEmbed::ZuiEmbed(const char* program, const char* args) {
    beginOwnPlugs();
    addPropText("program", "");
    addPropText("arguments", "");
    if (program) getNthPlug(ownPlug(0))->set(program);
    if (args) getNthPlug(ownPlug(1))->set(args);
    splitWords(program, m_argv);
    splitWords(args, m_argv);
}

namespace {
ZuiRenderQ* renderQueue = nullptr;
}

// The first queue made becomes the one the static dispatcher calls use. A later one does not
// replace it, and does not take over when the first is destroyed.
ZuiRenderQ::ZuiRenderQ() : m_disp(new ZuiRenderQDisp) {
    if (!renderQueue) renderQueue = this;
}

// The shared pointer is cleared before the dispatcher is deleted, so that GetRenderDispatcher
// cannot reach it through a dead queue. Destroying another queue leaves the pointer alone.
ZuiRenderQ::~ZuiRenderQ() {
    if (renderQueue == this) renderQueue = nullptr;
    delete m_disp;
}

ZuiRenderQDisp* ZuiRenderQDisp::GetRenderDispatcher() {
    return renderQueue ? renderQueue->dispatcher() : nullptr;
}

// A result of 0 means either that the dispatcher is idle or that there is no render queue.
int ZuiRenderQDisp::DispatcherBusy() {
    ZuiRenderQDisp* d = GetRenderDispatcher();
    return d ? d->m_busy : 0;
}

// The static pointer can outlast the widget, so liveness is checked and a new bar is made when the
// old one is gone. The bar gets no parent here.
extern "C" ZuiRowCol* getHspBar() {
    static ZuiRowCol* bar = nullptr;
    if (!ZuiWidget::isLive(bar)) {
        bar = new ZuiRowCol(1);
        bar->setName("hspBar");
    }
    return bar;
}

ZuiAbout::ZuiAbout(const ZuiName& image, int) {
    beginOwnPlugs();
    addPropText("image", "");
    if (!image.isNull()) getNthPlug(ownPlug(0))->set(image);
    setTitle("About");
    setSize(400, 300);
}

// clear and add reach these three plugs by index, 0 to 2, so their order must stay script, node,
// added.
ZuiRenderWin::ZuiRenderWin(int, ZuiWidget* canvas) {
    beginOwnPlugs();
    addPropText("script", "");
    addPropText("node", "");
    addPropText("added", "");
    if (canvas) addChild(canvas);
    setSize(400, 200);
}

ZuiRenderWin::~ZuiRenderWin() {
    clear();
}

// Deletes the temporary script from disk, then forgets its name so that a second call, such as the
// destructor's, does not unlink it again. The result of unlink is ignored, so a file already gone
// does no harm.
void ZuiRenderWin::clear() {
    if (!m_temp.isNull()) unlink(m_temp.text());
    m_temp = ZuiName();
    for (int i = 0; i < 3; i++) getNthPlug(ownPlug(i))->set("");
}

// The window takes charge of the file named by tempScript: the next clear, or the destructor,
// deletes it.
void ZuiRenderWin::add(const ZuiName& tempScript, const ZuiName& node, const ZuiName& added) {
    m_temp = tempScript;
    getNthPlug(ownPlug(0))->set(tempScript);
    getNthPlug(ownPlug(1))->set(node);
    getNthPlug(ownPlug(2))->set(added);
}

ZuiVariableWin::ZuiVariableWin(ZuiNode* node) {
    beginOwnPlugs();
    addPropPtr("node", true)->set(static_cast<void*>(node));
    setSize(300, 200);
}

// ---------------------------------------------------------------------------------------
// The main window

ZuiMainWin::ZuiMainWin(IntCommand save, IntCommand saveAs, IntCommand newScript,
                       VoidCommand load, VoidCommand find, ExitCommand exit)
    : save(save), saveAs(saveAs), newScript(newScript), load(load), find(find), exit(exit) {
    beginOwnPlugs();
    ZuiPlug* proxy = addProp("proxyScale", 1.0f);
    ZuiPlug* scriptName = addPropText("scriptName", "");
    getNthPlug(ZuiPTitle)->connect(zuuiSetting("sys.version", ZuiPlug::StringType));
    ZuiScript* script =
        static_cast<ZuiScript*>(zuuiSetting("script.currentScript", ZuiPlug::PointerType)->asPtr());
    // With no current script, or one without these plugs, the window keeps the defaults, 1.0 and
    // an empty name. The connections go to the script that is current at construction.
    if (script) {
        if (ZuiPlug* p = script->getPlug("proxyScale")) proxy->connect(p);
        if (ZuiPlug* p = script->getPlug("scriptName")) scriptName->connect(p);
    }
    zuuiSetting("gui._mainWin", ZuiPlug::PointerType)->set(static_cast<void*>(this));
}

// The setting is cleared just when it still names this window, so destroying an old window does
// not unregister a newer one.
ZuiMainWin::~ZuiMainWin() {
    ZuiPlug* p = zuuiSetting("gui._mainWin", ZuiPlug::PointerType);
    if (p->asPtr() == this) p->set(static_cast<void*>(nullptr));
}

// Here exit is the member command given to the constructor, which hides the C library function of
// that name. A close message does not reach ZuiWin::event, and 1 is returned even when no command
// was given.
int ZuiMainWin::event(ZuiMsg* msg) {
    if (msg->type != ZuiMsg::WindowClosed) return ZuiWin::event(msg);
    if (exit) exit(0);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Menus and tools from the UI start-up files

namespace {

// A command text of a menu entry or a tool, run in the global scope.
struct Command {
    ZuiName text;
};

// The command runs for its effects: its type is void, v is dropped, and the caller gets no word of
// success or failure.
void runCommand(const ZuiName& text) {
    ZuiCmplr c;
    ZuiValue v;
    v.bits = 0;
    c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::Void), v, text, ZuiName("menu"));
}

// The entry keeps a bare pointer to the command text, so the text must live as long as the entry.
// That is why xuiMenuItem passes the text of a ZuiName and not the caller's own string.
void runMenuCommand(void* text, void*, int) {
    runCommand(ZuiName::getString(static_cast<const char*>(text)));
}

// An entry of the parameter rows' pop-up menu closes the menu, then runs its command.
void runRowCommand(void* text, void* menu, int state) {
    // The void* must be the ZuiMenuEntry* that xuiMenuItem handed to setCallback, as the cast here
    // cannot check it.
    if (ZuiWin* win = static_cast<ZuiMenuEntry*>(menu)->popupWindow())
        if (ZuiWidget::isLive(win)) win->unmap();
    runMenuCommand(text, nullptr, state);
}

void runToolCommand(void* text, int) {
    runCommand(ZuiName::getString(static_cast<const char*>(text)));
}

// A widget setting's value when it is a live widget of the class (scripts may set these).
template <class T> T* pointerSetting(const char* key) {
    // Liveness is tested first because dynamic_cast reads the object, which would be undefined
    // behaviour on a deleted widget. A widget of another class also gives null.
    ZuiWidget* w = static_cast<ZuiWidget*>(zuuiSetting(key, ZuiPlug::PointerType)->asPtr());
    return ZuiWidget::isLive(w) ? dynamic_cast<T*>(w) : nullptr;
}

// Widgets already checked, so that each missing label is reported once, by the file that
// made it.
std::unordered_set<const ZuiWidget*>& verified() {
    static std::unordered_set<const ZuiWidget*> done;
    return done;
}

// Walks the whole tree below w. Entries inside pop-ups are reached because xuiMenuItem adds the
// pop-up as a child of its top entry. insert reports true the first time a button is seen, so a
// later file's check skips it. A null root, as when there is no menu bar, is passed over quietly.
void verifyLabels(ZuiWidget* w, const char* file, const char* what) {
    if (!w) return;
    if (ZuiButton* b = dynamic_cast<ZuiButton*>(w))
        if (verified().insert(b).second && !b->label().text()[0])
            ZuiSys::error("%W%s: %s without a label\n", file, what);
    for (ZuiNode* c : w->getChildren())
        if (ZuiWidget* k = dynamic_cast<ZuiWidget*>(c)) verifyLabels(k, file, what);
}

} // namespace

extern "C" void xuiMenuItem(const char* menu, const char* label, const char* command) {
    // "row" is the pop-up menu of parameter rows, not a menu of the menu bar.
    if (menu && std::strcmp(menu, "row") == 0) {
        // This branch comes before the menu bar lookup, so row entries can be added while there is
        // no menu bar. The row menu is passed on as callback data for runRowCommand to close.
        ZuiMenuEntry* rowMenu = ZuiTweek::rowMenu();
        ZuiRowCol* items = rowMenu->getPopup();
        ZuiMenuEntry* entry = new ZuiMenuEntry(items->widgetCount());
        entry->setLabel(label ? label : "");
        entry->setCallback(runRowCommand,
                           const_cast<char*>(ZuiName::getString(command ? command : "").text()), rowMenu);
        items->addChild(entry);
        return;
    }
    ZuiRowCol* bar = pointerSetting<ZuiRowCol>("gui._currentMenuBar");
    if (!bar) {
        ZuiSys::error("%ExuiMenuItem: there is no menu bar\n");
        return;
    }
    // The scan does not stop at a match, so of two top entries with the same label the later one
    // is used. A null menu is treated as an empty label.
    ZuiMenuEntry* top = nullptr;
    for (int i = 0; ZuiWidget* w = bar->widgetAt(i); i++)
        if (ZuiMenuEntry* e = dynamic_cast<ZuiMenuEntry*>(w))
            if (std::strcmp(e->label().text(), menu ? menu : "") == 0) top = e;
    if (!top) {
        // The number given is the count before the entry is added, and so its own position: 0 in
        // an empty bar, 3 after three others.
        top = new ZuiMenuEntry(bar->widgetCount());
        top->setLabel(menu ? menu : "");
        // The pop-up starts hidden and is attached twice: as a child, which puts it in the widget
        // tree, and through setPopup, which lets getPopup find it below and in later calls.
        ZuiRowCol* popup = new ZuiRowCol;
        popup->setVisible(0);
        top->addChild(popup);
        top->setPopup(popup);
        bar->addChild(top);
    }
    ZuiRowCol* popup = top->getPopup();
    ZuiMenuEntry* entry = new ZuiMenuEntry(popup->widgetCount());
    entry->setLabel(label ? label : "");
    entry->setCallback(runMenuCommand,
                       const_cast<char*>(ZuiName::getString(command ? command : "").text()), nullptr);
    popup->addChild(entry);
}

// Needs a live tool box in gui._currentToolBox; without one it reports an error and adds nothing.
// Rows are made on demand by toolRow, so new tabs come in the order their first tools are added.
extern "C" void xuiToolItem(const char* tab, const char* label, const char* command) {
    ZuiDoBox* box = pointerSetting<ZuiDoBox>("gui._currentToolBox");
    if (!box) {
        ZuiSys::error("%ExuiToolItem: there is no tool box\n");
        return;
    }
    ZuiButton* b = new ZuiButton;
    b->setLabel(label ? label : "");
    b->setCallback(runToolCommand,
                   const_cast<char*>(ZuiName::getString(command ? command : "").text()));
    box->toolRow(tab ? tab : "")->addChild(b);
}

// Meant to be called after a start-up file has added its entries: unlabelled buttons not checked
// before are reported under the name given here, so a late call would blame the wrong file.
extern "C" void xuiVerifyMenu(const char* file) {
    verifyLabels(pointerSetting<ZuiWidget>("gui._currentMenuBar"), file ? file : "", "menu entry");
}

extern "C" void xuiVerifyToolBox(const char* file) {
    verifyLabels(pointerSetting<ZuiWidget>("gui._currentToolBox"), file ? file : "", "tool");
}
