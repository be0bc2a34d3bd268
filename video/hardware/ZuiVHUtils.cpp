// The video toolboxes: clock, unique numbers, free disk space, copy and fill, the 4:2:2
// colour pair, and the timecode font.
#include "ZuiVHUtils.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/statvfs.h>

// Supplies a monotonic clock counted in nanoseconds and, built on it, milliseconds and unique
// numbers, besides helpers for disk space, memory and colour. The text part draws glyphs from a
// constant table straight into the caller's buffer, blitText calling blitChar for each character.
// The one state that changes between calls is the last number given out by getUID, and it is
// atomic.
int64_t ZuiVHUtils::frequency = ZuiVHUtils::getFrequency();

int64_t ZuiVHUtils::getClock() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Widened before the multiplication, so the product is computed in 64 bits whatever the width
    // of tv_sec.
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t ZuiVHUtils::getFrequency() {
    return 1000000000;
}

double ZuiVHUtils::getClockMilliseconds() {
    // One millisecond is 1000000 ticks, so 2500000 ticks give 2.5.
    return double(getClock()) / (double(frequency) / 1000.0);
}

uint64_t ZuiVHUtils::getUID() {
    // The clock, or one past the last number answered when the clock has not moved on.
    static std::atomic<uint64_t> last{0};
    const uint64_t now = uint64_t(getClock());
    uint64_t prev = last.load(std::memory_order_relaxed);
    uint64_t uid;
    do {
        // After 100, a clock still at 100 gives 101 and a clock at 250 gives 250. A failed
        // exchange reloads prev, so the number is worked out again from what another thread has
        // just stored. Relaxed order is enough because no other data depends on it.
        uid = now > prev ? now : prev + 1;
    } while (!last.compare_exchange_weak(prev, uid, std::memory_order_relaxed));
    return uid;
}

int ZuiVHUtils::getDiskFreeMB(const char* path) {
    std::string p = path && *path ? path : ".";
    struct statvfs fs;
    while (statvfs(p.c_str(), &fs) != 0) {
        // Only a missing path is worth climbing from; other errors give -1, and so does a failure
        // at "." or "/", where the climb ends.
        if ((errno != ENOENT && errno != ENOTDIR) || p == "." || p == "/") return -1;
        // Not made yet: its file system is that of the nearest existing directory.
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        const size_t cut = p.find_last_of('/');
        // "/a/b" goes to "/a" and then to "/", while a bare "x" goes to ".".
        p = cut == std::string::npos ? "." : cut == 0 ? "/" : p.substr(0, cut);
    }
    // Counts the blocks open to unprivileged users, in units of f_frsize, multiplied in 64 bits; a
    // result too large for an int is capped below.
    const uint64_t mb = uint64_t(fs.f_bavail) * fs.f_frsize / (1024 * 1024);
    return mb > uint64_t(INT_MAX) ? INT_MAX : int(mb);
}

void* ZuiVHUtils::fastMemcpy(void* dst, const void* src, unsigned int bytes) {
    return memcpy(dst, src, bytes);
}

void* ZuiVHUtils::fastMemset32(void* dst, int value, unsigned int bytes) {
    unsigned char* p = static_cast<unsigned char*>(dst);
    // Copying with memcpy lets dst have any alignment. A remainder of one to three bytes is left
    // untouched: for 10 bytes, the first 8 are written.
    for (unsigned int i = 0; i + 4 <= bytes; i += 4) memcpy(p + i, &value, 4);
    return dst;
}

uint32_t ZuiVHUtils::pixelRGB2CrY1CbY2(unsigned int rgb) {
    const int r = int(rgb >> 16 & 0xff), g = int(rgb >> 8 & 0xff), b = int(rgb & 0xff);
    // The weights are fixed-point fractions of 65536. White sums to 56284 * 255, which shifts down
    // to 219 and gives 235; black gives 16.
    const int y = ((16829 * r + 33039 * g + 6416 * b) >> 16) + 16;
    // The chroma weights of each line add up to 0, so every grey gives exactly 128. The results
    // stay within 44 to 211 and need no clamping.
    const int cb = ((-7279 * r - 14295 * g + 21574 * b) >> 16) + 128;
    const int cr = ((21579 * r - 18069 * g - 3510 * b) >> 16) + 128;
    // Cb sits in the lowest byte, which comes first in memory on a little-endian machine. White
    // packs to 0xEB80EB80.
    return uint32_t(cb) | uint32_t(y) << 8 | uint32_t(cr) << 16 | uint32_t(y) << 24;
}

