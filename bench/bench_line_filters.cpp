// Median 3x3 and DilateErode of radius 10 (a 21x21 maximum) on a 2048x1556 RGBA frame (a 2K
// film frame) at each depth, next to independent tools on the same machine in the same run:
// `vips rank` (3x3 at index 4, the median; 21x21 at index 440, the largest) and `oiiotool
// --median 3x3` and `--dilate 21x21`.
//
// Ours runs in-process: an in-memory 16-bit source, converted to the depth by a Bytes node
// (timed alone as well, to be subtracted), feeds the filter, and a consumer pulls the whole
// output in strips of its best height, with one worker and with eight. The tools read the
// frame from an uncompressed 16-bit TIFF and write their result, so each is also timed
// copying the frame, and its time less that copy is reported. Every configuration runs in
// turn, round after round, so that the load of a shared machine falls on all of them alike;
// the figures are medians over the rounds.
//
// The tools run with eight threads (VIPS_CONCURRENCY=8, oiiotool --threads 8), as
// ours does with eight workers, the column they are compared with.
//
// Usage: bench_line_filters [rounds [ours]] (default 5 rounds; "ours" runs no tool). Tools
// that are not installed are skipped.
#include "ZuiDilateErode.h"
#include "ZuiMedian.h"
#include "frame_bench.h"

namespace {

struct Filter {
    const char* name;
    ZuiIPlug* (*make)(ZuiPlug*);
    std::vector<std::string> vips, oiio; // the operation's arguments after the input
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool toolsToo = !(argc > 2 && std::strcmp(argv[2], "ours") == 0);
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    const bool vips = toolsToo && have("vips"), oiio = toolsToo && have("oiiotool");
    ToolScratch scratch;
    if (!scratch.make("zulinefilters")) return 1;
    const std::string& in = scratch.in;
    const std::string& vipsOut = scratch.vipsOut;
    const std::string& oiioOut = scratch.oiioOut;
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();

    const Filter filters[2] = {
        {"median 3x3",
         [](ZuiPlug* i) { return Median(i, "rgba", "0", "1"); },
         {"rank", in, vipsOut, "3", "3", "4"},
         {"--median", "3x3"}},
        {"dilate r10",
         [](ZuiPlug* i) { return DilateErode(i, "rgba", "10", "10", "0", "0", "0"); },
         {"rank", in, vipsOut, "21", "21", "440"},
         {"--dilate", "21x21"}},
    };
    const int depths[3] = {1, 2, 4};
    // [depth][filter or 2 for the conversion alone][workers 1, 8]; tools [filter][vips, oiio].
    std::vector<double> ours[3][3][2];
    std::vector<double> tools[2][2];
    std::vector<double> copies[2];
    FrameSource* source = new FrameSource;
    for (int round = 0; round < rounds; round++) {
        if (vips) copies[0].push_back(run({"vips", "copy", in, vipsOut}, {"VIPS_CONCURRENCY=8"}));
        if (oiio)
            copies[1].push_back(
                run({"oiiotool", "--threads", "8", in, "--compression", "none", "-o", oiioOut}));
        timeOursAtEachDepth(source->getOut(), {filters[0].make, filters[1].make}, ours);
        for (int f = 0; f < 2; f++) {
            if (vips) {
                std::vector<std::string> a = {"vips"};
                a.insert(a.end(), filters[f].vips.begin(), filters[f].vips.end());
                tools[f][0].push_back(run(a, {"VIPS_CONCURRENCY=8"}));
            }
            if (oiio) {
                std::vector<std::string> a = {"oiiotool", "--threads", "8", in};
                a.insert(a.end(), filters[f].oiio.begin(), filters[f].oiio.end());
                a.insert(a.end(), {"--compression", "none", "-o", oiioOut});
                tools[f][1].push_back(run(a));
            }
        }
    }
    delete source;

    const double vipsCopy = median(copies[0]), oiioCopy = median(copies[1]);
    std::printf("2048x1556 RGBA, medians of %d rounds, ms. Ours: in memory, less the depth "
                "conversion feeding it; tools: the command on the 16-bit TIFF less the same "
                "command copying it (vips %.0f ms, oiiotool %.0f ms).\n",
                rounds, vipsCopy, oiioCopy);
    std::printf("%-11s %-6s | %7s %7s | %9s %9s | %8s %8s\n", "filter", "depth", "ours x1",
                "ours x8", "vips net", "oiio net", "vips/x8", "oiio/x8");
    for (int f = 0; f < 2; f++) {
        const double v = median(tools[f][0]) - vipsCopy, o = median(tools[f][1]) - oiioCopy;
        for (int d = 0; d < 3; d++) {
            const double o1 = median(ours[d][f][0]) - median(ours[d][2][0]);
            const double o8 = median(ours[d][f][1]) - median(ours[d][2][1]);
            std::printf("%-11s %-6s | %7.1f %7.1f | %9.1f %9.1f | %8.2f %8.2f\n", filters[f].name,
                        depthName(depths[d]), o1, o8, v, o, v / o8, o / o8);
        }
    }
    return 0;
}
