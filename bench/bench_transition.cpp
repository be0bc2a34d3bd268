// A dissolve of two 2048x1556 16-bit RGBA clips through Transition (its mixer branch shown,
// the Dissolve's percentage following the transition's position) against Mix of the same
// two frames alone, with one worker and with eight. In-memory sources serve the frames (clips
// without ends, so the dissolve is shown at every time); a consumer pulls each result whole in
// strips of its best height. Configurations run in turn, round after round; the figures are
// medians, in milliseconds per frame; the sources take a new identity before each round's
// renders, so both compute.
//
// Usage: bench_transition [rounds] (default 7).
#include "ZuiMix.h"
#include "ZuiTransition.h"
#include "frame_bench.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" ZuiIPlug* Transition(int count, ...);

namespace {

// The frame as a clip open at both ends, under an identity that each new generation
// changes, so that no image cache serves a render twice.
class ClipFrame : public MemorySource {
public:
    ClipFrame(const uint16_t* pixels, const char* name)
        : MemorySource(W, H, 2, pixels, name), m_tag(name) {}
    void nextGeneration() {
        m_generation++;
        m_out->cacheId()->unset();
    }
    int eval(ZuiPlug* p) override {
        if (p == m_out->timeRange()) {
            p->set(static_cast<void*>(&m_range));
            return ZuiFx::eval(p);
        }
        if (p == m_out->cacheId()) {
            p->set(makeIdentity("%s(%d)", m_tag, m_generation));
            return ZuiFx::eval(p);
        }
        return MemorySource::eval(p);
    }

private:
    ZuiTimeRange m_range;
    const char* m_tag;
    int m_generation = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    BenchDocument bench;
    static std::vector<uint16_t> second = frame();
    std::reverse(second.begin(), second.end());
    ClipFrame* a = new ClipFrame(frame().data(), "ClipA");
    ClipFrame* b = new ClipFrame(second.data(), "ClipB");
    a->setParent(ZuiNode::getRoot());
    b->setParent(ZuiNode::getRoot());
    ZuiIPlug* t = Transition(5, a->getOut(), b->getOut(), "0", "dissolve", "0");
    ZuiIPlug* m = ZuiFx::create<ZuiMix>({a->getOut(), b->getOut()}, {"0", "50", "rgba"});
    static_cast<ZuiTransition*>(t->getOwner())->getPlug(ZuiName("mixPercent"))->set(50.0f);
    Consumer* ct = new Consumer(t);
    Consumer* cm = new Consumer(m);
    std::vector<double> times[2][2];
    for (int r = 0; r <= rounds; r++)
        for (int w = 0; w < 2; w++) {
            ZuiThread::setMaxThread(w == 0 ? 1 : 8);
            // As a render's pass starts: the frame's time, then the branch it shows.
            t->time()->set(1.0f);
            t->getOwner()->bgnExec();
            if (!ct->render() || !cm->render()) {
                std::fprintf(stderr, "a render failed (%s)\n", ct->render() ? "Mix" : "Transition");
                return 1;
            }
            a->nextGeneration();
            b->nextGeneration();
            t->getOwner()->bgnExec();
            const double tt = renderMs(ct);
            const double tm = renderMs(cm);
            if (r == 0) continue;
            times[w][0].push_back(tt);
            times[w][1].push_back(tm);
        }
    std::printf("A dissolve of two 2048x1556 16-bit RGBA frames (median of %d)\n", rounds);
    for (int w = 0; w < 2; w++)
        std::printf("  %d worker%s: Transition %8.2f ms, Mix alone %8.2f ms (%.2fx)\n",
                    w == 0 ? 1 : 8, w == 0 ? " " : "s", median(times[w][0]), median(times[w][1]),
                    median(times[w][0]) / median(times[w][1]));
    delete ct;
    delete cm;
    return 0;
}
