// The luminance key at 8-bit, 16-bit and float with one worker and with eight, and the depth
// key and the depth slice on a float frame with depth, on a 2048x1556 RGBA frame (a 2K film
// frame of colour ramps over noise, its depth a slope from 0 to 40 with ripples).
//
// An in-memory source node serves the frame at its depth (and its depth plane, when asked),
// the operator works in place in the consumer's rows, and a consumer pulls the colour of the
// whole result in strips of its best height: the depth operators then lend their input a depth
// plane for each strip, as they do for any consumer that does not ask for depth. The source
// alone (the consumer pulling the frame, a copy of its rows) is timed too, and each operator is
// reported less that copy. Every configuration runs in turn, round after round, so that the
// load of a shared machine falls on all of them alike; the figures are medians over the
// rounds, in milliseconds per frame and nanoseconds per pixel. The depth operators work on the
// calling thread: their figures with eight workers are those of the source's copy.
//
// LumaKey ramps from 0.2 to 0.8 with both blends, multiplying the colour, and again without
// the blends ("LumaKey ramp"), whose powers are most of its cost; DepthKey ramps
// from 10 to 30 with both blends; DepthSlice keeps a mirrored ramp slab about 20.
//
// Usage: bench_luma_depth_keys [rounds] (default 7).
#include "ZuiDepthKey.h"
#include "ZuiDepthSlice.h"
#include "ZuiLumaKey.h"
#include "ZuiThread.h"
#include "bench_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int W = 2048, H = 1556;

template <class T> const std::vector<T>& frame() {
    static std::vector<T> px = [] {
        std::vector<T> v(size_t(W) * H * 4);
        uint32_t seed = 987;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                seed = seed * 1664525u + 1013904223u;
                const float noise = float(seed >> 24) / 2550.0f;
                const float f[4] = {1.0f, float((x + y) % 700) / 699.0f + noise,
                                    float(y % 389) / 388.0f, float(x % 512) / 511.0f - noise};
                T* p = &v[(size_t(y) * W + x) * 4];
                for (int c = 0; c < 4; c++) p[c] = ZuiChannel<T>::fromUnit(f[c]);
            }
        return v;
    }();
    return px;
}

const std::vector<float>& depths() {
    static std::vector<float> z = [] {
        std::vector<float> v(size_t(W) * H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                v[size_t(y) * W + x] = 40.0f * float(x) / float(W) + 2.0f * std::sin(float(y) * 0.05f);
        return v;
    }();
    return z;
}

const void* framePixels(int bytes) {
    if (bytes == 1) return frame<uint8_t>().data();
    if (bytes == 2) return frame<uint16_t>().data();
    return frame<float>().data();
}

// The frame with its depth plane, served into the request's depth rows when it has them.
class LumaDepthSource : public MemorySource {
public:
    LumaDepthSource(int bytes, const char* name)
        : MemorySource(W, H, bytes, framePixels(bytes), name) {}
    int eval(ZuiPlug* p) override {
        if (p == m_out->active()) {
            p->set(31);
            return ZuiFx::eval(p);
        }
        const int r = MemorySource::eval(p);
        if (p == m_out->oBuf()) {
            const ZuiIBuf* b = m_out->getIBuf();
            const ZuiIRect roi = m_out->getRoi();
            if (b && b->depthPtr && (m_out->getMask() & ZuiIBuf::Depth)) {
                const ZuiStrip s = ZuiStrip::ofRequest(*b, roi.x1, roi.width(), 4);
                const std::vector<float>& z = depths();
                for (int y = s.rect.y1; y < s.rect.y2; y++)
                    std::copy_n(&z[size_t(y) * W + size_t(s.rect.x1)], s.width(), s.depthRow(y));
            }
        }
        return r;
    }
};

enum Op { Source, Luma, LumaRamp, DepthSource, Depth, Slice };
const char* const opNames[] = {"source",       "LumaKey",  "LumaKey ramp",
                               "source+depth", "DepthKey", "DepthSlice"};

using Config = OpConfig<Op>;

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    ZuiThread::setOnlineProcessors(8);
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);

    std::vector<Config> configs;
    addOpPairs(configs, {1, 2, 4}, {Source, Luma, LumaRamp});
    addOpPairs(configs, {4}, {DepthSource, Depth, Slice});
    std::vector<MemorySource*> sources;
    std::vector<StripConsumer*> consumers;
    std::vector<std::string> names;
    names.reserve(configs.size());
    for (Config& c : configs) {
        names.push_back("ZFrame(2048,1556," + std::to_string(c.bytes) + ")");
        MemorySource* s = new LumaDepthSource(c.bytes, names.back().c_str());
        ZuiIPlug* out = s->getOut();
        ZuiMonadic* k = nullptr;
        if (c.op == Luma || c.op == LumaRamp) {
            k = new ZuiLumaKey;
            k->setParent(s);
            k->getIn()->connect(out);
            if (c.op == Luma)
                setArguments(k, {"0.2", "0.8", "0.5", "0.5", "1"});
            else
                setArguments(k, {"0.2", "0.8", "0", "0", "1"});
        } else if (c.op == Depth) {
            k = new ZuiDepthKey;
            k->setParent(s);
            k->getIn()->connect(out);
            setArguments(k, {"10", "30", "0.5", "0.5", "0"});
        } else if (c.op == Slice) {
            k = new ZuiDepthSlice;
            k->setParent(s);
            k->getIn()->connect(out);
            setArguments(k, {"20", "2", "8", "1", "1", "1"});
        }
        if (k) out = k->getOut();
        sources.push_back(s);
        consumers.push_back(new StripConsumer(out));
    }
    if (!timeAndPrintPairs(configs, consumers, rounds, W, H, 14,
                           [](const Config& c) { return c.op == Source || c.op == DepthSource; },
                           [](const Config& c) { return opNames[c.op]; },
                           "Luminance and depth keys on a %dx%d RGBA frame (median of %d rounds): "
                           "ms per frame, and ns per pixel less the source's copy\n",
                           W, H, rounds))
        return 1;
    for (StripConsumer* c : consumers) delete c;
    for (MemorySource* s : sources) delete s;
    return 0;
}
