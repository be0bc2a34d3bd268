// The colour spaces and luminance operators on ten 2048x1556 16-bit RGBA frames, with one
// worker and with eight: Luminance, Saturation 0.5 and the HSV, HLS and YIQ conversions, next
// to `oiiotool --chsum:weight=0.3,0.59,0.11,0` and `--saturate 0.5` on the same ten frames in
// the same run (the conversions have no oiiotool counterpart and are timed alone).
//
// Our operators run in-process: an in-memory source node feeds them and a consumer pulls the
// whole output in strips of its best height, ten times. oiiotool reads the ten frames from
// uncompressed 16-bit TIFFs and writes its results in one command, so it is also timed
// copying the frames unchanged, and its time less that copy is reported as well.
// Configurations run in turn, round after round; the figures are medians over the rounds.
//
// Usage: bench_luminance [rounds [ours]] (default 5 rounds; "ours" runs no tool).
#include "ZuiMonochrome.h"
#include "ZuiSaturation.h"
#include "ZuiSpace.h"
#include "frame_bench.h"

namespace {

const int frames = 10;

ZuiIPlug* luminanceOf(ZuiPlug* in) {
    return Luminance(in);
}
ZuiIPlug* halfSaturation(ZuiPlug* in) {
    return Saturation(in, "0.5");
}
ZuiIPlug* toHsv(ZuiPlug* in) {
    return RGBToHSV(in);
}
ZuiIPlug* toHls(ZuiPlug* in) {
    return RGBToHLS(in, "0.3", "0.59", "0.11");
}
ZuiIPlug* toYiq(ZuiPlug* in) {
    return RGBToYIQ(in);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool oiio = !(argc > 2 && std::strcmp(argv[2], "ours") == 0) && have("oiiotool");
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    char dir[] = "/tmp/zuluminanceXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string first = std::string(dir) + "/frame.1.tif";
    if (!writeTiff(first)) return 1;
    for (int f = 2; f <= frames; f++)
        if (link(first.c_str(), (std::string(dir) + "/frame." + std::to_string(f) + ".tif").c_str()))
            return 1;
    const std::string in = std::string(dir) + "/frame.@.tif";
    const std::string out = std::string(dir) + "/out.@.tif";
    const std::string range = "1-" + std::to_string(frames);
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();

    const struct Op {
        const char* name;
        ZuiIPlug* (*fn)(ZuiPlug*);
        std::vector<std::string> oiio;
    } ops[] = {{"Luminance", luminanceOf, {"--chsum:weight=0.3,0.59,0.11,0"}},
               {"Saturation .5", halfSaturation, {"--saturate", "0.5"}},
               {"RGBToHSV", toHsv, {}},
               {"RGBToHLS", toHls, {}},
               {"RGBToYIQ", toYiq, {}}};
    const int nops = int(sizeof ops / sizeof ops[0]);
    auto tool = [&](const std::vector<std::string>& op, bool one) {
        std::vector<std::string> args = {"oiiotool", "--frames", range};
        if (one) args.insert(args.end(), {"--threads", "1"});
        args.push_back(in);
        args.insert(args.end(), op.begin(), op.end());
        args.insert(args.end(), {"--compression", "none", "-o", out});
        return run(args);
    };
    // [op][column]: ours x1, ours x8, oiiotool, oiiotool --threads 1.
    std::vector<double> samples[5][4];
    std::vector<double> copies[2];
    FrameSource* source = new FrameSource;
    for (int round = 0; round < rounds; round++) {
        if (oiio) {
            copies[0].push_back(tool({}, false));
            copies[1].push_back(tool({}, true));
        }
        for (int k = 0; k < nops; k++) {
            ZuiIPlug* result = ops[k].fn(source->getOut());
            Consumer* consumer = new Consumer(result);
            consumer->render(); // set-up, untimed
            int c = 0;
            for (int workers : {1, 8}) {
                ZuiThread::setMaxThread(workers);
                const double t0 = now();
                for (int f = 0; f < frames; f++)
                    if (!consumer->render())
                        std::fprintf(stderr, "%s with %d workers failed\n", ops[k].name, workers);
                samples[k][c++].push_back(now() - t0);
            }
            delete consumer;
            delete result->getOwner();
            if (oiio && !ops[k].oiio.empty()) {
                samples[k][2].push_back(tool(ops[k].oiio, false));
                samples[k][3].push_back(tool(ops[k].oiio, true));
            }
        }
    }
    delete source;

    const double copy = median(copies[0]), copy1 = median(copies[1]);
    std::printf("%d frames of 2048x1556 16-bit RGBA, medians of %d rounds, ms. oiiotool: wall "
                "time of one command over the frames; 'net' less the same command copying them "
                "(%.0f ms, %.0f ms with one thread).\n",
                frames, rounds, copy, copy1);
    std::printf("%-13s | %7s %7s | %7s %7s %8s | %7s %7s %8s\n", "op", "ours x1", "ours x8",
                "oiio", "net", "net/x8", "oiio x1", "net", "net/x1");
    for (int k = 0; k < nops; k++) {
        const double o1 = median(samples[k][0]), o8 = median(samples[k][1]);
        if (samples[k][2].empty()) {
            std::printf("%-13s | %7.1f %7.1f |\n", ops[k].name, o1, o8);
            continue;
        }
        const double t = median(samples[k][2]), t1 = median(samples[k][3]);
        std::printf("%-13s | %7.1f %7.1f | %7.1f %7.1f %8.2f | %7.1f %7.1f %8.2f\n", ops[k].name,
                    o1, o8, t, t - copy, (t - copy) / o8, t1, t1 - copy1, (t1 - copy1) / o1);
    }
    for (int f = 1; f <= frames; f++) {
        unlink((std::string(dir) + "/frame." + std::to_string(f) + ".tif").c_str());
        unlink((std::string(dir) + "/out." + std::to_string(f) + ".tif").c_str());
    }
    rmdir(dir);
    return 0;
}
