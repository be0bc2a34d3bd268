// Tests of the line operator base's property lists and property evaluation (plain numbers,
// XL expressions, missing and bad texts, rounding, pixel sizes), the published variables,
// region clipping, error texts, buffers, the conversion tables and the matte check.
#include "ILfx.h"
#include "XLexpr.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <string>

namespace {

// An unconnected operator describing a 100 x 60 image.
class ILprops : public ::testing::Test {
protected:
    // The four numbers differ, so an expression that picks up the wrong field gives a wrong sum:
    // "h + t" has to be 60 + 7 = 67.
    void SetUp() override {
        op.desc.width = 100;
        op.desc.height = 60;
        op.desc.bytes = 2;
        op.desc.time = 7;
    }
    ILtestop op;
};

TEST_F(ILprops, NumbersAndExpressions) {
    // cx and cy are the middle of the image, 50 * 30 = 1500. No pixel sizes are defined here, so
    // xps and yps are 1 each and add up to 2.
    struct Case {
        const char* text;
        float value;
    } cases[] = {{"12.5", 12.5f}, {"-3", -3.0f},   {"1e3", 1000.0f}, {"w/2", 50.0f},
                 {"", 0.0f},      {"h + t", 67.0f}, {"cx * cy", 1500.0f}, {"bytes", 2.0f},
                 {"aspect", 1.0f}, {"xps + yps", 2.0f}, {"frame", 7.0f}};
    for (const Case& c : cases) {
        // Defining "p" again replaces its text, so one property serves all the cases.
        op.def("p", c.text);
        // No case expects -99, so a call that reports success without writing its result fails the
        // comparison.
        float v = -99;
        EXPECT_EQ(op.eval("p", &v), 0) << c.text;
        EXPECT_FLOAT_EQ(v, c.value) << c.text;
        // A null destination is allowed and still reports whether the text evaluates. The cast
        // picks the float overload, as a bare nullptr would fit the int one too.
        EXPECT_EQ(op.eval("p", static_cast<float*>(nullptr)), 0) << c.text;
    }
}

TEST_F(ILprops, MissingAndInvalidProperties) {
    // Failure has to overwrite the caller's value with 0, which a start value of 5 makes visible.
    float v = 5;
    EXPECT_EQ(op.eval("nothere", &v), -1);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(op.errcode, 7);
    EXPECT_STREQ(op.strerror(), "(ZuiFx7) unknown variable");

    op.def("bad", "w +");
    // The capture has to be in place before "bad" is first evaluated, because the compiler writes
    // its message to stderr.
    StderrCapture capture;
    v = 5;
    EXPECT_EQ(op.eval("bad", &v), -1);
    EXPECT_EQ(v, 0.0f);
    EXPECT_STREQ(op.strerror(), "(ZuiFx8) invalid expression");
    EXPECT_EQ(op.eval("bad", static_cast<float*>(nullptr)), -1);
    EXPECT_FALSE(capture.text().empty()); // the compiler said why

    // The int overload keeps the same contract: -1 is returned and the result is zeroed.
    int i = 5;
    EXPECT_EQ(op.eval("nothere", &i), -1);
    EXPECT_EQ(i, 0);
    // compile has no return code, so a null pointer signals failure and errcode tells a missing
    // property (7) from a text that does not compile (8).
    EXPECT_EQ(op.compile("nothere"), nullptr);
    EXPECT_EQ(op.errcode, 7);
    EXPECT_EQ(op.compile("bad"), nullptr);
    EXPECT_EQ(op.errcode, 8);
}

TEST_F(ILprops, CompiledPropertySeesTheVariables) {
    op.def("p", "w * 3");
    // The caller owns the compiled expression, hence the unique_ptr.
    std::unique_ptr<XLexpr> e(op.compile("p"));
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->eval(), 300.0f);
}

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where adding 0.5 and
// truncating would give -2. "w/40" is 100 / 40 = 2.5, so computed values round the same way as
// literals.
TEST_F(ILprops, IntegerFormsRoundHalfAwayFromZero) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"2.5", 3}, {"-2.5", -3}, {"2.49", 2}, {"-2.6", -3}, {"w/40", 3}, {"0.4", 0}};
    // With both pixel sizes at 1, evalX and evalY scale by nothing and must agree with eval.
    op.def("XPixelSize", "1");
    op.def("YPixelSize", "1");
    for (const Case& c : cases) {
        op.def("p", c.text);
        int v = 99;
        EXPECT_EQ(op.eval("p", &v), 0) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        // Set back before each call, or a call that wrote nothing would pass on the value left by
        // the one before.
        v = 99;
        EXPECT_EQ(op.evalX("p", &v), 0) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        v = 99;
        EXPECT_EQ(op.evalY("p", &v), 0) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST_F(ILprops, PixelSizesScaleEvalXAndEvalY) {
    op.def("p", "10");
    float v = 0;
    // Without pixel sizes the factor is 1 and the failed look-up is recorded.
    EXPECT_EQ(op.evalX("p", &v), 0);
    EXPECT_FLOAT_EQ(v, 10.0f);
    // evalX returned 0 and still left 7 here, so a nonzero errcode alone does not mean that the
    // last call failed. Go by the return value.
    EXPECT_EQ(op.errcode, 7);

    op.def("XPixelSize", "2");
    // A pixel size may itself be an expression over the variables: 100 / 50 + 1 = 3, so evalY
    // turns 10 into 30.
    op.def("YPixelSize", "w/50 + 1");
    EXPECT_EQ(op.evalX("p", &v), 0);
    EXPECT_FLOAT_EQ(v, 20.0f);
    EXPECT_EQ(op.evalY("p", &v), 0);
    EXPECT_FLOAT_EQ(v, 30.0f);

    float x, y;
    op.getpixelsize(x, y);
    EXPECT_FLOAT_EQ(x, 2.0f);
    EXPECT_FLOAT_EQ(y, 3.0f);

    // This flag makes the factor 1 although both sizes are defined, and no look-up failure is
    // recorded.
    op.nopixsize = 1;
    op.errcode = 0;
    EXPECT_EQ(op.evalX("p", &v), 0);
    EXPECT_FLOAT_EQ(v, 10.0f);
    EXPECT_EQ(op.errcode, 0);
    op.getpixelsize(x, y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
}

// A size of zero and a text that does not compile both fall back to 1. Neither leaves an error
// code, unlike the missing size that evalX met above.
TEST_F(ILprops, BadPixelSizesCountAsOne) {
    op.def("XPixelSize", "0");
    op.def("YPixelSize", "w +");
    op.errcode = 0;
    StderrCapture capture;
    float x, y;
    op.getpixelsize(x, y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(op.errcode, 0);
}

TEST_F(ILprops, PublishedSizesAreDividedByThePixelSizes) {
    // The pixel sizes are read when the operator is initialised.
    ILtestsource src(100, 60, 1);
    src.def("XPixelSize", "2");
    src.def("YPixelSize", "4");
    ASSERT_EQ(src.init(1, IL_NOROI, 1), 0);
    // The factor 1000 packs both sizes into one result: 100 / 2 = 50 and 60 / 4 = 15 give 50 *
    // 1000 + 15 = 50015.
    src.def("p", "w * 1000 + h");
    float v;
    EXPECT_EQ(src.eval("p", &v), 0);
    EXPECT_FLOAT_EQ(v, 50015.0f);
    // The flag works without a new init: the next evaluation publishes the undivided 100 and 60.
    src.nopixsize = 1;
    EXPECT_EQ(src.eval("p", &v), 0);
    EXPECT_FLOAT_EQ(v, 100060.0f);
}

TEST_F(ILprops, VariableTurnedIntoAVectorStaysUsable) {
    // The assignment changes w as a side effect, while the 0 after the semicolon is the value of
    // the whole expression.
    op.def("grow", "w = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17]; 0");
    op.def("first", "w[1] + h");
    float v;
    ASSERT_EQ(op.eval("grow", &v), 0);
    // The variable's floats have moved; publishing the width again must write to the new
    // ones.
    op.desc.width = 40;
    // w[1] must show the new width, 40 + 60 = 100. Had the width gone to the old floats, w[1]
    // would still be the 1 assigned by "grow" and the sum 61.
    ASSERT_EQ(op.eval("first", &v), 0);
    EXPECT_FLOAT_EQ(v, 100.0f);
}

TEST_F(ILprops, ScopeKnowsItsOwnAddress) {
    EXPECT_EQ(op.scope.getptr("__scope"), &op.scope);
}

TEST(ILproplist, DefineSetAndGet) {
    ILproplist list;
    // Numbers are stored as text, and names match whatever their case.
    EXPECT_EQ(list.def("Count", 7), 0);
    EXPECT_EQ(list.def("Ratio", 2.5f), 0);
    EXPECT_STREQ(list.get("count"), "7");
    EXPECT_STREQ(list.get("RATIO"), "2.5");
    EXPECT_EQ(list.def("count", "8"), 0);
    EXPECT_STREQ(list.get("Count"), "8");
    EXPECT_EQ(list.set("ratio", 0.125f), 0);
    EXPECT_STREQ(list.get("Ratio"), "0.125");
    EXPECT_EQ(list.set("count", 3), 0);
    EXPECT_STREQ(list.get("count"), "3");
    {
        StderrCapture capture;
        // Unlike def, set does not create a property: an unknown name gives -1 and a warning, and
        // the list stays as it was.
        EXPECT_EQ(list.set("Foo", "1"), -1);
        EXPECT_EQ(capture.text(), "internal warning: setting an unknown property (Foo)\n");
    }
    EXPECT_EQ(list.get("Foo"), nullptr);
    // Definition order is kept.
    ASSERT_NE(list.first(), nullptr);
    EXPECT_STREQ(list.first()->name, "Count");
    // Ratio follows Count directly, so defining "count" again changed the entry in place and
    // neither moved it nor added a second one.
    EXPECT_STREQ(list.first()->next->name, "Ratio");
}

TEST(ILproplist, ParentsAndNullValues) {
    ILproplist top, mid, leaf;
    mid.setparentcontext(&top);
    leaf.setparentcontext(&mid);
    top.def("A", "top");
    // B exists at two levels, so the look-up from leaf has to stop at the nearest one, mid.
    top.def("B", "top");
    mid.def("B", "mid");
    EXPECT_STREQ(leaf.get("a"), "top");
    EXPECT_STREQ(leaf.get("b"), "mid");
    // Defined without a value: null at once, the parents are not asked.
    leaf.def("A", static_cast<const char*>(nullptr));
    EXPECT_EQ(leaf.get("A"), nullptr);
    // set reaches this list only.
    StderrCapture capture;
    EXPECT_EQ(leaf.set("B", "leaf"), -1);
    EXPECT_STREQ(mid.get("B"), "mid");

    ILproplist copy;
    copy.def("C", "own");
    copy.copyprops(&mid);
    // The copy takes over mid's parent, not mid itself. B is therefore found among the copied
    // entries and A through top, while C, defined before the copy, survives.
    EXPECT_EQ(copy.parent, &top);
    EXPECT_STREQ(copy.get("B"), "mid");
    EXPECT_STREQ(copy.get("A"), "top");
    EXPECT_STREQ(copy.get("C"), "own");
}

TEST(ILregions, ValidROIAndValidDOD) {
    // Clipping keeps the edges that lie inside: {-5, 0, 20, 10} ends at x = 15, so it becomes x =
    // 0 with width 15. {600, 470, 100, 100} in 640 x 480 keeps 640 - 600 = 40 by 480 - 470 = 10.
    struct Case {
        int width, height;
        ILroi in, roi, dod;
    } cases[] = {
        {100, 100, {-5, 0, 20, 10}, {0, 0, 15, 10}, {0, 0, 15, 10}},
        {100, 100, {150, 0, 10, 10}, {99, 0, 0, 10}, {0, 0, 0, 10}},
        {640, 480, {0, 0, -1, -1}, {0, 0, 0, 0}, {0, 0, 640, 480}},
        {640, 480, {700, 0, 10, 10}, {639, 0, 0, 10}, {0, 0, 0, 10}},
        {640, 480, {600, 470, 100, 100}, {600, 470, 40, 10}, {600, 470, 40, 10}},
        {640, 480, {-700, 0, 10, 10}, {0, 0, 0, 10}, {0, 0, 0, 10}},
    };
    for (const Case& c : cases) {
        ILtestop op;
        op.desc.width = c.width;
        op.desc.height = c.height;
        // Both calls change the region in place, so each gets its own copy. They differ in two
        // cases: a size of -1 is empty for validROI but the whole image for validDOD, and a region
        // right of the image goes to the last column for validROI but to x = 0 for validDOD.
        ILroi r = c.in, d = c.in;
        op.validROI(&r);
        op.validDOD(&d);
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}),
                  (std::vector<int>{c.roi.x, c.roi.y, c.roi.w, c.roi.h}))
            << c.in.x << "," << c.in.y << "," << c.in.w << "," << c.in.h;
        EXPECT_EQ((std::vector<int>{d.x, d.y, d.w, d.h}),
                  (std::vector<int>{c.dod.x, c.dod.y, c.dod.w, c.dod.h}))
            << c.in.x << "," << c.in.y << "," << c.in.w << "," << c.in.h;
    }
}

