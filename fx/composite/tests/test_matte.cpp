// Atop, Inside and Outside: the kernels' tables of cases at the three depths and the mask
// classes, the channels created in the Foreground, the output's channels and domain, the
// identities of all six composites, and their saved statements loaded back.
#include "ZuiAtop.h"
#include "ZuiInside.h"
#include "ZuiOutside.h"
#include "ZuiOver.h"
#include "ZuiScreen.h"
#include "ZuiXor.h"
#include "compose_kit.h"

namespace {

// Checks the matte composites at three levels: pixel arithmetic, the channels and domain settings
// a node derives, and the identity and script text it produces. The kernel tests hand tables to
// composeCheck, where a row holds bytes per channel, the requested channel mask, the Foreground
// pixel, the Background pixel and the expected result. Pixels are ordered alpha, blue, green, red,
// matching mask bits 1, 2, 4 and 8, with 16 for depth. An expected -1 marks a channel that was not
// requested.
class MatteTest : public ComposeTest {};

TEST_F(MatteTest, AtopKernel) {
    // The result is F times the Background's alpha plus B times t, where p is the product of both
    // alphas and t is full scale minus p. In the first row the colour is (100*200 + 50*155)/255 =
    // 108.8, stored as 109, and alpha is (128*200 + 200*155)/255 = 221.96, stored as 222. Rounding
    // the two products separately could shift a result by one level.
    composeCheck("Atop", [](ZuiPlug* f, ZuiPlug* b) { return Atop(f, b, "0"); },
                 {
                     // The sum rounded once: p = 100, t = 155.
                     {1, 15, {128, 100, 100, 100}, {200, 50, 50, 50}, {222, 109, 109, 109}},
                     {1, 3, {128, 100, 0, 0}, {200, 50, 0, 0}, {222, 109, -1, -1}},
                     {1, 1, {128, 100, 0, 0}, {200, 50, 0, 0}, {222, -1, -1, -1}},
                     // No Background matte: the Background.
                     {1, 15, {100, 50, 60, 70}, {0, 10, 20, 30}, {0, 10, 20, 30}},
                     // An opaque Background: the Foreground over it.
                     {1, 15, {128, 100, 0, 0}, {255, 200, 0, 9}, {255, 200, 0, 4}},
                     {1, 15, {255, 1, 2, 3}, {255, 200, 0, 9}, {255, 1, 2, 3}},
                     {2, 15, {65535, 0, 0, 0}, {32768, 65535, 65535, 65535}, {49152, 32767, 32767, 32767}},
                     {2, 9, {65535, 0, 0, 0}, {32768, 65535, 65535, 65535}, {49152, -1, -1, 32767}},
                     // Float: t = 1 - fa ba, never limited.
                     {4, 15, {0.5, 0.5, 1, 2}, {0.5, 1, 0, 0.5}, {0.625, 1, 0.5, 1.375}},
                 });
}

TEST_F(MatteTest, InsideAndOutsideKernels) {
    // Each requested channel, alpha included, is F times the Background's alpha, rounded to
    // nearest: 200*128/255 = 100.4 gives 100. In the 16-bit row the value 1 times 32768/65535 is
    // just over a half, so it must round up to 1. The Background's colours (the 9s) must have no
    // effect.
    composeCheck("Inside", [](ZuiPlug* f, ZuiPlug* b) { return Inside(f, b, "0"); },
                 {
                     {1, 15, {200, 100, 50, 255}, {128, 9, 9, 9}, {100, 50, 25, 128}},
                     {1, 15, {200, 100, 50, 255}, {0, 9, 9, 9}, {0, 0, 0, 0}},
                     {1, 15, {200, 100, 50, 255}, {255, 9, 9, 9}, {200, 100, 50, 255}},
                     {1, 5, {200, 100, 50, 255}, {128, 9, 9, 9}, {100, -1, 25, -1}},
                     {2, 15, {65535, 32768, 0, 1}, {32768, 0, 0, 0}, {32768, 16384, 0, 1}},
                     {4, 15, {0.5, 2, 1, 0.25}, {0.5, 0, 0, 0}, {0.25, 1, 0.5, 0.125}},
                     {4, 1, {0.5, 2, 1, 0.25}, {0, 0, 0, 0}, {0, -1, -1, -1}},
                 });
    // The factor is full scale minus the Background's alpha: with 128 it is 127, so 200*127/255 =
    // 99.6 gives 100 and 255 gives 127. The 16-bit row uses 32767 so that its complement, 32768,
    // yields the same results as the Inside row.
    composeCheck("Outside", [](ZuiPlug* f, ZuiPlug* b) { return Outside(f, b, "0"); },
                 {
                     {1, 15, {200, 100, 50, 255}, {128, 9, 9, 9}, {100, 50, 25, 127}},
                     {1, 15, {200, 100, 50, 255}, {255, 9, 9, 9}, {0, 0, 0, 0}},
                     {1, 15, {200, 100, 50, 255}, {0, 9, 9, 9}, {200, 100, 50, 255}},
                     {1, 9, {200, 100, 50, 255}, {128, 9, 9, 9}, {100, -1, -1, 127}},
                     {2, 15, {65535, 32768, 0, 1}, {32767, 0, 0, 0}, {32768, 16384, 0, 1}},
                     {4, 15, {0.5, 2, 1, 0.25}, {0.25, 0, 0, 0}, {0.375, 1.5, 0.75, 0.1875}},
                     {4, 15, {0.5, 2, 1, 0.25}, {1, 0, 0, 0}, {0, 0, 0, 0}},
                 });
}

// The channels the Foreground is conformed to and the output carries, the Background asked
// for alpha alone, and Inside's domain rule from the background pixels.
TEST_F(MatteTest, CreatedChannelsAndDomains) {
    // A bgActive of 14 is colour without alpha, so the matte is the alpha of the Background's own
    // background pixel, constant over the image: 0 leaves Inside nothing to show and Outside
    // everything, and 1 the reverse. Where the Foreground lacks a channel, its background pixel
    // decides whether that channel has to be created.
    const struct {
        bool outside;
        int fgActive, bgActive;
        ZuiBPixel fgBg, bgBg;
        const char* created;
        int dodType; // Inside only
    } cases[] = {
        {false, 15, 14, ZuiBPixel(), ZuiBPixel(0, 0, 0, 0), "", 3},      // no matte: nothing
        {false, 15, 14, ZuiBPixel(), ZuiBPixel(1, 0, 0, 0), "rgba", 1},  // full matte: all of F
        {true, 15, 14, ZuiBPixel(), ZuiBPixel(1, 0, 0, 0), "", 0},
        {true, 15, 14, ZuiBPixel(), ZuiBPixel(0, 0, 0, 0), "rgba", 0},
        {false, 1, 15, ZuiBPixel(0, 0.5f, 0.5f, 0.5f), ZuiBPixel(), "ga", 2}, // grey: green alone
        {false, 1, 15, ZuiBPixel(0, 0, 0, 0.5f), ZuiBPixel(), "rgba", 2},
        {true, 8, 15, ZuiBPixel(0.5f, 0, 0, 0), ZuiBPixel(), "ra", 0},        // alpha from F's bg
        {false, 31, 1, ZuiBPixel(0.5f, 0, 0, 0), ZuiBPixel(0.5f, 0, 0, 0), "rgbaz", 4},
        {false, 31, 14, ZuiBPixel(), ZuiBPixel(0, 0, 0, 0), "z", 3},     // depth stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.outside ? "Outside " : "Inside ") << c.fgActive
                                        << "/" << c.bgActive << " " << c.created);
        // One pixel is enough, because the loop checks only what the nodes derive from the active
        // channels and background pixels; no strip is pulled.
        TestGen* f = composeRow({{1, 1, 1, 1}}, 1, c.fgActive, c.fgBg);
        TestGen* b = composeRow({{1, 1, 1, 1}}, 1, c.bgActive, c.bgBg);
        ZuiIPlug* out = (c.outside ? Outside : Inside)(f->getOut(), b->getOut(), "0");
        ZuiDiadic* n = dynamic_cast<ZuiDiadic*>(out->getOwner());
        Puller p(out);
        // begin has to come before the mask check below, since the mask on the second input
        // depends on what is requested of the output.
        p.begin(ZuiIRect(0, 0, 1, 1), 15);
        EXPECT_EQ(n->getIn1CreateChannels()->asString(), ZuiName(c.created));
        EXPECT_EQ(n->getIn2CreateChannels()->asString(), ZuiName("a"));
        EXPECT_EQ(out->getActive(), ZuiIBuf::strToMask(c.created));
        // Alpha alone, which its conform node creates where the Background lacks it; nothing
        // when the output has no colour or alpha to give.
        EXPECT_EQ(n->getIn2()->getMask(), (ZuiIBuf::strToMask(c.created) & 15) ? 1 : 0);
        // Outside is expected to give 1 whatever the background pixels are, so the zeros in the
        // last column of its rows are not used.
        EXPECT_EQ(n->getDodType()->asInt(), c.outside ? 1 : c.dodType);
    }
    // The Foreground has red only and the Background green only. Atop works on the channels of
    // both plus alpha, hence rga. A request for red (8) must then ask each input for red and alpha
    // (9), because the kernel needs both mattes even when alpha is not wanted.
    TestGen* f = composeRow({{1, 1, 1, 1}}, 1, 8);
    TestGen* b = composeRow({{1, 1, 1, 1}}, 1, 4);
    ZuiDiadic* atop = dynamic_cast<ZuiDiadic*>(Atop(f->getOut(), b->getOut(), "0")->getOwner());
    Puller p(atop->getOut());
    p.begin(ZuiIRect(0, 0, 1, 1), 8);
    EXPECT_EQ(atop->getIn1CreateChannels()->asString(), ZuiName("rga"));
    EXPECT_EQ(atop->getIn1()->getMask(), 9);
    EXPECT_EQ(atop->getIn2()->getMask(), 9);
    EXPECT_EQ(atop->getDodType()->asInt(), 2);
}

