// Constraint: the identity and when each input passes through untouched, the box (pixels and
// domain, on regions that start off the image's first column), the field, the channels, the
// threshold at the three depths, and the saved statement loaded back.
#include "ZuiConstraint.h"
#include "ZuiSelect.h"
#include "compose_kit.h"

namespace {

class ConstraintTest : public ComposeTest {
protected:
    // Constraint(F, B, "0", type, box..., tolerances..., thresholdType, tReplace, channels,
    // field, invert) on the two generators.
    ZuiConstraint* constraint(TestGen* f, TestGen* b, const char* type,
                              std::array<const char*, 4> box, std::array<const char*, 4> tol,
                              const char* thresholdType, const char* tReplace,
                              const char* channels, const char* field, const char* invert) {
        return dynamic_cast<ZuiConstraint*>(
            Constraint(f->getOut(), b->getOut(), "0", type, box[0], box[1], box[2], box[3],
                       tol[0], tol[1], tol[2], tol[3], thresholdType, tReplace, channels, field,
                       invert)
                ->getOwner());
    }
    GenParams constraintGen(int w, int h, int bytes, int seed) {
        GenParams g;
        g.width = w, g.height = h, g.bytes = bytes, g.active = 31, g.seed = seed;
        g.dod = ZuiIRect(0, 0, w, h);
        return g;
    }
};

const std::array<const char*, 4> noBox = {"0", "0", "0", "0"}, noTol = {"0", "0", "0", "0"};

TEST_F(ConstraintTest, IdentityAndPassThrough) {
    MessageCapture m;
    load(doc, "A = KitGen(\"64\", \"48\", \"1\", \"31\", \"1\");\n"
              "B = KitGen(\"64\", \"48\", \"1\", \"31\", \"2\");\n"
              "C = Constraint(A, B, \"0\", \"5\", \"10\", \"20\", \"30\", \"40\", \"0\", \"0\", "
              "\"0\", \"0\", \"0\", \"0\", \"rgb\", \"0\", \"0\");\n"
              "T = Constraint(A, B, \"0\", \"0\", \"10\", \"20\", \"30\", \"40\");\n"
              "E = Constraint(A, B, \"0\", \"1\", \"10\", \"10\", \"30\", \"40\");\n"
              "I = Constraint(A, B, \"0\", \"0\", \"0\", \"0\", \"0\", \"0\", \"0\", \"0\", \"0\", "
              "\"0\", \"0\", \"0\", \"\", \"0\", \"1\");\n"
              "N = Constraint(A, B, \"0\", \"4\", \"0\", \"0\", \"0\", \"0\", \"0\", \"0\", \"0\", "
              "\"0\", \"0\", \"0\", \"xyz\");\n");
    ASSERT_NE(outOf(doc, "C"), nullptr) << m.text();
    const std::string a = composeId(outOf(doc, "A")), b = composeId(outOf(doc, "B"));
    EXPECT_EQ(composeId(outOf(doc, "C")),
              "Constraint(" + a + "," + b + ",0,5,10,20,30,40,0,0,0,0,0,0,\"rgb\",0,0)");
    // No constraint, an empty box, letters naming no channel: the first input, identity
    // included; under invert that is the Background.
    for (const char* n : {"T", "E", "N"})
        EXPECT_EQ(outOf(doc, n)->getCacheId(), outOf(doc, "A")->getCacheId()) << n;
    EXPECT_EQ(outOf(doc, "I")->getCacheId(), outOf(doc, "B")->getCacheId());
    Puller p(outOf(doc, "I"));
    p.begin(ZuiIRect(0, 0, 64, 48), 15);
    ASSERT_TRUE(p.pullAll(16));
    const GenParams gb = constraintGen(64, 48, 1, 2);
    EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, [&](int x, int y, int c) { return genValue(gb, x, y, c); }));

    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find(
                  squeezed("C = Constraint(A, B, 0, 5, 10, 20, 30, 40, 0, 0, 0, 0, 0, 0, \"rgb\", 0, 0);")),
              std::string::npos)
        << text;
    expectReloads(text, {"C", "I"}, {outOf(doc, "C")->getCacheId(), outOf(doc, "I")->getCacheId()});
    EXPECT_EQ(m.text(), "");
}

