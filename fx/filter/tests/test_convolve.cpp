// Convolution kernels and Convolve: defining kernels (values, scale, wrong counts, refused
// sizes, the list), the script function DefKernel, the working values and margins, the
// identity, the background pixel, the pixels against a convolution worked out here at every
// depth, and the saved form.
#include "ZuiConvolve.h"
#include "ZuiKernel.h"
#include "ZuiMDA.h"
#include "capture.h"
#include "mlines_kit.h"
#include "script_kit.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Kernels are put in the global list by name and Convolve is given only that name, as in a script.
// A node's working kernel and margins are read after its identity or pixels have been pulled,
// since that evaluation fills them.
class ConvolveTest : public ScriptFxTest {
protected:
    // A kernel in the global list under a name of this test's own.
    std::string defined(const char* base, int w, int h, std::vector<double> values,
                        double scale = 1, double offset = 0) {
        // The global list outlives a test and a name keeps its first definition, so the running
        // test's name is put in front to keep tests from meeting each other's kernels. A typed
        // test runs under one name at each depth and defines the same values again, which leaves
        // the first kernel in use.
        const std::string name =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." +
            base;
        ZuiKernelList::global().define(name.c_str(), w, h, scale, offset, values.data(),
                                       (long long)values.size());
        return name;
    }
    // The percentage and the absolute switch are texts, as a script gives them; the defaults mean
    // the full effect with signs kept.
    ZuiConvolve* convolve(ZuiPlug* in, const char* channels, const std::string& kernel,
                          const char* percent = "100", const char* absolute = "0") {
        return dynamic_cast<ZuiConvolve*>(
            Convolve(in, channels, kernel.c_str(), percent, absolute)->getOwner());
    }
};

