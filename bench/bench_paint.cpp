// The paint node over a 2048x1556 frame: strokes of 200 points (random walks of about four
// pixels a step, a brush of 21 pixels, some of them at half opacity) painted cold (a fresh
// node: every sample), at 16-bit (the 16-bit frame) and float (a float frame), with 1, 2 and
// 8 workers; then, on the painted node, the render after one more point and after one more
// stroke (the incremental work); then a step back over the last stroke, resumed from the
// snapshot an earlier stroke left in the image cache, against the full repaint of the same
// strokes. Brush samples per second stand beside ImageMagick's `convert` drawing as many
// anti-aliased filled circles of the brush's size on a 16-bit canvas (an MVG file of
// circles). Last, drawing interactively over 100 finished strokes: one pointer move
// (movStroke) and the evaluation of the whole frame, in ms per point. Each figure is one render
// (the machine is shared: single runs), in ms.
//
// Usage: bench_paint [strokes...] (default 100 1000).
#include "ZuiICache.h"
#include "ZuiRStroke.h"
#include "ZuiRetoucher.h"
#include "frame_bench.h"

#include <cmath>
#include <random>

namespace {

const float brush = 21;

ZuiRStroke* walk(ZuiRetoucher* n, std::mt19937& random) {
    std::uniform_real_distribution<float> at(0, 1), step(-4, 4);
    ZuiRStroke* s = new ZuiRStroke(n, nullptr);
    s->tool = ZuiRStroke::Paint;
    s->mask = 15;
    s->size = brush;
    s->spray = 0;
    s->opacity = random() % 2 ? 1.0f : 0.5f;
    s->red = at(random);
    s->initializeTool();
    float x = at(random) * W, y = at(random) * H;
    for (int i = 0; i < 200; i++) {
        s->addPointValues(i, 1, x, y, 1, 0, 0, 0);
        x = std::min(float(W - 1), std::max(0.0f, x + step(random)));
        y = std::min(float(H - 1), std::max(0.0f, y + step(random)));
    }
    n->addStroke(s);
    return s;
}

ZuiRetoucher* painting(ZuiIPlug* source, int strokes, unsigned seed, int snapshotAt = -1) {
    ZuiRetoucher* n = new ZuiRetoucher;
    n->setParent(ZuiNode::getRoot());
    n->in1->connect(source);
    std::mt19937 random(seed);
    for (int i = 0; i < strokes; i++) {
        ZuiRStroke* s = walk(n, random);
        if (i == snapshotAt) s->snapshot = 1;
    }
    return n;
}

double renderOnce(Consumer* c) {
    const double t0 = now();
    if (!c->render()) std::fprintf(stderr, "a render failed\n");
    return now() - t0;
}

} // namespace

