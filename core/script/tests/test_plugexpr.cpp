// Plug expressions compiled by the script compiler: a number, the name of a sibling plug
// (which becomes a connection), string expressions and their type check, reads at a given
// frame, and texts that fail once without repeating their messages.
#include "ZuiCmplr.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiSys.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

typedef ZuiPlug P;

class PlugExpr : public ::testing::Test {
protected:
    PlugExpr() : node(new ZuiNode) { node->setName(ZuiName("N"), 1); }
    ~PlugExpr() override { delete node; }
    ZuiPlug* add(const char* name, ZuiId type) {
        return node->addPlug(ZuiName(name), type, ZuiPlug::Input);
    }
    ZuiNode* node;
};

TEST_F(PlugExpr, ANumberFoldsIntoAValue) {
    ZuiPlug* f = add("f", P::FloatType);
    f->set(" 5 ");
    EXPECT_TRUE(f->isExpression());
    EXPECT_EQ(f->asFloat(), 5.0f);
    EXPECT_FALSE(f->isExpression());
    EXPECT_EQ(f->asExpr(), ZuiName("5"));
    ZuiPlug* i = add("i", P::IntType);
    i->set(ZuiName("2 * 3 + 0.5"));
    EXPECT_EQ(i->asInt(), 6);
}

TEST_F(PlugExpr, ASiblingsNameConnectsUntilANumberIsWritten) {
    ZuiPlug* a = add("a", P::FloatType);
    ZuiPlug* b = add("b", P::FloatType);
    a->set(2.5f);
    b->set(ZuiName("a"));
    EXPECT_EQ(b->asFloat(), 2.5f);
    EXPECT_EQ(b->getInput(), a) << "connected on the first read";
    EXPECT_TRUE(b->getFlag(P::Reference));
    a->set(4.0f);
    EXPECT_EQ(b->asFloat(), 4.0f);
    b->set(1.0f);
    EXPECT_EQ(b->getInput(), nullptr) << "a number disconnects it";
    EXPECT_EQ(b->asFloat(), 1.0f);
    // An expression over a sibling follows it without becoming a connection.
    ZuiPlug* c = add("c", P::FloatType);
    c->set(ZuiName("a * 2"));
    EXPECT_EQ(c->asFloat(), 8.0f);
    a->set(1.0f);
    EXPECT_EQ(c->asFloat(), 2.0f);
    EXPECT_EQ(c->getInput(), nullptr);
}

TEST_F(PlugExpr, StringExpressions) {
    ZuiPlug* s = add("s", P::StringType);
    s->set(ZuiName(":stringf(\"%d\",3)"));
    EXPECT_EQ(s->asString(), ZuiName("3"));
    MessageCapture m;
    ZuiPlug* t = add("t", P::StringType);
    t->set(ZuiName(":1+2"));
    EXPECT_EQ(t->asString(), ZuiName::nullName);
    EXPECT_TRUE(t->hasError());
    EXPECT_NE(m.text().find("error: N.t, line 1: expression doesn't evaluate to a string"),
              std::string::npos)
        << m.text();
}

TEST_F(PlugExpr, ReadAtAFrame) {
    ZuiPlug* time = add("time", P::FloatType);
    ZuiPlug* x = add("x", P::FloatType);
    ZuiPlug* y = add("y", P::FloatType);
    time->set(1.0f);
    x->set(ZuiName("time * 3"));
    y->set(ZuiName("x@@10"));
    EXPECT_EQ(y->asFloat(), 30.0f) << "x read at frame 10";
    EXPECT_EQ(x->asFloat(), 3.0f) << "x at its own time";
}

TEST_F(PlugExpr, ASyntaxErrorFailsOnceUntilTheTextChanges) {
    ZuiPlug* f = add("f", P::FloatType);
    MessageCapture m;
    f->set(ZuiName("1 +* 2"));
    EXPECT_EQ(f->asFloat(), 0.0f);
    EXPECT_TRUE(f->hasError());
    std::string first = m.text();
    EXPECT_NE(first.find("error: N.f, line 1"), std::string::npos) << first;
    f->unset();
    f->asFloat();
    f->unset();
    f->asFloat();
    EXPECT_EQ(m.text(), first) << "the messages are not repeated";
    f->set(ZuiName("1 + 2"));
    EXPECT_EQ(f->asFloat(), 3.0f);
    EXPECT_FALSE(f->hasError());
}

TEST_F(PlugExpr, APlugCannotReadItself) {
    ZuiPlug* f = add("f", P::FloatType);
    MessageCapture m;
    f->set(ZuiName("f + 1"));
    f->asFloat();
    EXPECT_TRUE(f->hasError());
    EXPECT_NE(m.text().find("can not reference itself"), std::string::npos) << m.text();
}

// A labelled statement gives the value of the statement it labels, converted to the plug's
// type (the conversion once read past the evaluation stack).
TEST_F(PlugExpr, ALabelledStatementGivesItsStatementsValue) {
    struct Case {
        ZuiId type;
        const char* text;
        double value;
    } cases[] = {
        {P::FloatType, "scripfm4imU:2", 2.0}, {P::FloatType, "a:2.5", 2.5},
        {P::FloatType, "a: b: 1.5", 1.5},     {P::FloatType, "a: 2; 3.5", 3.5},
        {P::IntType, "a:2.5", 2.0},           {P::IntType, "a:7", 7.0},
        {P::DoubleType, "a:3", 3.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZuiPlug* u = add(("u" + std::to_string(n++)).c_str(), c.type);
        u->set(ZuiName(c.text));
        EXPECT_EQ(u->asDouble(), c.value);
        EXPECT_FALSE(u->hasError());
    }
}

// A declaration without an initial value has no value to give: a plug whose text uses one as
// a value is refused with a message and reads 0 (it once read below the evaluation stack).
// Nor has an operator that the language has a token for and no rule.
TEST_F(PlugExpr, AnOperandWithoutAValueGivesNone) {
    const char* texts[] = {"w0 = short", "w1 = short x", "2 * int", "1 ? short : 2", "float y;",
                           // A type alone before ";" declares nothing.
                           "w5 = short;", "w6 = 2 * int;",
                           // A declaration is no target: it leaves its value, no address.
                           "w7 = short w8 = w9 = -0",
                           // Nor has an operator without a rule.
                           "w2 = t.*b", "w3 = t->*b", "w4 = alignof(t)"};
    int n = 0;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        MessageCapture m;
        ZuiPlug* d = add(("d" + std::to_string(n++)).c_str(), P::FloatType);
        d->set(ZuiName(text));
        EXPECT_EQ(d->asDouble(), 0.0);
        EXPECT_NE(m.text().find("error:"), std::string::npos) << m.text();
    }
    ZuiPlug* v = add("v", P::FloatType);
    v->set(ZuiName("v0 = float y = 2.5"));
    EXPECT_EQ(v->asDouble(), 2.5);
}

} // namespace
