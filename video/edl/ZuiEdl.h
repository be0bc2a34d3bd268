// Edit decision lists: a parsed EDL file (ZuiEdl), its events (ZuiEdlEvent) and the note
// lines kept with them (ZuiEdlComment).
//
// An EDL is a text file written by a tape editing system: title lines, then one line per
// edit event naming a source tape (reel), the tracks it gives, the transition into the event
// and four timecodes (source in and out, record in and out), with notes in between that set
// the frame-count mode (FCM), name clips, give playback speeds (M2) and audio channels (AUD).
// The parser (ZuiEdlParse.cpp) reads it in one pass, keeping every line it does not
// understand; the capture lists (ZuiEdlCapList.h) gather the source ranges its events need.
//
// EDL files come from outside: the parser bounds every line and token, checks every number
// and timecode before use, and never stops on a bad line (it stays a title or a comment).
// Reel and clip names are kept as written.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"

#include <climits>

// A frame count or timecode sum computed in 64 bits, clamped to the int range the events
// store.
inline int zuiEdlClampToInt(long long v) {
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
}

class ZuiFile;

// A note line kept with the event it followed: the whole line, and whether the parser
// understood it.
class ZuiEdlComment {
public:
    ZuiEdlComment(const ZuiName& text, bool recognized) : text(text), recognized(recognized) {}
    virtual ~ZuiEdlComment();

    ZuiName text;
    bool recognized;
};

class ZuiEdlEvent {
public:
    // Track positions: the video track, then audio channels 1 to 8.
    enum TrackIndex {
        Video = 0,
        Audio1, Audio2, Audio3, Audio4, Audio5, Audio6, Audio7, Audio8,
        NumTracks
    };
    enum TrxType : int { Cut = 0, Dissolve = 1, Wipe = 2, Key = 3 };

    // "cut", "dissolve", "horizontalWipe", "key"; a value out of range gives "cut".
    static const char* getTrxName(TrxType t);
    // Reels that stand for generated material (black), compared without regard to case:
    // "bl", "black", "999", "9999".
    static const char* const _generatedReels[4];
    static bool isGeneratedReel(const ZuiName& reel);

    ZuiEdlEvent();
    ZuiEdlEvent(int eventNum, const ZuiName& reel, const int& srcIn, double speed,
                const int& recIn, const int& duration, TrxType trxType,
                const int& trxDuration);
    virtual ~ZuiEdlEvent();
    ZuiEdlEvent(const ZuiEdlEvent&) = delete;
    ZuiEdlEvent& operator=(const ZuiEdlEvent&) = delete;

    int getEventNum() const { return eventNum; }
    void setEventNum(int v) { eventNum = v; }
    const ZuiName& getReel() const { return reel; }
    void setReel(const ZuiName& v) { reel = v; }
    int getSrcIn() const { return srcIn; }
    void setSrcIn(const int& v) { srcIn = v; }
    const ZuiName& getSrcFcm() const { return srcFcm; }
    void setSrcFcm(const ZuiName& v) { srcFcm = v; }
    double getSpeed() const { return speed; }
    void setSpeed(double v) { speed = v; }
    int getRecIn() const { return recIn; }
    void setRecIn(const int& v) { recIn = v; }
    int getDuration() const { return duration; }
    void setDuration(const int& v) { duration = v; }
    TrxType getTrxType() const { return trxType; }
    void setTrxType(TrxType v) { trxType = v; }
    int getTrxDuration() const { return trxDuration; }
    void setTrxDuration(const int& v) { trxDuration = v; }
    int getWipeCode() const { return wipeCode; }
    void setWipeCode(const int& v) { wipeCode = v; }
    const ZuiName& getClipName() const { return clipName; }
    void setClipName(const ZuiName& v) { clipName = v; }
    const ZuiPArray<ZuiEdlComment>& getComments() const { return comments; }

    bool isTrackActive(TrackIndex t) const { return unsigned(t) < NumTracks && trackActive[t]; }
    // An index above the last audio channel is ignored.
    void setTrackActive(TrackIndex t, bool on);
    void clearActiveTracks();
    void appendComment(const ZuiName& text, bool recognized);

