// Interlace and Field: the rows each takes at every depth (frames and fields, both
// dominances, odd heights), one input connected, domains, identities, failures, the round
// trip of two fields through both, the same image on one worker and eight, Layer's
// "Interlace" operation, and the saved statements.
#include "ZuiField.h"
#include "ZuiInterlace.h"
#include "ZuiLayer.h"

#include "script_kit.h"

#include <string>

namespace {

class InterlaceTest : public ScriptFxTest {
protected:
    static GenParams frameOf(int w, int h, int bytes, int seed) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.bytes = bytes;
        g.seed = seed;
        g.active = 31;
        g.dod = ZuiIRect(0, 0, w, h);
        return g;
    }
    ZuiInterlace* interlace(ZuiPlug* a, ZuiPlug* b, const char* clip, const char* field,
                            const char* mode) {
        return static_cast<ZuiInterlace*>(
            ZuiFx::create<ZuiInterlace>({a, b}, {clip, field, mode})->getOwner());
    }
    ZuiField* field(ZuiPlug* in, const char* f) {
        return static_cast<ZuiField*>(ZuiFx::create<ZuiField>({in}, {f})->getOwner());
    }
    // Every pixel of `out` (colour and depth) is row source(y) of generator a or b, as
    // `fromA(y)` says.
    static ::testing::AssertionResult rowsAre(ZuiIPlug* out, const GenParams& a, const GenParams& b,
                                              const std::function<bool(int)>& fromA,
                                              const std::function<int(int)>& source) {
        Puller p(out);
        p.begin(ZuiIRect(0, 0, out->getWidth(), out->getHeight()), 31, 1, 3, 2);
        if (!p.pullAll(5)) return ::testing::AssertionFailure() << "the pull failed";
        if (!p.sparesUntouched()) return ::testing::AssertionFailure() << "row skips written";
        ::testing::AssertionResult r = ::testing::AssertionSuccess();
        (void)zuiWithChannel(a.bytes, [&](auto tag) {
            typedef decltype(tag) T;
            r = pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
                return genValue(fromA(y) ? a : b, x, source(y), c);
            });
        });
        return r;
    }
};

TEST_F(InterlaceTest, FramesAndFieldsRowByRow) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        const GenParams a = frameOf(4, 486, bytes, 1), b = frameOf(4, 486, bytes, 7);
        ZuiIPlug* ga = makeGen(a)->getOut();
        ZuiIPlug* gb = makeGen(b)->getOut();
        // Frames: field 1 puts the top row (485) and every second one below it on the first.
        ZuiInterlace* one = interlace(ga, gb, "0", "1", "0");
        EXPECT_EQ(one->getOut()->getHeight(), 486);
        EXPECT_TRUE(rowsAre(one->getOut(), a, b, [](int y) { return y % 2 == 1; }, [](int y) { return y; }));
        EXPECT_EQ(one->getOut()->getCacheId(),
                  ZuiFx::makeIdentity("Interlace(%s,%s,0,1,0)", ga->getCacheId().text(),
                                      gb->getCacheId().text()));
        ZuiInterlace* zero = interlace(ga, gb, "0", "0", "0");
        EXPECT_TRUE(rowsAre(zero->getOut(), a, b, [](int y) { return y % 2 == 0; }, [](int y) { return y; }));

        // An odd Background height inverts the dominance: the top row is still the first's.
        const GenParams c = frameOf(4, 487, bytes, 3);
        ZuiIPlug* gc = makeGen(c)->getOut();
        ZuiInterlace* odd = interlace(gc, makeGen(frameOf(4, 487, bytes, 9))->getOut(), "0", "1", "0");
        EXPECT_TRUE(rowsAre(odd->getOut(), c, frameOf(4, 487, bytes, 9),
                            [](int y) { return y % 2 == 0; }, [](int y) { return y; }));

        // Fields: two of 243 rows make 486, row y being row y/2 of the input that y's parity
        // and the dominance choose (243 is odd: field 1 gives the even rows to the first).
        const GenParams f1 = frameOf(4, 243, bytes, 2), f2 = frameOf(4, 243, bytes, 5);
        ZuiInterlace* merged =
            interlace(makeGen(f1)->getOut(), makeGen(f2)->getOut(), "0", "1", "1");
        EXPECT_EQ(merged->getOut()->getHeight(), 486);
        EXPECT_TRUE(rowsAre(merged->getOut(), f1, f2, [](int y) { return y % 2 == 0; },
                            [](int y) { return y / 2; }));
    }
}