TEST_F(ConvolveTest, DefiningKernels) {
    MessageCapture m;
    ZuiKernelList list;
    EXPECT_STREQ(list.names().text(), "");
    // Values run row by row from the bottom row of the window, so index 1 of a 3 x 3 kernel is the
    // pixel straight below the centre.
    const double up[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    const ZuiKernel* k = list.define("up", 3, 3, 1, 0, up, 9);
    EXPECT_EQ(list.find(ZuiName("up")), k);
    ASSERT_EQ(k->width(), 3);
    ASSERT_EQ(k->height(), 3);
    for (int i = 0; i < 9; i++) EXPECT_EQ(k->matrix()[i], float(up[i])) << i;
    // A second definition under the name only lengthens the list.
    const double twos[9] = {2, 2, 2, 2, 2, 2, 2, 2, 2};
    // These values differ from the first ones on purpose: find must still return the first kernel,
    // while names() lists the name twice.
    list.define("up", 3, 3, 0.5, 7, twos, 9);
    EXPECT_EQ(list.find(ZuiName("up")), k);
    EXPECT_STREQ(list.names().text(), "up|up");
    EXPECT_TRUE(m.text().empty()) << m.text();

    // The scale is applied once, when the kernel is defined; the offset is kept.
    const ZuiKernel* half = list.define("half", 3, 3, 0.5, 7, twos, 9);
    // Each stored value is 2 * 0.5 = 1.
    EXPECT_EQ(half->matrix()[4], 1.0f);
    EXPECT_EQ(half->offset(), 7.0f);

    // Eight values for nine: an error, and the name stands for the identity.
    const ZuiKernel* short8 = list.define("up", 3, 3, 1, 0, up, 8);
    // The kernel looked at here is the one define returned, not one found by name, as "up" already
    // has an earlier definition.
    EXPECT_NE(m.text().find("error: DefKernel(up,3,3,1,0,...) does not have enough arguments "
                            "for a 3x3 kernel"),
              std::string::npos)
        << m.text();
    for (int i = 0; i < 9; i++) EXPECT_EQ(short8->matrix()[i], i == 4 ? 1.0f : 0.0f) << i;

    // Sizes below 1, or too large, are refused before any memory is taken: a 1 x 1 identity.
    for (const auto& size : {std::make_pair(0, 3), std::make_pair(3, -1),
                             std::make_pair(2147483647, 2147483647), std::make_pair(4096, 4096),
                             std::make_pair(1, 1 << 20)}) {
        // Each pair breaks a limit: sides of 0 and -1 are too small, and 2147483647 squared does
        // not fit an int. 4096 x 4096 has permitted sides but 16777216 values, and 1 x 1048576 has
        // a permitted total but too long a side.
        const ZuiKernel* bad = list.define("bad", size.first, size.second, 1, 0, up, 9);
        EXPECT_EQ(bad->width(), 1);
        EXPECT_EQ(bad->height(), 1);
        EXPECT_EQ(bad->matrix()[0], 1.0f);
    }
    EXPECT_NE(m.text().find("error: DefKernel(bad,2147483647,2147483647,1,0,...): a kernel has "
                            "1 to 4096 values a side and at most 1048576 in all, not "
                            "2147483647x2147483647"),
              std::string::npos)
        << m.text();
    // The largest sizes are kernels.
    EXPECT_EQ(list.define("wide", 4096, 1, 1, 0, up, 9)->width(), 4096);
    // 1024 * 1024 is exactly the 1048576 values allowed. Nine values are far too few for this
    // kernel and the one above, but only the size is checked, and a shortage of values does not
    // change that.
    EXPECT_EQ(list.define("square", 1024, 1024, 1, 0, up, 9)->height(), 1024);

    // The identity of an even size is element (w x h) / 2; interpolating blends towards it.
    ZuiKernel even(ZuiName("even"), 2, 2, 0);
    // For 2 x 2 the identity element is 4 / 2 = 2, the first value of the second row.
    even.identity();
    EXPECT_EQ(even.matrix()[2], 1.0f);
    ZuiKernel ones(ZuiName("ones"), 3, 3, 0);
    for (int i = 0; i < 9; i++) ones.matrix()[i] = 1;
    // Halfway to the identity the centre is 0.5 * 1 + 0.5 * 1 = 1 and each other value is 0.5 * 1
    // + 0.5 * 0 = 0.5.
    ones.interpolate(0.5f);
    EXPECT_EQ(ones.matrix()[4], 1.0f);
    EXPECT_EQ(ones.matrix()[0], 0.5f);
}

TEST_F(ConvolveTest, DefKernelFromAScriptAndTheKernelList) {
    MessageCapture m;
    // The arguments are name, width, height, scale, offset and then the values. The last call
    // gives eight values for nine, so the error must come through the script path too.
    load(doc, "DefKernel(\"scriptUp\", 3, 3, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0);\n"
              "DefKernel(\"scriptHalf\", 2, 1, 0.5, 2.5, 3, -1);\n"
              "DefKernel(\"scriptShort\", 3, 3, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0);\n");
    const ZuiKernel* up = ZuiKernelList::findKernel(ZuiName("scriptUp"));
    ASSERT_NE(up, nullptr) << m.text();
    EXPECT_EQ(up->matrix()[1], 1.0f);
    EXPECT_EQ(up->matrix()[4], 0.0f);
    const ZuiKernel* half = ZuiKernelList::findKernel(ZuiName("scriptHalf"));
    ASSERT_NE(half, nullptr);
    // The scale of 0.5 turns 3 and -1 into 1.5 and -0.5; the offset of 2.5 is not scaled.
    EXPECT_EQ(half->matrix()[0], 1.5f);
    EXPECT_EQ(half->matrix()[1], -0.5f);
    EXPECT_EQ(half->offset(), 2.5f);
    EXPECT_NE(m.text().find("error: DefKernel(scriptShort,3,3,1,0,...) does not have enough "
                            "arguments for a 3x3 kernel"),
              std::string::npos)
        << m.text();
    // A failed definition is still listed under its name, so a node naming it finds a kernel that
    // leaves the image as it is.
    EXPECT_EQ(ZuiKernelList::findKernel(ZuiName("scriptShort"))->matrix()[4], 1.0f);
    const std::string names = xfxKernelList();
    // Names are listed in the order of definition. Only a part of the text is compared, because
    // other tests may have added kernels to the same global list.
    EXPECT_NE(names.find("scriptUp|scriptHalf|scriptShort"), std::string::npos) << names;
    EXPECT_EQ(names, ZuiKernelList::kernelList().text());
}

TEST_F(ConvolveTest, WorkingValuesMarginsAndIdentity) {
    GenParams g;
    TestGen* gen = makeGen(g);
    const std::string in = gen->getOut()->getCacheId().expand().text();
    const std::string ninth = defined("ninth", 3, 3, std::vector<double>(9, 1.0 / 9));
    // At 50 percent the kernel is blended halfway towards the identity: the centre becomes 0.5 +
    // 0.5 / 9 and the others 0.5 / 9.
    ZuiConvolve* c = convolve(gen->getOut(), "rgba", ninth, "50");
    // The result is not used; the pull makes the node work out its kernel, which is read next.
    c->getOut()->getCacheId();
    const ZuiKernel& w = c->workKernel();
    EXPECT_FLOAT_EQ(w.matrix()[4], 0.5f + 0.5f / 9);
    EXPECT_FLOAT_EQ(w.matrix()[0], 0.5f / 9);

    const struct {
        int w, h, l, r, b, t;
    } sizes[] = {{1, 1, 0, 0, 0, 0}, {2, 2, 0, 1, 0, 1}, {3, 5, 1, 1, 2, 2}, {600, 1, 299, 300, 0, 0}};
    // The left margin is (w - 1) / 2 and the right one takes what remains, so an even size reaches
    // one pixel further right and up: a width of 600 gives 299 and 300, which with the pixel
    // itself makes 600.
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
        // The widths all differ, so naming the kernels by width gives each size a definition of
        // its own.
        const std::string k = defined(("k" + std::to_string(s.w)).c_str(), s.w, s.h,
                                      std::vector<double>(size_t(s.w * s.h), 1.0));
        ZuiConvolve* n = convolve(gen->getOut(), "rgb", k);
        n->getOut()->getCacheId();
        EXPECT_EQ(n->lMargin(), s.l);
        EXPECT_EQ(n->rMargin(), s.r);
        EXPECT_EQ(n->bMargin(), s.b);
        EXPECT_EQ(n->tMargin(), s.t);
    }

    // The identity names the channels, the kernel, its values' digest, the percentage and
    // whether absolute values are taken.
    const std::vector<double> upValues = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    const std::string up = defined("up", 3, 3, upValues);
    // The digest is taken over the kernel's stored floats, 9 values of 4 bytes being 36 bytes. The
    // doubles they were defined from would give other bytes and another digest.
    std::vector<float> stored(upValues.begin(), upValues.end());
    unsigned long long d[3];
    ZuiMDA::tiger192(reinterpret_cast<const unsigned char*>(stored.data()), 36, d);
    char digest[128];
    // The 192-bit digest is written as six 32-bit halves, the high half of each word first, in hex
    // without leading zeros.
    std::snprintf(digest, sizeof digest, "%x %x %x %x %x %x", unsigned(d[0] >> 32),
                  unsigned(d[0] & 0xffffffffu), unsigned(d[1] >> 32), unsigned(d[1] & 0xffffffffu),
                  unsigned(d[2] >> 32), unsigned(d[2] & 0xffffffffu));
    // The channels are written in a fixed order, so "abgr" and "rgba" share one identity.
    EXPECT_EQ(std::string(convolve(gen->getOut(), "abgr", up)->getOut()->getCacheId().expand().text()),
              "Convolve(" + in + ",\"rgba\"," + up + "," + digest + ",100,0)");
    // Equal effects get equal texts: depth is dropped from "rz" because it is not convolved, the
    // percentage is rounded to two decimals, and an absolute value of 5 is written as 1.
    EXPECT_EQ(std::string(convolve(gen->getOut(), "rz", up, "33.333", "5")
                              ->getOut()->getCacheId().expand().text()),
              "Convolve(" + in + ",\"r\"," + up + "," + digest + ",33.33,1)");
}

