// Batch capture: the uncaptured VTRIn nodes of the current script (the selected ones, or all
// when the user agrees) are captured from tape reel by reel, reels in name order and nodes by
// in point, the operator asked once per reel to insert the tape. Each node is shown in the
// viewer so that its deck control captures it; a node is captured only through a deck control
// that serves that very node.
#include "ZuiEdlManager.h"

#include "ZuiEdlManagerSettings.h"

#include "ZuiDeckControl.h"
#include "ZuiEdlCapList.h"
#include "ZuiVtrIn.h"

#include "ZuiPlug.h"

#include <string>

namespace {

// Collects the nodes still to be captured into a list grouped by reel, then walks it from list to
// reel to element. One BatchCaptureContext goes down the whole walk: it holds the reel being
// worked on and an abort flag that each level checks before its next item, so one failure or
// Cancel ends the batch. For each node the GUI is made to catch up before the current deck control
// is fetched. The manager panel is moved to the bottom tab area meanwhile and moved back at the
// end. The tabbers come from pointer settings that may outlive their widget, so this method tests
// for a live widget before casting, and answers null otherwise.
ZuiTabber* tabberOf(ZuiPlug* setting) {
    ZuiWidget* w = static_cast<ZuiWidget*>(setting->asPtr());
    return w && ZuiWidget::isLive(w) ? dynamic_cast<ZuiTabber*>(w) : nullptr;
}

} // namespace

void ZuiEdlManager::batchCapture() {
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    if (!src) return;
    // Brings the entries in line with the script before they are counted and read.
    _batchView->refresh(3, nullptr);
    if (_batchView->canvas()->count() == 0) {
        ZuiModalWin::simpleModal(src, ZuiName("Error"), ZuiName("No VTRIn nodes exist in the current script."), "Ok",
                                 ZuiKeyReturn, nullptr);
        return;
    }
    ZuiEdlCapList list;
    BatchCaptureContext context;
    fillCapList(&list, false);
    if (list.getNumReels() > 0) {
        batchCaptureList(list, &context);
        return;
    }
    // The first fill left the list empty, so filling it again cannot list a node twice.
    fillCapList(&list, true);
    if (list.getNumReels() == 0) {
        ZuiModalWin::simpleModal(src, ZuiName("All captured"),
                                 ZuiName("No uncaptured VTRIn nodes exist in the current script."), "Ok",
                                 ZuiKeyReturn, nullptr);
        return;
    }
    if (ZuiModalWin::simpleModal(src, ZuiName("Error"),
                                 ZuiName("No uncaptured VTRIn nodes selected.  Capture all uncaptured VTRIn nodes?"),
                                 "Ok", ZuiKeyReturn, "Cancel", ZuiKeyEscape, nullptr) == 0)
        batchCaptureList(list, &context);
}

void ZuiEdlManager::fillCapList(ZuiEdlCapList* list, bool all) {
    for (int i = 0; i < _batchView->canvas()->count(); i++) {
        ZuiBatchCaptureEntry* e = dynamic_cast<ZuiBatchCaptureEntry*>(_batchView->canvas()->getEntry(i));
        ZuiVtrIn* v = e ? dynamic_cast<ZuiVtrIn*>(e->node) : nullptr;
        if (!v || (!all && !e->selected)) continue;
        const int duration = v->getDurationFrames()->asInt();
        // Nodes without a length and nodes already captured are left out, even when selected.
        if (duration <= 0 || v->getCaptureState()->asInt() == 1) continue;
        // The node travels as the segment's untyped data pointer. batchCaptureElem casts it
        // straight back to ZuiVtrIn, so nothing else may be stored there.
        list->processSegment(v->getReelName()->asString(), v->getTimecodeModeRecord().name, v->getInTime()->asInt(),
                             duration, static_cast<void*>(v), false, 0);
    }
}

