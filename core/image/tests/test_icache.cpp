// Tests of the image-cache node: what it caches and what it passes through, entries filled
// from the input only where rows are missing, the caches nearer the output deciding first,
// the forcing switches of owners, the script functions, a second process finding an entry on
// disk, and inputs that answer strips the cache cannot keep.
#include "ZuiCrop.h"
#include "ZuiDiskCache.h"
#include "ZuiFanOut.h"
#include "ZuiICache.h"
#include "ZuiICacheNode.h"
#include "ZuiShortcut.h"
#include "TestDir.h"
#include "capture.h"
#include "fx_kit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

ZuiPlug* key(const char* name, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(name), type, 1);
}

// Each test has a cache location of its own; the store starts empty and is shut down after
// the test, as at the end of a process.
class ICacheTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        ASSERT_FALSE(m_dir.path().empty());
        store = ZuiICacheNode::instance();
        ASSERT_NE(store, nullptr);
        store->shutdown();
        key("diskCache.cacheLocation", ZuiPlug::StringType)->set((m_dir / "cache").c_str());
        key("diskCache.cacheMemory", ZuiPlug::IntType)->set(64);
        key("script.cacheMode", ZuiPlug::IntType)->set(1);
        key("script.currentField", ZuiPlug::IntType)->set(0);
        key("script.preProcessing", ZuiPlug::IntType)->set(0);
    }
    void TearDown() override {
        FxTest::TearDown(); // the nodes give their entries back first
        store->shutdown();
        key("script.cacheMode", ZuiPlug::IntType)->set(1);
        EXPECT_EQ(store->getMemoryInUse(), 0u);
    }

    // gen -> the cache -> puller
    void chain(const GenParams& g) {
        params = g;
        gen = makeGen(g);
        cache = make<ZuiICache>();
        cache->getIn()->connect(gen->getOut());
        puller = make<Puller>(cache->getOut());
    }
    // One render pass over `region`: every node begins the pass, then the region is pulled in
    // strips of `rows` (the best strip height when 0).
    ::testing::AssertionResult pass(const ZuiIRect& region, int mask = 15, int rows = 0,
                                    float frame = 1) {
        top->bgnExec();
        puller->begin(region, mask, frame, 3, 2);
        if (!puller->pullAll(rows)) return ::testing::AssertionFailure() << "a strip failed";
        return ::testing::AssertionSuccess();
    }
    template <class T> ::testing::AssertionResult pixelsAreTheGenerators(int mask = 15) {
        return pixelsMatch<T>(*puller, mask,
                              [&](int x, int y, int c) { return genValue(params, x, y, c); });
    }

    TestDir m_dir;
    ZuiICacheNode* store = nullptr;
    GenParams params;
    TestGen* gen = nullptr;
    ZuiICache* cache = nullptr;
    Puller* puller = nullptr;
};

template <class T> class ICacheDepth : public ICacheTest {};
TYPED_TEST_SUITE(ICacheDepth, AllDepths);

