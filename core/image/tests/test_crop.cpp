// Crops: the window from the script functions' texts and the pixel units, the output's
// description (size, domain, background, channels, identity, transform), the pixels of every
// kind of request at the three depths (inside both domains, straddling them, wholly outside,
// reaching past the window), and the narrowing of strips with filling.
#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiSys.h"
#include "fx_kit.h"
#include "rect_print.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using P = ZuiPlug;

// The fixture of the crop tests. Each case builds a generator node, passes its output to one of
// the script functions or connects it to a node made directly, and then reads the crop's plugs or
// pulls strips from it.
class Crops : public FxTest {
protected:
    // The input of most cases: 40 x 30, defined on (5, 4)-(35, 26).
    GenParams input() {
        // The domain is smaller than the frame on every side, so a full-frame window over this
        // input reaches places that lie inside the image but outside its domain.
        GenParams g;
        g.width = 40;
        g.height = 30;
        g.dod = ZuiIRect(5, 4, 35, 26);
        return g;
    }
    // The script functions return the output plug, so the node has to be reached through the
    // plug's owner. The cast gives null when the owner is not a crop.
    ZuiCrop* cropOf(ZuiIPlug* out) { return dynamic_cast<ZuiCrop*>(out->getOwner()); }
};

// The script functions take the window as text, so the tables that hold integers print them
// through this. The returned string is a temporary: its c_str() is good until the end of the full
// expression, which covers the call it is passed to.
std::string text(int v) {
    return std::to_string(v);
}

TEST_F(Crops, ScriptFunctionsMakeTheNodeUnderTheRoot) {
    TestGen* gen = makeGen(input());
    ZuiIPlug* out = Crop(gen->getOut(), "1", "2", "3", "4");
    ZuiCrop* c = cropOf(out);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getParent(), top);
    EXPECT_EQ(c->getIn()->getInput(), gen->getOut());
    EXPECT_EQ(out, c->getOut());
    EXPECT_EQ(c->className(), ZuiName("Crop"));
    // The public inputs in creator order.
    const char* names[] = {"In", "cropLeft", "cropBottom", "cropRight", "cropTop"};
    int i = 0;
    // Outputs and hidden inputs are skipped. The assertion on i stops a sixth visible input before
    // it reads past the end of names, and the check after the loop catches a list that is too
    // short.
    for (ZuiPlug* p : c->getPlugs())
        if (p->getIO() == P::Input && !p->getFlag(P::Hidden)) {
            ASSERT_LT(i, 5);
            EXPECT_EQ(p->getName(), ZuiName(names[i++]));
        }
    EXPECT_EQ(i, 5);
    ZuiCrop* w = cropOf(Window(gen->getOut(), "0", "0", "8", "8"));
    EXPECT_EQ(w->className(), ZuiName("Window"));
    // Window keeps the same accessors as Crop for its last two plugs, but under other names,
    // because its last two texts give a size and not the far edges.
    EXPECT_EQ(w->getRight()->getName(), ZuiName("xRes"));
    EXPECT_EQ(w->getTop()->getName(), ZuiName("yRes"));
    EXPECT_EQ(cropOf(Viewport(gen->getOut(), "0", "0", "8", "8"))->className(),
              ZuiName("Viewport"));
    // Scripts find the creators by their C names.
    EXPECT_EQ(ZuiSys::findSymbol("Crop", nullptr), reinterpret_cast<void*>(&Crop));
    EXPECT_EQ(ZuiSys::findSymbol("Window", nullptr), reinterpret_cast<void*>(&Window));
    EXPECT_EQ(ZuiSys::findSymbol("Viewport", nullptr), reinterpret_cast<void*>(&Viewport));
    // The class names form a tree of their own: Crop hangs under ZuiMonadic, and the three
    // variants hang under Crop.
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Crop")), ZuiName("ZuiMonadic"));
    for (const char* k : {"Window", "Viewport", "ZuiNCrop"})
        EXPECT_EQ(ZuiClassName::findParent(ZuiName(k)), ZuiName("Crop")) << k;
}

