// The EDL parser: one pass over the file's lines, each tried first as a note (FCM, M2, AUD,
// clip names), then as an event line; any other line is kept as a title (before the first
// event) or as an unrecognised comment of the current event. Lines are at most
// ZuiEdl::maxLine characters (a longer one is read as several), tokens are cut at blanks,
// numbers are checked against the int range and timecodes against their shape before they
// are used, so no line of a hostile file can do more than be kept as text.
#include "ZuiEdl.h"

#include "ZuiFile.h"
#include "ZuiSys.h"
#include "ZuiTimecode.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <string>

namespace {

// Tokens are separated by blanks only; a tab is an ordinary character.
const char* const kBlank = " ";

// The length of a timecode field: hours, minutes, seconds and frames, two digits each, with
// three separators.
const unsigned kTimecodeLength = 11;

// A line's tokens, read one after the other into a buffer as long as the line.
class Tokens {
public:
    explicit Tokens(const char* line) : m_cursor(line), m_token(strlen(line) + 1, '\0') {}
    // The next token; empty at the end of the line.
    const char* next() {
        ZuiEdl::getNextToken(&m_cursor, kBlank, &m_token[0]);
        return m_token.c_str();
    }
    // The rest of the line after the blanks that follow the current token.
    const char* rest() {
        ZuiEdl::skipLeadingSeps(&m_cursor, kBlank);
        return m_cursor;
    }

private:
    const char* m_cursor;
    std::string m_token;
};

bool is(const char* token, const char* word) {
    return strcasecmp(token, word) == 0;
}

// A decimal integer at the start of the text, as the C library reads one: 1 with the number,
// 0 when the text does not start with a number, -1 when the number lies outside the int
// range.
int readInt(const char* text, int* out) {
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text) return 0;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return -1;
    *out = int(v);
    return 1;
}

// A timecode field of exactly 11 characters of timecode shape, as a frame index in a mode.
bool readTimecode(const char* token, const ZuiName& mode, int* out) {
    if (strlen(token) != kTimecodeLength || !ZuiTimecode::isValidTimecode(token)) return false;
    *out = ZuiTimecode::getTimeIndex(token, ZuiTimecodeMode::refTimecodeMode(mode));
    return true;
}

int saturatingAdd(int a, int b) {
    const long long s = (long long)a + b;
    return s < INT_MIN ? INT_MIN : s > INT_MAX ? INT_MAX : int(s);
}

// The event accepted before the current one (the outgoing side of a transition), if any.
ZuiEdlEvent* previousEvent(const ZuiPArray<ZuiEdlEvent>& events) {
    const unsigned n = events.getCount();
    return n >= 2 ? events[n - 2] : nullptr;
}

// Whether an M2 speed can be given to an event: a finite number whose source range fits an
// int at the event's present duration.
bool usableSpeed(double speed, const ZuiEdlEvent& e) {
    if (!std::isfinite(speed)) return false;
    const double delta = speed * double(e.duration);
    const double r = speed > 0 ? std::ceil(delta) : std::floor(delta);
    const double low = double(e.srcIn) + std::min(r, 0.0), high = double(e.srcIn) + std::max(r, 0.0) + 1;
    return low >= double(INT_MIN) && high <= double(INT_MAX);
}

// The bytes of a file one at a time: straight from the file, or through a buffer of the
// parser's own (the same bytes, with one read call per block instead of one per byte).
class FileBytes {
public:
    FileBytes(ZuiFile* file, bool buffered) : m_file(file), m_buffered(buffered) {}
    bool next(char* c) {
        if (!m_buffered) return m_file->read(c, 1) == 1;
        if (m_pos == m_length) {
            m_length = m_file->read(m_block, sizeof m_block);
            m_pos = 0;
            if (m_length == 0) return false;
        }
        *c = m_block[m_pos++];
        return true;
    }

private:
    ZuiFile* m_file;
    bool m_buffered;
    char m_block[65536];
    size_t m_pos = 0, m_length = 0;
};

// readLine, answering also the number of bytes stored (a NUL byte among them ends the text
// of the line early).
bool readLineOf(FileBytes& bytes, char* buffer, int maxChars, int* length) {
    int n = 0;
    bool end = false;
    while (n < maxChars) {
        char c;
        if (!bytes.next(&c)) {
            end = true; // the file ended: an unterminated line is not answered
            break;
        }
        if (c == '\r' || c == '\n') {
            if (n == 0) continue; // empty lines never reach the parser
            break;
        }
        buffer[n++] = c;
    }
    buffer[n] = '\0';
    *length = n;
    return end;
}

} // namespace

