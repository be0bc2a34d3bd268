// Filling shapes with the rasteriser into a 2048x1556 8-bit RGBA image: a star polygon of
// 2000 vertices and a closed outline of 500 cubic Bezier segments, next to ImageMagick's
// `convert -draw "polygon ..."` and `-draw "path ..."` of the same shapes in the same run.
//
// Ours draws in-process into memory through a context and a memory surface, on one thread.
// convert makes a transparent canvas, draws and writes raw RGBA; it is also timed making and
// writing the canvas without drawing, and its time less that is reported as well. Figures are
// medians over the rounds, and per covered pixel (pixels that end with any coverage).
//
// Usage: bench_raster [rounds [ours]] (default 7 rounds; "ours" runs no tool).
#include "frame_bench.h"
#include "text_bench.h"

#include <cmath>
#include <sstream>

namespace {

struct Shape {
    const char* name;
    int type; // XGL_POLYGON or XGL_BEZIER
    std::vector<float> xy;
    std::string draw; // the same shape for convert -draw
};

Shape star() {
    Shape s{"star 2000", XGL_POLYGON, {}, "polygon"};
    std::ostringstream d;
    d << "polygon";
    for (int i = 0; i < 2000; i++) {
        double a = 2 * M_PI * i / 2000, r = i % 2 ? 420 : 740;
        float x = float(1024 + r * std::cos(a)), y = float(778 + r * std::sin(a));
        s.xy.push_back(x);
        s.xy.push_back(y);
        d << ' ' << x << ',' << (H - y); // convert's rows run down
    }
    s.draw = d.str();
    return s;
}

Shape bezier() {
    Shape s{"bezier 500", XGL_BEZIER, {}, ""};
    std::ostringstream d;
    const int n = 500;
    // A wobbly ring: end points on a radius that swings, control points along the tangents.
    auto at = [](double a, float* p) {
        double r = 600 + 120 * std::sin(7 * a);
        p[0] = float(1024 + r * std::cos(a));
        p[1] = float(778 + 0.95 * r * std::sin(a));
    };
    float p0[2], p1[2], p2[2], p3[2];
    at(0, p0);
    s.xy = {p0[0], p0[1]};
    d << "path 'M " << p0[0] << ',' << (H - p0[1]);
    for (int i = 0; i < n; i++) {
        double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n;
        at(a0 + (a1 - a0) / 3 + 0.02, p1);
        at(a1 - (a1 - a0) / 3 - 0.02, p2);
        at(a1, p3);
        for (float* p : {p1, p2, p3}) s.xy.push_back(p[0]), s.xy.push_back(p[1]);
        d << " C " << p1[0] << ',' << (H - p1[1]) << ' ' << p2[0] << ',' << (H - p2[1]) << ' '
          << p3[0] << ',' << (H - p3[1]);
    }
    d << " Z'";
    s.draw = d.str();
    return s;
}

// One fill of the shape into the image, ms; the covered pixels.
double fill(const Shape& s, std::vector<uint8_t>& px, long& covered) {
    const double t = drawIntoMs(px, W, H, [&](ZuiGLContext& c) {
        c.xglColor4f(1, 1, 1, 1);
        c.xglBegin(s.type);
        for (size_t i = 0; i + 1 < s.xy.size(); i += 2) c.xglVertex2f(s.xy[i], s.xy[i + 1]);
        c.xglEnd();
    });
    covered = 0;
    for (size_t i = 0; i < px.size(); i += 4) covered += px[i] != 0;
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const bool magick = !(argc > 2 && std::strcmp(argv[2], "ours") == 0) && have("convert");
    ToolScratch scratch;
    if (!scratch.make("zuraster")) return 1;
    const std::string out = "rgba:" + scratch.dir + "/out.rgba";
    const std::string size = std::to_string(W) + "x" + std::to_string(H);
    const std::vector<std::string> canvas = {"convert", "-size", size, "xc:none", "-fill",
                                             "white", "-depth", "8"};

    const Shape shapes[] = {star(), bezier()};
    std::vector<uint8_t> px(size_t(W) * H * 4);
    std::vector<double> ours[2], theirs[2], blank;
    long covered[2] = {0, 0};
    for (int round = 0; round < rounds; round++) {
        if (magick) {
            std::vector<std::string> a = canvas;
            a.push_back(out);
            blank.push_back(run(a));
        }
        for (int k = 0; k < 2; k++) {
            ours[k].push_back(fill(shapes[k], px, covered[k]));
            if (magick) {
                std::vector<std::string> a = canvas;
                a.push_back("-draw");
                a.push_back(shapes[k].draw);
                a.push_back(out);
                theirs[k].push_back(run(a));
            }
        }
    }

    const double b = median(blank);
    std::printf("2048x1556 8-bit RGBA, one thread, medians of %d rounds, ms. convert: wall time "
                "of the command; 'net' less the same command without -draw (%.0f ms).\n",
                rounds, b);
    std::printf("%-11s | %9s %8s %10s | %8s %8s %10s | %8s\n", "shape", "covered", "ours",
                "ns/pixel", "convert", "net", "ns/pixel", "net/ours");
    for (int k = 0; k < 2; k++) {
        const double o = median(ours[k]), t = median(theirs[k]);
        const double n = double(std::max(covered[k], 1L));
        std::printf("%-11s | %9ld %8.2f %10.2f | %8.1f %8.1f %10.2f | %8.2f\n", shapes[k].name,
                    covered[k], o, o * 1e6 / n, t, t - b, (t - b) * 1e6 / n, (t - b) / o);
    }
    return 0;
}