TEST_F(Crops, WindowFromTheTextsAndThePixelUnits) {
    // A null text leaves the plug at its default, and xu and yu are the pixel units applied to the
    // texts. The half-unit row fits rounding the low edge and the size separately: from 3 to 6 at
    // 0.5, the left 1.5 becomes 2 and the width 1.5 becomes 2, so the right is 4, not the 3 that 6
    // * 0.5 gives. The default rows stay at 40 x 30 with units of 2, since the input's size is
    // already in pixels.
    struct Case {
        const char* what;
        ZuiIPlug* (*fn)(ZuiPlug*, const char*, const char*, const char*, const char*);
        const char *l, *b, *r, *t;
        float xu, yu;
        ZuiIRect window;
    } const cases[] = {
        {"ends swapped", Crop, "10", "0", "5", "100", 1, 1, {5, 0, 10, 100}},
        {"size given", Window, "10", "20", "100", "50", 1, 1, {10, 20, 110, 70}},
        {"pixel units 2", Crop, "1", "2", "5", "8", 2, 2, {2, 4, 10, 16}},
        {"half units round up", Crop, "3", "1", "6", "4", 0.5f, 0.5f, {2, 1, 4, 3}},
        {"size in units", Window, "1", "1", "10", "4", 2, 3, {2, 3, 22, 15}},
        {"viewport", Viewport, "-5", "-3", "45", "33", 1, 1, {-5, -3, 45, 33}},
        {"defaults: the input's size",
         Crop,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         1,
         1,
         {0, 0, 40, 30}},
        {"defaults in units", Crop, nullptr, nullptr, nullptr, nullptr, 2, 2, {0, 0, 40, 30}},
        {"window defaults", Window, nullptr, nullptr, nullptr, nullptr, 1, 1, {0, 0, 40, 30}},
    };
    TestGen* gen = makeGen(input());
    for (const Case& c : cases) {
        ZuiCrop* crop = cropOf(c.fn(gen->getOut(), c.l, c.b, c.r, c.t));
        // The units are set after the node exists, so the window read below has to be worked out
        // from the present plug values and not from those at creation. With units 2 and 3, the
        // Window texts 1, 1, 10, 4 give left 2, bottom 3, right 2 + 20 and top 3 + 12.
        crop->getSettings()->xPixelUnit()->set(c.xu);
        crop->getSettings()->yPixelUnit()->set(c.yu);
        EXPECT_EQ(crop->getWindow(), c.window) << c.what;
        EXPECT_EQ(crop->getOut()->getWidth(), c.window.width()) << c.what;
        EXPECT_EQ(crop->getOut()->getHeight(), c.window.height()) << c.what;
        const ZuiM4f* m = static_cast<const ZuiM4f*>(crop->getTransform()->asPtr());
        ASSERT_NE(m, nullptr);
        ZuiM4f want = ZuiM4f::identity;
        // The crop puts the window's lower left corner at the origin, so its transform is a move
        // by the negated corner: the window (5, 0)-(10, 100) gives a translation by (-5, 0).
        want.translate(float(-c.window.x1), float(-c.window.y1), 0);
        EXPECT_TRUE(*m == want) << c.what;
    }
}

