// The headless recorder's pixel rectangles and clears: every framebuffer pixel, for zooms of
// one and others, whole and fractional raster positions, rectangles reaching past the
// window, a scissor box, a row length wider than the rectangle and both byte orders, equals
// the nearest source pixel its centre falls in (worked out here pixel by pixel), and the
// log's checksum is the CRC-32 of the rectangle's rows.
#include "zuui_test.h"

#include "zuui_gl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

class GlPixels : public ZuiTest::Fixture {};

// The table's cases are laid out against this size. For "zoom 1 past every edge", x runs from -3
// to 27 and y from -2 to 20, so the rectangle overhangs all four sides of 23 x 17.
const int WinW = 23, WinH = 17;

struct PixelCase {
    const char* what;
    float x, y, zoomX, zoomY;
    int w, h, rowLength; // rowLength 0: the rows are w pixels
    GLenum format;
    bool scissor; // the box (3, 2) 12 x 9
};

// Source pixel (i, j) of row length n: R, G, B, A bytes that differ for every pixel.
std::vector<uint8_t> sourcePixels(int n, int h) {
    std::vector<uint8_t> p(size_t(n) * size_t(h) * 4);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < n; i++) {
            uint8_t* q = &p[(size_t(j) * size_t(n) + size_t(i)) * 4];
            // The sums wrap at 256, but the odd factors 11 and 13 keep them distinct: column 39
            // gives 430, stored as 174, which no other column here has. Red thus names the column
            // and green the row, while blue mixes both.
            q[0] = uint8_t(i * 11 + 1);
            q[1] = uint8_t(j * 13 + 2);
            q[2] = uint8_t(i * 7 + j * 3 + 3);
            q[3] = uint8_t(i + j); // ignored: the framebuffer is opaque
        }
    return p;
}

