// The video toolboxes: the 4:2:2 colour pair, word fill, the timecode font and its text, the
// clock and the free space of a disk.
#include "TestDir.h"
#include "ZuiVHUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/statvfs.h>
#include <vector>

namespace {

TEST(VHUtils, ColourPairsAtVideoLevels) {
    const struct {
        unsigned rgb;
        uint32_t word;
    } cases[] = {
        {0x000000, 0x10801080}, // Y 16, Cb 128, Cr 128
        {0xFFFFFF, 0xEB80EB80}, // Y 235
        // Chroma at three quarters of BT.601's: red Y 81, Cb 99, Cr 211; blue Y 40, Cb 211,
        // Cr 114 (the shifts round down, negative sums too).
        {0xFF0000, 0x51D35163},
        {0x0000FF, 0x287228D3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZuiVHUtils::pixelRGB2CrY1CbY2(c.rgb), c.word) << std::hex << c.rgb;
    // In memory the bytes read Cb, Y, Cr, Y.
    const uint32_t word = ZuiVHUtils::pixelRGB2CrY1CbY2(0xFF0000);
    unsigned char bytes[4];
    memcpy(bytes, &word, 4);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0x63, 0x51, 0xD3, 0x51}));
}

TEST(VHUtils, FillAndCopy) {
    std::vector<uint32_t> words(5, 7);
    EXPECT_EQ(ZuiVHUtils::fastMemset32(words.data(), int(0x10801080), 12), words.data());
    EXPECT_EQ(words, (std::vector<uint32_t>{0x10801080, 0x10801080, 0x10801080, 7, 7}));
    std::vector<uint32_t> copy(5, 0);
    EXPECT_EQ(ZuiVHUtils::fastMemcpy(copy.data(), words.data(), 20), copy.data());
    EXPECT_EQ(copy, words);
}

// The plane as rows of '@' (value 9) and '.' (left as it was, 0).
std::vector<std::string> rows(const std::vector<unsigned char>& plane, int rowBytes) {
    std::vector<std::string> out;
    for (size_t at = 0; at < plane.size(); at += size_t(rowBytes)) {
        std::string row;
        for (int k = 0; k < rowBytes; k++)
            row += plane[at + size_t(k)] == 9 ? '@' : plane[at + size_t(k)] ? '?' : '.';
        out.push_back(row);
    }
    return out;
}

