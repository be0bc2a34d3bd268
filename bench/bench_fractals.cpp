// Mandelbrot at 2048x1556 (16-bit), 256 iterations, four colours, a view over the set's edge,
// rendered in memory with one worker and with eight. The figures are medians over the rounds,
// in milliseconds per frame.
//
// Usage: bench_fractals [rounds] (default 5).
#include "ZuiMandelbrot.h"
#include "frame_bench.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" ZuiIPlug* Mandelbrot(int count, ...);

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    BenchDocument bench;
    ZuiIPlug* out = Mandelbrot(19, "2048", "1556", "2", "256", "-300", "0", "1", "0", "0", "0",
                               "1", "0.5", "0", "0", "0.5", "1", "1", "1", "1");
    std::vector<double> one, eight;
    for (int r = 0; r <= rounds; r++) {
        std::vector<double> a, b;
        timeOneAndEight(out, a, b);
        if (r == 0) continue;
        one.push_back(a[0]);
        eight.push_back(b[0]);
    }
    std::printf("Mandelbrot 2048x1556 16-bit, 256 iterations, four colours (median of %d)\n",
                rounds);
    std::printf("  1 worker %8.2f ms, 8 workers %8.2f ms\n", median(one), median(eight));
    return 0;
}
