// The converter road against the native image stream: 100 frames of 2048x1556 8-bit RGBA
// written as ZUIC files and read back through the file layer (the ZUIC writer and reader of
// libzuxt, each in its own thread behind the memory pipe), next to the same frames written
// and read as native stream files directly, in the same run. Each frame has pixels of its
// own and overwrites the one before in the temporary directory. Figures in ms per frame; the
// ratio is the road's cost over the native files.
//
// Usage: bench_zuic [frames] (default 100).
#include "bench_clock.h"
#include "file_bench.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int W = 2048, H = 1556;

// Frame f: four bytes a pixel, rows top first.
void fill(std::vector<uint8_t>& px, int f) {
    uint32_t seed = uint32_t(f) * 2654435761u + 1;
    for (size_t i = 0; i < px.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        px[i] = 255;
        px[i + 1] = uint8_t(seed >> 24);
        px[i + 2] = uint8_t(i >> 13);
        px[i + 3] = uint8_t(seed >> 16);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    useStagedInstallation();
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    const std::string zui = dir + "/bench_zuic." + std::to_string(getpid()) + ".zui";
    const std::string iff = dir + "/bench_zuic." + std::to_string(getpid()) + ".iff";

    std::vector<uint8_t> px(size_t(W) * H * 4), back(px.size());
    double t[2][2] = {}; // [road][write, read]
    const std::string* paths[2] = {&zui, &iff};
    int bad = 0;
    for (int f = 0; f < frames; f++) {
        fill(px, f);
        for (int road = 0; road < 2; road++) {
            double t0 = now();
            if (!writeFrameFile(*paths[road], px.data(), W, H)) bad++;
            double t1 = now();
            if (!readFrameFile(*paths[road], back.data(), W, H)) bad++;
            double t2 = now();
            t[road][0] += t1 - t0;
            t[road][1] += t2 - t1;
            if (back != px) bad++;
        }
    }
    unlink(zui.c_str());
    unlink(iff.c_str());
    if (bad) std::fprintf(stderr, "%d frames failed or did not come back\n", bad);

    std::printf("%d frames of %dx%d 8-bit RGBA, ms per frame\n", frames, W, H);
    std::printf("%-6s | %9s %9s %7s\n", "", "ZUIC road", "native", "ratio");
    const char* names[2] = {"write", "read"};
    for (int k = 0; k < 2; k++)
        std::printf("%-6s | %9.2f %9.2f %7.2f\n", names[k], t[0][k] / frames, t[1][k] / frames, t[0][k] / t[1][k]);
    std::printf("The ZUIC figures run the converter in its own thread, between the file and a 4 MB "
                "memory pipe carrying the native stream; the ratio is that road's cost over reading "
                "and writing the native stream file itself.\n");
    return bad ? 1 : 0;
}
