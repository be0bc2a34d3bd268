// The parameter panel of the Tracker. Every track shows as one track row (the row of its Name
// plug) heading a group of its position, correlation and a sub-group of its window settings;
// the rows' colour swatches are linked to the first one's; a row of three buttons adds a
// track, deletes the current one, and exports every track to a track file. A panel named
// "Parameters" (the tracker inside a Stabilize or MatchMove panel) has no buttons.
// Registered for the class "Tracker" when the library is loaded.
#pragma once

#include "zuui.h"

class ZuiTkTweek : public ZuiTweek {
public:
    ZUI_CLASS_NAME();
    explicit ZuiTkTweek(ZuiNode* node = nullptr, ZuiName name = ZuiName());
    ~ZuiTkTweek() override;
    int notify(ZuiPlug* p) override;
    // The panel factory: defines the groups of the tracker's tracks (unless a group is named
    // like a track already), builds the parent class's rows into `panel` (a new ZuiTkTweek
    // when null) with trackNames hidden meanwhile, links the swatches and adds the buttons.
    static ZuiTweek* makeTweek(ZuiNode* node, const ZuiName& name, ZuiTweek* panel, int mode);

    // The buttons' callbacks; data is the panel. Add and delete act on a tracker only, each
    // one finished interaction. Export asks for a file (browser mode 7), adds ".txt" to a name
    // without an extension of letters, and appends one block per track in track order.
    static void addTrackPoint(void* data, int state);
    static void deleteTrackPoint(void* data, int state);
    static void exportTrackPoints(void* data, int state);
};
