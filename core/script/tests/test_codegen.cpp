// The code generator and the simplifier, tested by their listings: small checked trees built
// here the way the semantic pass leaves them (types, symbols, conversion and plug-read
// nodes), and the exact micro-operations they compile to, in the order the interpreter
// performs them. A branch lists the line it reaches ("beq.i>9"; ">end" when it leaves the
// list). Suffixes follow the 64-bit model: .i is the 32-bit int, .l the 64-bit word of
// addresses, texts, plug handles and long. Where it matters, the generated code is also run.
#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "ZuiUCode.h"
#include "capture.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// C functions the generated calls reach, found by address.
extern "C" {
int cgSignatureSum(int a, float b, double c) {
    return a * 100 + int(b * 10) + int(c);
}
ZuiPlug* cgMakeNode(int value) {
    ZuiNode* n = new ZuiNode;
    n->setName(ZuiName("made"), 1);
    ZuiPlug* out = n->addPlug(ZuiName("Out"), ZuiPlug::IntType, ZuiPlug::Output);
    out->set(value);
    return out;
}
}

namespace {

typedef ZuiToken K;

// Builds checked trees in a scope of their own and generates them with a compiler whose
// scope it is.
class Gen : public ::testing::Test {
protected:
    Gen() : scope(new ZuiScope(nullptr, 0)) {
        cmplr.setSource(ZuiName(""), ZuiName("tree"));
        cmplr.parse(scope, nullptr);
    }
    ~Gen() override {
        for (ZuiExpr* e : keep) e->unref();
        if (*cmplr.statementSlot()) {
            (*cmplr.statementSlot())->unref();
            *cmplr.statementSlot() = nullptr;
        }
        delete scope;
    }

    ZuiExpr* node(ZuiId id, const ZuiType& t, ZuiExpr* l = nullptr, ZuiExpr* r = nullptr,
                  unsigned line = 1) {
        ZuiExpr* e =
            new ZuiExpr(ZuiToken(id, ZuiSrc(ZuiName("cg"), line, 1), ZuiToken::getTokenName(id)));
        e->type = t;
        e->left = l;
        e->right = r;
        return e;
    }
    // Constants, as the semantic pass leaves them: the literal's constant symbol.
    ZuiExpr* ic(int v, unsigned line = 1) {
        std::string text = std::to_string(v);
        ZuiToken tok(K::IntConst, ZuiSrc(ZuiName("cg"), line, 1), ZuiName(text.c_str()));
        ZuiExpr* e = new ZuiExpr(tok);
        e->symbol = scope->defTmp(T(K::Int));
        e->symbol->value.l = v;
        e->type = T(K::Int);
        return e;
    }
    ZuiExpr* fc(double v, ZuiId kind = K::Double) {
        ZuiExpr* e =
            new ZuiExpr(ZuiToken(K::FloatConst, ZuiSrc(ZuiName("cg"), 1, 1), ZuiName("f")));
        e->symbol = scope->defTmp(T(kind));
        e->symbol->value.l = 0;
        if (kind == K::Float)
            e->symbol->value.f = float(v);
        else
            e->symbol->value.d = v;
        e->type = T(kind);
        return e;
    }
    ZuiExpr* sc(const char* text) {
        ZuiExpr* e =
            new ZuiExpr(ZuiToken(K::StringConst, ZuiSrc(ZuiName("cg"), 1, 1), ZuiName(text)));
        e->symbol = scope->defTmp(T(K::Char).arrayOf(unsigned(strlen(text) + 1)));
        e->symbol->value.text = ZuiName(text).text();
        e->type = e->symbol->type;
        return e;
    }
    // A variable of the scope: laid out in the compiler's frame when code is generated.
    ZuiSymbol* var(const char* name, const ZuiType& t) {
        return scope->defVar(ZuiToken(K::Identifier, ZuiSrc(), ZuiName(name)), t);
    }
    ZuiExpr* id(ZuiSymbol* s, unsigned line = 1) {
        ZuiExpr* e = new ZuiExpr(ZuiToken(K::Identifier, ZuiSrc(ZuiName("cg"), line, 1), s->name));
        e->symbol = s;
        e->type = s->type;
        e->flags |= ZuiExpr::Addressable;
        return e;
    }
    ZuiExpr* cvt(const ZuiType& t, ZuiExpr* e) { return node(K::Cvt, t, nullptr, e); }
    // The plug-read node over a plug operand.
    ZuiExpr* read(ZuiExpr* plug) { return node(K::Star, plug->type.deref(), nullptr, plug); }
    ZuiExpr* bin(ZuiId op, ZuiExpr* a, ZuiExpr* b, ZuiType t = ZuiType::null) {
        return node(op, t == ZuiType::null ? a->type : t, a, b);
    }
    ZuiExpr* assign(ZuiExpr* target, ZuiExpr* value) {
        return node(K::Assign, target->type, target, value);
    }
    static ZuiExpr* list(std::vector<ZuiExpr*> nodes) {
        for (size_t i = 1; i < nodes.size(); i++) nodes[i - 1]->next = nodes[i];
        return nodes.empty() ? nullptr : nodes[0];
    }
    // A C function of the scope, bound to the address.
    ZuiSymbol* cfunc(const char* name, const ZuiType& result, void* address) {
        ZuiSymbol* s =
            scope->install(ZuiToken(K::Identifier, ZuiSrc(), ZuiName(name)), ZuiScope::Functions);
        s->type = result.func(s);
        s->flags |= 0x200;
        s->value.ptr = address;
        return s;
    }

