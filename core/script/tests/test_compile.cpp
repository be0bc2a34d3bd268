// Script text compiled and run end to end: parse, semantic pass, conversion of the result,
// code generation and the interpreter, through ZuiCmplr::execute. Arithmetic with its
// folding and messages, conversions, declarations, assignments, plugs and connections,
// conditions and loops, script functions, refused statements, defined results where C
// would trap, exported C functions of every argument and result kind, and nodes made by an
// exported creator.
#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiSys.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <string>

// Exported C functions the scripts below declare and call.
extern "C" {
double cpMix(int a, float b, double c, long d, const char* e) {
    return a * 10000.0 + double(b) * 100.0 + c + double(d) * 0.01 + (e ? double(e[0]) : -1.0);
}
float cpHalf(float x) {
    return x / 2;
}
long cpWide(long x) {
    return x * 4096;
}
const char* cpText(int n) {
    static const char* texts[] = {"zero", "one", "two"};
    return texts[n % 3];
}
char cpChar(int c) {
    return char(c);
}
// Sums its int arguments after the count.
int cpSum(int n, ...) {
    va_list args;
    va_start(args, n);
    int s = 0;
    for (int i = 0; i < n; i++) s += va_arg(args, int);
    va_end(args);
    return s;
}
// A node creator: a node with an output and an int parameter set from the argument's text.
ZuiPlug* cpCreate(const char* value) {
    ZuiNode* n = new ZuiNode;
    n->setParent(ZuiNode::getRoot());
    n->setName(ZuiName("Created"), 1);
    ZuiPlug* gain = n->addPlug(ZuiName("gain"), ZuiPlug::IntType, ZuiPlug::Input);
    gain->set(ZuiName(value ? value : ""));
    return n->addPlug(ZuiName("Out"), ZuiPlug::IntType, ZuiPlug::Output);
}
}

namespace {

const char* declarations = "extern double cpMix(int a, float b, double c, long d, const char *e);\n"
                           "extern float cpHalf(float x);\n"
                           "extern long cpWide(long x);\n"
                           "extern const char *cpText(int n);\n"
                           "extern char cpChar(int c);\n"
                           "extern int cpSum(int n, ...);\n";

// Runs texts in a scope of their own.
class Compile : public ::testing::Test {
protected:
    Compile() : scope(new ZuiScope(nullptr, 0)) {
        ZuiValue v;
        EXPECT_EQ(c.execute(scope, ZuiType::null, v, ZuiName(declarations), ZuiName("decl")), 0)
            << messages.text();
    }
    ~Compile() override { delete scope; }
    // The error count; the value in value. Each text declares its names in a scope of its
    // own, under the one that holds the declarations of the C functions.
    int run(const char* text, ZuiId type = ZuiToken::Invalid) {
        value.bits = 0;
        ZuiScope own(scope, 0);
        ZuiCmplr cmplr;
        return cmplr.execute(&own, ZuiType::getType(type), value, ZuiName(text), ZuiName("t"));
    }
    double number(const char* text) {
        EXPECT_EQ(run(text, ZuiToken::Double), 0) << text << "\n" << messages.text();
        return value.d;
    }

