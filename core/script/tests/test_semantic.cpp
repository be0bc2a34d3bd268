// The semantic pass on whole texts: names resolved in scopes and in the node graph,
// variables declared by assignment, the warnings on variables read before being set,
// outside variables bound by name, members of structs, plugs and nodes, connections, curve
// keys and lists, environment texts, blocks and statements, and declarations with their
// type specifiers. Each case parses real text and checks the types, symbols and exact
// messages that the rules give.
#include "TestDir.h"
#include "graph_fixtures.h"
#include "semantic_check.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

// Outside variables that scripts bind by name.
extern "C" {
// C linkage leaves the symbol under its plain name, the name a script's extern "C" declaration
// asks for. OutsideVariablesAreBoundByName compares the address of this variable and not its
// value, so the 7 can change but the name can't.
int zusem_counter = 7;
}

namespace {

using K = ZuiToken;

// Copies the characters into a std::string, so EXPECT_EQ against a literal compares text instead
// of pointers and the result doesn't depend on the temporary name.
std::string shortName(const ZuiType& t) {
    return t.getShortName().text();
}

// Empty text is read successfully, since parse gives 0, and it is the pass that answers -1. That
// value stays apart from an error count, where 0 means that statements were checked and none
// failed.
TEST(Semantic, NoStatementsIsMinusOne) {
    ZuiCmplr c;
    c.setSource(SN(""), SN("t"));
    ZuiScope scope(nullptr, 0);
    EXPECT_EQ(c.parse(&scope, nullptr), 0);
    EXPECT_EQ(c.semantic(), -1);
}

TEST(Semantic, AssignmentsDeclareVariables) {
    // Declared with the value's type, arrays as pointers, in the nearest scope that is not a
    // block of its own: blocks without a declaration list and double-brace blocks declare
    // nothing by assignment.
    struct Case {
        // Whole script text. A row may hold several statements, and only the variable named beside
        // it is looked up afterwards.
        const char* text;
        const char* name;
        // Expected short name of the type, which is int even for the row whose value is an unknown
        // name.
        const char* type;
    } cases[] = {
        {"x = 3.5", "x", "double"},
        {"x = 2", "x", "int"},
        {"x = 'c' + 1u", "x", "unsigned int"},
        {"x = \"a\"", "x", "const char *"},
        {"x = 1.5f; y = x", "y", "float"},
        {"{{ x = 1 }}", "x", "int"},
        {"{ x = 1.0; }", "x", "double"},
        {"{ { {{ x = 1 }} } }", "x", "int"},
        // The value's type without its qualifiers: the variable can change.
        {"const int k = 1; x = k", "x", "int"},
        // An unknown value is reported, and the name still declared, as an int.
        {"x = nosuch", "x", "int"},
    };
    for (const Case& k : cases) {
        Checked c(k.text);
        // The lookup starts outside the text's inner blocks, so finding x for "{ x = 1.0; }"
        // proves that the block passed the declaration outward. The function body further down
        // gives the opposite answer for w.
        ZuiSymbol* s = c.variable(k.name);
        ASSERT_TRUE(s) << k.text;
        EXPECT_EQ(shortName(s->type), k.type) << k.text;
        // A variable made by assignment already has a value, so it lacks the flag that a bare
        // declaration such as w in "int v = 2.5, w;" carries.
        EXPECT_FALSE(s->flags & ZuiSymbol::PlainVar) << k.text;
        // The expected count comes from the text itself: one error for the row containing nosuch,
        // none for the others. Adding another failing row means changing this condition too.
        EXPECT_EQ(c.result, std::string(k.text).find("nosuch") == std::string::npos ? 0 : 1)
            << k.text << c.text();
    }
    // The assignment is typed with the target, which is addressable.
    Checked c("x = 3.5");
    // How to read a tree: each node prints its token, its type in angle brackets, then its left
    // and right children in square brackets. A missing child prints as _, siblings are grouped in
    // braces, and a node left without a type has no angle brackets.
    EXPECT_EQ(c.form(), "=<double>[x<double> 3.5<double>]");
    EXPECT_TRUE(c.list()->left->flags & ZuiExpr::Addressable);
    EXPECT_EQ(c.list()->left->symbol, c.variable("x"));

    // A function body is a block with a declaration list: assignments there declare locals.
    Checked f("float g() { w = 2; return w; } g();");
    EXPECT_EQ(f.result, 0) << f.text();
    // w must not leak out of the function: it is absent here and present in the body's own scope
    // below.
    EXPECT_FALSE(f.variable("w"));
    // The first statement is the function declaration and its right child is the body block, which
    // carries the scope holding the function's locals.
    ZuiScope* body = f.list()->right->scope;
    EXPECT_TRUE(body->find(ZuiName("w"), ZuiScope::Variables, 1, nullptr));
}

TEST(Semantic, UnknownNamesAreReportedOnceAndTypedInt) {
    Checked c("y + 1");
    // text() includes the source line and a caret under the faulty token, while brief(), used
    // below, keeps just the message lines. Use text() where the column matters.
    EXPECT_EQ(c.text(), "error: t, line 1: unknown variable y\n"
                        "  y + 1\n"
                        "  ^\n");
    EXPECT_EQ(c.result, 1);
    // Typing y as int lets the addition be typed as usual, so the one missing name doesn't cause a
    // second error at the + node.
    EXPECT_EQ(c.form(), "+<int>[y<int> 1<int>]");
    // Each use is its own fault; nothing around it adds a message.
    Checked d("float f = y * 2.0 + (y - 1);");
    // y is written twice, so two identical messages are expected; the multiplication, the
    // subtraction and the conversion to float add none.
    EXPECT_EQ(d.brief(), "error: t, line 1: unknown variable y\n"
                         "error: t, line 1: unknown variable y\n");
}

TEST(Semantic, ReadingBeforeSettingWarns) {
    // Each read of a variable declared without a value warns until it is set; taking its
    // address does not, nor do reads of arrays, structs and plug variables.
    Checked c("{ int a; b = a + a; int *p = &a; a = 1; b = a; }\n"
              "int g; g + 1;\n"
              "curve float h; h + 1;\n"
              "float v[2]; v[0];\n");
    // Warnings are kept out of the result: it is 0 although three of them are reported.
    EXPECT_EQ(c.result, 0);
    // Both operands of a + a warn because a is still unset. &a is silent, and so is the later b =
    // a, because a = 1 comes before it. The struct-free lines with h and v[0] are silent as well.
    EXPECT_EQ(c.text(), "warning: t, line 1: variable a might be used before being set\n"
                        "  { int a; b = a + a; int *p = &a; a = 1; b = a; }\n"
                        "               ^\n"
                        "warning: t, line 1: variable a might be used before being set\n"
                        "  { int a; b = a + a; int *p = &a; a = 1; b = a; }\n"
                        "                   ^\n"
                        "warning: t, line 2: variable g might be used before being set\n"
                        "  int g; g + 1;\n"
                        "         ^\n");
    // Two reads of a and one of g make three.
    EXPECT_EQ(c.compiler->getWarnings(), 3u);
}

TEST(Semantic, APlugExpressionNamesTheNodesPlugsButNotItself) {
    TestNode* n = new TestNode;
    n->setName("N");
    // scale is kept because it is passed to Checked as the plug whose expression is being
    // compiled. The same text without that argument would have no self to refer to.
    ZuiPlug* scale = n->add("scale", ZuiPlug::FloatType);
    n->add("offset", ZuiPlug::FloatType);
    {
        // The inner braces end the life of each Checked before the node is deleted below, since
        // both use the node's scope.
        Checked c("scale * 2", n->getScope(), scale);
        EXPECT_EQ(c.brief(), "error: t, line 1: plug scale can not reference itself\n");
        // After the error the name is typed int, like an unknown variable, so the product becomes
        // int although the plug holds floats.
        EXPECT_EQ(c.form(), "*<int>[scale<int> 2<int>]");
    }
    {
        // Another plug of the node is read through a plug-read node.
        Checked c("offset * 2", n->getScope(), scale);
        EXPECT_EQ(c.result, 0) << c.text();
        // The extra * with an empty left side is the read of the plug's value. It turns const
        // float curve into float, and the literal 2 is then converted to match.
        EXPECT_EQ(c.form(), "*<float>[*<float>[_ offset<const float curve>] cvt<float>[_ 2<int>]]");
        // left is the read node and its right child is the name. The name's symbol points at the
        // plug object itself, which shows that the node's own plug was found and not a copy.
        EXPECT_EQ(c.list()->left->right->symbol->value.ptr, n->getPlug("offset"));
    }
    delete n;
}

TEST(Semantic, OutsideVariablesAreBoundByName) {
    // Declared outside the inner block so that the names survive the first text and the second
    // one, at the end, can meet the same unbound symbol.
    ZuiScope scope(nullptr, 0);
    {
        Checked c("extern \"C\" { int zusem_counter; int zusem_missing; }\n"
                  "zusem_counter + 1;\n"
                  "zusem_missing + 1; zusem_missing;",
                  &scope);
        EXPECT_EQ(c.brief(), "error: t, line 3: couldn't link to variable zusem_missing\n"
                             "error: t, line 3: couldn't link to variable zusem_missing\n");
        EXPECT_EQ(c.result, 2);
        ZuiSymbol* bound = c.variable("zusem_counter");
        ASSERT_TRUE(bound);
        // The script symbol holds the address of the C++ variable above, so script and program
        // share one storage.
        EXPECT_EQ(bound->value.ptr, &zusem_counter);
        EXPECT_TRUE(bound->flags & ZuiSymbol::Stored);
        EXPECT_EQ(std::string(bound->linkName.text()), "C");
        // Declared in a linkage block: set and used at once.
        EXPECT_FALSE(bound->flags & ZuiSymbol::PlainVar);
        // A failed link leaves the declaration in place: the symbol is still found, but with a
        // null pointer and without the Stored flag.
        ZuiSymbol* missing = c.variable("zusem_missing");
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->value.ptr, nullptr);
        EXPECT_FALSE(missing->flags & ZuiSymbol::Stored);
    }
    // A later text using the variable that could not be bound fails again: it is never read.
    Checked d("zusem_missing * 2", &scope);
    EXPECT_EQ(d.brief(), "error: t, line 1: couldn't link to variable zusem_missing\n");
    EXPECT_EQ(d.result, 1);
}

