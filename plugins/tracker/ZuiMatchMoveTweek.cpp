// The parameter panel of MatchMove.
#include "ZuiMatchMoveTweek.h"

#include "ZuiMatchMove.h"
#include "ZuiTrackPanel.h"

// Describes a MatchMove node to the panel builder shared with other tracked-move nodes, which does
// the layout; makeTweek fills in that description and is the factory registered for the class.
ZUI_DEFINE_CLASS_NAME(ZuiMatchMoveTweek, "ZuiMatchMoveTweek", ZuiTweek);

namespace {

[[maybe_unused]] const int matchMoveTweekRegistered =
    ZuiTweekReg::registerTweekFunc(ZuiName("MatchMove"), ZuiMatchMoveTweek::makeTweek);

} // namespace

ZuiMatchMoveTweek::ZuiMatchMoveTweek(ZuiNode* node, ZuiName name) : ZuiTweek(node, name) {}

ZuiMatchMoveTweek::~ZuiMatchMoveTweek() {}

int ZuiMatchMoveTweek::notify(ZuiPlug* p) {
    return ZuiTweek::notify(p);
}

ZuiTweek* ZuiMatchMoveTweek::makeTweek(ZuiNode* node, const ZuiName& name, ZuiTweek* panel,
                                       int mode) {
    ZuiMatchMove* mm = dynamic_cast<ZuiMatchMove*>(node);
    ZuiTrackedMovePanel how;
    how.node = mm;
    // A node of another class leaves mm null, so no corners are listed. The loop needs the eight
    // source plugs to stay consecutive in the table, from Source1X to Source4Y.
    if (mm)
        for (int k = ZuiMatchMove::Source1X; k <= ZuiMatchMove::Source4Y; k++) how.corners.push_back(mm->own(k));
    how.make = [](ZuiNode* n, const ZuiName& nm) -> ZuiTweek* { return new ZuiMatchMoveTweek(n, nm); };
    how.isOwn = [](ZuiTweek* p) { return dynamic_cast<ZuiMatchMoveTweek*>(p) != nullptr; };
    return zuiBuildTrackedMovePanel(how, node, name, panel, mode);
}