TEST(ILregions, UnionAndIntersection) {
    ILroi a{0, 0, 10, 10}, b{5, -5, 10, 10};
    // a covers y 0 to 10 and b covers -5 to 5, so the union runs from -5 to 10, a height of 15.
    a.r_union(&b);
    EXPECT_EQ((std::vector<int>{a.x, a.y, a.w, a.h}), (std::vector<int>{0, -5, 15, 15}));
    ILroi c{0, 0, 10, 10};
    c.r_intersect(&b);
    EXPECT_EQ((std::vector<int>{c.x, c.y, c.w, c.h}), (std::vector<int>{5, 0, 5, 5}));
    ILroi far{20, 20, 5, 5};
    // c ends at 10 and far starts at 20. The plain difference would be -10, but an empty
    // intersection must come out as 0, not as a negative size.
    c.r_intersect(&far);
    EXPECT_EQ(c.w, 0);
    EXPECT_EQ(c.h, 0);
}

TEST(ILerrors, TextsAndSystemErrors) {
    ILtestop op;
    op.seterror(0);
    EXPECT_STREQ(op.strerror(), "(ZuiFx0) no error");
    op.seterror(1);
    EXPECT_STREQ(op.strerror(), "(ZuiFx1) fx node is not connected");
    op.seterror(6);
    EXPECT_STREQ(op.strerror(), "(ZuiFx6) filter not found");
    // Error 51 takes its text from errno, so errno is set just before seterror. The check looks
    // for a part of the message, since the system supplies that wording.
    errno = ENOENT;
    op.seterror(51);
    EXPECT_NE(std::string(op.strerror()).find("No such file"), std::string::npos);
    op.seterror(7);
    StderrCapture capture;
    op.perror("blur");
    // Without a prefix the colon is left out too.
    op.perror(nullptr);
    EXPECT_EQ(capture.text(), "blur: (ZuiFx7) unknown variable\n(ZuiFx7) unknown variable\n");
}