TEST(Semantic, MembersOfStructs) {
    struct Case {
        const char* text;
        // Form of the last statement alone; the declarations before it are not part of it.
        const char* tree;
        // Exact messages, one per line. An empty string demands silence, so an unexpected warning
        // fails the row as well.
        const char* messages;
    } cases[] = {
        {"struct P { int x; float y; } p; p.y", ".<float>[p<struct P> y]", ""},
        {"struct P { int x; float y; } p; struct P *pp = &p; pp->x", "-><int>[pp<struct P *> x]",
         ""},
        // Both forms take a pointer or a direct operand alike.
        {"struct P { int x; float y; } p; struct P *pp = &p; pp.x", ".<int>[pp<struct P *> x]", ""},
        {"struct P { int x; float y; } p; p.z", ".[p<struct P> z]",
         "error: t, line 1: p doesn't have a member z\n"},
        {"int n = 1; n.x", ".[n<int> x]",
         "error: t, line 1: left side of . must have class/struct/union type\n"},
        {"struct P { int x; float y; } p; p.x = 2.5",
         "=<int>[.<int>[p<struct P> x] cvt<int>[_ 2.5<double>]]", ""},
    };
    for (const auto& k : cases) {
        Checked c(k.text);
        EXPECT_EQ(c.brief(), k.messages) << k.text;
        // When the member can't be found the dot node is left without a type, as in ".[p<struct P>
        // z]", while its left operand keeps the type it was given.
        EXPECT_EQ(c.lastForm(), k.tree) << k.text;
    }
    Checked c("struct P { int x; float y; } p; p.y");
    // x takes bytes 0 to 3, so y begins at byte 4.
    EXPECT_EQ(c.last()->symbol->offset, 4u);
    EXPECT_TRUE(c.last()->flags & ZuiExpr::Addressable);
}

