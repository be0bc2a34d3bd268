// Operators under several workers: each strip is split over the fork-join pool (by rows, or
// by columns when a strip has fewer rows than workers), and the images are the same with 1
// and with 8 workers, for a generator, a one-input operator working in place, one written on
// the strip views that works inside the domain of definition only, and crops; and a chain
// far deeper than the stack of the thread that pulls it.
#include "ZuiCrop.h"
#include "fx_kit.h"
#include "TestDir.h"
#include "ZuiSafeSave.h"
#include "small_stack.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

TYPED_TEST_SUITE(FxDepthTest, AllDepths);

// An operator written on the strip views: it inverts the colour channels inside its input's
// domain of definition only (processInPlace with clip set); outside it the input's
// background stays.
class TestClipInvert : public ZuiMonadic {
public:
    TestClipInvert() { passThrough({}, {}); }

    int eval(ZuiPlug* p) override {
        if (p == m_result->cacheId())
            p->set(makeIdentity("TestClipInvert(%s)", m_in->getCacheId().text()));
        else if (p == m_result->oBuf())
            p->set(static_cast<void*>(processInPlace(1, [](auto v) {
                typedef typename decltype(v)::Channel T;
                const T full = T(ZuiChannel<T>::full);
                for (int y = v.y1(); y < v.y2(); y++) {
                    T* px = v.row(y);
                    for (int x = 0; x < v.width(); x++, px += 4)
                        for (int c = 1; c < 4; c++) px[c] = T(full - px[c]);
                }
            })));
        return ZuiMonadic::eval(p);
    }

    ZuiName className() const override { return ZuiName("TestClipInvert"); }
};

// Pulls the output that `build` makes with 1 and with 8 workers, in strips of 3 rows (fewer
// than the workers) and of 20, and checks that the images are equal and as expected.
template <class T>
void sameForOneAndEight(FxTest* test, const std::function<ZuiIPlug*()>& build, const ZuiIRect& roi,
                        int mask, const std::function<double(int, int, int)>& expected) {
    for (int strip : {3, 20}) {
        std::vector<unsigned char> color[2];
        std::vector<float> depth[2];
        for (int i = 0; i < 2; i++) {
            ZuiThread::setMaxThread(i ? 8 : 1);
            ZuiIPlug* out = build();
            Puller* p = new Puller(out);
            p->begin(roi, mask, 1, 1, 2);
            ASSERT_TRUE(p->pullAll(strip));
            EXPECT_TRUE(pixelsMatch<T>(*p, mask, expected)) << (i ? 8 : 1) << " workers";
            EXPECT_TRUE(p->sparesUntouched());
            color[i] = p->color;
            depth[i] = p->depth;
            delete p;
        }
        EXPECT_TRUE(color[0] == color[1]) << "strips of " << strip;
        EXPECT_TRUE(depth[0] == depth[1]) << "strips of " << strip;
    }
    (void)test;
}

TYPED_TEST(FxDepthTest, GeneratorAndInvert) {
    typedef TypeParam T;
    GenParams g;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(3, 5, 61, 44);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0, 1, 2);
    sameForOneAndEight<T>(
        this,
        [&] {
            TestGen* gen = this->makeGen(g);
            TestInvert* inv = this->template make<TestInvert>();
            inv->getIn()->connect(gen->getOut());
            return inv->getOut();
        },
        ZuiIRect(-2, -1, 66, 50), 31,
        [&](int x, int y, int c) {
            const double v = genValue(g, x, y, c);
            return c >= 1 && c <= 3 ? inverted<T>(v) : v;
        });
}

TYPED_TEST(FxDepthTest, Crops) {
    typedef TypeParam T;
    GenParams g;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(3, 5, 61, 44);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0, 1, 2);
    sameForOneAndEight<T>(
        this, [&] { return Crop(this->makeGen(g)->getOut(), "-4", "2", "50", "40"); },
        ZuiIRect(-3, -3, 60, 42), 31,
        [&](int x, int y, int c) {
            if (x < 0 || y < 0 || x >= 54 || y >= 38) return 0.0;
            return genValue(g, x - 4, y + 2, c);
        });
    sameForOneAndEight<T>(
        this, [&] { return Viewport(this->makeGen(g)->getOut(), "-4", "2", "50", "40"); },
        ZuiIRect(-3, -3, 60, 42), 15,
        [&](int x, int y, int c) { return genValue(g, x - 4, y + 2, c); });
}