// With cacheMode 2 an image asked for again at the next pass gets an entry, which that pass
// fills from the input and the passes after it serve without pulling the input. Depth is
// kept beside colour, and the consumer's row skips are left alone.
TYPED_TEST(ICacheDepth, AnImageAskedForAgainIsServedFromItsEntry) {
    GenParams g;
    g.bytes = Depth<TypeParam>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(4, 2, 60, 40);
    g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1.0f, -3.0f);
    this->chain(g);
    const ZuiIRect all(0, 0, 64, 48);

    ASSERT_TRUE(this->pass(all, 31));
    EXPECT_EQ(this->cache->getEntry(), nullptr) << "seen once: nothing is kept";
    const int first = this->gen->strips;
    EXPECT_GT(first, 0);

    ASSERT_TRUE(this->pass(all, 31));
    ZuiICacheEntry* e = this->cache->getEntry();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mode, 0);
    EXPECT_EQ(e->rowsInMemory, 40);
    EXPECT_EQ(ZuiIRect(e->x1(), e->y1(), e->x2(), e->y2()), g.dod)
        << "an entry holds the domain of definition";
    EXPECT_NE(e->depth, nullptr);
    EXPECT_TRUE(this->template pixelsAreTheGenerators<TypeParam>(31));
    EXPECT_TRUE(this->puller->sparesUntouched());
    const int second = this->gen->strips;
    EXPECT_GT(second, first);
    // Every row the entry holds was asked of the input once, with every channel it has.
    for (int m : std::vector<int>(this->gen->masks.begin() + first, this->gen->masks.end()))
        EXPECT_EQ(m, 31);

    // Asked again within the pass: the rows are there.
    this->puller->pull(10, 5);
    EXPECT_EQ(this->gen->strips, second);

    ASSERT_TRUE(this->pass(all, 31));
    EXPECT_EQ(this->gen->strips, second) << "the third pass never pulls the input";
    EXPECT_EQ(this->cache->getIn()->getMask(), 0);
    EXPECT_TRUE(this->cache->getIn()->getRoi().isEmpty());
    EXPECT_TRUE(this->template pixelsAreTheGenerators<TypeParam>(31));
    EXPECT_TRUE(this->puller->sparesUntouched());

    // A part of the image, and colour alone, come from the same entry.
    this->puller->begin(ZuiIRect(10, 5, 50, 30), 15, 1, 1, 0);
    ASSERT_TRUE(this->puller->pullAll(7));
    EXPECT_EQ(this->gen->strips, second);
    EXPECT_TRUE(this->template pixelsAreTheGenerators<TypeParam>(15));
}

// An entry fills only the rows requests reach, in strips of the input's best height, and
// later requests take the rest.
TEST_F(ICacheTest, AnEntryFillsOnlyTheRowsAskedFor) {
    GenParams g;
    g.width = 256;
    g.height = 200;
    g.dod = ZuiIRect(0, 0, 256, 200);
    chain(g);
    const ZuiIRect all(0, 0, 256, 200);
    ASSERT_TRUE(pass(all));
    const int firstPass = gen->strips;
    top->bgnExec();
    puller->begin(all, 15, 1);
    ASSERT_EQ(puller->pull(0, 10), &puller->req);
    ZuiICacheEntry* e = cache->getEntry();
    ASSERT_NE(e, nullptr);
    const int strip = cache->getIn()->getBestTileHeight();
    ASSERT_EQ(strip, 64);
    EXPECT_EQ(e->rowsInMemory, strip);
    EXPECT_EQ(gen->requests.back(), std::make_pair(0, strip));
    ASSERT_EQ(puller->pull(150, 20), &puller->req);
    EXPECT_EQ(e->rowsInMemory, std::min(200, (170 + strip - 1) / strip * strip));
    EXPECT_EQ(gen->requests.back().first + gen->requests.back().second, e->rowsInMemory);
    ASSERT_EQ(puller->pull(30, 10), &puller->req);
    EXPECT_EQ(gen->strips, firstPass + e->rowsInMemory / strip) << "rows 30-39 were there";
    for (int y : {0, 9, 30, 39, 150, 169})
        for (int x : {0, 17, 255})
            for (int c = 0; c < 4; c++)
                EXPECT_EQ(puller->at<uint8_t>(x, y, c), unitValue<uint8_t>(genValue(g, x, y, c)))
                    << x << "," << y;
}