bool ZuiEdl::isInString(const char* set, char c) {
    if (!set) return false;
    for (const char* p = set; *p; p++)
        if (*p == c) return true;
    return false;
}

bool ZuiEdl::stringIsAll(const char* s, char c) {
    if (!s || !*s) return false;
    for (const char* p = s; *p; p++)
        if (*p != c) return false;
    return true;
}

void ZuiEdl::skipLeadingSeps(const char** cursor, const char* seps) {
    while (**cursor && isInString(seps, **cursor)) (*cursor)++;
}

void ZuiEdl::getNextToken(const char** cursor, const char* seps, char* token) {
    skipLeadingSeps(cursor, seps);
    char* t = token;
    while (**cursor && !isInString(seps, **cursor)) *t++ = *(*cursor)++;
    *t = '\0';
}

bool ZuiEdl::readLine(ZuiFile* file, char* buffer, int maxChars) {
    FileBytes bytes(file, false);
    int length;
    return readLineOf(bytes, buffer, maxChars, &length);
}

bool ZuiEdl::parseNote(const char* line, bool* inTitles, ZuiEdlEvent** current,
                       ZuiName* currentFcm) {
    bool recognized = false;
    {
        Tokens t(line);
        const char* tok = t.next();
        if (!*tok) {
            recognized = true;
        } else if (stringIsAll(tok, '*') || stringIsAll(tok, '>')) {
            tok = t.next();
            if (!*tok) recognized = true;
        }
        // Clip names: FROM CLIP NAME names the outgoing side of a transition.
        if (!recognized && (is(tok, "from") || is(tok, "to"))) {
            const bool from = is(tok, "from");
            if (is(t.next(), "clip") && is(t.next(), "name:") && *current) {
                ZuiEdlEvent* target = *current;
                if (from && (target->trxType == ZuiEdlEvent::Dissolve ||
                             target->trxType == ZuiEdlEvent::Wipe)) {
                    if (ZuiEdlEvent* before = previousEvent(events)) target = before;
                }
                target->clipName = ZuiName(t.rest());
                return true;
            }
        }
    }
    Tokens t(line);
    const char* tok = t.next();
    if (recognized) return true;

    if (is(tok, "fcm:")) {
        const char* word = t.next();
        if (is(word, "DROP"))
            *currentFcm = ZuiName(ZuiTimecodeMode::Nm30DF);
        else if (is(word, "NON-DROP") || is(word, "NONDROP"))
            *currentFcm = ZuiName(ZuiTimecodeMode::Nm30ND);
        else if (is(word, "PAL"))
            *currentFcm = ZuiName(ZuiTimecodeMode::Nm25);
        else if (is(word, "FILM") || is(word, "24"))
            *currentFcm = ZuiName(ZuiTimecodeMode::Nm24);
        // Record timecodes keep the mode in force when the first event was read.
        if (*inTitles) recFcm = *currentFcm;
        return true;
    }
    if (is(tok, "m2")) {
        const ZuiName reel(t.next());
        if (!*current) {
            ZuiSys::error("%WEDL: M2 vari-speed comment received before any edits (ignored)\n");
            return true;
        }
        ZuiEdlEvent* target = nullptr;
        if (strcasecmp((*current)->reel.text(), reel.text()) == 0) {
            target = *current;
        } else if (ZuiEdlEvent* before = previousEvent(events)) {
            if (strcasecmp(before->reel.text(), reel.text()) == 0) target = before;
        }
        if (!target) {
            ZuiSys::error("%WEDL: M2 speed change could not be matched to reel name (ignored)\n");
            return true;
        }
        const char* value = t.next();
        char* end = nullptr;
        const double fps = ZuiTimecodeMode::refTimecodeMode(target->srcFcm).fps;
        const double speed = strtod(value, &end) / fps;
        if (end == value || !usableSpeed(speed, *target)) {
            ZuiSys::error("%WEDL: M2 speed value could not be used (ignored)\n");
            return true;
        }
        target->speed = speed;
        return true;
    }
    if (is(tok, "aud")) {
        if (!*current) {
            ZuiSys::error("%WEDL: AUD audio track comment received before any edits (ignored)\n");
            return true;
        }
        for (const char* v = t.next(); *v; v = t.next()) {
            int channel;
            if (readInt(v, &channel) == 1 && channel >= 1 && channel <= 8)
                (*current)->setTrackActive(ZuiEdlEvent::TrackIndex(ZuiEdlEvent::Audio1 + channel - 1), true);
        }
        return true;
    }
    return false;
}

