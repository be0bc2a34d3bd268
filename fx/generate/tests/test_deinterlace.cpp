// The de-interlacing node: which input line each output line shows at whole and half frame
// times in both modes, odd heights, the domain, requests for no channels or beyond the
// frame, the identity, and the file input that builds it.
#include "ZuiDeInterlace.h"
#include "ZuiFileIn.h"

#include "script_kit.h"

#include <string>
#include <vector>

namespace {

class DeInterlaceTest : public ScriptFxTest {
protected:
    ZuiDeInterlace* deInterlace(ZuiPlug* in, int mode) {
        ZuiDeInterlace* d = new ZuiDeInterlace;
        d->setParent(ZuiNode::getRoot());
        d->getIn()->connect(in);
        d->getDeInterlacing()->set(mode);
        return d;
    }
    static GenParams lines(int w, int h, int bytes) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.bytes = bytes;
        g.dod = ZuiIRect(0, 0, w, h);
        g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1.0f, 0);
        return g;
    }
    // Every output line (counted from the top) shows input line shown(line), at every column
    // and colour channel; rows and columns of the region beyond the frame show the background.
    static ::testing::AssertionResult showsLines(ZuiIPlug* out, const GenParams& g, float time,
                                                 const std::function<int(int)>& shown,
                                                 const ZuiIRect& region) {
        Puller p(out);
        p.begin(region, 15, time, 3);
        if (!p.pullAll(7)) return ::testing::AssertionFailure() << "the pull failed";
        if (!p.sparesUntouched()) return ::testing::AssertionFailure() << "row skips written";
        return zuiWithChannel(g.bytes, [&](auto tag) {
            typedef decltype(tag) T;
            return pixelsMatch<T>(p, 15, [&](int x, int y, int c) {
                if (x < 0 || x >= g.width || y < 0 || y >= g.height) return double(g.bg.channel(c));
                const int line = g.height - 1 - y;
                return genValue(g, x, g.height - 1 - shown(line), c);
            });
        }) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "unknown depth";
    }
};

TEST_F(DeInterlaceTest, KeepsTheFieldOfTheTimeAndDoublesItsLines) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        const GenParams g = lines(3, 486, bytes);
        TestGen* gen = makeGen(g);
        ZuiDeInterlace* d = deInterlace(gen->getOut(), 1);
        const ZuiIRect frame(0, 0, 3, 486);
        // Mode 1: at a whole frame time the top line's field, half a frame later the other.
        EXPECT_TRUE(showsLines(d->getOut(), g, 10.0f, [](int t) { return t & ~1; }, frame));
        EXPECT_EQ(d->getOut()->getCacheId(),
                  ZuiFx::makeIdentity("ZuiDeInterlace(%s,0)", gen->getOut()->getCacheId().text()));
        EXPECT_TRUE(showsLines(d->getOut(), g, 10.5f, [](int t) { return t | 1; }, frame));
        EXPECT_EQ(d->getOut()->getCacheId(),
                  ZuiFx::makeIdentity("ZuiDeInterlace(%s,1)", gen->getOut()->getCacheId().text()));
        // Mode 2 inverts; depth is not produced.
        d->getDeInterlacing()->set(2);
        EXPECT_TRUE(showsLines(d->getOut(), g, 10.0f, [](int t) { return t | 1; }, frame));
        EXPECT_TRUE(showsLines(d->getOut(), g, 10.75f, [](int t) { return t & ~1; }, frame));
        EXPECT_EQ(d->getOut()->getActive(), 15);
        // A region beyond the frame gets the background there.
        EXPECT_TRUE(showsLines(d->getOut(), g, 10.0f, [](int t) { return t | 1; },
                               ZuiIRect(-2, -1, 5, 488)));
    }
}

