// XL statements and declarations: control statements and their errors, function
// definitions (signatures, refusals, command words), define and include; and the
// expression interface around them (compile results, atof, load, notifications).
#include "LKfx.h"
#include "xl_dump.h"
#include "xl_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Feeds XL statements, definitions and whole files through the parser and evaluator, then checks
// the trees, messages, values and what stays behind in the scopes. Definitions and defines take
// effect while a text is compiled, so many tests run one text and then look in the scope, or
// compile a second text that uses the first. This fixture gives each test a fresh scope with a = 1
// and b = 2. The global scope and the registry of command words outlast a test, so names put there
// must not collide between tests.
class XLstatements : public ::testing::Test {
protected:
    XLsymb scope;
    void SetUp() override {
        scope.set("a", 1, 0);
        scope.set("b", 2, 0);
    }
};

// Clauses left out of a for are filled with constants: 0 for the init and step, 1 for the
// condition, which therefore stays true. An empty body adds no child, so for (;;); prints three
// children instead of four.
TEST_F(XLstatements, ControlStatementTrees) {
    struct {
        const char* text;
        const char* tree;
    } const cases[] = {
        {"if (a) b; else a;", "if_stmt(group(float_var a), float_var b, float_var a)"},
        {"while (a) b", "while_loop(group(float_var a), float_var b)"},
        {"do a; while (b)", "do_loop(float_var a, group(float_var b))"},
        {"for (;;) a", "for_loop(float_const 0, float_const 1, float_const 0, float_var a)"},
        {"for (;;);", "for_loop(float_const 0, float_const 1, float_const 0)"},
        {"foreach w in \"x y\";", "foreach_loop(string_const \"x y\")"},
    };
    for (const auto& c : cases) {
        XLparse p(c.text, &scope, XLparse::BODY);
        EXPECT_EQ(p.dump(), c.tree) << c.text << p.messages();
    }
    EXPECT_NE(scope.ptr_s("w", -1, nullptr), nullptr); // the loop variable, of this scope
}

// Each text breaks off at a different point of its statement, and the message names what was
// expected there. An empty body is accepted after for (;;) but refused after while (a).
TEST_F(XLstatements, ControlStatementErrors) {
    struct {
        const char* text;
        const char* message;
    } const cases[] = {
        {"do a; b", "while expected"},
        {"for a", "( expected after for"},
        {"for (a a", "; expected after init statement"},
        {"for (; a a", "; expected after condition statement"},
        {"for (;; a a", ") expected"},
        {"foreach 1 in \"x\"", "variable name expected after foreach"},
        {"foreach w of \"x\"", "'in' expected after foreach"},
        {"foreach w in 1", "foreach list must be a string"},
        {"while (a) ;", "unexpected symbol ;"},
    };
    for (const auto& c : cases) {
        XLparse p(c.text, &scope, XLparse::BODY);
        EXPECT_EQ(p.tree(), nullptr) << c.text;
        EXPECT_EQ(p.messages(), std::string("expression, line 1 : ") + c.message + "\n")
            << c.text;
    }
}

TEST_F(XLstatements, FunctionDefinitions) {
    XLrun ok("float twice(float x) { return x * 2; }", &scope);
    EXPECT_EQ(ok.rc, 0);
    EXPECT_EQ(ok.root(), nullptr); // a definition leaves no node
    // The argument letters are passed in a writable array because a look-up may change them, for
    // instance f to q for a channel.
    char f[] = "f";
    xfunc* twice = scope.getfunc("TWICE", f, nullptr, 0);
    ASSERT_NE(twice, nullptr);
    EXPECT_STREQ(twice->signature, "f");
    // The function's own scope has the defining scope as its parent, so its body can reach a and b
    // as well as its parameters.
    EXPECT_EQ(twice->scope->getparent(), &scope);

    XLrun sig("float all(float a, string s, channel c, vector v, image i) { return 1; }",
              &scope);
    EXPECT_EQ(sig.rc, 0) << sig.messages;
    char letters[] = "fsfvI";
    xfunc* all = scope.getfunc("all", letters, nullptr, 0);
    ASSERT_NE(all, nullptr);
    EXPECT_STREQ(all->signature, "fsqvI");

    struct {
        const char* text;
        const char* message;
    } const refused[] = {
        {"float nf(float x) { x; }", "function nf doesn't return a value"},
        {"float nb(float x) ", "function nb doesn't have a body"},
        {"float nv(void x) { return 1; }", "illegal argument type void"},
        {"float nh(float x) : 3 { return 1; }", "help string expected after function arguments"},
        {"float np float x) { return 1; }", "( expected after function name"},
        {"float ( ) { return 1; }", "function name expected"},
        {"float nt(float ) { return 1; }", "parameter name expected"},
    };
    for (const auto& c : refused) {
        XLrun r(c.text, &scope);
        EXPECT_EQ(r.rc, -1) << c.text;
        EXPECT_EQ(r.messages, std::string("expression, line 1 : ") + c.message + "\n") << c.text;
    }
    // A refused definition must leave no record behind, or a later call would find a function
    // without a usable body.
    char one[] = "f";
    EXPECT_EQ(scope.getfunc("nf", one, nullptr, 1), nullptr);

    // The comma between parameters may be left out, and a call may follow the closing brace
    // without a semicolon: 1 + 2 gives 3.
    XLrun noComma("float fc(float a float b) { return a + b; } fc(1, 2)", &scope);
    EXPECT_EQ(noComma.value, 3);
    XLrun notDef("int g(int n) { return n; }", &scope);
    EXPECT_EQ(notDef.rc, -1); // without "function", int starts no definition
}