    // Generates the statement list as the compiler's own; answers the listing.
    std::string gen(ZuiExpr* statements) {
        if (*cmplr.statementSlot()) (*cmplr.statementSlot())->unref();
        *cmplr.statementSlot() = statements;
        result = cmplr.ucode();
        return listing(*cmplr.statementSlot());
    }
    ZuiValue run() { return (*cmplr.statementSlot())->eval(); }
    // Where a variable laid out in the frame lives.
    static void* place(ZuiSymbol* s) { return *static_cast<char**>(s->value.ptr) + s->offset; }

    // The listing in the interpreter's order: operands, then the node, then its list.
    static std::string listing(const ZuiExpr* list) {
        std::vector<const ZuiExpr*> lines;
        std::map<const ZuiExpr*, size_t> first;
        walk(list, lines, first);
        std::string s;
        for (const ZuiExpr* e : lines) {
            if (!s.empty()) s += " ";
            s += e->getUName().text();
            int op = ZuiU::opOf(e->ucode);
            if (op == ZuiU::Beq || op == ZuiU::Bne || op == ZuiU::Jmp) {
                const ZuiExpr* to = *static_cast<ZuiExpr**>(e->symbol->value.ptr);
                s += ">";
                // The first line performed from the target: its leftmost operation.
                auto f = to ? first.find(to) : first.end();
                s += f == first.end() ? "end" : std::to_string(f->second);
            }
        }
        return s;
    }
    static void walk(const ZuiExpr* e, std::vector<const ZuiExpr*>& lines,
                     std::map<const ZuiExpr*, size_t>& first) {
        for (; e; e = e->next) {
            if (e->ucode < 0) continue;
            first.emplace(e, lines.size());
            walk(e->left, lines, first);
            walk(e->right, lines, first);
            lines.push_back(e);
        }
    }

