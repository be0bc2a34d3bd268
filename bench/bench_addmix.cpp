// AddMix of the roto plug-in on two 2048x1556 RGBA frames: in process at 16-bit and float with
// one worker and with eight (default curves, so that every pixel takes the table path; the
// time of the memory sources' own renders taken off), and
// end to end, ten 16-bit TIFF frame pairs read, mixed and written uncompressed by `orvx -exec`
// (1 and 8 workers), next to `oiiotool --over`, the nearest two-input blend of that tool, on
// the same files and machine with as many threads.
//
// The Background is the shared frame (opaque); the Foreground carries an alpha ramp across
// the whole range, so that every table entry takes part. Figures are medians over the rounds.
//
// Usage: bench_addmix [rounds] (default 5). oiiotool is skipped when not installed. Runs from
// build-bench/bench/roto/, whose include/ is the image's (the plug-in declares its functions
// when it loads).
#include "ZuiAddMix.h"
#include "frame_bench.h"

#include <filesystem>

namespace {

const char* const bgCurve = "\"HermiteV(x,1,[1,-50,-50]@0,[0,-50,-50]@1)\"";
const char* const fgCurve = "\"HermiteV(x,1,[0,50,50]@0,[1,50,50]@1)\"";

// The Foreground: the shared frame with an alpha ramp (0 on the left, full on the right).
const std::vector<uint16_t>& mixForeground() {
    static std::vector<uint16_t> px = [] {
        std::vector<uint16_t> v(frame());
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) v[(size_t(y) * W + x) * 4] = uint16_t(x * 65535 / (W - 1));
        return v;
    }();
    return px;
}

std::vector<float> toFloat(const std::vector<uint16_t>& v) {
    std::vector<float> f(v.size());
    for (size_t i = 0; i < v.size(); i++) f[i] = float(v[i]) / 65535.0f;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    BenchDocument bench;
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();

    // In process: one frame, at each depth.
    const std::vector<float> fgFloat = toFloat(mixForeground()), bgFloat = toFloat(frame());
    double inProcess[2][2]; // [depth][workers]
    for (int d = 0; d < 2; d++) {
        const int bytes = d == 0 ? 2 : 4;
        const void* fgPx = d == 0 ? static_cast<const void*>(mixForeground().data()) : fgFloat.data();
        const void* bgPx = d == 0 ? static_cast<const void*>(frame().data()) : bgFloat.data();
        MemorySource* fg = new MemorySource(W, H, bytes, fgPx, d == 0 ? "MixFg16" : "MixFgF");
        MemorySource* bg = new MemorySource(W, H, bytes, bgPx, d == 0 ? "MixBg16" : "MixBgF");
        ZuiIPlug* out = AddMix(fg->getOut(), bg->getOut(), "1", "0", bgCurve, fgCurve);
        Consumer *fgC = new Consumer(fg->getOut()), *bgC = new Consumer(bg->getOut()),
                 *outC = new Consumer(out);
        outC->render(); // set-up, untimed
        for (int w = 0; w < 2; w++) {
            ZuiThread::setMaxThread(w == 0 ? 1 : 8);
            inProcess[d][w] = netMs({fgC, bgC}, outC, rounds);
        }
        delete outC;
        delete fgC;
        delete bgC;
        delete out->getOwner();
        delete fg;
        delete bg;
    }

    // End to end: ten 16-bit frame pairs through orvx and through oiiotool.
    char dirTemplate[] = "/tmp/zuaddmixbenchXXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string dir = dirTemplate;
    const int frames = 10;
    if (!writeFramePairs(dir, frames, mixForeground())) return 1;
    const std::string orvx = std::string(ZU_IMAGE_INCLUDE_DIR) + "/../bin/orvx";
    const std::string script = writePairScript(dir, "addmix", "AddMix(Fg, Bg)");
    const bool oiiotool = have("oiiotool");
    std::vector<double> samples[2][2]; // [workers][orvx, oiiotool]
    for (int round = 0; round < rounds; round++)
        for (int w = 0; w < 2; w++) {
            const std::string n = w == 0 ? "1" : "8";
            samples[w][0].push_back(run({orvx, "-exec", script, "-t", "1-10", "-cpus", n}));
            if (oiiotool) samples[w][1].push_back(oiiotoolPairsMs(dir, frames, n, "--over"));
        }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    std::printf("\nAddMix of two 2048x1556 RGBA frames, default curves, medians of %d rounds, ms:"
                " in process (one frame, less the two sources' own renders) at 16-bit and"
                " float; ten 16-bit TIFF frame pairs read and written uncompressed by orvx, and"
                " by oiiotool --over (-1: failed or tool not installed).\n",
                rounds);
    std::printf("%-7s | %10s %10s | %10s %16s | %13s\n", "workers", "16-bit", "float", "orvx",
                "oiiotool --over", "oiiotool/orvx");
    for (int w = 0; w < 2; w++) {
        const double o = median(samples[w][0]), t = median(samples[w][1]);
        std::printf("%-7d | %10.2f %10.2f | %10.1f %16.1f | %13.2f\n", w == 0 ? 1 : 8,
                    inProcess[0][w], inProcess[1][w], o, t, t / o);
    }
    return 0;
}
