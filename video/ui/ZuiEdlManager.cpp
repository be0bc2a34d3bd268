// The EDL and capture manager panel: the row of buttons (Open EDL, the batch capture button on
// the first tab, the EDL buttons on an EDL tab), the tabs (the "VTRIn and Reel View" split
// pane, then one view per opened EDL), the information line under them, opening and closing
// EDLs, the selection's record duration, and the busy cursor; what the library looks up when
// it is loaded.
#include "ZuiEdlManager.h"

#include "ZuiEdlManagerSettings.h"

#include "ZuiEdl.h"

#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiTimecode.h"

#include <algorithm>
#include <string>
#include <vector>

// Keeps the panel in step with its tabs through two computed plugs. _currentEdl follows the tab
// area's tab plug, and eval turns the tab number into an index into _views; a change reaches
// notify, which swaps the button rows. The information text depends on _currentEdl in turn.
// Buttons and list views call static methods that get the manager back from an untyped pointer and
// pass control to the member of the same purpose. The settings looked up at load are shared with
// the assembly and batch capture code through zuiEdlManagerSettings.
ZUI_DEFINE_NODE_CLASS(ZuiEdlManager, "ZuiEdlManager", ZuiRowCol);

namespace {

ZuiPlug* ref(const char* key, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}

// Looked up when the library is loaded, in this order; the generated reels' key interned.
struct Registration {
    ZuiEdlManagerSettings s;
    Registration() {
        s.mainWin = ref("gui._mainWin", ZuiPlug::PointerType);
        s.currentScript = ref("script.currentScript", ZuiPlug::PointerType);
        s.timecodeMode = ref("script.timecodeMode", ZuiPlug::StringType);
        s.tweakedNode = ref("gui._tweakedNode", ZuiPlug::PointerType);
        s.viewedNode = ref("gui._viewedNode", ZuiPlug::PointerType);
        s.bottomTabber = ref("gui.hesperBottomTabber", ZuiPlug::PointerType);
        s.topRightTabber = ref("gui.hesperTopRightTabber", ZuiPlug::PointerType);
        s.blackReel = ZuiName("BL");
    }
};
// Built during static initialisation, before any manager exists, and constant afterwards.
const Registration registration;

// A button sized to its label, both layout flags on.
ZuiButton* button(const char* label, ZuiButton::Callback fn, void* data) {
    ZuiButton* b = new ZuiButton;
    b->setLabel(label);
    b->setCallback(fn, data);
    b->fitToContent();
    b->getPlug(ZuiPFitW)->set(1);
    b->getPlug(ZuiPFitH)->set(1);
    return b;
}

// Call it after the children are added, since the fit measures them.
void fitted(ZuiRowCol* row) {
    row->fitContent();
    row->getPlug(ZuiPFitW)->set(1);
    row->getPlug(ZuiPFitH)->set(1);
}

} // namespace

const ZuiEdlManagerSettings& zuiEdlManagerSettings() {
    return registration.s;
}

// Null when the main window is not there or has no event source. Callers then skip their dialogs
// or cursor changes.
ZuiEvSrc* zuiEdlManagerEventSource() {
    ZuiWidget* main = static_cast<ZuiWidget*>(registration.s.mainWin->asPtr());
    if (!main || !ZuiWidget::isLive(main)) return nullptr;
    return static_cast<ZuiEvSrc*>(main->getPlug(ZuiPEvSrc)->asPtr());
}

