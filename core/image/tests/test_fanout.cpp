// The fan-out's line cache: branches pulling the same strips make the producer work once,
// whatever their strip sizes, regions and channels; rows a branch wants again after they were
// dropped are pulled again from the slowest branch's row; "linger" keeps rows; a new
// identity empties the cache; inactive branches get their requests back untouched, and one
// switched off is not asked for its request (its consumer may not know it yet); a failed
// pull leaves the cache as it was. The copy out of the cache is split over the workers, with
// the same results for 1 and 8 of them.
#include "TestDir.h"
#include "ZuiCrop.h"
#include "ZuiFanOut.h"
#include "ZuiFile.h"
#include "capture.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

class FanOut : public FxTest {
protected:
    // A wide image, so that the producer's strips (its best strip height) are a few rows:
    // 16 at 8 bits, 8 at 16 bits and float.
    GenParams wide(int bytes = 1) {
        GenParams g;
        g.width = 1000;
        g.height = 64;
        g.bytes = bytes;
        g.dod = ZuiIRect(20, 2, 980, 60);
        g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1, 3);
        g.active = 31;
        return g;
    }
    void setUpPair(const GenParams& g) {
        gen = makeGen(g);
        a = make<Puller>(gen->getOut());
        b = make<Puller>(gen->getOut());
        fan = ZuiFanOut::of(a->in->getInput());
        ASSERT_NE(fan, nullptr);
    }
    TestGen* gen = nullptr;
    Puller* a = nullptr;
    Puller* b = nullptr;
    ZuiFanOut* fan = nullptr;
};

template <class T> class FanOutDepth : public FanOut {};
TYPED_TEST_SUITE(FanOutDepth, AllDepths);

TYPED_TEST(FanOutDepth, TheProducerMakesEachStripOnce) {
    typedef TypeParam T;
    const GenParams g = this->wide(Depth<T>::bytes);
    this->setUpPair(g);
    Puller* a = this->a;
    Puller* b = this->b;
    a->begin(ZuiIRect(0, 0, 1000, 64), 15);
    b->begin(ZuiIRect(0, 0, 1000, 64), 15);
    for (int y = 0; y < 64; y += 16) {
        ASSERT_EQ(a->pull(y, 16), &a->req);
        ASSERT_EQ(b->pull(y, 16), &b->req);
    }
    const int rows = Depth<T>::bytes == 1 ? 16 : 8; // the producer's best strip height
    EXPECT_EQ(this->fan->getStripHeight(), rows);
    EXPECT_EQ(this->gen->strips, 64 / rows) << "twice as many without the fan-out";
    for (int i = 0; i < int(this->gen->requests.size()); i++)
        EXPECT_EQ(this->gen->requests[size_t(i)], std::make_pair(i * rows, rows));
    auto expected = [&](int x, int y, int c) { return genValue(g, x, y, c); };
    EXPECT_TRUE(pixelsMatch<T>(*a, 15, expected));
    EXPECT_TRUE(pixelsMatch<T>(*b, 15, expected));
}

