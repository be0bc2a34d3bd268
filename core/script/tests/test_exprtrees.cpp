// Expression trees: reference-counted lifetime, deep copies, walks in source order, the
// source text of an expression (read from its source, or rebuilt when the source is gone),
// call signatures, plug conversion and the parse listing. Deep trees (a comma chain of a
// thousand keys is a thousand levels deep) must cost no call stack.
#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "ZuiUCode.h"
#include "capture.h"
#include "tree_form.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using K = ZuiToken;

ZuiExpr* node(ZuiId id, const std::string& text, unsigned line = 0, unsigned column = 0,
              const char* file = "t") {
    return new ZuiExpr(ZuiToken(id, line ? ZuiSrc(N(file), line, column) : ZuiSrc(), N(text)));
}

ZuiExpr* op(ZuiId id, const std::string& text, ZuiExpr* l, ZuiExpr* r) {
    ZuiExpr* e = node(id, text);
    e->left = l;
    e->right = r;
    return e;
}

// A compiler holding a parsed text, with a scope of its own.
struct Parsed {
    std::unique_ptr<ZuiScope> scope{new ZuiScope(nullptr, 0)};
    ZuiCmplr compiler;
    explicit Parsed(const std::string& text, const char* name = "t") {
        compiler.setSource(N(text), N(name));
        EXPECT_EQ(compiler.parse(scope.get(), nullptr), 0) << text;
    }
    ZuiExpr* list() const { return compiler.getStatements(); }
};

TEST(ExprTrees, ReferencesKeepANodeAlive) {
    unsigned before = ZuiExpr::nAlloc();
    ZuiExpr* e = node(K::Identifier, "a");
    e->ref();
    EXPECT_EQ(e->getRefs(), 1u);
    e->unref();
    EXPECT_EQ(ZuiExpr::nAlloc(), before + 1);
    EXPECT_EQ(e->getRefs(), 0u);
    e->unref();
    EXPECT_EQ(ZuiExpr::nAlloc(), before);
}

TEST(ExprTrees, ReleasingATreeFreesWhatNoOneElseHolds) {
    unsigned before = ZuiExpr::nAlloc();
    // (a + b) * c, followed in its list by d; b is also held elsewhere.
    ZuiExpr* b = node(K::Identifier, "b");
    ZuiExpr* tree =
        op(K::Star, "*", op(K::Plus, "+", node(K::Identifier, "a"), b), node(K::Identifier, "c"));
    tree->next = node(K::Identifier, "d");
    EXPECT_EQ(ZuiExpr::nAlloc(), before + 6);
    b->ref();
    tree->unref();
    EXPECT_EQ(ZuiExpr::nAlloc(), before + 1);
    EXPECT_EQ(b->getRefs(), 0u);
    EXPECT_EQ(treeList(b), "b");
    b->unref();
    EXPECT_EQ(ZuiExpr::nAlloc(), before);
}

TEST(ExprTrees, AReferenceCountThatReachesItsLimitStaysThere) {
    // Sixteen bits of references: past them the node is kept rather than freed while held.
    ZuiExpr* e = node(K::Identifier, "a");
    for (unsigned i = 0; i < 70000; i++) e->ref();
    EXPECT_EQ(e->getRefs(), ZuiExpr::maxRefs);
    unsigned before = ZuiExpr::nAlloc();
    for (unsigned i = 0; i < 70001; i++) e->unref();
    EXPECT_EQ(ZuiExpr::nAlloc(), before);
    EXPECT_EQ(e->getRefs(), ZuiExpr::maxRefs);
    // The flag bits beside the count are untouched.
    EXPECT_EQ(e->flags & ~unsigned(ZuiExpr::RefMask), 0u);
    delete e;
}