TYPED_TEST(FxDepthTest, AViewLoopWorksOnThePartInsideTheDomain) {
    typedef TypeParam T;
    GenParams g;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(7, 3, 50, 41);
    g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1.0f, 0.5f);
    sameForOneAndEight<T>(
        this,
        [&] {
            TestClipInvert* inv = this->template make<TestClipInvert>();
            inv->getIn()->connect(this->makeGen(g)->getOut());
            return inv->getOut();
        },
        ZuiIRect(-3, -2, 60, 45), 31,
        [&](int x, int y, int c) {
            const double v = genValue(g, x, y, c);
            const bool in = x >= g.dod.x1 && x < g.dod.x2 && y >= g.dod.y1 && y < g.dod.y2;
            return in && c >= 1 && c <= 3 ? inverted<T>(v) : v;
        });
}

// Chains of operators far deeper than the stack of the thread that evaluates them (each level
// of the pull and of the invalidation recurses once per operator), evaluated on a thread of
// 2 MB of stack.
class DeepChain : public FxTest {
protected:
    // A generator of 16 x 8 pixels under `count` inverting operators; the chain's end.
    ZuiIPlug* chain(int count) {
        g.width = 16;
        g.height = 8;
        g.dod = ZuiIRect(0, 0, 16, 8);
        gen = makeGen(g);
        ZuiIPlug* end = gen->getOut();
        for (int i = 0; i < count; i++) {
            TestInvert* inv = make<TestInvert>();
            inv->getIn()->connect(end);
            end = inv->getOut();
        }
        return end;
    }
    // Runs fn(this) on a thread of 2 MB of stack and waits for it.
    void onSmallStack(void (*fn)(DeepChain*)) {
        struct Start {
            void (*fn)(DeepChain*);
            DeepChain* test;
        } start{fn, this};
        onThreadWithStack(size_t(2) << 20, [](void* p) {
            Start* s = static_cast<Start*>(p);
            s->fn(s->test);
        }, &start);
    }
public:
    // What the thread of small stack does (the tests' functions run there): pulls the
    // chain's end whole, whether it came, and whether its pixels are the generator's inverted
    // (the chains have an odd count).
    void pull() {
        Puller p(end);
        p.begin(ZuiIRect(0, 0, 16, 8), 15);
        pulled = p.pullAll(8);
        same = pixelsMatch<uint8_t>(p, 15, [&](int x, int y, int c) {
            const double v = genValue(g, x, y, c);
            return c >= 1 ? inverted<uint8_t>(v) : v;
        });
    }

    GenParams g;
    TestGen* gen = nullptr;
    ZuiIPlug* end = nullptr;
    bool pulled = false;
    ::testing::AssertionResult same = ::testing::AssertionFailure();
};

// The evaluation goes on in segments of stack of that thread: 6,001 operators pulled, changed
// at the far end (every operator's output invalidated) and pulled again; every pixel comes
// through.
TEST_F(DeepChain, AChainDeeperThanTheThreadsStackIsPulledAndInvalidated) {
    end = chain(6001);
    for (int seed : {0, 3}) {
        SCOPED_TRACE(seed);
        g.seed = seed;
        onSmallStack([](DeepChain* t) {
            t->gen->seed->set(t->g.seed);
            t->pull();
        });
        EXPECT_TRUE(pulled);
        EXPECT_TRUE(same);
    }
}

// With no memory left for another segment the program ends with a message that names the plug
// (its node) and how deep the evaluation went, status 1, and removes the temporary of the file
// it was writing; it never goes on with values it could not evaluate.
TEST_F(DeepChain, NoMemoryForTheStackEndsTheProgramNamingThePlugAndLeavesNoTemporary) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own memory does not live under an address-space limit";
#else
    end = chain(6001);
    TestDir dir;
    ASSERT_FALSE(dir.path().empty());
    static std::string target;
    target = dir / "out.tif";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        onSmallStack([](DeepChain* t) {
            // A frame being written, as FileOut writes it.
            ZuiSafeSave file;
            if (file.begin(target.c_str()) != 0) std::_Exit(3);
            // The address space as it is, and a little more: no room for a segment.
            long pages = 0;
            if (FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(16) << 20);
            const struct rlimit limit = {room, room};
            if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
            t->pull();
            std::_Exit(0);
        }),
        ::testing::ExitedWithCode(1),
        "error: [A-Za-z0-9_.]+: no memory left for the stack of an evaluation [0-9]+ MB deep");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
#endif
}

} // namespace
