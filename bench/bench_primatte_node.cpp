// The Primatte node on a 2048x1556 16-bit blue-screen frame (a 2K film frame: an uneven,
// noisy screen with a foreground of colour ramps and a soft edge), keyed on one thread as the
// node always keys, and the replay of its operators after one amount change. Beside it,
// ImageMagick's colour key (`convert -fuzz 10% -transparent <screen colour>`) on the same
// frame as an uncompressed TIFF, run and timed as an independent tool; its time includes
// reading and writing the file, ours neither, so the ratio is an upper bound of the tool's
// keying speed against ours.
//
// The frame is served from memory; a consumer pulls the whole keyed image in strips. The
// node's image cache would answer a second pull of the same key, so every timed key follows
// a change of the output mode between two equivalent settings (keyed foreground, and the
// composite over no background, which gives the same pixels).
//
// Usage: bench_primatte_node [rounds] (default 5).
#include "ZuiPrimatte.h"
#include "ZuiThread.h"
#include "bench_frame.h"
#include "frame_bench.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int PW = 2048, PH = 1556;

// The frame in the internal channel order (alpha, blue, green, red), 16-bit.
const std::vector<uint16_t>& plate() {
    static std::vector<uint16_t> px = [] {
        std::vector<uint16_t> v(size_t(PW) * PH * 4);
        uint32_t seed = 777;
        for (int y = 0; y < PH; y++)
            for (int x = 0; x < PW; x++) {
                seed = seed * 1664525u + 1013904223u;
                const float noise = float(seed >> 24) / 5100.0f;
                const float dx = float(x - PW / 2) / (PW / 4), dy = float(y - PH / 2) / (PH / 3);
                const float d = dx * dx + dy * dy;
                const float fgAmount = d < 0.9f ? 1.0f : d > 1.1f ? 0.0f : (1.1f - d) / 0.2f;
                const float sr = 0.05f + noise, sg = 0.12f + 0.05f * float(y) / PH + noise,
                            sb = 0.85f + 0.1f * float(x) / PW - noise;
                const float fr = float(x % 512) / 511.0f, fg = float(y % 389) / 388.0f,
                            fb = 0.3f * float((x + y) % 700) / 699.0f;
                const float f[4] = {1.0f, fb * fgAmount + sb * (1 - fgAmount),
                                    fg * fgAmount + sg * (1 - fgAmount),
                                    fr * fgAmount + sr * (1 - fgAmount)};
                uint16_t* p = &v[(size_t(y) * PW + x) * 4];
                for (int c = 0; c < 4; c++) p[c] = ZuiF2Sn(f[c]);
            }
        return v;
    }();
    return px;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    ZuiThread::setOnlineProcessors(8);
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiThread::setMaxThread(1);

    MemorySource* source = new MemorySource(PW, PH, 2, plate().data(), "PlateSource(2048,1556)");
    ZuiPrimatte* key = new ZuiPrimatte;
    key->setParent(source);
    key->visibleInput(0)->connect(source->getOut());
    // The centre on the screen's mean colour, as a scrub over it would leave it.
    key->setSamples(0, {1, ZuiF2Sn(0.055f), ZuiF2Sn(0.145f), ZuiF2Sn(0.9f)});
    StripConsumer* consumer = new StripConsumer(key->getOut());
    StripConsumer* copy = new StripConsumer(source->getOut());
    renderMs(consumer);

    std::vector<double> keyMs, replayMs, copyMs;
    ZuiPlug* amount = key->getAmount1Plug();
    ZuiPlug* records = key->plug("_keyParms");
    for (int r = 0; r < rounds; r++) {
        copyMs.push_back(renderMs(copy));
        key->plug("output")->set(r % 2 ? 1 : 2);
        keyMs.push_back(renderMs(consumer));
        amount->set(r % 2 ? 1.0f : 1.05f);
        const double t0 = now();
        records->asVoid();
        replayMs.push_back(now() - t0);
    }
    const double ours = median(keyMs) - median(copyMs);
    std::printf("Primatte node, %dx%d 16-bit blue screen, one thread (median of %d rounds):\n",
                PW, PH, rounds);
    std::printf("  key %.1f ms per frame (%.2f ns per pixel) less the source's copy of %.1f ms\n",
                ours, ours * 1e6 / (double(PW) * PH), median(copyMs));
    std::printf("  replay of the operators after one amount change: %.2f ms\n", median(replayMs));

    if (!have("convert")) {
        std::printf("  ImageMagick's convert is not installed: no comparison\n");
    } else {
        ToolScratch scratch;
        if (!scratch.make("bench_primatte_") || !writeTiff(scratch.in, plate())) return 1;
        std::vector<double> im;
        for (int r = 0; r < rounds; r++)
            im.push_back(run({"convert", scratch.in, "-fuzz", "10%", "-transparent",
                              "rgb(3604,9503,58982)", scratch.oiioOut},
                             {"MAGICK_THREAD_LIMIT=1", "OMP_NUM_THREADS=1"}));
        const double t = median(im);
        if (t < 0)
            std::printf("  ImageMagick's colour key failed\n");
        else
            std::printf("  ImageMagick convert -fuzz 10%% -transparent, one thread, file to file: "
                        "%.1f ms (%.2fx ours)\n", t, t / ours);
    }
    delete consumer;
    delete copy;
    delete source;
    return 0;
}