TEST(ExprTrees, DeepCopies) {
    // f(a, b)[i] with a list after it.
    ZuiExpr* call = op(K::LParen, "(", node(K::Identifier, "f"), nullptr);
    call->right = op(K::Comma, ",", node(K::Identifier, "a"), node(K::Identifier, "b"));
    call->right->next = node(K::RParen, ")");
    ZuiExpr* index = op(K::LBracket, "[", call, node(K::Identifier, "i"));
    index->right->next = node(K::RBracket, "]");
    index->next = node(K::Semicolon, ";");
    index->next->next = node(K::Identifier, "x");
    index->flags |= ZuiExpr::TypeExpr | ZuiExpr::Skip | ZuiExpr::Addressable | ZuiExpr::KeepScope;
    index->type = ZuiType::getType(K::Int);
    index->ucode = 12;
    index->ref();

    unsigned before = ZuiExpr::nAlloc();
    ZuiExpr* alone = new ZuiExpr(*index, 0);
    EXPECT_EQ(ZuiExpr::nAlloc(), before + 9);
    EXPECT_EQ(treeList(alone), "[[([f {,[a b] )}] {i ]}]");
    // Only the type-expression and addressable flags; no references, type or code.
    EXPECT_EQ(alone->flags, unsigned(ZuiExpr::TypeExpr | ZuiExpr::Addressable));
    EXPECT_EQ(alone->getType(), ZuiType::null);
    EXPECT_EQ(alone->ucode, -1);
    EXPECT_EQ(alone->uhead, alone);
    EXPECT_NE(alone->left, index->left);

    ZuiExpr* whole = new ZuiExpr(*index, 1);
    EXPECT_EQ(treeList(whole), "{[[([f {,[a b] )}] {i ]}] ; x}");
    // The copies are independent of the original.
    whole->left->left->text = N("g");
    EXPECT_EQ(treeList(index), "{[[([f {,[a b] )}] {i ]}] ; x}");
    whole->unref();
    alone->unref();
    EXPECT_EQ(ZuiExpr::nAlloc(), before);
    index->unref();
    index->unref();
}

// A left-leaning chain a - a - ... - a, as long texts of one operator make.
ZuiExpr* chain(unsigned n) {
    ZuiExpr* e = node(K::Identifier, "a", 1, 1);
    for (unsigned i = 1; i < n; i++) {
        e = op(K::Minus, "-", e, node(K::Identifier, "a", 1, 4 * i + 1));
        e->src = ZuiSrc(N("t"), 1, 4 * i - 1);
    }
    return e;
}

TEST(ExprTrees, DeepTreesAreWalkedWithoutRecursion) {
    unsigned before = ZuiExpr::nAlloc();
    const unsigned n = 200000;
    ZuiExpr* e = chain(n);
    ZuiExpr* copy = new ZuiExpr(*e, 1);
    EXPECT_EQ(ZuiExpr::nAlloc(), before + 4 * n - 2);
    ZuiPArray<const ZuiExpr> all;
    copy->getAllChildren(all);
    EXPECT_EQ(all.getCount(), 2 * n - 1);
    EXPECT_EQ(ZuiExpr::findFirstExpr(copy, nullptr)->src.column, 1u);
    EXPECT_EQ(ZuiExpr::findLastExpr(copy, nullptr)->src.column, 4 * (n - 1) + 1);
    ZuiName text = copy->getSource(nullptr);
    EXPECT_EQ(text.length(), 4 * (n - 1) + 1);
    copy->makePlug();
    copy->unref();
    e->unref();
    EXPECT_EQ(ZuiExpr::nAlloc(), before);
}

TEST(ExprTrees, ChildrenInOrderAndFirstAndLastBySource) {
    // a + b * c, positions as in the text "a + b * c;" on line 2, then d on line 3.
    ZuiExpr* mul = op(K::Star, "*", node(K::Identifier, "b", 2, 5), node(K::Identifier, "c", 2, 9));
    mul->src = ZuiSrc(N("t"), 2, 7);
    ZuiExpr* add = op(K::Plus, "+", node(K::Identifier, "a", 2, 1), mul);
    add->src = ZuiSrc(N("t"), 2, 3);
    add->next = node(K::Identifier, "d", 3, 1);
    ZuiPArray<const ZuiExpr> all;
    add->getAllChildren(all);
    std::string order;
    for (const ZuiExpr* e : all) order += S(e->text);
    EXPECT_EQ(order, "a+b*cd");
    EXPECT_EQ(S(ZuiExpr::findFirstExpr(add, nullptr)->text), "a");
    EXPECT_EQ(S(ZuiExpr::findLastExpr(add, nullptr)->text), "d");
    EXPECT_EQ(S(ZuiExpr::findLastExpr(mul, nullptr)->text), "c");
    // The best so far is kept when nothing beats it.
    const ZuiExpr* best = add->next;
    EXPECT_EQ(ZuiExpr::findLastExpr(mul, best), best);

    // Nodes without a source name are passed over; on equal positions the first met wins
    // (operands before the node).
    ZuiExpr* made = op(K::Minus, "-", node(K::Identifier, "x"), node(K::Identifier, "y", 5, 1));
    made->right->next = node(K::Identifier, "z", 5, 1);
    EXPECT_EQ(S(ZuiExpr::findFirstExpr(made, nullptr)->text), "z");
    EXPECT_EQ(S(ZuiExpr::findLastExpr(made, nullptr)->text), "z");
    EXPECT_EQ(ZuiExpr::findFirstExpr(made->left, nullptr), nullptr);
    made->unref();
    add->unref();
}

