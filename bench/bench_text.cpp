// Text with the rasteriser: a paragraph of DejaVu Sans at 48 pixels drawn into a 2048x1556
// 8-bit RGBA image, next to ImageMagick's `convert -font ... -pointsize 48 -annotate` of the
// same paragraph in the same run; and the first font look-up over the installed font folders
// (listing every folder and reading each font file's name).
//
// Ours draws in-process on one thread into memory; convert makes a transparent canvas, draws
// and writes raw RGBA, and is also timed without the text (its time less that is reported as
// well). Figures are medians over the rounds.
//
// Usage: bench_text [rounds [ours]] (default 7 rounds; "ours" runs no tool).
#include "ZuiFontLoader.h"
#include "frame_bench.h"
#include "text_bench.h"

#include <filesystem>

namespace {

// Every folder holding font files under /usr/share/fonts, joined by ':'.
std::string fontFolders() {
    std::string path;
    std::error_code ec;
    for (auto i = std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec);
         i != std::filesystem::recursive_directory_iterator(); i.increment(ec)) {
        if (ec) break;
        if (i->is_directory()) path += (path.empty() ? "" : ":") + i->path().string();
    }
    return path;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const bool magick = !(argc > 2 && std::strcmp(argv[2], "ours") == 0) && have("convert");
    const std::string font = packageFile("fonts-dejavu-core", "/DejaVuSans.ttf");
    if (font.empty()) {
        std::fprintf(stderr, "fonts-dejavu-core is not installed\n");
        return 1;
    }
    ToolScratch scratch;
    if (!scratch.make("zutext")) return 1;
    const std::string out = "rgba:" + scratch.dir + "/out.rgba";
    const std::string size = std::to_string(W) + "x" + std::to_string(H);

    // The first look-up over the installed folders, then the paragraph's folder alone.
    setenv("ZU_FONT_PATH", fontFolders().c_str(), 1);
    std::vector<double> lookups;
    for (int r = 0; r < rounds; r++) {
        ZuiFontLoader::resetFontPath();
        const double t0 = now();
        if (!ZuiFont::findFont(ZuiName("DejaVu Sans"))) return 1;
        lookups.push_back(now() - t0);
    }
    int fonts = ZuiFontLoader::enumFonts(nullptr, [](void*, const ZuiName&) { return 0; });

    std::vector<uint8_t> px(size_t(W) * H * 4);
    std::vector<double> ours, theirs, blank;
    long covered = 0;
    for (int r = 0; r < rounds; r++) {
        ours.push_back(drawParagraphMs(px, W, H, "DejaVu Sans"));
        covered = 0;
        for (size_t i = 0; i < px.size(); i += 4) covered += px[i] != 0;
        if (magick) {
            std::vector<std::string> canvas = {"convert", "-size", size, "xc:none", "-depth", "8"};
            std::vector<std::string> a = canvas;
            a.push_back(out);
            blank.push_back(run(a));
            a = canvas;
            for (const char* w : {"-font", font.c_str(), "-pointsize", "48", "-interline-spacing",
                                  "9.6", "-fill", "white", "-annotate", "+60+200", benchParagraph})
                a.push_back(w);
            a.push_back(out);
            theirs.push_back(run(a));
        }
    }
    const double o = median(ours), t = median(theirs), b = median(blank);
    std::printf("First font look-up over the installed font folders (%d fonts): %.2f ms (median "
                "of %d).\n",
                fonts, median(lookups), rounds);
    std::printf("A paragraph of 10 lines of DejaVu Sans at 48 px on 2048x1556 8-bit RGBA, one "
                "thread, medians of %d rounds, ms. convert: wall time; 'net' less the same "
                "command without the text (%.0f ms).\n",
                rounds, b);
    std::printf("%9s %8s %10s | %8s %8s | %8s\n", "covered", "ours", "ns/pixel", "convert", "net",
                "net/ours");
    std::printf("%9ld %8.2f %10.2f | %8.1f %8.1f | %8.2f\n", covered, o,
                o * 1e6 / double(std::max(covered, 1L)), t, t - b, (t - b) / o);
    return 0;
}
