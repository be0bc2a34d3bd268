// The lookups of the roto and colour plug-in, ColorMatch and CCorrect, on a 2048x1556 RGBA
// frame, every channel changed (shifts, gamma, contrast, gain and add):
//  - the build of one 16-bit table of red (65536 values through the transfer), a new setting
//    each round so that the table is new;
//  - the frame at 8 and 16 bits (a table read per channel and pixel, the tables cached) and
//    at float (the transfer on every value, a power per range), with one worker and with
//    eight, net of the in-memory source's own copy;
//  - beside oiiotool's --mulc, --addc and --powc on the same frame (the 16-bit frame of
//    frame_bench.h as an uncompressed TIFF, read and written by the tool), net of the same
//    command copying the frame, with 8 threads; the ratio is oiiotool's net time over ours
//    at 16 bits with eight workers.
// Figures are medians over the rounds, in milliseconds.
//
// Usage: bench_color_lookups [rounds] (default 5).
#include "ZuiColorMatch.h"
#include "ZuxColorCorrect.h"
#include "frame_bench.h"
#include "lookup_bench.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// A ColorMatch with every channel changed, its other settings the script's defaults.
ZuiLookup* colorMatch(ZuiNode* parent, ZuiIPlug* in) {
    ZuiColorMatch* n = new ZuiColorMatch;
    n->setParent(parent);
    n->getIn()->connect(in);
    const char* defaults[10] = {"0", "0", "0.5", "0.5", "1", "1", "1", "1", "1", "0"};
    std::vector<const char*> texts;
    for (const char* d : defaults) texts.insert(texts.end(), 4, d);
    texts.insert(texts.end(), {"0", "1"});
    setArguments(n, texts);
    for (int c = 0; c < 4; c++) {
        n->settingPlug(ZuiColorMatch::MidD, c)->set(0.55f + 0.02f * float(c));
        n->settingPlug(ZuiColorMatch::LowD, c)->set(0.03f);
        n->settingPlug(ZuiColorMatch::Gamma, c)->set(1.2f);
        n->settingPlug(ZuiColorMatch::Contrast, c)->set(1.1f);
    }
    return n;
}

// A CCorrect with every channel changed, its other settings the script's defaults.
ZuiLookup* cCorrect(ZuiNode* parent, ZuiIPlug* in) {
    ZuxColorCorrect* n = new ZuxColorCorrect;
    n->setParent(parent);
    n->getIn()->connect(in);
    std::vector<const char*> texts;
    for (int range = 0; range < 4; range++)
        for (const char* d : {"1", "1", "1", "0"}) texts.insert(texts.end(), 4, d);
    texts.insert(texts.end(), {"0", "1"});
    setArguments(n, texts);
    for (int c = 0; c < 4; c++) {
        n->controlPlug(ZuxColorCorrect::Overall, ZuxColorCorrect::Gain, c)->set(1.1f);
        n->controlPlug(ZuxColorCorrect::Overall, ZuxColorCorrect::Add, c)->set(0.02f);
        n->controlPlug(ZuxColorCorrect::Low, ZuxColorCorrect::Gamma, c)->set(1.3f);
        n->controlPlug(ZuxColorCorrect::High, ZuxColorCorrect::Gamma, c)->set(0.8f);
        n->controlPlug(ZuxColorCorrect::Mid, ZuxColorCorrect::Contrast, c)->set(1.2f);
    }
    return n;
}

struct Node {
    const char* name;
    std::function<ZuiLookup*(ZuiNode*, ZuiIPlug*)> make;
    ZuiPlug* (*tableSetting)(ZuiLookup*);
};

const void* framePixels(int bytes) {
    return bytes == 1   ? static_cast<const void*>(rampFrame<uint8_t>().data())
           : bytes == 2 ? static_cast<const void*>(rampFrame<uint16_t>().data())
                        : static_cast<const void*>(rampFrame<float>().data());
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    BenchDocument bench;
    ZuiNode* top = bench.top;
    std::printf("ColorMatch and CCorrect, every channel changed, %dx%d RGBA (median of %d "
                "rounds); the machine is shared with other jobs\n",
                W, H, rounds);
    const Node nodes[] = {
        {"ColorMatch", colorMatch,
         [](ZuiLookup* n) {
             return static_cast<ZuiColorMatch*>(n)->settingPlug(ZuiColorMatch::Add, 3);
         }},
        {"CCorrect", cCorrect,
         [](ZuiLookup* n) {
             return static_cast<ZuxColorCorrect*>(n)->controlPlug(ZuxColorCorrect::Overall,
                                                                 ZuxColorCorrect::Add, 3);
         }},
    };
    double ours16[2] = {0, 0};

    for (int k = 0; k < 2; k++) {
        const Node& node = nodes[k];
        // One 16-bit table of red, new each round.
        {
            MemorySource* s = new MemorySource(W, H, 2, framePixels(2), "LookupFrame2");
            s->setParent(top);
            ZuiLookup* n = node.make(top, s->getOut());
            const double build = redTableMs(
                n, rounds, [&](int r) { node.tableSetting(n)->set(0.001f * float(r + 1)); });
            if (build < 0) {
                std::fprintf(stderr, "%s: no table\n", node.name);
                return 1;
            }
            std::printf("\n%s: one 16-bit table of red %.2f ms (%.0f ns per value)\n", node.name,
                        build, build * 1e6 / 65536);
            delete n;
            delete s;
        }
        std::printf("%-8s %-8s %12s\n", "depth", "workers", "ms/frame");
        for (int bytes : {1, 2, 4}) {
            const std::string name = "LookupFrame" + std::to_string(bytes);
            MemorySource* s = new MemorySource(W, H, bytes, framePixels(bytes), name.c_str());
            s->setParent(top);
            ZuiLookup* n = node.make(top, s->getOut());
            StripConsumer* src = new StripConsumer(s->getOut());
            StripConsumer* c = new StripConsumer(n->getOut());
            for (int workers : {1, 8}) {
                ZuiThread::setMaxThread(workers);
                renderMs(c); // the tables
                const double t = netMs({src}, c, rounds);
                if (bytes == 2 && workers == 8) ours16[k] = t;
                std::printf("%-8s %-8d %12.2f\n", bytes == 4 ? "float" : std::to_string(bytes * 8).c_str(),
                            workers, t);
            }
            delete c;
            delete src;
            delete n;
            delete s;
        }
    }

    ToolScratch scratch;
    if (!have("oiiotool") || !scratch.make("zulookups")) {
        std::printf("\noiiotool not run\n");
        return 0;
    }
    std::vector<double> copy, op;
    for (int r = 0; r < rounds; r++) {
        copy.push_back(run({"oiiotool", "--threads", "8", scratch.in, "-d", "uint16",
                            "--compression", "none", "-o", scratch.oiioOut}));
        op.push_back(
            run({"oiiotool", "--threads", "8", scratch.in, "--mulc", "1.1", "--addc", "0.02",
                 "--powc", "0.8", "-d", "uint16", "--compression", "none", "-o", scratch.oiioOut}));
    }
    const double net = median(op) - median(copy);
    std::printf("\noiiotool --mulc --addc --powc on the 16-bit frame: %.1f ms, %.1f ms net of "
                "its copy (%.1f ms)\n",
                median(op), net, median(copy));
    for (int k = 0; k < 2; k++)
        std::printf("  %s at 16 bits, 8 workers: %.2f ms; oiiotool net / ours = %.1f\n",
                    nodes[k].name, ours16[k], net / ours16[k]);
    return 0;
}
