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

#include <gtest/gtest.h>

#include <climits>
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

ZuiType T(ZuiId id) {
    return ZuiType::getType(id);
}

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

} // namespace