// A group G with a child C, which has an output with a member plug, an input, and a child D
// with an output of its own.
class NodeMembers : public ::testing::Test {
protected:
    // Builds the tree G, C, D anew for each test. The names set here make up the full paths that
    // the tests expect, such as G.C.out.sub, so renaming a node or plug changes many expected
    // strings.
    void SetUp() override {
        g = new TestNode("Group");
        g->setName("G");
        c = new TestNode;
        c->setParent(g);
        c->setName("C");
        out = c->add("out", ZuiPlug::FloatType, ZuiPlug::Output);
        // sub hangs under the plug out and not under the node, which gives the member search a
        // first place to look before C's own plugs.
        out->addChild(ZuiName("sub"), ZuiPlug::FloatType, ZuiPlug::Output);
        c->add("gain", ZuiPlug::FloatType);
        c->add("steps", ZuiPlug::IntType);
        c->add("level", ZuiPlug::FloatType);
        d = new TestNode;
        d->setParent(c);
        d->setName("D");
        d->add("dout", ZuiPlug::IntType, ZuiPlug::Output);
        // Registers a name that no node has as a plug yet. The function runs when the name is
        // asked for, so C.zusemAuto can succeed without an add() call in this fixture.
        ZuiNode::declareAutoPlug(
            ZuiName("zusemAuto"),
            [](const ZuiName& name, ZuiPlug*, ZuiNode* node, int) {
                // The plug is made on the node that was asked and returned as the member. Its
                // double type is what shows up as const double curve in the expected tree.
                return node->addPlug(name, ZuiPlug::DoubleType, ZuiPlug::Input);
            },
            nullptr);
    }
    // Only the root is deleted. C was given to G and D to C by setParent, so the fixture leaves
    // both to their parents and must not delete them itself.
    void TearDown() override { delete g; }
    TestNode* g;
    TestNode* c;
    TestNode* d;
    ZuiPlug* out;
};

// The name C, read from G's scope, stands for C's output plug, which is why it is typed const
// float curve in each tree. In the same way C.D stands for D's output dout, so its type is int and
// not float.
TEST_F(NodeMembers, APlugsMembersAreItsChildrenThenItsNodesPlugsChildrenAndAutomaticPlugs) {
    struct Case {
        const char* text;
        const char* tree;
        const char* plug; // the full path of the plug found
    } cases[] = {
        {"C.sub", ".<const float curve>[C<const float curve> sub]", "G.C.out.sub"},
        {"C.gain", ".<const float curve>[C<const float curve> gain]", "G.C.gain"},
        {"C.D", ".<const int curve>[C<const float curve> D]", "G.C.D.dout"},
        {"C.zusemAuto", ".<const double curve>[C<const float curve> zusemAuto]", "G.C.zusemAuto"},
        {"C.D.dout", ".<const int curve>[.<const int curve>[C<const float curve> D] dout]",
         "G.C.D.dout"},
    };
    for (const auto& k : cases) {
        // The texts are read in the scope of G, where the child's name C can be resolved; the
        // tests on this start from C's own scope instead.
        Checked x(k.text, g->getScope());
        EXPECT_EQ(x.text(), "") << k.text;
        EXPECT_EQ(x.lastForm(), k.tree) << k.text;
        ZuiSymbol* s = x.last()->symbol;
        ASSERT_TRUE(s) << k.text;
        // Refers marks a symbol whose value pointer leads to the plug, and the cast below relies
        // on that.
        EXPECT_TRUE(s->flags & ZuiSymbol::Refers) << k.text;
        ZuiPlug* p = static_cast<ZuiPlug*>(s->value.ptr);
        ASSERT_TRUE(p) << k.text;
        // The path tells apart plugs of equal type: C.sub and C.gain have the same form but must
        // reach different plugs.
        EXPECT_EQ(std::string(p->getFullPathName().text()), k.plug) << k.text;
    }
    // The message names G.C.out although the text says only C, because C was already replaced by
    // its output plug when the member was sought.
    Checked x("C.nothing + 1", g->getScope());
    EXPECT_EQ(x.text(), "error: t, line 1: plug G.C.out doesn't have a member nothing\n"
                        "  C.nothing + 1\n"
                        "  ^\n");
}

TEST_F(NodeMembers, ANodesMembersAreThePlugsOfItsScope) {
    Checked x("this.gain * 2", c->getScope());
    EXPECT_EQ(x.result, 0) << x.text();
    // Here this is typed node, not as a plug, yet the member found through it is an ordinary plug
    // and is read and multiplied like one.
    EXPECT_EQ(x.lastForm(), "*<float>[*<float>[_ .<const float curve>[this<node> gain]] "
                            "cvt<float>[_ 2<int>]]");
    Checked y("this.nothing", c->getScope());
    // The left side is a node, so the message speaks of a node without a plug; for C.nothing above
    // it speaks of a plug without a member.
    EXPECT_EQ(y.brief(), "error: t, line 1: node G.C doesn't have a plug nothing\n");
}

// "<-" is not read from text (a<-1 compares with minus one): the connections made by the
// system's own code are checked as the parser would shape them.
std::string connection(ZuiScope* scope, const char* left, ZuiExpr* right, std::string* messages) {
    // The text "0" only supplies a compiler working in the wanted scope. It adds no messages, so
    // those collected at the end come from the connection alone.
    Checked c("0", scope);
    ZuiExpr* e = new ZuiExpr(ZuiToken(K::Connect, ZuiSrc(SN("t"), 1, 1), SN("<-")));
    // Becomes part of the tree along with right, which the caller hands over: the tree is released
    // below, so each call needs a newly made right operand.
    e->left = new ZuiExpr(ZuiToken(K::Identifier, ZuiSrc(SN("t"), 1, 1), SN(left)));
    e->right = right;
    c.compiler->semcheck(e);
    // Taken before the tree is released, because the form is built from its nodes.
    std::string form = typedNode(e);
    // A refused connection keeps the null type and is skipped. An accepted one must carry the
    // symbol of its left side, the plug being connected.
    if (e->type != ZuiType::null) {
        EXPECT_EQ(e->symbol, e->left->symbol);
    }
    e->unref();
    *messages = c.brief();
    return form;
}