    ZuiScope* scope;
    ZuiCmplr cmplr;
    MessageCapture messages;
    std::vector<ZuiExpr*> keep;
    int result = 0;
};

// ---------------------------------------------------------------------------------------
// Statements, loads and operators

TEST_F(Gen, ConstantStatementsAtTopLevel) {
    // The first statement's value is unused: warned about and given no code; the last one
    // is the result of the text.
    EXPECT_EQ(gen(list({ic(2, 1), ic(3, 2)})), "ldi.i");
    EXPECT_EQ(messages.text(), "warning: cg, line 1: expression has no effect\n");
    EXPECT_EQ(run().i, 3);
}

TEST_F(Gen, LoadsOperatorsAndDiscardedValues) {
    ZuiSymbol* a = var("a", T(K::Int));
    ZuiSymbol* b = var("b", T(K::Int));
    ZuiSymbol* c = var("c", T(K::Char));
    ZuiSymbol* f = var("f", T(K::Float));
    struct Case {
        ZuiExpr* tree;
        const char* code;
        const char* warning;
    } cases[] = {
        // A discarded sum: two loads, the sum, then a pop, with the warning.
        {list({bin(K::Plus, id(a), id(b)), ic(1, 2)}), "lda.i ld.i lda.i ld.i add.i pop ldi.i",
         "warning: cg, line 1: expression has no effect\n"},
        // A discarded post-increment has an effect: a pop and no warning.
        {list({node(K::Incr, T(K::Int), id(a)), ic(1, 2)}), "lda.i inc.i pop ldi.i", ""},
        // The address of a variable dereferenced reads the variable.
        {node(K::Star, T(K::Int), nullptr, node(K::Amp, T(K::Int).ptrTo(), nullptr, id(a))),
         "lda.i ld.i", ""},
        // A conversion between types of one suffix leaves the tree.
        {cvt(T(K::UInt), id(a)), "lda.i ld.i", ""},
        {cvt(T(K::Double), id(f)), "lda.f ld.f cvt.d.f", ""},
        {node(K::Tilde, T(K::Char), nullptr, id(c)), "lda.b ld.b bneg.b", ""},
        {node(K::Minus, T(K::Float), nullptr, id(f)), "lda.f ld.f neg.f", ""},
        {node(K::Not, T(K::UInt), nullptr, id(a)), "lda.i ld.i not", ""},
        {bin(K::Less, id(a), id(b), T(K::UInt)), "lda.i ld.i lda.i ld.i lt.i", ""},
        {bin(K::ShiftLeft, id(a), ic(3)), "lda.i ld.i ldi.i lsl.i", ""},
        // Two texts added are concatenated.
        {bin(K::Plus, sc("ab"), sc("cd")), "ldi.l ldi.l add.n", ""},
        // A conversion of a conversion to the same type is one conversion.
        {cvt(T(K::Int), cvt(T(K::Int), id(f))), "lda.f ld.f cvt.i.f", ""},
    };
    for (Case& k : cases) {
        MessageCapture m;
        EXPECT_EQ(gen(k.tree), k.code);
        EXPECT_EQ(m.text(), k.warning) << k.code;
        EXPECT_EQ(result, 0) << k.code;
    }
}

TEST_F(Gen, IndexingScalesByTheElementSize) {
    ZuiSymbol* d = var("d", T(K::Double).arrayOf(4));
    ZuiSymbol* s = var("s", T(K::Char).arrayOf(4));
    ZuiSymbol* p = var("p", T(K::Float).ptrTo());
    ZuiSymbol* i = var("i", T(K::Int));
    EXPECT_EQ(gen(node(K::LBracket, T(K::Double), id(d), id(i))),
              "lda.l lda.i ld.i ldi.i mul.i add.l ld.d");
    EXPECT_EQ(gen(node(K::LBracket, T(K::Char), id(s), id(i))), "lda.l lda.i ld.i add.l ld.b");
    // Through a pointer the pointer's value is indexed, also when a place is wanted.
    EXPECT_EQ(gen(assign(node(K::LBracket, T(K::Float), id(p), id(i)), fc(1, K::Float))),
              "lda.l ld.l lda.i ld.i ldi.i mul.i add.l ldi.f sto.f");
}

TEST_F(Gen, IndexedStoresReachTheElement) {
    ZuiSymbol* d = var("d", T(K::Double).arrayOf(4));
    ZuiSymbol* p = var("p", T(K::Double).ptrTo());
    // d[2] = 1.5; p = d; p[1] = 2.5; d[1] + d[2]
    gen(list({assign(node(K::LBracket, T(K::Double), id(d), ic(2)), fc(1.5)),
              assign(id(p), cvt(T(K::Double).ptrTo(), id(d))),
              assign(node(K::LBracket, T(K::Double), id(p), ic(1)), fc(2.5)),
              bin(K::Plus, node(K::LBracket, T(K::Double), id(d), ic(1)),
                  node(K::LBracket, T(K::Double), id(d), ic(2)))}));
    ASSERT_EQ(result, 0) << messages.text();
    EXPECT_EQ(run().d, 4.0);
}

// ---------------------------------------------------------------------------------------
// Folding

TEST_F(Gen, ConstantsFoldAsTheInterpreterComputes) {
    struct Case {
        ZuiExpr* tree;
        const char* code;
        int64_t value;
    } cases[] = {
        {bin(K::Plus, ic(2), ic(3)), "ldi.i", 5},
        {bin(K::Slash, ic(7), ic(2)), "ldi.i", 3},
        {bin(K::Slash, ic(200), ic(3), T(K::UChar)), "ldi.b", 66},
        {bin(K::Star, ic(65536), ic(65536)), "ldi.i", 0},
        {bin(K::Slash, bin(K::Minus, ic(-2147483647 - 0), ic(1)), ic(-1)), "ldi.i", INT_MIN},
        {cvt(T(K::Char), ic(300)), "ldi.b", 44},
        {cvt(T(K::Int), node(K::Minus, T(K::Double), nullptr, fc(1.5))), "ldi.i", -1},
        {cvt(T(K::Int), fc(1e30)), "ldi.i", INT_MAX},
        {cvt(T(K::Long), fc(-1e30)), "ldi.l", INT64_MIN},
    };
    for (Case& k : cases) {
        EXPECT_EQ(gen(k.tree), k.code);
        EXPECT_EQ(run().l, k.value) << k.code;
        EXPECT_EQ(messages.text(), "");
    }
    // Floating constants fold in the expression's own precision.
    EXPECT_EQ(gen(bin(K::Star, fc(2.5, K::Float), fc(2.0, K::Float))), "ldi.f");
    EXPECT_EQ(run().f, 5.0f);
    // Two integer literals divided in a double expression give the floating quotient.
    EXPECT_EQ(gen(bin(K::Slash, ic(1), ic(2), T(K::Double))), "ldi.d");
    EXPECT_EQ(run().d, 0.5);
}

TEST_F(Gen, ConstantDivisionByZeroIsReportedAndLeftToRunTime) {
    EXPECT_EQ(gen(bin(K::Slash, ic(1), ic(0, 3))), "ldi.i ldi.i div.i");
    EXPECT_EQ(messages.text(), "error: cg, line 3: division by zero\n");
    EXPECT_EQ(result, 1);
}

TEST_F(Gen, DefinedResultsAtRunTimeMatchTheFolding) {
    // The same operations on variables: INT_MIN / -1, a remainder by -1, shifts by 32 and
    // by a negative count, an out-of-range conversion.
    ZuiSymbol* a = var("a", T(K::Int));
    ZuiSymbol* b = var("b", T(K::Int));
    ZuiSymbol* f = var("f", T(K::Double));
    struct Case {
        int a, b;
        double f;
        ZuiId op;
        int64_t value;
    } cases[] = {
        {INT_MIN, -1, 0, K::Slash, INT_MIN},
        {INT_MIN, -1, 0, K::Percent, 0},
        {1, 32, 0, K::ShiftLeft, 1},
        {-8, -31, 0, K::ShiftRight, -4},
        {7, 0, 0, K::Slash, 0},
        {0, 0, 3e10, K::Cvt, INT_MAX},
    };
    for (const Case& k : cases) {
        gen(k.op == K::Cvt ? cvt(T(K::Int), id(f)) : bin(k.op, id(a), id(b)));
        *static_cast<int*>(place(a)) = k.a;
        *static_cast<int*>(place(b)) = k.b;
        *static_cast<double*>(place(f)) = k.f;
        EXPECT_EQ(run().l, k.value) << k.a << " " << k.b << " " << k.f;
    }
}

// ---------------------------------------------------------------------------------------
// Declarations, lists, keys, commas

TEST_F(Gen, DeclarationsWithInitialisersBecomeAssignments) {
    // int a = 1, b, c = 2;   and   int d, e = 3;
    ZuiSymbol* a = var("a", T(K::Int));
    ZuiSymbol* b = var("b", T(K::Int));
    ZuiSymbol* c = var("c", T(K::Int));
    ZuiSymbol* d = var("d", T(K::Int));
    ZuiSymbol* e = var("e", T(K::Int));
    auto declarator = [&](ZuiSymbol* s, ZuiExpr* init) {
        ZuiExpr* x = id(s);
        if (init) x->right = node(K::Assign, T(K::Int), nullptr, init);
        return x;
    };
    auto declaration = [&](std::vector<ZuiExpr*> declarators) {
        ZuiExpr* n = node(K::Int, T(K::Int), nullptr, list(declarators));
        n->flags |= ZuiExpr::TypeExpr;
        return n;
    };
    EXPECT_EQ(
        gen(list({declaration({declarator(a, ic(1)), declarator(b, nullptr), declarator(c, ic(2))}),
                  declaration({declarator(d, nullptr), declarator(e, ic(3))}),
                  bin(K::Plus, bin(K::Plus, id(a), id(c)), id(e))})),
        "lda.i ldi.i stp.i lda.i ldi.i stp.i lda.i ldi.i stp.i "
        "lda.i ld.i lda.i ld.i add.i lda.i ld.i add.i");
    EXPECT_EQ(run().i, 6);
}

TEST_F(Gen, CommaChainsBecomeStatements) {
    ZuiSymbol* a = var("a", T(K::Int));
    ZuiSymbol* b = var("b", T(K::Int));
    ZuiSymbol* c = var("c", T(K::Int));
    // (a = 1, b = 2), c = 3
    ZuiExpr* inner = bin(K::Comma, assign(id(a), ic(1)), assign(id(b), ic(2)));
    EXPECT_EQ(gen(bin(K::Comma, inner, assign(id(c), ic(3)))),
              "lda.i ldi.i stp.i lda.i ldi.i stp.i lda.i ldi.i sto.i");
    EXPECT_EQ(run().i, 3);
    // A parenthesised expression and its closing mark leave nothing behind.
    ZuiExpr* paren =
        node(K::LParen, T(K::Int), nullptr, list({id(a), node(K::RParen, ZuiType::null)}));
    EXPECT_EQ(gen(paren), "lda.i ld.i");
}

TEST_F(Gen, ConstantKeysAndListsBecomeData) {
    // [1.0, 0.5, 0.5]@10 with a key of four floats, and 2@5 with a key of two.
    ZuiType key4 = T(K::Float).arrayOf(4);
    ZuiType list3 = T(K::Float).arrayOf(3);
    ZuiExpr* elements = list({fc(1.0, K::Float), fc(0.5, K::Float), fc(0.5, K::Float)});
    ZuiExpr* values = node(K::LBracket, list3, nullptr, elements);
    values->symbol = var("l3", list3);
    ZuiExpr* k = node(K::At, key4, values, fc(10, K::Float));
    k->symbol = var("k4", key4);
    EXPECT_EQ(gen(k), "ldi.l");
    const float* data = static_cast<const float*>(run().p);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<float>(data, data + 4), (std::vector<float>{10, 1, 0.5f, 0.5f}));

