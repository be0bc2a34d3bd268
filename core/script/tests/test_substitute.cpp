// Value substitution: what a script gives a plug is kept as the text of its expression, with
// the script's own variables replaced, when the statement runs, by the text of their values;
// names of plugs, nodes and members stay, names that are no variable here stay (the plug
// resolves them in its node's scope), and the text reads back exactly as it was written.
// The text each case yields is shown with every spliced value as the variable's name in
// braces.
#include "graph_fixtures.h"
#include "semantic_check.h"

#include <gtest/gtest.h>

namespace {

using K = ZuiToken;

// A node whose scope the scripts run in: its plugs are found by name.
class Substitution : public ::testing::Test {
protected:
    void SetUp() override {
        n = new TestNode;
        n->setName("N");
        n->add("size", ZuiPlug::FloatType);
        n->add("label", ZuiPlug::StringType);
        n->add("a", ZuiPlug::FloatType);
        n->add("width", ZuiPlug::IntType);
    }
    void TearDown() override { delete n; }
    // The text a script's last assignment gives its plug.
    std::string assigned(const std::string& text, std::string* messages = nullptr) {
        Checked c(text, Nested{n->getScope()});
        if (messages) *messages = c.text();
        EXPECT_EQ(c.result, 0) << text << "\n" << c.text();
        ZuiExpr* last = c.last();
        if (!last || last->id != K::Assign) return "?";
        EXPECT_TRUE(last->right->type.isString()) << text;
        return substituted(last->right);
    }
    TestNode* n;
};

TEST_F(Substitution, VariablesAreSplicedNamesStay) {
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {"float x = 3; size = 2*x", "2*{x}"},
        // A string plug's expression starts with ": ".
        {"string s = \"v\"; label = s", ": {s}"},
        {"string s = \"v\"; label = s + \"!\"", ": {s} + \"!\""},
        // Plugs of the node, and names that are nothing here, stay as they are.
        {"float x = 1; float y = 2; size = a*x+y", "a*{x}+{y}"},
        {"float x = 1; size = gain*x", "gain*{x}"},
        {"size = a * 2", "a * 2"},
        // Members and callees are names; an index that is a variable is a value.
        {"int i = 2; float vals[3]; size = this.width * vals[i]", "this.width * vals[{i}]"},
        {"float x = 2; size = sin(x) + x", "sin({x}) + {x}"},
        // A name used twice is spliced twice; the text keeps its lines.
        {"float x = 1;\nsize = x +\n    x", "{x} +\n    {x}"},
        // The inside of a double-brace block, without the braces.
        {"float x = 4; size = {{ 2*x }}", "2*{x}"},
        // An environment text is read when the plug compiles its own text.
        {"string HOME = \"h\"; label = $HOME", ": $HOME"},
        // Quotes and backslashes read back the same.
        {"float x = 1; size = strlen(\"a\\\"b\\\\n\") * x", "strlen(\"a\\\"b\\\\n\") * {x}"},
    };
    for (const auto& k : cases) EXPECT_EQ(assigned(k.text), k.value) << k.text;
}

TEST_F(Substitution, TheTextIsConcatenatedFromItsPieces) {
    Checked c("float x = 3; size = 2*x", Nested{n->getScope()});
    ASSERT_EQ(c.result, 0) << c.text();
    EXPECT_EQ(c.lastForm(),
              "=<const float curve>[size<const float curve> +<const char[3]>[\"2*\"<const char[3]> "
              "str<const char *>[_ x<float>]]]");
    // The value's name is where it was written; the pieces of text where they were.
    ZuiExpr* join = c.last()->right;
    ZuiExpr* x = join->right->right;
    EXPECT_EQ(x->src.line, 1u);
    EXPECT_EQ(x->src.column, 23u);
    EXPECT_EQ(join->left->src.column, 21u);
    EXPECT_EQ(x->symbol, c.variable("x"));
    // Text after a value is joined after it; the next value is looked for in that rest.
    Checked d("float x = 1; float y = 2; size = a*x+y", Nested{n->getScope()});
    EXPECT_EQ(typedNode(d.last()->right),
              "+<const char[3]>[+<const char[3]>[\"a*\"<const char[3]> str<const char *>[_ "
              "x<float>]] +<const char[2]>[\"+\"<const char[2]> str<const char *>[_ y<float>]]]");
    // Without any variable the value is one text.
    Checked e("size = 2 * 3", Nested{n->getScope()});
    EXPECT_EQ(e.lastForm(),
              "=<const float curve>[size<const float curve> \"2 * 3\"<const char[6]>]");
    // For a string plug the prefix and the value are joined once.
    Checked f("string s = \"v\"; label = s", Nested{n->getScope()});
    EXPECT_EQ(typedNode(f.last()->right),
              "+<const char[3]>[\": \"<const char[3]> str<const char *>[_ s<const char *>]]");
}

TEST_F(Substitution, PlugVariablesAndTopLevelReturnsKeepTexts) {
    // The initial value of a plug variable.
    Checked c("float y = 1; curve float cv = y*2;", Nested{n->getScope()});
    ASSERT_EQ(c.result, 0) << c.text();
    ZuiExpr* declarator = c.last()->right;
    EXPECT_EQ(substituted(declarator->right->right), "{y}*2");
    // A value returned by top-level code.
    Checked r("float x = 2; return x + 1;", Nested{n->getScope()});
    ASSERT_EQ(r.result, 0) << r.text();
    EXPECT_EQ(substituted(r.last()->right), "{x} + 1");
    EXPECT_TRUE(r.last()->type.isString());
    // The value was checked first: what the check hung over it is not part of its text.
    Checked p("return a * width;", Nested{n->getScope()});
    ASSERT_EQ(p.result, 0) << p.text();
    EXPECT_EQ(substituted(p.last()->right), "a * width");
}

TEST_F(Substitution, UnknownNamesInAPlugsTextAreNotFaults) {
    // The plug compiles the text in its own scope: here nothing is reported.
    std::string messages;
    EXPECT_EQ(assigned("size = nosuch * 2", &messages), "nosuch * 2");
    EXPECT_EQ(messages, "");
}

TEST_F(Substitution, ThePlugReadsBackTheValuesSplicedIn) {
    // Run: the plug receives the text with the values written so that they read back the
    // same, a negative number after a minus included, and a text with quotes in it.
    ZuiScope* scope = new ZuiScope(n->getScope(), 0);
    {
        MessageCapture messages;
        ZuiCmplr c;
        ZuiValue v;
        EXPECT_EQ(c.execute(scope, ZuiType::null, v,
                            SN("float x = -3; size = 2-x; string s = \"a\\\"b\\\\\"; "
                               "label = s"),
                            SN("t")),
                  0)
            << messages.text();
    }
    ZuiPlug* size = n->getPlug("size");
    EXPECT_EQ(std::string(size->asExpr().text()), "2-(-3.000000)");
    EXPECT_EQ(size->asFloat(), 5.0f);
    ZuiPlug* label = n->getPlug("label");
    EXPECT_EQ(std::string(label->asString().text()), "a\"b\\");
    delete scope;
}

} // namespace
