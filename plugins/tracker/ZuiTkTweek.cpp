// The parameter panel of the Tracker.
#include "ZuiTkTweek.h"

#include "ZuiClassName.h"
#include "ZuiPlug.h"
#include "ZuiTrackPCtrl.h"
#include "ZuiTrackPanel.h"
#include "ZuiTracker.h"
#include "ZuxDef.h"

#include <string>
#include <vector>

ZUI_DEFINE_CLASS_NAME(ZuiTkTweek, "ZuiTkTweek", ZuiTweek);

namespace {

[[maybe_unused]] const int registered =
    ZuiTweekReg::registerTweekFunc(ZuiName("Tracker"), ZuiTkTweek::makeTweek);

// The groups of one track: the group named after its Name plug (position, correlation and
// the window group), and the window group of its box, centre, visibility, prediction and
// colour plugs.
void defineTrackGroups(const ZuiName& namePlug, const std::string& track) {
    const std::string window = track + " Window Parameters";
    xuiPushControlGroup(namePlug.text());
    for (int s = ZuiTracker::X; s <= ZuiTracker::Correlation; s++)
        xuiGroupControl((track + ZuiTracker::pointPlugNames[s]).c_str());
    xuiGroupControl(window.c_str());
    xuiPopControlGroup();
    xuiPushControlGroup(window.c_str());
    for (int s = ZuiTracker::Left; s < ZuiTracker::numPointPlugs; s++)
        xuiGroupControl((track + ZuiTracker::pointPlugNames[s]).c_str());
    xuiPopControlGroup();
}

// Every track row's swatch after the first takes the first one's radio link (plug 23), so
// that the swatches are one group; rows are the panel's children or theirs.
void linkSwatches(ZuiTweek* panel) {
    ZuiColorToggle* first = nullptr;
    auto visit = [&first](ZuiNode* n) {
        ZuiTrackPCtrl* row = dynamic_cast<ZuiTrackPCtrl*>(n);
        ZuiColorToggle* swatch = row ? row->getColorToggle() : nullptr;
        if (!swatch) return;
        if (!first)
            first = swatch;
        else
            swatch->getPlug(ZuiPRadio)->connect(first->getPlug(ZuiPRadio));
    };
    for (ZuiNode* child : panel->getChildren()) {
        visit(child);
        for (ZuiNode* grandchild : child->getChildren()) visit(grandchild);
    }
}

ZuiRowCol* buttonRowCol() {
    ZuiRowCol* r = new ZuiRowCol;
    r->getPlug(ZuiPHorizontal)->set(1);
    r->getPlug(ZuiPFitH)->set(1);
    return r;
}

// The buttons of the button row: callback, images (normal, focus, pressed) and tool tip.
struct IconButton {
    ZuiButton::Callback fn;
    const char* images[3];
    const char* help;
};
const IconButton iconButtons[] = {
    {ZuiTkTweek::addTrackPoint,
     {"ux/track.add.up.zui", "ux/track.add.up.focus.zui", "ux/track.add.down.zui"},
     "Add New Track Point"},
    {ZuiTkTweek::deleteTrackPoint,
     {"ux/track.delete.zui", "ux/track.delete.focus.zui", "ux/track.delete.down.zui"},
     "Delete Active Track Point"},
    {ZuiTkTweek::exportTrackPoints,
     {"ux/track.save.zui", "ux/track.save.focus.zui", "ux/track.save.down.zui"},
     "Export All Tracks to ASCII File (Current Script Time Range)"},
};

// An empty row, a spacer and the row of the add, delete and export buttons, in the panel's
// first row-column.
void addButtons(ZuiTweek* panel) {
    ZuiRowCol* into = panel->getRowCol(0);
    ZuiRowCol* gap = buttonRowCol();
    gap->fitContent();
    gap->fitToContent();
    gap->getPlug(ZuiPHeight)->set(10);
    into->addChild(gap);
    into->addChild(zuiTrackPanelSpacer());
    ZuiRowCol* row = buttonRowCol();
    for (const IconButton& ib : iconButtons) {
        ZuiButton* b = new ZuiButton;
        b->setCallback(ib.fn, panel);
        b->setImages(ib.images[0], ib.images[1], ib.images[2]);
        b->getPlug(ZuiPFitH)->set(1);
        b->getPlug(ZuiPFitW)->set(1);
        b->setHelp(ib.help);
        b->getPlug(ZuiPStyle)->set(1);
        b->fitToContent();
        row->addChild(b);
    }
    row->fitContent();
    row->fitToContent();
    into->addChild(row);
}

ZuiTracker* trackerOf(void* data) {
    ZuiTweek* panel = static_cast<ZuiTweek*>(data);
    return panel ? dynamic_cast<ZuiTracker*>(panel->node()) : nullptr;
}

} // namespace

