// Type 1 fonts: loading every font of Debian's URW base 35 package (listing the folders,
// reading each .pfb file, decrypting it, running every glyph program and reading its AFM
// kerning pairs), then drawing a paragraph in Nimbus Sans at 48 pixels into a 2048x1556
// 8-bit RGBA image on one thread. Milliseconds, medians over the rounds.
//
// Usage: bench_type1 [rounds] (default 5).
#include "ZuiFontLoader.h"
#include "ZuiGLContext.h"
#include "frame_bench.h"

#include <fstream>

namespace {

const char* paragraph =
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

// The folder of the package's files of a suffix.
std::string urwFolder(const std::string& suffix) {
    std::ifstream list("/var/lib/dpkg/info/fonts-urw-base35.list");
    std::string line;
    while (std::getline(list, line))
        if (line.size() > suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            return line.substr(0, line.rfind('/'));
    return "";
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string pfb = urwFolder(".pfb"), afm = urwFolder(".afm");
    if (pfb.empty() || afm.empty()) {
        std::fprintf(stderr, "fonts-urw-base35 is not installed\n");
        return 1;
    }
    setenv("ZU_FONT_PATH", (pfb + ":" + afm).c_str(), 1);
    std::vector<double> loads;
    int fonts = 0;
    unsigned glyphs = 0;
    for (int r = 0; r < rounds; r++) {
        ZuiFontLoader::resetFontPath();
        const double t0 = now();
        std::vector<ZuiName> names;
        ZuiFontLoader::enumFonts(&names, [](void* d, const ZuiName& n) {
            static_cast<std::vector<ZuiName>*>(d)->push_back(n);
            return 0;
        });
        glyphs = 0;
        for (const ZuiName& n : names)
            if (ZuiFont* f = ZuiFont::findFont(n)) glyphs += f->nChars;
        loads.push_back(now() - t0);
        fonts = int(names.size());
    }

    std::vector<uint8_t> px(size_t(W) * H * 4);
    std::vector<double> draws;
    for (int r = 0; r < rounds; r++) {
        std::fill(px.begin(), px.end(), 0);
        ZuiMSInfo info;
        info.base = px.data();
        info.width = W;
        info.height = H;
        info.stride = 4 * W;
        ZuiGLMemSurface surface(info);
        const double t0 = now();
        ZuiGLContext c;
        c.attachSurface(&surface);
        c.resetState();
        c.xglFont("Nimbus Sans", 48, 48);
        c.xglFontLeading(1.2f);
        c.xglColor3f(1, 1, 1);
        c.xglCMove2f(60, H - 200);
        c.xglString(paragraph);
        c.attachSurface(nullptr);
        draws.push_back(now() - t0);
    }
    std::printf("Loading every font of fonts-urw-base35 (%d fonts, %u glyphs, with their AFM "
                "kerning): %.1f ms; a paragraph of 10 lines of Nimbus Sans at 48 px on "
                "2048x1556 8-bit RGBA, one thread: %.2f ms (medians of %d rounds).\n",
                fonts, glyphs, median(loads), median(draws), rounds);
    return 0;
}