TEST_F(InterlaceTest, OneInputAndDomains) {
    const GenParams a = frameOf(6, 10, 1, 4);
    ZuiIPlug* ga = makeGen(a)->getOut();
    // One input connected: that input unchanged, merged or not.
    for (const char* mode : {"0", "1"}) {
        ZuiInterlace* only = interlace(ga, nullptr, "0", "1", mode);
        EXPECT_EQ(only->getOut()->getCacheId(), ga->getCacheId());
        EXPECT_EQ(only->getOut()->getHeight(), 10);
        EXPECT_EQ(only->getOut()->getDod(), a.dod);
        EXPECT_TRUE(rowsAre(only->getOut(), a, a, [](int) { return true; }, [](int y) { return y; }));
    }
    // An input with an empty domain gives the other's, doubled in height when merged.
    GenParams e = frameOf(6, 10, 1, 5);
    e.dod = ZuiIRect(3, 3, 3, 3);
    GenParams part = frameOf(6, 10, 1, 6);
    part.dod = ZuiIRect(1, 2, 5, 7);
    ZuiIPlug* ge = makeGen(e)->getOut();
    ZuiIPlug* gp = makeGen(part)->getOut();
    EXPECT_EQ(interlace(ge, gp, "0", "1", "0")->getOut()->getDod(), part.dod);
    EXPECT_EQ(interlace(gp, ge, "0", "1", "1")->getOut()->getDod(), ZuiIRect(1, 4, 5, 14));
    // Both: the union, merged with the odd rows' input one row higher.
    GenParams other = frameOf(6, 10, 1, 8);
    other.dod = ZuiIRect(0, 0, 3, 3);
    ZuiIPlug* go = makeGen(other)->getOut();
    // Height 10 even, field 1: the first input's rows are the odd ones.
    EXPECT_EQ(interlace(gp, go, "0", "1", "1")->getOut()->getDod(), ZuiIRect(0, 0, 5, 15));
}

TEST_F(InterlaceTest, FieldKeepsEveryOtherRow) {
    struct Case {
        int height;
        const char* field;
        int rows, parity;
    };
    const Case cases[] = {{486, "0", 243, 0}, {486, "1", 243, 1}, {487, "0", 243, 1}, {487, "1", 244, 0}};
    for (int bytes : {1, 2, 4})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.height) + " rows, field " + c.field + ", " +
                         std::to_string(bytes) + " bytes");
            const GenParams g = frameOf(3, c.height, bytes, 2);
            ZuiIPlug* in = makeGen(g)->getOut();
            ZuiField* f = field(in, c.field);
            EXPECT_EQ(f->getOut()->getHeight(), c.rows);
            const int p = c.parity;
            EXPECT_TRUE(rowsAre(f->getOut(), g, g, [](int) { return true; }, [p](int y) { return 2 * y + p; }));
            EXPECT_EQ(f->getOut()->getCacheId(),
                      ZuiFx::makeIdentity("Field(%s,%s)", in->getCacheId().text(), c.field));
        }
    // An empty domain stays; an empty request asks for the same.
    GenParams e = frameOf(3, 8, 1, 1);
    e.dod = ZuiIRect(1, 4, 1, 6);
    TestGen* ge = makeGen(e);
    ZuiField* f = field(ge->getOut(), "1");
    EXPECT_EQ(f->getOut()->getDod(), e.dod);
    Puller p(f->getOut());
    p.begin(ZuiIRect(0, 2, 3, 2));
    EXPECT_EQ(ge->getOut()->getRoi(), ZuiIRect(0, 2, 3, 2));
    // A new field is a new image.
    const ZuiName before = f->getOut()->getCacheId();
    f->getField()->set(0);
    EXPECT_NE(f->getOut()->getCacheId(), before);
}

