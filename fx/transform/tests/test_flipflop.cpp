// Flip and Flop: the script functions and the nodes they make, the mirrored domain and region,
// identities and transforms, the pixels of every kind of strip at the three depths (depth
// plane included), and that each applied twice gives the input back bit for bit.
#include "ZuiClassName.h"
#include "ZuiFlip.h"
#include "ZuiFlop.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using P = ZuiPlug;

class FlipFlop : public FxTest {
protected:
    GenParams input(int w = 200, int h = 100) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.dod = ZuiIRect(10, 20, 100, 50);
        return g;
    }
    // An input whose domain of definition is its whole frame.
    GenParams frame(int w, int h) {
        GenParams g = input(w, h);
        g.dod = ZuiIRect(0, 0, w, h);
        return g;
    }
    // The public inputs of a node, in plug order.
    static std::string publicInputs(ZuiNode* n) {
        std::string s;
        for (ZuiPlug* p : n->getPlugs())
            if (p->getIO() == P::Input && !p->getFlag(P::Hidden))
                s += (s.empty() ? "" : ",") + std::string(p->getName().text());
        return s;
    }
};

TEST_F(FlipFlop, ScriptFunctionsMakeTheNodesUnderTheRoot) {
    struct Case {
        ZuiIPlug* (*fn)(ZuiPlug*);
        const char* name;
        const char* parent;
    } cases[] = {{Flip, "Flip", "ZuiTCache"}, {Flop, "Flop", "ZuiMonadic"}};
    for (const Case& c : cases) {
        TestGen* gen = makeGen(input());
        ZuiIPlug* out = c.fn(gen->getOut());
        ZuiFx* n = dynamic_cast<ZuiFx*>(out->getOwner());
        ASSERT_NE(n, nullptr) << c.name;
        EXPECT_EQ(n->getParent(), top);
        EXPECT_EQ(out, n->getOut());
        EXPECT_EQ(n->className(), ZuiName(c.name));
        EXPECT_EQ(ZuiClassName::findParent(ZuiName(c.name)), ZuiName(c.parent));
        EXPECT_EQ(n->getInput(0)->getInput(), gen->getOut()) << c.name;
        EXPECT_EQ(publicInputs(n), "In") << c.name;
        // Size, depth and channels are the input's.
        EXPECT_EQ(out->getWidth(), 200);
        EXPECT_EQ(out->getHeight(), 100);
        EXPECT_EQ(out->getBytes(), 1);
        EXPECT_EQ(out->getActive(), 15);
    }
}

TEST_F(FlipFlop, DomainIdentityAndTransform) {
    TestGen* gen = makeGen(input());
    const std::string in = gen->getOut()->getCacheId().text();
    struct Case {
        ZuiIPlug* (*fn)(ZuiPlug*);
        const char* name;
        ZuiIRect dod;
        float x, y; // where (0, 0) goes
    } cases[] = {{Flip, "Flip", ZuiIRect(10, 50, 100, 80), 0, 100},
                 {Flop, "Flop", ZuiIRect(100, 20, 190, 50), 200, 0}};
    for (const Case& c : cases) {
        ZuiIPlug* out = c.fn(gen->getOut());
        ZuiFx* n = dynamic_cast<ZuiFx*>(out->getOwner());
        EXPECT_EQ(out->getDod(), c.dod) << c.name;
        EXPECT_STREQ(out->getCacheId().text(),
                     ZuiFx::makeIdentity("%s(%s)", c.name, in.c_str()).text())
            << c.name;
        const ZuiM4f* m = static_cast<const ZuiM4f*>(n->getTransform()->asPtr());
        ASSERT_NE(m, nullptr) << c.name;
        ZuiV2<float> origin{0, 0}, corner{200, 100};
        m->transform(origin);
        m->transform(corner);
        EXPECT_EQ(origin.x, c.x) << c.name;
        EXPECT_EQ(origin.y, c.y) << c.name;
        EXPECT_EQ(corner.x, 200 - c.x) << c.name;
        EXPECT_EQ(corner.y, 100 - c.y) << c.name;
    }
    // The transform follows the input's size.
    ZuiFx* flip = dynamic_cast<ZuiFx*>(Flip(gen->getOut())->getOwner());
    gen->height->set(60);
    ZuiV2<float> o{0, 0};
    static_cast<const ZuiM4f*>(flip->getTransform()->asPtr())->transform(o);
    EXPECT_EQ(o.y, 60);
    EXPECT_EQ(flip->getOut()->getDod(), ZuiIRect(10, 10, 100, 40));
}