// What passes straight through: a cacheMode of 0 (SetCacheMode), a disabled pass, an image
// the operator left as it was, and a region of interest smaller than a quarter of the
// domain, unless the owner forces a memory-only entry.
TEST_F(ICacheTest, WhatPassesThrough) {
    GenParams g;
    TestGen* src = makeGen(g);
    TestCInvert* op = make<TestCInvert>();
    op->getIn()->connect(src->getOut());
    gen = src;
    params = g;
    cache = op->getCache();
    puller = make<Puller>(op->getOut());
    const ZuiIRect all(0, 0, 64, 48);

    SetCacheMode(op->getOut(), 0);
    EXPECT_EQ(op->getSettings()->cacheMode()->asInt(), 0);
    EXPECT_EQ(cache->getSettings()->cacheMode()->asInt(), 0) << "the cache inherits it";
    for (int i = 0; i < 3; i++) ASSERT_TRUE(pass(all));
    EXPECT_EQ(cache->getEntry(), nullptr);
    EXPECT_FALSE(store->isPending(cache));
    EXPECT_EQ(op->strips, 3) << "every pass computes";

    // Not an image plug, or not an operator's: nothing happens.
    SetCacheMode(op->getSettings()->cacheMode(), 2);
    SetCacheMode(puller->in, 2);
    EXPECT_EQ(op->getSettings()->cacheMode()->asInt(), 0);
    SetCacheMode(op->getOut(), 2);

    // An image the operator leaves unchanged is its input's: not cached.
    op->channels->set(0);
    for (int i = 0; i < 3; i++) ASSERT_TRUE(pass(all));
    EXPECT_EQ(cache->getEntry(), nullptr);
    EXPECT_EQ(cache->getCacheMode()->asInt(), 1);

    // A small region of interest: never an entry, unless forced.
    op->channels->set(14);
    const ZuiIRect small(0, 0, 16, 16); // 256 of 3072 pixels
    for (int i = 0; i < 3; i++) ASSERT_TRUE(pass(small));
    EXPECT_EQ(cache->getEntry(), nullptr);
    cache->force = 1;
    ASSERT_TRUE(pass(small));
    ASSERT_NE(cache->getEntry(), nullptr);
    EXPECT_EQ(cache->getEntry()->mode, 1);
    EXPECT_EQ(cache->force, 0) << "the forcing is used up";

    // A pass that does not want the image decides nothing.
    top->bgnExec();
    puller->begin(all);
    puller->in->enable()->set(0);
    EXPECT_EQ(cache->getCacheMode()->asInt(), 1);
    EXPECT_EQ(cache->getEntry(), nullptr);
    EXPECT_TRUE(cache->getCacheMode()->getFlag(ZuiPlug::NoCheck));
    top->bgnExec();
    EXPECT_FALSE(cache->getCacheMode()->getFlag(ZuiPlug::NoCheck));

    // An input whose domain spans nearly the whole int range in both directions (a huge
    // blur or scale below): its area is still compared, and the small region not kept.
    g.dod = ZuiIRect(-2000000000, -2000000000, 2000000000, 2000000000);
    gen = makeGen(g);
    op->getIn()->connect(gen->getOut());
    for (int i = 0; i < 2; i++) ASSERT_TRUE(pass(small));
    EXPECT_EQ(cache->getEntry(), nullptr);
}

// The node of the script function Cache keeps an image from its first request, in an entry
// that may reach the disk cache (mode 0), and serves the next request of it without pulling
// the input; a request of a small part of the image makes no entry; cacheMode 0 keeps nothing.
TEST_F(ICacheTest, KeepImagesKeepsFromTheFirstRequest) {
    struct Case {
        ZuiIRect region;
        int cacheMode;
        bool kept;
    } cases[] = {
        {ZuiIRect(0, 0, 64, 48), 1, true},
        {ZuiIRect(0, 0, 64, 48), 2, true},
        {ZuiIRect(0, 0, 16, 12), 1, false},
        {ZuiIRect(0, 0, 64, 48), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.region.width() << "x" << c.region.height()
                                          << ", cacheMode " << c.cacheMode);
        GenParams g;
        chain(g);
        cache->keepImages = 1;
        cache->getSettings()->cacheMode()->set(c.cacheMode);
        ASSERT_TRUE(pass(c.region));
        ZuiICacheEntry* e = cache->getEntry();
        EXPECT_EQ(e != nullptr, c.kept);
        if (e) {
            EXPECT_EQ(e->mode, 0);
        }
        const int strips = gen->strips;
        ASSERT_TRUE(pass(c.region, 15, 0, 1));
        EXPECT_EQ(gen->strips == strips, c.kept) << "served from the entry";
        EXPECT_TRUE(pixelsAreTheGenerators<uint8_t>());
        delete puller;
        delete cache;
        delete gen;
        store->shutdown();
    }
}

