// The flipbook's frame store, headless: 100 frames of 2048 x 1556 accepted line by line
// (8-bit and 16-bit native lines), each drawn whole in the window, then played back at
// 24 fps with drop mode, drawing every step. Counters: frames accepted per second, frames
// drawn per second, and the frames dropped while playing the 100 frames.
#include "ILviewshare.h"

#include "ZuiViewerWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const int W = 2048, H = 1556, Frames = 100;

template <class T>
std::vector<T> nativeLine() {
    std::vector<T> line(size_t(W) * 4);
    for (size_t i = 0; i < line.size(); i++) line[i] = T((i * 37) % (sizeof(T) == 1 ? 256 : 65536));
    return line;
}

template <class T>
void BM_FlipbookFrames(benchmark::State& state) {
    setenv("ZUUI_BACKEND", "headless", 1);
    const std::vector<T> line = nativeLine<T>();
    double acceptSeconds = 0, drawSeconds = 0;
    int dropped = 0;
    for (auto _ : state) {
        ILviewshare* d = new ILviewshare;
        d->ref();
        const ILroi dod = {0, 0, W, H};
        d->settime(1, W, H, int(sizeof(T)), 0, &dod, "", "");
        d->openwindow();
        using clock = std::chrono::steady_clock;
        for (int f = 1; f <= Frames; f++) {
            const auto a = clock::now();
            d->settime(float(f), W, H, int(sizeof(T)), 0, &dod, "", "");
            for (int y = 0; y < H; y++) d->addline(line.data(), nullptr, nullptr);
            const auto b = clock::now();
            d->shown = d->filling;
            d->draw(0, nullptr);
            const auto c = clock::now();
            acceptSeconds += std::chrono::duration<double>(b - a).count();
            drawSeconds += std::chrono::duration<double>(c - b).count();
        }
        // Playback of the kept frames at 24 fps, dropping to keep time.
        d->shown = d->stores.front();
        d->fps = 24;
        d->dropmode = 1;
        d->endmode = 1;
        d->direction = 1;
        d->init_sequence_timer();
        // As the display thread does: a frame not yet due is waited for by sleeping.
        while (d->direction != 0) {
            if (d->nextstore(-1))
                d->draw(0, nullptr);
            else
                sginap(2);
        }
        dropped = d->dropped;
        while (winget()) winclose(winget());
        d->unref();
    }
    state.counters["accepted_fps"] = double(Frames) * double(state.iterations()) / acceptSeconds;
    state.counters["drawn_fps"] = double(Frames) * double(state.iterations()) / drawSeconds;
    state.counters["drops_at_24fps"] = dropped;
}

BENCHMARK_TEMPLATE(BM_FlipbookFrames, uint8_t)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_TEMPLATE(BM_FlipbookFrames, uint16_t)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
