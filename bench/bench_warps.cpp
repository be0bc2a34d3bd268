// Warps of a 2048x1556 RGBA frame, with one worker and with eight. On 16 bits: RBlur taking
// 128 bilinear samples for nearly every pixel (a mirrored blur 100 pixels long at 2 samples
// per pixel of length, beyond an outer radius of 1), and Turbulate with 4 octaves of noise
// on each axis (features of 200 pixels, 20 pixels of displacement). On float: a sine
// displacement through WarpX (x + 8 sin(y / 30), y + 8 cos(x / 40), two expressions per
// pixel on each worker's own set) beside the same Turbulate.
//
// An in-memory source serves the frame; the consumer pulls the operator's result, ahead of
// its image cache, in strips of its best height. The source alone (the consumer pulling its
// frame, a copy of its rows) is timed too. Every configuration runs in turn, round after
// round, so that the load of a shared machine falls on all of them alike; the figures are
// medians over the rounds, in milliseconds per frame and nanoseconds per pixel.
//
// Usage: bench_warps [rounds] (default 3).
#include "ZuiICache.h"
#include "ZuiRBlur.h"
#include "ZuiScript.h"
#include "ZuiThread.h"
#include "ZuiTurbulate.h"
#include "ZuiWarpX.h"
#include "bench_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int W = 2048, H = 1556;

// Colour ramps in the internal channel order (alpha, blue, green, red).
template <class T> std::vector<T> makeFrame() {
    std::vector<T> v(size_t(W) * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            T* p = &v[(size_t(y) * W + x) * 4];
            const float f[4] = {1.0f, float(x % 700) / 699.0f, float(y % 389) / 388.0f,
                                float((x + y) % 512) / 511.0f};
            for (int c = 0; c < 4; c++) p[c] = ZuiChannel<T>::fromUnit(f[c]);
        }
    return v;
}

struct Config {
    const char* name; // null: the source alone
    int bytes, workers;
    std::vector<double> times;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    ZuiThread::setOnlineProcessors(8);
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    // WarpX compiles its expressions in a script's scope.
    ZuiScript* doc = new ZuiScript;

    const std::vector<uint16_t> frame16 = makeFrame<uint16_t>();
    const std::vector<float> frameF = makeFrame<float>();
    std::vector<Config> configs;
    for (const char* name : {static_cast<const char*>(nullptr), "RBlur", "Turbulate"})
        for (int workers : {1, 8}) configs.push_back({name, 2, workers, {}});
    for (const char* name : {static_cast<const char*>(nullptr), "WarpX", "Turbulate"})
        for (int workers : {1, 8}) configs.push_back({name, 4, workers, {}});
    std::vector<ZuiNode*> nodes;
    std::vector<StripConsumer*> consumers;
    for (Config& c : configs) {
        MemorySource* s = c.bytes == 2 ? new MemorySource(W, H, 2, frame16.data(), "WarpFrame16")
                                       : new MemorySource(W, H, 4, frameF.data(), "WarpFrameF");
        nodes.push_back(s);
        ZuiIPlug* out = s->getOut();
        if (c.name) {
            const std::string name = c.name;
            ZuiWarp* w;
            if (name == "RBlur") {
                w = new ZuiRBlur;
                setArguments(w, {"1024", "778", "0", "1", "1", "1", "100", "2", "1", "0"});
            } else if (name == "Turbulate") {
                w = new ZuiTurbulate;
                setArguments(w, {"1", "4", "200", "200", "20", "20", "0", "0", "1"});
            } else {
                w = new ZuiWarpX;
                setArguments(w, {"1", "x+8*sin(y/30)", "y+8*cos(x/40)", "8", "8"});
            }
            nodes.push_back(w);
            w->getIn()->connect(out);
            // The operator's own result, past its image cache, so that every round computes.
            w->getCache()->getIn()->disconnect();
            out = w->getResult();
        }
        consumers.push_back(new StripConsumer(out));
    }
    auto name = [](const Config& c) { return c.name ? c.name : "source"; };
    if (!timeAndPrintPairs(configs, consumers, rounds, W, H, 10,
                           [](const Config& c) { return !c.name; }, name,
                           "Warps of a %dx%d RGBA frame (median of %d rounds): ms per frame, and "
                           "ns per pixel less the source's copy; the machine is shared with other "
                           "jobs\n",
                           W, H, rounds))
        return 1;
    for (StripConsumer* c : consumers) delete c;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) delete *it;
    delete doc;
    return 0;
}