// An input marked to be kept (forceFanOut, or bit 23 of the cache level) gets a memory-only
// entry at once; -1 in the force field forgets the marking.
TEST_F(ICacheTest, MarkedInputsAreKeptAtOnce) {
    GenParams g;
    chain(g);
    const ZuiIRect all(0, 0, 64, 48);
    cache->forceFanOut = 1;
    ASSERT_TRUE(pass(all));
    ZuiICacheEntry* e = cache->getEntry();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mode, 1);
    const int strips = gen->strips;
    ASSERT_TRUE(pass(all));
    EXPECT_EQ(gen->strips, strips);
    EXPECT_EQ(cache->getEntry(), e);
    EXPECT_EQ(e->keep, 1);
    EXPECT_TRUE(pixelsAreTheGenerators<uint8_t>());

    // Marked at the same frame as the last decision: evicted before all others.
    cache->force = -1;
    ASSERT_TRUE(pass(all));
    EXPECT_EQ(cache->forceFanOut, 0);
    EXPECT_EQ(cache->force, 0);
    puller->in->cacheLevel()->set(ZuiICache::keepMark);
    gen->seed->set(5);
    params.seed = 5;
    ASSERT_TRUE(pass(all));
    ASSERT_NE(cache->getEntry(), nullptr);
    EXPECT_EQ(cache->getEntry()->mode, 2);
    EXPECT_EQ(cache->getIn()->getCacheLevel(), 1) << "the mark is not passed on";
    EXPECT_TRUE(pixelsAreTheGenerators<uint8_t>());

    // While the image is preprocessed the mark does not count.
    key("script.preProcessing", ZuiPlug::IntType)->set(1);
    gen->seed->set(6);
    ASSERT_TRUE(pass(all));
    EXPECT_EQ(cache->getEntry(), nullptr);
}

// The caches nearer the output decide first: the decision of a cache far from the output
// lets the pending caches of lower levels decide before it; those of its level or higher
// wait for their turn.
TEST_F(ICacheTest, CachesNearerTheOutputDecideFirst) {
    GenParams g;
    gen = makeGen(g);
    auto branch = [&](int level) {
        ZuiICache* c = make<ZuiICache>();
        c->getIn()->connect(gen->getOut());
        Puller* p = make<Puller>(c->getOut());
        p->in->cacheLevel()->set(level);
        return std::make_pair(c, p);
    };
    auto near = branch(0), far = branch(2), farther = branch(5);
    top->bgnExec();
    for (auto b : {near, far, farther}) {
        b.second->begin(ZuiIRect(0, 0, 64, 48));
        EXPECT_TRUE(store->isPending(b.first));
    }
    far.first->getCacheMode()->asVoid();
    EXPECT_FALSE(store->isPending(far.first));
    EXPECT_FALSE(store->isPending(near.first)) << "the nearer cache decided first";
    EXPECT_TRUE(near.first->getCacheMode()->isValid());
    EXPECT_TRUE(store->isPending(farther.first)) << "level 5 waits";
    EXPECT_FALSE(farther.first->getCacheMode()->isValid());
    delete farther.first;
    EXPECT_EQ(store->getPending().getCount(), 0u) << "a deleted cache leaves the list";
}

// A second process finds the entry that a first one, with script.cacheMode 2, wrote to the
// disk cache; it serves the image without pulling its input.
TEST_F(ICacheTest, ASecondProcessFindsTheEntryOnDisk) {
    GenParams g;
    g.bytes = 2;
    chain(g);
    const ZuiIRect all(0, 0, 64, 48);
    key("script.cacheMode", ZuiPlug::IntType)->set(2);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Two passes: the second makes and fills a persistent entry; the end of the process
        // writes it out as the library unloads.
        bool ok = pass(all) && pass(all) && cache->getEntry() && cache->getEntry()->mode == 0;
        exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_TRUE(pass(all));
    EXPECT_EQ(gen->strips, 0) << "served from disk";
    ASSERT_NE(cache->getEntry(), nullptr);
    EXPECT_TRUE(pixelsAreTheGenerators<uint16_t>());

    // The entry file: magic, its 48-byte header, the colour rows right after it.
    char path[4096];
    ASSERT_EQ(store->getDiskCache()->getFileName(path, sizeof path, 0), 0);
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string bytes = ss.str();
    ASSERT_EQ(bytes.size(), 48u + 48u * 64u * 4u * 2u);
    EXPECT_EQ(bytes.substr(0, 4), "ICUZ");
    EXPECT_EQ((unsigned char)bytes[40], 48);
}

