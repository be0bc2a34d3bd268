// How the frame operators scale over workers, on a 2048x1556 16-bit RGBA frame (a 2K film
// frame) held in memory: ApplyFilter with a gaussian of sigma 10, Blur "72","72" (both axes),
// Resize to half and to double size, a bilinear rotation by 30 degrees (the warp of Rotate),
// Bytes from float to 8-bit (the same picture served as floats), and the mirrors Flip and
// Flop, each rendered whole with 1, 2, 4 and 8 workers (or the counts given), next to
// `vips gaussblur 10` with as many threads as the most workers.
//
// Our operators run in-process: an in-memory source node of each case's own (so that no
// fan-out comes between) feeds them and a consumer pulls the whole output in strips of its
// best height. The source copies its rows over the workers; the sources alone are timed too
// and each case is also reported less its source's copy ("net"). vips reads the frame from an
// uncompressed 16-bit TIFF and writes its native format, so it is timed copying the frame as
// well and its time less that copy is reported beside ApplyFilter. ApplyFilter's gaussian,
// exp(-2.25 x^2) over |x| < 1.5, has sigma 1 / sqrt(4.5) at scale 1, so scale 10 sqrt(4.5)
// gives sigma 10; vips is run with its default cut (--min-ampl 0.2) and with the cut of our
// kernel (exp(-2.25 * 1.5^2), the same window), so that the second does the same work. Every
// configuration runs in turn, round after round, so that the load of a shared machine falls
// on all of them alike; the figures are medians over the rounds, in milliseconds per frame.
//
// Usage: bench_workers [rounds [counts [ours|all [case]]]] (default 5 rounds, counts 1,2,4,8;
// "ours" runs no tool; a case's first word, such as Resize, runs those cases and the
// sources alone). Tools that are not installed are skipped.
#include "ZuiApplyFilter.h"
#include "ZuiBytes.h"
#include "ZuiBlur.h"
#include "ZuiFlip.h"
#include "ZuiFlop.h"
#include "ZuiMoveMove2D.h"
#include "ZuiResize.h"
#include "frame_bench.h"

#include <cmath>
#include <sstream>
#include <sys/resource.h>

namespace {

// The frame as floats in its own units.
const std::vector<float>& floatFrame() {
    static std::vector<float> px = [] {
        std::vector<float> v(frame().size());
        for (size_t i = 0; i < v.size(); i++) v[i] = float(frame()[i]) / 65535.0f;
        return v;
    }();
    return px;
}

struct Case {
    std::string name;
    int source; // 0 the 16-bit frame, 1 the float frame
    MemorySource* input = nullptr;
    StripConsumer* consumer = nullptr;
    ZuiNode* node = nullptr;                // the operator, null for a source alone
    std::vector<std::vector<double>> times; // per worker count
    std::vector<std::vector<double>> cpu;   // processor time of every thread, per count
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> counts;
    {
        std::stringstream list(argc > 2 ? argv[2] : "1,2,4,8");
        std::string item;
        while (std::getline(list, item, ','))
            if (std::atoi(item.c_str()) > 0) counts.push_back(std::atoi(item.c_str()));
        if (counts.empty()) counts = {1, 2, 4, 8};
    }
    const std::string only = argc > 4 ? argv[4] : "";
    const bool vips = !(argc > 3 && std::strcmp(argv[3], "ours") == 0) &&
                      (only.empty() || only == "ApplyFilter") && have("vips");
    const int most = *std::max_element(counts.begin(), counts.end());
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiThread::setOnlineProcessors(std::max(most, 1));
    ZuiThread::setMaxThread(most);
    ZuiThread::m_nproc();

    char dir[] = "/tmp/zuworkersXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string in = std::string(dir) + "/frame.tif";
    const std::string vipsOut = std::string(dir) + "/out.v";
    if (vips && !writeTiff(in)) return 1;

