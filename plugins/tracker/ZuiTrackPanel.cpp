// The build the panels of Stabilize and MatchMove share, and the panels' spacer.
#include "ZuiTrackPanel.h"

#include "ZuiClassName.h"
#include "ZuiPlug.h"
#include "ZuiTrackedMove.h"
#include "ZuiTracker.h"
#include "ZuxCurveTranslator.h"

#include <cstring>
#include <memory>

// Allocates a new spacer on each call; the panel build below hands it on with addChild and keeps
// no pointer to it.
ZuiSpacer* zuiTrackPanelSpacer() {
    ZuiSpacer* s = new ZuiSpacer;
    s->getPlug(s->ownPlug(0))->set(6);
    s->getPlug(ZuiPFitH)->set(1);
    s->getPlug(ZuiPFitW)->set(0);
    s->getPlug(ZuiPHeight)->set(10);
    s->getPlug(ZuiPWidth)->set(1);
    return s;
}

namespace {

// A nonzero `on` hides the plugs and 0 makes them public. The flag is simply overwritten and its
// earlier state is not kept, which is why restore() has to write the constructor's flags from
// knowledge.
void hide(const std::vector<ZuiPlug*>& plugs, int on) {
    for (ZuiPlug* p : plugs) p->setFlag(ZuiPlug::Hidden, on);
}

// The plugs a build shows or hides, in the groups the track types name.
struct Marks {
    std::vector<ZuiPlug*> tracks, computed, apply, turning, corners;

    Marks(ZuiTrackedMove* n, const std::vector<ZuiPlug*>& sourceCorners) : corners(sourceCorners) {
        const ZuiTrackedMove::Layout& at = n->layout();
        for (int k : {int(ZuiTrackedMove::Track1X), int(ZuiTrackedMove::Track1Y),
                      int(ZuiTrackedMove::Track2X), int(ZuiTrackedMove::Track2Y),
                      int(ZuiTrackedMove::Track3X), int(ZuiTrackedMove::Track3Y),
                      int(ZuiTrackedMove::Track4X), int(ZuiTrackedMove::Track4Y), at.trackReferenceFrame})
            tracks.push_back(n->own(k));
        // Walks the box plugs from Name to TopSearch by number, so it relies on BoxPlug being
        // contiguous. With nine boxes for each of four tracks this adds 36 plugs to the nine
        // above.
        for (int track = 1; track <= 4; track++)
            for (int b = ZuiTrackedMove::Name; b <= ZuiTrackedMove::TopSearch; b++)
                tracks.push_back(n->box(track, ZuiTrackedMove::BoxPlug(b)));
        // xShift, yShift, scale and rotate follow one another.
        for (int k = 0; k < 4; k++) computed.push_back(n->own(at.xShift + k));
        // Filled before `apply`, whose last two entries are taken from it.
        turning = {n->own(ZuiTrackedMove::ApplyRotate), n->own(ZuiTrackedMove::ApplyScale)};
        apply = {n->own(ZuiTrackedMove::ApplyX), n->own(ZuiTrackedMove::ApplyY), turning[0], turning[1]};
    }

    // Starts from the constructor's flags (computed values hidden, switches and corners public)
    // and changes only what differs. For "1 point" the rotate and scale switches and the corners
    // go, and the first two computed plugs, the shifts, appear. An unknown text changes nothing.
    void forType(const char* type) {
        if (std::strcmp(type, "1 point") == 0) {
            hide(turning, 1);
            hide(corners, 1);
            hide({computed[0], computed[1]}, 0);
        } else if (std::strcmp(type, "2 point") == 0) {
            hide(corners, 1);
            hide(computed, 0);
        } else if (std::strcmp(type, "4 point") == 0) {
            hide(apply, 1);
        }
    }

    // The flags the node's constructor gives.
    void restore() {
        // Writes the four groups whichever branch forType() took, so the build need not remember
        // the type.
        hide(computed, 1);
        hide(apply, 0);
        hide(corners, 0);
        hide(tracks, 0);
    }
};

} // namespace

ZuiTweek* zuiBuildTrackedMovePanel(const ZuiTrackedMovePanel& how, ZuiNode* node,
                                   const ZuiName& name, ZuiTweek* panel, int mode) {
    // Without a node the registry builds nothing, and a panel made here would be lost.
    if (!node) return nullptr;
    ZuiTrackedMove* n = how.node;
    ZuiPlug* type = n ? n->own(ZuiTrackedMove::TrackType) : nullptr;
    std::unique_ptr<Marks> marks;
    // A node of another class gets no marks: its flags stay untouched and the parent's build still
    // runs.
    if (n) {
        marks.reset(new Marks(n, how.corners));
        hide(marks->tracks, 1);
        const ZuiName text = type->asString();
        // A notify for trackType makes ZuiTrackedMove add and delete a plug, which would alter the
        // node's plug list in the middle of the build.
        type->setFlag(ZuiPlug::Notify, 0);
        marks->forType(text.text());
    }
    if (!panel) panel = how.make(node, name);
    // The rows come from the builder registered for the parent class's name, which receives the
    // panel made above. This call must stay between hiding the plugs and restore().
    ZuiTweek* result = ZuiTweekReg::makeTweek(ZuiClassName::findParent(node->className()), node,
                                              name, panel, mode);
    if (type) type->setFlag(ZuiPlug::Notify, 1);
    if (n && result && how.isOwn(result)) {
        result->getRowCol(0)->addChild(zuiTrackPanelSpacer());
        ZuiTweekWin* params = new ZuiTweekWin(ZuiName("Parameters"));
        // The window needs its node before rebuild(), so the inner tracker is set first.
        params->getPlug(ZuiTweekWin::NodePlug)->set(static_cast<void*>(n->getTracker()));
        params->getPlug(ZuiPFitW)->set(1);
        params->getPlug(ZuiPFitH)->set(1);
        params->rebuild();
        result->getLastRowCol()->addChild(params);
    }
    if (marks) marks->restore();
    return result;
}

// ---------------------------------------------------------------------------------------
// Track files

ZuiName zuiTrackBrowse(int mode, ZuiEvSrc* src) {
    // The window is deleted on both returns; the path is read from the browser's shared settings,
    // not from the window.
    std::unique_ptr<ZuiFileBrowserWin> browser(new ZuiFileBrowserWin(mode));
    if (!browser->wait(src)) return ZuiName();
    ZuiPlug* path = ZuiFileBrowserWin::getSettings()->getPlug("path");
    return path ? path->asString() : ZuiName();
}

ZuiName zuiTrackFileName(const ZuiName& chosen) {
    // "shot" becomes "shot.txt", while "shot.trk" is kept.
    return chosen.suffix(0, '.').isNull() ? chosen + ".txt" : chosen;
}

void zuiAppendTrack(const ZuiName& file, ZuiPlug* name, ZuiNode* node, const ZuiName& track) {
    ZuxCurveTranslator* translator = ZuxCurveTranslator::getTranslator(ZuiName("track"));
    if (!translator || !name || !node) return;
    ZuiPArray<ZuiPlug> plugs;
    // The name goes in ahead of the curves, and the curves follow in the fixed order X, Y,
    // Correlation.
    plugs.append(name);
    for (const char* suffix : {"X", "Y", "Correlation"})
        if (ZuiPlug* p = node->getPlug(track + suffix)) plugs.append(p);
    translator->writeCurve(file, ZuiName("track"), plugs);
}
