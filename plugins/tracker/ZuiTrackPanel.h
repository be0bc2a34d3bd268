// What the parameter panels of the tracking nodes share: the spacer they put in a panel's
// first row-column, and the build of the panels of Stabilize and MatchMove.
//
// A panel chooses its rows by hiding plugs (plug flag 4) for the time of its parent class's
// build, since the generic builder makes rows for public plugs only; every path puts the
// flags back as the node's constructor gave them, so that the node's saved form never
// depends on a panel.
#pragma once

#include "zuui.h"

#include <vector>

class ZuiTrackedMove;

// A spacer of the panels' kind (own plug 0: 6), 10 high and 1 wide, fitted to its height.
ZuiSpacer* zuiTrackPanelSpacer();

// How a panel of a node on tracked points (Stabilize, MatchMove) is built: the node as that
// class (null for a node of another class), the source corners among its plugs (none for
// Stabilize), and the panel class's maker and type test.
struct ZuiTrackedMovePanel {
    ZuiTrackedMove* node;
    std::vector<ZuiPlug*> corners;
    ZuiTweek* (*make)(ZuiNode* node, const ZuiName& name);
    bool (*isOwn)(ZuiTweek* panel);
};

// Builds such a panel into `panel` (one of the caller's class when null). While the parent
// class's rows are made, the plugs of the four tracks are hidden and, by the text of
// trackType, the apply switches, the computed shift, scale and rotation and the source
// corners are shown or hidden ("1 point": applyX, applyY, xShift, yShift; "2 point": the four
// switches and the four values; "4 point": the corners alone; any other text: the switches
// and the corners); trackType's changes reach no notify meanwhile. A panel of the caller's
// class then gets a spacer in its first row-column and, in its last, a window "Parameters"
// showing the panel of the inner tracker. Answers what the parent class's build answered.
ZuiTweek* zuiBuildTrackedMovePanel(const ZuiTrackedMovePanel& how, ZuiNode* node,
                                   const ZuiName& name, ZuiTweek* panel, int mode);

// Track files, as the tracker panel's export and the track rows' commands write and read them.

// The path chosen in a file browser of a mode (6 a track file to read, 7 one to write), run
// on the event source; the null name when the user cancels.
ZuiName zuiTrackBrowse(int mode, ZuiEvSrc* src);
// The file a track is written to: the chosen path with ".txt" added unless it ends in '.' and
// one or more letters (a bare trailing '.' or digits after the last '.' are no extension).
ZuiName zuiTrackFileName(const ZuiName& chosen);
// Appends the block of one track to a track file through the core's "track" translator: the
// text of `name` on the name line, then the node's plugs track + "X", "Y" and "Correlation"
// (those it has), one row per key of X. Nothing without the translator.
void zuiAppendTrack(const ZuiName& file, ZuiPlug* name, ZuiNode* node, const ZuiName& track);
