// Drawing of the shown store through the flipbook window interface: the frame placed at
// the zoom and pan, new lines only on a partial draw, the channel views, the two images of
// a comparison split or blended, the outlines, and the title.
#include "ILviewshare.h"

#include "ZuiViewerWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Where image pixel 0 lands in the window, per axis.
float originOf(int winSize, float zoom, int pan, int imageSize) {
    return float(winSize / 2) + zoom * float(pan - imageSize / 2);
}

// The image columns [lo, hi) of [from, to) that fall inside [0, winSize) of the window.
void visible(float origin, float zoom, int winSize, int from, int to, int& lo, int& hi) {
    lo = std::max(from, int(std::ceil(-origin / zoom - 1e-4f)));
    hi = std::min(to, int(std::ceil((float(winSize) - origin) / zoom - 1e-4f)));
}

} // namespace

void ILviewshare::drawblock(const uint8_t* pixels, int pixelBytes, int rowBytes, int x0, int x1,
                            int y0, int y1, int winw, int winh, std::vector<uint8_t>& scratch) {
    const ILstore* s = shown;
    const float ox = originOf(winw, zoom, panx, s->width), oy = originOf(winh, zoom, pany, s->height);
    int xs, xe, ys, ye;
    visible(ox, zoom, winw, x0, x1, xs, xe);
    visible(oy, zoom, winh, y0, y1, ys, ye);
    if (xs >= xe || ys >= ye) return;
    const uint8_t* first = pixels + size_t(ys) * size_t(rowBytes) + size_t(xs) * size_t(pixelBytes);
    long rowLength = rowBytes / 4;
    if (pixelBytes == 3) {
        // Packed lines become R, G, B, A rows (alpha 0) for the pixel write.
        const int n = xe - xs;
        scratch.resize(size_t(n) * size_t(ye - ys) * 4);
        for (int y = ys; y < ye; y++) {
            const uint8_t* in = pixels + size_t(y) * size_t(rowBytes) + size_t(xs) * 3;
            uint8_t* out = scratch.data() + size_t(y - ys) * size_t(n) * 4;
            for (int x = 0; x < n; x++, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 0;
            }
        }
        first = scratch.data();
        rowLength = n;
    }
    rectzoom(zoom, zoom);
    pixmode(3, rowLength);
    const short rx = short(std::lround(ox + zoom * float(xs))), ry = short(std::lround(oy + zoom * float(ys)));
    lrectwrite(rx, ry, short(rx + (xe - xs) - 1), short(ry + (ye - ys) - 1), first);
}

void ILviewshare::draw(int lines, const ILroi* region) {
    // The renderer stores lines under the display lock; a paused display holds it already.
    const bool held = paused;
    if (!held) lock();
    drawlocked(lines, region);
    if (!held) unlock();
}