TEST(TextBlit, GlyphsOfTheFont) {
    const struct {
        char c;
        std::vector<std::string> rows;
    } cases[] = {
        {'0', {".@@@@..", "@@..@@.", "@@.@@@.", "@@@.@@.", "@@..@@.", "@@..@@.", ".@@@@.."}},
        {'1', {"..@@...", ".@@@...", "..@@...", "..@@...", "..@@...", "..@@...", ".@@@@.."}},
        {'4', {"....@@.", "...@@@.", ".@@.@@.", "@@@@@@@", "....@@.", "....@@.", "....@@."}},
        {':', {".......", ".......", "..@@...", ".......", "..@@...", ".......", "......."}},
        {' ', {".......", ".......", "..@@...", ".......", "..@@...", ".......", "......."}},
        {'x', {".......", ".......", "..@@...", ".......", "..@@...", ".......", "......."}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> plane(7 * 7, 0);
        ZuiTextBlit::blitChar(c.c, plane.data(), 0, 0, 7, 1, 9, false);
        EXPECT_EQ(rows(plane, 7), c.rows) << c.c;
    }
    // Every digit its own 7 by 7 glyph, last column blank but for the 4's crossbar, strokes
    // never a lone pixel wide along a row.
    std::vector<std::vector<std::string>> digits;
    for (char d = '0'; d <= '9'; d++) {
        std::vector<unsigned char> plane(7 * 7, 0);
        ZuiTextBlit::blitChar(d, plane.data(), 0, 0, 7, 1, 9, false);
        const std::vector<std::string> g = rows(plane, 7);
        for (int r = 0; r < 7; r++) {
            EXPECT_EQ(g[size_t(r)].size(), 7u);
            if (!(d == '4' && r == 3)) {
                EXPECT_EQ(g[size_t(r)][6], '.') << d << " row " << r;
            }
            for (int k = 0; k < 7; k++) {
                const bool ink = g[size_t(r)][size_t(k)] == '@';
                const bool left = k > 0 && g[size_t(r)][size_t(k - 1)] == '@';
                const bool right = k < 6 && g[size_t(r)][size_t(k + 1)] == '@';
                EXPECT_TRUE(!ink || left || right) << d << " row " << r;
            }
        }
        for (const auto& other : digits) EXPECT_NE(other, g) << d;
        digits.push_back(g);
    }
    EXPECT_EQ(std::string(ZuiTextBlit::chars[7 * 4 + 3]), "@@@@@@@");
}

TEST(TextBlit, TimecodeTextAtScaleTwoWithDoubleLines) {
    const int rowBytes = 100, lines = 20;
    std::vector<unsigned char> plane(size_t(rowBytes * lines), 0);
    ZuiTextBlit::blitText("12:34", plane.data(), 1, 2, rowBytes, 2, 9, true);
    const std::vector<std::string> r = rows(plane, rowBytes);
    // Origin: 1 glyph pixel of 2 bytes in, 2 lines down; 5 cells of 16 bytes; 14 lines.
    int minX = rowBytes, maxX = -1, minY = lines, maxY = -1;
    for (int y = 0; y < lines; y++)
        for (int x = 0; x < rowBytes; x++)
            if (r[size_t(y)][size_t(x)] == '@') {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    EXPECT_EQ(minY, 2);
    EXPECT_EQ(maxY, 15);
    EXPECT_EQ(minX, 2 + 2); // the 1 has no ink in its first column
    EXPECT_LT(maxX, 2 + 5 * 16);
    for (int y = 2; y < 16; y += 2) EXPECT_EQ(r[size_t(y)], r[size_t(y + 1)]) << y;
    // Each cell holds its glyph at double width and height; the cell's last 2 bytes (the
    // spacing pixel) and the glyph's seventh column stay blank but for the 4's crossbar.
    const char* text = "12:34";
    for (int cell = 0; cell < 5; cell++) {
        std::vector<unsigned char> glyph(49, 0);
        ZuiTextBlit::blitChar(text[cell], glyph.data(), 0, 0, 7, 1, 9, false);
        const std::vector<std::string> g = rows(glyph, 7);
        for (int gy = 0; gy < 7; gy++)
            for (int gx = 0; gx < 8; gx++)
                for (int b = 0; b < 2; b++) {
                    const char want = gx < 7 ? g[size_t(gy)][size_t(gx)] : '.';
                    EXPECT_EQ(r[size_t(2 + 2 * gy)][size_t(2 + cell * 16 + gx * 2 + b)], want)
                        << "cell " << cell << " at " << gx << "," << gy;
                }
    }
    // Nothing for a null text; background left as it was.
    std::vector<unsigned char> kept(49, 5);
    ZuiTextBlit::blitText(nullptr, kept.data(), 0, 0, 8, 1, 9, false);
    ZuiTextBlit::blitText(":", kept.data(), 0, 0, 7, 1, 9, false);
    EXPECT_EQ(kept[0], 5);
    EXPECT_EQ(kept[2 * 7 + 2], 9);
}

TEST(VHUtils, ClockAndDiskSpace) {
    EXPECT_EQ(ZuiVHUtils::getFrequency(), 1000000000);
    EXPECT_EQ(ZuiVHUtils::frequency, ZuiVHUtils::getFrequency());
    int64_t last = ZuiVHUtils::getClock();
    for (int i = 0; i < 1000; i++) {
        const int64_t now = ZuiVHUtils::getClock();
        ASSERT_GE(now, last);
        last = now;
    }
    const double ms = ZuiVHUtils::getClockMilliseconds();
    EXPECT_NEAR(ms, double(ZuiVHUtils::getClock()) / 1e6, 1000.0);

    TestDir dir;
    struct statvfs fs;
    ASSERT_EQ(statvfs(dir.path().c_str(), &fs), 0);
    const long expected = long(uint64_t(fs.f_bavail) * fs.f_frsize / (1024 * 1024));
    // A path not made yet counts on its nearest existing directory.
    for (const std::string& path : {dir.path(), dir / "not/made/yet", dir / "not/made/"})
        EXPECT_NEAR(ZuiVHUtils::getDiskFreeMB(path.c_str()), expected, 64) << path;
    EXPECT_GE(ZuiVHUtils::getDiskFreeMB("relative/not/made"), 0);
}

} // namespace
