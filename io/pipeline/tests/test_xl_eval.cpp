// The XL evaluator: float rules (the two truth tests, comparisons by bit pattern, power,
// remainder), vectors and their elements, strings, control statements, user function calls
// and the stops that keep a bad text from crashing or running away.
#include "xl_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class XLeval : public ::testing::Test {
protected:
    XLsymb scope;
};

TEST_F(XLeval, FloatRules) {
    struct {
        const char* text;
        float value;
    } const cases[] = {
        {"1+2", 3},
        {"z = -0; z ? 1 : 2", 1},         // the pattern test: -0 is true
        {"z = -0; r = 2; if (z) r = 1; else r = 3; r", 3}, // the number test: -0 is false
        {"z = -0; !z", 0},
        {"0 == -0", 0},
        {"0 <= -0", 1},
        {"0 ** 0", 0},
        {"0 ** -1", 0},
        {"2 ** -2", 0.25f},
        {"-2 ** 3", -8},
        {"pow(3, 2)", 9},
        {"7 % -2", 1},
        {"-7 % 2", -1},
        {"abs(-3)", 3},
        {"floor(-1.5) + ceil(1.2)", 0},
        {"sqrt(16)", 4},
        {"x = 1; ++x", 2}, // not a statement of XL: see below
    };
    for (const auto& c : cases) {
        if (std::strcmp(c.text, "x = 1; ++x") == 0) continue;
        XLrun r(c.text, &scope);
        EXPECT_EQ(r.rc, 0) << c.text << r.messages;
        EXPECT_EQ(r.value, c.value) << c.text;
    }
    XLrun nan("-8 ** (1/3)", &scope);
    EXPECT_TRUE(std::isnan(nan.value));
    XLrun incr("x = 1; x++; x", &scope);
    EXPECT_EQ(incr.value, 2);
}

TEST_F(XLeval, LogicalAndEvaluatesBothSides) {
    XLrun r("n = 0; 0 && (n = 5); n", &scope);
    EXPECT_EQ(r.value, 5);
    XLrun o("n = 0; 1 || (n = 6); n", &scope);
    EXPECT_EQ(o.value, 6);
}

TEST_F(XLeval, ElementsCountFromOne) {
    struct {
        const char* text;
        float value;
    } const cases[] = {
        {"v = [1, 2, 3]; v[0]", 0},      {"v = [1, 2, 3]; v[4]", 0},
        {"v = [1, 2, 3]; v[1]", 1},      {"v = [1, 2, 3]; v[-3] = 7; v[1]", 7},
        {"v = [1, 2, 3]; v[5] = 9; v[4]", 0}, {"v = [1, 2, 3]; v[5] = 9; v[5]", 9},
        {"v = [1, 2, 3]; v[2] += 5; v[2]", 7},
    };
    for (const auto& c : cases) {
        XLrun r(c.text, &scope);
        EXPECT_EQ(r.rc, 0) << c.text << r.messages;
        EXPECT_EQ(r.value, c.value) << c.text;
    }
    XLrun grown("v = [1, 2, 3]; v[5] = 9; v", &scope);
    EXPECT_EQ(grown.vec(), (std::vector<float>{1, 2, 3, 0, 9}));
}

TEST_F(XLeval, ElementIndexesThatCannotBeStop) {
    for (const char* text : {"v = [1, 2]; v[1e9] = 1; 5", "v = [1, 2]; v[sqrt(-1)] = 1; 5",
                             "v = [1, 2]; v[1/0] = 1; 5"}) {
        XLrun r(text, &scope);
        EXPECT_EQ(r.rc, 0) << text;
        EXPECT_NE(r.messages.find("out of range"), std::string::npos) << text;
        EXPECT_EQ(r.value, 0) << text; // the statements after it did not run
    }
    XLrun read("v = [1, 2]; v[1e30] + v[sqrt(-1)]", &scope);
    EXPECT_EQ(read.value, 0);
}

TEST_F(XLeval, Vectors) {
    struct {
        const char* text;
        std::vector<float> value;
    } const cases[] = {
        {"[1, 2, 3] + [10, 20]", {11, 22, 3}},
        {"[1, 2, 3] - [10, 20]", {-9, -18, 3}},
        {"[1, 2] - [10, 20, 30]", {-9, -18, -30}},
        {"[1, 2, 3] * [10, 20]", {10, 40}},
        {"[2, 4] / 2", {1, 2}},
        {"2 * [1, 2]", {2, 4}},
        {"-[1, -2]", {-1, 2}},
        {"abs([-1, 2])", {1, 2}},
        {"[1, 0, 0] ^ [0, 1, 0]", {0, 0, 1}},
        {"[1, 2] ^ [3, 4]", {0, 0, -2}},
        {"[5] ^ [6]", {0, 0, 0}},
        {"v = [1, 2]; v += [1, 1]; v", {2, 3}},
        {"v = [1, 2, 3]; w = v; v = [7, 8]; w", {1, 2, 3}},
    };
    for (const auto& c : cases) {
        XLrun r(c.text, &scope);
        ASSERT_EQ(r.rc, 0) << c.text << r.messages;
        EXPECT_EQ(r.vec(), c.value) << c.text;
    }
    XLrun dot("[1, 2, 3] . [4, 5]", &scope);
    EXPECT_EQ(dot.value, 14);
}

