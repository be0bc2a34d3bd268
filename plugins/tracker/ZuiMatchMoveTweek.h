// The parameter panel of MatchMove: the rows of its parent class for the plugs that its track
// type uses ("1 point": applyX, applyY, xShift, yShift; "2 point": the four apply switches and
// the computed shift, scale and rotation; "4 point": the eight source corners; any other text:
// the four switches and the corners), then a spacer and a window "Parameters" with the panel
// of the inner tracker. Registered for the class "MatchMove" when the library is loaded.
#pragma once

#include "zuui.h"

class ZuiMatchMoveTweek : public ZuiTweek {
public:
    ZUI_CLASS_NAME();
    explicit ZuiMatchMoveTweek(ZuiNode* node = nullptr, ZuiName name = ZuiName());
    ~ZuiMatchMoveTweek() override;
    int notify(ZuiPlug* p) override;
    // The panel factory: builds into `panel` (a new ZuiMatchMoveTweek when null); `mode` goes
    // to the parent class's build unchanged. Null without a node.
    static ZuiTweek* makeTweek(ZuiNode* node, const ZuiName& name, ZuiTweek* panel, int mode);
};
