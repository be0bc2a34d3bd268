// Bend: the script function and the node it makes (the sampling count set but hidden), the
// mapping on the wedge's rays, inside and beyond it, the identity with the pixel units, the
// regions, the pixels at the three depths, and the saved statement.
#include "ZuiBend.h"
#include "ZuiClassName.h"
#include "script_kit.h"

#include <cmath>

namespace {

class BendTest : public ScriptFxTest {
protected:
    static ZuiBend* bendOf(ZuiIPlug* out) { return dynamic_cast<ZuiBend*>(out->getOwner()); }
    static GenParams plate(int bytes = 1) {
        GenParams g;
        g.width = 24;
        g.height = 20;
        g.bytes = bytes;
        g.active = 31;
        g.seed = 5;
        g.dod = ZuiIRect(2, 1, 22, 18);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
        return g;
    }
    // The source of the output sample (x, y), the geometry brought up to date first.
    static std::pair<float, float> sourceOf(ZuiBend* n, float x, float y) {
        n->getResult()->cacheId()->asVoid();
        float s[2] = {0, 0};
        EXPECT_EQ(n->warp(s, x, y, 0, 0, nullptr), 1);
        return {s[0], s[1]};
    }
};

TEST_F(BendTest, ScriptFunctionSetsTheWedgeAndTheHiddenSamplingCount) {
    TestGen* gen = makeGen(plate());
    ZuiIPlug* out = Bend(gen->getOut(), "3", "4", "10", "80", "2");
    ZuiBend* n = bendOf(out);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getParent(), top);
    EXPECT_EQ(n->className(), ZuiName("Bend"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Bend")), ZuiName("ZuiWarp"));
    EXPECT_EQ(n->getIn()->getInput(), gen->getOut());
    const ZuiPArray<ZuiPlug> args = n->getArguments();
    const char* names[] = {"xCenter", "yCenter", "startAngle", "endAngle"};
    ASSERT_EQ(args.getCount(), 4u);
    for (unsigned i = 0; i < 4; i++) EXPECT_EQ(args[i]->getName(), ZuiName(names[i])) << i;
    EXPECT_EQ(n->getOverSampling()->asInt(), 2);
    EXPECT_TRUE(n->getOverSampling()->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(n->getMaxSamples()->asInt(), 1);
    EXPECT_EQ(n->hasEffect(), 1);
    // The overlap (quality 1) and the sampling count, the centre in working pixels and the
    // angles as given.
    EXPECT_EQ(out->getCacheId(),
              ZuiFx::makeIdentity("Bend(%s,1,2,3,4,10,80)", gen->getOut()->getCacheId().text()));
    // A null text (a saved 0) sets 0; a sampling count of 0 counts as 1 in the identity.
    ZuiBend* zero = bendOf(Bend(gen->getOut(), nullptr, "4", nullptr, "90", nullptr));
    EXPECT_EQ(zero->getXCenter()->asFloat(), 0.0f);
    EXPECT_EQ(zero->getOut()->getCacheId(),
              ZuiFx::makeIdentity("Bend(%s,1,1,0,4,0,90)", gen->getOut()->getCacheId().text()));
}

// The wedge from 0 to 90 degrees about the origin: a point on a ray at distance r comes from
// r along the middle direction and r x 45 degrees (in radians) across it, turned back toward
// the ray; the centre stays; a wedge of no width moves nothing; angles keep their turns.
TEST_F(BendTest, MappingOnTheRaysInsideAndBeyondTheWedge) {
    const double c = std::cos(M_PI / 4), arc = 7.853982;
    const struct {
        const char* what;
        const char *xc, *yc, *start, *end;
        float x, y;
        double sx, sy;
    } cases[] = {
        {"end ray", "0", "0", "0", "90", 0, 10, 10 * c - arc * c, 10 * c + arc * c},
        {"start ray", "0", "0", "0", "90", 10, 0, 10 * c + arc * c, 10 * c - arc * c},
        {"inside, on the middle", "0", "0", "0", "90", 5, 5, 5, 5},
        {"the centre", "3", "7", "0", "90", 3, 7, 3, 7},
        // Beyond the end ray the input goes on straight: a point 4 beyond the ray at
        // distance 10 comes from (10, 10 x pi / 4 + 4) in the frame of the middle direction.
        {"beyond the end", "0", "0", "0", "90", -4, 10, 10 * c - (arc + 4) * c,
         10 * c + (arc + 4) * c},
        {"no width", "3", "7", "30", "30", 17.5f, -2.25f, 17.5, -2.25},
        {"no width, behind", "3", "7", "30", "30", -11, -9, -11, -9},
        // On the line of a wedge of no width, behind the centre: both edges pass there.
        {"no width, the ray behind", "12", "10", "45", "45", 7.5f, 5.5f, 7.5, 5.5},
    };
    TestGen* gen = makeGen(plate());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ZuiBend* n = bendOf(Bend(gen->getOut(), k.xc, k.yc, k.start, k.end, "1"));
        const auto s = sourceOf(n, k.x, k.y);
        EXPECT_NEAR(s.first, k.sx, 1e-4);
        EXPECT_NEAR(s.second, k.sy, 1e-4);
    }
    // 450 degrees is not 90: the middle direction and the half span differ.
    ZuiBend* ninety = bendOf(Bend(gen->getOut(), "0", "0", "0", "90", "1"));
    ZuiBend* turned = bendOf(Bend(gen->getOut(), "0", "0", "0", "450", "1"));
    const auto a = sourceOf(ninety, 0, 10), b = sourceOf(turned, 0, 10);
    EXPECT_GT(std::fabs(a.first - b.first) + std::fabs(a.second - b.second), 1.0f);
    EXPECT_NE(ninety->getOut()->getCacheId(), turned->getOut()->getCacheId());
}

TEST_F(BendTest, CentreFollowsThePixelUnits) {
    TestGen* gen = makeGen(plate());
    ZuiBend* n = bendOf(Bend(gen->getOut(), "20", "6", "0", "90", "1"));
    n->getSettings()->xPixelUnit()->set(0.5f);
    EXPECT_EQ(n->getOut()->getCacheId(),
              ZuiFx::makeIdentity("Bend(%s,1,1,10,6,0,90)", gen->getOut()->getCacheId().text()));
    const auto s = sourceOf(n, 10, 6);
    EXPECT_NEAR(s.first, 10, 1e-5);
    EXPECT_NEAR(s.second, 6, 1e-5);
}

// The domain is the input's grown by 2000 pixels whatever the angles. The region read is the
// output's grown as much, clipped to the input's domain, outside which the input is its
// background pixel anyway.
TEST_F(BendTest, DomainAndRegionRead) {
    TestGen* gen = makeGen(plate());
    for (const char* end : {"0", "90", "-720"}) {
        SCOPED_TRACE(end);
        ZuiBend* n = bendOf(Bend(gen->getOut(), "5", "5", "0", end, "1"));
        EXPECT_EQ(n->getOut()->getDod(), ZuiIRect(-1998, -1999, 2022, 2018));
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 24, 20), 15);
        EXPECT_EQ(n->getPrescaleIn()->getRoi(), ZuiIRect(2, 1, 22, 18));
    }
}