TEST(ExprTrees, SourceTextsReadFromTheirSource) {
    MessageCapture messages;
    Parsed p("x = {{   a+b  }};\ny = a +\n   b*2;\nf(a , g( b ))", "/dir/s.orv");
    ZuiExpr* x = p.list();
    ZuiExpr* y = x->next;
    ZuiExpr* call = y->next;
    ZuiExpr* block = x->right;
    ASSERT_EQ(block->id, K::OpenBlock);
    ZuiSrc at;
    // The inside of a double-brace block, five characters after its opening braces.
    EXPECT_EQ(S(block->getSource(&at)), "a+b");
    EXPECT_EQ(at.file, N("/dir/s.orv"));
    EXPECT_EQ(at.line, 1u);
    EXPECT_EQ(at.column, 10u);
    // Exactly the characters between the first and the last token, across lines.
    EXPECT_EQ(S(y->getSource(&at)), "y = a +\n   b*2");
    EXPECT_EQ(at.line, 2u);
    EXPECT_EQ(at.column, 1u);
    EXPECT_EQ(S(y->right->getSource(nullptr)), "a +\n   b*2");
    EXPECT_EQ(S(x->getSource(nullptr)), "x = {{   a+b  }}");
    EXPECT_EQ(S(call->getSource(nullptr)), "f(a , g( b ))");
    // An argument of a list is itself, not the arguments after it.
    ZuiExpr* args = ZuiCmplr::cExprToArgList(new ZuiExpr(*call->right, 1));
    EXPECT_EQ(treeList(args), "{a ([g {b )}]}");
    EXPECT_EQ(S(args->getSource(nullptr)), "a");
    EXPECT_EQ(S(args->next->getSource(nullptr)), "g( b )");
    args->unref();
    EXPECT_EQ(messages.text(), "");
}

TEST(ExprTrees, SourceTextsRebuiltWhenTheSourceIsGone) {
    ZuiExpr* block;
    ZuiExpr* sum;
    {
        Parsed p("x = {{   a+b  }};\ny = (a +\n b) * 2;", "gone.orv");
        block = p.list()->right;
        sum = p.list()->next->right;
        block->ref();
        sum->ref();
    }
    ZuiSrc at(N("somewhere"), 3, 3);
    EXPECT_EQ(S(block->getSource(&at)), "{{ a + b }}");
    EXPECT_EQ(at.file, ZuiName::nullName);
    EXPECT_EQ(at.line, 0u);
    EXPECT_EQ(at.column, 0u);
    EXPECT_EQ(S(sum->getSource(nullptr)), "( a + b ) * 2");
    block->unref();
    sum->unref();

    // Nodes that no text made are left out of the text.
    ZuiExpr* e = op(K::Plus, "+", node(K::Identifier, "p", 1, 1, "gone2"), node(129, "cvt"));
    e->right->right = node(K::IntConst, "1", 1, 5, "gone2");
    EXPECT_EQ(S(e->getSource(nullptr)), "p 1");
    e->unref();
}

TEST(ExprTrees, SourceTextsKeepToTheSourceOfTheExpression) {
    // A node grafted from another source (a default value from a header) is left out.
    MessageCapture messages;
    Parsed p("a + b", "main.orv");
    ZuiExpr* sum = p.list();
    ZuiExpr* graft = node(K::IntConst, "42", 1, 3, "header.h");
    sum->right->next = graft;
    EXPECT_EQ(S(sum->getSource(nullptr)), "a + b");
    sum->right->next = nullptr;
    graft->unref();
}

TEST(ExprTrees, ArgumentSignatures) {
    struct Case {
        std::vector<ZuiType> types;
        const char* letters;
    } cases[] = {
        {{ZuiType::getType(K::Int), ZuiType::getType(K::Float), ZuiType::getType(K::Double),
          ZuiType::getType(K::Char).ptrTo()},
         "IDFI"},
        {{ZuiType::getType(K::Float).qualify(K::Const)}, "F"},
        {{ZuiType::getType(K::Double).qualify(K::Volatile), ZuiType::getType(K::Long)}, "ID"},
        {{ZuiType::getType(K::Float).plugOf(), ZuiType::getType(K::Short)}, "II"},
        {{ZuiType::null}, "I"},
    };
    for (const Case& c : cases) {
        ZuiExpr* head = nullptr;
        ZuiExpr** tail = &head;
        for (const ZuiType& t : c.types) {
            *tail = node(K::Identifier, "v");
            (*tail)->type = t;
            tail = &(*tail)->next;
        }
        EXPECT_EQ(S(head->getArgString()), c.letters);
        head->unref();
    }
}