bool ZuiEdl::parseEvent(const char* line, bool* inTitles, ZuiEdlEvent** current,
                        ZuiName* currentFcm) {
    Tokens t(line);
    int number;
    if (readInt(t.next(), &number) != 1 || number == 0) return false;

    const char* reel = t.next();
    if (!*reel || strlen(reel) > 8) return false;
    const ZuiName reelName(reel);

    const char* track = t.next();
    if (!*track || strlen(track) > 5) return false;
    static const struct {
        const char* code;
        bool video, a1, a2;
    } trackCodes[] = {{"V", true, false, false},   {"A", false, true, false},
                      {"A2", false, false, true},  {"AA", false, true, true},
                      {"B", true, true, false},    {"A2/V", true, false, true},
                      {"AA/V", true, true, true}};
    bool video = false, a1 = false, a2 = false;
    for (const auto& c : trackCodes)
        if (is(track, c.code)) {
            video = c.video;
            a1 = c.a1;
            a2 = c.a2;
        }

    const char* trx = t.next();
    ZuiEdlEvent::TrxType type;
    int wipeCode = 0, trxDuration = 0;
    switch (trx[0]) {
    case 'C':
        type = ZuiEdlEvent::Cut;
        break;
    case 'D':
        type = ZuiEdlEvent::Dissolve;
        break;
    case 'W':
        type = ZuiEdlEvent::Wipe;
        if (readInt(trx + 1, &wipeCode) < 0) return false;
        break;
    default:
        return false;
    }
    if (type != ZuiEdlEvent::Cut) {
        const char* d = t.next();
        if (!*d) return false;
        if (readInt(d, &trxDuration) != 1) return false;
        if (events.getCount() == 0) {
            ZuiSys::error("%W EDL: Invalid transition found at beginning of EDL (ignored)\n");
            return false;
        }
        // The outgoing material covers the transition, even when this line is rejected later.
        ZuiEdlEvent* last = events[events.getCount() - 1];
        last->duration = saturatingAdd(last->duration, trxDuration);
    }

    int srcIn, srcOut, recIn, recOut;
    if (!readTimecode(t.next(), *currentFcm, &srcIn)) return false;
    if (!readTimecode(t.next(), *currentFcm, &srcOut)) return false;
    if (!readTimecode(t.next(), recFcm, &recIn)) return false;
    if (!readTimecode(t.next(), recFcm, &recOut)) return false;

    ZuiEdlEvent* e = new ZuiEdlEvent(number, reelName, srcIn, 1.0, recIn, recOut - recIn, type,
                                     trxDuration);
    e->wipeCode = wipeCode;
    e->setTrackActive(ZuiEdlEvent::Video, video);
    e->setTrackActive(ZuiEdlEvent::Audio1, a1);
    e->setTrackActive(ZuiEdlEvent::Audio2, a2);
    e->srcFcm = *currentFcm;
    *inTitles = false;
    *current = e;
    events.append(e);
    return true;
}

int ZuiEdl::parseFile(const ZuiName& path) {
    if (path.isNull()) return 1;
    ZuiFile file;
    if (file.open(path.text(), "r") != 0) return 2;

    const char* base = path.text();
    for (const char* p = base; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    const char* dot = strrchr(base, '.');
    name = dot ? ZuiName::getString(base, unsigned(dot - base)) : ZuiName(base);
    sourceFilename = path;

    bool inTitles = true;
    ZuiEdlEvent* current = nullptr;
    ZuiName currentFcm(ZuiTimecodeMode::Nm25);
    recFcm = currentFcm;
    char line[maxLine + 1];
    int length;
    std::unique_ptr<FileBytes> bytes(new FileBytes(&file, true));
    for (;;) {
        const bool end = readLineOf(*bytes, line, maxLine, &length);
        if (memchr(line, '\0', size_t(length))) {
            // A NUL byte: no EDL text. Nothing read from the file is kept.
            for (ZuiEdlEvent* e : events) delete e;
            events.clear();
            titles.clear();
            name = sourceFilename = recFcm = ZuiName();
            return 3;
        }
        if (end) break;
        const bool recognized = parseNote(line, &inTitles, &current, &currentFcm);
        if (!recognized && parseEvent(line, &inTitles, &current, &currentFcm)) continue;
        const ZuiName text(line);
        if (inTitles)
            titles.append(text);
        else
            current->appendComment(text, recognized);
    }
    file.close();
    return 0;
}