    bool isGenerated() const { return isGeneratedReel(reel); }
    // The reel without a final 'B' or 'b' (a B reel is a copy of the same tape) when it is
    // longer than one character; else the reel.
    ZuiName getReelNoB() const;

    // The source range the event plays: the source frames from getCapSrcIn up to, not
    // including, getCapSrcOut. The delta is the duration at speed 1, 1 at speed 0, else
    // speed times duration rounded away from zero (negative when the event plays backwards).
    // Values beyond the int range are held at its ends.
    int getSrcDelta() const;
    int getCapSrcIn() const;
    int getCapSrcOut() const;
    int getCapDuration() const;

    // Prints the event's line, then its comments (with "!! " when recognized, else "?? "),
    // record timecodes in the given mode.
    void dump(const ZuiName& recFcm) const;

    int eventNum = 0;
    ZuiName reel;
    bool trackActive[NumTracks] = {};
    int srcIn = 0;
    ZuiName srcFcm;
    double speed = 1.0;
    int recIn = 0;
    int duration = 0;
    TrxType trxType = Cut;
    int trxDuration = 0;
    int wipeCode = 0;
    ZuiName clipName;
    ZuiPArray<ZuiEdlComment> comments;
};

class ZuiEdl {
public:
    // The longest line the parser reads at once; a longer line is cut and its rest read as
    // the next line.
    static const int maxLine = 255;

    ZuiEdl();
    virtual ~ZuiEdl();
    ZuiEdl(const ZuiEdl&) = delete;
    ZuiEdl& operator=(const ZuiEdl&) = delete;

    // Reads an EDL file into this (new) EDL: 0 when it was read, 1 for an empty path, 2 when
    // the file cannot be opened for reading, 3 when it holds a NUL byte and so is no EDL text.
    // With 1, 2 and 3 the EDL stays empty; the caller reports the failure.
    int parseFile(const ZuiName& path);
    // Prints the EDL: its names, type, record mode, titles and events.
    void dump() const;

    const ZuiName& getName() const { return name; }
    void setName(const ZuiName& v) { name = v; }
    const ZuiName& getSourceFilename() const { return sourceFilename; }
    void setSourceFilename(const ZuiName& v) { sourceFilename = v; }
    const ZuiArray<ZuiName>& getTitles() const { return titles; }
    const ZuiPArray<ZuiEdlEvent>& getEvents() const { return events; }
    const ZuiName& getRecFcm() const { return recFcm; }
    void appendTitle(const ZuiName& t) { titles.append(t); }
    // Takes ownership of the event.
    void appendEvent(ZuiEdlEvent* e) { events.append(e); }

    // The parser's steps. A note or event line is parsed against the parse state: whether no
    // event has been read yet, the current (last accepted) event and the current mode.
    bool parseNote(const char* line, bool* inTitles, ZuiEdlEvent** current, ZuiName* currentFcm);
    bool parseEvent(const char* line, bool* inTitles, ZuiEdlEvent** current,
                    ZuiName* currentFcm);
    // Reads one line of at most maxChars characters into buffer (maxChars + 1 bytes). Line
    // feeds and carriage returns before a line's first character are skipped; the first one
    // after it ends the line. True at the end of the file, whose unterminated last line is
    // then not answered.
    static bool readLine(ZuiFile* file, char* buffer, int maxChars);

    // The tokenizer. Tokens are separated by the characters of a set.
    static bool isInString(const char* set, char c);
    // s is not empty and every character of it is c.
    static bool stringIsAll(const char* s, char c);
    static void skipLeadingSeps(const char** cursor, const char* seps);
    // Skips separators and copies the characters up to the next separator or the end into
    // token, which must hold strlen(*cursor) + 1 bytes; the cursor stays on that separator.
    static void getNextToken(const char** cursor, const char* seps, char* token);

    ZuiName name;
    ZuiName sourceFilename;
    int type = 0;
    ZuiName recFcm;
    ZuiArray<ZuiName> titles;
    ZuiPArray<ZuiEdlEvent> events;
};
