// Evaluation contexts: a text compiled once in a scope and evaluated many times, with C
// variables bound into the scope, a wanted result type, evaluation at a given time, and
// texts that fail without repeating their messages.
#include "ZuiCmplr.h"
#include "ZuiEval.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "capture.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

typedef ZuiToken K;

TEST(Eval, CompilesOnceAndEvaluatesManyTimes) {
    // The C variable is bound into a scope around the context's own, which each new text
    // clears.
    float x = 0;
    ZuiScope vars(ZuiScope::getGlobal(), 0);
    vars.defExternVar(ZuiToken(K::Identifier, ZuiSrc(), ZuiName("x")), T(K::Float), &x);
    ZuiEval e(&vars, 0);
    e.setType(T(K::Float));
    e.setSource(ZuiName("x*0.5+sin(x)"), ZuiName("e"));
    ZuiValue v;
    for (int i = 0; i < 100; i++) {
        x = float(i) * 0.1f;
        ASSERT_EQ(e.eval(v), 0);
        EXPECT_NEAR(v.f, x * 0.5 + std::sin(double(x)), 1e-6);
    }
    ZuiCmplr* compiler = e.getCompiler();
    ZuiExpr* tree = compiler->getStatements();
    // The same text again keeps what was compiled; another text compiles anew.
    e.setSource(ZuiName("x*0.5+sin(x)"), ZuiName("e"));
    ASSERT_EQ(e.eval(v), 0);
    EXPECT_EQ(compiler->getStatements(), tree);
    e.setSource(ZuiName("x*3"), ZuiName("e"));
    EXPECT_FALSE(e.isCompiled());
    x = 2;
    ASSERT_EQ(e.eval(v), 0);
    EXPECT_EQ(v.f, 6.0f);
    EXPECT_EQ(e.getType(), T(K::Float));
}

TEST(Eval, TheWantedTypeConvertsTheResult) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"1./2", 0.5f},
        {"1/2", 0.5f}, // two integer literals divide as doubles
        {"int one = 1; one/2", 0.0f},
        {"7", 7.0f},
    };
    for (const Case& c : cases) {
        ZuiEval e(nullptr, 0);
        e.setType(T(K::Float));
        e.setSource(ZuiName(c.text), ZuiName("e"));
        ZuiValue v;
        ASSERT_EQ(e.eval(v), 0) << c.text;
        EXPECT_EQ(v.f, c.value) << c.text;
    }
    // Without a wanted type the result keeps the text's own type.
    ZuiEval e(nullptr, 0);
    e.setSource(ZuiName("2.5"), ZuiName("e"));
    EXPECT_EQ(e.getType(), T(K::Double));
}

TEST(Eval, ATextThatFailsFailsOnceWithItsMessages) {
    ZuiEval e(nullptr, 0);
    e.setType(T(K::Float));
    MessageCapture m;
    e.setSource(ZuiName("1 +* 2"), ZuiName("bad"));
    ZuiValue v;
    v.i = 5;
    EXPECT_EQ(e.eval(v), -1);
    std::string first = m.text();
    EXPECT_NE(first.find("error: bad, line 1"), std::string::npos) << first;
    EXPECT_EQ(e.eval(v), -1);
    EXPECT_EQ(e.eval(v), -1);
    EXPECT_EQ(m.text(), first) << "no message repeated";
    EXPECT_EQ(v.i, 5) << "the value is left alone";
    // A new text compiles again.
    e.setSource(ZuiName("4"), ZuiName("good"));
    EXPECT_EQ(e.eval(v), 0);
    EXPECT_EQ(v.f, 4.0f);
}

TEST(Eval, EvaluatesAtAGivenTime) {
    // A plug of a node read at the time of the evaluation: its expression runs at that time.
    ZuiNode* n = new ZuiNode;
    n->setName(ZuiName("timed"), 1);
    ZuiPlug* t = n->addPlug(ZuiName("t"), ZuiPlug::FloatType, ZuiPlug::Input);
    ZuiPlug* time = n->addPlug(ZuiName("time"), ZuiPlug::FloatType, ZuiPlug::Input);
    time->set(1.0f);
    t->setFlag(ZuiPlug::NoFold, 1);
    t->set(ZuiName("time * 10"));
    ZuiEval e(n->getScope(), 0);
    e.setType(T(K::Float));
    e.setSource(ZuiName("t + 1"), ZuiName("e"));
    ZuiValue v;
    ASSERT_EQ(e.eval(v), 0);
    EXPECT_EQ(v.f, 11.0f);
    // At frame 5 the time plug reads 5, and t's expression runs at that frame.
    ASSERT_EQ(e.eval(v, 5.0f), 0);
    EXPECT_EQ(v.f, 51.0f);
    EXPECT_EQ(t->asFloat(), 10.0f) << "the plug keeps its own value";
    delete n;
}

} // namespace
