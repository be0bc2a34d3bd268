// What the rasteriser's benchmarks share: timed drawing into an 8-bit RGBA image in memory;
// and for text, the paragraph they draw (ten lines with the usual kerning pairs) and the
// installed files of a Debian font package.
#pragma once

#include "ZuiGLContext.h"
#include "bench_frame.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

const char* const benchParagraph =
    "The quick brown fox jumps over the lazy dog, and then the dog\n"
    "wakes up, looks around the field and wonders where the fox went.\n"
    "Sphinx of black quartz, judge my vow: five boxing wizards jump\n"
    "quickly. Pack my box with five dozen liquor jugs, said the judge.\n"
    "How vexingly quick daft zebras jump! Bright vixens jump; dozy fowl\n"
    "quack. The five boxing wizards jump quickly over crates of jam.\n"
    "Waltz, bad nymph, for quick jigs vex; glib jocks quiz nymph to vex\n"
    "dwarf. Jackdaws love my big sphinx of quartz, and so do the owls.\n"
    "Amazingly few discotheques provide jukeboxes; a wizard's job is to\n"
    "vex chumps quickly in fog. 0123456789 (AVATAR, Toyota, WAVE, LTA).";

// The first file of an installed Debian package whose path ends in `suffix`, from the
// package's list of files; empty when there is none (or the package is not installed).
inline std::string packageFile(const std::string& package, const std::string& suffix) {
    std::ifstream list("/var/lib/dpkg/info/" + package + ".list");
    std::string line;
    while (std::getline(list, line))
        if (line.size() > suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            return line;
    return "";
}

// Clears px (a w x h 8-bit RGBA image) and has draw(c) draw into it through a rasteriser
// context c, on the calling thread; the ms of the drawing, from making the context (its state
// reset) to letting the image go.
template <class Draw> double drawIntoMs(std::vector<uint8_t>& px, int w, int h, Draw draw) {
    std::fill(px.begin(), px.end(), 0);
    ZuiMSInfo info;
    info.base = px.data();
    info.width = w;
    info.height = h;
    info.stride = 4 * w;
    info.type = ZuiMSInfo::Byte4;
    ZuiGLMemSurface surface(info);
    const double t0 = now();
    ZuiGLContext c;
    c.attachSurface(&surface);
    c.resetState();
    draw(c);
    c.attachSurface(nullptr);
    return now() - t0;
}

// drawIntoMs of benchParagraph in `font` at 48 pixels, white, leading 1.2, from (60, h - 200).
inline double drawParagraphMs(std::vector<uint8_t>& px, int w, int h, const char* font) {
    return drawIntoMs(px, w, h, [&](ZuiGLContext& c) {
        c.xglFont(font, 48, 48);
        c.xglFontLeading(1.2f);
        c.xglColor3f(1, 1, 1);
        c.xglCMove2f(60, float(h - 200));
        c.xglString(benchParagraph);
    });
}