// No composite touches depth: with colour or without, the output's depth is the
// Foreground's.
TEST_F(MatteTest, DepthIsTheForegrounds) {
    GenParams g;
    g.active = 31;
    g.bytes = 2;
    g.seed = 1;
    TestGen* f = makeGen(g);
    GenParams h = g;
    // A different seed gives the Background other depth values, so an operator that took or mixed
    // in the Background's depth would fail the comparison with g.
    h.seed = 2;
    TestGen* b = makeGen(h);
    ZuiIPlug* outs[] = {Over(f->getOut(), b->getOut(), "0", "1", "1"),
                        Atop(f->getOut(), b->getOut(), "0"),
                        Inside(f->getOut(), b->getOut(), "0"),
                        Outside(f->getOut(), b->getOut(), "0"),
                        Xor(f->getOut(), b->getOut(), "0", "1"),
                        Screen(f->getOut(), b->getOut(), "0")};
    for (ZuiIPlug* out : outs)
        for (int mask : {16, 31}) {
            // Mask 16 asks for depth alone and 31 for depth with colour and alpha; only depth is
            // compared in both cases. Strips of 7 rows over 48 leave a last strip of 6, so a short
            // strip is covered too.
            Puller p(out);
            p.begin(ZuiIRect(0, 0, 64, 48), mask);
            ASSERT_TRUE(p.pullAll(7));
            EXPECT_TRUE(pixelsMatch<uint16_t>(p, 16, [&](int x, int y, int c) {
                return genValue(g, x, y, c);
            })) << out->getOwner()->className().text() << " " << mask;
        }
}

