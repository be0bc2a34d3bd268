// RotoShape: 10 feathered shapes of 50 vertices on a 2048x1556 image, still and moving (blur
// amount 1 over 100 pixels of pan), with one worker and with eight, next to ImageMagick's
// `convert -draw "path ..."` fill of the same ten cubic paths (no feather) in the same run.
// Our node is pulled whole in strips of its best height; convert makes a canvas, fills and
// writes raw grey, and is also timed without the fills. Medians over the rounds.
//
// Usage: bench_roto [rounds [ours]] (default 5 rounds; "ours" runs no tool).
#include "ZuiGlobals.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"
#include "frame_bench.h"
#include "roto_bench.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace {

ZuitpRotoShape* makeRoto(const char* pan, float blur) {
    ZuitpRotoShape* r = new ZuitpRotoShape;
    r->setParent(ZuiNode::getRoot());
    r->getWidth()->set(2048);
    r->getHeight()->set(1556);
    r->getBytes()->set(1);
    r->getXPan()->set(pan);
    for (ZuiPlug* p : {r->getYPan(), r->getAngle()}) p->set(0.0f);
    for (ZuiPlug* p : {r->getAspectRatio(), r->getXScale(), r->getYScale()}) p->set(1.0f);
    r->getXCenter()->set(1024.0f);
    r->getYCenter()->set(778.0f);
    r->getMotionBlur()->set(blur);
    r->getShutterTiming()->set(1.0f);
    r->getSettings()->cacheMode()->set(0); // every render draws
    // The soft edge 12% out.
    for (int s = 0; s < 10; s++) addWavyShape(r, 250 + 380 * (s % 5), 450 + 650 * (s / 5), 50, 160, 25, 1.0, 1.12);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool magick = !(argc > 2 && std::strcmp(argv[2], "ours") == 0) && have("convert");
    BenchDocument document;
    for (const char* name : {"script.motionBlur", "script.shutterTiming"})
        ZuiGlobals::ref(ZuiName(name), ZuiPlug::FloatType, 1)->set(1.0f);
    struct Config {
        const char* name;
        const char* pan;
        float blur;
    } configs[] = {{"still", "0", 0}, {"moving", ":time*100", 1}};
    std::printf("10 feathered RotoShapes of 50 vertices on 2048x1556, medians of %d rounds, ms "
                "(machine shared).\n",
                rounds);
    double still = 0;
    for (const Config& c : configs) {
        ZuitpRotoShape* r = makeRoto(c.pan, c.blur);
        ZuiIPlug* out = r->getOut();
        out->getCacheId();
        const double one = medianRenderMs(out, 1, rounds), eight = medianRenderMs(out, 8, rounds);
        if (still == 0) still = one;
        std::printf("%-8s (%2u samples) | x1 %8.2f | x8 %8.2f\n", c.name, r->getSampleCount(), one,
                    eight);
    }
    if (magick) {
        ZuitpRotoShape* r = makeRoto("0", 0);
        r->getResult()->getCacheId();
        std::ostringstream path;
        for (int s = 0; s < r->getNbShapes(); s++) {
            const int n = r->getNbVertices(s);
            for (int i = 0; i < n; i++) {
                const ZuitpVertex::VData a = *r->getVertex(unsigned(i), s)->getCvs(0);
                const ZuitpVertex::VData b = *r->getVertex(unsigned(i + 1), s)->getCvs(0);
                if (i == 0) path << "M " << a.f[0] - 0.5 << "," << H - a.f[1] - 0.5 << " ";
                path << "C " << a.f[4] - 0.5 << "," << H - a.f[5] - 0.5 << " " << b.f[2] - 0.5 << ","
                     << H - b.f[3] - 0.5 << " " << b.f[0] - 0.5 << "," << H - b.f[1] - 0.5 << " ";
            }
            path << "Z ";
        }
        ToolScratch scratch;
        if (!scratch.make("zuroto")) return 1;
        const std::string dst = "gray:" + scratch.dir + "/out.gray";
        std::vector<double> fill, blank;
        for (int k = 0; k < rounds; k++) {
            blank.push_back(run({"convert", "-size", "2048x1556", "xc:black", "-depth", "8", dst}));
            fill.push_back(run({"convert", "-size", "2048x1556", "xc:black", "-fill", "white",
                                "-draw", "path '" + path.str() + "'", "-depth", "8", dst}));
        }
        const double net = median(fill) - median(blank);
        std::printf("convert fill: %.1f ms, %.1f ms net of the canvas alone (%.0f ms); net / "
                    "ours (still, x1) %.2f\n",
                    median(fill), net, median(blank), net / still);
    }
    return 0;
}
