// Calls in the semantic pass: arguments checked against the function type and laid out for
// the call (the values for the parameters last first, the implicit arguments, the count),
// defaults filled in, variable and counted arguments, functions bound by name in the
// program or in the one library a linkage block names, unbound functions reported at every
// call, script functions checked at their first call, node creators whose plug arguments
// become expression text, and declarations among the arguments.
#include "ZuiPlugType.h"
#include "graph_fixtures.h"
#include "semantic_check.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

// Exported functions that scripts bind by name. They are bound, never called.
extern "C" {
int zusem_add(int a, int b) {
    return a + b;
}
int zusem_three(int a, int b, int c) {
    return a + b + c;
}
void zusem_nothing() {}
double zusem_vsum(int n, float, ...) {
    return n;
}
int zusem_count(float, ...) {
    return 0;
}
int zusem_bad(float*) {
    return 0;
}
void* zusem_Blur(void*, const char*, const char*) {
    return nullptr;
}
}

namespace {

using K = ZuiToken;

// The plug kind "clip", as image plugs are: a plug of pointer to the struct __clip.
class ClipPlug : public ZuiPlug {
public:
    explicit ClipPlug(const ZuiName& name) : ZuiPlug(name, PointerType, Input) {}
    ZuiName className() const override { return ZuiName("ZuiTestClipPlug"); }
};

class ClipPlugType : public ZuiPlugType {
public:
    ClipPlugType() : ZuiPlugType(ZuiName("clip")) {}
    ZuiNode* createNode() override { return nullptr; }
    ZuiPlug* createPlug(const ZuiName& name) override { return new ClipPlug(name); }
    ZuiType getType() override {
        if (m_type == ZuiType::null)
            m_type =
                ZuiScope::getGlobal()->defAggregate(ZuiName("__clip"), K::Struct).ptrTo().plugOf();
        return m_type;
    }
    ZuiName plugClassName() override { return ZuiName("ZuiTestClipPlug"); }

private:
    ZuiType m_type;
};

ClipPlugType clipType;

// The prototypes the cases call, declared once in a scope of their own.
class Calls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ZuiPlugType::initTypes();
        scope = new ZuiScope(nullptr, 0);
        prototypes =
            new Checked("extern \"C\" {\n"
                        "    int zusem_add(int a, int b);\n"
                        "    int zusem_three(int a, int b = 2, int c = 3);\n"
                        "    double zusem_vsum(int n, float f, ...);\n"
                        "    int zusem_count(float x, implicit int frame, ....);\n"
                        "    void zusem_nothing();\n"
                        "    int zusem_nosuch(int a);\n"
                        "    clip zusem_Blur(clip in, float size = 2, string label = \"\", "
                        "float height = size);\n"
                        "    int zusem_bad(float *p = 1);\n"
                        "}\n",
                        scope, nullptr, "prototypes");
        ASSERT_EQ(prototypes->result, 0) << prototypes->text();
    }
    static void TearDownTestSuite() {
        // The prototypes' text stays readable for the default values copied into calls.
        delete prototypes;
        delete scope;
    }
    static ZuiScope* scope;
    static Checked* prototypes;
};

ZuiScope* Calls::scope;
Checked* Calls::prototypes;

struct Case {
    const char* text;
    const char* tree; // the last statement
    const char* messages;
};

void run(ZuiScope* scope, const Case* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        Checked c(cases[i].text, Nested{scope});
        EXPECT_EQ(c.brief(), cases[i].messages) << cases[i].text;
        EXPECT_EQ(c.lastForm(), cases[i].tree) << cases[i].text;
    }
}

