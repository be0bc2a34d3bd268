// Timecode modes and conversions. The registry is an array of mode pointers made on first
// use (also from other libraries' static initialisers) and filled with the built-in modes at
// library load. A redefined mode takes the old one's place; the old one is kept alive, so
// references handed out earlier stay valid. All arithmetic runs in 64 bits and results are
// clamped to the int range, so no frame number overflows; drop rules that would divide by
// zero are refused when defined and never counted.
#include "ZuiTimecode.h"

#include "ZuiArray.h"
#include "ZuiLock.h"
#include "ZuiSys.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

typedef long long i64;

ZuiLockWord registryLock;

// Modes replaced by a redefinition: still referenced, never deleted.
ZuiPArray<ZuiTimecodeMode>& retired() {
    static ZuiPArray<ZuiTimecodeMode>* modes = new ZuiPArray<ZuiTimecodeMode>;
    return *modes;
}

ZuiPArray<ZuiTimecodeMode>& registry() {
    static ZuiPArray<ZuiTimecodeMode>* modes = [] {
        ZuiPArray<ZuiTimecodeMode>* m = new ZuiPArray<ZuiTimecodeMode>;
        m->append(new ZuiTimecodeMode(ZuiName(ZuiTimecodeMode::Nm24), 24, 0, 0, 0));
        m->append(new ZuiTimecodeMode(ZuiName(ZuiTimecodeMode::Nm25), 25, 0, 0, 0));
        m->append(new ZuiTimecodeMode(ZuiName(ZuiTimecodeMode::Nm30DF), 30, 2, 60, 600));
        m->append(new ZuiTimecodeMode(ZuiName(ZuiTimecodeMode::Nm30ND), 30, 0, 0, 0));
        return m;
    }();
    return *modes;
}

int clampInt(i64 v) {
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

i64 satAdd(i64 a, i64 b) {
    i64 r;
    return __builtin_add_overflow(a, b, &r) ? (b > 0 ? LLONG_MAX : LLONG_MIN) : r;
}

i64 satMul(i64 a, i64 b) {
    i64 r;
    return __builtin_mul_overflow(a, b, &r) ? ((a < 0) != (b < 0) ? LLONG_MIN : LLONG_MAX) : r;
}

// Whether the conversions count dropped frames in a mode; a drop rule that cannot be
// counted is reported and the mode counted without drop frame.
bool countsDrops(const ZuiTimecodeMode& mode) {
    if (!mode.isDropFrame()) return false;
    if (mode.hasCountableDropRule()) return true;
    ZuiSys::error("%Xtimecode mode %s: its drop-frame rule cannot be counted\n", mode.name.text());
    return false;
}

// The dropped frames up to frame n (n >= 0 in practice) of a countable drop rule.
i64 droppedFrames(i64 n, const ZuiTimecodeMode& mode) {
    const i64 d = mode.dropFrames, e = mode.dropEvery, s = mode.skipEvery;
    const i64 k = s / e;            // drops per cycle
    const i64 F = e * mode.fps - d; // frames counted in a period with a drop
    const i64 P = d + F * k;        // frames in a whole cycle
    return (n % P - d) / F * d + (k * d - d) * (n / P);
}

// Writes a formatted text into a caller's buffer of ZuiTimecode::textSize bytes. The texts of
// int frame numbers always fit; formatting goes through a buffer that holds any text of four
// 64-bit fields, so nothing is ever written beyond the caller's buffer.
template <class... Args> void putText(char* dst, const char* fmt, Args... args) {
    char buf[96];
    snprintf(buf, sizeof buf, fmt, args...);
    size_t n = std::min(strlen(buf), size_t(ZuiTimecode::textSize - 1));
    memcpy(dst, buf, n);
    dst[n] = 0;
}

// Hours, minutes, seconds and frames of a non-negative frame count at fps frames a second.
struct Fields {
    i64 h, m, s, f;
    Fields(i64 n, i64 fps) {
        h = n / fps / 3600;
        i64 r = n - h * fps * 3600;
        m = (r / fps) / 60;
        r -= m * fps * 60;
        s = r / fps;
        f = r % fps;
    }
};

} // namespace