void ZuiEdlManager::batchCaptureList(const ZuiEdlCapList& list, BatchCaptureContext* context) {
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    if (!src) return;
    const ZuiEdlManagerSettings& s = zuiEdlManagerSettings();
    ZuiTabber* bottom = tabberOf(s.bottomTabber);
    ZuiTabber* topRight = tabberOf(s.topRightTabber);
    // Remembered here because capturing switches the bottom tabs; shown again at the end.
    const int shown = bottom ? bottom->currentTab() : 0;
    if (bottom) {
        setParent(bottom);
        bottom->layout();
    }
    if (topRight) topRight->showTab(0);
    // Draws the new arrangement before the first modal window opens.
    src->update();
    for (const ZuiEdlCapReel* reel : list.getReels()) {
        if (context->abort) break;
        const std::string text =
            std::string("Please insert reel \"") + reel->getName().text() + "\" (" + reel->getFcm().text() + ").";
        const int answer = ZuiModalWin::simpleModal(src, ZuiName("Batch Capture"), ZuiName(text.c_str()), "Capture",
                                                    ZuiKeyReturn, "Skip", 0, "Cancel", ZuiKeyEscape, nullptr);
        // Answer 1, Skip, does nothing here, so the loop goes on with the next reel.
        if (answer == 2) {
            context->abort = true;
        } else if (answer == 0) {
            context->currentReel = reel;
            batchCaptureReel(*reel, context);
        }
    }
    // Back among the top-right tabs, however the loop ended.
    if (topRight) {
        setParent(topRight);
        topRight->layout();
    }
    if (bottom && ZuiWidget::isLive(bottom)) bottom->showTab(shown);
}

void ZuiEdlManager::batchCaptureReel(const ZuiEdlCapReel& reel, BatchCaptureContext* context) {
    for (const ZuiEdlCapElem* elem : reel.getElements()) {
        // The flag is set by the element before, so it is tested ahead of each one. The loop over
        // the reels tests it too.
        if (context->abort) break;
        batchCaptureElem(*elem, context);
    }
}

void ZuiEdlManager::batchCaptureElem(const ZuiEdlCapElem& element, BatchCaptureContext* context) {
    // Guards the access to the first segment, whose node stands for the whole element.
    if (element.getSegments().getCount() == 0) return;
    ZuiVtrIn* node = static_cast<ZuiVtrIn*>(element.getSegments()[0]->data);
    // The state is read again, since it may have changed after the list was filled.
    if (!node || node->getCaptureState()->asInt() == 1) return;
    const ZuiEdlManagerSettings& s = zuiEdlManagerSettings();
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    // Making the node both the tweaked and the viewed one brings up its controls; the update calls
    // below let that happen before the deck control is looked up.
    s.tweakedNode->set(static_cast<void*>(node));
    s.viewedNode->set(static_cast<void*>(node));
    if (ZuiTabber* bottom = tabberOf(s.bottomTabber)) bottom->showTab(bottom->widgetCount() - 1);
    ZuiListCanvas* reels = _batchView->reelView() ? _batchView->reelView()->canvas() : nullptr;
    if (context->currentReel && reels) {
        // Both plugs go back to 0 at the end of this method.
        reels->getPlug(reels->ownPlug(0))->set(2);
        reels->getPlug(reels->ownPlug(1))->set(1);
        _batchView->highlightReel(context->currentReel->getName(), context->currentReel->getFcm());
    }
    ZuiListEntry* entry = _batchView->highlightVtrIn(node);
    _batchView->damage();
    _batchView->busyPlug()->set(1);
    if (src) src->update();
    ZuiUpdater::cycleGUIInteraction();

    // Only a deck control serving this node captures it: another node's would capture that
    // node's clip.
    ZuiDeckControl* deck = ZuiDeckControl::getCurrentDeckControl();
    if (deck && deck->vtrIn() == node) {
        if (src) src->update();
        ZuiUpdater::cycleGUIInteraction();
        ZuiUpdater::cycleInteraction();
        const int result = deck->capture(true);
        // Any result but Captured stops the whole batch, not only this reel. A missing deck also
        // gets a message.
        if (result != ZuiDeckControl::Captured) context->abort = true;
        if (result == ZuiDeckControl::NoDeck)
            ZuiModalWin::simpleModal(src, ZuiName("Error"), ZuiName("The VTR is offline; cannot perform batch capture."),
                                     "OK", ZuiKeyReturn, nullptr);
        _batchView->refresh(3, nullptr);
        ZuiUpdater::cycleGUIInteraction();
        if (src) src->update();
        // The refresh made new entries.
        entry = _batchView->entryOf(node);
    }
    // The entry is null when the refreshed list no longer shows the node.
    if (entry) _batchView->unhighlightEntry(entry);
    if (context->currentReel && reels) {
        reels->getPlug(reels->ownPlug(0))->set(0);
        reels->getPlug(reels->ownPlug(1))->set(0);
    }
    _batchView->busyPlug()->set(0);
}
