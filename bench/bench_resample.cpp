// Resizing a 2048x1556 16-bit RGBA frame (a 2K film frame) to half and to double size with
// each resampling kernel, next to two independent tools on the same machine in the same run:
// `vips resize` and `oiiotool --resize`.
//
// Our resampler runs in-process: an in-memory source node feeds it and a consumer pulls the
// whole output in strips of its best height, with one worker and with eight. The tools read
// the frame from an uncompressed 16-bit TIFF and write their result, so each is also timed
// copying the frame without resizing, and its time less that copy is reported as well.
// Every configuration runs in turn, round after round, so that the load of a shared machine
// falls on all of them alike; the figures are medians over the rounds.
//
// Usage: bench_resample [rounds [ours|all [kernel]]] (default 5 rounds; "ours" runs no tool;
// a kernel name runs that kernel alone). Tools that are not installed are skipped.
#include "ZuiFilterKernel.h"
#include "ZuiResampler.h"
#include "frame_bench.h"

namespace {

// What each tool calls the nearest kernel it has (the same or the closest in size and
// shape); "" runs the tool's point sampling.
struct Kernel {
    const char* ours;
    const char* vips;
    const char* oiio;
};
const Kernel kernels[] = {
    {"box", "linear", "box"},
    {"dirac", "nearest", ""},
    {"gauss", "cubic", "gaussian"},
    {"impulse", "nearest", ""},
    {"lanczos", "lanczos3", "lanczos3"},
    {"mitchell", "mitchell", "mitchell"},
    {"quad", "cubic", "bspline"},
    {"sinc", "lanczos2", "sinc"},
    {"triangle", "linear", "triangle"},
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool toolsToo = !(argc > 2 && std::strcmp(argv[2], "ours") == 0);
    const char* only = argc > 3 ? argv[3] : nullptr; // one kernel
    // The plugs' default expressions compile against the staged installation's prelude.
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    const bool vips = toolsToo && have("vips"), oiio = toolsToo && have("oiiotool");
    ToolScratch scratch;
    if (!scratch.make("zuresample")) return 1;
    const std::string& in = scratch.in;
    const std::string& vipsOut = scratch.vipsOut;
    const std::string& oiioOut = scratch.oiioOut;

    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();

    const struct Size {
        const char* name;
        int w, h;
        const char* factor;
    } sizes[] = {{"half", W / 2, H / 2, "0.5"}, {"double", W * 2, H * 2, "2"}};

    // [size][kernel][column] samples; columns: ours x1, ours x8, vips, vips x1, oiio,
    // oiio x1.
    const int columns = 6;
    std::vector<double> samples[2][9][columns];
    std::vector<double> copies[4]; // vips, vips x1, oiio, oiio x1 copying the frame

    FrameSource* source = new FrameSource;
    for (int round = 0; round < rounds; round++) {
        if (vips) {
            copies[0].push_back(run({"vips", "copy", in, vipsOut}));
            copies[1].push_back(run({"vips", "copy", in, vipsOut}, {"VIPS_CONCURRENCY=1"}));
        }
        if (oiio) {
            copies[2].push_back(run({"oiiotool", in, "--compression", "none", "-o", oiioOut}));
            copies[3].push_back(
                run({"oiiotool", "--threads", "1", in, "--compression", "none", "-o", oiioOut}));
        }
        for (int s = 0; s < 2; s++) {
            const Size& sz = sizes[s];
            const std::string geometry = std::to_string(sz.w) + "x" + std::to_string(sz.h);
            for (int k = 0; k < 9; k++) {
                const Kernel& kn = kernels[k];
                if (only && std::strcmp(only, kn.ours) != 0) continue;
                const std::string w = std::to_string(sz.w), h = std::to_string(sz.h);
                ZuiIPlug* out =
                    Resample(source->getOut(), w.c_str(), h.c_str(), kn.ours, kn.ours, "1", "1",
                             "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0");
                Consumer* consumer = new Consumer(out);
                consumer->render(); // set-up, weight tables and buffers, untimed
                int c = 0;
                for (int workers : {1, 8}) {
                    ZuiThread::setMaxThread(workers);
                    const double t0 = now();
                    if (!consumer->render())
                        std::fprintf(stderr, "%s %s with %d workers failed\n", sz.name, kn.ours,
                                     workers);
                    samples[s][k][c++].push_back(now() - t0);
                }
                delete consumer;
                delete out->getOwner();
                if (vips) {
                    const std::vector<std::string> cmd = {"vips",    "resize",   in,     vipsOut,
                                                          sz.factor, "--kernel", kn.vips};
                    samples[s][k][2].push_back(run(cmd));
                    samples[s][k][3].push_back(run(cmd, {"VIPS_CONCURRENCY=1"}));
                }
                if (oiio) {
                    std::vector<std::string> cmd = {"oiiotool", in};
                    if (*kn.oiio) {
                        cmd.push_back(std::string("--resize:filter=") + kn.oiio);
                    } else {
                        cmd.push_back("--resample");
                    }
                    cmd.insert(cmd.end(), {geometry, "--compression", "none", "-o", oiioOut});
                    samples[s][k][4].push_back(run(cmd));
                    cmd.insert(cmd.begin() + 1, {"--threads", "1"});
                    samples[s][k][5].push_back(run(cmd));
                }
            }
        }
    }
    delete source;

    const double copy[4] = {median(copies[0]), median(copies[1]), median(copies[2]),
                            median(copies[3])};
    std::printf("2048x1556 16-bit RGBA, medians of %d rounds, ms. Tools: wall time of the "
                "command; 'net' less the same command copying the frame without resizing "
                "(vips %.0f / %.0f ms, oiiotool %.0f / %.0f ms with all threads / one).\n",
                rounds, copy[0], copy[1], copy[2], copy[3]);
    std::printf("%-7s %-9s | %7s %7s | %12s %7s %7s | %12s %7s %7s | %8s %8s\n", "size", "kernel",
                "ours x1", "ours x8", "vips kernel", "vips", "net", "oiio filter", "oiio", "net",
                "vips/us", "oiio/us");
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 9; k++) {
            const double o1 = median(samples[s][k][0]), o8 = median(samples[s][k][1]);
            const double v = median(samples[s][k][2]), oi = median(samples[s][k][4]);
            const double vNet = v - copy[0], oNet = oi - copy[2];
            std::printf("%-7s %-9s | %7.1f %7.1f | %12s %7.1f %7.1f | %12s %7.1f %7.1f | %8.2f "
                        "%8.2f\n",
                        sizes[s].name, kernels[k].ours, o1, o8, kernels[k].vips, v, vNet,
                        *kernels[k].oiio ? kernels[k].oiio : "(resample)", oi, oNet, vNet / o8,
                        oNet / o8);
        }
    std::printf("\nOne thread each (ours x1; VIPS_CONCURRENCY=1; oiiotool --threads 1):\n");
    std::printf("%-7s %-9s | %7s | %7s %7s | %7s %7s | %8s %8s\n", "size", "kernel", "ours", "vips",
                "net", "oiio", "net", "vips/us", "oiio/us");
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 9; k++) {
            const double o1 = median(samples[s][k][0]);
            const double v = median(samples[s][k][3]), oi = median(samples[s][k][5]);
            const double vNet = v - copy[1], oNet = oi - copy[3];
            std::printf("%-7s %-9s | %7.1f | %7.1f %7.1f | %7.1f %7.1f | %8.2f %8.2f\n",
                        sizes[s].name, kernels[k].ours, o1, v, vNet, oi, oNet, vNet / o1,
                        oNet / o1);
        }
    return 0;
}
