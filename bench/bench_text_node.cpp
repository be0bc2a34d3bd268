// The Text node: a line of DejaVu Sans 100 pixels high on a 2048x1556 8-bit image, pulled
// whole with one worker and with eight, next to ImageMagick's `convert -annotate` of the
// same line with the same TrueType file in the same run (also timed without the text).
// Medians over the rounds.
//
// Usage: bench_text_node [rounds [ours]] (default 5 rounds; "ours" runs no tool).
#include "ZuiFontLoader.h"
#include "ZuiText.h"
#include "frame_bench.h"
#include "text_bench.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool magick = !(argc > 2 && std::strcmp(argv[2], "ours") == 0) && have("convert");
    const std::string font = packageFile("fonts-dejavu-core", "/DejaVuSans.ttf");
    if (font.empty()) {
        std::fprintf(stderr, "fonts-dejavu-core is not installed\n");
        return 1;
    }
    setenv("ZU_FONT_PATH", font.substr(0, font.rfind('/')).c_str(), 1);
    BenchDocument document;
    const char* line = "The quick brown fox jumps over the lazy dog";
    ZuiIPlug* out = Text("2048", "1556", "1", line, "DejaVu Sans", "100", "100", "1", "1024",
                         "778", "0", "2", "2", "1", "1", "1", "1", "0", "0", "0", "45", "0", "1");
    ZuiText* node = static_cast<ZuiText*>(out->getOwner());
    node->getSettings()->cacheMode()->set(0); // every render draws
    const double one = medianRenderMs(out, 1, rounds), eight = medianRenderMs(out, 8, rounds);
    std::printf("A line of DejaVu Sans at 100 px on 2048x1556 8-bit, medians of %d rounds, ms "
                "(machine shared): ours x1 %.2f, x8 %.2f\n",
                rounds, one, eight);
    if (magick) {
        ToolScratch scratch;
        if (!scratch.make("zutextnode")) return 1;
        const std::string dst = "gray:" + scratch.dir + "/out.gray";
        std::vector<double> text, blank;
        for (int r = 0; r < rounds; r++) {
            blank.push_back(run({"convert", "-size", "2048x1556", "xc:black", "-depth", "8", dst}));
            text.push_back(run({"convert", "-size", "2048x1556", "xc:black", "-font", font,
                                "-pointsize", "100", "-fill", "white", "-gravity", "center",
                                "-annotate", "+0+0", line, "-depth", "8", dst}));
        }
        const double net = median(text) - median(blank);
        std::printf("convert -annotate: %.1f ms, %.1f ms net of the canvas alone (%.0f ms); "
                    "net / ours x1 %.2f, net / ours x8 %.2f\n",
                    median(text), net, median(blank), net / one, net / eight);
    }
    return 0;
}