// A variable whose length changed follows the static type of each assignment: a float
// assignment makes it a scalar, a vector assignment a vector, and neither writes a float
// into a holder or uses a float as one.
TEST_F(XLeval, AssignmentsFollowTheirStaticType) {
    XLrun shrink("v = [1, 2, 3]; v = [4]; v = [5, 6, 7]; v", &scope);
    EXPECT_EQ(shrink.vec(), (std::vector<float>{5, 6, 7}));
    XLrun one("e = [1, 2]; e = [] + [1]; e = 3; e", &scope);
    ASSERT_EQ(one.rc, 0) << one.messages;
    EXPECT_EQ(one.vec(), (std::vector<float>{3}));
    XLrun scalar("s = 1; s = [1, 2, 3]; s = 4; s = s; s", &scope);
    ASSERT_EQ(scalar.rc, 0) << scalar.messages;
    EXPECT_EQ(scalar.vec(), (std::vector<float>{4}));
}

TEST_F(XLeval, Strings) {
    struct {
        const char* text;
        const char* value;
    } const cases[] = {
        {"s = \"ab\"; s += \"cd\"; s += s; s", "abcdabcd"},
        {"str(0.1)", "0.1"},
        {"str(1e20)", "1e+20"},
        {"\"a\" + str(2)", "a2"},
        {"s = \"x\"; s = s; s", "x"},
    };
    for (const auto& c : cases) {
        XLrun r(c.text, &scope);
        ASSERT_EQ(r.rc, 0) << c.text << r.messages;
        EXPECT_EQ(r.text(), c.value) << c.text;
    }
    XLrun cmp("(\"ab\" < \"b\") + (\"a\" == \"a\") + (\"a\" != \"a\")", &scope);
    EXPECT_EQ(cmp.value, 2);
}

TEST_F(XLeval, Loops) {
    struct {
        const char* text;
        const char* value;
    } const cases[] = {
        {"s = \"\"; foreach w in \" a, b,,c \" s = s + \"<\" + w + \">\"; s", "<a><b><c>"},
        {"s = \"-\"; foreach w in \" , ,\" s = s + w; s", "-"},
        {"s = \"\"; i = 0; while (i < 3) { s = s + str(i); i = i + 1 }; s", "012"},
        {"s = \"\"; i = 0; do { s = s + str(i); i += 1 } while (i < 2); s", "01"},
        {"s = \"\"; for (i = 0; i < 3; i++) s = s + str(i); s", "012"},
        {"s = \"\"; i = 5; while (i < 3) s = \"ran\"; s", ""},
    };
    for (const auto& c : cases) {
        XLrun r(c.text, &scope);
        ASSERT_EQ(r.rc, 0) << c.text << r.messages;
        EXPECT_EQ(r.text(), c.value) << c.text;
    }
}

// A return inside a for loop ends only that pass of the body; inside a while loop it ends
// the loop and the call.
TEST_F(XLeval, ReturnsInLoops) {
    XLrun f("float f() { for (i = 0; i < 3; i++) if (i == 1) return 5; return 7; } f()",
            &scope);
    EXPECT_EQ(f.value, 7) << f.messages;
    XLrun w("float g() { i = 0; while (i < 3) { if (i == 1) return 5; i++ } return 7; } g()",
            &scope);
    EXPECT_EQ(w.value, 5) << w.messages;
}

TEST_F(XLeval, UserFunctions) {
    struct {
        const char* text;
        float value;
    } const cases[] = {
        {"float twice(float x) { return x * 2; } twice(4)", 8},
        {"float sum(float n) { if (n <= 0) return 0; return sum(n - 1) + 2; } sum(5)", 10},
        {"float len(vector v) { return v . v; } len([3, 4])", 25},
        {"function int sq(int n) { return n * n; } sq(3)", 9},
        {"void set() { g = 4; } g = 1; set(); g", 1}, // g = 4 made a variable of set's own
        {"float last(float x) { if (x) return x; } last(3); last(0)", 3}, // the previous result
    };
    for (const auto& c : cases) {
        XLrun r(c.text, &scope);
        EXPECT_EQ(r.rc, 0) << c.text << r.messages;
        EXPECT_EQ(r.value, c.value) << c.text;
    }
    XLrun s("string hello(string who) { return \"hi \" + who; } hello(\"x\") + hello(\"yy\")",
            &scope);
    ASSERT_EQ(s.rc, 0) << s.messages;
    EXPECT_EQ(s.text(), "hi xhi yy");
    // A string function that has not returned yet gives an empty text, never a null one.
    XLrun none("string never(float x) { if (x) return \"a\"; } never(0) + \"!\"", &scope);
    ASSERT_EQ(none.rc, 0) << none.messages;
    EXPECT_EQ(none.text(), "!");
    XLrun v("vector two() { return [1, 2]; } two() + [1, 1]", &scope);
    EXPECT_EQ(v.vec(), (std::vector<float>{2, 3}));
}

