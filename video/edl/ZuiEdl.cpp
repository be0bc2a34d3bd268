// The EDL classes: events with their tracks, transition and comments, the source range an
// event plays (what capture needs of it), and the console dumps of an EDL and its events.
// The parser is in ZuiEdlParse.cpp.
#include "ZuiEdl.h"

#include "ZuiSys.h"
#include "ZuiTimecode.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <strings.h>

// Works out which source frames an event needs, and prints EDLs as text through ZuiSys::error. The
// range methods build on getSrcDelta, the signed count of source frames an event covers, and turn
// it into a forward range even for reverse play. ZuiEdl::dump passes its record mode to the
// events, because an event stores only its source mode. An EDL owns its events and an event its
// comments; the destructors free them.
ZuiEdlComment::~ZuiEdlComment() = default;

const char* const ZuiEdlEvent::_generatedReels[4] = {"bl", "black", "999", "9999"};

const char* ZuiEdlEvent::getTrxName(TrxType t) {
    static const char* const names[4] = {"cut", "dissolve", "horizontalWipe", "key"};
    return unsigned(t) <= Key ? names[t] : names[0];
}

bool ZuiEdlEvent::isGeneratedReel(const ZuiName& reel) {
    for (const char* g : _generatedReels)
        if (strcasecmp(reel.text(), g) == 0) return true;
    return false;
}

ZuiEdlEvent::ZuiEdlEvent() = default;

ZuiEdlEvent::ZuiEdlEvent(int eventNum, const ZuiName& reel, const int& srcIn, double speed,
                         const int& recIn, const int& duration, TrxType trxType,
                         const int& trxDuration)
    : eventNum(eventNum), reel(reel), srcIn(srcIn), speed(speed), recIn(recIn),
      duration(duration), trxType(trxType), trxDuration(trxDuration) {}

ZuiEdlEvent::~ZuiEdlEvent() {
    for (ZuiEdlComment* c : comments) delete c;
}

void ZuiEdlEvent::setTrackActive(TrackIndex t, bool on) {
    if (unsigned(t) < NumTracks) trackActive[t] = on;
}

void ZuiEdlEvent::clearActiveTracks() {
    for (bool& t : trackActive) t = false;
}

void ZuiEdlEvent::appendComment(const ZuiName& text, bool recognized) {
    comments.append(new ZuiEdlComment(text, recognized));
}

ZuiName ZuiEdlEvent::getReelNoB() const {
    const unsigned n = reel.length();
    // An empty reel gives 0 here, so nothing before the text is read. "TAPE1B" becomes "TAPE1",
    // while "B" alone stays.
    const char last = n ? reel.text()[n - 1] : 0;
    if (n > 1 && (last == 'B' || last == 'b')) return ZuiName::getString(reel.text(), n - 1);
    return reel;
}

int ZuiEdlEvent::getSrcDelta() const {
    if (speed == 1.0) return duration;
    // A still needs one source frame however long it is held; the product below would give 0.
    if (speed == 0.0) return 1;
    const double d = speed * double(duration);
    // Rounding outwards keeps a partly used frame: speed -0.5 over 5 frames gives -2.5, then -3.
    const double r = speed > 0 ? std::ceil(d) : std::floor(d);
    // The limits come before the cast, since converting an out-of-range double to int is
    // undefined. A plain <= would be false for NaN and let it reach the cast.
    if (!(r > double(INT_MIN))) return INT_MIN; // NaN included
    if (r > double(INT_MAX)) return INT_MAX;
    return int(r);
}

int ZuiEdlEvent::getCapSrcIn() const {
    if (speed >= 0.0) return srcIn;
    // Backward play starts at srcIn and runs down, so the range has to begin at its lowest frame:
    // srcIn 100 with delta -3 gives 98 up to 101, that is frames 98, 99 and 100.
    return zuiEdlClampToInt((long long)srcIn + getSrcDelta() + 1);
}

int ZuiEdlEvent::getCapSrcOut() const {
    if (speed >= 0.0) return zuiEdlClampToInt((long long)srcIn + getSrcDelta());
    return zuiEdlClampToInt((long long)srcIn + 1);
}

int ZuiEdlEvent::getCapDuration() const {
    const long long d = getSrcDelta();
    return zuiEdlClampToInt(d < 0 ? -d : d);
}

void ZuiEdlEvent::dump(const ZuiName& recFcm) const {
    if (!clipName.isNull()) ZuiSys::error("----clip name: \"%s\"\n", clipName.text());
    // The line is built here (the message function takes no widths) and printed whole.
    char buf[64];
    std::string line;
    snprintf(buf, sizeof buf, "%04d %4s ", eventNum, reel.text());
    line += buf;
    for (int t = 0; t < 5; t++) line += !trackActive[t] ? '.' : t == 0 ? 'V' : char('0' + t);
    // Each case adds ten characters while its numbers have at most three digits, which keeps the
    // timecodes after it in line. Key takes the default.
    switch (trxType) {
    case Cut:
        line += " C        ";
        break;
    case Dissolve:
        snprintf(buf, sizeof buf, " D    %03d ", trxDuration);
        line += buf;
        break;
    case Wipe:
        snprintf(buf, sizeof buf, " W%03d %03d ", wipeCode, trxDuration);
        line += buf;
        break;
    default:
        line += " ???????? ";
        break;
    }
    char tc[ZuiTimecode::textSize];
    const ZuiTimecodeMode& src = ZuiTimecodeMode::refTimecodeMode(srcFcm);
    // tc is reused for all four timecodes, so each must be appended before the next call.
    ZuiTimecode::getTimecode(getCapSrcIn(), src, tc);
    line += std::string(tc) + " ";
    ZuiTimecode::getTimecode(getCapSrcOut(), src, tc);
    line += std::string(tc) + " ";
    if (speed == 1.0) {
        line += "       ";
    } else {
        snprintf(buf, sizeof buf, "(%4.2f) ", speed);
        line += buf;
    }
    const ZuiTimecodeMode& rec = ZuiTimecodeMode::refTimecodeMode(recFcm);
    ZuiTimecode::getTimecode(recIn, rec, tc);
    line += std::string(tc) + " ";
    ZuiTimecode::getTimecode(zuiEdlClampToInt((long long)recIn + duration), rec, tc);
    line += std::string(tc) + "\n";
    // The line goes in as an argument, so a percent sign in a reel name is not taken for a format.
    ZuiSys::error("%s", line.c_str());
    for (const ZuiEdlComment* c : comments)
        ZuiSys::error("%s%s\n", c->recognized ? "!! " : "?? ", c->text.text());
}

ZuiEdl::ZuiEdl() = default;

ZuiEdl::~ZuiEdl() {
    for (ZuiEdlEvent* e : events) delete e;
}

void ZuiEdl::dump() const {
    ZuiSys::error("EDL: Name: \"%s\"\n     Source Filename: \"%s\"\n", name.text(),
                  sourceFilename.text());
    ZuiSys::error("    Type: %d  RecFcm: %s    Titles:\n", type, recFcm.text());
    for (const ZuiName& t : titles) ZuiSys::error("%s\n", t.text());
    for (const ZuiEdlEvent* e : events) e->dump(recFcm);
}
