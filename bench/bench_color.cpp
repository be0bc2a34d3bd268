// Color filling a 2048x1556 float RGBA image with one worker and with eight, next to memset
// of a buffer of the same size in the same run: the fill rate of a generator against the
// memory's own.
//
// The node is pulled in strips of its best height by a consumer into memory of its own, as a
// render does (the consumer's memory is made before timing). Figures are medians over the
// rounds.
//
// Usage: bench_color [rounds] (default 9).
#include "ZuiColor.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    BenchDocument document;
    ZuiIPlug* out = Color("2048", "1556", "4", "0.25", "0.5", "0.75", "1", "0");
    const double one = medianRenderMs(out, 1, rounds);
    const double eight = medianRenderMs(out, 8, rounds);

    std::vector<float> buffer(size_t(W) * H * 4);
    std::vector<double> fills;
    for (int r = 0; r <= rounds; r++) {
        const double t0 = now();
        std::memset(buffer.data(), r & 0x7f, buffer.size() * sizeof(float));
        if (r > 0) fills.push_back(now() - t0); // the first round touches the pages
    }
    const double m = median(fills);
    std::printf("2048x1556 float RGBA (%.1f MB), medians of %d rounds, ms.\n",
                double(buffer.size() * sizeof(float)) / 1e6, rounds);
    std::printf("%-12s | %8s %8s | %8s | %10s %10s\n", "", "x1", "x8", "memset", "x1/memset",
                "x8/memset");
    std::printf("%-12s | %8.2f %8.2f | %8.2f | %10.2f %10.2f\n", "Color", one, eight, m, one / m,
                eight / m);
    return 0;
}
