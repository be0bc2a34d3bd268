// Tests of XL scopes: finding and creating variables through the parent chain, float, vector
// and string storage, defines, copying scopes, defining functions (and defining one twice),
// and the look-up of a function by argument letters with the messages when none matches.
#include "XLsymb.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks scopes: small ones are built on the stack, filled through set, the slot getters, define
// and deffunc, and read back through sptr, get, isdefined and getfunc. A scope that lacks a name
// passes the look-up on to its parent, and a scope made without one has the global scope as its
// parent. The global scope is shared by the whole process, so what a test puts there stays visible
// to later ones. Function records get an empty body because only finding them is checked.
void nop(void*, int, const void*) {}

TEST(XLsymb, VariablesThroughTheParentChain) {
    XLsymb* global = XLsymb::globalscope();
    EXPECT_EQ(XLsymb::globalscope(), global);
    EXPECT_EQ(global->getparent(), nullptr);
    global->set("scopesG", 7, 0);

    XLsymb local;
    EXPECT_EQ(local.getparent(), global);
    xsymb* g = global->sptr("scopesG", 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(local.sptr("scopesG", 0), g);  // found in the parent
    EXPECT_EQ(local.sptr("scopesG", 1), g);  // found, not created
    // From here the local variable hides the global one, so the plain look-up two lines down
    // returns mine and no longer g.
    xsymb* mine = local.sptr("scopesG", -1); // this scope only: a new local one
    EXPECT_NE(mine, g);
    EXPECT_EQ(local.sptr("scopesG", 0), mine);
    // With 0 a miss must create nothing; asking the global scope as well shows that the failed
    // search left no variable there either.
    EXPECT_EQ(local.sptr("scopesMissing", 0), nullptr);
    EXPECT_EQ(global->sptr("scopesMissing", 0), nullptr);

    // Variable names are case-sensitive.
    EXPECT_EQ(local.sptr("ScopesG", 0), nullptr);
    local.set("Case", 1, 0);
    local.set("case", 2, 0);
    EXPECT_EQ(local.get("Case", 0, nullptr), 1.0f);
    EXPECT_EQ(local.get("case", 0, nullptr), 2.0f);
}

TEST(XLsymb, GetAndSet) {
    XLsymb s;
    EXPECT_EQ(s.sptr("fresh", 0), nullptr);
    EXPECT_EQ(s.get("fresh", 0, nullptr), 0.0f); // leaves the variable behind
    xsymb* v = s.sptr("fresh", 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->values.count(), 1u);
    // The variable has one element, so both an index past its end and a negative one read as 0.
    EXPECT_EQ(s.get("fresh", 1, nullptr), 0.0f);
    EXPECT_EQ(s.get("fresh", -1, nullptr), 0.0f);

    s.set("x", 5, 0);
    // Index 3 grows x from one element to four: element 0 keeps its 5 and the skipped elements 1
    // and 2 are filled with 0.
    s.set("x", 9, 3);
    xvector* x = s.ptr("x", 0, nullptr);
    ASSERT_EQ(x->count(), 4u);
    EXPECT_EQ((*x)[0], 5.0f);
    EXPECT_EQ((*x)[1], 0.0f);
    EXPECT_EQ((*x)[2], 0.0f);
    EXPECT_EQ((*x)[3], 9.0f);
    EXPECT_EQ(s.ptr_f("x", 0, nullptr), x->data());
}

TEST(XLsymb, StringsAndDefines) {
    XLsymb s;
    s.set("n", 1, 0);
    EXPECT_EQ(s.ptr_s("n", 0, nullptr), nullptr); // a float variable has no text
    // With 1 the variable gets a text slot that starts as an empty string, not null. The later
    // look-up with 0 returns the same slot, so its address can be kept while the string in it is
    // replaced.
    char** t = s.ptr_s("n", 1, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(*t, "");
    EXPECT_EQ(s.ptr_s("n", 0, nullptr), t);

    char** q = s.ptr_c("param");
    EXPECT_EQ(s.sptr("param", 0)->quoted, 1);
    EXPECT_EQ(s.sptr("param", 0)->type, 3);
    EXPECT_STREQ(*q, "");

    EXPECT_EQ(s.isdefined("d"), nullptr);
    s.define("d", "w / 2");
    EXPECT_STREQ(s.isdefined("d"), "w / 2");
    XLsymb child;
    // The parent is held by plain pointer. Locals are destroyed in reverse order, so s outlives
    // child here.
    child.setparent(&s);
    EXPECT_STREQ(child.isdefined("d"), "w / 2");
    // A null text removes the define, after which the look-up gives null again.
    s.define("d", nullptr);
    EXPECT_EQ(s.isdefined("d"), nullptr);
}

// Resolver callback: data is the scope to hand out, and null tells the caller that the name is
// unknown.
XLsymb* resolveTo(void* data, const char* name) {
    return std::string(name) == "other" ? static_cast<XLsymb*>(data) : nullptr;
}

TEST(XLsymb, ScopeNamesThroughTheResolver) {
    XLsymb other, s;
    other.set("radius", 3, 0);
    EXPECT_EQ(s.ptr("radius", 0, "other"), nullptr); // no resolver
    s.resolver = resolveTo;
    s.resolver_data = &other;
    EXPECT_EQ(s.ptr("radius", 0, "other"), &other.sptr("radius", 0)->values);
    EXPECT_EQ(s.get("radius", 0, "other"), 3.0f);
    EXPECT_EQ(s.get("radius", 0, "nobody"), 0.0f);
    // A null scope name means s itself. The get with the unresolved name left no radius in s,
    // unlike a plain get of a missing variable.
    EXPECT_EQ(s.ptr("radius", 0, nullptr), nullptr);
}

// The string in a slot is heap memory from the malloc family, so the old one is released with free
// and the new one must come from strdup; a literal put there could not be freed.
void replace(char** slot, const char* text) {
    std::free(*slot);
    *slot = strdup(text);
}

TEST(XLsymb, DupCopiesAncestorsFirst) {
    XLsymb parent, src, target;
    src.setparent(&parent);
    parent.set("x", 1, 0);
    parent.set("onlyParent", 4, 0);
    src.set("x", 2, 0);
    src.set("vec", 1, 0);
    src.set("vec", 2, 1);
    replace(src.ptr_s("img", 1, nullptr), "label");
    src.sptr("img", 0)->type = 6;
    src.define("d", "x + 1");
    replace(src.ptr_c("q"), "2 * x");

    // x is 1 in the parent and 2 in src. Copying the parent first lets the nearer value overwrite
    // it, so target ends with 2; the other order would leave 1.
    target.dup(&src);
    EXPECT_EQ(target.get("x", 0, nullptr), 2.0f);
    EXPECT_EQ(target.get("onlyParent", 0, nullptr), 4.0f);
    EXPECT_EQ(target.ptr("vec", 0, nullptr)->count(), 2u);
    EXPECT_EQ(target.get("vec", 1, nullptr), 2.0f);
    xsymb* img = target.sptr("img", -1);
    EXPECT_STREQ(img->string, "label");
    EXPECT_EQ(img->type, 6);
    EXPECT_STREQ(target.sptr("d", -1)->define, "x + 1");
    xsymb* q = target.sptr("q", -1);
    EXPECT_EQ(q->quoted, 1);
    EXPECT_STREQ(q->define, "2 * x"); // a quoted parameter's text goes to the define text
}

TEST(XLsymb, DefiningAFunctionTwice) {
    XLsymb s;
    XLsrc first = {"/scripts/lib.xl", 0, 4, 0};
    XLsrc second = {"main.xl", 0, 9, 0};
    ASSERT_NE(s.deffunc("f", "ff", 2, 0, nullptr, nullptr, &first, nullptr), nullptr);
    ASSERT_NE(s.deffunc("g", "s", 2, 0, nop, nullptr, nullptr, nullptr), nullptr);
    StderrCapture err;
    // Names are compared without regard to case, so F with the same letters clashes with f. The
    // message uses the new spelling and points at the source kept in the first record; g was given
    // no source, hence the other wording.
    EXPECT_EQ(s.deffunc("F", "ff", 2, 0, nullptr, nullptr, &second, nullptr), nullptr);
    EXPECT_EQ(s.deffunc("G", "s", 2, 0, nop, nullptr, &second, nullptr), nullptr);
    EXPECT_NE(s.deffunc("f", "f", 2, 0, nop, nullptr, &second, nullptr),
              nullptr); // other signature
    EXPECT_EQ(err.text(), "main.xl, line 10: F() already defined in /scripts/lib.xl, line 5\n"
                          "main.xl, line 10: G() already defined (builtin or plugin)\n");
}

// One look-up and its outcome. Exactly one of found and message is null, which selects the branch
// taken in the loop.
struct LookupCase {
    const char* args;
    const char* found;   // the signature of the record found, or null
    const char* letters; // the argument letters afterwards
    const char* message;
};

// In a signature a leading + lets the last letter repeat, so +ss needs two strings or more, and a
// leading * accepts further arguments of other types. A q accepts f or s and is written back into
// the argument letters: fsfs against +fq becomes fqqq.
TEST(XLsymb, FunctionLookUp) {
    XLsymb s;
    XLsymb child; // look-ups continue in the parent; names ignore case
    child.setparent(&s);
    s.deffunc("f", "f", 2, 0, nop, nullptr, nullptr, nullptr);
    s.deffunc("f", "s", 2, 0, nop, nullptr, nullptr, nullptr);
    s.deffunc("join", "+ss", 2, 0, nop, nullptr, nullptr, nullptr);
    s.deffunc("star", "*f", 2, 0, nop, nullptr, nullptr, nullptr);
    s.deffunc("quote", "fq", 2, 0, nop, nullptr, nullptr, nullptr);
    s.deffunc("many", "+fq", 2, 0, nop, nullptr, nullptr, nullptr);
    s.deffunc("two", "fv", 2, 0, nop, nullptr, nullptr, nullptr);
    s.deffunc("none", "", 2, 0, nop, nullptr, nullptr, nullptr);

    const char* at = "expression, line 1 : ";
    struct {
        const char* name;
        LookupCase c;
    } const cases[] = {
        {"f", {"f", "f", "f", nullptr}},
        {"F", {"s", "s", "s", nullptr}},
        {"f", {"", nullptr, "", "missing argument for function f"}},
        {"f", {"ss", nullptr, "ss", "too many arguments for function f"}},
        {"join", {"ss", "+ss", "ss", nullptr}},
        {"join", {"sss", "+ss", "sss", nullptr}},
        {"join", {"s", nullptr, "s", "missing argument for function join"}},
        {"join", {"ssf", nullptr, "ssf", "bad type for argument 3 of join, string expected"}},
        {"f", {"v", nullptr, "v", "bad type for argument 1 of f, float expected"}},
        {"star", {"fsv", "*f", "fsv", nullptr}},
        {"star", {"sf", nullptr, "sf", "bad type for argument 1 of star, float expected"}},
        {"quote", {"fs", "fq", "fq", nullptr}},
        {"quote", {"ff", "fq", "fq", nullptr}},
        {"quote", {"fv", nullptr, "fv", "bad type for argument 2 of quote, channel expected"}},
        {"many", {"fsfs", "+fq", "fqqq", nullptr}},
        {"two", {"fvf", nullptr, "fvf", "too many arguments for function two"}},
        {"two", {"f", nullptr, "f", "missing argument for function two"}},
        {"none", {"", "", "", nullptr}},
        {"none", {"f", nullptr, "f", "too many arguments for function none"}},
        {"nosuch", {"f", nullptr, "f", "unknown function nosuch"}},
    };
    XLsrc where = {"expression", 0, 0, 0};
    for (auto& t : cases) {
        // getfunc may rewrite the letters, so each case needs a writable copy. The longest has
        // four letters, well within the 16 bytes.
        char letters[16];
        std::snprintf(letters, sizeof letters, "%s", t.c.args);
        StderrCapture err;
        xfunc* f = child.getfunc(t.name, letters, &where, 0);
        std::string what = std::string(t.name) + "(" + t.c.args + ")";
        if (t.c.found) {
            ASSERT_NE(f, nullptr) << what << ": " << err.text();
            EXPECT_STREQ(f->signature, t.c.found) << what;
            EXPECT_EQ(err.text(), "") << what;
        } else {
            EXPECT_EQ(f, nullptr) << what;
            EXPECT_EQ(err.text(), std::string(at) + t.c.message + "\n") << what;
        }
        // A refused call leaves the letters as they were, such as fv for quote.
        EXPECT_STREQ(letters, t.c.letters) << what;
    }
}

} // namespace
