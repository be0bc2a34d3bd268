// The analysis nodes on a 2048x1556 16-bit RGBA frame: Stat's average beside oiiotool --stats
// of the same frame as an uncompressed TIFF, and Histogram's 256x100 graph of it.
//
// Ours: an in-memory source serves the frame; a consumer pulls a Stat node's 1x1 image, which
// reads the whole frame in strips of its best height on the calling thread. Each round's
// source has an identity of its own, so the statistics store never serves a result; the
// source's own render (a copy of its rows) is timed too, and the statistic is also reported
// less that copy. Theirs: oiiotool reading the file and printing its statistics (minimum,
// maximum, average, deviation and counts), with its default threads and with one. Every
// configuration runs in turn, round after round; the figures are medians, in milliseconds.
// Histogram: a consumer pulls its whole 256x100 graph, which counts the frame (65536 bins a
// channel) in one pass on the calling thread, from a source of a new identity each round.
//
// Usage: bench_analysis [rounds] (default 7).
#include "ZuiHistogram.h"
#include "ZuiStat.h"
#include "frame_bench.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A source of the frame under an identity of its own.
ZuiIPlug* freshSource(int round) {
    static std::vector<std::string> names;
    names.push_back("FrameSource(2048,1556," + std::to_string(round) + ")");
    MemorySource* s = new MemorySource(W, H, 2, frame().data(), names.back().c_str());
    s->setParent(ZuiNode::getRoot());
    return s->getOut();
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    BenchDocument bench;
    ZuiThread::setMaxThread(1);
    ToolScratch scratch;
    if (!scratch.make("bench_analysis")) {
        std::fprintf(stderr, "cannot write the frame\n");
        return 1;
    }
    const bool oiio = have("oiiotool");
    std::vector<double> stat, copy, net, tool, toolOne, histogram;
    for (int r = 0; r <= rounds; r++) {
        ZuiIPlug* src = freshSource(r);
        Consumer* source = new Consumer(src);
        const double c = renderMs(source);
        ZuiIPlug* out = ZuiFx::create<ZuiStat>({src}, {"1", "1", "2", ""});
        Consumer* consumer = new Consumer(out);
        const double s = renderMs(consumer);
        delete consumer;
        ZuiIPlug* graph = ZuiFx::create<ZuiHistogram>({freshSource(rounds + 1 + r)},
                                                      {"256", "100", "0", "0"});
        Consumer* drawer = new Consumer(graph);
        const double hist = renderMs(drawer);
        delete drawer;
        delete source;
        const double t = oiio ? run({"oiiotool", "--stats", scratch.in}) : -1;
        const double t1 = oiio ? run({"oiiotool", "--threads", "1", "--stats", scratch.in}) : -1;
        if (r == 0) continue; // warms the caches up
        stat.push_back(s);
        histogram.push_back(hist);
        copy.push_back(c);
        net.push_back(s - c);
        tool.push_back(t);
        toolOne.push_back(t1);
    }
    std::printf("Stat average of a 2048x1556 16-bit RGBA frame, one thread (median of %d)\n",
                rounds);
    std::printf("  Stat                          %8.2f ms\n", median(stat));
    std::printf("  the source's copy alone       %8.2f ms\n", median(copy));
    std::printf("  Stat less the copy            %8.2f ms\n", median(net));
    std::printf("  Histogram, 256x100 graph      %8.2f ms\n", median(histogram));
    if (!oiio) {
        std::printf("  oiiotool not installed: apt-get install openimageio-tools to compare\n");
        return 0;
    }
    std::printf("  oiiotool --stats              %8.2f ms  (%.2fx Stat)\n", median(tool),
                median(tool) / median(stat));
    std::printf("  oiiotool --threads 1 --stats  %8.2f ms  (%.2fx Stat)\n", median(toolOne),
                median(toolOne) / median(stat));
    return 0;
}