// Makes a new identifier for each call, as connection() uses up its right operand.
ZuiExpr* name(const char* text) {
    return new ZuiExpr(ZuiToken(K::Identifier, ZuiSrc(SN("t"), 1, 6), SN(text)));
}

TEST_F(NodeMembers, ConnectionsJoinPlugsOfOneType) {
    std::string m;
    EXPECT_EQ(connection(c->getScope(), "gain", name("level"), &m),
              "<-<const float curve>[gain<const float curve> level<const float curve>]");
    EXPECT_EQ(m, "");
    // float against int is refused even though numbers convert elsewhere. The operands keep their
    // types in the form and only the <- node stays untyped.
    EXPECT_EQ(connection(c->getScope(), "gain", name("steps"), &m),
              "<-[gain<const float curve> steps<const int curve>]");
    EXPECT_EQ(m, "error: t, line 1: plugs G.C.gain and G.C.steps have different types\n");
    ZuiExpr* one = new ZuiExpr(ZuiToken(K::IntConst, ZuiSrc(SN("t"), 1, 6), SN("1")));
    EXPECT_EQ(connection(c->getScope(), "gain", one, &m), "<-[gain<const float curve> 1<int>]");
    EXPECT_EQ(m, "error: t, line 1: operator <- undefined on int\n");
    // gain prints without a type here: the left side is rejected first and the right operand is
    // not checked.
    EXPECT_EQ(connection(c->getScope(), "this", name("gain"), &m), "<-[this<node> gain]");
    EXPECT_EQ(m, "error: t, line 1: operator <- undefined on node\n");
}

TEST_F(NodeMembers, AssigningAPlugOfANodeKeepsTheTextOfTheValue) {
    // Plugs of nodes are const: which plug it is cannot change, its value can.
    Checked x("C.gain = 2 * 3", g->getScope());
    EXPECT_EQ(x.result, 0) << x.text();
    // The right side is no longer a product but the string "2 * 3", five characters and a null
    // byte, hence const char[6].
    EXPECT_EQ(x.lastForm(), "=<const float curve>[.<const float curve>[C<const float curve> gain] "
                            "\"2 * 3\"<const char[6]>]");
}

// A key holds its values followed by its time: 1@10 needs two floats, and [0, 50, 50]@10 needs
// three plus one, so float[4]. The closing bracket of a list stays in the tree as the last
// sibling.
TEST(Semantic, KeysListsAndTimeShifts) {
    struct Case {
        const char* text;
        const char* tree;
    } cases[] = {
        {"1@10", "@<float[2]>[cvt<float>[_ 1<int>] cvt<float>[_ 10<int>]]"},
        {"[1, 2.5, 3]", "[<float[3]>[_ {cvt<float>[_ 1<int>] cvt<float>[_ 2.5<double>] "
                        "cvt<float>[_ 3<int>] ]}]"},
        {"[0, 50, 50]@10", "@<float[4]>[[<float[3]>[_ {cvt<float>[_ 0<int>] cvt<float>[_ "
                           "50<int>] cvt<float>[_ 50<int>] ]}] cvt<float>[_ 10<int>]]"},
        {"[1.0f]", "[<float[1]>[_ {1.0f<float> ]}]"},
        // The time is evaluated first.
        {"curve float x; x@@10", "@@<float>[cvt<float>[_ 10<int>] *<float>[_ x<float curve>]]"},
    };
    for (const auto& k : cases) {
        Checked c(k.text);
        EXPECT_EQ(c.text(), "") << k.text;
        EXPECT_EQ(c.lastForm(), k.tree) << k.text;
    }
    // Keys and lists keep their floats in a local of their scope, used.
    Checked c("[1, 2]@3");
    // The symbol on the @ node is the local that stores the floats, here two values and one time,
    // so float[3].
    ZuiSymbol* s = c.last()->symbol;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, T(K::Float).arrayOf(3));
    EXPECT_TRUE(s->flags & ZuiCmplr::SymUsed);
    Checked bad("\"a\"@1");
    EXPECT_EQ(bad.brief(), "error: t, line 1: cannot convert type const char[2] to float\n");
    // The failed key gets no type, but its time operand is still checked and converted.
    EXPECT_EQ(bad.lastForm(), "@[\"a\"<const char[2]> cvt<float>[_ 1<int>]]");
}

TEST(Semantic, EnvironmentTextsAreReadWhenCompiled) {
    // Must come before the text is checked, since the value is taken during that pass.
    setenv("ZUSEM_ENV", "a value", 1);
    Checked c("s = $ZUSEM_ENV");
    ASSERT_EQ(c.result, 0) << c.text();
    ZuiExpr* env = c.last()->right;
    EXPECT_EQ(env->type, T(K::String));
    ASSERT_TRUE(env->symbol);
    EXPECT_STREQ(env->symbol->value.text, "a value");
    // The flag tells this constant from one written in the text, while the value itself is held
    // like that of any string.
    EXPECT_TRUE(env->symbol->flags & ZuiCmplr::SymEnvConst);
    EXPECT_FALSE(env->flags & ZuiExpr::Addressable);
    // Removes the name in case the process inherited it, so the unset case is really tested.
    unsetenv("ZUSEM_ENV_UNSET");
    Checked u("$ZUSEM_ENV_UNSET");
    EXPECT_TRUE(ZuiName(u.last()->symbol->value.text).isNull());

    // In a plug's expression the plug is marked to be computed again at every evaluation.
    TestNode* n = new TestNode;
    ZuiPlug* p = n->add("path", ZuiPlug::StringType);
    // Fixes the starting state; without it the later check could pass on a flag that was set from
    // the beginning.
    EXPECT_FALSE(p->getVPtr()->has(ZuiPlug::ZuiVPtr::NotConstant));
    Checked e("$ZUSEM_ENV", n->getScope(), p);
    EXPECT_EQ(e.result, 0);
    EXPECT_TRUE(p->getVPtr()->has(ZuiPlug::ZuiVPtr::NotConstant));
    delete n;
}