int main(int argc, char** argv) {
    BenchDocument bench;
    ZuiRetoucher::scriptTime()->set(1.0f);
    std::vector<int> counts;
    for (int i = 1; i < argc; i++) counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty()) counts = {100, 1000};
    FrameSource* sixteen = new FrameSource;
    sixteen->setParent(ZuiNode::getRoot());
    MemorySource* floats = new MemorySource(W, H, 4, rampFrame<float>().data(), "RampFloat(2048,1556)");
    floats->setParent(ZuiNode::getRoot());

    std::printf("Paint node on a 2048x1556 frame, strokes of 200 points, brush %g pixels; ms per "
                "render (single runs, shared machine)\n",
                double(brush));
    double ourRate = 0;
    for (int strokes : counts)
        for (int bytes : {2, 4}) {
            ZuiIPlug* source = bytes == 2 ? sixteen->getOut() : floats->getOut();
            for (int workers : {1, 2, 8}) {
                ZuiThread::setMaxThread(workers);
                ZuiRetoucher* n = painting(source, strokes, 7);
                Consumer* c = new Consumer(n->getOut());
                const double cold = renderOnce(c);
                const long long samples = n->samplesPainted;
                std::printf("%5d strokes %-6s %d workers: cold %9.1f (%lld samples, %.2f M/s)",
                            strokes, bytes == 2 ? "16-bit" : "float", workers, cold, samples,
                            samples / cold / 1000);
                if (bytes == 2 && workers == 1) ourRate = samples / cold * 1000;
                // One more point, one more stroke.
                ZuiRStroke* last = n->getStroke(n->numStrokes() - 1);
                const ZuiIArray<float>& v = last->getKey(0)->values;
                last->addPointValues(last->numPoints(1), 1, v[v.getCount() - 3] + 3,
                                     v[v.getCount() - 2], 1, 0, 0, 0);
                n->pOut()->cacheId()->unset();
                const double point = renderOnce(c);
                std::mt19937 more(99);
                walk(n, more);
                n->pOut()->cacheId()->unset();
                const double stroke = renderOnce(c);
                std::printf("; one more point %.2f, one more stroke %.1f\n", point, stroke);
                delete c;
                delete n;
            }
            ZuiThread::setMaxThread(8);
            // The last stroke leaves a snapshot (as every snapshotInterval-th stroke does); a
            // stroke after it, then a step back over that stroke resumes from the snapshot,
            // against a full repaint of the same strokes.
            ZuiRetoucher* n = painting(source, strokes, 11, strokes - 1);
            n->getOutputCache()->force = 1;
            Consumer* c = new Consumer(n->getOut());
            n->bgnExec();
            renderOnce(c);
            n->endExec();
            std::mt19937 after(5);
            walk(n, after);
            n->pOut()->cacheId()->unset();
            renderOnce(c);
            delete n->strokes[unsigned(strokes)];
            n->strokes.removeByIndex(unsigned(strokes));
            n->identityCount = strokes;
            n->identityAnchor = -2;
            n->paintBuffer.deallocate();
            n->pOut()->cacheId()->unset();
            const long long before = n->samplesPainted;
            const double resumed = renderOnce(c);
            const long long resumedSamples = n->samplesPainted - before;
            delete c;
            delete n;
            ZuiRetoucher* full = painting(source, strokes, 11);
            Consumer* fc = new Consumer(full->getOut());
            const double repaint = renderOnce(fc);
            std::printf("%5d strokes %-6s 8 workers: step back resumed from a snapshot %.1f (%lld "
                        "samples) against a full repaint %.1f\n",
                        strokes, bytes == 2 ? "16-bit" : "float", resumed, resumedSamples, repaint);
            delete fc;
            delete full;
        }

    // Drawing over 100 finished strokes: each pointer move stores one point and the frame is
    // evaluated again, as an interactive view does.
    {
        ZuiThread::setMaxThread(1);
        ZuiRetoucher* n = painting(sixteen->getOut(), 100, 17);
        n->pOut()->time()->set(1.0f);
        Consumer* c = new Consumer(n->getOut());
        renderOnce(c);
        n->bgnStroke(500, 500, 1);
        renderOnce(c);
        const int moves = 200;
        const double t0 = now();
        for (int i = 1; i <= moves; i++) {
            n->movStroke(500.0f + 3 * i, 500.0f + (i % 7), 1);
            if (!c->render()) std::fprintf(stderr, "a render failed\n");
        }
        const double perPoint = (now() - t0) / moves;
        n->endStroke();
        std::printf("movStroke then a 16-bit frame over 100 strokes: %.2f ms per point (1 worker)\n",
                    perPoint);
        delete c;
        delete n;
    }

    // ImageMagick drawing as many anti-aliased circles of the brush's size on a 16-bit canvas,
    // the circles in -draw arguments of 1000 each (its security policy refuses MVG files).
    if (have("convert")) {
        const int circles = 20000;
        std::mt19937 random(3);
        std::vector<std::string> args = {"convert", "-size", "2048x1556", "xc:black", "-depth", "16",
                                         "-fill", "white"};
        std::vector<std::string> empty = args;
        for (int i = 0; i < circles; i += 1000) {
            std::string draw;
            for (int k = 0; k < 1000; k++) {
                const int x = int(random() % W), y = int(random() % H);
                draw += "circle " + std::to_string(x) + "," + std::to_string(y) + " " +
                        std::to_string(x + int(brush / 2)) + "," + std::to_string(y) + " ";
            }
            args.push_back("-draw");
            args.push_back(draw);
        }
        char dir[] = "/tmp/zupaintXXXXXX";
        if (mkdtemp(dir)) {
            args.push_back(std::string(dir) + "/out.miff");
            empty.push_back(std::string(dir) + "/empty.miff");
            const double t = run(args);
            const double base = run(empty);
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
            if (t > 0) {
                const double rate = circles / std::max(1e-3, t - std::max(0.0, base)) * 1000;
                std::printf("ImageMagick convert: %d circles in %.1f ms (net of an empty canvas, "
                            "%.1f ms): %.3f M circles/s; ours, 16-bit, one worker: %.3f M "
                            "samples/s (ratio %.1f)\n",
                            circles, t, base, rate / 1e6, ourRate / 1e6, ourRate / rate);
            } else {
                std::printf("ImageMagick convert failed\n");
            }
        }
    } else {
        std::printf("convert not installed: no ImageMagick figure\n");
    }
    return 0;
}
