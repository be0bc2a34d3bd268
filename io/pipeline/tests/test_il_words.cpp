// Tests of building operator trees from XL: a command word made from an XL function calls
// it with the tree's chain end as image input, and a call made with a tree as default object
// moves the tree's chain end and lends the function's variables to the operators it adds.
#include "ILtree.h"
#include "LKfx.h"
#include "XLexpr.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Seen {
    ILtree* tree = nullptr;
    std::string input, text;
    float amount = 0;
    XLsymb* lsymb = nullptr;
    ILtestop* made = nullptr;
} seen;

// A native image function: appends an operator to the tree it is called on and answers its
// label. Arguments: result, the tree, the input label, then a number or a text.
void build(void* args, int, const void* data) {
    void** a = static_cast<void**>(args);
    seen.tree = static_cast<ILtree*>(*static_cast<void**>(a[1]));
    seen.input = *static_cast<char**>(a[2]);
    if (data)
        seen.text = *static_cast<char**>(a[3]);
    else
        seen.amount = *static_cast<float*>(a[3]);
    seen.lsymb = seen.tree->lsymb;
    seen.made = new ILtestop;
    seen.tree->append(seen.made);
    *static_cast<char**>(a[0]) = strdup(seen.tree->tmplabel(seen.made));
}

class ILwords : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        XLsymb* g = XLsymb::globalscope();
        g->deffunc("softblur", "If", 6, 2, build, nullptr, nullptr, nullptr);
        static const int textual = 1;
        g->deffunc("caption", "Is", 6, 2, build, nullptr, nullptr, &textual);
    }
};

TEST_F(ILwords, MacroCallsItsFunctionOnTheChainEnd) {
    const char* names[] = {"in", "amount"};
    LKmacro word("SoftBlur", names, "If", 1, "\"blur it\"");
    EXPECT_STREQ(word.name(), "softblur");
    EXPECT_EQ(word.nbarg(), 1);
    EXPECT_STREQ(word.help(), "<amount> blur it");

    ILtree tree;
    const char* argv[] = {"softblur", "2 + 3", nullptr};
    EXPECT_EQ(word.build(&tree, argv), 0);
    EXPECT_EQ(seen.tree, &tree);
    EXPECT_EQ(seen.input, "__input__");
    EXPECT_EQ(seen.amount, 5.0f);
    ILfx* first = seen.made;
    EXPECT_EQ(tree.chainend, first);
    // With a chain end, the input is a temporary label of it.
    argv[1] = "7";
    EXPECT_EQ(word.build(&tree, argv), 0);
    EXPECT_EQ(seen.input[0], '$');
    EXPECT_EQ(tree.getlabel(seen.input.c_str()), first);
    EXPECT_EQ(tree.scope.object, nullptr);

    StderrCapture capture;
    argv[1] = "2 +";
    EXPECT_EQ(word.build(&tree, argv), -1);
}

TEST_F(ILwords, TextArgumentsArriveUnchanged) {
    const char* names[] = {"in", "words"};
    LKmacro word("caption", names, "Is", 1, nullptr);
    ILtree tree;
    const char* tricky = "say \"hi\"); quit(\\";
    const char* argv[] = {"caption", tricky, nullptr};
    ASSERT_EQ(word.build(&tree, argv), 0);
    EXPECT_EQ(seen.text, tricky);
}

TEST_F(ILwords, FunctionCallsMoveTheChainEnd) {
    ILtree tree;
    auto* src = new ILtestsource(8, 8, 1);
    tree.append(src);
    XLexpr def;
    ASSERT_EQ(def.compile("image wrap(image in, float k) { return softblur(in, k * 2); } 0",
                          &tree.scope, 0, 0),
              0);
    tree.scope.object = &tree;
    XLexpr call;
    ASSERT_EQ(call.compile("wrap(stoi(\"__input__\"), 4)", &tree.scope, 0, 0), 0);
    call.eval();
    EXPECT_EQ(seen.amount, 8.0f);
    // The operators the function added took its variables; the tree has its own back.
    ASSERT_NE(seen.lsymb, nullptr);
    EXPECT_EQ(seen.lsymb->get("k", 0, nullptr), 4.0f);
    EXPECT_EQ(tree.lsymb, nullptr);
    EXPECT_EQ(tree.chainend, seen.made);
    EXPECT_EQ(seen.made->chainprev, src);
    tree.scope.object = nullptr;
}

TEST_F(ILwords, OtherDefaultObjectsAreNoTrees) {
    XLsymb scope;
    int object = 0;
    XLexpr def;
    ASSERT_EQ(def.compile("float twice(float x) { return x * 2; } 0", &scope, 0, 0), 0);
    scope.object = &object;
    XLexpr call;
    ASSERT_EQ(call.compile("twice(3)", &scope, 0, 0), 0);
    EXPECT_EQ(call.eval(), 6.0f);
    EXPECT_EQ(object, 0);
}

} // namespace