TEST_F(ConvolveTest, UnknownKernelsAndNoEffectPassThrough) {
    GenParams g;
    g.active = 31;
    TestGen* gen = makeGen(g);
    const ZuiName in = gen->getOut()->getCacheId();
    const std::string up = defined("up", 3, 3, {0, 1, 0, 0, 0, 0, 0, 0, 0});
    {
        MessageCapture m;
        ZuiConvolve* c = convolve(gen->getOut(), "rgba", "nope");
        // The node gets a fixed name before anything is pulled, because the message expected below
        // contains it.
        c->setName("Conv", ZuiNode::ForceName);
        // This pull looks the kernel up, reports the error and falls back to the input's identity.
        EXPECT_EQ(c->getOut()->getCacheId(), in);
        // The plug is named by its node's path: the test's group, the node, the plug.
        EXPECT_NE(m.text().find("error: UnknownKernelsAndNoEffectPassThrough.Conv.kernel: "
                                "unknown kernel nope\n"),
                  std::string::npos)
            << m.text();
        EXPECT_TRUE(c->getKernelName()->hasError());
        Puller p(c->getOut());
        p.begin(ZuiIRect(0, 0, 64, 48), 31);
        // With its kernel name in error the node still delivers the input's pixels, depth
        // included, and the render does not fail.
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(pixelsMatch<uint8_t>(p, 31, [&](int x, int y, int k) { return genValue(g, x, y, k); }));
    }
    {
        MessageCapture m;
        EXPECT_EQ(convolve(gen->getOut(), "rgba", "")->getOut()->getCacheId(), in);
        EXPECT_EQ(convolve(gen->getOut(), "rgba", up, "0")->getOut()->getCacheId(), in);
        // 0.004 percent rounds to 0 at two decimals and so counts as no effect, like the 0 above.
        // Neither may write a message.
        EXPECT_EQ(convolve(gen->getOut(), "rgba", up, "0.004")->getOut()->getCacheId(), in);
        EXPECT_TRUE(m.text().empty()) << m.text();
    }
}

