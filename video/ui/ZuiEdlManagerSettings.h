// The settings the EDL and capture manager uses, looked up once when libzuvhui is loaded
// (ZuiEdlManager.cpp).
#pragma once

#include "ZuiName.h"

class ZuiEvSrc;
class ZuiPlug;

struct ZuiEdlManagerSettings {
    ZuiPlug* mainWin;        // the main window; its plug 10 holds the event source
    ZuiPlug* currentScript;  // the script nodes are added to
    ZuiPlug* timecodeMode;   // the script's timecode mode
    ZuiPlug* tweakedNode;    // the node whose parameters are shown
    ZuiPlug* viewedNode;     // the node the viewer shows
    ZuiPlug* bottomTabber;   // the main window's bottom tab area
    ZuiPlug* topRightTabber; // the main window's top-right tab area
    ZuiName blackReel;       // "BL": the key of every generated reel
};

const ZuiEdlManagerSettings& zuiEdlManagerSettings();
// The event source of the main window, or null (no interface runs).
ZuiEvSrc* zuiEdlManagerEventSource();