    ZuiExpr* k2 = node(K::At, T(K::Float).arrayOf(2), fc(2, K::Float), fc(5, K::Float));
    k2->symbol = var("k2", k2->type);
    EXPECT_EQ(gen(k2), "ldi.l");
    data = static_cast<const float*>(run().p);
    EXPECT_EQ(std::vector<float>(data, data + 2), (std::vector<float>{5, 2}));

    // A key whose value is not constant is built when it runs.
    ZuiSymbol* f = var("f", T(K::Float));
    ZuiExpr* k3 = node(K::At, T(K::Float).arrayOf(2), id(f), fc(7, K::Float));
    k3->symbol = var("k3", k3->type);
    EXPECT_EQ(gen(k3), "lda.f ld.f ldi.f mk.f");
    *static_cast<float*>(place(f)) = 4;
    data = static_cast<const float*>(run().p);
    EXPECT_EQ(std::vector<float>(data, data + 2), (std::vector<float>{7, 4}));
}

// ---------------------------------------------------------------------------------------
// Assignments, connections and calls

TEST_F(Gen, AssignmentsByTheKindOfTarget) {
    ZuiSymbol* p = var("p", T(K::Float).plugOf()); // a script variable that is a plug
    ZuiSymbol* q = var("q", T(K::Float).plugOf());
    ZuiType s12 = scope->defAggregate(ZuiName("S12"), K::Struct);
    for (const char* f : {"a", "b", "c"})
        s12.addField(ZuiToken(K::Identifier, ZuiSrc(), ZuiName(f)),
                     T(f[0] == 'b' ? K::Int : K::Char));
    ASSERT_EQ(s12.getSize(), 12u);
    ZuiType s4 = scope->defAggregate(ZuiName("S4"), K::Struct);
    s4.addField(ZuiToken(K::Identifier, ZuiSrc(), ZuiName("x")), T(K::Int));
    ZuiSymbol* u = var("u", s12);
    ZuiSymbol* v = var("v", s12);
    ZuiSymbol* w = var("w", s4);
    struct Case {
        ZuiExpr* tree;
        const char* code;
    } cases[] = {
        // A plug takes a text as its expression, or a value.
        {list({assign(id(p), sc("2+3")), ic(0)}), "ldi.l ldi.l psp.n ldi.i"},
        {assign(id(p), sc("2+3")), "ldi.l ldi.l pst.n"},
        {list({assign(id(p), fc(1.5, K::Float)), ic(0)}), "ldi.l ldi.f psp.f ldi.i"},
        // Aggregates of one size are copied.
        {assign(id(u), id(v)), "lda.l lda.l move"},
        {list({assign(id(u), id(v)), ic(0)}), "lda.l lda.l movep ldi.i"},
        // A connection used as a value reads the plug that took the input.
        {node(K::Connect, p->type, id(p), id(q)), "ldi.l dup ldi.l cnct ldp.f"},
        {list({node(K::Connect, p->type, id(p), id(q)), ic(0)}), "ldi.l ldi.l cnct ldi.i"},
    };
    for (Case& k : cases) EXPECT_EQ(gen(k.tree), k.code);
    EXPECT_EQ(messages.text(), "");

    // Aggregates of different sizes do not copy.
    gen(assign(id(w), id(u)));
    EXPECT_EQ(messages.text(), "error: cg, line 1: cannot assign struct S12 to struct S4\n");
}