void ILviewshare::drawlocked(int lines, const ILroi*) {
    ILstore* s = shown;
    if (!s || s->colour.empty()) {
        std::fputs("draw: ds is null\n", stderr);
        return;
    }
    if (redrawall) {
        lines = 0;
        redrawall = 0;
    }
    if (altmode != s->altmode) setalt(altmode, 1);
    winset(window);
    long W = 0, H = 0;
    getsize(&W, &H);
    const int winw = int(W), winh = int(H);
    reshapeviewport();
    ortho2(-0.5f, float(winw) - 0.5f, -0.5f, float(winh) - 0.5f);
    frontbuffer(1);
    const bool full = lines <= 0;
    const int y0 = full ? 0 : std::min(s->drawn, s->stored);
    const int y1 = full ? s->stored : std::min(lines, s->stored);
    if (full) {
        cpack(0);
        clear();
    }
    const bool grey = s->altmode != 5 && s->altdone == s->altmode && !s->alt.empty();
    const uint8_t* firstImage = grey ? reinterpret_cast<const uint8_t*>(s->alt.data()) : s->colour.data();
    const int firstBytes = grey ? 4 : (s->packed ? 3 : 4);
    const int firstRow = grey ? s->width * 4 : s->stride;
    std::vector<uint8_t> scratch;
    if (s->compare.empty()) {
        drawblock(firstImage, firstBytes, firstRow, 0, s->width, y0, y1, winw, winh, scratch);
    } else {
        const uint8_t* a = firstImage;
        int aBytes = firstBytes, aRow = firstRow;
        const uint8_t* b = s->compare.data();
        int bBytes = 4, bRow = s->width * 4;
        if (swap) {
            std::swap(a, b);
            std::swap(aBytes, bBytes);
            std::swap(aRow, bRow);
        }
        if (comparemode == 0) {
            const int split = std::max(0, std::min(splitx, s->width));
            drawblock(a, aBytes, aRow, 0, split, y0, y1, winw, winh, scratch);
            drawblock(b, bBytes, bRow, split, s->width, y0, y1, winw, winh, scratch);
        } else if (comparemode == 1) {
            const int split = std::max(y0, std::min(splity, y1));
            drawblock(a, aBytes, aRow, 0, s->width, y0, split, winw, winh, scratch);
            drawblock(b, bBytes, bRow, 0, s->width, split, y1, winw, winh, scratch);
        } else {
            if (blendstale) {
                const int across = full ? winw : std::max(1, int(float(s->width) * zoom));
                blend = across > 0 ? pickx * 1024 / across : 0;
                blendstale = 0;
            }
            if (blend < 1) {
                drawblock(b, bBytes, bRow, 0, s->width, y0, y1, winw, winh, scratch);
            } else if (blend > 1023) {
                drawblock(a, aBytes, aRow, 0, s->width, y0, y1, winw, winh, scratch);
            } else {
                // The blend through a table of every pair of first and second values.
                std::vector<uint8_t> table(65536);
                for (int u = 0; u < 256; u++)
                    for (int v = 0; v < 256; v++) table[size_t(u) * 256 + size_t(v)] = uint8_t((u * blend + v * (1024 - blend)) >> 10);
                std::vector<uint8_t> mixed(size_t(s->width) * size_t(std::max(0, y1 - y0)) * 4);
                for (int y = y0; y < y1; y++) {
                    const uint8_t* pa = a + size_t(y) * size_t(aRow);
                    const uint8_t* pb = b + size_t(y) * size_t(bRow);
                    uint8_t* out = mixed.data() + size_t(y - y0) * size_t(s->width) * 4;
                    for (int x = 0; x < s->width; x++, pa += aBytes, pb += bBytes, out += 4) {
                        for (int c = 0; c < 3; c++) out[c] = table[size_t(pa[c]) * 256 + pb[c]];
                        out[3] = 255;
                    }
                }
                // The mixed rows start at y0: draw them as an image whose row 0 is y0.
                const uint8_t* base = mixed.data() - size_t(y0) * size_t(s->width) * 4;
                drawblock(base, 4, s->width * 4, 0, s->width, y0, y1, winw, winh, scratch);
            }
        }
    }
    if (showbox) {
        const float ox = originOf(winw, zoom, panx, s->width), oy = originOf(winh, zoom, pany, s->height);
        auto outline = [&](unsigned short style, int x, int y, int w, int h) {
            cpack(0xFFFFFF);
            setlinestyle(style);
            const long p[4][2] = {{std::lround(ox + zoom * float(x)), std::lround(oy + zoom * float(y))},
                                  {std::lround(ox + zoom * float(x + w)) - 1, std::lround(oy + zoom * float(y))},
                                  {std::lround(ox + zoom * float(x + w)) - 1, std::lround(oy + zoom * float(y + h)) - 1},
                                  {std::lround(ox + zoom * float(x)), std::lround(oy + zoom * float(y + h)) - 1}};
            bgnclosedline();
            for (const auto& v : p) v2i(v);
            endclosedline();
        };
        outline(100, s->dod.x, s->dod.y, s->dod.w, s->dod.h);
        outline(101, 0, 0, s->width, s->height);
    }
    s->drawn = y1;
    // The title says how much of the frame is stored: a draw of new lines brings it up to
    // date, the one that completes the frame included (a read-out held meanwhile stays).
    if (full || (y1 > y0 && leftdrag != 1)) {
        makename();
        wintitle(title.c_str());
    }
    paintTitle();
    if (s->changed) {
        s->changed = 0;
        s->drawn = 0;
    }
}
