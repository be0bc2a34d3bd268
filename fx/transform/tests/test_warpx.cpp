// WarpX through the script compiler: the defaults that change nothing, sources beyond the
// region read as background unless the margins widen it, negative margins, pixel units,
// texts that do not compile, the values of the plugs an expression reads in the identity,
// the sets made for a strip that comes without a render pass or after the worker count
// changed, and the saved statement loaded back.
#include "ZuiWarpX.h"
#include "script_kit.h"

#include <string>

namespace {

class WarpXTest : public ScriptFxTest {
protected:
    // A 40 x 10 float plate with depth, and a WarpX on it made by a statement (so that a
    // slider can be declared with it).
    ZuiWarpX* warpX(const std::string& args) {
        delete doc;
        doc = new ZuiScript;
        load(doc, "Plate = KitGen(\"40\", \"10\", \"4\", \"31\", \"2\", \"0\", \"0\", \"40\", "
                  "\"10\", \"0.5\", \"0.25\", \"0.75\", \"0.125\", \"3\");\n"
                  "W = WarpX(Plate" +
                      args + ");\n");
        return nodeOf<ZuiWarpX>(doc, "W");
    }
    ZuiIPlug* plate() { return outOf(doc, "Plate"); }
    // The plate's value of channel c (0..3 colour, 4 depth) at (x, y): the kit's pattern.
    static double plateValue(int x, int y, int c) {
        GenParams g;
        g.width = 40;
        g.height = 10;
        g.bytes = 4;
        g.active = 31;
        g.seed = 2;
        g.dod = ZuiIRect(0, 0, 40, 10);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 3.0f);
        return genValue(g, x, y, c);
    }
    static double background(int c) {
        const double bg[5] = {0.5, 0.25, 0.75, 0.125, 3.0};
        return bg[c];
    }
};

TEST_F(WarpXTest, TheDefaultsPassTheInputThrough) {
    MessageCapture m;
    ZuiWarpX* w = warpX("");
    ASSERT_NE(w, nullptr) << m.text();
    EXPECT_EQ(w->getXExpr()->asExpr(), ZuiName("x"));
    EXPECT_EQ(w->getYExpr()->asExpr(), ZuiName("y"));
    EXPECT_EQ(w->hasEffect(), 0);
    EXPECT_EQ(w->getOut()->getCacheId(), plate()->getCacheId());
    Puller p(w->getOut());
    p.begin(ZuiIRect(0, 0, 40, 10), 31);
    ASSERT_TRUE(p.pullAll(3));
    EXPECT_TRUE(pixelsMatch<float>(p, 31, plateValue));
    EXPECT_EQ(w->fillCount(), 0);
    EXPECT_EQ(m.text(), "");
}

// x + 10 reads ten columns to the right: a request for the left half reads past its region,
// which holds only what the margins add.
TEST_F(WarpXTest, MarginsBoundTheInputRead) {
    MessageCapture m;
    for (const char* delta : {"0", "10", "-4"}) {
        SCOPED_TRACE(delta);
        ZuiWarpX* w = warpX(std::string(", \"1\", \"x+10\", \"y\", \"") + delta + "\", \"0\"");
        ASSERT_NE(w, nullptr) << m.text();
        const int margin = std::max(std::atoi(delta), 0);
        Puller p(w->getOut());
        p.begin(ZuiIRect(0, 0, 20, 10), 31);
        ASSERT_TRUE(p.pullAll(4));
        EXPECT_EQ(w->xMargin(), margin);
        EXPECT_EQ(w->getPrescaleIn()->getRoi(), ZuiIRect(0, 0, 20 + margin, 10));
        EXPECT_TRUE(pixelsMatch<float>(p, 31, [&](int x, int y, int c) {
            return x + 10 < 20 + margin ? plateValue(x + 10, y, c) : background(c);
        }));
        // The domain grows by the margins.
        EXPECT_EQ(w->getOut()->getDod(), ZuiIRect(-margin, 0, 40 + margin, 10));
    }
    EXPECT_EQ(m.text(), "");
}

// At pixel units of 0.5 the expressions see full-resolution positions: x*2 reads from twice
// the position, and a margin of 20 is 10 pixels.
TEST_F(WarpXTest, PixelUnitsScalePositionsAndMargins) {
    ZuiWarpX* w = warpX(", \"1\", \"x*2\", \"y\", \"20\", \"-3\"");
    w->getSettings()->xPixelUnit()->set(0.5f);
    w->getSettings()->yPixelUnit()->set(0.5f);
    w->getOut()->getCacheId();
    w->bgnExec();
    float s[2];
    w->warp(s, 3.5f, 2.5f, 3, 2, nullptr);
    EXPECT_FLOAT_EQ(s[0], 7.0f);
    EXPECT_FLOAT_EQ(s[1], 2.5f);
    Puller p(w->getOut());
    p.begin(ZuiIRect(12, 2, 20, 8), 15);
    EXPECT_EQ(w->getPrescaleIn()->getRoi(), ZuiIRect(2, 2, 30, 8));
    EXPECT_EQ(w->yMargin(), 0);
}

