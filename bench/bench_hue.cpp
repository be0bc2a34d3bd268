// The hue nodes of the roto plug-in on a 2048x1556 RGBA frame of colour ramps (every hue and
// saturation), at 8-bit and float, with one worker and with eight: HueCurves desaturating
// (`saturation` 0), HueCurves with all eight pixel curves varying over the hue, and HueKey
// keying around green with premultiplication. Next to them, ImageMagick's
// `convert -modulate 100,0,100` (a desaturation) on the same frame as an uncompressed 16-bit
// TIFF, run as a program (an argument vector) and also timed copying the frame unchanged, the
// difference being its desaturation.
//
// An in-memory source node serves the frame at its depth, the node works in place in the
// consumer's rows, and a consumer pulls the whole result in strips of its best height; the
// source alone (a copy of its rows) is timed too, and the nodes are reported less that copy.
// Every configuration runs in turn, round after round, so that the load of a shared machine
// falls on all of them alike; the figures are medians. The time HueCurves takes to sample its
// nine curves (2048 times each, when its identity is evaluated) is reported apart.
//
// Usage: bench_hue [rounds [ours]] (default 5 rounds; "ours" runs no tool).
#include "ZuiHueCurves.h"
#include "ZuiHueKey.h"
#include "frame_bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const void* huePixels(int bytes) {
    if (bytes == 1) return rampFrame<uint8_t>().data();
    return rampFrame<float>().data();
}

enum Op { Source, Desaturate, AllCurves, Key };
const char* const opNames[] = {"source", "HueCurves desat", "HueCurves all", "HueKey"};

using Config = OpConfig<Op>;

const char* const rising = "HermiteV(xhue,0,[0.5,0,0]@0,[1.5,0,0]@0.5,[0.5,0,0]@1)";
const char* const falling = "HermiteV(xhue,0,[1,0,0]@0,[0.25,0,0]@0.5,[1,0,0]@1)";

ZuiIPlug* makeOp(Op op, ZuiPlug* in) {
    switch (op) {
    case Desaturate: return HueCurves(in, "1", "1", "1", "1", "1", "1", "0", "1", "1");
    case AllCurves:
        return HueCurves(in, falling, rising, falling, rising, falling, rising, rising, falling,
                         "1");
    case Key:
        return HueKey(in, "1", "0", "0", "1", "0", "0.1", "0.1", "0.1", "0.1", "1", "1", "0");
    default: return nullptr;
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool magick = !(argc > 2 && std::strcmp(argv[2], "ours") == 0) && have("convert");
    BenchDocument document;
    std::vector<Config> configs;
    addOpPairs(configs, {1, 4}, {Source, Desaturate, AllCurves, Key});
    std::vector<MemorySource*> sources;
    std::vector<StripConsumer*> consumers;
    std::vector<std::string> names;
    names.reserve(configs.size());
    for (Config& c : configs) {
        names.push_back("HueFrame(2048,1556," + std::to_string(c.bytes) + ")");
        MemorySource* s = new MemorySource(W, H, c.bytes, huePixels(c.bytes), names.back().c_str());
        s->setParent(ZuiNode::getRoot());
        ZuiIPlug* out = c.op == Source ? s->getOut() : makeOp(c.op, s->getOut());
        sources.push_back(s);
        consumers.push_back(new StripConsumer(out));
    }
    if (!timeAndPrintPairs(configs, consumers, rounds, W, H, 16,
                           [](const Config& c) { return c.op == Source; },
                           [](const Config& c) { return opNames[c.op]; },
                           "Hue nodes on a %dx%d RGBA frame of ramps (median of %d rounds, machine "
                           "shared): ms per frame, and ns per pixel less the source's copy\n",
                           W, H, rounds))
        return 1;

    // The sampling: the identity of the all-curves node evaluated again after each change of
    // a curve's text.
    {
        ZuiHueCurves* h = static_cast<ZuiHueCurves*>(makeOp(AllCurves, sources[0]->getOut())->getOwner());
        std::vector<double> t;
        for (int r = 0; r < rounds; r++) {
            h->getSatLimit()->set(r % 2 ? "1" : "1.0");
            const double t0 = now();
            h->getOut()->getCacheId();
            t.push_back(now() - t0);
        }
        std::printf("HueCurves sampling (9 curves x 2048, once per identity): %.2f ms\n", median(t));
    }

    // ImageMagick on the same frame, as a 16-bit TIFF.
    double ours8 = 0, oursFloat = 0;
    for (size_t i = 0; i + 1 < configs.size(); i += 2) {
        if (configs[i].op != Desaturate) continue;
        const double net = median(configs[i].times) - median(configs[i - 2].times);
        (configs[i].bytes == 1 ? ours8 : oursFloat) = net;
    }
    if (magick) {
        char dir[] = "/tmp/zuhueXXXXXX";
        if (!mkdtemp(dir)) return 1;
        const std::string in = std::string(dir) + "/frame.tif", out = std::string(dir) + "/out.tif";
        if (!writeTiff(in, rampFrame<uint16_t>())) return 1;
        std::printf("convert on the frame as a 16-bit TIFF, ms; net = modulate less the copy; "
                    "ratios net / ours (HueCurves desat, 1 worker, less the source's copy)\n");
        for (const char* threads : {"1", "8"}) {
            std::vector<double> modulate, copy;
            for (int r = 0; r < rounds; r++) {
                copy.push_back(run({"convert", "-limit", "thread", threads, in, "-compress", "None", out}));
                modulate.push_back(run({"convert", "-limit", "thread", threads, in, "-modulate",
                                        "100,0,100", "-compress", "None", out}));
            }
            const double net = median(modulate) - median(copy);
            std::printf("convert -limit thread %s: modulate %.1f, copy %.1f, net %.1f; net / ours "
                        "8-bit %.2f, float %.2f\n",
                        threads, median(modulate), median(copy), net, net / ours8, net / oursFloat);
        }
        unlink(in.c_str());
        unlink(out.c_str());
        rmdir(dir);
    }
    for (StripConsumer* c : consumers) delete c;
    return 0;
}