const char* const ZuiTimecodeMode::Nm24 = "24 FPS";
const char* const ZuiTimecodeMode::Nm25 = "25 FPS";
const char* const ZuiTimecodeMode::Nm30DF = "30 FPS DF";
const char* const ZuiTimecodeMode::Nm30ND = "30 FPS ND";
const char* const ZuiTimecode::separators = ":;.,-/";

ZuiTimecodeMode::ZuiTimecodeMode(const ZuiName& n, int rate, int drop, int every, int skip)
    : name(n), fps(rate < 1 ? 1 : rate), dropFrames(drop), dropEvery(every), skipEvery(skip) {
    if (name.isNull()) name = ZuiName::sprintf("%d FPS%s", fps, drop ? "-DF" : "");
}

bool ZuiTimecodeMode::operator==(const ZuiTimecodeMode& o) const {
    if (fps != o.fps) return false;
    if (dropFrames == 0 && o.dropFrames == 0) return true;
    return dropFrames == o.dropFrames && dropEvery == o.dropEvery && skipEvery == o.skipEvery;
}

bool ZuiTimecodeMode::hasCountableDropRule() const {
    if (dropFrames == 0) return true;
    return dropFrames > 0 && dropEvery >= 1 && skipEvery >= dropEvery &&
           i64(dropEvery) * fps - dropFrames >= 1;
}

void ZuiTimecodeMode::getDropInfo(int* drop, int* every, int* skip) const {
    if (drop) *drop = dropFrames;
    if (every) *every = dropEvery;
    if (skip) *skip = skipEvery;
}

void ZuiTimecodeMode::init() {
    ZuiLockGuard guard(registryLock);
    registry();
}

int ZuiTimecodeMode::defTimecodeMode(const ZuiName& n, int rate, int drop, int every, int skip) {
    ZuiTimecodeMode* mode = new ZuiTimecodeMode(n, rate, drop, every, skip);
    if (!mode->hasCountableDropRule()) {
        ZuiSys::error("%Xtimecode mode %s refused: dropping %d frames every %d seconds, "
                      "except every %d seconds, cannot be counted at %d frames per second\n",
                      mode->name.text(), drop, every, skip, mode->fps);
        delete mode;
        return -1;
    }
    ZuiLockGuard guard(registryLock);
    ZuiPArray<ZuiTimecodeMode>& modes = registry();
    for (ZuiTimecodeMode*& slot : modes) {
        if (slot->name == mode->name) {
            retired().append(slot);
            slot = mode;
            return 0;
        }
    }
    modes.append(mode);
    return 0;
}

const ZuiTimecodeMode& ZuiTimecodeMode::refTimecodeMode(const ZuiName& n) {
    ZuiLockGuard guard(registryLock);
    ZuiPArray<ZuiTimecodeMode>& modes = registry();
    for (ZuiTimecodeMode* mode : modes)
        if (mode->name == n) return *mode;
    return *modes[0];
}

ZuiName ZuiTimecodeMode::modeList() {
    std::string list;
    ZuiLockGuard guard(registryLock);
    for (ZuiTimecodeMode* mode : registry()) {
        if (!list.empty()) list += '|';
        list.append(mode->name.text(), mode->name.length());
    }
    return ZuiName::getString(list.data(), unsigned(list.size()));
}

int ZuiTimecode::getDroppedFrames(const int& frame, const ZuiTimecodeMode& mode) {
    return countsDrops(mode) ? clampInt(droppedFrames(frame, mode)) : 0;
}

void ZuiTimecode::getTimecode(const int& frame, const ZuiTimecodeMode& mode, char* dst) {
    if (!dst) return;
    i64 n = frame;
    const char* sign = n < 0 ? "-" : "";
    if (n < 0) n = -n;
    char sep = ':';
    if (countsDrops(mode)) {
        n += droppedFrames(n, mode);
        sep = ';';
    }
    Fields t(n, mode.fps);
    putText(dst, "%s%02lld%c%02lld%c%02lld%c%02lld", sign, t.h, sep, t.m, sep, t.s, sep, t.f);
}