// A text that does not compile leaves the image as it is; each worker's set reports it under
// its own name.
TEST_F(WarpXTest, TextsInErrorAreReportedAndPass) {
    MessageCapture m;
    ZuiThread::setMaxThread(2);
    ZuiWarpX* w = warpX(", \"1\", \"x+\", \"y\", \"0\", \"0\"");
    ASSERT_NE(w, nullptr);
    w->bgnExec();
    EXPECT_EQ(w->hasEffect(), 0);
    EXPECT_EQ(w->getOut()->getCacheId(), plate()->getCacheId());
    Puller p(w->getOut());
    p.begin(ZuiIRect(0, 0, 40, 10), 31);
    ASSERT_TRUE(p.pullAll());
    EXPECT_TRUE(pixelsMatch<float>(p, 31, plateValue));
    for (const char* source : {"W.xExpr.evaluator1,", "W.xExpr.evaluator2,"})
        EXPECT_NE(m.text().find(source), std::string::npos) << source << "\n" << m.text();
}

// The identity holds each expression's text and the values of the plugs it reads: a new
// slider value is a new image.
TEST_F(WarpXTest, PlugsTheExpressionsReadAreInTheIdentity) {
    MessageCapture m;
    ZuiWarpX* w = warpX(", \"2\", \"x+shift\", \"y-1\", \"4\", \"1\", float shift = 3");
    ASSERT_NE(w, nullptr) << m.text();
    const ZuiName id = w->getOut()->getCacheId();
    EXPECT_EQ(id, ZuiFx::makeIdentity("WarpX(%s,2,x+shift/*@3*/,y-1/**/,4,1,1)",
                                      plate()->getCacheId().text()));
    w->getPlug("shift")->set(4.0f);
    EXPECT_NE(w->getOut()->getCacheId(), id);
    EXPECT_NE(std::string(ZuiName::fromAtom(w->getOut()->getCacheId()).text()).find("/*@4*/"),
              std::string::npos);
    EXPECT_EQ(m.text(), "");
}

// A strip with no render pass before it finds a set for each worker, and a new worker count
// makes new sets.
TEST_F(WarpXTest, SetsFollowTheWorkerCount) {
    MessageCapture m;
    ZuiWarpX* w = warpX(", \"1\", \"x+1\", \"y\", \"1\", \"0\"");
    EXPECT_EQ(w->getScopeCount(), 0);
    ZuiThread::setMaxThread(4);
    {
        Puller p(w->getOut());
        p.begin(ZuiIRect(0, 0, 40, 10), 15);
        ASSERT_TRUE(p.pullAll(5));
    }
    EXPECT_EQ(w->getScopeCount(), 4);
    ZuiThread::setMaxThread(3);
    {
        Puller p(w->getOut());
        p.begin(ZuiIRect(0, 0, 40, 10), 15);
        ASSERT_TRUE(p.pullAll(5));
        EXPECT_TRUE(pixelsMatch<float>(p, 15, [](int x, int y, int c) {
            return x + 1 < 40 ? plateValue(x + 1, y, c) : background(c);
        }));
    }
    EXPECT_EQ(w->getScopeCount(), 3);
    EXPECT_EQ(m.text(), "");
}

// The workers compiled the text with the old slider; once it is deleted and made again they
// read the new one (under the sanitizer build, reading the old one is a use after free).
TEST_F(WarpXTest, ASliderDeletedAndMadeAgainIsReadAnew) {
    MessageCapture m;
    ZuiThread::setMaxThread(2);
    ZuiWarpX* w = warpX(", \"1\", \"x+shift\", \"y\", \"8\", \"0\", float shift = 3");
    ASSERT_NE(w, nullptr) << m.text();
    {
        Puller p(w->getOut());
        p.begin(ZuiIRect(0, 0, 40, 10), 15);
        ASSERT_TRUE(p.pullAll(5));
    }
    delete w->getPlug("shift");
    w->addPlug(ZuiName("shift"), ZuiPlug::FloatType, ZuiPlug::Input)->set(5.0f);
    Puller p(w->getOut());
    p.begin(ZuiIRect(0, 0, 40, 10), 15);
    ASSERT_TRUE(p.pullAll(5));
    EXPECT_TRUE(pixelsMatch<float>(p, 15, [](int x, int y, int c) {
        return x + 5 < 40 ? plateValue(x + 5, y, c) : background(c);
    }));
    EXPECT_EQ(m.text(), "");
}

TEST_F(WarpXTest, SavedStatementLoadsBack) {
    MessageCapture m;
    ZuiWarpX* w = warpX(", \"2\", \"x+10*sin(y/3)\", \"y*1.5\", \"10\", \"5\"");
    ASSERT_NE(w, nullptr) << m.text();
    const ZuiName id = w->getOut()->getCacheId();
    EXPECT_NE(id, plate()->getCacheId());
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find("W=WarpX(Plate,2,x+10*sin(y/3),y*1.5,10,5);"), std::string::npos)
        << text;
    expectReloads(text, {"W"}, {id});
}

} // namespace
