// Video-legal limiting (VideoSafe) at 8-bit, 16-bit and float with one worker and with eight,
// scaling and desaturating, on a 2048x1556 RGBA frame (a 2K film frame of colour ramps over
// noise; with a chroma limit of 50 IRE under NTSC about half of its pixels are limited).
//
// An in-memory source node serves the frame at its depth, the operator works in place in the
// consumer's rows, and a consumer pulls the whole result in strips of its best height. The
// source alone (a copy of its rows) is timed too, and the operator is reported less that copy.
// Every configuration runs in turn, round after round, so that the load of a shared machine
// falls on all of them alike; the figures are medians over the rounds, in milliseconds per
// frame and nanoseconds per pixel.
//
// Usage: bench_video_safe [rounds] (default 7).
#include "ZuiThread.h"
#include "ZuiVideoSafe.h"
#include "bench_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int W = 2048, H = 1556;

template <class T> const std::vector<T>& videoFrame() {
    static const std::vector<T> px = [] {
        uint32_t seed = 4242;
        return unitFrame<T>(W, H, [&seed](int x, int y, float* f) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(seed >> 24) / 2550.0f;
            f[0] = 1.0f;
            f[1] = float((x + y) % 700) / 699.0f + noise;
            f[2] = float(y % 389) / 388.0f;
            f[3] = float(x % 512) / 511.0f - noise;
        });
    }();
    return px;
}

const void* videoPixels(int bytes) {
    if (bytes == 1) return videoFrame<uint8_t>().data();
    if (bytes == 2) return videoFrame<uint16_t>().data();
    return videoFrame<float>().data();
}

enum Op { Source, Scale, Desaturate };
const char* const opNames[] = {"source", "VideoSafe scale", "VideoSafe desat"};

using Config = OpConfig<Op>;

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    ZuiThread::setOnlineProcessors(8);
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    std::vector<Config> configs;
    addOpPairs(configs, {1, 2, 4}, {Source, Scale, Desaturate});
    std::vector<MemorySource*> sources;
    std::vector<StripConsumer*> consumers;
    std::vector<std::string> names;
    names.reserve(configs.size());
    for (Config& c : configs) {
        names.push_back("VFrame(2048,1556," + std::to_string(c.bytes) + ")");
        MemorySource* s =
            new MemorySource(W, H, c.bytes, videoPixels(c.bytes), names.back().c_str());
        ZuiIPlug* out = s->getOut();
        if (c.op != Source) {
            ZuiVideoSafe* v = new ZuiVideoSafe;
            v->setParent(s);
            v->getIn()->connect(out);
            setArguments(v, {"0", c.op == Scale ? "0" : "1", "50", "100", "1"});
            out = v->getOut();
        }
        sources.push_back(s);
        consumers.push_back(new StripConsumer(out));
    }
    if (!timeAndPrintPairs(configs, consumers, rounds, W, H, 16,
                           [](const Config& c) { return c.op == Source; },
                           [](const Config& c) { return opNames[c.op]; },
                           "VideoSafe (NTSC, chroma 50, composite 100, gamma 1) on a %dx%d RGBA "
                           "frame (median of %d rounds): ms per frame, and ns per pixel less the "
                           "source's copy\n",
                           W, H, rounds))
        return 1;
    for (StripConsumer* c : consumers) delete c;
    for (MemorySource* s : sources) delete s;
    return 0;
}