TEST_F(InterlaceTest, TwoFieldsMakeAFrameAndComeBack) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        const GenParams a = frameOf(5, 243, bytes, 3), b = frameOf(5, 243, bytes, 11);
        ZuiIPlug* frame = interlace(makeGen(a)->getOut(), makeGen(b)->getOut(), "0", "1", "1")->getOut();
        EXPECT_TRUE(rowsAre(field(frame, "0")->getOut(), a, a, [](int) { return true; }, [](int y) { return y; }));
        EXPECT_TRUE(rowsAre(field(frame, "1")->getOut(), b, b, [](int) { return true; }, [](int y) { return y; }));
    }
}

TEST_F(InterlaceTest, AMissingRowAnswersNullAndRaisesTheInterrupt) {
    for (int k = 0; k < 2; k++) {
        TestGen* a = makeGen(frameOf(3, 6, 1, 1));
        TestGen* b = makeGen(frameOf(3, 6, 1, 2));
        a->failFrom = 0;
        ZuiIPlug* out = k == 0 ? interlace(a->getOut(), b->getOut(), "0", "1", "0")->getOut()
                               : field(a->getOut(), "1")->getOut();
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 3, out->getHeight()));
        EXPECT_EQ(p.pull(0, out->getHeight()), nullptr) << k;
        EXPECT_NE(ZuiNode::getInterruptState(), 0) << k;
    }
}

TEST_F(InterlaceTest, OneWorkerOrEight) {
    for (int bytes : {1, 2, 4}) {
        ZuiIPlug* a = makeGen(frameOf(37, 21, bytes, 1))->getOut();
        ZuiIPlug* b = makeGen(frameOf(37, 21, bytes, 4))->getOut();
        ZuiIPlug* i = interlace(a, b, "0", "1", "1")->getOut();
        expectSameOnOneAndEightWorkers(i, ZuiIRect(0, 0, 37, 42), {42, 3, 1}, false);
        expectSameOnOneAndEightWorkers(field(i, "1")->getOut(), ZuiIRect(0, 0, 37, 21), {21, 4, 1},
                                       false);
    }
}

TEST_F(InterlaceTest, LayerAndSavedStatements) {
    load(doc, "A = KitGen(\"6\", \"8\", \"2\", \"15\", \"1\");\n"
              "B = KitGen(\"6\", \"8\", \"2\", \"15\", \"5\");\n"
              "I = Interlace(A, B, 0, 1, 1);\n"
              "L = Layer(A, B, \"Interlace\", \"0\", \"1\", \"1\");\n"
              "F = Field(I, 1);\n");
    ZuiIPlug* i = outOf(doc, "I");
    ZuiIPlug* l = outOf(doc, "L");
    ASSERT_NE(i, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getCacheId(), i->getCacheId());
    EXPECT_EQ(l->getHeight(), 16);
    std::vector<unsigned char> lc, ic;
    std::vector<float> lz, iz;
    Puller pl(l), pi(i);
    pl.begin(ZuiIRect(0, 0, 6, 16));
    pi.begin(ZuiIRect(0, 0, 6, 16));
    ASSERT_TRUE(pl.pullAll());
    ASSERT_TRUE(pi.pullAll());
    EXPECT_EQ(pl.color, pi.color);
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("I=Interlace(A,B,0,1,1);"), std::string::npos) << saved;
    EXPECT_NE(squeezed(saved).find("F=Field(I,1);"), std::string::npos) << saved;
    expectReloads(saved, {"I", "L", "F"}, {i->getCacheId(), l->getCacheId(), outOf(doc, "F")->getCacheId()});
}

} // namespace
