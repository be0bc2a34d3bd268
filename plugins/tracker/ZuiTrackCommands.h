// The commands of a track row's pop-up menu in a tracker's panel (the interface's start-up
// files list them in the "row" menu). Each acts on the track row (ZuiTrackPCtrl) at or above
// the widget whose pop-up was opened (gui._curPupParam), and does nothing at all when there is
// none; the tracks offered are those of every Tracker, Stabilize and MatchMove node of the
// current script, each as an entry "node.track".
#pragma once

extern "C" {
// Copies the texts that define the X, Y and Correlation of a chosen track (keys, formulas,
// constants) into the row's track and recentres its boxes; one interaction.
void xuiTrackPCtrlLoad();
// Makes the row's X and Y follow a chosen track's (expressions naming them) and recentres.
void xuiTrackPCtrlLink();
// Reads the first block of a track file into the row's X, Y and Correlation (Linear key
// curves) and recentres; one interaction, also when the file cannot be read.
void xuiTrackPCtrlLoadFile();
// Appends the row's track to a track file (".txt" added to a name without an extension).
void xuiTrackPCtrlSave();
// Removes the expressions and keys of the row's track's position, boxes, centre and
// correlation, then recentres; one interaction.
void xuiTrackPCtrlClear();
// Makes the row's X and Y follow the mean of up to four other tracks (expressions naming
// them) and recentres; one interaction.
void xuiTrackPCtrlAverage();
// Smooths the key curves of a chosen track's X and Y (the row's track offered first) with the
// window's width and weight, once per answer until the window is closed; one interaction per
// pass and one at the end.
void xuiTrackPCtrlSmooth();
// The library's entry point, which does nothing: 0.
int initTk();
}