template <class T> class BendDepthTest : public BendTest {};
TYPED_TEST_SUITE(BendDepthTest, AllDepths);

// A wedge of no width leaves every pixel as it was, though the engine runs; a real bend at
// quality 0 reads each pixel from the nearest input pixel of its source position, the
// background beyond the input's domain.
TYPED_TEST(BendDepthTest, PixelsComeFromTheSourcePositions) {
    typedef TypeParam T;
    const GenParams g = this->plate(Depth<T>::bytes);
    TestGen* gen = this->makeGen(g);
    ZuiBend* still = this->bendOf(Bend(gen->getOut(), "12", "10", "45", "45", "1"));
    EXPECT_NE(still->getOut()->getCacheId(), gen->getOut()->getCacheId());
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        still->getSettings()->quality()->set(quality);
        Puller p(still->getOut());
        p.begin(ZuiIRect(0, 0, 24, 20), 31, 1, 2, 1);
        ASSERT_TRUE(p.pullAll(6));
        EXPECT_TRUE(p.sparesUntouched());
        // Turning into the wedge's frame and back is exact to a few millionths of a pixel,
        // which a bilinear read may see as a level of an integer depth.
        const double tolerance = Depth<T>::bytes == 4 ? 1e-5 : quality;
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 24; x++)
                for (int c = 0; c < 4; c++) {
                    const double v = genValue(g, x, y, c);
                    ASSERT_NEAR(double(p.at<T>(x, y, c)),
                                Depth<T>::bytes == 4 ? v : double(unitValue<T>(v)), tolerance)
                        << x << "," << y << " channel " << c;
                }
    }
    ZuiBend* bent = this->bendOf(Bend(gen->getOut(), "12", "10", "-30", "60", "1"));
    bent->getSettings()->quality()->set(0);
    Puller p(bent->getOut());
    p.begin(ZuiIRect(0, 0, 24, 20), 31);
    ASSERT_TRUE(p.pullAll(5));
    EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
        float s[2];
        bent->warp(s, float(x) + 0.5f, float(y) + 0.5f, x, y, nullptr);
        // Quality 0 reads the pixel the position falls in, truncating toward zero.
        return genValue(g, zuiWarpTrunc(s[0]), zuiWarpTrunc(s[1]), c);
    }));
}

// Below the centre of a half-turn wedge the image is turned by a quarter turn: an output row
// reads input rows up to half the image away. Strips of 3 rows make the same image as one
// strip: the cells are kept until no row can read them.
TEST_F(BendTest, FarReadsFindTheirCells) {
    GenParams g;
    g.width = 300;
    g.height = 300;
    g.seed = 8;
    g.dod = ZuiIRect(0, 0, 300, 300);
    ZuiIPlug* out = Bend(makeGen(g)->getOut(), "150", "150", "0", "180", "1");
    std::vector<unsigned char> color[2];
    const int strips[2] = {300, 3};
    for (int k = 0; k < 2; k++) {
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 300, 300), 15);
        ASSERT_TRUE(p.pullAll(strips[k]));
        color[k] = p.color;
    }
    EXPECT_EQ(color[1], color[0]);
}

TEST_F(BendTest, SavedStatementLeavesTheSamplingCountOut) {
    load(doc, "Plate = KitGen(\"24\", \"20\", \"1\", \"15\");\n"
              "B = Bend(Plate, 3, \"height/2\", -10, 80, 3);\n");
    ZuiBend* b = nodeOf<ZuiBend>(doc, "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getOverSampling()->asInt(), 3);
    EXPECT_EQ(b->getYCenter()->asFloat(), 10.0f);
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find("B=Bend(Plate,3,height/2,-10,80);"), std::string::npos) << text;
    // Loaded again, the count is the default: the identity shows 1.
    ZuiScript* again = new ZuiScript;
    load(again, text);
    ZuiBend* b2 = nodeOf<ZuiBend>(again, "B");
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->getOverSampling()->asInt(), 1);
    b->getOverSampling()->set(1);
    EXPECT_EQ(b2->getOut()->getCacheId(), b->getOut()->getCacheId());
    EXPECT_EQ(save(again), text);
    delete again;
}

} // namespace