// A double-brace block has the type of its last expression: 2.5 makes it double, and with nothing
// inside it is void. Statements are typed void, and their closing tokens stay in the tree as
// siblings.
TEST(Semantic, BlocksAndStatements) {
    struct Case {
        const char* text;
        const char* tree;
        const char* messages;
    } cases[] = {
        {"{{ 1 + 2 }}", "{{<int>[+<int>[1<int> 2<int>] }}]", ""},
        {"{{ }}", "{{<void>[_ }}]", ""},
        {"{{ x = 1; 2.5 }}", "{{<double>[{=<int>[x<int> 1<int>] 2.5<double>} }}]", ""},
        {"int i = 1; while (i) i = i - 1;",
         "while<void>[(<int>[_ {i<int> )}] =<int>[i<int> -<int>[i<int> 1<int>]]]", ""},
        {"int i = 1; do i = 0; while (i);",
         "do<void>[=<int>[i<int> 0<int>] while<void>[_ (<int>[_ {i<int> )}]]]", ""},
        {"for (int i = 0; i < 2; i++) ;",
         "for<void>[{int<int>[_ i<int>[_ =[_ 0<int>]]] ;<void>[<<unsigned int>[i<int> 2<int>] "
         "++<int>[i<int> _]]} ;<void>]",
         ""},
        {"goto nowhere;", "goto<void>[_ {nowhere ;}]",
         "error: t, line 1: undefined label nowhere\n"},
        {"l: ; goto l;", "goto<void>[_ {l ;}]", ""},
        {"extern \"C\" { }", "extern<void>[\"C\" {<void>]",
         "error: t, line 1: empty declaration\n"},
        {"return;", "return<void>", ""},
    };
    for (const auto& k : cases) {
        Checked c(k.text);
        EXPECT_EQ(c.brief(), k.messages) << k.text;
        // A goto with an undefined label still gets the type void, so its error shows in the
        // messages and not in the form.
        EXPECT_EQ(c.lastForm(), k.tree) << k.text;
    }
    Checked g("l: ; goto l;");
    // Labels are looked up as a kind of their own, apart from variables, and the goto must hold
    // the very symbol that "l:" created.
    EXPECT_EQ(g.last()->symbol, g.scope->find(ZuiName("l"), ZuiScope::Labels, 1, nullptr));
}

// A label ends the unreachable stretch: "return 1; x = 2;" warns, but "return 1; l: x = 2;"
// doesn't, since a goto could arrive there.
TEST(Semantic, ReturnsInFunctions) {
    struct Case {
        const char* text;
        const char* messages;
    } cases[] = {
        {"float f() { return 1; } f();", ""},
        {"float f() { return 1; x = 2; } f();", "warning: t, line 1: statement is unreachable\n"},
        {"float f() { return 1; l: x = 2; } f();", ""},
        {"void f() { return 1; } f();",
         "error: t, line 1: function declared void should not return a value\n"},
        {"int f() { return; } f();", "error: t, line 1: expected a return value\n"},
        {"void f() { return; } f();", ""},
        {"string f() { return 2; } f();",
         "error: t, line 1: cannot convert type int to const char *\n"},
    };
    for (const auto& k : cases) {
        Checked c(k.text);
        EXPECT_EQ(c.brief(), k.messages) << k.text;
    }
    // The value is converted to the function's result; the unreachable statement is shown
    // at its first token.
    Checked c("float f() { return 1; x = 2; } f();");
    EXPECT_EQ(c.text(), "warning: t, line 1: statement is unreachable\n"
                        "  float f() { return 1; x = 2; } f();\n"
                        "                        ^\n");
    // list() is the function declaration, its right child the body, and the body's right child the
    // first statement in it.
    ZuiExpr* ret = c.list()->right->right;
    EXPECT_EQ(typedNode(ret), "return<float>[_ {cvt<float>[_ 1<int>] ;<void>}]");
}