    MessageCapture messages;
    ZuiScope* scope;
    ZuiCmplr c;
    ZuiValue value;
};

TEST_F(Compile, TheResultHasTheWantedType) {
    ZuiCmplr cmplr;
    ZuiValue v;
    EXPECT_EQ(cmplr.execute(ZuiScope::getGlobal(), ZuiType::getType(10), v, ZuiName("1.+2"),
                            ZuiName("t")),
              0);
    EXPECT_EQ(v.f, 3.0f);
    // An empty text runs nothing and leaves the value alone.
    v.i = 77;
    EXPECT_EQ(
        cmplr.execute(ZuiScope::getGlobal(), ZuiType::getType(10), v, ZuiName(""), ZuiName("t")),
        0);
    EXPECT_EQ(v.i, 77);
    EXPECT_EQ(run("1", ZuiToken::Float), 0);
    EXPECT_EQ(value.f, 1.0f);
}

TEST_F(Compile, ArithmeticConversionsAndDeclarations) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"2 + 3 * 4", 14},
        {"7 / 2 + 0", 3.5}, // two integer literals divide as doubles
        {"int seven = 7; seven / 2", 3},
        {"1 / 2", 0.5},
        {"-7 / 2 + 0", -3.5},
        {"int a = -7; a / 2", -3},
        {"int a = -7; a % 2", -1},
        {"(char)300", 44},
        {"(int)-1.5", -1},
        {"(unsigned char)(200 / 3)", 66},
        {"int a, b = 2; b", 2},
        {"int a = 1, b, c = 3; a + c", 4},
        {"x = 2.5; y = x * 2; y", 5},
        {"float f = 1.5; f * 3", 4.5},
        {"int i = 5; i++; i", 6},
        {"int i = 5; i += 3; i", 8},
        {"double d[3]; d[1] = 4; d[2] = d[1] * 2; d[2]", 8},
        {"1 < 2 && 2 < 3", 1},
        {"1 < 2 && 3 < 2", 0},
        {"0 || 2 > 1", 1},
        {"!(1 > 2)", 1},
        {"3 > 2 ? 10 : 20", 10},
        {"(1 < 0 || 0) ? 10 : 20", 20},
    };
    for (const Case& k : cases) EXPECT_EQ(number(k.text), k.value) << k.text;
}

TEST_F(Compile, FoldingMessages) {
    {
        MessageCapture m;
        EXPECT_EQ(run("2;\n3", ZuiToken::Int), 0);
        EXPECT_EQ(value.i, 3);
        EXPECT_NE(m.text().find("warning: t, line 1: expression has no effect"), std::string::npos)
            << m.text();
    }
    {
        MessageCapture m;
        EXPECT_NE(run("1 / 0"), 0);
        EXPECT_NE(m.text().find("error: t, line 1: division by zero"), std::string::npos)
            << m.text();
    }
}

TEST_F(Compile, DefinedResultsWhereCWouldTrap) {
    // At compile time (constants) and at run time (variables) alike.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"-2147483647 - 1; (-2147483647 - 1) / -1", INT_MIN},
        {"int m = -2147483647 - 1; int n = -1; m / n", INT_MIN},
        {"int m = -2147483647 - 1; int n = -1; m % n", 0},
        {"int s = 32; 1 << s", 1},
        {"int s = -31; 8 >> s", 4},
        {"int z = 0; 7 / z", 0},
        {"double big = 1e30; (int)big", INT_MAX},
        {"(int)1e30", INT_MAX},
    };
    for (const Case& k : cases) EXPECT_EQ(number(k.text), k.value) << k.text;
}

TEST_F(Compile, ConditionsAndLoops) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"int x = 0; if (x) x = 5; else x = 6; x", 6},
        {"int x = 1; if (x > 0) x = 5; x", 5},
        {"int i = 0; int s = 0; while (i < 10) { s = s + i; i++; } s", 45},
        {"int i = 0; int s = 0; for (i = 1; i <= 4; i++) s = s + i; s", 10},
        {"int s = 0; for (int i = 0; i < 3; i++) s += 2; s", 6},
        {"int i = 0; do i = i + 3; while (i < 10); i", 12},
        {"int i = 0; int n = 0; while (i < 5 && n < 2) { i++; if (i > 2) n++; } i * 10 + n", 42},
    };
    for (const Case& k : cases) EXPECT_EQ(number(k.text), k.value) << k.text;
}

TEST_F(Compile, ScriptFunctionsRecurseWithFreshFrames) {
    EXPECT_EQ(number("int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }\n"
                     "fact(5) + fact(3)"),
              126);
    EXPECT_EQ(number("int fib(int n) { int a = n - 1; int b = n - 2; if (n < 2) return n;\n"
                     "  return fib(a) + fib(b); }\nfib(10)"),
              55);
    EXPECT_EQ(
        number("double scale(double x, double k) { return x * k; }\nscale(3, 4) - scale(1, 2)"),
        10);
    // "(void)" declares no arguments, as "()" does.
    EXPECT_EQ(
        number("int four(void) { return 4; }\nint five() { return 5; }\nfour() * 10 + five()"), 45);
}