ZuiEdlManager::ZuiEdlManager() : ZuiRowCol(0) {
    // Made first, because _currentEdl below depends on its tab plug.
    _tabber = new ZuiTabber;
    _tabber->getPlug(ZuiPSide)->set(0);

    _currentEdl = addPlug(ZuiName("_currentEdl"), ZuiPlug::IntType, ZuiPlug::Input);
    _currentEdl->addDependency(_tabber->getPlug(ZuiPTab));
    // Without this, notify would not be told of a tab change and the button rows would stay as
    // they were.
    _currentEdl->setNotify(1);

    _topRow = new ZuiRowCol(1);
    _topRow->getPlug(ZuiPUpdate)->addDependency(_currentEdl);

    _captureRow = new ZuiRowCol(1);
    // The manager passes itself as callback data; the static methods cast that pointer back to
    // ZuiEdlManager, so it must be exactly this type.
    _captureRow->addChild(button("Batch Capture Selected VTRIn Nodes", batchCaptureStatic, this));
    fitted(_captureRow);
    _topRow->addChild(_captureRow);

    _topRow->addChild(button("Open EDL", openEdlButtonStatic, this));

    _edlRow = new ZuiRowCol(1);
    _edlRow->addChild(button("Close EDL", closeEdlButtonStatic, this));
    _edlRow->addChild(button("Generate VTRIn Nodes", generateNodesStatic, this));
    _edlRow->addChild(button("Assemble EDL", assembleEdlButtonStatic, this));
    fitted(_edlRow);
    _topRow->addChild(_edlRow);
    fitted(_topRow);

    _infoField = new ZuiTField(0, 0, 0);
    _infoField->getPlug(ZuiPReadOnly)->set(1);
    _edlInfoValue = addPlug(ZuiName("_edlInfoValue"), ZuiPlug::StringType, ZuiPlug::Input);
    _infoField->getPlug(ZuiPText)->connect(_edlInfoValue);
    // Makes the text stale whenever another tab is shown; eval then builds it again.
    _edlInfoValue->addDependency(_currentEdl);

    _captureOptimizationTolerance =
        addPlug(ZuiName("_captureOptimizationTolerance"), ZuiPlug::IntType, ZuiPlug::Input);
    // The starting tolerance that generateNodes passes to the capture list.
    _captureOptimizationTolerance->set(12);

    setName("EDL and Capture Manager");
    setHelp("EDL and Capture Manager window");

    ZuiQuad* split = new ZuiQuad;
    split->setName("VTRIn and Reel View");
    split->setHelp("Allows you to list and view/select the VTRIn nodes in your script");
    split->getPlug(ZuiPPanes)->set(4);
    split->getPlug(ZuiPFraction1)->set(0.3f);
    split->getPlug(ZuiPFraction2)->set(0.3f);

    _batchView = new ZuiBatchCaptureView;
    _batchView->setHelp("Allows you to list and select the VTRIn nodes in your script");
    _batchView->statusLine()->setVisible(0);
    ZuiBCReelView* reels = new ZuiBCReelView;
    reels->setHelp("Allows you to list and view the reel referred to by VTRIn nodes in your script");
    reels->statusLine()->setVisible(0);
    // The batch view reaches the reel list through this link, which batch capture uses to
    // highlight the current reel.
    _batchView->setReelView(reels);
    split->addChild(reels);
    split->addChild(_batchView);
    // Must be the first tab: the EDL index is the tab number less one.
    _tabber->addChild(split);

    addChild(_topRow);
    addChild(_tabber);
    addChild(_infoField);
    // Last, as it needs both rows and the tabs in place.
    updateRows();
}

ZuiEdlManager::~ZuiEdlManager() {
    // The views go with the tab area.
    _views.clear();
}

int ZuiEdlManager::eval(ZuiPlug* p) {
    if (p == _currentEdl) {
        // Tab 0, the split pane, gives -1, which means no EDL; tab 1 gives 0, the first entry of
        // _views.
        p->set(_tabber->currentTab() - 1);
    } else if (p == _edlInfoValue) {
        const int i = _currentEdl->asInt();
        // With index -1 there is no view, so the text for the split pane is used.
        ZuiEdl* edl = view(i) ? view(i)->getEdl() : nullptr;
        if (!edl)
            p->set("VTRIn and Reel View:");
        else
            p->set(ZuiName::sprintf("%s (%s)", edl->getSourceFilename().text(), edl->getRecFcm().text()));
    }
    return ZuiWidget::eval(p);
}

int ZuiEdlManager::notify(ZuiPlug* p) {
    if (p == _currentEdl) updateRows();
    return ZuiContainer::notify(p);
}