ZuiTkTweek::ZuiTkTweek(ZuiNode* node, ZuiName name) : ZuiTweek(node, name) {}

ZuiTkTweek::~ZuiTkTweek() {}

int ZuiTkTweek::notify(ZuiPlug* p) {
    return ZuiTweek::notify(p);
}

ZuiTweek* ZuiTkTweek::makeTweek(ZuiNode* node, const ZuiName& name, ZuiTweek* panel, int mode) {
    // Without a node the registry builds nothing, and a panel made here would be lost.
    if (!node) return nullptr;
    ZuiTracker* tracker = dynamic_cast<ZuiTracker*>(node);
    if (tracker) {
        tracker->getTrackNames()->setFlag(ZuiPlug::Hidden, 1);
        const ZuiArray<ZuiName>& entries = *tracker->getTrackPointNames();
        for (const ZuiName& entry : std::vector<ZuiName>(entries.begin(), entries.end())) {
            ZuiPlug* namePlug = tracker->getPlug(entry);
            if (!namePlug) continue;
            const ZuiName track = namePlug->asString();
            if (ZuiControlGroup::findGroup(track)) continue;
            xuxDefTrackCtrl(entry.text());
            defineTrackGroups(entry, track.text());
        }
    }
    if (!panel) panel = new ZuiTkTweek(node, name);
    ZuiTweek* result = ZuiTweekReg::makeTweek(ZuiClassName::findParent(node->className()), node,
                                              name, panel, mode);
    if (tracker) tracker->getTrackNames()->setFlag(ZuiPlug::Hidden, 0);
    if (!result) return result;
    linkSwatches(result);
    if (dynamic_cast<ZuiTkTweek*>(result) && name != ZuiName("Parameters")) addButtons(result);
    return result;
}

void ZuiTkTweek::addTrackPoint(void* data, int) {
    if (ZuiTracker* tracker = trackerOf(data)) {
        tracker->addTrackPoint();
        ZuiUpdater::cycleInteraction();
    }
}

void ZuiTkTweek::deleteTrackPoint(void* data, int) {
    if (ZuiTracker* tracker = trackerOf(data)) {
        tracker->deleteTrackPoint();
        ZuiUpdater::cycleInteraction();
    }
}

void ZuiTkTweek::exportTrackPoints(void* data, int) {
    ZuiTracker* tracker = trackerOf(data);
    if (!tracker) return;
    ZuiTweek* panel = static_cast<ZuiTweek*>(data);
    const ZuiName chosen =
        zuiTrackBrowse(7, static_cast<ZuiEvSrc*>(panel->getPlug(ZuiPEvSrc)->asPtr()));
    if (chosen.isNull()) return;
    const ZuiName file = zuiTrackFileName(chosen);
    const ZuiArray<ZuiName>& entries = *tracker->getTrackPointNames();
    for (const ZuiName& entry : std::vector<ZuiName>(entries.begin(), entries.end()))
        if (ZuiPlug* namePlug = tracker->getPlug(entry)) {
            const ZuiName track = namePlug->asString();
            zuiAppendTrack(file, namePlug, tracker, track);
        }
}