TEST_F(Crops, TheWindowFollowsItsPlugs) {
    TestGen* gen = makeGen(input());
    ZuiCrop* crop = cropOf(Crop(gen->getOut(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(crop->getOut()->getWidth(), 40);
    // The width has been read once already, so this also shows that a change upstream reaches a
    // value worked out earlier.
    gen->width->set(50);
    EXPECT_EQ(crop->getOut()->getWidth(), 50) << "the default right is the input's width";
    // Only the left edge moves. The right stays at the default of 50, which leaves a width of 50 -
    // 7 = 43.
    crop->getLeft()->set(7);
    EXPECT_EQ(crop->getWindow(), ZuiIRect(7, 0, 50, 30));
    EXPECT_EQ(crop->getOut()->getWidth(), 43);
}

TEST_F(Crops, TheInnerCropFollowsTheInputInPixels) {
    TestGen* gen = makeGen(input());
    // This class is made directly and connected by hand, without a script function or texts, so
    // its window rests on the defaults: the input's whole frame, at a pixel unit of 1.
    ZuiNCrop* crop = make<ZuiNCrop>();
    crop->getIn()->connect(gen->getOut());
    EXPECT_EQ(crop->getSettings()->xPixelUnit()->asFloat(), 1.0f);
    EXPECT_EQ(crop->getWindow(), ZuiIRect(0, 0, 40, 30));
    gen->height->set(20);
    EXPECT_EQ(crop->getWindow(), ZuiIRect(0, 0, 40, 20));
    // The window covers the full frame and nothing is cut, so the node adds nothing to the
    // identity and shares the input's cached pixels.
    EXPECT_EQ(crop->getOut()->getCacheId(), gen->getOut()->getCacheId()) << "a viewport";
    EXPECT_EQ(crop->className(), ZuiName("ZuiNCrop"));
}

// -----------------------------------------------------------------------------------------
// Description

TEST_F(Crops, DomainBackgroundAndChannels) {
    // The input's domain (5, 4)-(35, 26), moved by (-10, -8), is (-5, -4)-(25, 18). A true crop to
    // the 50 x 12 window cuts that to (0, 0)-(25, 12), while a viewport keeps it whole. With a
    // background that is not zero, a true crop must itself draw the edge between background and
    // zero, so its domain grows to the whole window and its own background becomes zero.
    struct Case {
        const char* what;
        ZuiIPlug* (*fn)(ZuiPlug*, const char*, const char*, const char*, const char*);
        int l, b, r, t;
        ZuiBPixel bg;
        ZuiIRect dod;
        ZuiBPixel outBg;
        int active;
    } const cases[] = {
        {"true crop, zero background: the domain clamped to the window",
         Crop,
         10,
         8,
         60,
         20,
         ZuiBPixel(),
         {0, 0, 25, 12},
         ZuiBPixel(),
         1},
        {"true crop, grey background: the whole window",
         Crop,
         10,
         8,
         60,
         20,
         ZuiBPixel(0, 0.5f, 0.5f, 0.5f),
         {0, 0, 50, 12},
         ZuiBPixel(),
         1 | 4},
        {"true crop, colour background",
         Crop,
         10,
         8,
         60,
         20,
         ZuiBPixel(0.5f, 0.25f, 0.5f, 1, 2),
         {0, 0, 50, 12},
         ZuiBPixel(),
         1 | 14 | 16},
        {"viewport: moved, not clamped",
         Viewport,
         10,
         8,
         60,
         20,
         ZuiBPixel(0.5f, 0.25f, 0.5f, 1, 2),
         {-5, -4, 25, 18},
         ZuiBPixel(0.5f, 0.25f, 0.5f, 1, 2),
         1},
        {"window, zero background",
         Window,
         -10,
         -10,
         20,
         20,
         ZuiBPixel(),
         {15, 14, 20, 20},
         ZuiBPixel(),
         1},
    };
    for (const Case& c : cases) {
        GenParams g = input();
        // The input has channel 0 alone, so any further bit in the result was added by the crop
        // for the background it draws. Three equal colours need only bit 4, which carries grey;
        // differing colours need 2, 4 and 8 together, and a fifth value that is not zero needs 16.
        g.active = 1;
        g.bg = c.bg;
        TestGen* gen = makeGen(g);
        ZuiIPlug* out = c.fn(gen->getOut(), text(c.l).c_str(), text(c.b).c_str(), text(c.r).c_str(),
                             text(c.t).c_str());
        EXPECT_EQ(out->getDod(), c.dod) << c.what;
        EXPECT_EQ(out->getBPixel(), c.outBg) << c.what;
        EXPECT_EQ(out->getActive(), c.active) << c.what;
        EXPECT_EQ(out->getBytes(), 1) << "passed through";
    }
}

// A domain reaching the ends of the int range (an operator's huge scale or blur above) moves
// without overflowing: its moved edges are held to +-(2^30 - 1).
TEST_F(Crops, DomainsNearTheIntRangeAreHeld) {
    GenParams g = input();
    g.dod = ZuiIRect(-2147483000, 0, 2147483000, 48);
    TestGen* gen = makeGen(g);
    // The move by +1000 would take the right edge to 2147484000, past the greatest int 2147483647.
    // Both moved edges in x exceed this limit and are held to it, while the y edges are small and
    // stay as they are.
    const int limit = (1 << 30) - 1;
    ZuiIPlug* out = Viewport(gen->getOut(), "-1000", "0", "60", "20");
    EXPECT_EQ(out->getDod(), ZuiIRect(-limit, 0, limit, 48));
    // A window whose left edge is the least int (the text rounds to -2^31) moves the domain
    // right by 2^31: no negation of that left edge overflows.
    out = Viewport(gen->getOut(), "-2147483647", "0", "60", "20");
    // The left edge is -2147483000 + 2147483648 = 648, which is within the limit and kept exactly.
    // The right edge lands far beyond the limit and is held.
    EXPECT_EQ(out->getDod(), ZuiIRect(648, 0, limit, 48));
}

TEST_F(Crops, IdentityIsKeptWhenTheCropChangesNothing) {
    // A viewport over the full frame keeps the input's identity whatever the domain and
    // background, since it cuts nothing. A crop over the full frame keeps it only if the domain
    // lies inside the window and the background is zero; otherwise the pixels outside change and
    // the result needs a name of its own.
    struct Case {
        const char* what;
        ZuiIPlug* (*fn)(ZuiPlug*, const char*, const char*, const char*, const char*);
        const char *l, *b, *r, *t;
        ZuiIRect dod;
        ZuiBPixel bg;
        const char* id; // null: the input's
    } const cases[] = {
        {"full-frame viewport",
         Viewport,
         "0",
         "0",
         "40",
         "30",
         {-5, 0, 50, 30},
         ZuiBPixel(0.5f, 0, 0, 0),
         nullptr},
        {"full-frame crop of a framed image",
         Crop,
         "0",
         "0",
         "40",
         "30",
         {5, 4, 35, 26},
         ZuiBPixel(),
         nullptr},
        {"default crop",
         Crop,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {0, 0, 40, 30},
         ZuiBPixel(),
         nullptr},
        {"full-frame crop cutting the domain",
         Crop,
         "0",
         "0",
         "40",
         "30",
         {-5, 0, 40, 30},
         ZuiBPixel(),
         "Crop(%s,0,0,40,30)"},
        {"full-frame crop of a background",
         Crop,
         "0",
         "0",
         "40",
         "30",
         {5, 4, 35, 26},
         ZuiBPixel(0, 0, 0, 0, 1),
         "Crop(%s,0,0,40,30)"},
        {"crop", Crop, "5", "0", "10", "30", {5, 4, 35, 26}, ZuiBPixel(), "Crop(%s,5,0,10,30)"},
        {"viewport",
         Viewport,
         "-2",
         "-1",
         "40",
         "30",
         {5, 4, 35, 26},
         ZuiBPixel(),
         "Viewport(%s,-2,-1,40,30)"},
        {"window", Window, "1", "2", "3", "4", {5, 4, 35, 26}, ZuiBPixel(), "Crop(%s,1,2,4,6)"},
    };
    for (const Case& c : cases) {
        GenParams g = input();
        g.dod = c.dod;
        g.bg = c.bg;
        // Each case has its own generator, so the domain and background set above are part of the
        // input before any crop looks at it.
        TestGen* gen = makeGen(g);
        ZuiIPlug* out = c.fn(gen->getOut(), c.l, c.b, c.r, c.t);
        const ZuiName in = gen->getOut()->getCacheId();
        if (!c.id) {
            EXPECT_EQ(out->getCacheId(), in) << c.what;
        } else {
            EXPECT_TRUE(out->getCacheId().isAtom());
            // The expected text is compressed first, because the node hands out an atom and the
            // two are compared as names. Window writes its identity as Crop with the far edges, so
            // 1, 2 with size 3, 4 becomes Crop(%s,1,2,4,6), the same name a Crop of those edges
            // has.
            EXPECT_EQ(out->getCacheId(), ZuiName::sprintf(c.id, in.text()).compress()) << c.what;
        }
    }
}

// -----------------------------------------------------------------------------------------
// Pixels

struct PixelCase {
    // One request against the 40 x 30 input with the domain (5, 4)-(35, 26). The table is shared
    // by all the depths, so its values have to suit each of them.
    const char* what;
    ZuiIPlug* (*fn)(ZuiPlug*, const char*, const char*, const char*, const char*);
    int l, b, r, t;
    ZuiIRect window; // worked out by hand from the four values
    ZuiBPixel bg;
    // The requested region in the output's own coordinates, where (0, 0) is the window's lower
    // left corner; adding window.x1 and window.y1 gives the place in the input.
    ZuiIRect roi;
    // The expected kind of request: 1 when the input alone can answer it, 2 when input and fill
    // are mixed, 0 when the input has nothing to give. The region (-5, -3)-(25, 15) with the
    // window at (10, 8) is (5, 5)-(35, 23) in the input, inside the domain: the viewport passes it
    // on as 1, but the crop has to zero what lies past its window, so it is 2.
    int type;
};

const PixelCase pixelCases[] = {
    {"inside both domains", Crop, 10, 8, 30, 20, {10, 8, 30, 20}, ZuiBPixel(), {0, 0, 20, 12}, 1},
    {"a part of the inside",
     Viewport,
     10,
     8,
     30,
     20,
     {10, 8, 30, 20},
     ZuiBPixel(0.5f, 0.5f, 0.5f, 0.5f, 3),
     {2, 3, 15, 9},
     1},
    {"straddling the input's domain",
     Crop,
     0,
     0,
     20,
     15,
     {0, 0, 20, 15},
     ZuiBPixel(),
     {0, 0, 20, 15},
     2},
    {"past the image on every side",
     Crop,
     -10,
     -5,
     50,
     35,
     {-10, -5, 50, 35},
     ZuiBPixel(),
     {0, 0, 60, 40},
     2},
    {"true crop of a background",
     Crop,
     -10,
     -5,
     50,
     35,
     {-10, -5, 50, 35},
     ZuiBPixel(0.5f, 0.25f, 0.75f, 1, 2),
     {0, 0, 60, 40},
     2},
    {"viewport of a background",
     Viewport,
     -10,
     -5,
     50,
     35,
     {-10, -5, 50, 35},
     ZuiBPixel(0.5f, 0.25f, 0.75f, 1, 2),
     {0, 0, 60, 40},
     2},
    {"region reaching past the window",
     Crop,
     10,
     8,
     30,
     20,
     {10, 8, 30, 20},
     ZuiBPixel(),
     {-5, -3, 25, 15},
     2},
    {"viewport region past the window",
     Viewport,
     10,
     8,
     30,
     20,
     {10, 8, 30, 20},
     ZuiBPixel(0, 0.25f, 0.25f, 0.25f),
     {-5, -3, 25, 15},
     1},
    {"region outside the domain", Crop, 0, 0, 40, 30, {0, 0, 40, 30}, ZuiBPixel(), {0, 0, 5, 4}, 0},
    {"viewport region outside the domain",
     Viewport,
     10,
     8,
     30,
     20,
     {10, 8, 30, 20},
     ZuiBPixel(0.5f, 0.25f, 0.75f, 1, 2),
     {30, 20, 40, 26},
     0},
};

// Runs every typed test below once for each depth in AllDepths. The fixture is then a template
// base, which is why its members are reached through this->.
TYPED_TEST_SUITE(FxDepthTest, AllDepths);

TYPED_TEST(FxDepthTest, CropPixels) {
    typedef TypeParam T;
    for (const PixelCase& c : pixelCases) {
        // 15 asks for the four colour channels and 31 adds depth, which is filled and skipped
        // through pointers of its own.
        for (int mask : {15, 31}) {
            GenParams g;
            g.width = 40;
            g.height = 30;
            g.bytes = Depth<T>::bytes;
            // The input has all five channels, so no channel is completed here and each one is
            // compared with its own generated values.
            g.active = 31;
            g.dod = ZuiIRect(5, 4, 35, 26);
            g.bg = c.bg;
            TestGen* gen = this->makeGen(g);
            ZuiIPlug* out = c.fn(gen->getOut(), text(c.l).c_str(), text(c.b).c_str(),
                                 text(c.r).c_str(), text(c.t).c_str());
            ZuiCrop* crop = dynamic_cast<ZuiCrop*>(out->getOwner());
            // The table uses only Crop and Viewport, so comparing the function is enough to tell
            // whether pixels outside the window must be zero.
            const bool trueCrop = c.fn != Viewport;
            Puller* p = this->template make<Puller>(out);
            p->begin(c.roi, mask, 1, 2, 1);
            // The kind is read only after begin, because it depends on the requested region and
            // not on the window alone.
            EXPECT_EQ(crop->getCropType()->asInt(), c.type) << c.what;
            ASSERT_TRUE(p->pullAll(5)) << c.what;
            const ZuiIRect w = c.window;
            EXPECT_TRUE(pixelsMatch<T>(*p, mask,
                                       [&](int x, int y, int ch) {
                                           // Outside the window a true crop is zero; everything
                                           // else is the input's pixel at the same place in the
                                           // image.
                                           if (trueCrop && (x < 0 || y < 0 || x >= w.width() ||
                                                            y >= w.height()))
                                               return 0.0;
                                           // Output (0, 0) is the input's pixel at (w.x1, w.y1).
                                           // The same formula serves places outside the input's
                                           // domain, where the background is expected.
                                           return genValue(g, x + w.x1, y + w.y1, ch);
                                       }))
                << c.what << ", mask " << mask;
            EXPECT_TRUE(p->sparesUntouched()) << c.what;
            // With nothing of the domain in the region, all pixels come from the fill; one strip
            // pulled from the input would be wasted work.
            if (c.type == 0)
                EXPECT_EQ(gen->strips, 0) << "a request outside the domain never pulls the input";
            else
                EXPECT_GT(gen->strips, 0) << c.what;
            // Whatever the input was asked, it was asked inside its domain.
            for (const auto& r : gen->requests) {
                // A recorded request is a first row and a row count, so their sum is the end,
                // which is exclusive like the domain's upper edge.
                EXPECT_GE(r.first, g.dod.y1) << c.what;
                EXPECT_LE(r.first + r.second, g.dod.y2) << c.what;
            }
        }
    }
}

TYPED_TEST(FxDepthTest, MissingChannelsAreCompleted) {
    typedef TypeParam T;
    GenParams g;
    g.width = 40;
    g.height = 30;
    g.bytes = Depth<T>::bytes;
    g.active = 5; // grey and alpha
    g.dod = ZuiIRect(5, 4, 35, 26);
    // The three colours are equal, so the rule of the grey input also holds for the background:
    // reading channel 2 in place of 1 or 3 gives the right value outside the domain too.
    g.bg = ZuiBPixel(0.25f, 0.5f, 0.5f, 0.5f);
    TestGen* gen = this->makeGen(g);
    // The first window lies inside the domain, so the input answers directly. The second starts at
    // (0, 0) and straddles the domain, so channels must be completed next to filled pixels as
    // well.
    for (ZuiIPlug* out : {Viewport(gen->getOut(), "10", "8", "30", "20"),
                          Viewport(gen->getOut(), "0", "0", "20", "15")}) {
        const ZuiIRect w = dynamic_cast<ZuiCrop*>(out->getOwner())->getWindow();
        Puller* p = this->template make<Puller>(out);
        p->begin(ZuiIRect(0, 0, w.width(), w.height()), 15);
        ASSERT_TRUE(p->pullAll(4));
        EXPECT_TRUE(pixelsMatch<T>(*p, 15, [&](int x, int y, int ch) {
            // Bit 4 of the active mask is channel 2, which holds the grey; the two absent colour
            // channels must come out as copies of it, while channel 0 stands for itself.
            return genValue(g, x + w.x1, y + w.y1, ch == 1 || ch == 3 ? 2 : ch);
        }));
        EXPECT_EQ(gen->masks.back(), 5) << "the input is asked only for what it has";
    }
}

TEST_F(Crops, TypeOneRequestsGoThroughWithoutACopy) {
    TestGen* gen = makeGen(input());
    ZuiIPlug* out = Crop(gen->getOut(), "10", "8", "30", "20");
    Puller* p = make<Puller>(out);
    p->begin(ZuiIRect(0, 0, 20, 12), 15);
    // Getting back the very request that was passed in shows that no other buffer was put in its
    // place. The size is asserted next, before the first element is read.
    ASSERT_EQ(p->pull(3, 4), &p->req);
    ASSERT_EQ(gen->requests.size(), 1u);
    // Row 3 of the output is row 3 + 8 = 11 of the input, because the window starts at row 8.
    EXPECT_EQ(gen->requests[0], std::make_pair(11, 4)) << "rows numbered from the window";
    // The region is shifted the same way: (0, 0)-(20, 12) moved by (10, 8).
    EXPECT_EQ(gen->getOut()->getRoi(), ZuiIRect(10, 8, 30, 20));
}

TEST_F(Crops, AnInterruptedRenderGetsNoStrip) {
    TestGen* gen = makeGen(input());
    ZuiIPlug* out = Crop(gen->getOut(), "10", "8", "30", "20");
    Puller* p = make<Puller>(out);
    p->begin(ZuiIRect(0, 0, 20, 12), 15);
    // Set after begin and before the first pull, so the request is ready and only the interrupt
    // can stop it. No strip may then be asked of the input.
    ZuiNode::setInterrupt();
    EXPECT_EQ(p->pull(0, 4), nullptr);
    EXPECT_EQ(gen->strips, 0);
    // Has to be cleared before the second half; otherwise the null strip below would come from the
    // old interrupt and say nothing about the failing input.
    ZuiNode::clearInterrupt();
    gen->failFrom = 0;
    EXPECT_EQ(p->pull(0, 4), nullptr) << "a failed input";
    EXPECT_EQ(ZuiNode::getInterruptState(), 1) << "and the render is stopped";
}

// -----------------------------------------------------------------------------------------
// Narrowing strips

TEST(CropClip, NarrowingFillsTheDroppedBands) {
    // The strip's rectangle is cut to its overlap with clip: {95, 53, 105, 100} leaves (100,
    // 53)-(105, 56). Without overlap the result is empty but never inverted: the start is moved up
    // to the strip's own end in that direction, as in 110 to 110, and the other direction keeps
    // its range.
    struct Case {
        ZuiIRect clip;
        ZuiIRect left; // what is left of the strip (10 x 6 at (100, 50))
    } const cases[] = {
        {{102, 51, 107, 54}, {102, 51, 107, 54}},
        {{0, 0, 1000, 1000}, {100, 50, 110, 56}},
        {{95, 53, 105, 100}, {100, 53, 105, 56}},
        {{200, 0, 300, 100}, {110, 50, 110, 56}}, // nothing left in columns
        {{0, 60, 1000, 70}, {100, 56, 110, 56}},  // nothing left in rows
    };
    const ZuiBPixel bg(0.5f, 0.25f, 1.0f, 0.75f, 9.0f);
    for (const Case& c : cases) {
        // The 3 and 2 are spare items after each row of colour and depth. They show up as the
        // starting skips below, and being uneven they would reveal a step that forgot them.
        Strip<uint16_t> s(10, 6, 3, 2);
        // Colours start at 0 and depths at 1, values the background does not have, so each filled
        // pixel can be told from a kept one.
        s.set(0, 0, 0, 0);
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 10; x++) s.z(x, y) = 1.0f;
        ZuiIBuf b = s.buf();
        // The buffer's first row has to agree with the rectangle's y1 before the call, since both
        // are moved up together.
        b.firstRow = 50;
        ZuiIRect r(100, 50, 110, 56);
        ZuiCrop::clipToRect(b, r, c.clip, bg, 2, 31);
        EXPECT_EQ(r, c.left) << c.clip;
        EXPECT_EQ(b.firstRow, c.left.y1) << c.clip;
        EXPECT_EQ(b.rowCount, c.left.height()) << c.clip;
        // Columns dropped from a row are added to the skip, so stepping from row to row still
        // covers the full width. With 5 of 10 columns left, the colour skip is 3 + 4 * 5 = 23 and
        // the depth skip is 2 + 5 = 7.
        EXPECT_EQ(b.colorSkip, 3 + 4 * (10 - c.left.width())) << c.clip;
        EXPECT_EQ(b.depthSkip, 2 + (10 - c.left.width())) << c.clip;
        // An empty result has no first pixel, so the pointers are compared only when something is
        // left.
        if (c.left.height() > 0 && c.left.width() > 0) {
            EXPECT_EQ(static_cast<uint16_t*>(b.colorPtr), s.px(c.left.x1 - 100, c.left.y1 - 50));
            EXPECT_EQ(b.depthPtr, &s.z(c.left.x1 - 100, c.left.y1 - 50));
        }
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 10; x++) {
                // Every pixel of the original strip is visited, not just the narrowed part: kept
                // ones must hold their starting values, and dropped ones the background in colour
                // and depth.
                const bool kept = x + 100 >= c.left.x1 && x + 100 < c.left.x2 &&
                                  y + 50 >= c.left.y1 && y + 50 < c.left.y2;
                EXPECT_EQ(s.px(x, y)[3], kept ? 0 : unitValue<uint16_t>(0.75)) << x << ", " << y;
                EXPECT_EQ(s.px(x, y)[0], kept ? 0 : unitValue<uint16_t>(0.5));
                EXPECT_EQ(s.z(x, y), kept ? 1.0f : 9.0f);
            }
        EXPECT_TRUE(s.sparesUntouched()) << c.clip;
    }
    // Without a mask nothing is written.
    Strip<uint8_t> s(10, 6);
    s.set(0, 0, 0, 0);
    ZuiIBuf b = s.buf();
    ZuiIRect r(0, 0, 10, 6);
    ZuiCrop::clipToRect(b, r, ZuiIRect(2, 2, 4, 4), bg, 1, 0);
    // The rectangle is narrowed as before even with the mask at 0; only the filling is left out,
    // so the dropped pixels keep their zeros.
    EXPECT_EQ(r, ZuiIRect(2, 2, 4, 4));
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 10; x++) EXPECT_EQ(s.px(x, y)[3], 0);
}

} // namespace