TEST_F(Gen, ConnectionValueIsTheConnectedPlug) {
    ZuiSymbol* p = var("p", T(K::Float).plugOf());
    ZuiSymbol* q = var("q", T(K::Float).plugOf());
    ZuiPlug* a = static_cast<ZuiPlug*>(p->value.ptr);
    ZuiPlug* b = static_cast<ZuiPlug*>(q->value.ptr);
    b->set(4.0f);
    gen(node(K::Connect, p->type, id(p), id(q)));
    EXPECT_EQ(run().f, 4.0f);
    EXPECT_EQ(a->getInput(), b);
}

TEST_F(Gen, CCallsPassArgumentsInDeclaredOrder) {
    ZuiSymbol* f = cfunc("cgSignatureSum", T(K::Int), reinterpret_cast<void*>(&cgSignatureSum));
    // The semantic pass leaves the arguments last first: (1, 2.0f, 3.0) as 3.0, 2.0f, 1.
    auto call = [&]() {
        return node(K::LParen, T(K::Int), id(f), list({fc(3.0), fc(2.0, K::Float), ic(1)}));
    };
    EXPECT_EQ(gen(call()), "ldi.d ldi.f ldi.i ldi.l ldi.l ccall.i");
    EXPECT_EQ(run().i, 123);
    ZuiExpr* signature = (*cmplr.statementSlot())->left;
    EXPECT_STREQ(signature->symbol->value.text, "IFD");
    // A call whose value is unused pushes nothing.
    EXPECT_EQ(gen(list({call(), ic(0)})), "ldi.d ldi.f ldi.i ldi.l ldi.l ccall ldi.i");
}

