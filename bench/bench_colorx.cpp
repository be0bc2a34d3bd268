// ColorX per-pixel expressions on a 2048x1556 RGBA frame:
//  1. in memory, at 8 bits and float, with one worker and with eight: "(r+g+b)/3" in the
//     three colour slots (a grey result) and "r*g" in red alone, net of the source's copy;
//  2. end to end: ten 2048x1556 16-bit RGBA TIFF frames read, run through the same
//     expressions and written by `orvx -exec`, next to ImageMagick `convert -fx` with the same
//     expressions on the same files (one thread and as many as ours).
// Figures are medians over the rounds, in milliseconds.
//
// Usage: bench_colorx [rounds [ours]] (default 5 rounds; the tools run at most three; "ours"
// runs no tool).
#include "ZuiColorX.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool tools = !(argc > 2 && std::strcmp(argv[2], "ours") == 0);
    BenchDocument bench;
    ZuiNode* top = bench.top;

    struct Expr {
        const char* name;
        const char *r, *g, *b;
    } exprs[] = {{"(r+g+b)/3", "(r+g+b)/3", "(r+g+b)/3", "(r+g+b)/3"}, {"r*g", "r*g", "g", "b"}};
    std::printf("ColorX on a %dx%d RGBA frame in memory, ms per frame net of the source (median "
                "of %d rounds); the machine is shared with other jobs\n",
                W, H, rounds);
    std::printf("%-12s %-6s %-8s %10s %12s\n", "expression", "depth", "workers", "ms",
                "vs 1 worker");
    for (const Expr& e : exprs)
        for (int bytes : {1, 4}) {
            MemorySource* s = bytes == 1
                                  ? new MemorySource(W, H, 1, rampFrame<uint8_t>().data(), "F1")
                                  : new MemorySource(W, H, 4, rampFrame<float>().data(), "F4");
            s->setParent(top);
            StripConsumer* src = new StripConsumer(s->getOut());
            StripConsumer* c = new StripConsumer(ColorX(s->getOut(), e.r, e.g, e.b, "a", "z"));
            double one = 0;
            for (int workers : {1, 8}) {
                ZuiThread::setMaxThread(workers);
                const double ms = netMs({src}, c, rounds);
                if (workers == 1) one = ms;
                std::printf("%-12s %-6s %-8d %10.1f %11.2fx\n", e.name, bytes == 1 ? "8" : "float",
                            workers, ms, one / ms);
            }
            delete c;
            delete src;
        }

    if (tools) {
        const std::vector<int> workers = {1, 8};
        printToolTimes("ColorX (r+g+b)/3 against convert -fx", workers,
                       timeWithTools("F = ColorX(In, \"(r+g+b)/3\", \"(r+g+b)/3\", \"(r+g+b)/3\");",
                                     {}, {"-channel", "RGB", "-fx", "(r+g+b)/3"}, workers, rounds));
        printToolTimes("ColorX r*g (red) against convert -fx", workers,
                       timeWithTools("F = ColorX(In, \"r*g\");", {},
                                     {"-channel", "R", "-fx", "r*g"}, workers, rounds));
    }
    return 0;
}