TEST_F(ConvolveTest, BackgroundAndChannels) {
    GenParams g;
    g.bg = ZuiBPixel(0.8f, 0.8f, 0.8f, 0.8f, 3.0f);
    // Float output keeps the background from being quantized, so the scaled values can be compared
    // directly.
    g.bytes = 4;
    TestGen* gen = makeGen(g);
    // A kernel summing to 0.5: the background is scaled, its offset not added.
    const std::string half = defined("half", 1, 2, {0.25, 0.25}, 1, 10);
    // The weights sum to 0.5, so 0.8 becomes 0.4 in r, g and b. Alpha is not named and keeps 0.8,
    // depth is never convolved, and the offset of 10 must not show.
    ZuiBPixel bg = convolve(gen->getOut(), "rgb", half)->getOut()->getBPixel();
    EXPECT_FLOAT_EQ(bg.r, 0.4f);
    EXPECT_FLOAT_EQ(bg.g, 0.4f);
    EXPECT_FLOAT_EQ(bg.b, 0.4f);
    EXPECT_FLOAT_EQ(bg.a, 0.8f);
    EXPECT_FLOAT_EQ(bg.z, 3.0f);
    // Absolute values and the quantizing to the output's depth.
    const std::string negative = defined("negative", 1, 1, {-0.5});
    // -0.5 * 0.8 is -0.4, which the absolute switch turns into 0.4.
    bg = convolve(gen->getOut(), "rgba", negative, "100", "1")->getOut()->getBPixel();
    EXPECT_FLOAT_EQ(bg.r, 0.4f);
    gen->bytesPlug->set(1);
    // Without the switch the result stays at -0.4, which 8-bit output can only hold as 0.
    bg = convolve(gen->getOut(), "rgba", negative, "100", "0")->getOut()->getBPixel();
    EXPECT_EQ(bg.r, 0.0f);

    // A grey image becomes a colour image when some of its colour channels are convolved.
    GenParams grey;
    grey.active = ZuiIBuf::Green | ZuiIBuf::Alpha;
    TestGen* greyGen = makeGen(grey);
    // Convolving red alone makes it differ from green and blue, so the output needs all four
    // channels, 15. With r, g and b treated alike, the image can stay green and alpha, 4 + 1 = 5.
    EXPECT_EQ(convolve(greyGen->getOut(), "r", half)->getOut()->getActive(), 15);
    EXPECT_EQ(convolve(greyGen->getOut(), "rgb", half)->getOut()->getActive(), 5);
    EXPECT_EQ(convolve(gen->getOut(), "a", half)->getOut()->getActive(), 15);
}

