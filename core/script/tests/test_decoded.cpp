// The decoded form of a compiled list against the tree walk: every text runs both ways, for
// several inputs, and must give the same value, the same final state, the same messages,
// the same side effects and the same stack depth. Rows cover arithmetic, branches, loops,
// script and C calls (the direct calls of the common signatures and the general bridge),
// plug reads, null references and codes the interpreter does not perform.
#include "ZuiEval.h"
#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiUCode.h"
#include "capture.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

extern "C" float zd_half(float x) {
    return x * 0.5f;
}

extern "C" float zd_less(float a, float b) {
    return a - 2.0f * b;
}

extern "C" double zd_mix(int k, float a, double b) {
    return double(k) * 100.0 + double(a) * 10.0 + b;
}

namespace {

typedef ZuiToken K;

ZuiToken nameTok(const char* name) {
    return ZuiToken(K::Identifier, ZuiSrc(), ZuiName(name));
}

const char* kShared = "float sq(float v) { return v * v; }\n"
                      "int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }\n"
                      "extern float zd_half(float x);\n"
                      "extern float zd_less(float a, float b);\n"
                      "extern double zd_mix(int k, float a, double b);\n";

struct Outcome {
    uint64_t bits;
    int state;
    std::string messages;
    int depth;
};

// One run of the list from a stack already three slots deep, with the C counter reset.
Outcome runOnce(ZuiExpr* list, const ZuiExpr::Decoded* code, int& counter) {
    counter = 0;
    ZuiExpr::Stack stack;
    stack.depth = 3;
    MessageCapture capture;
    ZuiExpr::ZuiExContext context;
    ZuiValue v = list->completeEval(&stack, context, code);
    return Outcome{v.bits, context.state, capture.text(), stack.depth};
}

class Decoded : public ::testing::Test {
protected:
    void SetUp() override {
        shared.reset(new ZuiScope(ZuiScope::getGlobal(), 0));
        definitions.reset(new ZuiEval(shared.get(), -1));
        definitions->setSource(ZuiName(kShared), ZuiName("shared"));
        ASSERT_EQ(definitions->compile(), 0);
        vars.reset(new ZuiScope(shared.get(), 0));
        vars->defExternVar(nameTok("x"), T(K::Float), &x);
        vars->defExternVar(nameTok("k"), T(K::Int), &k);
        vars->defExternVar(nameTok("counter"), T(K::Int), &counter);
    }
    void TearDown() override {
        vars.reset();
        definitions.reset();
        shared.reset();
    }

    // Compiles the text, decodes it (expecting a decoded form or not) and compares both
    // ways of running it for each input; answers all the messages of the walked runs.
    std::string compare(const char* text, bool decodes, void (*alter)(ZuiExpr*) = nullptr) {
        std::string messages;
        ZuiEval e(vars.get(), 0);
        e.setSource(ZuiName(text), ZuiName("t"));
        {
            MessageCapture capture;
            EXPECT_EQ(e.compile(), 0) << text << "\n" << capture.text();
        }
        ZuiExpr* list = e.getCompiler()->getStatements();
        EXPECT_NE(list, nullptr) << text;
        if (!list) return messages;
        if (alter) alter(list);
        ZuiExpr::Decoded* code = list->decode();
        EXPECT_EQ(code != nullptr, decodes) << text;
        const float xs[] = {0.0f, 0.5f, 2.0f, 7.25f};
        for (float input : xs) {
            for (int kk : {0, 3}) {
                x = input;
                k = kk;
                Outcome walked = runOnce(list, nullptr, counter);
                int walkedCounter = counter;
                messages += walked.messages;
                x = input;
                k = kk;
                Outcome decoded = runOnce(list, code, counter);
                EXPECT_EQ(decoded.bits, walked.bits) << text << " x=" << input << " k=" << kk;
                EXPECT_EQ(decoded.state, walked.state) << text << " x=" << input;
                EXPECT_EQ(decoded.messages, walked.messages) << text << " x=" << input;
                EXPECT_EQ(decoded.depth, walked.depth) << text << " x=" << input;
                EXPECT_EQ(decoded.depth, 3) << text;
                EXPECT_EQ(counter, walkedCounter) << text << " x=" << input;
            }
        }
        ZuiExpr::release(code);
        return messages;
    }