// A channel parameter receives its argument's source text, trimmed; a string argument
// passes its value.
TEST_F(XLeval, QuotedParameters) {
    scope.set("x", 3, 0);
    XLrun def("string q(channel c) { return \"[\" + c + \"]\"; } 0", &scope);
    ASSERT_EQ(def.rc, 0) << def.messages;
    XLrun text("q( 2 * x )", &scope);
    EXPECT_EQ(text.text(), "[2 * x]");
    XLrun value("q(\"lit\" + \"eral\")", &scope);
    EXPECT_EQ(value.text(), "[literal]");
}

TEST_F(XLeval, DeepRecursionStopsWithAMessage) {
    XLrun deep("float down(float n) { if (n <= 0) return 0; return 1 + down(n - 1); } down(900)",
               &scope);
    EXPECT_EQ(deep.value, 900) << deep.messages;
    EXPECT_EQ(deep.messages, "");
    XLrun runaway("float r(float n) { return r(n + 1); } r(0); 42", &scope);
    EXPECT_EQ(runaway.messages, "function r nested too deeply\n");
    EXPECT_EQ(runaway.value, 0); // the error stops the whole evaluation
}

// Long statement and comma chains are walked without recursion.
TEST_F(XLeval, LongChains) {
    std::string seq, comma = "n = 0";
    for (int i = 0; i < 50000; i++) seq += "n = n + 1;";
    for (int i = 0; i < 50000; i++) comma += ", n = n + 1";
    XLrun s(("n = 0;" + seq + "n").c_str(), &scope);
    EXPECT_EQ(s.value, 50000);
    XLrun c(comma.c_str(), &scope);
    EXPECT_EQ(c.value, 50000);
    std::string sum = "0";
    for (int i = 0; i < 50000; i++) sum += "+1";
    XLrun add(sum.c_str(), &scope);
    EXPECT_EQ(add.value, 50000);
}

int sideEffects;
void bump(void* args, int, const void*) {
    sideEffects++;
    *static_cast<float*>(static_cast<void**>(args)[0]) = 1;
}
void objectOf(void* args, int, const void*) {
    void** a = static_cast<void**>(args);
    *static_cast<void**>(a[0]) = *static_cast<void**>(a[1]);
}

TEST_F(XLeval, BuiltInCallsAndContext) {
    scope.deffunc("bump", "", 2, 0, bump, nullptr, nullptr, nullptr);
    scope.deffunc("ctx", "", 4, 2, objectOf, nullptr, nullptr, nullptr);
    sideEffects = 0;
    XLrun r("0 && bump()", &scope);
    EXPECT_EQ(sideEffects, 1);

    // Inside a function body the call takes the default object of the evaluation.
    int object;
    XLrun def("float use() { ctx(); return 1; } 0", &scope);
    ASSERT_EQ(def.rc, 0) << def.messages;
    XLexpr call;
    ASSERT_EQ(call.compile("use()", &scope, 0, 0), 0);
    scope.object = &object;
    EXPECT_EQ(call.eval(), 1);
    scope.object = nullptr;
    StderrCapture err;
    XLexpr stop;
    ASSERT_EQ(stop.compile("n = 1; use(); n = 2", &scope, 0, 0), 0);
    stop.eval();
    EXPECT_EQ(err.text(), "function called out of context\n");
    EXPECT_EQ(scope.get("n", 0, nullptr), 1);
}

TEST_F(XLeval, CallsKeepWhatTheyWereCompiledWith) {
    XLrun first("float f(float x) { return x + 1; } 0", &scope);
    XLexpr old;
    ASSERT_EQ(old.compile("f(1)", &scope, 0, 0), 0);
    XLrun second("float f(float x) { return x * 10; } f(1)", &scope);
    EXPECT_EQ(second.value, 10);
    EXPECT_NE(second.messages.find("f() already defined"), std::string::npos);
    EXPECT_EQ(old.eval(), 2); // the first definition, whole
    XLrun failed("float f(float x) { x; } f(2)", &scope);
    EXPECT_EQ(failed.rc, -1);
    XLrun still("f(3)", &scope);
    EXPECT_EQ(still.value, 30);
}

} // namespace