// ---------------------------------------------------------------------------------------
// Timecode text

// Strokes two pixels wide; the last column is blank but for the 4's crossbar.
const char* const ZuiTextBlit::chars[77] = {
    // 0
    ".@@@@..",
    "@@..@@.",
    "@@.@@@.",
    "@@@.@@.",
    "@@..@@.",
    "@@..@@.",
    ".@@@@..",
    // 1
    "..@@...",
    ".@@@...",
    "..@@...",
    "..@@...",
    "..@@...",
    "..@@...",
    ".@@@@..",
    // 2
    ".@@@@..",
    "@@..@@.",
    "....@@.",
    "...@@..",
    "..@@...",
    ".@@....",
    "@@@@@@.",
    // 3
    ".@@@@..",
    "@@..@@.",
    "....@@.",
    "..@@@..",
    "....@@.",
    "@@..@@.",
    ".@@@@..",
    // 4
    "....@@.",
    "...@@@.",
    ".@@.@@.",
    "@@@@@@@",
    "....@@.",
    "....@@.",
    "....@@.",
    // 5
    "@@@@@@.",
    "@@.....",
    "@@@@@..",
    "....@@.",
    "....@@.",
    "@@..@@.",
    ".@@@@..",
    // 6
    "..@@@..",
    ".@@....",
    "@@.....",
    "@@@@@..",
    "@@..@@.",
    "@@..@@.",
    ".@@@@..",
    // 7
    "@@@@@@.",
    "....@@.",
    "...@@..",
    "..@@...",
    "..@@...",
    "..@@...",
    "..@@...",
    // 8
    ".@@@@..",
    "@@..@@.",
    "@@..@@.",
    ".@@@@..",
    "@@..@@.",
    "@@..@@.",
    ".@@@@..",
    // 9
    ".@@@@..",
    "@@..@@.",
    "@@..@@.",
    ".@@@@@.",
    "....@@.",
    "...@@..",
    ".@@@...",
    // colon
    ".......",
    ".......",
    "..@@...",
    ".......",
    "..@@...",
    ".......",
    ".......",
};

void ZuiTextBlit::blitChar(char c, void* buffer, int x, int y, int rowBytes, int scale,
                           unsigned char value, bool doubleLines) {
    const int glyph = c >= '0' && c <= '9' ? c - '0' : 10;
    // Nothing is clipped: the buffer must have room for 7 * scale bytes across and 7 lines down,
    // or 14 with doubleLines.
    unsigned char* origin =
        static_cast<unsigned char*>(buffer) + ptrdiff_t(x) * scale + ptrdiff_t(y) * rowBytes;
    for (int r = 0; r < 7; r++) {
        const char* row = chars[7 * glyph + r];
        const int line = doubleLines ? 2 * r : r;
        for (int k = 0; k < 7; k++) {
            if (row[k] != '@') continue;
            unsigned char* p = origin + ptrdiff_t(line) * rowBytes + ptrdiff_t(k) * scale;
            memset(p, value, size_t(scale));
            if (doubleLines) memset(p + rowBytes, value, size_t(scale));
        }
    }
}

void ZuiTextBlit::blitText(const char* text, void* buffer, int x, int y, int rowBytes, int scale,
                           unsigned char value, bool doubleLines) {
    if (!text) return;
    // Each cell is the 7 columns of a glyph and one blank, so the third character starts 16 glyph
    // pixels after x.
    for (int i = 0; text[i]; i++)
        blitChar(text[i], buffer, x + 8 * i, y, rowBytes, scale, value, doubleLines);
}