template <class T> class ConstraintDepthTest : public ConstraintTest {};
TYPED_TEST_SUITE(ConstraintDepthTest, AllDepths);

// Inside the box the Background, outside the Foreground; the domain is the union of the
// Foreground's and the box. Regions that start left of the image and strips of several heights
// place the box by image columns and rows.
TYPED_TEST(ConstraintDepthTest, Box) {
    typedef TypeParam T;
    const int bytes = Depth<T>::bytes;
    GenParams gf = this->constraintGen(16, 10, bytes, 1), gb = this->constraintGen(16, 10, bytes, 2);
    gf.dod = ZuiIRect(0, 0, 8, 6);
    TestGen* f = this->makeGen(gf);
    TestGen* b = this->makeGen(gb);
    ZuiConstraint* n = this->constraint(f, b, "1", {"3", "12", "2", "9"}, noTol, "0", "0", "", "0", "0");
    ZuiIPlug* out = n->getOut();
    EXPECT_EQ(out->getDod(), ZuiIRect(0, 0, 12, 9));
    for (int strip : {1, 4, 11}) {
        Puller p(out);
        p.begin(strip == 4 ? ZuiIRect(4, 1, 15, 10) : ZuiIRect(-2, -1, 15, 10), 31, 1, 2, 1);
        ASSERT_TRUE(p.pullAll(strip));
        EXPECT_TRUE(p.sparesUntouched());
        EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
            const bool in = x >= 3 && x < 12 && y >= 2 && y < 9;
            // Depth is never taken.
            return in && c < 4 ? genValue(gb, x, y, c) : genValue(gf, x, y, c);
        })) << "strips of " << strip;
    }
}

// Field 0 holds the top row: the odd rows of an even height, the even rows of an odd one; a
// field of 2 is the other field.
TYPED_TEST(ConstraintDepthTest, FieldAndChannels) {
    typedef TypeParam T;
    const int bytes = Depth<T>::bytes;
    const struct {
        int height;
        const char* field;
        const char* channels;
        const char* type;
        int parity, taken;
    } cases[] = {{8, "0", "", "8", 1, 15},  {7, "0", "", "8", 0, 15},  {8, "2", "", "8", 0, 15},
                 {7, "1", "", "8", 1, 15},  {8, "0", "rgb", "4", -1, 14}, {8, "0", "Az", "12", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " field " << c.field
                                        << " channels " << c.channels);
        const GenParams gf = this->constraintGen(6, c.height, bytes, 1);
        const GenParams gb = this->constraintGen(6, c.height, bytes, 2);
        ZuiConstraint* n = this->constraint(this->makeGen(gf), this->makeGen(gb), c.type, noBox,
                                            noTol, "0", "0", c.channels, c.field, "0");
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 6, c.height), 31);
        ASSERT_TRUE(p.pullAll(3));
        EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int ch) {
            const bool row = c.parity < 0 || (y & 1) == c.parity;
            return row && (c.taken & (1 << ch)) ? genValue(gb, x, y, ch) : genValue(gf, x, y, ch);
        }));
    }
}

