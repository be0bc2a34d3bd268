// ApplyFilter: the identity (kept when both scales round to nothing), the inner resampler
// kept at the input's size and forced on both axes, the pixels, and the saved form.
#include "ZuiApplyFilter.h"
#include "ZuiFilterKernel.h"
#include "ZuiResampler.h"
#include "script_kit.h"

namespace {

// Each test builds its node by calling the script creator itself, with the argument texts a script
// would pass, then checks the plugs, the pixels or the saved text of the node behind the output
// plug it gets back.
class ApplyFilterTest : public ScriptFxTest {
protected:
    ZuiApplyFilter* filter(TestGen* g, const char* xf, const char* yf, const char* xs,
                           const char* ys, const char* spread) {
        return dynamic_cast<ZuiApplyFilter*>(
            ApplyFilter(g->getOut(), xf, yf, xs, ys, spread)->getOwner());
    }
};

// Scales are rounded to three decimals before they are judged: 0.0004 becomes 0 and the input's
// identity is passed on, while 0.0006 becomes 0.001 and the image is filtered. One axis above zero
// is enough for a new identity, negative scales count as no filtering, and a spread of 7 is
// written as 1.
TEST_F(ApplyFilterTest, IdentityNamesTheKernelsScalesAndSpread) {
    GenParams g;
    TestGen* gen = makeGen(g);
    // The filter's identity holds the input's whole identity as its first argument, so the
    // expected texts are built round this one.
    const std::string in = gen->getOut()->getCacheId().expand().text();
    const struct {
        const char *xf, *yf, *xs, *ys, *spread;
        const char* text; // null: the input's identity
    } cases[] = {
        {"gauss", "gauss", "0", "0", "0", nullptr},
        {"gauss", "box", "0.0004", "0", "1", nullptr}, // rounds to 0 at three decimals
        {"gauss", "box", "-2", "-1", "0", nullptr},
        {"gauss", "gauss", "2", "0", "0", "\"gauss\",\"gauss\",2,0,0)"},
        {"gauss", "box", "0.0006", "0", "1", "\"gauss\",\"box\",0.001,0,1)"},
        {"default", "sinc", "1", "1.25", "7", "\"default\",\"sinc\",1,1.25,1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xs << " x " << c.ys);
        ZuiApplyFilter* f = filter(gen, c.xf, c.yf, c.xs, c.ys, c.spread);
        const std::string id = f->getOut()->getCacheId().expand().text();
        EXPECT_EQ(id, c.text ? "ApplyFilter(" + in + "," + c.text : in);
    }
    // spread 1 and 7 are one image.
    EXPECT_EQ(filter(gen, "box", "box", "1", "1", "1")->getOut()->getCacheId(),
              filter(gen, "box", "box", "1", "1", "7")->getOut()->getCacheId());
}

TEST_F(ApplyFilterTest, TheResamplerKeepsTheSizeAndFiltersBothAxes) {
    GenParams g;
    g.width = 50;
    g.height = 20;
    g.dod = ZuiIRect(0, 0, 50, 20);
    TestGen* gen = makeGen(g);
    ZuiApplyFilter* f = filter(gen, "gauss", "triangle", "2", "1", "0");
    ZuiResampler* r = f->getResampler();
    EXPECT_EQ(f->getOut()->getWidth(), 50);
    EXPECT_EQ(f->getOut()->getHeight(), 20);
    EXPECT_EQ(r->getFilterType()->asInt(), 3) << "both passes run at the same size";
    EXPECT_EQ(r->xKernel()->getName(), ZuiName("gauss"));
    EXPECT_EQ(r->yKernel()->getName(), ZuiName("triangle"));
    // Twice the scale, twice the reach.
    const float wide = r->xAxis().support;
    // The earlier reach was copied at scale 2. The resampler's filter type is pulled before the
    // axis is read again, so that the new scale has been taken in.
    f->getXScale()->set(1.0f);
    r->getFilterType()->asVoid();
    EXPECT_FLOAT_EQ(wide, 2 * r->xAxis().support);
    // The size follows the input's.
    gen->width->set(64);
    // No size was ever set on the filter, so a change of the generator's width alone has to come
    // through to both plugs.
    EXPECT_EQ(f->getOut()->getWidth(), 64);
    EXPECT_EQ(r->getOutWidth()->asInt(), 64);
}

template <class T> class ApplyFilterDepthTest : public ApplyFilterTest {};
TYPED_TEST_SUITE(ApplyFilterDepthTest, AllDepths);

TYPED_TEST(ApplyFilterDepthTest, ZeroScalesGiveTheInputsPixels) {
    typedef TypeParam T;
    GenParams g;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.seed = 4;
    TestGen* gen = this->makeGen(g);
    ZuiApplyFilter* f = this->filter(gen, "gauss", "gauss", "0", "0", "0");
    Puller p(f->getOut());
    // Mask 31 asks for the four colour channels and depth, so depth too must arrive unchanged.
    p.begin(ZuiIRect(0, 0, g.width, g.height), 31);
    ASSERT_TRUE(p.pullAll(9));
    EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    // A real scale changes them.
    ZuiApplyFilter* blurred = this->filter(gen, "gauss", "gauss", "2", "2", "0");
    Puller q(blurred->getOut());
    // Depth is left out with mask 15, so the difference must lie in a colour channel.
    q.begin(ZuiIRect(0, 0, g.width, g.height), 15);
    ASSERT_TRUE(q.pullAll());
    EXPECT_FALSE(pixelsMatch<T>(q, 15, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

TEST_F(ApplyFilterTest, SavedAndLoadedBack) {
    MessageCapture m;
    // The input has 24 rows, so height / 24 comes to 1, which is checked below.
    load(doc, "A = KitGen(\"32\", \"24\", \"1\", \"15\", \"1\");\n"
              "F = ApplyFilter(A, \"gauss\", \"box\", \"1.5\", \"height / 24\", \"1\");\n");
    ZuiApplyFilter* f = nodeOf<ZuiApplyFilter>(doc, "F");
    ASSERT_NE(f, nullptr) << m.text();
    EXPECT_EQ(f->getYScale()->asFloat(), 1.0f);
    const std::string text = save(doc);
    // Plain numbers are saved without their quotes, and the expression stays an expression instead
    // of being written as its value 1.
    EXPECT_NE(text.find("F = ApplyFilter(A, \"gauss\", \"box\", 1.5, height / 24, 1);"),
              std::string::npos)
        << text;
    ZuiScript* again = new ZuiScript;
    load(again, text);
    ZuiApplyFilter* f2 = nodeOf<ZuiApplyFilter>(again, "F");
    ASSERT_NE(f2, nullptr) << m.text();
    // As the identity includes the input's, equal identities show that the generator was restored
    // as well.
    EXPECT_EQ(f2->getOut()->getCacheId(), f->getOut()->getCacheId());
    // Saving the reloaded script must give the same text again, so nothing drifts over repeated
    // saves.
    EXPECT_EQ(save(again), text);
    delete again;
}

} // namespace