void ZuiEdlManager::updateRows() {
    const bool edl = _currentEdl->asInt() >= 0;
    // Lays the row out only when a visibility really changes. On an EDL tab with the EDL buttons
    // shown and the capture button hidden, both tests are false and nothing is done, so it can be
    // called freely.
    if (_edlRow->isVisible() != edl || _captureRow->isVisible() == edl) {
        _edlRow->setVisible(edl ? 1 : 0);
        _captureRow->setVisible(edl ? 0 : 1);
        _topRow->layout();
    }
}

// ---------------------------------------------------------------------------------------
// Opening and closing EDLs

void ZuiEdlManager::openEdlButtonStatic(void* manager, int state) {
    if (manager) static_cast<ZuiEdlManager*>(manager)->openEdlButton(state);
}

void ZuiEdlManager::closeEdlButtonStatic(void* manager, int state) {
    if (manager) static_cast<ZuiEdlManager*>(manager)->closeEdlButton(state);
}

void ZuiEdlManager::generateNodesStatic(void* manager, int) {
    if (manager) static_cast<ZuiEdlManager*>(manager)->generateNodes();
}

void ZuiEdlManager::assembleEdlButtonStatic(void* manager, int state) {
    if (manager) static_cast<ZuiEdlManager*>(manager)->assembleEdl(state);
}

void ZuiEdlManager::batchCaptureStatic(void* manager, int) {
    if (manager) static_cast<ZuiEdlManager*>(manager)->batchCapture();
}

void ZuiEdlManager::openEdlButton(int) {
    ZuiEvSrc* src = zuiEdlManagerEventSource();
    if (!src) return;
    ZuiFileBrowserWin* browser = new ZuiFileBrowserWin(12);
    browser->setSelectionCallback(openEdlStatic, this);
    // The selection callback opens the files while the browser is still alive; it is deleted after
    // the wait, so no pointer to it may be kept.
    browser->wait(src);
    delete browser;
}

int ZuiEdlManager::openEdlStatic(ZuiFileBrowser* browser, void* manager) {
    if (browser && manager) static_cast<ZuiEdlManager*>(manager)->openEdl(browser);
    return 0;
}

void ZuiEdlManager::openEdl(ZuiFileBrowser* browser) {
    // A directory that could not be listed opens nothing, not even the typed name.
    if (browser->entryListPlug()->hasError()) return;
    setWaitCursor(true);
    // The entries and directory are copied first, because opening a file can show a modal window
    // while the browser is still there.
    const std::vector<ZuiFileBrowser::Entry> entries = browser->entries();
    const ZuiName dir = browser->directory();
    bool opened = false;
    // Goes backwards, and each opened view becomes the shown tab. With files A, B and C selected,
    // C is opened first and A last, so A ends up in front. The loop form also handles an empty
    // list without the unsigned index wrapping.
    for (size_t i = entries.size(); i-- > 0;) {
        if (!entries[i].selected || entries[i].directory) continue;
        // The two parts are joined without a separator, so the directory text has to end with one.
        openEdlFile(ZuiName((std::string(dir.text()) + entries[i].name.text()).c_str()));
        opened = true;
    }
    // The typed name counts only when no file was selected.
    if (!opened) openEdlFile(browser->typedName());
    setWaitCursor(false);
}

void ZuiEdlManager::openEdlFile(ZuiName path) {
    ZuiEdl* edl = new ZuiEdl;
    const ZuiName expanded = ZuiFile::replaceEnvVars(path.text());
    std::vector<char> local(ZuiFile::maxPath);
    const bool named = ZuiFile::localFileName(local.data(), expanded.text()) != nullptr;
    // On success the view receives the EDL and it must not be deleted here; on failure it is still
    // this method's own and is deleted below.
    if (named && edl->parseFile(ZuiName(local.data())) == 0) {
        ZuiEdlView* v = new ZuiEdlView;
        v->setEdl(edl);
        // The manager passed here comes back as userData in actionCallbackStatic.
        v->setActionCallback(actionCallbackStatic, 3, this);
        addView(v);
        return;
    }
    delete edl;
    if (ZuiEvSrc* src = zuiEdlManagerEventSource()) {
        const std::string text = std::string("Opening the file \"") + expanded.text() + "\" failed.";
        ZuiModalWin::simpleModal(src, ZuiName("Error"), ZuiName(text.c_str()), "Ok", ZuiKeyReturn, nullptr);
    }
}