// The threshold on one pixel: red 100 apart, green and blue 200 apart, tolerances 0.5 (level
// 128 at 8 bits): red passes, and the colours go together unless tReplace.
TEST_F(ConstraintTest, Threshold) {
    const struct {
        int bytes;
        const char *tol, *thresholdType, *tReplace;
        ComposePixel f, b, want;
    } cases[] = {
        {1, "0.5", "0", "0", {200, 0, 0, 0}, {200, 200, 200, 100}, {200, 200, 200, 100}},
        {1, "0.5", "0", "1", {200, 0, 0, 0}, {200, 200, 200, 100}, {200, 0, 0, 100}},
        {1, "0.5", "0", "0", {0, 0, 0, 0}, {200, 200, 200, 200}, {0, 0, 0, 0}},
        // At least the tolerance: green and blue pass, alpha (equal) does not.
        {1, "0.5", "1", "1", {200, 0, 0, 0}, {200, 200, 200, 100}, {200, 200, 200, 0}},
        {2, "0.5", "0", "1", {1, 0, 0, 0}, {1, 40000, 20000, 32767}, {1, 0, 20000, 32767}},
        // A difference equal to the tolerance passes both ways.
        {4, "0.25", "0", "1", {1, 0, 0, 0.5}, {1, 0.5, 0.5, 0.75}, {1, 0, 0, 0.75}},
        {4, "0.25", "1", "1", {1, 0, 0.5, 0.5}, {1, 0, 0.625, 0.75}, {1, 0, 0.5, 0.75}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        ComposeMaker make = [&](ZuiPlug* f, ZuiPlug* b) {
            return Constraint(f, b, "0", "2", "0", "0", "0", "0", c.tol, c.tol, c.tol, c.tol,
                              c.thresholdType, c.tReplace, "", "0", "0");
        };
        const std::vector<ComposePixel> got = composeRun(make, c.bytes, 15, {c.f}, {c.b});
        ASSERT_EQ(got.size(), 1u);
        for (int ch = 0; ch < 4; ch++) EXPECT_EQ(got[0][size_t(ch)], c.want[size_t(ch)]) << ch;
    }
}

// At integer depths the tolerances alone can decide: all full (thresholdType 0) is the second
// input, never fetching the first; all zero the first.
TEST_F(ConstraintTest, TolerancesThatDecideAlone) {
    const struct {
        const char *tol, *thresholdType;
        int effect;
    } cases[] = {{"1", "0", 1}, {"0", "0", 0}, {"1", "1", 0}, {"0", "1", 1}, {"0.5", "0", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tol << " " << c.thresholdType);
        TestGen* f = makeGen(constraintGen(8, 4, 1, 1));
        TestGen* b = makeGen(constraintGen(8, 4, 1, 2));
        ZuiConstraint* n = constraint(f, b, "2", noBox, {c.tol, c.tol, c.tol, c.tol},
                                      c.thresholdType, "0", "", "0", "0");
        ZuiIPlug* out = n->getOut();
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 8, 4), 15);
        ASSERT_TRUE(p.pullAll());
        EXPECT_EQ(n->getEffect()->asInt(), c.effect);
        if (c.effect == 2) continue;
        TestGen* passed = c.effect == 1 ? b : f;
        EXPECT_EQ(out->getCacheId(), passed->getOut()->getCacheId());
        EXPECT_EQ((c.effect == 1 ? f : b)->strips, 0) << "the other input is not fetched";
    }
    // Float images always go through the kernel.
    ZuiConstraint* n = constraint(makeGen(constraintGen(8, 4, 4, 1)), makeGen(constraintGen(8, 4, 4, 2)),
                                  "2", noBox, {"1", "1", "1", "1"}, "0", "0", "", "0", "0");
    EXPECT_EQ(n->getEffect()->asInt(), 2);
}

// With `invert`, the inner switches make the Background the first input: outside the box the
// output is the Background, inside it the Foreground.
TEST_F(ConstraintTest, InvertSwapsTheInputs) {
    const GenParams gf = constraintGen(8, 6, 2, 1), gb = constraintGen(8, 6, 2, 2);
    ZuiConstraint* n = constraint(makeGen(gf), makeGen(gb), "1", {"2", "5", "1", "4"}, noTol, "0",
                                  "0", "", "0", "1");
    Puller p(n->getOut());
    p.begin(ZuiIRect(0, 0, 8, 6), 15);
    ASSERT_TRUE(p.pullAll(2));
    EXPECT_TRUE(pixelsMatch<uint16_t>(p, 15, [&](int x, int y, int c) {
        const bool in = x >= 2 && x < 5 && y >= 1 && y < 4;
        return in ? genValue(gf, x, y, c) : genValue(gb, x, y, c);
    }));
    EXPECT_EQ(n->getFirstSelect()->getCurrent(), 1);
}

} // namespace