// An entry in the store under the image's identity that does not cover its domain is
// reported and left alone; the strips pass through.
TEST_F(ICacheTest, InconsistentCacheDataIsReported) {
    GenParams g;
    chain(g);
    const ZuiIRect all(0, 0, 64, 48);
    const ZuiName id = cache->getOut()->getCacheId();
    ZuiICacheEntry* wrong = store->create(id, 1, 64, 48, 1, 15, 0, 0, 32, 48);
    ASSERT_NE(wrong, nullptr);
    store->release(wrong);
    MessageCapture cap;
    ASSERT_TRUE(pass(all));
    EXPECT_NE(cap.text().find("inconsistent cache data"), std::string::npos) << cap.text();
    EXPECT_EQ(cache->getEntry(), nullptr);
    EXPECT_EQ(wrong->useCount, 0);
    EXPECT_TRUE(pixelsAreTheGenerators<uint8_t>());
}

// An input that fails stops the strip with the interrupt raised; one that answers with
// memory of its own cannot fill the entry, which is given up: the strip passes through.
TEST_F(ICacheTest, InputsThatFailOrAnswerElsewhere) {
    GenParams g;
    chain(g);
    const ZuiIRect all(0, 0, 64, 48);
    ASSERT_TRUE(pass(all));
    gen->failFrom = gen->strips;
    top->bgnExec();
    puller->begin(all);
    EXPECT_EQ(puller->pull(0, 8), nullptr);
    EXPECT_NE(ZuiNode::getInterruptState(), 0);
    ASSERT_NE(cache->getEntry(), nullptr);
    EXPECT_EQ(cache->getEntry()->rowsInMemory, 0);
    gen->failFrom = -1;

    // A stand-in producer that answers every strip with its own descriptor.
    class Elsewhere : public ZuiMonadic {
    public:
        Elsewhere() { passThrough({}, {}); }
        int eval(ZuiPlug* p) override {
            if (p == m_out->cacheId()) {
                p->set(makeIdentity("Elsewhere(%s)", m_in->getCacheId().text()));
            } else if (p == m_out->oBuf()) {
                ZuiIBuf* r = m_in->getOBuf();
                if (r) m_copy = *r;
                m_copy.colorPtr = r ? m_buf : nullptr;
                p->set(static_cast<void*>(r ? &m_copy : nullptr));
            }
            return ZuiMonadic::eval(p);
        }
        ZuiName className() const override { return ZuiName("Elsewhere"); }
        ZuiIBuf m_copy;
        unsigned char m_buf[64 * 4 * 64] = {};
    };
    Elsewhere* odd = make<Elsewhere>();
    odd->getIn()->connect(gen->getOut());
    cache->getIn()->connect(odd->getOut());
    for (int i = 0; i < 2; i++) {
        top->bgnExec();
        puller->begin(all);
        const int before = gen->strips;
        EXPECT_NE(puller->pull(0, 8), nullptr);
        // The second pass tries to fill an entry once, then passes the strip through.
        EXPECT_EQ(gen->strips, before + 1 + i);
    }
    EXPECT_EQ(cache->getEntry(), nullptr);
    // The entry was made at the second pass, and is left without rows.
    ZuiICacheEntry* e = store->find(cache->getOut()->getCacheId());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->rowsInMemory, e->y1());
    store->release(e);
}

// The script function: a cache node under the root being built (a script's body), fed by the
// image, whose output shows the image as it is, and which keeps every image asked of it.
TEST_F(ICacheTest, TheCacheFunction) {
    GenParams g;
    gen = makeGen(g);
    ZuiIPlug* out = ::Cache(gen->getOut());
    ASSERT_NE(out, nullptr);
    ZuiICache* c = dynamic_cast<ZuiICache*>(out->getOwner());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getParent(), ZuiNode::getRoot());
    EXPECT_NE(c->keepImages, 0);
    EXPECT_EQ(c->getIn()->getLogicalInput(), gen->getOut());
    EXPECT_EQ(out->getCacheId(), gen->getOut()->getCacheId());
    EXPECT_EQ(c->getOutput(), out);
    EXPECT_EQ(c->getInput(0), c->getIn());
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiICache")), ZuiName("ZuiMonadic"));
    delete c;
}

} // namespace