TEST_F(Gen, ANodeMadeByACallIsNamedAfterItsVariable) {
    ZuiSymbol* make = cfunc("cgMakeNode", T(K::Int).plugOf(), reinterpret_cast<void*>(&cgMakeNode));
    ZuiSymbol* x = var("x", T(K::Int));
    x->type = T(K::Int).plugOf(); // a variable that holds a plug
    auto call = [&](int v) { return node(K::LParen, make->type.getBase(), id(make), ic(v)); };
    EXPECT_EQ(gen(list({assign(id(x), call(5)), ic(0)})),
              "lda.l ldi.i ldi.l ldi.l ccall.l sppn.l ldi.i");
    run();
    ZuiPlug* out = *static_cast<ZuiPlug**>(place(x));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getOwner()->getName(), ZuiName("x"));
    EXPECT_EQ(out->asInt(), 5);
    delete out->getOwner();
    // A bare call keeps the node's own name and leaves nothing on the stack.
    EXPECT_EQ(gen(list({call(6), ic(0)})), "ldi.i ldi.l ldi.l ccall ldi.i");
    // Plugs declared among a creator's arguments follow the call, on its output.
    ZuiExpr* declared = node(K::Mkp, make->type.getBase(), sc("gain"), sc("2"));
    declared->left->type = T(K::Float);
    EXPECT_EQ(gen(list({call(7), declared})), "ldi.i ldi.l ldi.l ccall.l ldi.l ldi.l mkp.i");
    ZuiPlug* made = static_cast<ZuiPlug*>(run().p);
    ASSERT_NE(made, nullptr);
    ZuiPlug* gain = made->getOwner()->getPlug(ZuiName("gain"));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getType(), ZuiPlug::FloatType);
    EXPECT_TRUE(gain->getFlag(ZuiPlug::Declared));
    delete made->getOwner();
}

TEST_F(Gen, PlugReadsBecomeDependenciesOfTheCompiledPlug) {
    ZuiSymbol* p = var("p", T(K::Float).plugOf());
    ZuiSymbol* q = var("q", T(K::Float).plugOf());
    ZuiSymbol* r = var("r", T(K::Float).plugOf());
    ZuiPlug* compiled = static_cast<ZuiPlug*>(p->value.ptr);
    ZuiPlug* other = static_cast<ZuiPlug*>(q->value.ptr);
    ZuiPlug* third = static_cast<ZuiPlug*>(r->value.ptr);
    cmplr.parse(scope, compiled);
    EXPECT_EQ(gen(read(id(q))), "ldi.l ldp.f");
    EXPECT_TRUE(compiled->hasDependency(other, 0));
    EXPECT_EQ(messages.text(), "");

    gen(read(id(p, 2)));
    EXPECT_EQ(messages.text(), "error: cg, line 2: plug cannot reference itself\n");
    EXPECT_NE(result, 0);

    MessageCapture m;
    third->addDependency(compiled);
    gen(read(id(r, 3)));
    EXPECT_EQ(m.text(), "error: cg, line 3: circular dependency with Root.r\n");
    EXPECT_FALSE(compiled->hasDependency(third, 0));
}

// ---------------------------------------------------------------------------------------
// Script functions

TEST_F(Gen, ScriptFunctionsCompileOnceAndRecurseWithFreshFrames) {
    // int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }
    ZuiScope* params = new ZuiScope(scope, 0);
    ZuiSymbol* n = params->defVar(ZuiToken(K::Identifier, ZuiSrc(), ZuiName("n")), T(K::Int));
    ZuiSymbol* fact =
        scope->install(ZuiToken(K::Identifier, ZuiSrc(), ZuiName("fact")), ZuiScope::Functions);
    fact->type = T(K::Int).func(fact);
    auto call = [&](ZuiExpr* arg) { return node(K::LParen, T(K::Int), id(fact), arg); };
    ZuiExpr* cond = bin(K::LessEq, id(n), ic(1), T(K::UInt));
    ZuiExpr* colon =
        node(K::Colon, T(K::Int), ic(1), bin(K::Star, id(n), call(bin(K::Minus, id(n), ic(1)))));
    ZuiExpr* ret = node(K::Return, T(K::Int), nullptr, node(K::Question, T(K::Int), cond, colon));
    ZuiExpr* paramDecl = node(K::Int, T(K::Int), nullptr, id(n));
    paramDecl->flags |= ZuiExpr::TypeExpr;
    ZuiExpr* paren = node(K::LParen, ZuiType::null, nullptr, paramDecl);
    paren->scope = params;
    ZuiExpr* body = node(K::LBrace, fact->type, paren, ret);
    body->scope = new ZuiScope(params, 0);
    ZuiExpr* def = id(fact);
    def->right = body;
    fact->setExpr(def);

    EXPECT_EQ(gen(call(ic(5))), "ldi.i ldi.l call.i");
    EXPECT_EQ(run().i, 120);
    EXPECT_EQ(listing(body->right),
              "lda.i ssp.i lda.i ld.i ldi.i lte.i beq.i>9 ldi.i jmp>end lda.i ld.i "
              "lda.i ld.i ldi.i sub.i ldi.l call.i mul.i ret.i");
    // A second call of the function uses the code of the first.
    ZuiExpr* first = body->right;
    EXPECT_EQ(gen(call(ic(6))), "ldi.i ldi.l call.i");
    EXPECT_EQ(body->right, first);
    EXPECT_EQ(run().i, 720);
    EXPECT_EQ(messages.text(), "");
    fact->setExpr(nullptr);
    def->unref();
}

