// The Keylight node's band render over the workers: with two workers a 100-row strip makes
// two 50-row renders on the one kit handle at once, and 1 and 8 workers give the same pixels.
#include "ZuxKeylight.h"
#include "script_kit.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

struct BandTrace {
    std::mutex lock;
    std::vector<std::string> renders;
    static void add(void* context, const char* line) {
        BandTrace& t = *static_cast<BandTrace*>(context);
        if (std::string(line).rfind("render ", 0) != 0) return;
        std::lock_guard<std::mutex> hold(t.lock);
        t.renders.push_back(line);
    }
};

class KeylightThreadTest : public ScriptFxTest {};

TEST_F(KeylightThreadTest, BandsOverTheWorkers) {
    GenParams g;
    g.width = 24;
    g.height = 100;
    g.bytes = 2;
    g.dod = ZuiIRect(0, 0, 24, 100);
    TestGen* fg = makeGen(g);
    g.seed = 4;
    TestGen* bg = makeGen(g);
    ZuxKeylight* n = new ZuxKeylight;
    n->setParent(ZuiNode::getRoot());
    n->visibleInput(0)->connect(fg->getOut());
    n->visibleInput(1)->connect(bg->getOut());
    n->getOut()->getCacheId();
    BandTrace t;
    keylight_standin_trace(n->kit(), BandTrace::add, &t);
    ZuiThread::setMaxThread(2);
    {
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 24, 100), 15);
        EXPECT_TRUE(p.pullAll(100));
    }
    keylight_standin_trace(n->kit(), nullptr, nullptr);
    EXPECT_EQ(t.renders, (std::vector<std::string>{"render 2 24 50", "render 2 24 50"}));
    expectSameOnOneAndEightWorkers(n->getOut(), ZuiIRect(0, 0, 24, 100), {100, 7, 33}, false, 15);
}

} // namespace