    auto newSource = [](int source) -> MemorySource* {
        if (source == 0) return new FrameSource;
        return new MemorySource(W, H, 4, floatFrame().data(), "FloatFrameSource(2048,1556)");
    };
    std::vector<Case> cases;
    // A case: the operator `make` builds on a source of its own.
    auto add = [&](const char* name, int source, ZuiIPlug* (*make)(ZuiPlug*)) {
        if (cases.size() >= 2 && !only.empty() &&
            std::string(name).compare(0, only.size(), only) != 0)
            return;
        Case c;
        c.name = name;
        c.source = source;
        c.input = newSource(source);
        ZuiIPlug* out = make ? make(c.input->getOut()) : c.input->getOut();
        c.consumer = new StripConsumer(out);
        if (make) c.node = out->getOwner();
        c.times.resize(counts.size());
        c.cpu.resize(counts.size());
        cases.push_back(c);
    };
    add("16-bit source", 0, nullptr);
    add("float source", 1, nullptr);
    add("ApplyFilter gauss sigma 10", 0, [](ZuiPlug* in) {
        // Sigma 10: scale 10 sqrt(4.5).
        return ApplyFilter(in, "gauss", "gauss", "21.2132", "21.2132", "0");
    });
    add("Blur 72,72", 0,
        [](ZuiPlug* in) { return Blur(in, "72", "72", "1", "gauss", "gauss", "rgba"); });
    add("Resize to half", 0, [](ZuiPlug* in) { return Resize(in, "1024", "778", "default", "0"); });
    add("Resize to double", 0,
        [](ZuiPlug* in) { return Resize(in, "4096", "3112", "default", "0"); });
    add("Bytes float to 8-bit", 1, [](ZuiPlug* in) { return Bytes(in, "1"); });
    add("Rotate 30", 0, [](ZuiPlug* in) -> ZuiIPlug* {
        // The warp that Rotate builds inside, about the frame's centre, bilinear.
        ZuiMoveMove2D* r = new ZuiMoveMove2D;
        r->getIn()->connect(in);
        r->getXCenter()->set(float(W) / 2);
        r->getYCenter()->set(float(H) / 2);
        r->getAngle()->set(30.0f);
        r->getSettings()->quality()->set(1);
        return r->getOut();
    });
    add("Flip", 0, [](ZuiPlug* in) { return Flip(in); });
    add("Flop", 0, [](ZuiPlug* in) { return Flop(in); });

    // [count] vips gaussblur with the default cut, with our kernel's cut, copying the frame.
    std::vector<double> vipsTimes[3];
    const std::string threads = "VIPS_CONCURRENCY=" + std::to_string(most);
    const std::string ourCut = std::to_string(std::exp(-2.25 * 1.5 * 1.5));
    for (Case& c : cases) c.consumer->render(); // set-up, tables and buffers, untimed
    for (int round = 0; round < rounds; round++) {
        for (size_t k = 0; k < counts.size(); k++)
            for (Case& c : cases) {
                ZuiThread::setMaxThread(counts[k]);
                const double t0 = now(), p0 = processorMs();
                if (!c.consumer->render())
                    std::fprintf(stderr, "%s with %d workers failed\n", c.name.c_str(), counts[k]);
                c.times[k].push_back(now() - t0);
                c.cpu[k].push_back(processorMs() - p0);
            }
        if (vips) {
            vipsTimes[0].push_back(run({"vips", "gaussblur", in, vipsOut, "10"}, {threads}));
            vipsTimes[1].push_back(
                run({"vips", "gaussblur", in, vipsOut, "10", "--min-ampl", ourCut}, {threads}));
            vipsTimes[2].push_back(run({"vips", "copy", in, vipsOut}, {threads}));
        }
    }

    std::printf("2048x1556 RGBA frame in memory, medians of %d rounds, ms per frame; speed-up "
                "over the first count in brackets; net: less the source's copy; cpu: processor "
                "time of all the process's threads (its rise over the first count is what the "
                "workers spent waiting and sharing out).\n",
                rounds);
    std::printf("%-27s", "workers");
    for (int n : counts) std::printf(" | %16d", n);
    std::printf("\n");
    for (const Case& c : cases) {
        const double src = median(cases[size_t(c.source)].times[0]);
        const bool isSource = &c == &cases[0] || &c == &cases[1];
        for (int net = 0; net < (isSource ? 1 : 2); net++) {
            std::printf("%-27s", net ? "  net" : c.name.c_str());
            const double base = median(c.times[0]) - (net ? src : 0);
            for (size_t k = 0; k < counts.size(); k++) {
                const double t =
                    median(c.times[k]) - (net ? median(cases[size_t(c.source)].times[k]) : 0);
                std::printf(" | %8.1f (%4.2fx)", t, base / t);
            }
            std::printf("\n");
        }
        std::printf("%-27s", "  cpu");
        for (size_t k = 0; k < counts.size(); k++) std::printf(" | %16.1f", median(c.cpu[k]));
        std::printf("\n");
    }
    if (vips) {
        const double copy = median(vipsTimes[2]);
        const double ours = median(cases[2].times.back()); // ApplyFilter's
        std::printf("\nvips with %d threads (VIPS_CONCURRENCY), wall time of the command, ms; net: "
                    "less `vips copy` of the frame (%.1f ms):\n",
                    most, copy);
        const char* what[2] = {"vips gaussblur 10", "vips gaussblur 10 at our cut"};
        for (int i = 0; i < 2; i++) {
            const double v = median(vipsTimes[i]);
            std::printf("%-30s %8.1f, net %8.1f; ApplyFilter with %d workers %8.1f (vips net / "
                        "ours %.2f)\n",
                        what[i], v, v - copy, most, ours, (v - copy) / ours);
        }
    }
    for (Case& c : cases) {
        delete c.consumer;
        delete c.node;
        delete c.input;
    }
    unlink(in.c_str());
    unlink(vipsOut.c_str());
    rmdir(dir);
    return 0;
}