// ---------------------------------------------------------------------------------------
// Control flow

TEST_F(Gen, ShortCircuitOperatorsAsValuesAndAsConditions) {
    ZuiSymbol* a = var("a", T(K::Int));
    ZuiSymbol* b = var("b", T(K::Int));
    ZuiSymbol* x = var("x", T(K::Int));
    ZuiSymbol* y = var("y", T(K::Int));
    // x = a && b: a conditional yielding 1 or 0; a false goes straight to the 0.
    EXPECT_EQ(gen(assign(id(x), bin(K::AndAnd, id(a), id(b), T(K::UInt)))),
              "lda.i lda.i ld.i beq.i>9 lda.i ld.i beq.i>9 ldi.i jmp>end ldi.i sto.i");
    for (int i = 0; i < 4; i++) {
        *static_cast<int*>(place(a)) = i & 1;
        *static_cast<int*>(place(b)) = i >> 1;
        EXPECT_EQ(run().i, i == 3 ? 1 : 0) << i;
    }
    // if (a || b) x = 1; y = 2: a true goes straight to the then-part.
    EXPECT_EQ(gen(list({node(K::If, T(K::Void), bin(K::OrOr, id(a), id(b), T(K::UInt)),
                             assign(id(x), ic(1))),
                        assign(id(y), ic(2))})),
              "lda.i ld.i bne.i>6 lda.i ld.i beq.i>9 lda.i ldi.i stp.i lda.i ldi.i sto.i");
    for (int i = 0; i < 4; i++) {
        *static_cast<int*>(place(a)) = i & 1;
        *static_cast<int*>(place(b)) = i >> 1;
        *static_cast<int*>(place(x)) = 0;
        run();
        EXPECT_EQ(*static_cast<int*>(place(x)), i ? 1 : 0) << i;
    }
    // (a && b) || y as a condition: a false tries y; it does not end the whole test.
    EXPECT_EQ(gen(node(K::Question, T(K::Int),
                       bin(K::OrOr, bin(K::AndAnd, id(a), id(b), T(K::UInt)), id(y), T(K::UInt)),
                       node(K::Colon, T(K::Int), ic(10), ic(20)))),
              "lda.i ld.i beq.i>6 lda.i ld.i bne.i>9 lda.i ld.i beq.i>11 ldi.i jmp>end ldi.i");
    *static_cast<int*>(place(a)) = 0;
    *static_cast<int*>(place(y)) = 1;
    EXPECT_EQ(run().i, 10);
    *static_cast<int*>(place(y)) = 0;
    EXPECT_EQ(run().i, 20);
}