// The list and the tab area grow together, which keeps view i on tab i + 1. The first EDL makes
// two tabs, so tab 1 is shown.
void ZuiEdlManager::addView(ZuiEdlView* v) {
    _views.append(v);
    _tabber->addChild(v);
    _tabber->showTab(_tabber->widgetCount() - 1);
    updateRows();
}

void ZuiEdlManager::closeView(int position) {
    ZuiEdlView* v = view(position);
    if (!v) return;
    // Taken out of both the tab area and the list before it is deleted, so neither keeps a
    // dangling pointer.
    _tabber->removeChild(v);
    _views.remove(v);
    delete v;
    // The tab shown stays within the tab area; the views behind it moved up.
    _tabber->showTab(std::min(_tabber->currentTab(), _tabber->widgetCount() - 1));
    _tabber->layout();
    // The tab number can stay the same while the EDL behind it changes: closing the first of two
    // leaves tab 1 shown, now with the second. The values are therefore dropped by hand and worked
    // out again.
    _currentEdl->unset();
    _edlInfoValue->unset();
    updateRows();
}

void ZuiEdlManager::closeCurrentView() {
    closeView(_currentEdl->asInt());
}

void ZuiEdlManager::closeEdlButton(int) {
    if (_views.getCount() > 0) closeCurrentView();
}

// ---------------------------------------------------------------------------------------
// The selection summary and the cursor

void ZuiEdlManager::actionCallbackStatic(ZuiListView* view, ZuiListActionInfo* info) {
    if (info && info->userData) static_cast<ZuiEdlManager*>(info->userData)->actionCallback(view, info);
}

void ZuiEdlManager::actionCallback(ZuiListView* list, ZuiListActionInfo* info) {
    ZuiEdlView* v = dynamic_cast<ZuiEdlView*>(list);
    // Only actions of kind 1 on a view with an EDL update the summary.
    if (!v || !info || info->kind != 1 || !v->getEdl()) return;
    int count = 0;
    long long frames = 0;
    for (int i = 0; i < v->canvas()->count(); i++) {
        ZuiEdlEntry* e = dynamic_cast<ZuiEdlEntry*>(v->canvas()->getEntry(i));
        // Selected entries without an event count neither as edits nor as frames.
        if (!e || !e->selected || !e->event) continue;
        count++;
        frames += e->event->getDuration();
    }
    // The sum is kept in 64 bits and clamped here, because the timecode call takes an int.
    const int sum = int(std::max<long long>(-0x7fffffff, std::min<long long>(0x7fffffff, frames)));
    char tc[ZuiTimecode::textSize];
    // The text uses the EDL's own timecode mode, not the script's. Two selected events of 30 and
    // 45 frames show "2 edits selected" with the timecode of 75 frames.
    ZuiTimecode::getTimecode(sum, ZuiTimecodeMode::refTimecodeMode(v->getEdl()->getRecFcm()), tc);
    if (count == 0)
        v->setStatus("");
    else if (count == 1)
        v->setStatus(ZuiName::sprintf("Record duration = %s", tc).text());
    else
        v->setStatus(ZuiName::sprintf("%d edits selected, record duration = %s", count, tc).text());
}

// Each call with true needs a later call with false, as nothing else here restores the arrow.
// Without an event source or a top window the cursor stays as it is.
void ZuiEdlManager::setWaitCursor(bool busy) {
    ZuiEvSrc* src = zuiEdlManagerEventSource();
    if (!src) return;
    const ZuiCursor* c = ZuiCursor::find(ZuiName(busy ? "cursors/hourglass.zui" : "cursors/arrow.zui"), src);
    if (ZuiWin* w = getTopWidgetParent()) c->set(w);
}
