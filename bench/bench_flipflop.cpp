// Mirroring a 2048x1556 16-bit RGBA frame top to bottom (Flip) and left to right (Flop), with
// one worker and with eight, next to `oiiotool --flip` and `--flop` on the same frame in the
// same run.
//
// Our operators run in-process: an in-memory source node feeds them and a consumer pulls the
// whole output in strips of its best height. oiiotool reads the frame from an uncompressed
// 16-bit TIFF and writes its result, so it is also timed copying the frame without mirroring,
// and its time less that copy is reported as well. Configurations run in turn, round after
// round; the figures are medians over the rounds.
//
// Usage: bench_flipflop [rounds [ours]] (default 7 rounds; "ours" runs no tool).
#include "ZuiFlip.h"
#include "ZuiFlop.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const bool oiio = !(argc > 2 && std::strcmp(argv[2], "ours") == 0) && have("oiiotool");
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ToolScratch scratch;
    if (!scratch.make("zuflip")) return 1;
    const std::string &in = scratch.in, &out = scratch.oiioOut;
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();

    const struct Op {
        const char* name;
        ZuiIPlug* (*fn)(ZuiPlug*);
        const char* oiio;
    } ops[] = {{"Flip", Flip, "--flip"}, {"Flop", Flop, "--flop"}};
    // [op][column]: ours x1, ours x8, oiiotool, oiiotool --threads 1.
    std::vector<double> samples[2][4];
    std::vector<double> copies[2];
    FrameSource* source = new FrameSource;
    for (int round = 0; round < rounds; round++) {
        if (oiio) {
            copies[0].push_back(run({"oiiotool", in, "--compression", "none", "-o", out}));
            copies[1].push_back(
                run({"oiiotool", "--threads", "1", in, "--compression", "none", "-o", out}));
        }
        for (int k = 0; k < 2; k++) {
            ZuiIPlug* mirrored = ops[k].fn(source->getOut());
            timeOneAndEight(mirrored, samples[k][0], samples[k][1]);
            delete mirrored->getOwner();
            if (oiio) {
                samples[k][2].push_back(
                    run({"oiiotool", in, ops[k].oiio, "--compression", "none", "-o", out}));
                samples[k][3].push_back(run({"oiiotool", "--threads", "1", in, ops[k].oiio,
                                             "--compression", "none", "-o", out}));
            }
        }
    }
    delete source;

    const double copy = median(copies[0]), copy1 = median(copies[1]);
    std::printf("2048x1556 16-bit RGBA, medians of %d rounds, ms. oiiotool: wall time of the "
                "command; 'net' less the same command copying the frame (%.0f ms, %.0f ms with "
                "one thread).\n",
                rounds, copy, copy1);
    std::printf("%-5s | %7s %7s | %7s %7s %8s | %7s %7s %8s\n", "op", "ours x1", "ours x8",
                "oiio", "net", "net/x8", "oiio x1", "net", "net/x1");
    for (int k = 0; k < 2; k++) {
        const double o1 = median(samples[k][0]), o8 = median(samples[k][1]);
        const double t = median(samples[k][2]), t1 = median(samples[k][3]);
        std::printf("%-5s | %7.2f %7.2f | %7.1f %7.1f %8.2f | %7.1f %7.1f %8.2f\n", ops[k].name, o1,
                    o8, t, t - copy, (t - copy) / o8, t1, t1 - copy1, (t1 - copy1) / o1);
    }
    return 0;
}
