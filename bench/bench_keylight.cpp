// The Keylight node on a 1920x1080 16-bit blue-screen frame with a background, at 1, 2 and
// 8 workers, in frames per second: the kit alone (keylight_render over the frame split into
// one band a thread, as the node splits it) and the node (its strips pulled by a consumer,
// the source's copy of the rows included). Beside it, ImageMagick's colour key
// (`convert -fuzz 10% -transparent <screen colour>`) on the frame as an uncompressed TIFF,
// file to file, as a ratio to our one-worker node.
//
// The node's image cache would answer a second pull of the same frame, so every timed pull
// follows a change of the fg bias between two values that the key does not use: each frame
// then also runs a parameter phase, as it does in a render whose settings are animated.
//
// Usage: bench_keylight [rounds] (default 5).
#include "ZuiThread.h"
#include "ZuxKeylight.h"
#include "bench_frame.h"
#include "frame_bench.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

const int KW = 1920, KH = 1080;

// A frame in the internal channel order: an uneven blue screen with a foreground of ramps,
// or (seed 1) a background of soft colours.
std::vector<uint16_t> makeFrame(int seed) {
    std::vector<uint16_t> v(size_t(KW) * KH * 4);
    uint32_t s = 99u + uint32_t(seed);
    for (int y = 0; y < KH; y++)
        for (int x = 0; x < KW; x++) {
            s = s * 1664525u + 1013904223u;
            const float noise = float(s >> 24) / 5100.0f;
            float r, g, b;
            if (seed) {
                r = float(x) / KW;
                g = float(y) / KH;
                b = 0.3f;
            } else if (x > KW / 4 && x < 3 * KW / 4 && y > KH / 5) {
                r = float(x % 512) / 511.0f;
                g = float(y % 389) / 388.0f;
                b = 0.3f * float((x + y) % 700) / 699.0f;
            } else {
                r = 0.05f + noise;
                g = 0.1f + noise;
                b = 0.9f - noise;
            }
            const float f[4] = {1.0f, b, g, r};
            for (int c = 0; c < 4; c++) v[(size_t(y) * KW + x) * 4 + c] = ZuiF2Sn(f[c]);
        }
    return v;
}

// Keys the frame into `out` with `threads` threads, one band each; ms.
double kitMs(keylight_kit* kit, const std::vector<uint16_t>& fg, const std::vector<uint16_t>& bg,
             std::vector<uint16_t>& out, int threads) {
    out = fg;
    const double t0 = now();
    std::vector<std::thread> pool;
    const int rows = (KH + threads - 1) / threads;
    for (int i = 0; i < threads; i++)
        pool.emplace_back([&, i] {
            const int y0 = i * rows, h = std::min(rows, KH - y0);
            if (h <= 0) return;
            uint16_t* d = out.data() + size_t(y0) * KW * 4;
            uint16_t* b = const_cast<uint16_t*>(bg.data()) + size_t(y0) * KW * 4;
            Ktile t = {};
            t.rec[2] = Kchannels{d + 3, d + 2, d + 1, d, 4, 4 * KW};
            t.rec[0] = t.rec[2];
            t.rec[1] = Kchannels{b + 3, b + 2, b + 1, b, 4, 4 * KW};
            keylight_render(kit, 2, KW, h, &t);
        });
    for (std::thread& t : pool) t.join();
    return now() - t0;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    ZuiThread::setOnlineProcessors(8);
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    const std::vector<uint16_t> fgPx = makeFrame(0), bgPx = makeFrame(1);

    keylight_kit* kit = keylight_new();
    keylight_setScreen(kit, 0.05f, 0.1f, 0.9f);
    keylight_setView(kit, 0);
    keylight_makeLuts(kit);
    std::vector<uint16_t> out;
    std::printf("Keylight, %dx%d 16-bit blue screen over a background (median of %d rounds; "
                "frames per second):\n", KW, KH, rounds);
    for (int threads : {1, 2, 8}) {
        std::vector<double> t;
        for (int r = 0; r < rounds; r++) t.push_back(kitMs(kit, fgPx, bgPx, out, threads));
        std::printf("  kit alone, %d thread%s: %.1f fps (%.1f ms)\n", threads,
                    threads > 1 ? "s" : "", 1000.0 / median(t), median(t));
    }
    keylight_delete(kit);

    MemorySource* fg = new MemorySource(KW, KH, 2, fgPx.data(), "KeyFg(1920,1080)");
    MemorySource* bg = new MemorySource(KW, KH, 2, bgPx.data(), "KeyBg(1920,1080)");
    ZuxKeylight* node = new ZuxKeylight;
    node->setParent(fg);
    node->visibleInput(0)->connect(fg->getOut());
    node->visibleInput(1)->connect(bg->getOut());
    node->setting("rScreen")->set(0.05f);
    node->setting("gScreen")->set(0.1f);
    StripConsumer* consumer = new StripConsumer(node->getOut());
    renderMs(consumer);
    double oneWorker = 0;
    for (int workers : {1, 2, 8}) {
        ZuiThread::setMaxThread(unsigned(workers));
        std::vector<double> t;
        for (int r = 0; r < rounds; r++) {
            node->setting("rFgBias")->set(r % 2 ? 0.5f : 0.6f);
            t.push_back(renderMs(consumer));
        }
        if (workers == 1) oneWorker = median(t);
        std::printf("  node, %d worker%s: %.1f fps (%.1f ms)\n", workers, workers > 1 ? "s" : "",
                    1000.0 / median(t), median(t));
    }
    if (!have("convert")) {
        std::printf("  ImageMagick's convert is not installed: no comparison\n");
    } else {
        ToolScratch scratch;
        if (!scratch.make("bench_keylight_")) return 1;
        // The tool reads a TIFF of the bench frame's own size and layout.
        std::vector<uint16_t> padded(size_t(W) * H * 4, 65535);
        for (int y = 0; y < std::min(H, KH); y++)
            std::copy(fgPx.begin() + long(size_t(y) * KW * 4),
                      fgPx.begin() + long(size_t(y) * KW * 4 + size_t(std::min(W, KW)) * 4),
                      padded.begin() + long(size_t(y) * W * 4));
        if (!writeTiff(scratch.in, padded)) return 1;
        std::vector<double> im;
        for (int r = 0; r < rounds; r++)
            im.push_back(run({"convert", scratch.in, "-fuzz", "10%", "-transparent",
                              "rgb(3277,6554,58982)", scratch.oiioOut},
                             {"MAGICK_THREAD_LIMIT=1", "OMP_NUM_THREADS=1"}));
        const double t = median(im);
        const double scale = double(KW) * KH / (double(W) * H);
        if (t < 0)
            std::printf("  ImageMagick's colour key failed\n");
        else
            std::printf("  ImageMagick convert -fuzz 10%% -transparent, one thread, file to file, "
                        "scaled to %dx%d: %.1f ms (%.2fx our one-worker node)\n",
                        KW, KH, t * scale, t * scale / oneWorker);
    }
    delete consumer;
    delete bg;
    delete fg;
    return 0;
}
