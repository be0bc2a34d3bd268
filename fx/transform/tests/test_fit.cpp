// Fit: the script function and the node it makes (public plugs in order, the scale node's
// plugs hidden and driven by the box), the scale, pans and frame for several boxes and pixel
// units, the pixel units the frame follows, the pre-crop, the pixels at the three depths, the
// saved statement, and the video file output's fitting mode.
#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiFit.h"
#include "ZuiICache.h"
#include "ZuiResampler.h"
#include "ZuiSelect.h"
#include "ZuiVFileOut.h"
#include "script_kit.h"

namespace {

class FitTest : public ScriptFxTest {
protected:
    static ZuiFit* fitOf(ZuiIPlug* out) { return dynamic_cast<ZuiFit*>(out->getOwner()); }
    static GenParams sized(int w, int h) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.dod = ZuiIRect(0, 0, w, h);
        return g;
    }
};

TEST_F(FitTest, ScriptFunctionMakesAScaleNodeWithTheBoxAsItsArguments) {
    TestGen* gen = makeGen(sized(16, 8));
    ZuiIPlug* out = Fit(gen->getOut(), "8", "6", "box", "mitchell", "0");
    ZuiFit* n = fitOf(out);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getParent(), top);
    EXPECT_EQ(n->className(), ZuiName("Fit"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Fit")), ZuiName("ZuiMoveScale"));
    EXPECT_EQ(n->getIn()->getInput(), gen->getOut());

    // The public plugs, in order: the box, the kernels, the pre-crop switch.
    const ZuiPArray<ZuiPlug> args = n->getArguments();
    const char* names[] = {"xSize", "ySize", "xFilter", "yFilter", "preCrop"};
    ASSERT_EQ(args.getCount(), 5u);
    for (unsigned i = 0; i < 5; i++) EXPECT_EQ(args[i]->getName(), ZuiName(names[i])) << i;
    EXPECT_EQ(n->getXSize()->asInt(), 8);
    EXPECT_EQ(n->getYSize()->asInt(), 6);
    EXPECT_EQ(n->getXFilter()->asString(), ZuiName("box"));
    EXPECT_EQ(n->getYFilter()->asString(), ZuiName("mitchell"));
    EXPECT_EQ(n->getPreCrop()->asInt(), 0);
    // xSize sits just before the pan it drives, ySize before its own.
    const ZuiPArray<ZuiPlug>& plugs = n->getPlugs();
    EXPECT_EQ(plugs.index(n->getXSize()) + 1, plugs.index(n->getXPan()));
    EXPECT_EQ(plugs.index(n->getYSize()) + 1, plugs.index(n->getYPan()));
    for (ZuiPlug* p : {n->getXPan(), n->getYPan(), n->getXScale(), n->getYScale()})
        EXPECT_TRUE(p->getFlag(ZuiPlug::Hidden)) << p->getName().text();

    // A node as its constructor leaves it: no box, the pre-crop on.
    ZuiFit* fresh = dynamic_cast<ZuiFit*>(n->instantiate());
    ASSERT_NE(fresh, nullptr);
    fresh->setParent(top);
    EXPECT_EQ(fresh->getXSize()->asInt(), 0);
    EXPECT_EQ(fresh->getPreCrop()->asInt(), 1);
    EXPECT_EQ(fresh->getXFilter()->asString(), ZuiName("default"));
}

// One scale on both axes, the smaller box-to-image quotient in parameter pixels, and the
// scaled image centred; the frame is the box in working pixels.
TEST_F(FitTest, ScaleCentringAndFrameFollowTheBox) {
    const struct {
        const char* what;
        int w, h, xSize, ySize;
        float unit;
        double scale, xPan, yPan;
        int frameW, frameH;
    } cases[] = {
        {"wide into video", 1024, 576, 720, 486, 1, 0.703125, 0, 40.5, 720, 486},
        {"tall into video", 300, 600, 720, 486, 1, 0.81, 238.5, 0, 720, 486},
        {"enlarged", 10, 5, 40, 40, 1, 4, 0, 10, 40, 40},
        {"no width", 0, 5, 40, 40, 1, 0, 20, 20, 40, 40},
        {"no height", 10, 0, 40, 40, 1, 0, 20, 20, 40, 40},
        // At pixel unit 0.5 the image is twice as wide in parameter pixels: 2048 x 1152.
        {"half units", 1024, 576, 720, 486, 0.5f, 0.3515625, 0, 40.5, 360, 243},
        {"odd box at half units", 100, 100, 75, 75, 0.5f, 0.375, 0, 0, 38, 38},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestGen* gen = makeGen(sized(c.w, c.h));
        ZuiFit* n = fitOf(Fit(gen->getOut(), std::to_string(c.xSize).c_str(),
                              std::to_string(c.ySize).c_str(), "default", "default", "1"));
        n->getSettings()->xPixelUnit()->set(c.unit);
        n->getSettings()->yPixelUnit()->set(c.unit);
        EXPECT_NEAR(n->getXScale()->asFloat(), c.scale, 1e-6);
        EXPECT_EQ(n->getYScale()->asFloat(), n->getXScale()->asFloat());
        EXPECT_NEAR(n->getXPan()->asFloat(), c.xPan, 1e-4);
        EXPECT_NEAR(n->getYPan()->asFloat(), c.yPan, 1e-4);
        EXPECT_EQ(n->getOut()->getWidth(), c.frameW);
        EXPECT_EQ(n->getOut()->getHeight(), c.frameH);
        if (c.scale > 0) {
            // The scaled image's edges, in working pixels, lie symmetrically in the box.
            EXPECT_NEAR(n->getBcl()->asFloat() + n->getBcr()->asFloat(), c.xSize * c.unit, 1e-3);
            EXPECT_NEAR(n->getBcb()->asFloat() + n->getBct()->asFloat(), c.ySize * c.unit, 1e-3);
        }
    }
}

// The frame follows the node's own pixel units, as the pans do: inherited from the document
// above it, or fixed by an owner, the frame always matches the scaled image.
TEST_F(FitTest, FrameFollowsTheNodesOwnPixelUnits) {
    ZuiScript* d = new ZuiScript;
    d->getSettings()->xPixelUnit()->set(0.5f);
    d->getSettings()->yPixelUnit()->set(0.5f);
    GenParams g = sized(1024, 576);
    TestGen* gen = new TestGen;
    gen->setParent(d);
    gen->configure(g);
    ZuiFit* n = new ZuiFit;
    n->setParent(d);
    n->getIn()->connect(gen->getOut());
    n->getXSize()->set(720);
    n->getYSize()->set(486);
    // Inherited: 720 x 486 at 0.5 is a 360 x 243 frame, the image 360 x 202.5 in it.
    EXPECT_EQ(n->getOut()->getWidth(), 360);
    EXPECT_EQ(n->getOut()->getHeight(), 243);
    EXPECT_NEAR(n->getBcr()->asFloat() - n->getBcl()->asFloat(), 360, 1e-3);
    // Fixed at 1 by an owner: the frame and the image are in whole pixels again.
    n->getSettings()->xPixelUnit()->set(1.0f);
    n->getSettings()->yPixelUnit()->set(1.0f);
    EXPECT_EQ(n->getOut()->getWidth(), 720);
    EXPECT_EQ(n->getOut()->getHeight(), 486);
    EXPECT_NEAR(n->getBcr()->asFloat() - n->getBcl()->asFloat(), 720, 1e-3);
    EXPECT_NEAR(n->getBct()->asFloat() - n->getBcb()->asFloat(), 405, 1e-3);
    delete d;
}

// An input whose domain runs 4 pixels past both sides of its frame, fitted unscaled into a
// box 16 wide: the image lands at 4..12. The pre-crop keeps the data outside the input's
// frame from the resampler; without it that data shows on both sides.
TEST_F(FitTest, PreCropKeepsDataOutsideTheFrameFromTheResampler) {
    GenParams g = sized(8, 4);
    g.dod = ZuiIRect(-4, 0, 12, 4);
    g.seed = 4;
    TestGen* gen = makeGen(g);
    for (int preCrop : {1, 0}) {
        SCOPED_TRACE(preCrop);
        ZuiFit* n = fitOf(Fit(gen->getOut(), "16", "4", "default", "default", preCrop ? "1" : "0"));
        EXPECT_EQ(n->getXScale()->asFloat(), 1.0f);
        EXPECT_EQ(n->getOut()->getWidth(), 16);
        EXPECT_EQ(n->getPreCropNode()->getOut()->getDod(),
                  preCrop ? ZuiIRect(0, 0, 8, 4) : ZuiIRect(-4, 0, 12, 4));
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 16, 4), 15);
        ASSERT_TRUE(p.pullAll(2));
        EXPECT_TRUE(p.sparesUntouched());
        EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, [&](int x, int y, int c) {
            const bool inside = preCrop ? x >= 4 && x < 12 : true;
            return inside ? genValue(g, x - 4, y, c) : 0.0;
        }));
        n->endExec();
    }
    EXPECT_NE(
        fitOf(Fit(gen->getOut(), "16", "4", "default", "default", "1"))->getOut()->getCacheId(),
        fitOf(Fit(gen->getOut(), "16", "4", "default", "default", "0"))->getOut()->getCacheId());
}