// Channel c of the convolution of a generator's image at (x, y), as the definition says:
// the offset plus the kernel's weights times the window's values (in the depth's own units),
// summed in row order, rounded and clamped at 8 and 16 bits; on the 0..1 scale.
template <class T>
double convolved(const GenParams& g, const ZuiKernel& k, int x, int y, int c, bool absolute) {
    // These are the left and bottom margins, so an even size has its extra column or row to the
    // right or above: a width of 4 covers x - 1 to x + 2.
    const int l = (k.width() - 1) / 2, b = (k.height() - 1) / 2;
    const double full = ZuiChannel<T>::full;
    // The sum starts from the offset, which is in code values, and is kept in double; it is
    // narrowed to float once, before the sign and the rounding are dealt with.
    double s = k.offset();
    for (int j = 0; j < k.height(); j++)
        for (int i = 0; i < k.width(); i++)
            s += double(k.matrix()[j * k.width() + i]) *
                 (windowValue(g, 0, x - l + i, y - b + j, c) * full);
    float v = float(s);
    if (absolute && !(v >= 0)) v = -v;
    // fromScaled does the rounding and clamping of the depth, and dividing by full brings the
    // result back to the 0..1 scale that pixelsMatch compares on.
    return double(ZuiChannel<T>::fromScaled(v)) / full;
}

template <class T> class ConvolveDepthTest : public ConvolveTest {};
TYPED_TEST_SUITE(ConvolveDepthTest, AllDepths);