TEST_F(DeInterlaceTest, OffItPassesTheInputThrough) {
    GenParams g = lines(4, 6, 2);
    g.active = 31;
    TestGen* gen = makeGen(g);
    for (int k = 0; k < 2; k++) {
        ZuiDeInterlace* d = deInterlace(gen->getOut(), k == 0 ? 0 : 1);
        if (k == 1) d->getEnableDeInterlacing()->set(0);
        EXPECT_EQ(d->getOut()->getCacheId(), gen->getOut()->getCacheId());
        EXPECT_EQ(d->getOut()->getActive(), 31);
        EXPECT_TRUE(showsLines(d->getOut(), g, 10.5f, [](int t) { return t; }, ZuiIRect(0, 0, 4, 6)));
    }
}

TEST_F(DeInterlaceTest, OddHeightsDomainsAndEmptyRequests) {
    // Height 5, the second field kept: the bottom line has no kept line below it.
    const GenParams g = lines(2, 5, 1);
    TestGen* gen = makeGen(g);
    ZuiDeInterlace* d = deInterlace(gen->getOut(), 1);
    EXPECT_TRUE(showsLines(d->getOut(), g, 3.5f, [](int t) { return t == 4 ? 4 : t | 1; },
                           ZuiIRect(0, 0, 2, 5)));

    // A request for no channels reads nothing.
    const int strips = gen->strips;
    d->getOut()->time()->set(4.0f);
    Puller none(d->getOut());
    none.begin(ZuiIRect(0, 0, 2, 5), 0, 4.0f);
    EXPECT_TRUE(none.pullAll());
    EXPECT_EQ(gen->strips, strips);

    // A domain inside the frame becomes the frame; an empty one stays empty.
    GenParams part = lines(6, 4, 1);
    part.dod = ZuiIRect(1, 1, 3, 3);
    EXPECT_EQ(deInterlace(makeGen(part)->getOut(), 1)->getOut()->getDod(), ZuiIRect(0, 0, 6, 4));
    part.dod = ZuiIRect(2, 2, 2, 2);
    EXPECT_EQ(deInterlace(makeGen(part)->getOut(), 1)->getOut()->getDod(), ZuiIRect(2, 2, 2, 2));
}

TEST_F(DeInterlaceTest, AFailedInputAnswersNull) {
    TestGen* gen = makeGen(lines(2, 8, 1));
    gen->failFrom = 0;
    ZuiDeInterlace* d = deInterlace(gen->getOut(), 1);
    Puller p(d->getOut());
    p.begin(ZuiIRect(0, 0, 2, 8), 15, 2.0f);
    EXPECT_EQ(p.pull(0, 8), nullptr);
}

TEST_F(DeInterlaceTest, TheFileInputDeInterlacesWhenAsked) {
    const std::string file =
        std::string(zuTestSourcePath("fx/formats/tiff/tests/images")) + "/tiff-8-rgba.tif";
    load(doc, "F = FileIn(\"" + file + "\");\nD = FileIn(\"" + file + "\");\n");
    ZuiFileIn* plain = nodeOf<ZuiFileIn>(doc, "F");
    ZuiFileIn* fields = nodeOf<ZuiFileIn>(doc, "D");
    ASSERT_NE(fields, nullptr);
    EXPECT_STREQ(fields->getDeInterlace()->className().text(), "ZuiDeInterlace");
    fields->getDeInterlacing()->set(1);
    for (float time : {10.0f, 10.5f}) {
        SCOPED_TRACE(time);
        Puller a(plain->getOut()), b(fields->getOut());
        const ZuiIRect frame(0, 0, 64, 48);
        a.begin(frame, 15, time);
        b.begin(frame, 15, time);
        ASSERT_TRUE(a.pullAll());
        ASSERT_TRUE(b.pullAll());
        for (int y = 0; y < 48; y++) {
            const int line = 47 - y;
            const int kept = time == 10.0f ? (line & ~1) : (line | 1);
            for (int x = 0; x < 64; x++)
                for (int c = 0; c < 4; c++)
                    ASSERT_EQ(b.at<uint8_t>(x, y, c), a.at<uint8_t>(x, 47 - kept, c))
                        << x << "," << y << "," << c;
        }
    }
}

} // namespace