TEST(ILbase, DefaultOperations) {
    ILtestsource src(10, 10, 1);
    ILtestop op;
    ILline line{nullptr, nullptr, nullptr};
    // The base's own readline: a source without input succeeds with nothing read.
    EXPECT_EQ(src.ILfx::readline(&line), 0);
    EXPECT_EQ(op.readline(&line), -1);
    EXPECT_EQ(op.skipline(3), 0);
    EXPECT_EQ(op.getlink(0), nullptr);
    ILfx plain;
    EXPECT_EQ(plain.type(), 0);
    EXPECT_EQ(plain.pkglevel, 1);
    EXPECT_EQ(plain.master, &plain);
    EXPECT_EQ(plain.desc.aspect, 1.0f);
    StderrCapture capture;
    EXPECT_EQ(plain.instanciate(), nullptr);
    // The 0 in the message is the node's type(), which the plain base returns as 0.
    EXPECT_EQ(capture.text(), "internal error: node 0 doesn't have an instanciation method\n");
}

TEST(ILbase, Degraded) {
    ILtestop op;
    EXPECT_EQ(op.degraded(), 0);
    op.def("Degrade", "0.4");
    EXPECT_EQ(op.degraded(), 0);
    // The result is a flag, not the number: 0.4 counts as off, and 2 comes back as 1.
    op.def("Degrade", "1 + 1");
    EXPECT_EQ(op.degraded(), 1);
}

