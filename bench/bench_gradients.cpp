// Grad (four corners, bent midpoints) and RGrad (a falloff disc reaching past the frame) at
// 2048x1556 16-bit, rendered in memory with one worker and with eight, beside ImageMagick
// making a 16-bit gradient and a radial gradient of the same size (convert -size 2048x1556
// -depth 16 gradient: null: and radial-gradient: null:, which include starting the tool).
// Configurations run in turn, round after round; the figures are medians, in milliseconds.
//
// Usage: bench_gradients [rounds] (default 7).
#include "ZuiGrad.h"
#include "ZuiRGrad.h"
#include "frame_bench.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    BenchDocument bench;
    ZuiIPlug* grad = ZuiFx::create<ZuiGrad>(
        {}, {"2048", "1556", "2", "0.3", "0.6", "0", "0.2", "0.4", "1", "0", "1", "0.5", "0",
             "1", "0", "0.2", "1", "0.3", "1", "0", "0.6", "0", "1", "1", "0"});
    ZuiIPlug* rgrad = ZuiFx::create<ZuiRGrad>(
        {}, {"2048", "1556", "2", "1024", "778", "1", "200", "800", "0.3", "1", "0.8", "0.2",
             "1", "0", "0", "0.1", "0.4", "1", "0"});
    const bool magick = have("convert");
    std::vector<double> g1, g8, r1, r8, mg, mr;
    for (int r = 0; r <= rounds; r++) {
        std::vector<double> a1, a8, b1, b8;
        timeOneAndEight(grad, a1, a8);
        timeOneAndEight(rgrad, b1, b8);
        const double tg = magick ? run({"convert", "-size", "2048x1556", "-depth", "16", "gradient:",
                                        "null:"})
                                 : -1;
        const double tr = magick ? run({"convert", "-size", "2048x1556", "-depth", "16",
                                        "radial-gradient:", "null:"})
                                 : -1;
        if (r == 0) continue;
        g1.push_back(a1[0]);
        g8.push_back(a8[0]);
        r1.push_back(b1[0]);
        r8.push_back(b8[0]);
        mg.push_back(tg);
        mr.push_back(tr);
    }
    std::printf("Gradients at 2048x1556 16-bit (median of %d)\n", rounds);
    std::printf("  Grad   1 worker %8.2f ms, 8 workers %8.2f ms", median(g1), median(g8));
    if (magick) std::printf("; convert gradient: %8.2f ms (%.1fx / %.1fx)", median(mg),
                            median(mg) / median(g1), median(mg) / median(g8));
    std::printf("\n  RGrad  1 worker %8.2f ms, 8 workers %8.2f ms", median(r1), median(r8));
    if (magick) std::printf("; convert radial-gradient: %8.2f ms (%.1fx / %.1fx)", median(mr),
                            median(mr) / median(r1), median(mr) / median(r8));
    std::printf("\n");
    if (!magick) std::printf("  convert not installed: apt-get install imagemagick to compare\n");
    return 0;
}