template <class T> class FitDepthTest : public FitTest {};
TYPED_TEST_SUITE(FitDepthTest, AllDepths);

// Unscaled, the image is only centred; halved with the box kernel, each pixel is the mean of
// a 2 x 2 block. The rest of the frame is empty.
TYPED_TEST(FitDepthTest, PixelsAreTheCentredScaledImage) {
    typedef TypeParam T;
    const struct {
        const char* what;
        int xSize, ySize;
        int scaleDown; // 1 or 2
        int x0, y0;    // the scaled image's corner in the frame
    } cases[] = {
        {"centred only", 8, 8, 1, 0, 2},
        {"halved", 4, 4, 2, 0, 1},
        {"halved across", 8, 2, 2, 2, 0},
    };
    GenParams g = this->sized(8, 4);
    g.bytes = Depth<T>::bytes;
    g.seed = 9;
    TestGen* gen = this->makeGen(g);
    const double tolerance = Depth<T>::bytes == 4 ? 1e-5 : 0.5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZuiFit* n = this->fitOf(Fit(gen->getOut(), std::to_string(c.xSize).c_str(),
                                    std::to_string(c.ySize).c_str(), "box", "box", "1"));
        ASSERT_EQ(n->getOut()->getWidth(), c.xSize);
        ASSERT_EQ(n->getOut()->getHeight(), c.ySize);
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, c.xSize, c.ySize), 15, 1, 2, 1);
        ASSERT_TRUE(p.pullAll(3));
        EXPECT_TRUE(p.sparesUntouched());
        const int s = c.scaleDown, w = 8 / s, h = 4 / s;
        for (int y = 0; y < c.ySize; y++)
            for (int x = 0; x < c.xSize; x++)
                for (int ch = 0; ch < 4; ch++) {
                    double want = 0;
                    if (x >= c.x0 && x < c.x0 + w && y >= c.y0 && y < c.y0 + h) {
                        for (int j = 0; j < s; j++)
                            for (int i = 0; i < s; i++) {
                                const double v =
                                    genValue(g, (x - c.x0) * s + i, (y - c.y0) * s + j, ch);
                                want += Depth<T>::bytes == 4 ? v : double(unitValue<T>(v));
                            }
                        want /= s * s;
                    }
                    ASSERT_NEAR(double(p.at<T>(x, y, ch)), want, tolerance)
                        << x << "," << y << " channel " << ch;
                }
        n->endExec();
    }
}