TYPED_TEST(FanOutDepth, BranchesWithTheirOwnRegionsStripsAndChannels) {
    typedef TypeParam T;
    const GenParams g = this->wide(Depth<T>::bytes);
    this->setUpPair(g);
    Puller* a = this->a;
    Puller* b = this->b;
    a->begin(ZuiIRect(0, 0, 1000, 64), 31, 1, 5, 3);
    b->begin(ZuiIRect(100, 8, 600, 56), 14, 1, 2);
    // Interleaved, each at its own pace: a in strips of 10 rows, b of 7.
    int ya = 0, yb = 8;
    while (ya < 64 || yb < 56) {
        if (ya < 64) {
            ASSERT_EQ(a->pull(ya, std::min(10, 64 - ya)), &a->req);
            ya += 10;
        }
        if (yb < 56) {
            ASSERT_EQ(b->pull(yb, std::min(7, 56 - yb)), &b->req);
            yb += 7;
        }
    }
    auto expected = [&](int x, int y, int c) { return genValue(g, x, y, c); };
    EXPECT_TRUE(pixelsMatch<T>(*a, 31, expected));
    EXPECT_TRUE(pixelsMatch<T>(*b, 14, expected));
    // The cache holds alpha for a; b did not ask for it, and its memory keeps the guard there.
    T guard;
    std::memset(&guard, Puller::guard, sizeof(T));
    int written = 0;
    for (int y = 8; y < 56; y++)
        for (int x = 100; x < 600; x++) written += b->at<T>(x, y, 0) != guard;
    EXPECT_EQ(written, 0) << "alpha pixels written in the branch that asked for colour alone";
    EXPECT_TRUE(a->sparesUntouched());
    EXPECT_TRUE(b->sparesUntouched());
    EXPECT_TRUE(b->untouched(100, 8) == false);
    // The producer was asked for the union of the regions, in every channel either wants,
    // each row once.
    EXPECT_EQ(this->gen->getOut()->getRoi(), ZuiIRect(0, 0, 1000, 64));
    int next = 0;
    for (const auto& r : this->gen->requests) {
        EXPECT_EQ(r.first, next);
        next = r.first + r.second;
    }
    EXPECT_EQ(next, 64);
    for (int m : this->gen->masks) EXPECT_EQ(m, 31);
}