// Flip reads the mirrored region through its tile cache: the input is asked for it once, from
// its top, whatever order the strips come in. Its result goes through its own image cache,
// whose viewport asks only for the rows and columns inside the image's domain of definition:
// a region wholly outside it is the background and the input is not asked.
TEST_F(FlipFlop, TheInputIsAskedForTheMirroredRegion) {
    typedef std::vector<std::pair<int, int>> Requests;
    struct Case {
        ZuiIRect dod, region;
        Requests requests; // (first row, row count) of each strip asked of the input
        ZuiIRect inputRoi;
    } cases[] = {
        // Strips of 7 rows from row 10, all inside the domain: input rows 70-90 at once.
        {ZuiIRect(0, 0, 200, 100), ZuiIRect(5, 10, 60, 30), {{70, 20}}, ZuiIRect(5, 70, 60, 90)},
        // Flip's domain is (10, 50, 100, 80): its rows 40-49 are background; rows 50-70, from
        // column 10 on, are input rows 30-50.
        {ZuiIRect(10, 20, 100, 50), ZuiIRect(5, 40, 60, 70), {{30, 20}}, ZuiIRect(10, 30, 60, 50)},
        // Nothing of the region inside the domain.
        {ZuiIRect(10, 20, 100, 50), ZuiIRect(5, 10, 60, 30), {}, ZuiIRect()},
    };
    for (const Case& c : cases) {
        GenParams g = input(200, 100);
        g.dod = c.dod;
        TestGen* gen = makeGen(g);
        Puller* flip = make<Puller>(Flip(gen->getOut()));
        flip->begin(c.region);
        ASSERT_TRUE(flip->pullAll(7));
        EXPECT_EQ(gen->requests, c.requests) << "region y " << c.region.y1;
        if (!c.requests.empty()) {
            EXPECT_EQ(gen->getOut()->getRoi(), c.inputRoi);
        }
        EXPECT_TRUE(pixelsMatch<uint8_t>(*flip, 15, [&](int x, int y, int ch) {
            return genValue(g, x, 99 - y, ch);
        })) << "region y " << c.region.y1;
    }

    TestGen* gen2 = makeGen(input(200, 100));
    Puller* flop = make<Puller>(Flop(gen2->getOut()));
    flop->begin(ZuiIRect(5, 10, 60, 30));
    ASSERT_TRUE(flop->pullAll(7));
    EXPECT_EQ(gen2->getOut()->getRoi(), ZuiIRect(140, 10, 195, 30));
    EXPECT_EQ(gen2->requests[0], std::make_pair(10, 7));
}

TEST_F(FlipFlop, NullAnswersAndEmptyRequestsPassThrough) {
    for (auto fn : {Flip, Flop}) {
        TestGen* gen = makeGen(frame(20, 10));
        Puller* p = make<Puller>(fn(gen->getOut()));
        gen->failFrom = 0;
        p->begin(ZuiIRect(0, 0, 20, 10));
        EXPECT_EQ(p->pull(0, 3), nullptr) << "a failed input fails the strip";
        gen->failFrom = -1;
        p->begin(ZuiIRect(0, 0, 20, 10), 0);
        EXPECT_EQ(p->pull(0, 3), &p->req) << "no channels asked: the request comes back";
        EXPECT_TRUE(p->untouched(0, 0));
    }
    TestGen* gen = makeGen(frame(20, 10));
    Puller* p = make<Puller>(Flip(gen->getOut()));
    p->begin(ZuiIRect(0, 0, 20, 10));
    ZuiNode::setInterrupt();
    EXPECT_EQ(p->pull(0, 3), nullptr) << "an interrupted render gets no strip";
    ZuiNode::clearInterrupt();

    // The bottom half of the input is its domain, the top half of Flip's: rows of the
    // background never reach the failing input, rows of the domain fail.
    GenParams half = frame(20, 10);
    half.dod = ZuiIRect(0, 0, 20, 5);
    TestGen* failing = makeGen(half);
    failing->failFrom = 0;
    Puller* q = make<Puller>(Flip(failing->getOut()));
    q->begin(ZuiIRect(0, 0, 20, 10));
    EXPECT_EQ(q->pull(0, 3), &q->req);
    EXPECT_EQ(failing->strips, 0);
    EXPECT_EQ(q->pull(5, 3), nullptr);
    EXPECT_EQ(failing->requests, (std::vector<std::pair<int, int>>{{0, 5}}));
}