TEST(ExprTrees, MakingPlugs) {
    ZuiScope scope(nullptr, 0);
    ZuiSymbol* x =
        scope.defVar(ZuiToken(K::Identifier, ZuiSrc(), N("x")), ZuiType::getType(K::Int));
    ZuiSymbol* untyped =
        scope.install(ZuiToken(K::Identifier, ZuiSrc(), N("u")), ZuiScope::Variables);
    ZuiExpr* e = op(K::Plus, "+", node(K::Identifier, "x"), node(K::FloatConst, "1.5"));
    e->left->symbol = x;
    e->right->type = ZuiType::getType(K::Float);
    e->next = node(K::Identifier, "u");
    e->next->symbol = untyped;
    e->next->type = ZuiType::getType(K::Double).plugOf();
    e->makePlug();
    // Untyped nodes stay untyped; plugs stay the same plugs.
    EXPECT_EQ(e->getType(), ZuiType::null);
    EXPECT_EQ(e->left->getType(), ZuiType::null);
    EXPECT_EQ(x->type, ZuiType::getType(K::Int).plugOf());
    EXPECT_EQ(x->flags & 0x120u, 0x120u);
    EXPECT_EQ(e->right->getType(), ZuiType::getType(K::Float).plugOf());
    EXPECT_EQ(e->next->getType(), ZuiType::getType(K::Double).plugOf());
    EXPECT_EQ(untyped->type, ZuiType::null);
    EXPECT_EQ(untyped->flags & 0x120u, 0u);
    e->unref();
}

TEST(ExprTrees, ParseListing) {
    MessageCapture messages;
    ZuiScope scope(nullptr, 0);
    ZuiSymbol* b =
        scope.defVar(ZuiToken(K::Identifier, ZuiSrc(), N("b")), ZuiType::getType(K::Float).ptrTo());
    ZuiExpr* e = op(K::Plus, "+", node(K::Identifier, "a"),
                    op(K::Star, "*", node(K::Identifier, "b"), node(K::IntConst, "2")));
    e->right->left->symbol = b;
    e->next = node(K::Semicolon, ";");
    e->printP(1);
    EXPECT_EQ(messages.text(), "debug: .( 43) + (none)\n"
                               "debug: ..( 34) a (none)\n"
                               "debug: ..( 42) * (none)\n"
                               "debug: ...( 34) b (float *)\n"
                               "debug: ...( 32) 2 (none)\n"
                               "debug: .( 59) ; (none)\n");
    e->unref();
}

TEST(ExprTrees, MicroCodeListing) {
    using namespace ZuiU;
    MessageCapture messages;
    ZuiScope scope(nullptr, 0);
    ZuiSymbol* fs = scope.install(ZuiToken(K::Identifier, ZuiSrc(), ::N("f")), ZuiScope::Functions);
    // A script function whose body block holds one statement, then a + b, a node the
    // interpreter skips, and a node whose listing starts at another node.
    ZuiExpr* f = node(K::Identifier, "f");
    f->type = ZuiType::getType(K::Float).func(fs);
    f->right = op(K::LBrace, "{", nullptr, node(K::Identifier, "x"));
    f->right->ucode = code(Nop, None);
    f->right->right->ucode = code(Ldi, I);
    ZuiExpr* sum = op(K::Plus, "+", node(K::Identifier, "a"), node(K::IntConst, "1"));
    sum->ucode = code(Add, I);
    sum->left->ucode = code(Ld, I);
    sum->right->ucode = code(Ldi, I);
    f->next = sum;
    sum->next = node(K::Semicolon, ";");
    ZuiExpr* c = node(K::Identifier, "c");
    c->ucode = code(Ld, F);
    c->uhead = sum;
    sum->next->next = c;

    EXPECT_EQ(f->printU(0), 5);
    EXPECT_EQ(messages.text(), ": bgn f\n"
                               ": 0: ldi.i\n"
                               ": 1: nop\n"
                               ": end f\n"
                               ": 2: ld.i\n"
                               ": 3: ldi.i\n"
                               ": 4: add.i\n"
                               ":  : ld.f\n");
    // print starts at the node's listing start.
    c->print(1);
    EXPECT_EQ(messages.text().substr(messages.text().find(":  : ld.f\n") + 10),
              ": 0: ld.i\n: 1: ldi.i\n: 2: add.i\n:  : ld.f\n");
    c->uhead = c;
    f->unref();
}

} // namespace