TEST(Semantic, DeclarationsAndTypeSpecifiers) {
    struct Case {
        // One or more declarations. Rows with a struct or typedef need the earlier statement so
        // that the last one has something to refer to.
        const char* text;
        const char* name; // the variable declared last
        // Expected even where an error is reported: a refused word is dropped and the rest is
        // used, so "short float v;" still gives float and an invalid array size gives int[].
        const char* type;
        const char* messages;
    } cases[] = {
        {"unsigned v;", "v", "unsigned int", ""},
        {"unsigned char v;", "v", "unsigned char", ""},
        {"long int v;", "v", "long", ""},
        {"unsigned long v;", "v", "unsigned long", ""},
        {"short v;", "v", "short", ""},
        {"unsigned short v;", "v", "unsigned short", ""},
        {"signed char v;", "v", "char", ""},
        {"short float v;", "v", "float", "error: t, line 1: illegal use of short\n"},
        {"long double v;", "v", "double", "error: t, line 1: illegal use of long\n"},
        {"unsigned float v;", "v", "float", "error: t, line 1: illegal use of unsigned\n"},
        {"long long v;", "v", "long", "error: t, line 1: size already specified\n"},
        // The words are taken from the last written: the earlier one is the second.
        {"signed unsigned v;", "v", "unsigned int", "error: t, line 1: sign already specified\n"},
        {"int double v;", "v", "double", "error: t, line 1: type already specified\n"},
        {"const const int v = 1;", "v", "const int",
         "warning: t, line 1: redundant qualifier const ignored\n"},
        {"const volatile int v = 1;", "v", "const volatile int", ""},
        {"volatile const int v = 1;", "v", "const volatile int", ""},
        {"curve v;", "v", "float curve", ""},
        {"curve int v;", "v", "int curve", ""},
        {"curve double v;", "v", "double curve", ""},
        {"curve string v;", "v", "const char * curve", ""},
        {"struct R { int r; }; curve struct R v;", "v", "struct R",
         "error: t, line 1: invalid base type for a curve\n"},
        {"struct NoSuch *v;", "v", "int *", "error: t, line 1: unknown type NoSuch\n"},
        {"typedef int T; struct T v;", "v", "int", "error: t, line 1: type T is not a structure\n"},
        {"struct R { int r; }; union R v;", "v", "int",
         "error: t, line 1: type R is not an union\n"},
        {"typedef float T; T v;", "v", "float", ""},
        {"typedef int T; typedef int T; T v;", "v", "int", ""},
        // Arrays: a constant positive size; the dimensions after the name, pointers first.
        {"int v[3];", "v", "int[3]", ""},
        {"int v[2][3];", "v", "int[2][3]", ""},
        {"int *v[3];", "v", "int *[3]", ""},
        {"int v[0];", "v", "int[]", "error: t, line 1: array size must be positive\n"},
        {"int v[-2];", "v", "int[]", "error: t, line 1: array size must be positive\n"},
        {"int n = 2; int v[n];", "v", "int[]",
         "error: t, line 1: constant required for array size\n"},
        {"int v[2.5];", "v", "int[]", "error: t, line 1: array size cannot be of type double\n"},
        // Redefinitions and constants without value.
        {"int v; float v;", "v", "int", "error: t, line 1: v already defined\n"},
        {"const int v;", "v", "const int", "error: t, line 1: const value is not initialized\n"},
        {"int v = 1; { int v = 2; }", "v", "int", ""},
    };
    for (const auto& k : cases) {
        Checked c(k.text);
        EXPECT_EQ(c.brief(), k.messages) << k.text;
        ZuiSymbol* s = c.variable(k.name);
        // The variable must exist after an error too, so that later statements using it don't each
        // report an unknown name.
        ASSERT_TRUE(s) << k.text;
        EXPECT_EQ(shortName(s->type), k.type) << k.text;
    }
    // A redefined type name is refused where the typedef is read.
    Checked r("typedef int T; typedef float T;");
    EXPECT_EQ(r.brief(), "error: t, line 1: redefinition of type T\n");
    // The parser has to know type names to read a declaration, so this fault stops the parse
    // itself with -1 instead of being counted by the pass.
    EXPECT_EQ(r.parsed, -1);
    // Initial values are converted to the declared type; declarators take their symbols.
    Checked i("int v = 2.5, w;");
    EXPECT_EQ(i.result, 0) << i.text();
    // Both declarators are siblings under the type. The initial value hangs under v, converted
    // from double to int, and w has no child.
    EXPECT_EQ(i.form(), "int<int>[_ {v<int>[_ =[_ cvt<int>[_ 2.5<double>]]] w<int>}]");
    EXPECT_EQ(i.list()->right->symbol, i.variable("v"));
    // An initial value clears PlainVar; w, declared without one, keeps it.
    EXPECT_FALSE(i.variable("v")->flags & ZuiSymbol::PlainVar);
    EXPECT_TRUE(i.variable("w")->flags & ZuiSymbol::PlainVar);
    // An inner declaration shadows the outer one in its block.
    Checked s("int v = 1; { float v = 2; v; }");
    ZuiExpr* block = s.last();
    // The block's right child is the inner declaration and next is the statement after it, whose v
    // must be the float one.
    EXPECT_EQ(typedNode(block->right->next), "v<float>");
    // A struct's fields are laid out as declared.
    Checked f("struct S { char a; double b; int c; } v;");
    const ZuiType st = f.variable("v")->type;
    // a is at 0, b is aligned to 8 and ends at 16, c takes 16 to 19, and the size is rounded up to
    // a multiple of 8, giving 24.
    EXPECT_EQ(st.getSize(), 24u);
    EXPECT_EQ(
        st.findField(ZuiToken(K::Identifier, ZuiSrc(), ZuiName("b")), ZuiType::Silent, nullptr)
            ->offset,
        8u);
}