TEST_F(FitTest, SavedStatementLoadsBackToTheSameImage) {
    load(doc, "Plate = KitGen(\"32\", \"18\", \"1\", \"15\");\n"
              "Video = Fit(Plate, 20, 12, \"box\", \"default\", 0);\n"
              "Kept = Fit(Plate, \"width/2\", 9);\n");
    ZuiFit* video = nodeOf<ZuiFit>(doc, "Video");
    ZuiFit* kept = nodeOf<ZuiFit>(doc, "Kept");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(video->getOut()->getWidth(), 20);
    EXPECT_EQ(video->getPreCrop()->asInt(), 0);
    EXPECT_EQ(kept->getXSize()->asInt(), 16);
    EXPECT_EQ(kept->getPreCrop()->asInt(), 1);
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find("Video=Fit(Plate,20,12,\"box\",\"default\",0);"),
              std::string::npos)
        << text;
    EXPECT_NE(squeezed(text).find("Kept=Fit(Plate,width/2,9,\"default\",\"default\",1);"),
              std::string::npos)
        << text;
    expectReloads(text, {"Video", "Kept"},
                  {video->getOut()->getCacheId(), kept->getOut()->getCacheId()});
}

// The video file output fits the image into the video frame (720 x 576 without a document)
// through its inner Fit.
TEST_F(FitTest, FitToVideoScalesIntoTheVideoFrame) {
    TestGen* gen = makeGen(sized(64, 16));
    ZuiVFileOut* v = new ZuiVFileOut;
    v->setParent(top);
    v->getIn()->connect(gen->getOut());
    v->getResolution()->set("Fit To Video");
    v->getOut()->getCacheId();
    ZuiFit* fit = v->getFit();
    EXPECT_EQ(v->getSelect()->getOut()->getCacheId(), fit->getOut()->getCacheId());
    EXPECT_NE(fit->getOut()->getCacheId(), gen->getOut()->getCacheId());
    // 720 / 64 is the smaller quotient: the image is 720 x 180, centred from row 198.
    EXPECT_EQ(fit->getXScale()->asFloat(), 11.25f);
    EXPECT_EQ(fit->getYPan()->asFloat(), 198.0f);
    EXPECT_EQ(v->getOut()->getWidth(), 720);
    EXPECT_EQ(v->getOut()->getHeight(), 576);
}

} // namespace