TEST_F(Calls, ArgumentsAreLaidOutLastFirstWithDefaults) {
    const Case cases[] = {
        {"zusem_three(1)", "(<int>[zusem_three<int (*)(int, int, int)> {3<int> 2<int> 1<int>}]",
         ""},
        {"zusem_three(1, 5)", "(<int>[zusem_three<int (*)(int, int, int)> {3<int> 5<int> 1<int>}]",
         ""},
        {"zusem_three(1, 5, 6)",
         "(<int>[zusem_three<int (*)(int, int, int)> {6<int> 5<int> 1<int>}]", ""},
        {"zusem_three(1.5, 'c')",
         "(<int>[zusem_three<int (*)(int, int, int)> {3<int> cvt<int>[_ 'c'<char>] "
         "cvt<int>[_ 1.5<double>]}]",
         ""},
        {"zusem_add(1, zusem_add(2, 3))",
         "(<int>[zusem_add<int (*)(int, int)> {(<int>[zusem_add<int (*)(int, int)> {3<int> "
         "2<int>}] 1<int>}]",
         ""},
        // A count that does not fit leaves the arguments as written, unchecked.
        {"zusem_three()", "(<int>[zusem_three<int (*)(int, int, int)> _]",
         "error: t, line 1: missing argument for function zusem_three\n"},
        {"zusem_add(1, 2, 3)", "(<int>[zusem_add<int (*)(int, int)> {1 2 3}]",
         "error: t, line 1: too many arguments for function zusem_add\n"},
        // Further arguments of a variadic function pass as C passes them: floats as doubles.
        {"zusem_vsum(1, 2, 3, 4.5f, 5)",
         "(<double>[zusem_vsum<double (*)(int, float, ...)> {5<int> cvt<double>[_ 4.5f<float>] "
         "3<int> cvt<float>[_ 2<int>] 1<int>}]",
         ""},
        // A counted function: the values, the caller's variable for the implicit parameter,
        // then the count; further arguments are passed as the counted parameter.
        {"int frame = 12; zusem_count(1, 2, 3)",
         "(<int>[zusem_count<int (*)(float, implicit int, ....)> {cvt<double>[_ 3<int>] "
         "cvt<double>[_ 2<int>] cvt<float>[_ 1<int>] frame<int> 4<int>}]",
         ""},
        {"zusem_count(1)",
         "(<int>[zusem_count<int (*)(float, implicit int, ....)> {cvt<float>[_ 1<int>] 2<int>}]",
         "error: t, line 1: call to zusem_count requires variable frame to be defined\n"},
        {"zusem_add(zusem_nothing(), 1)",
         "(<int>[zusem_add<int (*)(int, int)> {1<int> (<void>[zusem_nothing<void (*)()> _]}]",
         "error: t, line 1:  argument has type void\n"},
        {"nofunc(1, x)", "([nofunc {,[1 x] )}]", "error: t, line 1: unknown function nofunc\n"},
        {"3(2)", "([3<int> {2 )}]", "error: t, line 1: illegal function call\n"},
    };
    run(scope, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(Calls, OutsideFunctionsAreBoundByNameAtEachCheckedCallUntilFound) {
    Checked c("zusem_add(1, 2)", Nested{scope});
    EXPECT_EQ(c.result, 0) << c.text();
    ZuiSymbol* add = c.list()->left->symbol;
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->flags & ZuiCmplr::SymExternFunc);
    EXPECT_EQ(add->value.ptr, reinterpret_cast<void*>(&zusem_add));
    // One that cannot be bound: every call is an error, still typed with its arguments
    // checked, in this text and in the next.
    Checked d("zusem_nosuch(1.5); zusem_nosuch(2);", Nested{scope});
    EXPECT_EQ(d.text(), "error: t, line 1: couldn't link function zusem_nosuch\n"
                        "  zusem_nosuch(1.5); zusem_nosuch(2);\n"
                        "  ^\n"
                        "error: t, line 1: couldn't link function zusem_nosuch\n"
                        "  zusem_nosuch(1.5); zusem_nosuch(2);\n"
                        "                     ^\n");
    EXPECT_EQ(d.result, 2);
    EXPECT_EQ(typedNode(d.list()), "(<int>[zusem_nosuch<int (*)(int)> cvt<int>[_ 1.5<double>]]");
    // A default value is checked where it is used: its fault is this call's, reported at
    // the prototype.
    Checked b("zusem_bad()", Nested{scope});
    EXPECT_EQ(b.text(), "error: prototypes, line 9: cannot convert type int to float *\n"
                        "      int zusem_bad(float *p = 1);\n"
                        "                               ^\n");
    EXPECT_EQ(b.result, 1);
    Checked e("zusem_nosuch(3)", Nested{scope});
    EXPECT_EQ(e.brief(), "error: t, line 1: couldn't link function zusem_nosuch\n");
    EXPECT_EQ(d.list()->left->symbol->value.ptr, nullptr);
}

TEST(CallLinkage, ALinkageBlockNamesTheOneLibrarySearchedLoadedAtTheFirstCall) {
    const std::string lib = std::string(ZU_TEST_LIB_DIR) + "/libzutestother.so";
    ASSERT_EQ(dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    ZuiScope scope(nullptr, 0);
    Checked decl("extern \"" + lib + "\" { int zutestother_fn(); int zusem_add(int a, int b); }",
                 &scope);
    EXPECT_EQ(decl.result, 0) << decl.text();
    EXPECT_EQ(dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);

    Checked call("zutestother_fn()", &scope);
    EXPECT_EQ(call.result, 0) << call.text();
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(handle);
    EXPECT_EQ(call.list()->left->symbol->value.ptr, dlsym(handle, "zutestother_fn"));
    dlclose(handle);
    // Only that library is searched, though the program exports the name.
    Checked other("zusem_add(1, 2)", &scope);
    EXPECT_EQ(other.brief(), "error: t, line 1: couldn't link function zusem_add\n");
}

TEST_F(Calls, ScriptFunctionsAreCheckedAtTheirFirstCall) {
    Checked c("float sq(float v) { return v * v; } sq(2)", Nested{scope});
    EXPECT_EQ(c.result, 0) << c.text();
    EXPECT_EQ(c.lastForm(), "(<float>[sq<float (*)(float)> cvt<float>[_ 2<int>]]");
    ZuiExpr* body = c.list()->right;
    EXPECT_EQ(typedNode(body->right), "return<float>[_ {*<float>[v<float> v<float>] ;<void>}]");
    // Found again at every call, checked only once: one message for two calls.
    Checked d("int bad() { return nosuch; } bad(); bad();", Nested{scope});
    EXPECT_EQ(d.brief(), "error: t, line 1: unknown variable nosuch\n");
    // A recursive function is checked once too.
    Checked e("int fact(int n) { return n ? n * fact(n - 1) : 1; } fact(3);", Nested{scope});
    EXPECT_EQ(e.text(), "");
    EXPECT_EQ(e.result, 0);
    // A function never called is never checked.
    Checked f("int unused() { return nosuch; } 1", Nested{scope});
    EXPECT_EQ(f.text(), "");
}

TEST_F(Calls, ANodeFunctionKeepsItsBodyAsText) {
    Checked c("clip Grade(clip in, float gain = 1) { gain * 2 } Grade(0)", Nested{scope});
    EXPECT_EQ(c.result, 0) << c.text();
    ZuiExpr* def = c.list();
    ASSERT_TRUE(def->symbol);
    EXPECT_EQ(def->type.getShortName(), ZuiName("clip (*)(clip, float curve)"));
    // Every argument is a plug.
    ZuiScope* args = def->right->left->scope;
    ZuiSymbol* gain = args->find(ZuiName("gain"), ZuiScope::Variables, 1, nullptr);
    ASSERT_TRUE(gain);
    EXPECT_TRUE(gain->type.isPlug());
    EXPECT_TRUE(gain->flags & ZuiSymbol::Refers);
    // The body is the text of the node the function makes, left unchecked at the call.
    ZuiExpr* text = def->right->right;
    EXPECT_EQ(text->id, K::StringConst);
    EXPECT_EQ(text->text, ZuiName("gain * 2"));
    EXPECT_EQ(text->type, ZuiType::null);
    EXPECT_EQ(c.lastForm(), "(<clip>[Grade<clip (*)(clip, float curve)> {\"1\"<const char[2]> "
                            "cvt<clip>[_ 0<int>]}]");
}

TEST_F(Calls, ArgumentsForPlugsOfACreatorAreExpressionText) {
    struct PlugCase {
        const char* text;
        int slot;          // in the laid out list
        const char* value; // the text the slot yields, values in braces
        const char* messages;
    } cases[] = {
        // A number plug gets the argument's text, the script's variables spliced in.
        {"float x = 3; zusem_Blur(0, 2*x)", 2, "2*{x}", ""},
        {"zusem_Blur(0, 1.5)", 2, "1.5", ""},
        // A default naming an earlier parameter names the new node's plug; a variable of the
        // caller of that name is spliced in instead.
        {"zusem_Blur(0)", 0, "size", ""},
        {"float size = 5; zusem_Blur(0)", 0, "{size}", ""},
        // A string plug: an expression of it starts with ": ".
        {"string s = \"a\"; zusem_Blur(0, 1, s)", 1, ": {s}", ""},
        {"zusem_Blur(0, 1, \"text\")", 1, "text", ""},
    };
    for (const auto& k : cases) {
        Checked c(k.text, Nested{scope});
        EXPECT_EQ(c.brief(), k.messages) << k.text;
        ZuiExpr* a = c.last()->right;
        for (int i = 0; a && i < k.slot; i++) a = a->next;
        ASSERT_TRUE(a) << k.text;
        EXPECT_EQ(substituted(a), k.value) << k.text << ": " << typedNode(a);
    }
    // The laid out call: height, label, size, then the clip.
    Checked c("float x = 3; zusem_Blur(0, 2*x)", Nested{scope});
    EXPECT_EQ(c.lastForm(),
              "(<clip>[zusem_Blur<clip (*)(clip, float curve, const char * curve, float curve)> "
              "{\"size\"<const char[5]> \"\"<const char[1]> +<const char[3]>[\"2*\"<const char[3]> "
              "str<const char *>[_ x<float>]] cvt<clip>[_ 0<int>]}]");
    // The literal 0 is a null text; any other integer is no text.
    Checked z("zusem_Blur(0, 1, 0)", Nested{scope});
    EXPECT_EQ(z.result, 0) << z.text();
    EXPECT_EQ(typedNode(z.last()->right->next), "0<char *>");
    Checked h("zusem_Blur(0, 1, 0x41)", Nested{scope});
    EXPECT_EQ(h.brief(), "error: t, line 1: cannot convert type int to const char *\n");
    Checked o("zusem_Blur(0, 1, 012)", Nested{scope});
    EXPECT_EQ(o.brief(), "error: t, line 1: cannot convert type int to const char *\n");
}

TEST_F(Calls, DeclarationsAmongACreatorsArgumentsAddPlugs) {
    Checked c("zusem_Blur(0, 1, \"t\", float gain = 2, string tag)", Nested{scope});
    EXPECT_EQ(c.result, 0) << c.text();
    // Each becomes a plug-making node right after the call.
    EXPECT_EQ(typedList(c.list()->next), "{mkp<clip>[\"gain\"<float> \"2\"<const char[2]>] "
                                         "mkp<clip>[\"tag\"<const char *> \"\"<const char[1]>]}");
    EXPECT_EQ(c.list()->id, K::LParen);
    EXPECT_STREQ(c.list()->next->left->symbol->value.text, "gain");
    // In a call of a function that makes no node they stay declarations, warned about.
    Checked d("zusem_add(1, 2, float gain = 2)", Nested{scope});
    EXPECT_EQ(d.brief(), "warning: t, line 1: variable declaration in function call\n");
    EXPECT_EQ(typedNode(d.list()->next),
              "float<float>[_ gain<float>[_ =[_ cvt<float>[_ 2<int>]]]]");
    ZuiSymbol* gain = d.variable("gain");
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->type, ZuiType::getType(K::Float));
}

TEST_F(Calls, APlugExpressionCallingAFunctionIsComputedAgainEachTime) {
    TestNode* n = new TestNode;
    ZuiPlug* p = n->add("value", ZuiPlug::IntType);
    ZuiScope* nodeScope = n->getScope();
    // The node's scope sees the prototypes as an expression of a plug would see the
    // prototypes of the start-up code.
    ZuiScope* parent = nodeScope->setParent(scope);
    Checked c("zusem_add(1, 2)", nodeScope, p);
    EXPECT_EQ(c.result, 0) << c.text();
    EXPECT_TRUE(p->getVPtr()->has(ZuiPlug::ZuiVPtr::NotConstant));
    nodeScope->setParent(parent);
    delete n;
}

} // namespace
