// Two-input operators on two 2048x1556 16-bit RGBA frames: Over, IAdd and IMult, each
// in-process with one worker and with eight, and end to end, ten TIFF frame pairs read,
// combined and written uncompressed by `orvx -exec` (1 and 8 workers), next to `oiiotool
// --over`, `--add` and `--mul` doing the same to the same files on the same machine with as
// many threads (once per frame pair: it has no sequences here).
//
// The Background is the shared frame (opaque); the Foreground is premultiplied with an alpha
// that runs across the whole range, so that the kernel's general case, its transparent and
// its opaque shortcuts all take part. Figures are medians over the rounds.
//
// Usage: bench_composite [rounds] (default 5). oiiotool is skipped when not installed.
#include "ZuiIAddSub.h"
#include "ZuiIMultDiv.h"
#include "ZuiOver.h"
#include "frame_bench.h"

#include <filesystem>
#include <functional>

namespace {

// The Foreground: the shared frame's colours scaled by an alpha ramp (0 on the left, full on
// the right, with a band of each at the ends), in the internal order alpha, blue, green, red.
const std::vector<uint16_t>& overForeground() {
    static std::vector<uint16_t> px = [] {
        std::vector<uint16_t> v(frame());
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                uint16_t* p = &v[(size_t(y) * W + x) * 4];
                const int ramp = std::min(std::max(x - 128, 0), W - 256);
                const uint32_t a = uint32_t(ramp) * 65535u / uint32_t(W - 256);
                p[0] = uint16_t(a);
                for (int c = 1; c < 4; c++) p[c] = uint16_t((uint32_t(p[c]) * a + 32767) / 65535);
            }
        return v;
    }();
    return px;
}

// One operator's figures: in process and through orvx, then oiiotool on the same files.
void timeOperator(const char* name, const std::function<ZuiIPlug*(ZuiPlug*, ZuiPlug*)>& make,
                  const char* call, const char* toolOp, const std::string& dir, int frames,
                  int rounds) {
    const std::string orvx = std::string(ZU_IMAGE_INCLUDE_DIR) + "/../bin/orvx";
    const std::string script = writePairScript(dir, name, call);
    const bool oiiotool = have("oiiotool");
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();

    MemorySource* fg = new MemorySource(W, H, 2, overForeground().data(), "OverFg(2048,1556)");
    FrameSource* bg = new FrameSource;
    ZuiIPlug* comp = make(fg->getOut(), bg->getOut());
    Consumer* consumer = new Consumer(comp);
    consumer->render(); // set-up, untimed

    const int workers[2] = {1, 8};
    // [workers][in process, orvx, oiiotool]
    std::vector<double> samples[2][3];
    for (int round = 0; round < rounds; round++)
        for (int w = 0; w < 2; w++) {
            ZuiThread::setMaxThread(workers[w]);
            const double t0 = now();
            if (!consumer->render())
                std::fprintf(stderr, "%s with %d workers failed\n", name, workers[w]);
            samples[w][0].push_back(now() - t0);
            const std::string n = std::to_string(workers[w]);
            samples[w][1].push_back(run({orvx, "-exec", script, "-t", "1-10", "-cpus", n}));
            if (oiiotool) samples[w][2].push_back(oiiotoolPairsMs(dir, frames, n, toolOp));
        }
    delete consumer;
    delete comp->getOwner();
    delete fg;
    delete bg;

    std::printf("\n%s of two 2048x1556 16-bit RGBA frames, medians of %d rounds, ms: in process "
                "(one frame), and ten TIFF frame pairs read and written uncompressed "
                "(-1: failed or tool not installed).\n",
                name, rounds);
    std::printf("%-7s | %10s | %10s %16s | %13s\n", "workers", "in process", "orvx",
                (std::string("oiiotool ") + toolOp).c_str(), "oiiotool/orvx");
    for (int w = 0; w < 2; w++) {
        const double p = median(samples[w][0]), o = median(samples[w][1]),
                     t = median(samples[w][2]);
        std::printf("%-7d | %10.2f | %10.1f %16.1f | %13.2f\n", workers[w], p, o, t, t / o);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    char dirTemplate[] = "/tmp/zucompositebenchXXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string dir = dirTemplate;
    const int frames = 10;
    if (!writeFramePairs(dir, frames, overForeground())) return 1;
    timeOperator("Over", [](ZuiPlug* f, ZuiPlug* b) { return Over(f, b, "0", "0", "0"); },
                 "Over(Fg, Bg)", "--over", dir, frames, rounds);
    timeOperator("IAdd", [](ZuiPlug* f, ZuiPlug* b) { return IAdd(f, b, "0", "100"); },
                 "IAdd(Fg, Bg)", "--add", dir, frames, rounds);
    timeOperator("IMult", [](ZuiPlug* f, ZuiPlug* b) { return IMult(f, b, "0", "100", "0"); },
                 "IMult(Fg, Bg, 0, 100, 0)", "--mul", dir, frames, rounds);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