// Only the first w pixels of each n-pixel row are summed, so n must be at least w. Bytes are taken
// in memory order, whatever format the rectangle is drawn in.
uint32_t crcOfRows(const std::vector<uint8_t>& src, int w, int h, int n) {
    uint32_t table[256];
    // Each entry is the effect of one byte value after eight shifts, which lets the loop below
    // take a byte at a time.
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (int j = 0; j < h; j++)
        for (int b = 0; b < w * 4; b++) c = table[(c ^ src[size_t(j) * size_t(n) * 4 + size_t(b)]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

TEST_F(GlPixels, EachWindowPixelTakesTheSourcePixelItsCentreFallsIn) {
    const PixelCase cases[] = {
        {"zoom 1 inside", 4, 3, 1, 1, 9, 6, 0, GL_RGBA, false},
        {"zoom 1 BGRA", 4, 3, 1, 1, 9, 6, 0, GL_BGRA, false},
        {"zoom 1 half-pixel position", 4.5f, 2.25f, 1, 1, 9, 6, 0, GL_RGBA, false},
        {"zoom 1 past every edge", -3, -2, 1, 1, 30, 22, 0, GL_BGRA, false},
        {"zoom 1 wider rows", 2, 1, 1, 1, 7, 5, 11, GL_RGBA, false},
        {"zoom 1 in a scissor box", 0, 0, 1, 1, 20, 15, 0, GL_BGRA, true},
        {"zoom 2", 1, 2, 2, 2, 7, 5, 0, GL_RGBA, false},
        {"zoom 3 by 1, past the right edge", 5, 1, 3, 1, 8, 9, 10, GL_BGRA, false},
        {"zoom 1/2", 2, 1, 0.5f, 0.5f, 30, 25, 0, GL_RGBA, false},
        {"zoom 1/3 by 2 in a scissor box", 1.5f, 0, 1.0f / 3.0f, 2, 40, 8, 0, GL_BGRA, true},
        {"zoom 4, starting left of the window", -5, -6, 4, 4, 6, 5, 0, GL_RGBA, true},
    };
    for (const PixelCase& k : cases) {
        SCOPED_TRACE(k.what);
        ZuiWin* win = new ZuiWin;
        win->setGeometry(0, 0, WinW, WinH);
        // The GL calls below name no window, yet the pixels are read back from win, so this has to
        // come before them.
        win->getGC();
        const int n = k.rowLength > 0 ? k.rowLength : k.w;
        const std::vector<uint8_t> src = sourcePixels(n, k.h);
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        // Set before the clear, because the box must limit the clear as well as the rectangle.
        if (k.scissor) {
            glScissor(3, 2, 12, 9);
            glEnable(GL_SCISSOR_TEST);
        }
        glClear(GL_COLOR_BUFFER_BIT);
        // Set in every case, 0 included, so that one case's wider rows don't carry over to the
        // next.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, k.rowLength);
        glPixelZoom(k.zoomX, k.zoomY);
        // The position is in window coordinates, and a negative one such as -5, -6 must still draw
        // the part that reaches into the window.
        glWinPos4f(k.x, k.y, 0, 1);
        glDrawPixels(k.w, k.h, k.format, GL_UNSIGNED_BYTE, src.data());
        glDisableScissor();
        int w = 0, h = 0;
        const std::vector<uint8_t> fb = ZuiTest::frame(win, &w, &h);
        // The loops index fb with WinW as the row length, so the size must be right before any
        // pixel is read.
        ASSERT_EQ(w, WinW);
        ASSERT_EQ(h, WinH);
        for (int y = 0; y < WinH; y++)
            for (int x = 0; x < WinW; x++) {
                const bool inBox = !k.scissor || (x >= 3 && x < 15 && y >= 2 && y < 11);
                // Outside the scissor box nothing is written, the clear included: black.
                uint8_t want[4] = {0, 0, 0, 255};
                if (inBox) {
                    want[0] = 51;
                    want[1] = 102;
                    want[2] = 153;
                }
                // This undoes the zoom at the pixel's centre. With x 1 and zoom 2, window column 0
                // gives (0.5 - 1) / 2 = -0.25; floor makes that -1, outside, where a bare cast
                // would give 0 and wrongly expect source column 0.
                const int sx = int(std::floor((float(x) + 0.5f - k.x) / k.zoomX));
                const int sy = int(std::floor((float(y) + 0.5f - k.y) / k.zoomY));
                // The limit is k.w, not n: the extra pixels at the end of a wider row must never
                // show.
                if (inBox && sx >= 0 && sx < k.w && sy >= 0 && sy < k.h) {
                    const uint8_t* s = &src[(size_t(sy) * size_t(n) + size_t(sx)) * 4];
                    const bool bgra = k.format == GL_BGRA;
                    // The frame is compared as R, G, B, A, while a BGRA source has blue in its
                    // first byte, so the outer two change places. Alpha stays 255.
                    want[0] = bgra ? s[2] : s[0];
                    want[1] = s[1];
                    want[2] = bgra ? s[0] : s[2];
                }
                const uint8_t* got = &fb[(size_t(y) * size_t(WinW) + size_t(x)) * 4];
                for (int c = 0; c < 4; c++) ASSERT_EQ(int(got[c]), int(want[c])) << "pixel " << x << "," << y << " byte " << c;
            }
        char crc[16];
        // The checksum covers the whole source rectangle, also the parts that fall outside the
        // window or the box.
        std::snprintf(crc, sizeof crc, "crc=%08x\n", crcOfRows(src, k.w, k.h, n));
        EXPECT_NE(ZuiTest::glLog(win).find(crc), std::string::npos) << ZuiTest::glLog(win);
        delete win;
    }
}

// Random windows of odd sizes, raster positions, zooms, rectangles, row lengths and scissor
// boxes (also reaching past the window, or empty): every framebuffer pixel as worked out
// here, and nothing written outside the framebuffer (the sanitizer build checks that).
TEST_F(GlPixels, RandomRectanglesZoomsAndBoxesLandAsWorkedOut) {
    // The fixed seed and the plain remainders make every run draw the same trials. Adding,
    // removing or reordering a draw changes all the trials after it.
    std::mt19937 rng(2026);
    auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    // The draws below use rng() % 8, so that number must follow the length of this list.
    const float zooms[] = {0.25f, 1.0f / 3.0f, 0.5f, 1, 1.5f, 2, 3, 5};
    for (int trial = 0; trial < 300; trial++) {
        const int winW = pick(1, 24), winH = pick(1, 20);
        const int w = pick(1, 21), h = pick(1, 17), n = w + (rng() % 3 == 0 ? pick(1, 5) : 0);
        // Quarter steps are exact in a float and often put an edge right on a pixel centre. The
        // range, -30 to 30 across, also lets a rectangle miss the window altogether.
        const float x0 = float(pick(-120, 120)) / 4, y0 = float(pick(-100, 100)) / 4;
        const float zx = zooms[rng() % 8], zy = zooms[rng() % 8];
        const bool scissor = rng() % 2 == 0;
        // Drawn even when the trial has no scissor, which keeps the sequence the same. Width and
        // height start at 0, an empty box, and never go below, as glScissor requires.
        const int bx = pick(-6, winW), by = pick(-6, winH), bw = pick(0, winW + 8), bh = pick(0, winH + 8);
        const GLenum format = rng() % 2 ? GL_BGRA : GL_RGBA;
        SCOPED_TRACE("trial " + std::to_string(trial));
        ZuiWin* win = new ZuiWin;
        win->setGeometry(0, 0, winW, winH);
        win->getGC();
        const std::vector<uint8_t> src = sourcePixels(n, h);
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        if (scissor) {
            glScissor(bx, by, bw, bh);
            glEnable(GL_SCISSOR_TEST);
        }
        glClear(GL_COLOR_BUFFER_BIT);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, n == w ? 0 : n);
        glPixelZoom(zx, zy);
        glWinPos4f(x0, y0, 0, 1);
        glDrawPixels(w, h, format, GL_UNSIGNED_BYTE, src.data());
        glDisableScissor();
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        int fw = 0, fh = 0;
        const std::vector<uint8_t> fb = ZuiTest::frame(win, &fw, &fh);
        ASSERT_EQ(fw, winW);
        ASSERT_EQ(fh, winH);
        for (int y = 0; y < winH; y++)
            for (int x = 0; x < winW; x++) {
                // The far edges are exclusive: bx -6 with bw 8 leaves columns 0 and 1. An empty
                // box holds no pixel, so the whole window is expected black.
                const bool inBox = !scissor || (x >= bx && x < bx + bw && y >= by && y < by + bh);
                uint8_t want[4] = {0, 0, 0, 255};
                if (inBox) {
                    want[0] = 51;
                    want[1] = 102;
                    want[2] = 153;
                }
                // With x0 0.25 and zoom 1.5, window columns 0 to 4 take source columns 0, 0, 1, 2,
                // 2: fractional zooms repeat pixels unevenly.
                const int sx = int(std::floor((float(x) + 0.5f - x0) / zx));
                const int sy = int(std::floor((float(y) + 0.5f - y0) / zy));
                if (inBox && sx >= 0 && sx < w && sy >= 0 && sy < h) {
                    const uint8_t* s = &src[(size_t(sy) * size_t(n) + size_t(sx)) * 4];
                    want[0] = format == GL_BGRA ? s[2] : s[0];
                    want[1] = s[1];
                    want[2] = format == GL_BGRA ? s[0] : s[2];
                }
                const uint8_t* got = &fb[(size_t(y) * size_t(winW) + size_t(x)) * 4];
                for (int c = 0; c < 4; c++)
                    ASSERT_EQ(int(got[c]), int(want[c])) << "pixel " << x << "," << y << " byte " << c << " window "
                                                         << winW << "x" << winH << " rect " << w << "x" << h
                                                         << " at " << x0 << "," << y0 << " zoom " << zx << ","
                                                         << zy;
            }
        delete win;
    }
}

} // namespace