TYPED_TEST(ConvolveDepthTest, PixelsAreTheWeightedSums) {
    typedef TypeParam T;
    GenParams g;
    g.width = 29;
    g.height = 21;
    g.active = 31;
    g.bytes = Depth<T>::bytes;
    // The domain is the whole frame, so windows reaching past the border repeat the edge pixels.
    // The background is given values of its own, which would show up if a window were padded with
    // it instead.
    g.dod = ZuiIRect(0, 0, 29, 21);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
    const struct Case {
        const char* what;
        int w, h;
        std::vector<double> values;
        double scale, offset;
        const char *channels, *percent, *absolute;
        // A bit mask with a 1, b 2, g 4 and r 8: "rb" leaves a and g, 1 + 4 = 5, and "a" leaves 2
        // + 4 + 8 = 14.
        int keep; // channels left as they were
    } cases[] = {
        {"up: the pixel below", 3, 3, {0, 1, 0, 0, 0, 0, 0, 0, 0}, 1, 0, "rgba", "100", "0", 0},
        {"3 x 3, some channels", 3, 3, {1, -2, 3, 0.5, 4, -1, 2, 0.25, -3}, 0.2, 0, "rb", "100",
         "0", 5},
        {"5 x 5 at 60%", 5, 5, std::vector<double>(25, 1.0 / 25), 1, 0, "rgba", "60", "0", 0},
        {"4 x 3 with an offset", 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1.0 / 78, 10,
         "rgb", "100", "0", 1},
        {"2 x 2: itself, its right neighbour, the row above", 2, 2, {0.5, 0.25, 0.125, 0.125}, 1,
         0, "rgba", "100", "0", 0},
        {"a sum of 2 clamps integers only", 1, 1, {2}, 1, 0, "rgba", "100", "0", 0},
        {"absolute edges", 3, 1, {1, -1, 0}, 1, 0, "rgba", "100", "1", 0},
        {"alpha alone", 3, 3, std::vector<double>(9, 1.0 / 9), 1, 0, "a", "100", "0", 14},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string name = this->defined(k.what, k.w, k.h, k.values, k.scale, k.offset);
        ZuiConvolve* c = this->convolve(this->makeGen(g)->getOut(), k.channels, name, k.percent,
                                        k.absolute);
        Puller p(c->getOut());
        p.begin(ZuiIRect(0, 0, 29, 21), 31, 1, 3, 2);
        // Twenty-one rows in strips of 4 end with a strip of a single row, so windows are built
        // across strip borders and for a short last strip.
        ASSERT_TRUE(p.pullAll(4));
        EXPECT_TRUE(p.sparesUntouched());
        // Read only after the pull that fills it. It already has the scale and the percentage
        // worked in, so the expected sums need neither.
        const ZuiKernel& work = c->workKernel();
        const bool absolute = std::atoi(k.absolute) != 0;
        EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int ch) {
            if (ch == 4 || (k.keep & (1 << ch))) return genValue(g, x, y, ch);
            return convolved<T>(g, work, x, y, ch, absolute);
        }));
        // A check that does not go through convolved(): each row shows the one below it, so row 7
        // equals the input's row 6, and row 0, with nothing below, repeats itself.
        if (std::string(k.what) == "up: the pixel below")
            for (int x = 0; x < 29; x++) {
                EXPECT_EQ(p.at<T>(x, 0, 3), unitValue<T>(genValue(g, x, 0, 3)));
                EXPECT_EQ(p.at<T>(x, 7, 3), unitValue<T>(genValue(g, x, 6, 3)));
            }
    }
}

// The kernel named again between two strips of one request: the later rows are those of the
// new kernel, whatever its size.
TEST_F(ConvolveTest, AKernelChangedBetweenStripsOfOneRequest) {
    GenParams g;
    g.width = 20;
    g.height = 12;
    g.active = 31;
    g.dod = ZuiIRect(0, 0, 20, 12);
    TestGen* gen = makeGen(g);
    const std::string single = defined("single", 1, 1, {0.5});
    // At 40 rows this kernel is taller than the 12-row image, so the window kept from the 1 x 1
    // kernel is far too small and has to be rebuilt in the middle of the request.
    const std::string tall = defined("tall", 3, 40, std::vector<double>(120, 1.0 / 120));
    ZuiConvolve* c = convolve(gen->getOut(), "rgba", single);
    Puller p;
    // Pulling below the image cache makes both strips reach the node itself within one request.
    driveResult(p, c);
    p.begin(ZuiIRect(0, 0, 20, 12), 31);
    ASSERT_EQ(p.pull(0, 6), &p.req);
    // The first six rows are already done with the old kernel; the change falls between two
    // strips, with no new begin.
    c->getKernelName()->set(tall.c_str());
    ZuiNode::clearInterrupt(); // raised by the change, as for an interactive edit
    ASSERT_EQ(p.pull(6, 6), &p.req);
    // A second node that has only ever known the tall kernel supplies the expected rows. Rows 0 to
    // 5 are not compared, as they belong to the old kernel.
    ZuiConvolve* fresh = convolve(gen->getOut(), "rgba", tall);
    Puller q;
    driveResult(q, fresh);
    q.begin(ZuiIRect(0, 0, 20, 12), 31);
    ASSERT_TRUE(q.pullAll());
    for (int y = 6; y < 12; y++)
        for (int x = 0; x < 20; x++)
            for (int ch = 0; ch < 4; ch++)
                ASSERT_EQ(p.at<uint8_t>(x, y, ch), q.at<uint8_t>(x, y, ch)) << x << ", " << y;
}

