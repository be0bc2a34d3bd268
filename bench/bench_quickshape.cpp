// QuickShape: a 100-vertex shape filled on a 2048x1556 image with 1, 32 and 64 motion-blur
// samples (8-bit for 1 and 32, float for 64), with one worker and with eight, next to
// ImageMagick's `convert -draw "path ..."` fill of the same cubic path (one sample) in the
// same run. Our node is pulled whole in strips of its best height; convert makes a canvas,
// fills and writes raw grey, and is also timed without the fill. Medians over the rounds.
//
// Usage: bench_quickshape [rounds [ours]] (default 5 rounds; "ours" runs no tool).
#include "ZuiQuickShape.h"
#include "frame_bench.h"

#include <cmath>
#include <sstream>

namespace {

// The creator's texts: settings, flags 0, and 100 vertices on a wobbly ring.
std::vector<std::string> shapeTexts(const char* bytes, const char* pan, const char* blur) {
    std::vector<std::string> t = {"2048", "1556", bytes, pan, "0", "0", "1", "1", "1",
                                  "1024", "778", blur, "0.5", "0", "0"};
    for (int i = 0; i < 100; i++) {
        const double a = 2 * M_PI * i / 100, r = 600 + 90 * std::sin(9 * a);
        char x[32], y[32];
        std::snprintf(x, sizeof x, "%.3f", 1024 + r * std::cos(a));
        std::snprintf(y, sizeof y, "%.3f", 778 + 0.95 * r * std::sin(a));
        for (const char* v : std::initializer_list<const char*>{x, y, "1", "0", "1", "0", "1", "1"})
            t.push_back(v);
    }
    return t;
}

ZuiIPlug* makeShape(const std::vector<std::string>& t) {
    // As the creator does with its texts.
    std::vector<const char*> p;
    for (const std::string& s : t) p.push_back(s.c_str());
    ZuiQuickShape* q = new ZuiQuickShape;
    q->setParent(ZuiNode::getRoot());
    ZuiPlug* const settings[14] = {q->getWidth(), q->getHeight(), q->getBytes(), q->getXPan(),
                                   q->getYPan(), q->getAngle(), q->getAspectRatio(), q->getXScale(),
                                   q->getYScale(), q->getXCenter(), q->getYCenter(),
                                   q->getMotionBlur(), q->getShutterTiming(), q->getShutterOffset()};
    for (int i = 0; i < 14; i++) settings[i]->set(p[size_t(i)]);
    q->setPackedState(0);
    // Every render draws: the node's image cache is passed through.
    q->getSettings()->cacheMode()->set(0);
    for (size_t v = 0; 15 + 8 * v + 8 <= p.size(); v++) q->createVertex(unsigned(v), &p[15 + 8 * v]);
    return q->getPublicOut();
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool magick = !(argc > 2 && std::strcmp(argv[2], "ours") == 0) && have("convert");
    BenchDocument document;
    struct Config {
        const char* name;
        const char* bytes;
        const char* pan;
        const char* blur;
    } configs[] = {{"1 sample, 8-bit", "1", "0", "0"},
                   {"32 samples, 8-bit", "1", "(time-1)*48", "10"},
                   {"64 samples, float", "4", "(time-1)*48", "50"}};
    std::printf("A 100-vertex QuickShape on 2048x1556, medians of %d rounds, ms (machine shared).\n",
                rounds);
    double oneSample = 0;
    for (const Config& c : configs) {
        ZuiIPlug* out = makeShape(shapeTexts(c.bytes, c.pan, c.blur));
        out->getCacheId();
        const unsigned samples = static_cast<ZuiQuickShape*>(out->getOwner())->getSampleCount();
        const double one = medianRenderMs(out, 1, rounds), eight = medianRenderMs(out, 8, rounds);
        if (oneSample == 0) oneSample = one;
        std::printf("%-18s (%2u samples) | x1 %8.2f | x8 %8.2f\n", c.name, samples, one, eight);
    }
    if (magick) {
        // The same path in convert's rows (down) and pixel centres (whole coordinates).
        std::vector<std::string> t = shapeTexts("1", "0", "0");
        ZuiIPlug* out = makeShape(t);
        ZuiQuickShape* q = static_cast<ZuiQuickShape*>(out->getOwner());
        std::ostringstream path;
        const unsigned n = q->getNbVertices();
        for (unsigned i = 0; i < n; i++) {
            const ZuiQSVertex::VData& a = q->getVertex(i)->getCvs();
            const ZuiQSVertex::VData& b = q->getVertex(i)->getNext()->getCvs();
            if (i == 0) path << "M " << a.px - 0.5 << "," << H - a.py - 0.5 << " ";
            path << "C " << a.rcx - 0.5 << "," << H - a.rcy - 0.5 << " " << b.lcx - 0.5 << ","
                 << H - b.lcy - 0.5 << " " << b.px - 0.5 << "," << H - b.py - 0.5 << " ";
        }
        path << "Z";
        ToolScratch scratch;
        if (!scratch.make("zuqs")) return 1;
        const std::string dst = "gray:" + scratch.dir + "/out.gray";
        std::vector<double> fill, blank;
        for (int r = 0; r < rounds; r++) {
            blank.push_back(run({"convert", "-size", "2048x1556", "xc:black", "-depth", "8", dst}));
            fill.push_back(run({"convert", "-size", "2048x1556", "xc:black", "-fill", "white",
                                "-draw", "path '" + path.str() + "'", "-depth", "8", dst}));
        }
        const double net = median(fill) - median(blank);
        std::printf("convert fill: %.1f ms, %.1f ms net of the canvas alone (%.0f ms); net / "
                    "ours (1 sample, x1) %.2f\n",
                    median(fill), net, median(blank), net / oneSample);
    }
    return 0;
}