// A literal above 2147483647 becomes unsigned, and from 4294967296 on it wraps with a warning,
// leaving 0 for that value. Octal 0777 is 7*64 + 7*8 + 7 = 511, and '\377' is 255 stored in a
// signed char, so -1.
TEST(Semantic, LiteralConstants) {
    struct Case {
        const char* text;
        const char* type;
        // Wide enough for the unsigned values in the table and for -1, so the comparison with the
        // stored constant isn't cut short.
        int64_t value;
        const char* messages;
    } cases[] = {
        {"2147483647", "int", 2147483647, ""},
        {"2147483648", "unsigned int", 2147483648, ""},
        {"4294967295", "unsigned int", 4294967295, ""},
        {"10u", "unsigned int", 10, ""},
        {"10L", "long", 10, ""},
        {"3000000000L", "unsigned long", 3000000000, ""},
        {"10UL", "unsigned long", 10, ""},
        {"10lu", "unsigned long", 10, ""},
        {"0777", "int", 511, ""},
        {"0x1F", "int", 31, ""},
        {"4294967296", "int", 0, "warning: t, line 1: overflow in integer constant\n"},
        {"0x100000000", "int", 0, "warning: t, line 1: overflow in hex constant\n"},
        {"'a'", "char", 'a', ""},
        {"'\\n'", "char", 10, ""},
        {"'\\377'", "char", -1, ""},
        {"'ab'", "char", 'a', "warning: t, line 1: excess characters in constant ignored\n"},
    };
    for (const auto& k : cases) {
        Checked c(k.text);
        EXPECT_EQ(c.brief(), k.messages) << k.text;
        // The constant's value is kept in the symbol of the literal's node, so no evaluation is
        // needed to test it.
        ZuiSymbol* s = c.last()->symbol;
        ASSERT_TRUE(s) << k.text;
        EXPECT_EQ(shortName(s->type), k.type) << k.text;
        EXPECT_EQ(s->value.l, k.value) << k.text;
    }
    struct FloatCase {
        const char* text;
        const char* type;
        // Exact comparison works because 2.5 and 1.5 have exact binary forms, and an overflowing
        // literal gives infinity, which equals HUGE_VAL.
        double value;
        const char* messages;
    } floats[] = {
        {"2.5", "double", 2.5, ""},
        {"2.5f", "float", 2.5, ""},
        {"1e400", "double", HUGE_VAL, "warning: t, line 1: overflow in floating point constant\n"},
        {"1e39f", "float", HUGE_VALF,
         "warning: t, line 1: overflow in single precision constant\n"},
        {"1.5L", "double", 1.5, "warning: t, line 1: long double constant not supported\n"},
    };
    for (const auto& k : floats) {
        Checked c(k.text);
        EXPECT_EQ(c.brief(), k.messages) << k.text;
        ZuiSymbol* s = c.last()->symbol;
        ASSERT_TRUE(s) << k.text;
        EXPECT_EQ(shortName(s->type), k.type) << k.text;
        // A float constant is stored in a different member from a double, so the type decides
        // which one may be read; the float is widened for the comparison.
        EXPECT_EQ(s->type == T(K::Float) ? double(s->value.f) : s->value.d, k.value) << k.text;
    }
    // A string is a const array of its characters and a null byte; a literal's symbol is
    // shared by every text that writes it.
    Checked a("\"a\\tb\"");
    Checked b("x = \"a\\tb\"");
    ZuiSymbol* s = a.last()->symbol;
    EXPECT_EQ(shortName(s->type), "const char[4]");
    EXPECT_STREQ(s->value.text, "a\tb");
    // Compares symbol addresses, not contents: two separate compilers must end up with the same
    // symbol.
    EXPECT_EQ(b.last()->right->symbol, s);
}

TEST(Semantic, SizesTypesAndTypeNames) {
    // The sum groups as (16 + 1) + 8. The struct takes 16 because b is aligned to 8, v.a is a
    // single char, and the pointer size of 8 ties the test to 64-bit platforms.
    Checked a("struct S { char a; double b; } v; sizeof(struct S) + sizeof v.a + sizeof(int *)");
    ASSERT_EQ(a.result, 0) << a.text();
    ZuiExpr* sum = a.last();
    EXPECT_EQ(sum->type, T(K::UInt));
    EXPECT_EQ(sum->left->left->symbol->value.l, 16);
    EXPECT_EQ(sum->left->right->symbol->value.l, 1);
    EXPECT_EQ(sum->right->symbol->value.l, 8);
    // "typename" is not read from text: the node is made as the parser would make it.
    Checked b("0");
    ZuiExpr* name = new ZuiExpr(ZuiToken(K::Typename, ZuiSrc(), SN("typename")));
    name->right = new ZuiExpr(ZuiToken(K::FloatConst, ZuiSrc(SN("t"), 1, 1), SN("1.5f")));
    // The node was not part of the text "0", so it has to be checked by hand here and released by
    // hand below.
    b.compiler->semcheck(name);
    EXPECT_EQ(name->type, T(K::String));
    ASSERT_TRUE(name->symbol);
    // The trailing f makes 1.5f a float constant, and the answer is the name of that type as a
    // string.
    EXPECT_STREQ(name->symbol->value.text, "float");
    name->unref();
    Checked c("typeof(1) == typeof(2)");
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.last()->left->type, T(K::ULong));
    // typeof gives the address of the type's record as an unsigned long, so comparing two types is
    // a plain comparison of integers.
    EXPECT_EQ(c.last()->left->symbol->value.ptr, T(K::Int).rec());
}

TEST(Semantic, OuterScopesAndIncludedFiles) {
    Checked a("int v = 1; { float v = 2; ::v; }");
    ASSERT_EQ(a.result, 0) << a.text();
    // right is the block's first statement, the float declaration, and next is ::v.
    ZuiExpr* outer = a.last()->right->next;
    EXPECT_EQ(typedNode(outer), "::<int>[_ v<int>]");
    // The inner float v hides the outer one for a plain name; the :: prefix must skip it and reach
    // the int.
    EXPECT_EQ(outer->symbol, a.variable("v"));
    // An included file's declarations are known after it.
    TestDir dir;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the next one reads it.
    std::ofstream(dir / "inc.h") << "int fromInclude = 3;\n";
    // The / binds tighter than +, so the path is built first and then placed between the quotes of
    // the directive.
    Checked b("#include \"" + dir / "inc.h" + "\"\nfromInclude + 1");
    EXPECT_EQ(b.text(), "");
    EXPECT_EQ(b.lastForm(), "+<int>[fromInclude<int> 1<int>]");
    // The directive itself remains the first statement of the list, typed void, and the expression
    // follows it.
    EXPECT_EQ(b.list()->id, K::Include);
    EXPECT_EQ(b.list()->type, T(K::Void));
}