// An image function defined in the global scope also becomes a command word. When its first
// parameter is an image, that one is the word's input and not an argument: blur2(in, r) has one
// argument, and its help lists only <r>.
TEST_F(XLstatements, CommandWords) {
    XLsymb* global = XLsymb::globalscope();
    XLrun r("image blur2(image in, float r) : \"blur it\" { return in; }", global);
    ASSERT_EQ(r.rc, 0) << r.messages;
    LKfx* w = LKfx::find("blur2", 1);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->help(), "<r> blur it");
    EXPECT_EQ(w->nbarg(), 1);
    EXPECT_EQ(static_cast<LKmacro*>(w)->hasinput(), 1);

    // Without an image parameter all parameters are arguments. With no help text, only the
    // argument list and the space after it remain.
    XLrun nohelp("image g2(float a) { return stoi(\"x\"); }", global);
    ASSERT_NE(LKfx::find("g2", 1), nullptr);
    EXPECT_STREQ(LKfx::find("g2", 1)->help(), "<a> ");
    // Three definitions that compile but give no word: one marked hide, one whose image is not the
    // first parameter, and one nested in another function. The enclosing nested2 does become a
    // word.
    for (const char* text : {"image hid2(image in) : hide { return in; }",
                             "image late2(float a, image b) { return b; }",
                             "cli nested2() { image inner2(image i) { return i; } }"}) {
        XLrun d(text, global);
        EXPECT_EQ(d.rc, 0) << text << d.messages;
    }
    // The same form as inner2 but at the top level of a scope that isn't the global one, which
    // also gives no word.
    XLrun local("image loc2(image i) { return i; }", &scope);
    EXPECT_EQ(LKfx::find("hid2", 1), nullptr);
    EXPECT_EQ(LKfx::find("late2", 1), nullptr);
    EXPECT_EQ(LKfx::find("inner2", 1), nullptr);
    EXPECT_EQ(LKfx::find("loc2", 1), nullptr);
    EXPECT_NE(LKfx::find("nested2", 1), nullptr);
}

// With 1 the whole name must match; with 0 a beginning is enough and the word registered first
// wins, so f finds fps and fu finds fullscreen. The first letter is case-sensitive and the rest is
// not: fPS finds fps, Fps finds nothing.
TEST(LKfxRegistry, LookUp) {
    // Constructing a word enters it in the registry through the base class and destroying it takes
    // it out. The name is kept as a pointer, so it must outlive the word; the literals used here
    // do.
    struct Word : LKfx {
        const char* n;
        explicit Word(const char* name) : n(name) {}
        const char* name() override { return n; }
    };
    // Static, so both stay registered until the process ends. Their order of declaration decides
    // which one the prefix f finds.
    static Word fps("fps"), full("fullscreen");
    EXPECT_EQ(LKfx::find("f", 0), &fps);
    EXPECT_EQ(LKfx::find("fu", 0), &full);
    EXPECT_EQ(LKfx::find("f", 1), nullptr);
    EXPECT_EQ(LKfx::find("Fps", 1), nullptr);
    EXPECT_EQ(LKfx::find("Fps", 0), nullptr);
    EXPECT_EQ(LKfx::find("fPS", 1), &fps);
    // A word deleted leaves the registry; the others keep their order.
    {
        Word gone("fpsgone");
        EXPECT_EQ(LKfx::find("fpsg", 0), &gone);
    }
    EXPECT_EQ(LKfx::find("fpsg", 0), nullptr);
    EXPECT_EQ(LKfx::find("f", 0), &fps);
    EXPECT_EQ(LKfx::find("fu", 0), &full);
}