TEST(ILbase, BuffersFollowTheDescription) {
    for (int bytes : {1, 2, 4}) {
        ILtestop op;
        op.desc.channels = 0xe;
        op.desc.bytes = bytes;
        op.desc.zbuffer = 1;
        op.desc.auxcount = 3;
        op.desc.auxbytes = bytes;
        op.desc.roi = ILroi{5, 0, 10, 1};
        ILline line;
        // The second argument widens the buffers beyond the region: 10 + 2 = 12 pixels, the count
        // behind the sizes written below.
        EXPECT_EQ(op.getbuffers(&line, 2), 0);
        ASSERT_NE(line.color, nullptr);
        ASSERT_NE(line.z, nullptr);
        ASSERT_NE(line.aux, nullptr);
        // Every byte of the sizes is writable (the sanitizer builds check).
        std::memset(line.color, 1, size_t(12 * bytes * 4));
        std::memset(line.z, 1, 12 * sizeof(float));
        std::memset(line.aux, 1, size_t(12 * 3 * bytes));
        op.freebuffers(&line);
        EXPECT_EQ(line.color, nullptr);
        EXPECT_EQ(line.z, nullptr);
        EXPECT_EQ(line.aux, nullptr);

        // With no channels, no depth and no aux values there is nothing to allocate, and each
        // pointer must be null, not left unset.
        op.desc.channels = 0;
        op.desc.zbuffer = 0;
        op.desc.auxcount = 0;
        op.getbuffers(&line, 0);
        EXPECT_EQ(line.color, nullptr);
        EXPECT_EQ(line.z, nullptr);
        EXPECT_EQ(line.aux, nullptr);
    }
}