TEST_F(Gen, LoopsAndTheirBranches) {
    ZuiSymbol* i = var("i", T(K::Int));
    ZuiSymbol* s = var("s", T(K::Int));
    auto inc = [&](ZuiSymbol* v, ZuiExpr* by) { return assign(id(v), bin(K::Plus, id(v), by)); };
    auto less = [&](int n) { return bin(K::Less, id(i), ic(n), T(K::UInt)); };
    // while (i < 3) i = i + 1; i   -- entered at its test.
    EXPECT_EQ(gen(list({node(K::While, T(K::Void), less(3), inc(i, ic(1))), id(i)})),
              "jmp>7 lda.i lda.i ld.i ldi.i add.i stp.i lda.i ld.i ldi.i lt.i bne.i>1 lda.i ld.i");
    *static_cast<int*>(place(i)) = 0;
    EXPECT_EQ(run().i, 3);
    // for (i = 0; i < 4; i = i + 1) s = s + i; s
    ZuiExpr* holder = node(K::Semicolon, T(K::Void), less(4), inc(i, ic(1)));
    EXPECT_EQ(
        gen(list({node(K::For, T(K::Void), list({assign(id(i), ic(0)), holder}), inc(s, id(i))),
                  id(s)})),
        "lda.i ldi.i stp.i lda.i ld.i ldi.i lt.i beq.i>22 lda.i lda.i ld.i lda.i ld.i add.i "
        "stp.i lda.i lda.i ld.i ldi.i add.i stp.i jmp>3 lda.i ld.i");
    *static_cast<int*>(place(s)) = 0;
    EXPECT_EQ(run().i, 6);
    // for (;;) return 7;   -- runs until the return.
    ZuiExpr* empty = node(K::Semicolon, T(K::Void));
    EXPECT_EQ(gen(node(K::For, T(K::Void), list({empty, node(K::Semicolon, T(K::Void))}),
                       node(K::Return, T(K::Int), nullptr, ic(7)))),
              "nop ldi.i ret.i jmp>1");
    EXPECT_EQ(run().i, 7);
    // for (; i < 10 && s < 5; i = i + 1) s = s + 2; s   -- either test leaves the loop at
    // once, the first one without trying the second.
    ZuiExpr* both = bin(K::AndAnd, less(10), bin(K::Less, id(s), ic(5), T(K::UInt)), T(K::UInt));
    EXPECT_EQ(gen(list({node(K::For, T(K::Void),
                             list({node(K::Semicolon, T(K::Void)),
                                   node(K::Semicolon, T(K::Void), both, inc(i, ic(1)))}),
                             inc(s, ic(2))),
                        id(s)})),
              "nop lda.i ld.i ldi.i lt.i beq.i>24 lda.i ld.i ldi.i lt.i beq.i>24 lda.i lda.i ld.i "
              "ldi.i add.i stp.i lda.i lda.i ld.i ldi.i add.i stp.i jmp>1 lda.i ld.i");
    for (int from : {0, 9}) {
        *static_cast<int*>(place(i)) = from;
        *static_cast<int*>(place(s)) = 0;
        EXPECT_EQ(run().i, from ? 2 : 6) << from;
        EXPECT_EQ(*static_cast<int*>(place(i)), from ? 10 : 3) << from;
    }
    // do i = i + 1; while (i < 5); i   -- back to the body's first node.
    *static_cast<int*>(place(i)) = 0;
    EXPECT_EQ(gen(list({node(K::Do, T(K::Void), inc(i, ic(1)),
                             node(K::While, T(K::Void), nullptr, less(5))),
                        id(i)})),
              "nop lda.i lda.i ld.i ldi.i add.i stp.i lda.i ld.i ldi.i lt.i bne.i>1 lda.i ld.i");
    *static_cast<int*>(place(i)) = 0;
    EXPECT_EQ(run().i, 5);
}

TEST_F(Gen, IfElseAndConditionalValues) {
    ZuiSymbol* a = var("a", T(K::Int));
    ZuiSymbol* x = var("x", T(K::Int));
    EXPECT_EQ(gen(list({node(K::If, T(K::Void), id(a),
                             node(K::Else, T(K::Void), assign(id(x), ic(1)), assign(id(x), ic(2)))),
                        id(x)})),
              "lda.i ld.i beq.i>7 lda.i ldi.i stp.i jmp>10 lda.i ldi.i stp.i lda.i ld.i");
    *static_cast<int*>(place(a)) = 1;
    EXPECT_EQ(run().i, 1);
    *static_cast<int*>(place(a)) = 0;
    EXPECT_EQ(run().i, 2);
}

TEST_F(Gen, BlocksAndUnsupportedStatements) {
    ZuiSymbol* x = var("x", T(K::Int));
    // A block without variables leaves no node of its own.
    ZuiExpr* plain = node(K::LBrace, T(K::Void), nullptr, assign(id(x), ic(1)));
    plain->scope = new ZuiScope(scope, 0);
    EXPECT_EQ(gen(list({plain, id(x)})), "lda.i ldi.i stp.i lda.i ld.i");
    // One with a variable owns its scope and gets a fresh frame each time it runs.
    ZuiScope* inner = new ZuiScope(scope, 0);
    ZuiSymbol* t = inner->defVar(ZuiToken(K::Identifier, ZuiSrc(), ZuiName("t")), T(K::Int));
    ZuiExpr* block = node(K::LBrace, T(K::Void), nullptr,
                          list({assign(id(t), bin(K::Plus, id(t), ic(3))), assign(id(x), id(t))}));
    block->scope = inner;
    EXPECT_EQ(gen(list({block, id(x)})),
              "lda.i lda.i ld.i ldi.i add.i stp.i lda.i lda.i ld.i stp.i nop lda.i ld.i");
    EXPECT_EQ(run().i, 3);
    EXPECT_EQ(run().i, 3) << "the block's variable starts at zero in each run";

    struct Case {
        ZuiId id;
        const char* message;
    } cases[] = {
        {K::Switch, "error: cg, line 1: switch statements are not supported\n"},
        {K::Goto, "error: cg, line 1: goto statements are not supported\n"},
        {K::Break, "error: cg, line 1: break statements are not supported\n"},
        {K::PlusAssign, "error: cg, line 1: unknown instruction (+=) in code generator\n"},
    };
    for (const Case& k : cases) {
        MessageCapture m;
        int before = int(cmplr.getErrors());
        gen(node(k.id, T(K::Void), id(x), ic(1)));
        EXPECT_EQ(m.text(), k.message);
        EXPECT_EQ(result, before + 1) << "one error counted";
    }
}

} // namespace
