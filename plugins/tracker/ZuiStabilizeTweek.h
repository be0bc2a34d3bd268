// The parameter panel of Stabilize: the rows of its parent class for the plugs that its track
// type uses ("1 point": applyX, applyY, xShift, yShift; "2 point": the four apply switches and
// the computed shift, scale and rotation; "4 point": none of them; any other text: the four
// switches), then a spacer and a window "Parameters" with the panel of the inner tracker.
// Registered for the class "Stabilize" when the library is loaded.
#pragma once

#include "zuui.h"

class ZuiStabilizeTweek : public ZuiTweek {
public:
    ZUI_CLASS_NAME();
    explicit ZuiStabilizeTweek(ZuiNode* node = nullptr, ZuiName name = ZuiName());
    ~ZuiStabilizeTweek() override;
    // The panel factory: builds into `panel` (a new ZuiStabilizeTweek when null); `mode` goes
    // to the parent class's build unchanged. Null without a node.
    static ZuiTweek* makeTweek(ZuiNode* node, const ZuiName& name, ZuiTweek* panel, int mode);
};