TEST_F(FanOut, ABranchAskingForNothingGetsItsRequestBack) {
    const GenParams g = wide();
    setUpPair(g);
    a->begin(ZuiIRect(0, 0, 1000, 64), 15);
    b->begin(ZuiIRect(0, 0, 1000, 64), 0);
    EXPECT_EQ(b->pull(0, 16), &b->req);
    EXPECT_TRUE(b->untouched(500, 5));
    // The other one is alone: its requests go straight to the producer, without a copy.
    ASSERT_TRUE(a->pullAll(10));
    EXPECT_EQ(gen->strips, 7);
    EXPECT_EQ(gen->requests[1], std::make_pair(10, 10));
    EXPECT_FALSE(fan->isSetUp());
    EXPECT_EQ(fan->getNbActive(), 1);
    EXPECT_TRUE(
        pixelsMatch<uint8_t>(*a, 15, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

TEST_F(FanOut, ADisabledBranchIsLeftOut) {
    const GenParams g = wide();
    setUpPair(g);
    a->begin(ZuiIRect(0, 0, 1000, 64), 15);
    b->begin(ZuiIRect(0, 0, 1000, 64), 15);
    b->in->enable()->set(0);
    ASSERT_TRUE(a->pullAll(16));
    EXPECT_EQ(fan->getNbActive(), 1);
    EXPECT_EQ(gen->strips, 4);
    EXPECT_EQ(gen->getOut()->getEnable(), 1) << "one branch still wants the image";
    a->in->enable()->set(0);
    EXPECT_EQ(gen->getOut()->getEnable(), 0);
}

// A consumer that reads another branch of its producer while its own description is worked
// out, as an operator reads a reference image to describe its output, and whose region follows
// that description: it cannot say what it will ask for before the reading is over. It switches
// its branch off while it reads.
class ReadsWhileDescribed : public Puller {
public:
    ReadsWhileDescribed(ZuiPlug* source, Puller* reference)
        : Puller(source), m_reference(reference) {
        described = addPlug(ZuiName("described"), ZuiPlug::IntType, ZuiPlug::Output);
    }
    // The region is worked out when asked, from the description.
    void begin(const ZuiIRect& region) {
        Puller::begin(region);
        in->roi()->unset();
    }
    int eval(ZuiPlug* p) override {
        if (p == described) {
            in->enable()->set(0);
            const bool read = m_reference->pullAll(16);
            in->enable()->set(1);
            p->set(read ? 1 : 0);
        } else if (p == in->roi()) {
            described->asVoid();
            p->set(static_cast<void*>(&roi));
        }
        return Puller::eval(p);
    }
    ZuiPlug* described;

private:
    Puller* m_reference;
};

TEST_F(FanOut, ABranchSwitchedOffIsNotAskedWhatItWants) {
    const GenParams g = wide();
    gen = makeGen(g);
    a = make<Puller>(gen->getOut());
    ReadsWhileDescribed* d = make<ReadsWhileDescribed>(gen->getOut(), a);
    fan = ZuiFanOut::of(a->in->getInput());
    ASSERT_NE(fan, nullptr);
    a->begin(ZuiIRect(0, 0, 1000, 64), 15);
    d->begin(ZuiIRect(100, 8, 600, 56));
    MessageCapture m;
    EXPECT_EQ(d->described->asInt(), 1);
    EXPECT_EQ(fan->getNbActive(), 1) << "the reading branch alone";
    EXPECT_EQ(gen->strips, 4) << "its strips straight from the producer";
    // Then the consumer's own pass, its region known: both branches are served.
    ASSERT_TRUE(d->pullAll(7));
    EXPECT_EQ(fan->getNbActive(), 2);
    EXPECT_EQ(m.text(), "");
    auto expected = [&](int x, int y, int c) { return genValue(g, x, y, c); };
    EXPECT_TRUE(pixelsMatch<uint8_t>(*a, 15, expected));
    EXPECT_TRUE(pixelsMatch<uint8_t>(*d, 15, expected));
}

TEST_F(FanOut, RowsWantedAgainArePulledFromTheSlowestBranch) {
    const GenParams g = wide();
    setUpPair(g);
    a->begin(ZuiIRect(0, 0, 1000, 64), 15);
    b->begin(ZuiIRect(0, 0, 1000, 64), 15);
    for (int y = 0; y < 32; y += 16) {
        a->pull(y, 16);
        b->pull(y, 16);
    }
    EXPECT_EQ(gen->strips, 2);
    EXPECT_EQ(fan->getLowRow(), 32) << "both are past the first two strips: dropped";
    EXPECT_EQ(fan->getHighRow(), 32);
    // a asks for the top again: the cache refills from the lowest row a branch needs.
    std::fill(a->color.begin(), a->color.end(), Puller::guard);
    ASSERT_EQ(a->pull(0, 16), &a->req);
    EXPECT_EQ(gen->strips, 4);
    EXPECT_EQ(gen->requests[2], std::make_pair(0, 16));
    EXPECT_EQ(gen->requests[3], std::make_pair(16, 16));
    EXPECT_EQ(fan->getLowRow(), 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 1000; x += 111)
            EXPECT_EQ(a->at<uint8_t>(x, y, 2), unitValue<uint8_t>(genValue(g, x, y, 2)));
    // The rest goes on from the cache.
    a->pull(16, 16);
    EXPECT_EQ(gen->strips, 4);
}

TEST_F(FanOut, LingerKeepsRowsBehindTheSlowestBranch) {
    const GenParams g = wide();
    setUpPair(g);
    fan->getLinger()->set(16);
    a->begin(ZuiIRect(0, 0, 1000, 64), 15);
    b->begin(ZuiIRect(0, 0, 1000, 64), 15);
    for (int y = 0; y < 32; y += 16) {
        a->pull(y, 16);
        b->pull(y, 16);
    }
    EXPECT_EQ(fan->getLowRow(), 16);
    ASSERT_EQ(a->pull(16, 16), &a->req);
    EXPECT_EQ(gen->strips, 2) << "still in the cache";
    ASSERT_EQ(a->pull(0, 16), &a->req);
    EXPECT_EQ(gen->strips, 3) << "gone: pulled again";
}

TEST_F(FanOut, ANewIdentityEmptiesTheCache) {
    GenParams g = wide();
    setUpPair(g);
    a->begin(ZuiIRect(0, 0, 1000, 64), 15);
    b->begin(ZuiIRect(0, 0, 1000, 64), 15);
    a->pull(0, 16);
    a->pull(16, 16);
    b->pull(0, 16);
    EXPECT_EQ(gen->strips, 2);
    // The producer changes half-way; a changed parameter interrupts the render, which the
    // render driver then starts again.
    gen->seed->set(5);
    g.seed = 5;
    ZuiNode::clearInterrupt();
    ASSERT_EQ(b->pull(16, 16), &b->req);
    EXPECT_EQ(gen->strips, 3) << "not served from the old rows";
    for (int x = 0; x < 1000; x += 37)
        EXPECT_EQ(b->at<uint8_t>(x, 20, 3), unitValue<uint8_t>(genValue(g, x, 20, 3)));
    ASSERT_EQ(a->pull(32, 16), &a->req);
    EXPECT_EQ(b->pull(32, 16), &b->req);
    EXPECT_EQ(gen->strips, 4);
    EXPECT_EQ(a->at<uint8_t>(500, 40, 1), unitValue<uint8_t>(genValue(g, 500, 40, 1)));
}

TEST_F(FanOut, AFailedPullLeavesTheCacheAsItWas) {
    const GenParams g = wide();
    setUpPair(g);
    a->begin(ZuiIRect(0, 0, 1000, 64), 15);
    b->begin(ZuiIRect(0, 0, 1000, 64), 15);
    a->pull(0, 16);
    gen->failFrom = 1;
    EXPECT_EQ(a->pull(16, 16), nullptr);
    EXPECT_EQ(ZuiNode::getInterruptState(), 1);
    EXPECT_EQ(fan->getHighRow(), 16);
    // While the render is interrupted, branches get nothing.
    EXPECT_EQ(b->pull(0, 16), nullptr);
    ZuiNode::clearInterrupt();
    gen->failFrom = -1;
    ASSERT_EQ(b->pull(0, 16), &b->req);
    ASSERT_EQ(a->pull(16, 16), &a->req);
    ASSERT_EQ(b->pull(16, 16), &b->req);
    for (int x = 0; x < 1000; x += 53) {
        EXPECT_EQ(a->at<uint8_t>(x, 17, 0), unitValue<uint8_t>(genValue(g, x, 17, 0)));
        EXPECT_EQ(b->at<uint8_t>(x, 3, 0), unitValue<uint8_t>(genValue(g, x, 3, 0)));
    }
}

TEST_F(FanOut, ThreeBranchesAndOneLeaving) {
    const GenParams g = wide();
    setUpPair(g);
    Puller* c = make<Puller>(gen->getOut());
    ASSERT_EQ(fan->getNbBranches(), 3);
    for (Puller* p : {a, b, c}) p->begin(ZuiIRect(0, 0, 1000, 64), 15);
    for (int y = 0; y < 32; y += 16)
        for (Puller* p : {a, b, c}) ASSERT_EQ(p->pull(y, 16), &p->req);
    EXPECT_EQ(gen->strips, 2);
    // Changing the graph interrupts the render in progress; the render driver starts again.
    delete c;
    ASSERT_EQ(fan->getNbBranches(), 2);
    ZuiNode::clearInterrupt();
    for (int y = 32; y < 64; y += 16)
        for (Puller* p : {a, b}) ASSERT_EQ(p->pull(y, 16), &p->req);
    auto expected = [&](int x, int y, int ch) { return genValue(g, x, y, ch); };
    EXPECT_TRUE(pixelsMatch<uint8_t>(*a, 15, expected));
    EXPECT_TRUE(pixelsMatch<uint8_t>(*b, 15, expected));
}

// A consumer that lets another one go while the fan-out reads its region (a file output
// choosing its writer reconnects its inner nodes): the fan-out, at work, stays with the one
// branch left and serves it; once it is idle, the last consumer leaving dissolves it.
class Rewirer : public Puller {
public:
    Rewirer(ZuiPlug* source, Puller* victim) : Puller(source), m_victim(victim) {}
    // The region is worked out when asked, as an operator works out what to ask its input.
    void begin(const ZuiIRect& region) {
        Puller::begin(region);
        in->roi()->unset();
    }
    int eval(ZuiPlug* p) override {
        if (p == in->roi()) {
            if (m_victim) {
                m_victim->in->disconnect();
                m_victim = nullptr;
            }
            p->set(static_cast<void*>(&roi));
        }
        return Puller::eval(p);
    }

private:
    Puller* m_victim;
};

TEST_F(FanOut, AConsumerLettingGoWhileTheFanOutWorksLeavesItServing) {
    const GenParams g = wide();
    gen = makeGen(g);
    b = make<Puller>(gen->getOut());
    Rewirer* r = make<Rewirer>(gen->getOut(), b);
    fan = ZuiFanOut::of(r->in->getInput());
    ASSERT_NE(fan, nullptr);
    b->begin(ZuiIRect(0, 0, 1000, 64), 15);
    r->begin(ZuiIRect(0, 0, 1000, 64));
    ZuiNode::clearInterrupt();
    // The first strip lets b go, which interrupts the pass; the render driver starts again.
    r->pull(0, 16);
    EXPECT_EQ(b->in->getInput(), nullptr);
    ZuiNode::clearInterrupt();
    ASSERT_TRUE(r->pullAll(16));
    ASSERT_EQ(ZuiFanOut::of(r->in->getInput()), fan) << "kept while it worked";
    EXPECT_EQ(fan->getNbBranches(), 1);
    EXPECT_TRUE(
        pixelsMatch<uint8_t>(*r, 15, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    const int nodes = ZuiNode::getNbNode();
    r->in->disconnect();
    EXPECT_EQ(ZuiNode::getNbNode(), nodes - 1) << "dissolved by the last consumer leaving";
}

// A consumer that goes away takes its region with it: the operator it read from (still a
// branch of the fan-out) asks for no region any more, and the other branch's next pass is
// served alone, straight from the producer. The region pointed into the consumer's memory:
// read after the consumer is gone, it would be freed memory.
TEST_F(FanOut, ARequesterThatGoesAwayTakesItsRegionWithIt) {
    const GenParams g = wide();
    gen = makeGen(g);
    TestInvert* inv = make<TestInvert>();
    inv->getIn()->connect(gen->getOut());
    inv->channels->set(0);
    a = make<Puller>(gen->getOut());
    fan = ZuiFanOut::of(a->in->getInput());
    ASSERT_NE(fan, nullptr);
    Puller* viewer = make<Puller>(inv->getOut());
    viewer->begin(ZuiIRect(0, 0, 1000, 64), 15);
    a->begin(ZuiIRect(0, 0, 1000, 64), 15);
    for (int y = 0; y < 32; y += 16) {
        ASSERT_EQ(viewer->pull(y, 16), &viewer->req);
        ASSERT_EQ(a->pull(y, 16), &a->req);
    }
    EXPECT_EQ(fan->getNbActive(), 2);
    delete viewer;
    for (ZuiIPlug* p : {inv->getOut(), inv->getIn()}) {
        EXPECT_EQ(p->roi()->asPtr(), nullptr) << p->getName().text();
    }
    // The next pass of the one left.
    ZuiNode::clearInterrupt();
    gen->requests.clear();
    a->begin(ZuiIRect(10, 4, 990, 60), 15);
    ASSERT_TRUE(a->pullAll(7));
    EXPECT_EQ(fan->getNbActive(), 1);
    EXPECT_EQ(gen->getOut()->getRoi(), ZuiIRect(10, 4, 990, 60));
    ASSERT_FALSE(gen->requests.empty());
    EXPECT_EQ(gen->requests[0], std::make_pair(4, 7)) << "its own strips, without a cache";
    EXPECT_TRUE(
        pixelsMatch<uint8_t>(*a, 15, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

TEST_F(FanOut, TheProducerIsAskedAtTheFirstBranchsFrameAndTheHighestCacheLevel) {
    setUpPair(wide());
    Puller* c = make<Puller>(gen->getOut());
    const float frames[] = {5, 7, 9};
    const int levels[] = {3, 0x800000 | 1, 2};
    Puller* p[] = {a, b, c};
    for (int i = 0; i < 3; i++) {
        p[i]->in->time()->set(frames[i]);
        p[i]->in->cacheLevel()->set(levels[i]);
        p[i]->in->enable()->set(1);
    }
    EXPECT_EQ(gen->getOut()->getTime(), 5.0f);
    EXPECT_EQ(gen->getOut()->getCacheLevel(), 3 | 0x800000) << "the keep mark of a branch";
    b->in->enable()->set(0);
    EXPECT_EQ(gen->getOut()->getCacheLevel(), 3) << "not the mark of a disabled branch";
    c->in->cacheLevel()->set(11);
    EXPECT_EQ(gen->getOut()->getCacheLevel(), 11);
    // The first branch goes: the next one sets the frame.
    delete a;
    ASSERT_EQ(fan->getNbBranches(), 2);
    EXPECT_EQ(gen->getOut()->getTime(), 7.0f);
    b->in->time()->set(8.0f);
    EXPECT_EQ(gen->getOut()->getTime(), 8.0f);
}

TEST_F(FanOut, SavedScriptsDoNotShowIt) {
    TestGen* g = make<TestGen>();
    g->setName("Gen");
    ZuiIPlug* a = Crop(g->getOut(), "1", "2", "3", "4");
    ZuiIPlug* b = Viewport(g->getOut(), "0", "0", "8", "8");
    a->getOwner()->setName("A");
    b->getOwner()->setName("B");
    ASSERT_NE(ZuiFanOut::of(a->getOwner()->getNthPlug(2)->getInput()), nullptr);
    TestDir dir;
    const std::string path = dir / "saved.txt";
    ZuiFile f;
    ASSERT_EQ(f.open(path.c_str(), "w"), 0);
    ASSERT_EQ(top->save(f, nullptr, 0), 0);
    ASSERT_EQ(f.close(), 0);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    const std::string s = text.str();
    EXPECT_NE(s.find("A = Crop(Gen, 1, 2, 3, 4);"), std::string::npos) << s;
    EXPECT_NE(s.find("B = Viewport(Gen, 0, 0, 8, 8);"), std::string::npos) << s;
    EXPECT_EQ(s.find("FanOut"), std::string::npos) << s;
    EXPECT_EQ(s.find("Out0"), std::string::npos) << s;
    EXPECT_LT(s.find("Gen = "), s.find("A = ")) << "the producer comes first";
}

// The copy out of the cache under several workers: the same pixels as with one, with strips
// of fewer rows than workers (split by columns) and of more.
TYPED_TEST(FanOutDepth, OneAndEightWorkersGiveTheSameImages) {
    typedef TypeParam T;
    const GenParams g = this->wide(Depth<T>::bytes);
    std::vector<unsigned char> first[2];
    for (int workers : {1, 8}) {
        ZuiThread::setMaxThread(workers);
        this->setUpPair(g);
        Puller* a = this->a;
        Puller* b = this->b;
        a->begin(ZuiIRect(0, 0, 1000, 64), 31);
        b->begin(ZuiIRect(3, 1, 997, 63), 15, 1, 1);
        int ya = 0, yb = 1;
        while (ya < 64 || yb < 63) {
            if (ya < 64) {
                ASSERT_EQ(a->pull(ya, std::min(3, 64 - ya)), &a->req);
            }
            if (yb < 63) {
                ASSERT_EQ(b->pull(yb, std::min(13, 63 - yb)), &b->req);
            }
            ya += 3;
            yb += 13;
        }
        auto expected = [&](int x, int y, int c) { return genValue(g, x, y, c); };
        EXPECT_TRUE(pixelsMatch<T>(*a, 31, expected)) << workers << " workers";
        EXPECT_TRUE(pixelsMatch<T>(*b, 15, expected)) << workers << " workers";
        if (workers == 1) {
            first[0] = a->color;
            first[1] = b->color;
        } else {
            EXPECT_TRUE(first[0] == a->color);
            EXPECT_TRUE(first[1] == b->color);
        }
    }
}

} // namespace