    float x = 0;
    int k = 0;
    int counter = 0;
    std::unique_ptr<ZuiScope> shared;
    std::unique_ptr<ZuiEval> definitions;
    std::unique_ptr<ZuiScope> vars;
};

TEST_F(Decoded, RunsLikeTheWalk) {
    struct Case {
        const char* text;
        bool decodes;
    } cases[] = {
        // Arithmetic, conversions and the direct C calls.
        {"x*0.5+sin(x)", true},
        {"(k * 7 - 3) % 5 + k / 2", true},
        {"pow(x, 3.) - atan2(x, 2.)", true},
        {"zd_half(x) + zd_less(x, 3)", true},
        {"zd_mix(k, x, 0.125)", true},
        // Branches: conditionals and the short-circuit operators.
        {"x > 1 ? x * 2 : x - 1", true},
        {"(x > 1 && k > 1) + 2 * (x < 1 || k == 0)", true},
        {"float r; if (x > 1) r = 1; else if (k) r = 2; else r = 3; r", true},
        // Loops, with their side effects counted.
        {"int i; int s; s = 0; for (i = 0; i < k * 4; i++) { s = s + i; counter++; } s", true},
        {"int i; i = 0; while (i < 10 && i != k) { i++; counter++; } i", true},
        {"int i; i = 5; do { i--; counter = counter + 2; } while (i > k); i", true},
        // Script functions, run by the walk from the decoded list.
        {"sq(x) + fact(k + 2)", true},
        // Texts and string building through the general C bridge.
        {"stringf(\"%d:%g\", k, x)", true},
        // A null reference fails as the walk does.
        {"int *p; p = 0; k > 0 ? *p : 4", true},
    };
    for (const Case& c : cases) {
        std::string messages = compare(c.text, c.decodes);
        bool fails = strstr(c.text, "*p") != nullptr;
        EXPECT_EQ(messages.find("null pointer") != std::string::npos, fails) << c.text;
    }
}

TEST_F(Decoded, CodesThatAreNotPerformedReportTheSame) {
    // The sum at the end of the list given an illegal code, one without an operation, and
    // codes out of the table's range.
    const int codes[] = {ZuiU::code(ZuiU::Bra, ZuiU::F), ZuiU::code(21, 0),
                         ZuiU::code(ZuiU::Add, ZuiU::None), ZuiU::maxCode + 1, 100000};
    for (int code : codes) {
        static int changed;
        changed = code;
        std::string messages = compare("float y; y = x + 1; y * 2 + k", true, [](ZuiExpr* list) {
            ZuiExpr* last = list->getLast();
            last->ucode = changed;
        });
        EXPECT_NE(messages.find("ucode (" + std::to_string(code) + ")"), std::string::npos)
            << messages;
    }
}

TEST_F(Decoded, PlugReadsRunLikeTheWalk) {
    ZuiNode* n = new ZuiNode;
    n->setName(ZuiName("decodedPlugs"), 1);
    ZuiPlug* t = n->addPlug(ZuiName("t"), ZuiPlug::FloatType, ZuiPlug::Input);
    ZuiPlug* u = n->addPlug(ZuiName("u"), ZuiPlug::IntType, ZuiPlug::Input);
    t->setFlag(ZuiPlug::NoFold, 1);
    u->setFlag(ZuiPlug::NoFold, 1);
    t->set(ZuiName("u * 10 + 0.5"));
    u->set(4);
    ZuiScope scope(n->getScope(), 0);
    ZuiEval e(&scope, 0);
    e.setSource(ZuiName("t > 40 ? t + u : -t"), ZuiName("p"));
    ASSERT_EQ(e.compile(), 0);
    ZuiExpr* list = e.getCompiler()->getStatements();
    ZuiExpr::Decoded* code = list->decode();
    ASSERT_NE(code, nullptr);
    int unused = 0;
    for (int value : {3, 4, 5}) {
        u->set(value);
        Outcome walked = runOnce(list, nullptr, unused);
        Outcome decoded = runOnce(list, code, unused);
        EXPECT_EQ(decoded.bits, walked.bits) << value;
        EXPECT_EQ(decoded.messages, walked.messages) << value;
        EXPECT_EQ(decoded.depth, walked.depth) << value;
    }
    // Through the context, which runs the decoded form.
    u->set(5);
    ZuiValue v;
    ASSERT_EQ(e.eval(v), 0);
    EXPECT_EQ(v.f, 55.5f);
    ZuiExpr::release(code);

    // A time shift needs the walk: its list is not decoded, and the context walks it.
    ZuiEval shifted(&scope, 0);
    shifted.setSource(ZuiName("u + (t @@ 3)"), ZuiName("s"));
    ASSERT_EQ(shifted.compile(), 0);
    ZuiExpr* shiftedList = shifted.getCompiler()->getStatements();
    EXPECT_EQ(shiftedList->decode(), nullptr);
    Outcome walked = runOnce(shiftedList, nullptr, unused);
    ASSERT_EQ(shifted.eval(v), 0);
    EXPECT_EQ(v.bits, walked.bits);
    EXPECT_EQ(v.f, 55.5f);
    delete n;
}

TEST_F(Decoded, ADecodedFormIsOnlyRunForItsOwnList) {
    ZuiEval a(vars.get(), 0);
    a.setSource(ZuiName("x + 1"), ZuiName("a"));
    ZuiEval b(vars.get(), 0);
    b.setSource(ZuiName("x * 3"), ZuiName("b"));
    ASSERT_EQ(a.compile(), 0);
    ASSERT_EQ(b.compile(), 0);
    ZuiExpr::Decoded* code = a.getCompiler()->getStatements()->decode();
    ASSERT_NE(code, nullptr);
    x = 2;
    int unused = 0;
    // Handed another list, the form is not run: the list is walked.
    Outcome o = runOnce(b.getCompiler()->getStatements(), code, unused);
    ZuiValue v;
    v.bits = o.bits;
    EXPECT_EQ(v.f, 6.0f);
    ZuiExpr::release(code);
}

} // namespace
