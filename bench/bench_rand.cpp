// Rand at 2048x1556 float (a quarter of the pixels dots), rendered in memory with one worker and
// with eight, beside Color filling a frame of the same size and depth; nanoseconds per pixel.
// The figures are medians over the rounds.
//
// Usage: bench_rand [rounds] (default 7).
#include "ZuiColor.h"
#include "ZuiIRand.h"
#include "frame_bench.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    BenchDocument bench;
    ZuiIPlug* dots = ZuiFx::create<ZuiIRand>({}, {"2048", "1556", "4", "0.25", "7"});
    ZuiIPlug* fill = ZuiFx::create<ZuiColor>({}, {"2048", "1556", "4", "0.5", "0.25", "0.75", "1", "0"});
    std::vector<double> r1, r8, c1, c8;
    for (int r = 0; r <= rounds; r++) {
        std::vector<double> a, b, c, d;
        timeOneAndEight(dots, a, b);
        timeOneAndEight(fill, c, d);
        if (r == 0) continue;
        r1.push_back(a[0]);
        r8.push_back(b[0]);
        c1.push_back(c[0]);
        c8.push_back(d[0]);
    }
    const double px = 2048.0 * 1556.0 / 1e6; // ms to ns per pixel
    std::printf("Rand 2048x1556 float, density 0.25 (median of %d)\n", rounds);
    std::printf("  Rand   1 worker %6.2f ns/pixel, 8 workers %6.2f ns/pixel\n", median(r1) / px,
                median(r8) / px);
    std::printf("  Color  1 worker %6.2f ns/pixel, 8 workers %6.2f ns/pixel\n", median(c1) / px,
                median(c8) / px);
    return 0;
}
