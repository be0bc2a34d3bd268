// Convolve with a 3x3 and a 5x5 box kernel on a 2048x1556 RGBA frame (a 2K film frame) at
// each depth, next to two independent tools on the same machine in the same run:
// `vips conv` with the same mask and `oiiotool --convolve` with its box kernel of the same
// size.
//
// Ours runs in-process: an in-memory 16-bit source, converted to the depth by a Bytes node
// (timed alone as well, to be subtracted), feeds Convolve, and a consumer pulls the whole
// output in strips of its best height, with one worker and with eight. The tools read the
// frame from an uncompressed 16-bit TIFF and write their result, so each is also timed
// copying the frame, and its time less that copy is reported. Every configuration runs in
// turn, round after round, so that the load of a shared machine falls on all of them alike;
// the figures are medians over the rounds.
//
// The tools run with eight threads (VIPS_CONCURRENCY=8, oiiotool --threads 8), as
// ours does with eight workers, the column they are compared with.
//
// Usage: bench_convolve [rounds [ours]] (default 5 rounds; "ours" runs no tool). Tools that
// are not installed are skipped.
#include "ZuiConvolve.h"
#include "ZuiKernel.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool toolsToo = !(argc > 2 && std::strcmp(argv[2], "ours") == 0);
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    const bool vips = toolsToo && have("vips"), oiio = toolsToo && have("oiiotool");
    ToolScratch scratch;
    if (!scratch.make("zuconvolve")) return 1;
    const std::string& in = scratch.in;
    const std::string& dir = scratch.dir;
    const std::string& vipsOut = scratch.vipsOut;
    const std::string& oiioOut = scratch.oiioOut;
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();

    const int sizes[2] = {3, 5};
    const int depths[3] = {1, 2, 4};
    std::string masks[2];
    for (int s = 0; s < 2; s++) {
        const int n = sizes[s];
        std::vector<double> ones(size_t(n * n), 1.0);
        const std::string name = "box" + std::to_string(n);
        ZuiKernelList::global().define(name.c_str(), n, n, 1.0 / (n * n), 0, ones.data(),
                                       (long long)ones.size());
        // The same mask for vips: width height scale offset, then the rows.
        masks[s] = dir + "/" + name + ".mat";
        if (FILE* f = std::fopen(masks[s].c_str(), "w")) {
            std::fprintf(f, "%d %d %d 0\n", n, n, n * n);
            for (int y = 0; y < n; y++)
                for (int x = 0; x < n; x++) std::fprintf(f, x + 1 < n ? "1 " : "1\n");
            std::fclose(f);
        }
    }

    std::vector<std::function<ZuiIPlug*(ZuiPlug*)>> boxes;
    for (int size : sizes) {
        const std::string name = "box" + std::to_string(size);
        boxes.push_back(
            [name](ZuiPlug* in) { return Convolve(in, "rgba", name.c_str(), "100", "0"); });
    }
    // [depth][size or 2 for the conversion alone][workers 1, 8]; tools [size][vips, oiio].
    std::vector<double> ours[3][3][2];
    std::vector<double> tools[2][2];
    std::vector<double> copies[2];
    FrameSource* source = new FrameSource;
    for (int round = 0; round < rounds; round++) {
        if (vips) copies[0].push_back(run({"vips", "copy", in, vipsOut}, {"VIPS_CONCURRENCY=8"}));
        if (oiio)
            copies[1].push_back(
                run({"oiiotool", "--threads", "8", in, "--compression", "none", "-o", oiioOut}));
        timeOursAtEachDepth(source->getOut(), boxes, ours);
        for (int s = 0; s < 2; s++) {
            const std::string size = std::to_string(sizes[s]) + "x" + std::to_string(sizes[s]);
            if (vips)
                tools[s][0].push_back(
                    run({"vips", "conv", in, vipsOut, masks[s], "--precision", "float"},
                        {"VIPS_CONCURRENCY=8"}));
            if (oiio)
                tools[s][1].push_back(
                    run({"oiiotool", "--threads", "8", in, "--kernel", "box", size, "--convolve",
                         "--compression", "none", "-o", oiioOut}));
        }
    }
    delete source;

    const double vipsCopy = median(copies[0]), oiioCopy = median(copies[1]);
    std::printf("Convolve, 2048x1556 RGBA, medians of %d rounds, ms. Ours: in memory, less the "
                "depth conversion feeding it; tools: the command on the 16-bit TIFF less the same "
                "command copying it (vips %.0f ms, oiiotool %.0f ms).\n",
                rounds, vipsCopy, oiioCopy);
    std::printf("%-6s %-6s | %7s %7s | %9s %9s | %8s %8s\n", "kernel", "depth", "ours x1",
                "ours x8", "vips net", "oiio net", "vips/x8", "oiio/x8");
    for (int s = 0; s < 2; s++) {
        const double v = median(tools[s][0]) - vipsCopy, o = median(tools[s][1]) - oiioCopy;
        for (int d = 0; d < 3; d++) {
            const double o1 = median(ours[d][s][0]) - median(ours[d][2][0]);
            const double o8 = median(ours[d][s][1]) - median(ours[d][2][1]);
            std::printf("%dx%-4d %-6s | %7.1f %7.1f | %9.1f %9.1f | %8.2f %8.2f\n", sizes[s],
                        sizes[s], depthName(depths[d]), o1, o8, v, o, v / o8, o / o8);
        }
    }
    return 0;
}
