// Type 1 fonts: loading every font of Debian's URW base 35 package (listing the folders,
// reading each .pfb file, decrypting it, running every glyph program and reading its AFM
// kerning pairs), then drawing a paragraph in Nimbus Sans at 48 pixels into a 2048x1556
// 8-bit RGBA image on one thread. Milliseconds, medians over the rounds.
//
// Usage: bench_type1 [rounds] (default 5).
#include "ZuiFontLoader.h"
#include "frame_bench.h"
#include "text_bench.h"

namespace {

// The folder of the package's files of a suffix.
std::string urwFolder(const std::string& suffix) {
    const std::string file = packageFile("fonts-urw-base35", suffix);
    return file.substr(0, file.rfind('/')); // empty when there is none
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
        draws.push_back(drawParagraphMs(px, W, H, "Nimbus Sans"));
    }
    std::printf("Loading every font of fonts-urw-base35 (%d fonts, %u glyphs, with their AFM "
                "kerning): %.1f ms; a paragraph of 10 lines of Nimbus Sans at 48 px on "
                "2048x1556 8-bit RGBA, one thread: %.2f ms (medians of %d rounds).\n",
                fonts, glyphs, median(loads), median(draws), rounds);
    return 0;
}
