// The parameter panel of Stabilize.
#include "ZuiStabilizeTweek.h"

#include "ZuiStabilize.h"
#include "ZuiTrackPanel.h"

// Registers a panel factory for Stabilize nodes at load; the factory only describes the node and
// its panel type, and zuiBuildTrackedMovePanel does the building.
ZUI_DEFINE_CLASS_NAME(ZuiStabilizeTweek, "ZuiStabilizeTweek", ZuiTweek);

namespace {

[[maybe_unused]] const int stabilizeTweekRegistered =
    ZuiTweekReg::registerTweekFunc(ZuiName("Stabilize"), ZuiStabilizeTweek::makeTweek);

} // namespace

ZuiStabilizeTweek::ZuiStabilizeTweek(ZuiNode* node, ZuiName name) : ZuiTweek(node, name) {}

ZuiStabilizeTweek::~ZuiStabilizeTweek() {}

ZuiTweek* ZuiStabilizeTweek::makeTweek(ZuiNode* node, const ZuiName& name, ZuiTweek* panel,
                                       int mode) {
    ZuiTrackedMovePanel how;
    // Null when the node is null or of another class, while the untouched node is still passed on
    // below.
    how.node = dynamic_cast<ZuiStabilize*>(node);
    how.make = [](ZuiNode* n, const ZuiName& nm) -> ZuiTweek* { return new ZuiStabilizeTweek(n, nm); };
    // Also false for a null panel, since the cast then gives null.
    how.isOwn = [](ZuiTweek* p) { return dynamic_cast<ZuiStabilizeTweek*>(p) != nullptr; };
    return zuiBuildTrackedMovePanel(how, node, name, panel, mode);
}