TEST(ILbase, ConversionTables) {
    const float* c = ILfx::chartofloat();
    // Both calls return the same table, so callers share it and must not free it.
    EXPECT_EQ(c, ILfx::chartofloat());
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_FLOAT_EQ(c[128], 128.0f / 255.0f);
    EXPECT_EQ(c[255], 1.0f);
    const float* s = ILfx::shorttofloat();
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_FLOAT_EQ(s[1000], 1000.0f / 65535.0f);
    EXPECT_EQ(s[65535], 1.0f);
}

// Four pixels whose alpha samples are given, the other samples set to junk.
template <class T> std::vector<T> pixels(std::initializer_list<T> alphas) {
    std::vector<T> p;
    // Alpha is the first of the four samples. The fixed values after it would spoil the all-zero
    // and all-full cases if the check looked at them.
    for (T a : alphas) p.insert(p.end(), {a, T(3), T(0), T(7)});
    return p;
}

// The result is 0 when alpha is zero throughout, 1 when it is full throughout, and -1 for a
// mixture or a partial value.
template <class T> void checkmatte(int bytes, T full, T half) {
    ILtestop op;
    op.desc.bytes = bytes;
    op.desc.roi = ILroi{0, 0, 3, 1};
    auto zero = pixels<T>({T(0), T(0), T(0)});
    auto whole = pixels<T>({full, full, full});
    auto mixed = pixels<T>({full, T(0), full});
    auto partial = pixels<T>({full, half, full});
    EXPECT_EQ(op.checkmatte(zero.data(), 3), 0);
    EXPECT_EQ(op.checkmatte(whole.data(), 3), 1);
    EXPECT_EQ(op.checkmatte(mixed.data(), 3), -1);
    EXPECT_EQ(op.checkmatte(partial.data(), 3), -1);
    EXPECT_EQ(op.checkmatte(partial.data(), 1), 0); // one pixel: not looked at
    EXPECT_EQ(op.checkmatte(mixed.data(), 0), -1);  // the region's width
    // No sample type is three bytes wide, so even the data that gave 1 above must give -1.
    op.desc.bytes = 3;
    EXPECT_EQ(op.checkmatte(whole.data(), 3), -1);
}

TEST(ILbase, CheckMatteAtEveryDepth) {
    checkmatte<uint8_t>(1, 255, 128);
    checkmatte<uint16_t>(2, 65535, 300);
    checkmatte<float>(4, 1.0f, 0.5f);
}

} // namespace
