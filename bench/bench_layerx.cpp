// LayerX per-pixel expressions of two 2048x1556 RGBA frames:
//  1. in memory, at 8 bits and float, with one worker and with eight: "(r+r2)/2" in the three
//     colour slots and "r*g2" in red alone, net of the two sources' copies;
//  2. end to end: ten pairs of 2048x1556 16-bit RGBA TIFF frames read, combined and written by
//     `orvx -exec`, next to ImageMagick `convert A B -fx "(u+v)/2"` (and `-channel R -fx
//     "u*v.g"`) on the same files, with one thread and as many as ours.
// Figures are medians over the rounds, in milliseconds.
//
// Usage: bench_layerx [rounds [ours]] (default 5 rounds; the tools run at most three; "ours"
// runs no tool).
#include "ZuiLayerX.h"
#include "frame_bench.h"

namespace {

template <class T> const std::vector<T>& layerFrame(int which) {
    static std::vector<T> px[2];
    std::vector<T>& v = px[which];
    if (v.empty())
        v = unitFrame<T>(W, H, [which](int x, int y, float* f) {
            f[0] = 1.0f;
            f[1] = float((x * 13 + y * (which + 1)) % 2048) / 2047.0f;
            f[2] = float(y) / float(H);
            f[3] = float(which ? W - x : x) / float(W);
        });
    return v;
}

// Ten frame pairs through orvx and convert -fx; ms for the ten pairs per worker count.
std::vector<ToolTimes> timePairs(const std::string& body, const std::vector<std::string>& fx,
                                 const std::vector<int>& workers, int rounds) {
    std::vector<ToolTimes> result;
    char dirTemplate[] = "/tmp/zulayerxbenchXXXXXX";
    if (!mkdtemp(dirTemplate)) return result;
    const std::string dir = dirTemplate;
    const std::string orvx = std::string(ZU_IMAGE_INCLUDE_DIR) + "/../bin/orvx";
    const int frames = 10;
    for (int f = 1; f <= frames; f++) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, "/a.%04d.tif", f);
        std::snprintf(b, sizeof b, "/b.%04d.tif", f);
        if (!writeTiff(dir + a) || !writeTiff(dir + b, layerFrame<uint16_t>(1))) return result;
    }
    const std::string script = dir + "/layer.orv";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fprintf(f,
                     "In = FileIn(\"%s/a.#.tif\");\nIn2 = FileIn(\"%s/b.#.tif\");\n%s\n"
                     "Out = FileOut(F, \"%s/out.#.tif\", \"Auto\", \"None\");\n",
                     dir.c_str(), dir.c_str(), body.c_str(), dir.c_str());
        std::fclose(f);
    }
    const bool magick = have("convert");
    std::vector<std::vector<double>> ours(workers.size()), theirs(workers.size());
    for (int round = 0; round < std::min(rounds, 3); round++)
        for (size_t w = 0; w < workers.size(); w++) {
            const std::string n = std::to_string(workers[w]);
            ours[w].push_back(run({orvx, "-exec", script, "-t", "1-10", "-cpus", n}));
            if (!magick) continue;
            double t = 0;
            for (int f = 1; f <= frames && t >= 0; f++) {
                char a[32], b[32], o[32];
                std::snprintf(a, sizeof a, "/a.%04d.tif", f);
                std::snprintf(b, sizeof b, "/b.%04d.tif", f);
                std::snprintf(o, sizeof o, "/tool.%04d.tif", f);
                std::vector<std::string> args = {"convert", "-limit", "thread",
                                                 n,         dir + a,  dir + b};
                args.insert(args.end(), fx.begin(), fx.end());
                args.insert(args.end(), {"-compress", "None", dir + o});
                const double one = run(args);
                t = one < 0 ? -1 : t + one;
            }
            theirs[w].push_back(t);
        }
    for (size_t w = 0; w < workers.size(); w++)
        result.push_back({median(ours[w]), -1, magick ? median(theirs[w]) : -1});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool tools = !(argc > 2 && std::strcmp(argv[2], "ours") == 0);
    BenchDocument bench;
    ZuiNode* top = bench.top;

    struct Expr {
        const char* name;
        const char *r, *g, *b;
    } exprs[] = {{"(r+r2)/2", "(r+r2)/2", "(g+g2)/2", "(b+b2)/2"}, {"r*g2", "r*g2", "g", "b"}};
    std::printf("LayerX of two %dx%d RGBA frames in memory, ms per frame net of the sources "
                "(median of %d rounds); the machine is shared with other jobs\n",
                W, H, rounds);
    std::printf("%-10s %-6s %-8s %10s %12s\n", "expression", "depth", "workers", "ms",
                "vs 1 worker");
    for (const Expr& e : exprs)
        for (int bytes : {1, 4}) {
            MemorySource *s1, *s2;
            if (bytes == 1) {
                s1 = new MemorySource(W, H, 1, layerFrame<uint8_t>(0).data(), "A1");
                s2 = new MemorySource(W, H, 1, layerFrame<uint8_t>(1).data(), "B1");
            } else {
                s1 = new MemorySource(W, H, 4, layerFrame<float>(0).data(), "A4");
                s2 = new MemorySource(W, H, 4, layerFrame<float>(1).data(), "B4");
            }
            s1->setParent(top);
            s2->setParent(top);
            StripConsumer* src1 = new StripConsumer(s1->getOut());
            StripConsumer* src2 = new StripConsumer(s2->getOut());
            StripConsumer* c =
                new StripConsumer(LayerX(s1->getOut(), s2->getOut(), e.r, e.g, e.b, "a", "z"));
            double one = 0;
            for (int workers : {1, 8}) {
                ZuiThread::setMaxThread(workers);
                const double ms = netMs({src1, src2}, c, rounds);
                if (workers == 1) one = ms;
                std::printf("%-10s %-6s %-8d %10.1f %11.2fx\n", e.name, bytes == 1 ? "8" : "float",
                            workers, ms, one / ms);
            }
            delete c;
            delete src1;
            delete src2;
        }
    std::fflush(stdout);

    if (tools) {
        const std::vector<int> workers = {1, 8};
        printToolTimes("LayerX (r+r2)/2 against convert A B -fx \"(u+v)/2\" (oiiotool not run)",
                       workers,
                       timePairs("F = LayerX(In, In2, \"(r+r2)/2\", \"(g+g2)/2\", \"(b+b2)/2\");",
                                 {"-fx", "(u+v)/2"}, workers, rounds));
        printToolTimes("LayerX r*g2 (red) against convert A B -channel R -fx \"u*v.g\"", workers,
                       timePairs("F = LayerX(In, In2, \"r*g2\");",
                                 {"-channel", "R", "-fx", "u*v.g"}, workers, rounds));
    }
    return 0;
}