TEST_F(Compile, SwitchAndGotoAreRefused) {
    {
        MessageCapture m;
        EXPECT_NE(run("int x = 1; switch (x) { case 1: x = 2; }"), 0);
        EXPECT_NE(m.text().find("switch statements are not supported"), std::string::npos)
            << m.text();
    }
    {
        MessageCapture m;
        EXPECT_NE(run("int x = 1; again: x++; if (x < 3) goto again;"), 0);
        EXPECT_NE(m.text().find("goto statements are not supported"), std::string::npos)
            << m.text();
    }
}

TEST_F(Compile, CFunctionsOfEveryKind) {
    EXPECT_EQ(number("cpMix(1, 2.5, 3.25, 4, \"A\")"), 10000 + 250 + 3.25 + 0.04 + 65);
    EXPECT_EQ(number("cpHalf(5)"), 2.5);
    EXPECT_EQ(number("cpWide(1048576) / 1048576"), 4096);
    EXPECT_EQ(number("cpChar(300)"), 44);
    EXPECT_EQ(number("cpSum(3, 10, 20, 30)"), 60);
    EXPECT_EQ(run("cpText(2)", ZuiToken::String), 0) << messages.text();
    EXPECT_STREQ(value.n, "two");
    EXPECT_EQ(run("stringf(\"%d-%s\", 7, cpText(1))", ZuiToken::String), 0) << messages.text();
    EXPECT_STREQ(value.n, "7-one");
}

TEST_F(Compile, NodesMadeByACreatorAreNamedAndConnected) {
    // A plug type for the creator's result, as a plug-in registers one.
    scope->defType(ZuiName("intplug"), ZuiType::getType(ZuiToken::Int).plugOf());
    ZuiValue v;
    ZuiCmplr cmplr;
    ASSERT_EQ(cmplr.execute(scope, ZuiType::null, v,
                            ZuiName("extern intplug cpCreate(int value);\n"
                                    "int k = 3;\n"
                                    "first = cpCreate(k * 2);\n"
                                    "cpCreate(4);\n"),
                            ZuiName("t")),
              0)
        << messages.text();
    // The node assigned to a variable is named after it; the other keeps its own name. The
    // plug argument is the text of its expression with the script's variables in it.
    ZuiNode* first = ZuiNode::getRoot()->getChild(ZuiName("first"));
    ZuiNode* other = ZuiNode::getRoot()->getChild(ZuiName("Created"));
    ASSERT_TRUE(first && other) << messages.text();
    EXPECT_EQ(first->getPlug(ZuiName("gain"))->asInt(), 6);
    EXPECT_EQ(other->getPlug(ZuiName("gain"))->asInt(), 4);
    // Nodes are found by name by later texts: a plug assigned an expression that reads
    // another node's plug follows it.
    ASSERT_EQ(cmplr.execute(scope, ZuiType::null, v, ZuiName("Created.gain = first.gain * 2;\n"),
                            ZuiName("t2")),
              0)
        << messages.text();
    EXPECT_EQ(other->getPlug(ZuiName("gain"))->asInt(), 12);
    first->getPlug(ZuiName("gain"))->set(10);
    EXPECT_EQ(other->getPlug(ZuiName("gain"))->asInt(), 20);
    delete first;
    delete other;
}

} // namespace

TEST_F(Compile, AFunctionWhoseBodyFailedIsReportedAtEveryLaterCall) {
    // The definition alone compiles; the first call finds the fault in the body; every later
    // call, in any text, reports the function instead of running the faulty body.
    ZuiCmplr cmplr;
    ZuiValue v;
    auto exec = [&](const char* text, const char* name) {
        return cmplr.execute(scope, ZuiType::null, v, ZuiName(text), ZuiName(name));
    };
    MessageCapture m;
    EXPECT_EQ(exec("int broken(int x) { return nosuch + x; }", "def"), 0) << m.text();
    EXPECT_EQ(exec("broken(1);", "first"), 1);
    EXPECT_NE(m.text().find("error: def, line 1: unknown variable nosuch"), std::string::npos)
        << m.text();
    for (const char* name : {"second", "third"}) {
        MessageCapture later;
        EXPECT_EQ(exec("broken(2);", name), 1) << name;
        EXPECT_EQ(later.text().find(std::string("error: ") + name +
                                    ", line 1: function broken failed to compile"),
                  0u)
            << later.text();
    }
}
