// Tests of XL texts at the edges: compiling whole texts and what stops them, deep nesting
// that must fail with a message rather than exhaust the stack, long lists and chains that
// must build and free in bounded stack, and failed parses that must free what they built
// (the sanitizer build reports any leak).
#include "XLexpr.h"
#include "XLsymb.h"
#include "stderr_capture.h"
#include "xl_dump.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XLexprCompile, WhatStopsAText) {
    XLsymb scope;
    scope.set("a", 1, 0);
    struct {
        const char* text;
        int rc;
        bool tree;
        const char* message;
    } const cases[] = {
        {"1 + 2", 0, true, ""},
        {"", 0, false, ""},
        {"a = 1; ;", 0, true, ""},
        {"1 + 2)", -1, true, "expression, line 1 : ) without a matching (\n"},
        {"a }", -1, true, "expression, line 1 : missing ;\n"},
    };
    for (auto& c : cases) {
        XLexpr e;
        StderrCapture err;
        EXPECT_EQ(e.compile(c.text, &scope, 0, 0), c.rc) << c.text;
        EXPECT_EQ(e.tree() != nullptr, c.tree) << c.text;
        EXPECT_EQ(e.scope(), &scope);
        EXPECT_EQ(err.text(), c.message) << c.text;
    }
    XLexpr global;
    EXPECT_EQ(global.compile("2.5", nullptr, 0, 0), 0);
    EXPECT_EQ(global.scope(), XLsymb::globalscope());
    EXPECT_EQ(global.tree()->kind, float_const);
    EXPECT_EQ(global.tree()->val.value.f, 2.5f);
    StderrCapture err;
    EXPECT_EQ(global.compile("/nonexistent/dir/f.xl", nullptr, 1, 0), -1);
    EXPECT_EQ(global.tree(), nullptr);
    EXPECT_EQ(err.text(), "/nonexistent/dir/f.xl: (R2) No such file or directory\n");
}

std::string repeat(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

TEST(XLlimits, DeepNestingFailsWithAMessage) {
    XLsymb scope;
    scope.set("a", 1, 0);
    for (const char* open : {"(", "{", "[", "- ", "!", "+ ", "abs(", "a[", "a = ", "a ? a : "}) {
        std::string text = repeat(open, 100000) + "a";
        XLparse p(text.c_str(), &scope, XLparse::BODY);
        EXPECT_EQ(p.tree(), nullptr) << open;
        EXPECT_EQ(p.messages(), "expression, line 1 : expression nested too deeply\n") << open;
    }
    // Nesting below the limit parses.
    std::string text = repeat("(", 150) + "a" + repeat(")", 150);
    XLparse ok(text.c_str(), &scope);
    EXPECT_EQ(ok.messages(), "");
    EXPECT_NE(ok.tree(), nullptr);
}

TEST(XLlimits, LongListsBuildAndFree) {
    XLsymb scope;
    scope.set("a", 1, 0);
    struct {
        const char* piece;
        const char* last;
        int kind;
    } const cases[] = {
        {"a, ", "a", comma},
        {"a; ", "a", sequence},
        {"a + ", "a", op_add},
    };
    for (auto& c : cases) {
        std::string text = repeat(c.piece, 100000) + c.last;
        XLparse p(text.c_str(), &scope, XLparse::BODY);
        ASSERT_NE(p.tree(), nullptr) << c.piece << p.messages();
        EXPECT_EQ(p.tree()->kind, c.kind) << c.piece;
    }
}

TEST(XLlimits, FailedParsesFreeWhatTheyBuilt) {
    // Each text fails after nodes, vectors, strings or calls were built; the sanitizer
    // build checks that nothing is left behind.
    XLsymb scope;
    scope.set("a", 1, 0);
    scope.set("v", 1, 0);
    scope.set("v", 1, 1);
    scope.deffunc(
        "f", "fvs", 5, 0, [](void*, int, const void*) {}, nullptr, nullptr, nullptr);
    const char* texts[] = {
        "[1, 2, \"s\"]",
        "a + [1, 2] * \"x\"",
        "(a; b; [1,2] + 3 . 4)",
        "f(1, v, \"s\") + 1 . 2",
        "f(1, [1], \"s\", 4)",
        "\"a\" \"b\" + 1",
        "v = [1, 2] ** v",
        "str(a) + 1",
        "-[1, 2] + \"s\"",
        "a ? [1] : \"s\"",
        "v[1] = [2]",
        "(a; \"x\" \"y\"; (1 + ",
        "abs(v) + abs(\"s\")",
        "a = (1, 2, 3, \"s\") - 1",
        "f(1, v, s s)",
    };
    for (const char* t : texts) {
        XLparse p(t, &scope, XLparse::BODY);
        EXPECT_EQ(p.tree(), nullptr) << t;
        EXPECT_NE(p.messages(), "") << t;
    }
}

} // namespace