// Random expressions and statements over variables of every kind, and the inputs the fuzz
// target kept: the pass ends with messages whatever it is given, counts every error it
// reports, and releases what it made with the text.
class RandomText {
public:
    // The same seed gives the same sequence of numbers, so a failing text can be produced again.
    explicit RandomText(unsigned seed) : m_random(seed) {}
    // Nothing here stops at depth 0; only expr() does. The recursion ends because of the odds: of
    // eight equal choices two nest two statements and one nests one, so on average 5/8 of a
    // statement follows each. Keep that average below one when adding cases.
    std::string statement(int depth) {
        switch (pick(8)) {
        case 0:
            return "if (" + expr(depth) + ") " + statement(depth - 1) + " else " +
                   statement(depth - 1);
        case 1:
            return "while (" + expr(depth) + ") " + statement(depth - 1);
        case 2:
            return "{ " + statement(depth - 1) + " " + statement(depth - 1) + " }";
        case 3:
            // Declares one of v0 to v3, so the atom v1 is sometimes known, with one of two types,
            // and sometimes not.
            return std::string(pick(2) ? "float" : "int *") + " v" + std::to_string(pick(4)) +
                   " = " + expr(depth) + ";";
        case 4:
            return "return " + expr(depth) + ";";
        default:
            return expr(depth) + ";";
        }
    }
    // Each level lowers depth, and at 0 or below a bare atom ends the branch. A quarter of the
    // choices fall to the default, a binary operator.
    std::string expr(int depth) {
        // The names must match what the prelude in HostileTextsEndWithMessages declares; nosuch is
        // left undeclared on purpose to provoke errors.
        static const char* const atoms[] = {"i",     "f",      "d",    "s",  "pf",  "a4",  "pl",
                                            "sq",    "cp",     "1",    "0",  "2.5", "'c'", "\"t\"",
                                            "$HOME", "nosuch", "this", "v1", "1u",  "3.0f"};
        static const char* const binary[] = {"+", "-",  "*",  "/",  "%",  "&",  "|",
                                             "^", "<<", ">>", "<",  "==", "&&", "||",
                                             "=", "+=", "*=", "-=", "@",  "@@", ","};
        // The space after sizeof keeps it from running into a following name. The signs have none,
        // so "-" before "-i" is read as "--i".
        static const char* const prefix[] = {"-",  "!",     "~",         "*",        "&",      "++",
                                             "--", "(int)", "(float *)", "(string)", "sizeof "};
        if (depth <= 0) return atoms[pick(sizeof atoms / sizeof atoms[0])];
        switch (pick(12)) {
        case 0:
            return "(" + expr(depth - 1) + ")";
        case 1:
            return prefix[pick(sizeof prefix / sizeof prefix[0])] + expr(depth - 1);
        case 2:
            return expr(depth - 1) + "[" + expr(depth - 1) + "]";
        case 3:
            // q is the field of struct Q in the prelude, so on sq and cp it exists, while most
            // other operands make it an error.
            return expr(depth - 1) + (pick(2) ? ".q" : "->q");
        case 4:
            return expr(depth - 1) + " ? " + expr(depth - 1) + " : " + expr(depth - 1);
        case 5:
            return "[" + expr(depth - 1) + ", " + expr(depth - 1) + "]";
        case 6:
            return "{{ " + statement(depth - 1) + " " + expr(depth - 1) + " }}";
        case 7:
            // fn takes two floats and ext an int and then anything, so two random arguments suit
            // the count of both and mainly test the conversions.
            return std::string(pick(2) ? "fn" : "ext") + "(" + expr(depth - 1) + ", " +
                   expr(depth - 1) + ")";
        case 8:
            return expr(depth - 1) + (pick(2) ? "++" : "--");
        default:
            // No parentheses are added, so precedence may group the text differently from the way
            // it was generated.
            return expr(depth - 1) + " " + binary[pick(sizeof binary / sizeof binary[0])] + " " +
                   expr(depth - 1);
        }
    }

private:
    // Gives 0 to n - 1; n must not be zero.
    unsigned pick(unsigned n) { return unsigned(m_random() % n); }
    std::mt19937 m_random;
};

TEST(Semantic, HostileTextsEndWithMessages) {
    ZuiScope scope(nullptr, 0);
    // Gives the random texts one variable of each kind they name, two pointers, a struct, a script
    // function with a default argument and an outside function with variable arguments.
    Checked prelude("int i = 1; float f = 1; double d = 1; string s = \"s\"; float *pf = 0;\n"
                    "float a4[4]; curve float pl; struct Q { int q; } sq; struct Q *cp = &sq;\n"
                    "float fn(float a, float b = 1) { return a * b; }\n"
                    "extern \"C\" { int ext(int a, ...); }",
                    &scope);
    // Stops the test at once if a declaration fails, since the texts would then mostly report
    // unknown names.
    ASSERT_EQ(prelude.result, 0) << prelude.text();
    std::vector<std::string> texts;
    for (const auto& e : std::filesystem::directory_iterator(ZU_FUZZ_CORPUS)) {
        std::ifstream in(e.path(), std::ios::binary);
        // The kept inputs may hold any bytes, so they are read whole and in binary mode.
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    RandomText random(7);
    for (int k = 0; k < 2000; k++) texts.push_back(random.statement(4));
    // Taken while the prelude is alive, so its own expressions are part of the base count and only
    // what the loop leaves behind can change it.
    const unsigned exprs = ZuiExpr::nAlloc();
    int checked = 0;
    for (const std::string& t : texts) {
        // Made and destroyed in each turn, which releases the text's expressions before the final
        // count.
        Checked c(t, Nested{&scope});
        // Texts that the parser refuses, or that hold no statement, never reach the checks on the
        // pass and aren't counted.
        if (c.parsed != 0 || !c.list()) continue;
        checked++;
        EXPECT_EQ(c.result, int(c.compiler->getErrors())) << t;
    }
    // Most of the random texts are read, so the pass itself met them.
    EXPECT_GT(checked, 1500);
    // Equal counts show that no expression outlived its text, including those with errors and
    // those skipped after a failed parse.
    EXPECT_EQ(ZuiExpr::nAlloc(), exprs);
}

// None of the variables is used, so no link is attempted and no message appears, whether or not
// the library exists.
TEST(Semantic, LinkageBlocksNameTheLibraryOfTheirDeclarations) {
    Checked c("extern \"libzz.so\" { int a; }\nextern { int b; }\nint d;");
    EXPECT_EQ(c.result, 0) << c.text();
    EXPECT_EQ(std::string(c.variable("a")->linkName.text()), "libzz.so");
    // A block without a string gets the same link name as extern "C", while d, outside any block,
    // has none.
    EXPECT_EQ(std::string(c.variable("b")->linkName.text()), "C");
    EXPECT_TRUE(c.variable("d")->linkName.isNull());
}

} // namespace