TEST_F(XLstatements, Defines) {
    // The blanks around the text are dropped. width doesn't exist yet, which is fine because the
    // text is stored as it stands and compiled where k is used.
    XLrun d("define(k, 2 * width ) ", &scope);
    EXPECT_EQ(d.rc, 0) << d.messages;
    EXPECT_STREQ(scope.isdefined("k"), "2 * width");
    scope.set("width", 4, 0);
    // k is compiled now, when width is 4: 2 * 4 + 1 gives 9.
    XLrun use("k + 1", &scope);
    EXPECT_EQ(use.value, 9);
    XLrun bad("define(k 2)", &scope);
    EXPECT_EQ(bad.messages, "expression, line 1 : comma expected after variable name\n");

    // A define that refers to itself, directly or through another, fails instead of
    // expanding without end.
    XLrun self("define(x, x + 1); x", &scope);
    EXPECT_EQ(self.rc, -1);
    EXPECT_EQ(self.messages, "expression, line 1 : define x refers to itself\n");
    // q is first a variable and then a define, and the define must win: p becomes q * 2, q becomes
    // p + 1, and p comes round again. If the variable won, p would simply be 2.
    XLrun pair("q = 1; define(p, q * 2); define(q, p + 1); p", &scope);
    EXPECT_EQ(pair.rc, -1);
    EXPECT_NE(pair.messages.find("refers to itself"), std::string::npos);
}

// Gives each test a new directory for XL files and removes it with its contents afterwards.
class XLfiles : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the directory's real name over the X characters, so the template has to
        // be a writable array.
        char tmpl[] = "/tmp/xlfilesXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    std::string write(const char* name, const std::string& text) {
        std::string path = dir + "/" + name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed on for loading.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(XLfiles, IncludeRunsAFileOnce) {
    XLsymb* global = XLsymb::globalscope();
    global->set("runs", 0, 0);
    // The counter is written with :: so that it can be read from the global scope whatever scope
    // the module runs in.
    std::string mod = write("count.asc", "::runs = ::runs + 1; float fromfile() { return 6; }");
    // The module is named twice, once in each form of include. Only the first runs it, so runs
    // ends at 1, yet fromfile can be called from the including file.
    std::string main = write("main.asc", "include \"" + mod + "\"\ninclude(\"" + mod +
                                             "\")\nresult = fromfile()");
    XLsymb scope;
    EXPECT_EQ(XLexpr::load(main.c_str(), &scope), 0);
    EXPECT_EQ(global->get("runs", 0, nullptr), 1);
    EXPECT_EQ(scope.get("result", 0, nullptr), 6);

    StderrCapture err;
    std::string missing = write("missing.asc", "include \"" + dir + "/none.asc\"");
    EXPECT_EQ(XLexpr::load(missing.c_str(), &scope), -1);
    EXPECT_NE(err.text().find("none.asc (R2)"), std::string::npos) << err.text();
    // A file that includes itself must fail with a message instead of loading itself again without
    // end.
    std::string self = write("self.asc", "include \"" + dir + "/self.asc\"");
    EXPECT_EQ(XLexpr::load(self.c_str(), &scope), -1);
    EXPECT_NE(err.text().find("self.asc not loaded"), std::string::npos) << err.text();
}

// Texts are data: only XL read from a file may include a module.
TEST_F(XLfiles, IncludeIsRefusedInTexts) {
    std::string mod = write("m.asc", "::included = 1");
    XLsymb scope;
    std::string text = "include \"" + mod + "\"";
    XLrun r(text.c_str(), &scope);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.messages, "expression, line 1 : include is not allowed here\n");
    StderrCapture err;
    // Notification texts are under the same rule as compiled ones, so the module's variable must
    // still be missing after both attempts.
    XLnotifier::addNotify(77, text.c_str(), &scope);
    XLnotifier::notify(77, &scope);
    EXPECT_EQ(err.text(), "expression, line 1 : include is not allowed here\n");
    EXPECT_EQ(XLsymb::globalscope()->sptr("included", 0), nullptr);
}

