// Defocus with a 31-pixel circle on a 2048x1556 RGBA frame (a 2K film frame) at each depth,
// next to `vips conv` with a 31x31 disc mask on the same machine in the same run: the
// run-based aperture filter costs two samples per run of equal weight, the plain
// convolution one product per cell.
//
// Ours runs in-process: an in-memory 16-bit source, converted to the depth by a Bytes node
// (timed alone as well, to be subtracted), feeds Defocus, and a consumer pulls the whole
// output in strips of its best height, with one worker and with eight. vips reads the frame
// from an uncompressed 16-bit TIFF and writes its result, so it is also timed copying the
// frame, and its time less that copy is reported. Every configuration runs in turn, round
// after round; the figures are medians over the rounds.
//
// vips runs with eight threads (VIPS_CONCURRENCY=8), as ours does with eight
// workers.
//
// Usage: bench_defocus [rounds [ours]] (default 3 rounds; "ours" runs no tool).
#include "ZuiDefocus.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const bool toolsToo = !(argc > 2 && std::strcmp(argv[2], "ours") == 0);
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    const bool vips = toolsToo && have("vips");
    ToolScratch scratch;
    if (!scratch.make("zudefocus")) return 1;
    const std::string& in = scratch.in;
    const std::string& dir = scratch.dir;
    const std::string& vipsOut = scratch.vipsOut;
    // The disc: the cells within 15.5 pixels of the centre.
    const std::string mask = dir + "/disc.mat";
    int cells = 0;
    std::string rows;
    for (int y = -15; y <= 15; y++)
        for (int x = -15; x <= 15; x++) {
            const bool on = x * x + y * y <= 15 * 15 + 15;
            cells += on;
            rows += on ? "1" : "0";
            rows += x < 15 ? " " : "\n";
        }
    if (FILE* f = std::fopen(mask.c_str(), "w")) {
        std::fprintf(f, "31 31 %d 0\n%s", cells, rows.c_str());
        std::fclose(f);
    }
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();

    const int depths[3] = {1, 2, 4};
    auto defocus = [](ZuiPlug* in) {
        return Defocus(in, "31", "31", "rgba", "100", "circle", "1", "1");
    };
    // [depth][0 the defocus, 1 the conversion alone][workers 1, 8]
    std::vector<double> ours[3][2][2];
    std::vector<double> tool, copies;
    FrameSource* source = new FrameSource;
    for (int round = 0; round < rounds; round++) {
        if (vips) {
            copies.push_back(run({"vips", "copy", in, vipsOut}, {"VIPS_CONCURRENCY=8"}));
            tool.push_back(run({"vips", "conv", in, vipsOut, mask}, {"VIPS_CONCURRENCY=8"}));
        }
        timeOursAtEachDepth(source->getOut(), {defocus}, ours);
    }
    delete source;

    const double v = median(tool) - median(copies);
    std::printf("Defocus, 31-pixel circle, 2048x1556 RGBA, medians of %d rounds, ms. Ours: in "
                "memory, less the depth conversion feeding it; vips conv with a 31x31 disc of %d "
                "cells on the 16-bit TIFF, less vips copy (%.0f ms).\n",
                rounds, cells, median(copies));
    std::printf("%-6s | %7s %7s | %9s | %8s %8s\n", "depth", "ours x1", "ours x8", "vips net",
                "vips/x1", "vips/x8");
    for (int d = 0; d < 3; d++) {
        const double o1 = median(ours[d][0][0]) - median(ours[d][1][0]);
        const double o8 = median(ours[d][0][1]) - median(ours[d][1][1]);
        std::printf("%-6s | %7.1f %7.1f | %9.1f | %8.2f %8.2f\n", depthName(depths[d]), o1, o8, v,
                    v / o1, v / o8);
    }
    return 0;
}