TYPED_TEST_SUITE(FxDepthTest, AllDepths);

// Every kind of strip: one row, odd rows, the whole region; one pixel, odd widths, a region
// reaching past the frame; colour alone, colour and depth, depth alone; with row skips.
TYPED_TEST(FxDepthTest, MirroredPixels) {
    typedef TypeParam T;
    struct Case {
        int w, h;
        ZuiIRect roi;
        int strip;
    } cases[] = {
        {13, 9, ZuiIRect(0, 0, 13, 9), 1},   {13, 9, ZuiIRect(0, 0, 13, 9), 3},
        {13, 9, ZuiIRect(0, 0, 13, 9), 9},   {1, 5, ZuiIRect(0, 0, 1, 5), 2},
        {7, 1, ZuiIRect(0, 0, 7, 1), 1},     {16, 12, ZuiIRect(3, 2, 12, 11), 4},
        {16, 12, ZuiIRect(-2, -3, 19, 14), 5},
    };
    for (const Case& c : cases)
        for (int mask : {15, 31, 16, 8}) {
            GenParams g;
            g.width = c.w;
            g.height = c.h;
            g.bytes = Depth<T>::bytes;
            g.active = 31;
            g.dod = ZuiIRect(0, 0, c.w, c.h);
            g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1, 3);
            TestGen* gen = this->makeGen(g);
            const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) +
                                     " strips of " + std::to_string(c.strip) + ", mask " +
                                     std::to_string(mask);
            Puller* flip = this->template make<Puller>(Flip(gen->getOut()));
            flip->begin(c.roi, mask, 1, 3, 2);
            ASSERT_TRUE(flip->pullAll(c.strip)) << what;
            EXPECT_TRUE(pixelsMatch<T>(*flip, mask, [&](int x, int y, int ch) {
                return genValue(g, x, c.h - 1 - y, ch);
            })) << "Flip " << what;
            EXPECT_TRUE(flip->sparesUntouched()) << "Flip " << what;

            Puller* flop = this->template make<Puller>(Flop(gen->getOut()));
            flop->begin(c.roi, mask, 1, 3, 2);
            ASSERT_TRUE(flop->pullAll(c.strip)) << what;
            EXPECT_TRUE(pixelsMatch<T>(*flop, mask, [&](int x, int y, int ch) {
                return genValue(g, c.w - 1 - x, y, ch);
            })) << "Flop " << what;
            EXPECT_TRUE(flop->sparesUntouched()) << "Flop " << what;
        }
}

// Applied twice, each gives its input back bit for bit, depth plane included, whatever the
// strip heights of the two passes.
TYPED_TEST(FxDepthTest, TwiceIsTheInput) {
    typedef TypeParam T;
    GenParams g;
    g.width = 37;
    g.height = 23;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(4, 3, 30, 19);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0.125f, 1, 7);
    TestGen* gen = this->makeGen(g);
    for (auto fn : {Flip, Flop}) {
        ZuiIPlug* twice = fn(fn(gen->getOut()));
        EXPECT_EQ(twice->getDod(), g.dod);
        for (int strip : {1, 4, 23}) {
            Puller* p = this->template make<Puller>(twice);
            p->begin(ZuiIRect(0, 0, 37, 23), 31);
            ASSERT_TRUE(p->pullAll(strip));
            EXPECT_TRUE(pixelsMatch<T>(*p, 31, [&](int x, int y, int ch) {
                return genValue(g, x, y, ch);
            })) << "strips of " << strip;
        }
    }
}

// A grey input is completed to four channels before the rows are turned over.
TYPED_TEST(FxDepthTest, MissingChannelsAreCompleted) {
    typedef TypeParam T;
    GenParams g;
    g.width = 9;
    g.height = 7;
    g.bytes = Depth<T>::bytes;
    g.active = 4;
    g.dod = ZuiIRect(0, 0, 9, 7);
    g.bg = ZuiBPixel(0.25f, 0.5f, 0.5f, 0.5f);
    TestGen* gen = this->makeGen(g);
    Puller* p = this->template make<Puller>(Flip(gen->getOut()));
    p->begin(ZuiIRect(0, 0, 9, 7), 15);
    ASSERT_TRUE(p->pullAll(2));
    EXPECT_TRUE(pixelsMatch<T>(*p, 15, [&](int x, int y, int ch) {
        return genValue(g, x, 6 - y, ch == 1 || ch == 3 ? 2 : ch);
    }));
}

} // namespace
