// The chroma keyer and spill suppression on a 2048x1556 RGB frame (a 2K film frame of a blue
// screen with a foreground of colour ramps), at 8-bit, 16-bit and float, with one worker and
// with eight.
//
// An in-memory source node serves the frame at its depth, the operator works in place in the
// consumer's rows, and a consumer pulls the whole result in strips of its best height. The
// source alone (the consumer pulling the frame, a copy of its rows) is timed too, and each
// operator is reported less that copy. Every configuration runs in turn, round after round,
// so that the load of a shared machine falls on all of them alike; the figures are medians
// over the rounds, in milliseconds per frame and nanoseconds per pixel.
//
// ChromaKey keys the blue with soft bands in hue, saturation and value, multiplying the
// colour by the matte; SpillSuppress limits blue on a blue screen with the luminance
// compensation on.
//
// Usage: bench_keyers [rounds] (default 7).
#include "ZuiChromaKey.h"
#include "ZuiSpillSuppress.h"
#include "ZuiThread.h"
#include "bench_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int W = 2048, H = 1556;

// The frame in the internal channel order at a depth: a blue screen, uneven and noisy, with
// a foreground of hue and value ramps over its middle.
template <class T> const std::vector<T>& frame() {
    static std::vector<T> px = [] {
        std::vector<T> v(size_t(W) * H * 4);
        uint32_t seed = 12345;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                seed = seed * 1664525u + 1013904223u;
                const float noise = float(seed >> 24) / 2550.0f;
                float r, g, b;
                if (x > W / 4 && x < 3 * W / 4 && y > H / 5) {
                    r = float(x % 512) / 511.0f;
                    g = float(y % 389) / 388.0f;
                    b = float((x + y) % 700) / 699.0f;
                } else {
                    r = 0.1f + noise;
                    g = 0.2f + 0.1f * float(y) / float(H) + noise;
                    b = 0.75f + 0.15f * float(x) / float(W) - noise;
                }
                const float f[4] = {1.0f, b, g, r};
                T* p = &v[(size_t(y) * W + x) * 4];
                for (int c = 0; c < 4; c++) p[c] = ZuiChannel<T>::fromUnit(f[c]);
            }
        return v;
    }();
    return px;
}

// The frame served as an RGB image: its alpha is not announced.
class RGBSource : public MemorySource {
public:
    RGBSource(int bytes, const void* pixels, const char* name)
        : MemorySource(W, H, bytes, pixels, name) {}
    int eval(ZuiPlug* p) override {
        if (p == m_out->active()) {
            p->set(int(ZuiIBuf::RGB));
            return ZuiFx::eval(p);
        }
        return MemorySource::eval(p);
    }
};

const void* framePixels(int bytes) {
    if (bytes == 1) return frame<uint8_t>().data();
    if (bytes == 2) return frame<uint16_t>().data();
    return frame<float>().data();
}

enum Op { Source, Key, Spill };
const char* const opNames[] = {"source", "ChromaKey", "SpillSuppress"};

using Config = OpConfig<Op>;

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    ZuiThread::setOnlineProcessors(8);
    // Argument texts go through the script compiler, which reads the staged prelude.
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);

    std::vector<Config> configs;
    addOpPairs(configs, {1, 2, 4}, {Source, Key, Spill});
    std::vector<MemorySource*> sources;
    std::vector<StripConsumer*> consumers;
    // The sources' identities, kept while they live.
    std::vector<std::string> names;
    names.reserve(configs.size());
    for (Config& c : configs) {
        names.push_back("KeyFrame(2048,1556," + std::to_string(c.bytes) + ")");
        MemorySource* s = new RGBSource(c.bytes, framePixels(c.bytes), names.back().c_str());
        ZuiIPlug* out = s->getOut();
        if (c.op == Key) {
            ZuiChromaKey* k = new ZuiChromaKey;
            k->setParent(s);
            k->getIn()->connect(out);
            setArguments(k, {"0.6666667", "0.05", "0.1", "0.5", "0.7", "0.2", "0.2", "0.4", "0.7",
                             "0.3", "0.2", "0.6", "1", "0"});
            out = k->getOut();
        } else if (c.op == Spill) {
            ZuiSpillSuppress* k = new ZuiSpillSuppress;
            k->setParent(s);
            k->getIn()->connect(out);
            setArguments(k, {"1", "1", "1", "0"});
            out = k->getOut();
        }
        sources.push_back(s);
        consumers.push_back(new StripConsumer(out));
    }
    if (!timeAndPrintPairs(configs, consumers, rounds, W, H, 14,
                           [](const Config& c) { return c.op == Source; },
                           [](const Config& c) { return opNames[c.op]; },
                           "Keyers on a %dx%d RGB frame (median of %d rounds): ms per frame, and "
                           "ns per pixel less the source's copy\n",
                           W, H, rounds))
        return 1;
    for (StripConsumer* c : consumers) delete c;
    for (MemorySource* s : sources) delete s;
    return 0;
}