TEST(XLexprInterface, CompileAndEvaluate) {
    XLsymb scope;
    struct {
        const char* text;
        int rc;
        const char* message;
    } const cases[] = {
        {"1+2)", -1, ") without a matching ("},
        {"1 = 2", -1, "left side of assignment must be a variable"},
        {"1 2", -1, "missing ;"},
        {") 1", -1, ") without a matching ("},
        {"(1", -1, ") expected"},
        {"1; (2", -1, ") expected"},
    };
    for (const auto& c : cases) {
        XLrun r(c.text, &scope);
        EXPECT_EQ(r.rc, c.rc) << c.text;
        EXPECT_EQ(r.messages, std::string("expression, line 1 : ") + c.message + "\n") << c.text;
    }
    XLrun sum("1+2", &scope);
    EXPECT_EQ(sum.value, 3);
    EXPECT_EQ(sum.expr.type(), XL_FLOATT);
    // An empty text compiles without error but has no root: it evaluates to 0 and its type is -1,
    // which tells it from an expression whose value is 0.
    XLrun empty("", &scope);
    EXPECT_EQ(empty.rc, 0);
    EXPECT_EQ(empty.expr.eval(), 0);
    EXPECT_EQ(empty.expr.type(), -1);
    XLrun text("\"abc\"", &scope);
    EXPECT_EQ(text.value, 0); // a root holding no float

    StderrCapture err;
    // A text that compiles to something other than a float gives 0 and a message, and one that
    // doesn't compile gives -1. The captured text is compared before the last call because that
    // one prints a message of its own.
    EXPECT_EQ(XLexpr::atof("2 * 3", &scope), 6.0);
    EXPECT_EQ(XLexpr::atof("\"s\"", &scope), 0.0);
    EXPECT_EQ(err.text(), "expression doesn't evaluate to a float\n");
    EXPECT_EQ(XLexpr::atof("1 +", &scope), -1.0);

    XLexpr file;
    EXPECT_EQ(file.compile("/nonexistent/x.asc", &scope, 1, 0), -1);
    EXPECT_EQ(file.tree(), nullptr);
}

// Records the object pointer that the last call of grab received, for the test below to compare.
void* seen;
// args is an array of addresses: a[0] is where the float result goes, and a[1] is the address of a
// variable holding the object pointer, hence the second dereference.
void grab(void* args, int, const void*) {
    void** a = static_cast<void**>(args);
    seen = *static_cast<void**>(a[1]);
    *static_cast<float*>(a[0]) = 1;
}

TEST(XLexprInterface, DefaultObjectNests) {
    XLsymb outer, inner;
    int o1, o2;
    outer.object = &o1;
    inner.object = &o2;
    outer.deffunc("grab", "", 2, 2, grab, nullptr, nullptr, nullptr);
    inner.setparent(&outer);
    XLexpr e;
    ASSERT_EQ(e.compile("grab()", &outer, 0, 0), 0);
    // Evaluating must switch to the object of the scope the text was compiled in, o1, for the call
    // and put o2 back afterwards, so that one evaluation can run inside another.
    xnode::default_object = &o2;
    e.eval();
    EXPECT_EQ(seen, &o1);
    EXPECT_EQ(xnode::default_object, &o2);
    // The pointer is static and would otherwise keep the address of a local variable after the
    // test.
    xnode::default_object = nullptr;
}

TEST(XLexprInterface, Notifications) {
    XLsymb scope;
    scope.set("log", 0, 0);
    // The event number loses its fraction when the text is added, so 3.7 is filed under 3.
    XLnotifier::addNotify(3.7f, "log = log * 10 + 1", &scope);
    // Without a scope of its own, the text runs in the scope passed to notify. The null text on
    // the next line must add nothing that disturbs the run.
    XLnotifier::addNotify(3.0f, "log = log * 10 + 2", nullptr);
    XLnotifier::addNotify(3.0f, nullptr, &scope);
    // The number passed to notify is not cut down: 3.5 doesn't match 3, and log stays 0.
    XLnotifier::notify(3.5f, &scope);
    XLnotifier::notify(4.0f, &scope);
    EXPECT_EQ(scope.get("log", 0, nullptr), 0);
    XLnotifier::notify(3.0f, &scope);
    // Both texts ran in the order they were added: 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12. The other
    // order would give 21.
    EXPECT_EQ(scope.get("log", 0, nullptr), 12);
}

} // namespace