TEST_F(MatteTest, IdentitiesOfTheSix) {
    GenParams g;
    TestGen* f = makeGen(g);
    g.seed = 3;
    TestGen* b = makeGen(g);
    // The expected strings are built from the inputs' own identities, so the test fixes only what
    // each composite adds: its name, the input order and its arguments.
    const std::string fi = composeId(f->getOut()), bi = composeId(b->getOut());
    // Identities hold the effective arguments rather than those passed. Over gets 1, 0, 2 and Atop
    // gets 1, yet the clip mode reads 0 because both inputs have the same size, and the 2 is
    // recorded as 1. Settings that give the same image thus share one identity.
    const struct {
        ZuiIPlug* out;
        std::string want;
    } cases[] = {
        {Over(f->getOut(), b->getOut(), "1", "0", "2"), "Over(" + fi + "," + bi + ",0,0,1)"},
        {Atop(f->getOut(), b->getOut(), "1"), "Atop(" + fi + "," + bi + ",0)"},
        {Inside(f->getOut(), b->getOut(), "0"), "Inside(" + fi + "," + bi + ",0)"},
        {Outside(f->getOut(), b->getOut(), "0"), "Outside(" + fi + "," + bi + ",0)"},
        {Xor(f->getOut(), b->getOut(), "0", "1"), "Xor(" + fi + "," + bi + ",0,1)"},
        {Screen(f->getOut(), b->getOut(), "0"), "Screen(" + fi + "," + bi + ",0)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(composeId(c.out), c.want);
        EXPECT_EQ(ZuiClassName::findParent(c.out->getOwner()->className()), ZuiName("ZuiDiadic"));
    }
    // Clip mode shows when the sizes differ.
    g.width = 10;
    // Only the width differs from the other generators, which is enough for the clip mode of 1 to
    // stay in Screen's identity.
    TestGen* small = makeGen(g);
    EXPECT_EQ(composeId(Screen(f->getOut(), small->getOut(), "1")),
              "Screen(" + fi + "," + composeId(small->getOut()) + ",1)");
}

TEST_F(MatteTest, SavedStatementsLoadBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"32\", \"24\", \"1\", \"15\", \"1\");\n"
              "B = KitGen(\"40\", \"24\", \"2\", \"15\", \"2\");\n"
              "O = Over(A, B, \"1\", \"1\", \"0\");\n"
              "T = Atop(A, B, \"1\");\n"
              "I = Inside(A, B);\n"
              "U = Outside(B, A, \"1\");\n"
              "X = Xor(A, B, \"0\", \"1\");\n"
              "S = Screen(A, B, \"1\");\n");
    const std::string text = save(doc);
    for (const char* s : {"O = Over(A, B, 1, 1, 0);", "T = Atop(A, B, 1);", "I = Inside(A, B, 0);",
                          "U = Outside(B, A, 1);", "X = Xor(A, B, 0, 1);", "S = Screen(A, B, 1);"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text << m.text();
    ZuiScript* again = new ZuiScript;
    load(again, text);
    for (const char* name : {"O", "T", "I", "U", "X", "S"}) {
        ZuiDiadic* a = nodeOf<ZuiDiadic>(doc, name);
        ZuiDiadic* b = nodeOf<ZuiDiadic>(again, name);
        ASSERT_NE(a, nullptr) << name << m.text();
        ASSERT_NE(b, nullptr) << name << m.text();
        // Equal identities show that the reloaded nodes have the same inputs and effective
        // arguments, which matching text alone would not prove.
        EXPECT_EQ(b->getOut()->getCacheId(), a->getOut()->getCacheId()) << name;
    }
    // Saving the reloaded script must give the same text, so repeated loading and saving does not
    // drift.
    EXPECT_EQ(save(again), text);
    delete again;
}

} // namespace