int ZuiTimecode::getTimeIndex(const char* text, const ZuiTimecodeMode& mode) {
    if (!text) return 0;
    bool negative = *text == '-';
    if (negative) text++;
    char buf[30];
    strncpy(buf, text, sizeof buf - 1);
    buf[sizeof buf - 1] = 0;

    i64 field[4];
    int nField = 0;
    char* save = nullptr;
    for (char* t = strtok_r(buf, separators, &save); t && nField < 4;
         t = strtok_r(nullptr, separators, &save)) {
        long v = strtol(t, nullptr, 10);
        field[nField++] = clampInt(v); // as a 32-bit long would read it
    }
    const i64 fps = mode.fps;
    const i64 scale[4] = {1, fps, fps * 60, fps * 3600}; // frames, seconds, minutes, hours
    i64 D = 0;
    for (int i = 0; i < nField; i++) D = satAdd(D, satMul(field[nField - 1 - i], scale[i]));

    if (countsDrops(mode)) {
        const i64 d = mode.dropFrames, e = mode.dropEvery, k = mode.skipEvery / e;
        D -= (D / (e * fps) - D / (k * e * fps)) * d;
    }
    int index = clampInt(D);
    return negative ? -index : index;
}

void ZuiTimecode::getTimeAsDuration(const int& frames, int fps, char* dst) {
    if (!dst) return;
    i64 n = frames;
    const char* sign = n < 0 ? "-" : "";
    if (n < 0) n = -n;
    Fields t(n, fps < 1 ? 1 : fps);
    if (t.h >= 1)
        putText(dst, "%s%lld:%02lld:%02lld:%02lld", sign, t.h, t.m, t.s, t.f);
    else if (t.m < 1)
        putText(dst, "%s%lld:%02lld", sign, t.s, t.f);
    else
        putText(dst, "%s%lld:%02lld:%02lld", sign, t.m, t.s, t.f);
}

void ZuiTimecode::getTimeAsDuration(const int& frames, const ZuiTimecodeMode& mode, char* dst) {
    getTimeAsDuration(frames, mode.fps, dst);
}

int ZuiTimecode::isValidTimecode(const char* text) {
    if (!text) return 0;
    size_t n = strlen(text);
    if (n == 0 || n > 11) return 0;
    for (size_t pos = 1; pos <= n; pos++) {
        char c = text[n - pos];
        bool ok = pos % 3 == 0 ? c != 0 && strchr(separators, c) != nullptr : c >= '0' && c <= '9';
        if (!ok) return 0;
    }
    return 1;
}

int ZuiTimecode::isValidTimecode(const ZuiName& text) {
    // A name holding a NUL byte is not timecode text.
    if (strlen(text.text()) != text.length()) return 0;
    return isValidTimecode(text.text());
}

int DefTimecodeMode(const char* name, int fps, int dropFrames, int dropEvery, int skipEvery) {
    return ZuiTimecodeMode::defTimecodeMode(ZuiName::getString(name), fps, dropFrames, dropEvery,
                                            skipEvery);
}

const char* TimecodeModeList() {
    return ZuiTimecodeMode::modeList().text();
}

namespace {
// The built-in modes are registered when the library loads.
struct Registrar {
    Registrar() { ZuiTimecodeMode::init(); }
} registrar;
} // namespace

ZuiName ZuiTimecode::timecodeName(int frame, const ZuiTimecodeMode& mode) {
    char text[textSize];
    getTimecode(frame, mode, text);
    return ZuiName(text);
}

ZuiName ZuiTimecode::durationName(int frames, const ZuiTimecodeMode& mode) {
    char text[textSize];
    getTimeAsDuration(frames, mode, text);
    return ZuiName(text);
}
