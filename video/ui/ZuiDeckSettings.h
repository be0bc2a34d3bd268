// The settings the deck control uses, defined or looked up once when libzuvhui is loaded
// (ZuiDeckControl.cpp), in the order of that registration.
#pragma once

class ZuiPlug;
class ZuiScript;

struct ZuiDeckSettings {
    // Defined here.
    ZuiPlug* videoPlaybackShuffle;
    ZuiPlug* defaultVTROutDistRender;
    ZuiPlug* cookieFlexNoodlesPlayback;
    ZuiPlug* saveSequenceProject;
    ZuiPlug* saveSequenceReel;
    ZuiPlug* saveSequenceClip;
    // Looked up.
    ZuiPlug* timecodeMode;
    ZuiPlug* time;
    ZuiPlug* currentScript;
    ZuiPlug* preProcessing;
    ZuiPlug* timeBarInc;
    ZuiPlug* currentViewer;
    ZuiPlug* globalUpdater;
    ZuiPlug* updateMode;
    ZuiPlug* fastMediaPath;
    ZuiPlug* project;
};

const ZuiDeckSettings& zuiDeckSettings();
// The script in script.currentScript, or null.
ZuiScript* zuiDeckCurrentScript();
