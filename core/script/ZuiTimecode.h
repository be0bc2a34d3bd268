// Timecode: frames counted from 0 read as hours, minutes, seconds and frames at a frame rate,
// with or without drop frame. ZuiTimecodeMode is a named rate and drop rule kept in a
// process-wide registry that scripts extend (DefTimecodeMode) and list (TimecodeModeList);
// ZuiTimecode converts between frame numbers and timecode or duration texts. The video-tape
// nodes, the video hardware layer and the deck controls call these conversions.
#pragma once

#include "ZuiName.h"

class ZuiTimecodeMode {
public:
    // Names of the built-in modes.
    static const char* const Nm24;
    static const char* const Nm25;
    static const char* const Nm30DF;
    static const char* const Nm30ND;

    // The null name at 1 frame per second without drop frame.
    ZuiTimecodeMode() : name(), fps(1), dropFrames(0), dropEvery(0), skipEvery(0) {}
    // A rate below 1 becomes 1; an empty name becomes "<fps> FPS", with "-DF" added for a
    // drop-frame mode.
    ZuiTimecodeMode(const ZuiName& name, int fps, int dropFrames, int dropEvery, int skipEvery);

    // Equal rates, and either both without drop frame or the same drop rule; names are not
    // compared.
    bool operator==(const ZuiTimecodeMode& o) const;
    bool operator!=(const ZuiTimecodeMode& o) const { return !(*this == o); }

    bool isDropFrame() const { return dropFrames != 0; }
    // Whether the drop rule can be counted: dropFrames frames dropped every dropEvery
    // seconds, except every skipEvery seconds, need dropEvery >= 1, skipEvery >= dropEvery,
    // 0 < dropFrames < dropEvery * fps. A mode without drop frame always can.
    bool hasCountableDropRule() const;
    void getDropInfo(int* dropFrames, int* dropEvery, int* skipEvery) const;

    // Registry. init makes the registry with the built-in modes (once); every other
    // registry function makes it when needed.
    static void init();
    // Defines a mode, or redefines the mode of that name in its place. A drop-frame rule that
    // cannot be counted is refused with a message: -1, the registry unchanged; else 0.
    static int defTimecodeMode(const ZuiName& name, int fps, int dropFrames, int dropEvery,
                               int skipEvery);
    // The mode of that name; the first registered mode when no mode has it. The mode stays
    // valid for the life of the process, also when its name is redefined later.
    static const ZuiTimecodeMode& refTimecodeMode(const ZuiName& name);
    // The names of all modes in registry order joined by '|'.
    static ZuiName modeList();

    ZuiName name;
    int fps;
    int dropFrames; // frames dropped at each drop; 0 without drop frame
    int dropEvery;  // seconds from one drop to the next
    int skipEvery;  // seconds after which a drop is left out
};

class ZuiTimecode {
public:
    // The characters accepted between the fields of timecode text.
    static const char* const separators;
    // The size of the buffer that the text conversions fill: every text of an int frame
    // number fits, with its terminating NUL.
    static const int textSize = 32;

    // The timecode text of a frame number: "hh:mm:ss:ff" (';' separators in a drop-frame
    // mode), '-' before a negative frame, hours not wrapped. Nothing is written to a null dst.
    static void getTimecode(const int& frame, const ZuiTimecodeMode& mode, char* dst);
    // The frame number of timecode text (up to four fields, counted from the right).
    static int getTimeIndex(const char* text, const ZuiTimecodeMode& mode);
    // A frame count as a duration without drop frame: "s:ff", "m:ss:ff" or "h:mm:ss:ff".
    // A rate below 1 counts as 1.
    static void getTimeAsDuration(const int& frames, const ZuiTimecodeMode& mode, char* dst);
    static void getTimeAsDuration(const int& frames, int fps, char* dst);
    // The timecode text of a frame number and the duration text of a frame count, as names
    // (the texts of getTimecode and getTimeAsDuration).
    static ZuiName timecodeName(int frame, const ZuiTimecodeMode& mode);
    static ZuiName durationName(int frames, const ZuiTimecodeMode& mode);
    // The frames that drop-frame counting skips up to a frame number.
    static int getDroppedFrames(const int& frame, const ZuiTimecodeMode& mode);
    // Whether a text has timecode shape: 1 to 11 characters, from the end a separator at
    // every third place and digits elsewhere.
    static int isValidTimecode(const char* text);
    static int isValidTimecode(const ZuiName& text);
};

// Script built-ins.
extern "C" {
int DefTimecodeMode(const char* name, int fps, int dropFrames, int dropEvery, int skipEvery);
const char* TimecodeModeList();
}