TEST_F(ConvolveTest, FloatResultsAreNotClampedAndOffsetsAreCodeValues) {
    GenParams g;
    g.width = 4;
    g.height = 3;
    g.dod = ZuiIRect(0, 0, 4, 3);
    g.pixels = {0.75, 0.75, 0.75, 0.75, 0};
    const std::string two = defined("two", 1, 1, {2});
    const std::string plus10 = defined("plus10", 1, 1, {1}, 1, 10);
    for (int bytes : {1, 4}) {
        g.bytes = bytes;
        g.pixels = {bytes == 1 ? 191.0 : 0.75, 191, 191, 191, 0};
        TestGen* gen = makeGen(g);
        // Only red is asked for and convolved. 191 * 2 = 382 is clamped to 255 at 8 bits but kept
        // as it is in float.
        Puller p(convolve(gen->getOut(), "r", two)->getOut());
        p.begin(ZuiIRect(0, 0, 4, 3), 8);
        ASSERT_TRUE(p.pullAll());
        if (bytes == 1)
            EXPECT_EQ(p.at<uint8_t>(1, 1, 3), 255);
        else
            EXPECT_EQ(p.at<float>(1, 1, 3), 382.0f);
        // An offset of 10 adds 10 code values at either depth: 191 + 10 = 201. It is not scaled to
        // the 0..1 range for float.
        Puller q(convolve(gen->getOut(), "r", plus10)->getOut());
        q.begin(ZuiIRect(0, 0, 4, 3), 8);
        ASSERT_TRUE(q.pullAll());
        if (bytes == 1)
            EXPECT_EQ(q.at<uint8_t>(1, 1, 3), 201);
        else
            EXPECT_EQ(q.at<float>(1, 1, 3), 201.0f);
    }
}

TEST_F(ConvolveTest, AGreyInputConvolvedInRedBecomesColour) {
    GenParams g;
    g.width = 6;
    g.height = 5;
    g.dod = ZuiIRect(0, 0, 6, 5);
    // Only green is present, so the convolved red has to be made from the input's green.
    g.active = ZuiIBuf::Green;
    TestGen* gen = makeGen(g);
    const std::string half = defined("half", 1, 1, {0.5});
    // Red asked alone (first, so that no earlier request has left green asked of the input),
    // then with the others.
    for (int channels : {8, 14}) {
        SCOPED_TRACE(channels);
        Puller p(convolve(gen->getOut(), "r", half)->getOut());
        p.begin(ZuiIRect(0, 0, 6, 5), channels);
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(pixelsMatch<uint8_t>(p, channels, [&](int x, int y, int c) {
            // Red is the green value halved and rounded to 8 bits, so a code of 101 gives 50.5 and
            // then 51. Green and blue are not convolved and both show the input's green.
            const double green = genValue(g, x, y, 2);
            return c == 3 ? std::floor(green * 255 * 0.5 + 0.5) / 255 : green;
        }));
    }
}

TEST_F(ConvolveTest, SavedAndLoadedBack) {
    MessageCapture m;
    // The generated image has 24 rows, so the percentage height * 3 + 3 comes to 75.
    load(doc, "DefKernel(\"savedUp\", 3, 3, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0);\n"
              "A = KitGen(\"32\", \"24\", \"1\", \"15\", \"1\");\n"
              "C = Convolve(A, \"rgb\", \"savedUp\", \"height * 3 + 3\", \"1\");\n");
    ZuiConvolve* c = nodeOf<ZuiConvolve>(doc, "C");
    ASSERT_NE(c, nullptr) << m.text();
    EXPECT_FLOAT_EQ(c->getPercent()->asFloat(), 75.0f);
    const std::string text = save(doc);
    // The percentage is saved as its expression and the kernel by its name only.
    EXPECT_NE(text.find("C = Convolve(A, \"rgb\", \"savedUp\", height * 3 + 3, 1);"), std::string::npos)
        << text;
    // The reloaded node must have the same identity, which covers the input, the channels, the
    // kernel's digest, the percentage and the absolute switch together.
    expectReloads(text, {"C"}, {c->getOut()->getCacheId()});
}

} // namespace
