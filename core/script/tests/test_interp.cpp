// The interpreter, run on trees built by hand with their micro-operations laid out as the
// code generator lays them out: arithmetic and comparisons at every operand width with the
// defined results where C would trap, conversions, loads and stores, branches and loops,
// script calls with fresh frames and recursion, texts of values, errors that stop a walk,
// evaluations re-entered from a C call and from a plug read while the value stack grows,
// and the operations on plugs and nodes.
#include "ZuiExpr.h"
#include "ZuiGrpNode.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiPlugType.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "ZuiUCode.h"
#include "ZuiValue.h"
#include "capture.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

typedef ZuiToken K;
namespace U = ZuiU;

ZuiToken interpTok(const char* name) {
    return ZuiToken(K::Identifier, ZuiSrc(N("interp"), 1, 1), N(name));
}

// Builds trees node by node. The scope holds the symbols whose cells the trees read and
// write; trees are released with the fixture.
class Trees {
public:
    Trees() : scope(new ZuiScope(nullptr, 0)) {}
    ~Trees() {
        for (ZuiExpr* e : roots) e->unref();
        delete scope;
    }

    ZuiExpr* node(ZuiUCode code, ZuiExpr* left = nullptr, ZuiExpr* right = nullptr,
                  unsigned line = 1) {
        ZuiExpr* e = new ZuiExpr(ZuiToken(K::Identifier, ZuiSrc(N("interp"), line, 1), N("n")));
        e->ucode = code;
        e->left = left;
        e->right = right;
        return e;
    }
    ZuiExpr* op(int op, int sfx, ZuiExpr* left = nullptr, ZuiExpr* right = nullptr) {
        return node(U::code(op, sfx), left, right);
    }
    // A symbol with a cell of its own.
    ZuiSymbol* cell(ZuiType t = T(K::Int)) { return scope->defTmp(t); }
    ZuiExpr* withSymbol(ZuiExpr* e, ZuiSymbol* s) {
        e->symbol = s;
        return e;
    }
    // Constants: ldi of a cell holding the value in the suffix's width.
    ZuiExpr* ldi(int sfx, int64_t v) {
        ZuiSymbol* s = cell();
        if (sfx == U::L)
            s->value.l = v;
        else
            s->value.i = int(v);
        return withSymbol(op(U::Ldi, sfx), s);
    }
    ZuiExpr* ldf(float v) {
        ZuiSymbol* s = cell(T(K::Float));
        s->value.f = v;
        return withSymbol(op(U::Ldi, U::F), s);
    }
    ZuiExpr* ldd(double v) {
        ZuiSymbol* s = cell(T(K::Double));
        s->value.d = v;
        return withSymbol(op(U::Ldi, U::D), s);
    }
    ZuiExpr* ldp(const void* p) {
        ZuiSymbol* s = cell(T(K::Void).ptrTo());
        s->value.ptr = const_cast<void*>(p);
        return withSymbol(op(U::Ldi, U::L), s);
    }
    ZuiExpr* ldText(const char* text) { return ldp(N(text).text()); }
    // The address of a symbol's own cell (a static variable).
    ZuiExpr* ldsa(ZuiSymbol* s, int sfx) { return withSymbol(op(U::Ldsa, sfx), s); }
    // The value of a static variable.
    ZuiExpr* load(ZuiSymbol* s, int sfx) { return op(U::Ld, sfx, ldsa(s, sfx)); }
    // Stores into a static variable, keeping nothing.
    ZuiExpr* store(ZuiSymbol* s, int sfx, ZuiExpr* value) {
        return op(U::Stp, sfx, ldsa(s, sfx), value);
    }
    // A branch whose target is the expression that *field holds when it is taken.
    ZuiExpr* branch(int opNumber, int sfx, ZuiExpr** field) {
        ZuiSymbol* s = cell();
        s->value.ptr = field;
        return withSymbol(op(opNumber, sfx), s);
    }
    // Links the nodes by their next fields; answers the first.
    static ZuiExpr* list(std::initializer_list<ZuiExpr*> nodes) {
        ZuiExpr* first = nullptr;
        ZuiExpr* last = nullptr;
        for (ZuiExpr* e : nodes) {
            if (last)
                last->next = e;
            else
                first = e;
            last = e;
        }
        return first;
    }
    ZuiValue run(ZuiExpr* tree, ZuiExpr::Stack* stack = nullptr) {
        roots.push_back(tree);
        return tree->eval(stack);
    }
    ZuiValue runAt(ZuiExpr* tree, float time) {
        roots.push_back(tree);
        return tree->eval(time);
    }
    // Keeps a tree that is only referenced (a function's definition).
    ZuiExpr* keep(ZuiExpr* tree) {
        roots.push_back(tree);
        return tree;
    }

    ZuiScope* scope;
    std::vector<ZuiExpr*> roots;
};

class Interp : public ::testing::Test, public Trees {
protected:
    void TearDown() override { EXPECT_EQ(ZuiExpr::getDefaultStack()->depth, 0); }
};

// A constant of the suffix's kind, from an integer or a floating value.
ZuiExpr* constant(Trees& t, int sfx, int64_t i, double d) {
    switch (sfx) {
    case U::F:
        return t.ldf(float(d));
    case U::D:
        return t.ldd(d);
    default:
        return t.ldi(sfx, i);
    }
}

// ---------------------------------------------------------------------------------------
// Arithmetic, comparisons and conversions

const int64_t i64min = INT64_MIN, i64max = INT64_MAX;

TEST_F(Interp, IntegerArithmeticAtEveryWidthWrapsAndNeverTraps) {
    struct Case {
        int op, sfx;
        int64_t a, b, r;
    };
    const Case cases[] = {
        // Results wrap at the width.
        {U::Add, U::B, 127, 1, -128},
        {U::Add, U::S, 32767, 1, -32768},
        {U::Add, U::I, INT_MAX, 1, INT_MIN},
        {U::Add, U::L, i64max, 1, i64min},
        {U::Sub, U::B, -128, 1, 127},
        {U::Sub, U::I, INT_MIN, 1, INT_MAX},
        {U::Sub, U::L, i64min, 1, i64max},
        {U::Mul, U::B, 16, 16, 0},
        {U::Mul, U::S, 256, 256, 0},
        {U::Mul, U::I, 65536, 65536, 0},
        {U::Mul, U::I, -7, 6, -42},
        {U::Mul, U::L, int64_t(1) << 32, int64_t(1) << 31, i64min},
        // Division truncates toward zero; remainder takes the dividend's sign.
        {U::Div, U::B, -7, 2, -3},
        {U::Div, U::S, -7, 2, -3},
        {U::Div, U::I, -7, 2, -3},
        {U::Div, U::L, -7, 2, -3},
        {U::Mod, U::B, -7, 2, -1},
        {U::Mod, U::S, -7, 2, -1},
        {U::Mod, U::I, -7, 2, -1},
        {U::Mod, U::L, 7, 256, 7},
        // A zero divisor gives 0.
        {U::Div, U::B, 7, 0, 0},
        {U::Div, U::S, 7, 0, 0},
        {U::Div, U::I, 7, 0, 0},
        {U::Div, U::L, 7, 0, 0},
        {U::Mod, U::I, 7, 0, 0},
        {U::Mod, U::L, 7, 0, 0},
        // The smallest value divided by -1 is itself; its remainder 0.
        {U::Div, U::B, -128, -1, -128},
        {U::Div, U::S, -32768, -1, -32768},
        {U::Div, U::I, INT_MIN, -1, INT_MIN},
        {U::Div, U::L, i64min, -1, i64min},
        {U::Mod, U::B, -128, -1, 0},
        {U::Mod, U::I, INT_MIN, -1, 0},
        {U::Mod, U::L, i64min, -1, 0},
        {U::Mod, U::I, 5, -1, 0},
        // Shift counts are masked to the width of the operation (32 bits for char, short
        // and int, 64 for the word), so large and negative counts are defined.
        {U::Lsl, U::I, 1, 31, INT_MIN},
        {U::Lsl, U::I, 1, 32, 1},
        {U::Lsl, U::I, 1, 40, 256},
        {U::Lsl, U::I, 1, -1, INT_MIN},
        {U::Lsl, U::I, -1, 4, -16},
        {U::Lsl, U::B, 1, 7, -128},
        {U::Lsl, U::B, 1, 8, 0},
        {U::Lsl, U::S, 3, 15, -32768},
        {U::Lsl, U::L, 1, 40, int64_t(1) << 40},
        {U::Lsl, U::L, 1, 64, 1},
        {U::Lsl, U::L, 1, -1, i64min},
        {U::Lsr, U::I, -16, 2, -4},
        {U::Lsr, U::I, -1, 40, -1},
        {U::Lsr, U::I, INT_MIN, 31, -1},
        {U::Lsr, U::I, 256, 40, 1},
        {U::Lsr, U::B, -128, 7, -1},
        {U::Lsr, U::L, i64min, 63, -1},
        {U::Lsr, U::L, int64_t(1) << 40, 104, 1},
        // Bitwise.
        {U::And, U::I, 0xf0f0, 0xff00, 0xf000},
        {U::Or, U::S, 0x0f00, 0x00f0, 0x0ff0},
        {U::Xor, U::B, 0x7f, 0x0f, 0x70},
        {U::And, U::L, -1, int64_t(1) << 50, int64_t(1) << 50},
    };
    MessageCapture cap;
    for (const Case& c : cases) {
        ZuiValue v = run(op(c.op, c.sfx, ldi(c.sfx, c.a), ldi(c.sfx, c.b)));
        // The whole slot holds the value sign-extended.
        EXPECT_EQ(v.l, c.r) << U::listingName(U::code(c.op, c.sfx)).text() << " " << c.a << " "
                            << c.b;
    }
    EXPECT_EQ(cap.text(), "") << "no division is reported at run time";
}

TEST_F(Interp, NegationAndComplement) {
    struct Case {
        int op, sfx;
        int64_t a, r;
    };
    const Case cases[] = {
        // clang-format off
        {U::Neg, U::B, 5, -5},
        {U::Neg, U::B, -128, -128},
        {U::Neg, U::S, -32768, -32768},
        {U::Neg, U::I, INT_MIN, INT_MIN},
        {U::Neg, U::L, i64min, i64min},
        {U::Neg, U::I, 7, -7},
        {U::Bneg, U::B, 0, -1},
        {U::Bneg, U::S, 0x00ff, -256},
        {U::Bneg, U::I, 0, -1},
        {U::Bneg, U::L, 0, -1},
    }; // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(run(op(c.op, c.sfx, ldi(c.sfx, c.a))).l, c.r)
            << U::listingName(U::code(c.op, c.sfx)).text();
    ZuiValue f = run(op(U::Neg, U::F, ldf(1.5f)));
    EXPECT_EQ(f.f, -1.5f);
    EXPECT_EQ(f.bits >> 32, 0u) << "a float's upper bytes are zero";
    EXPECT_EQ(run(op(U::Neg, U::D, ldd(2.25))).d, -2.25);
}

TEST_F(Interp, FloatingArithmetic) {
    struct Case {
        int op, sfx;
        double a, b, r;
    };
    const Case cases[] = {
        // clang-format off
        {U::Add, U::F, 1.5, 2.25, 3.75},
        {U::Sub, U::D, 1.0, 0.25, 0.75},
        {U::Mul, U::F, 2.5, 2.0, 5.0},
        {U::Div, U::D, 1.0, 4.0, 0.25},
        {U::Div, U::F, 7.0, 0.0, 0.0},
        {U::Div, U::D, -7.0, 0.0, 0.0},
        {U::Mod, U::D, 7.0, 0.0, 0.0},
        {U::Mod, U::F, 7.5, 2.0, 1.5},
        {U::Mod, U::D, -7.5, 2.0, -1.5},
        {U::Mod, U::D, 7.0, -2.0, 1.0},
    }; // clang-format on
    for (const Case& c : cases) {
        ZuiValue v =
            run(op(c.op, c.sfx, constant(*this, c.sfx, 0, c.a), constant(*this, c.sfx, 0, c.b)));
        double r = c.sfx == U::F ? double(v.f) : v.d;
        EXPECT_EQ(r, c.r) << U::listingName(U::code(c.op, c.sfx)).text() << " " << c.a << " "
                          << c.b;
    }
    // A float remainder is exact: 0.1f % 0.03f done in double and narrowed.
    float m = run(op(U::Mod, U::F, ldf(0.1f), ldf(0.03f))).f;
    EXPECT_EQ(m, float(std::fmod(double(0.1f), double(0.03f))));
}

TEST_F(Interp, ComparisonsAreSignedAndIeee) {
    const double nan = std::nan("");
    struct Case {
        int op, sfx;
        int64_t a, b;
        double fa, fb;
        int r;
    };
    const Case cases[] = {
        {U::Lt, U::B, -1, 1, 0, 0, 1},
        {U::Lt, U::S, -1, 1, 0, 0, 1},
        {U::Lt, U::I, -1, 1, 0, 0, 1},
        {U::Lt, U::L, -1, 1, 0, 0, 1},
        {U::Gt, U::I, INT_MIN, INT_MAX, 0, 0, 0},
        {U::Lte, U::I, 3, 3, 0, 0, 1},
        {U::Gte, U::L, i64min, i64max, 0, 0, 0},
        {U::Eq, U::B, 200, -56, 0, 0, 1}, // the same byte
        {U::Neq, U::S, 1, 65537, 0, 0, 0},
        {U::Eq, U::L, int64_t(1) << 32, 0, 0, 0, 0},
        {U::Lt, U::F, 0, 0, -0.5, 0.25, 1},
        {U::Gte, U::D, 0, 0, 2.0, 2.0, 1},
        {U::Eq, U::F, 0, 0, -0.0, 0.0, 1},
        // With a NaN only "not equal" holds.
        {U::Eq, U::F, 0, 0, nan, nan, 0},
        {U::Neq, U::F, 0, 0, nan, 1.0, 1},
        {U::Lt, U::F, 0, 0, nan, 1.0, 0},
        {U::Gte, U::D, 0, 0, nan, 1.0, 0},
        {U::Neq, U::D, 0, 0, 1.0, nan, 1},
    };
    for (const Case& c : cases) {
        ZuiValue v = run(
            op(c.op, c.sfx, constant(*this, c.sfx, c.a, c.fa), constant(*this, c.sfx, c.b, c.fb)));
        EXPECT_EQ(v.l, c.r) << U::listingName(U::code(c.op, c.sfx)).text() << " " << c.a << " "
                            << c.b << " " << c.fa << " " << c.fb;
    }
}

TEST_F(Interp, ConversionsKeepLowBitsWidenWithSignAndSaturateFloats) {
    const double nan = std::nan("");
    struct Case {
        int op, from;
        int64_t i;
        double d;
        int64_t ri; // the integer result
        double rd;  // the floating result
    };
    const Case cases[] = {
        // Integer to integer: narrowing keeps the low bits, widening the sign.
        {U::CvtB, U::I, 300, 0, 44, 0},
        {U::CvtB, U::I, 200, 0, -56, 0},
        {U::CvtS, U::I, 70000, 0, 4464, 0},
        {U::CvtB, U::L, (int64_t(1) << 40) + 65, 0, 65, 0},
        {U::CvtI, U::L, (int64_t(1) << 32) + 5, 0, 5, 0},
        {U::CvtI, U::L, int64_t(0xffffffff), 0, -1, 0},
        {U::CvtI, U::B, -56, 0, -56, 0},
        {U::CvtL, U::I, -1, 0, -1, 0},
        {U::CvtL, U::S, -2, 0, -2, 0},
        {U::CvtS, U::B, -1, 0, -1, 0},
        // Floating to integer: truncated toward zero...
        {U::CvtI, U::D, 0, -1.5, -1, 0},
        {U::CvtI, U::F, 0, 2.9, 2, 0},
        {U::CvtL, U::D, 0, -2.5e12, -2500000000000LL, 0},
        {U::CvtB, U::F, 0, 300.0, 44, 0}, // as (char)300
        {U::CvtB, U::D, 0, 200.7, -56, 0},
        // ...saturated at the ends of the range, NaN giving 0.
        {U::CvtI, U::D, 0, 1e10, INT_MAX, 0},
        {U::CvtI, U::D, 0, -1e10, INT_MIN, 0},
        {U::CvtI, U::F, 0, 2147483648.0, INT_MAX, 0},
        {U::CvtI, U::D, 0, -2147483648.9, INT_MIN, 0},
        {U::CvtI, U::D, 0, INFINITY, INT_MAX, 0},
        {U::CvtI, U::F, 0, -INFINITY, INT_MIN, 0},
        {U::CvtI, U::D, 0, nan, 0, 0},
        {U::CvtL, U::D, 0, 1e19, i64max, 0},
        {U::CvtL, U::F, 0, -1e19, i64min, 0},
        {U::CvtL, U::D, 0, nan, 0, 0},
        {U::CvtS, U::F, 0, nan, 0, 0},
        {U::CvtB, U::D, 0, 1e10, -1, 0}, // the int saturates, the char keeps its low byte
        // To floating.
        {U::CvtF, U::I, 16777217, 0, 0, 16777216.0},
        {U::CvtF, U::B, -56, 0, 0, -56.0},
        {U::CvtD, U::L, (int64_t(1) << 53) + 1, 0, 0, 9007199254740992.0},
        {U::CvtD, U::I, INT_MIN, 0, 0, -2147483648.0},
        {U::CvtD, U::F, 0, 0.1, 0, double(0.1f)},
        {U::CvtF, U::D, 0, 0.1, 0, double(0.1f)},
        {U::CvtF, U::D, 0, 1e300, 0, INFINITY},
    };
    for (const Case& c : cases) {
        ZuiValue v = run(op(c.op, c.from, constant(*this, c.from, c.i, c.d)));
        std::string what = U::listingName(U::code(c.op, c.from)).text();
        if (c.op == U::CvtF) {
            EXPECT_EQ(double(v.f), c.rd) << what;
            EXPECT_EQ(v.bits >> 32, 0u) << what;
        } else if (c.op == U::CvtD) {
            EXPECT_EQ(v.d, c.rd) << what;
        } else {
            EXPECT_EQ(v.l, c.ri) << what << " " << c.i << " " << c.d;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Loads, stores and addresses

TEST_F(Interp, StoresKeepTheStoredValueOrNothing) {
    ZuiSymbol* c = cell();
    ZuiSymbol* d = cell(T(K::Double));
    c->value.l = -1;
    // sto.b stores the char and leaves it as the result: 300 as a char is 44.
    ZuiValue v = run(op(U::Sto, U::B, ldsa(c, U::B), ldi(U::B, 300)));
    EXPECT_EQ(v.l, 44);
    EXPECT_EQ(c->value.l & 0xff, 44);
    EXPECT_EQ(c->value.l >> 8, -1 >> 8) << "only the char's byte is written";
    // stp leaves nothing: the next statement's value is the first one left.
    v = run(list({store(d, U::D, ldd(2.5)), op(U::Add, U::D, load(d, U::D), ldd(1.0))}));
    EXPECT_EQ(v.d, 3.5);
    // ssp takes the value first and the address on top.
    v = run(list({op(U::Ssp, U::I, ldi(U::I, 77), ldsa(c, U::I)), load(c, U::I)}));
    EXPECT_EQ(v.l, 77);
    // ldi pushes a cell's content; a 64-bit word keeps all its bits.
    EXPECT_EQ(run(ldi(U::L, (int64_t(5) << 40) | 3)).l, (int64_t(5) << 40) | 3);
    EXPECT_EQ(run(ldi(U::S, 70000)).l, 4464);
}

TEST_F(Interp, IncrementAndDecrementGiveTheOldValue) {
    ZuiSymbol* c = cell();
    ZuiSymbol* f = cell(T(K::Float));
    ZuiSymbol* p = cell(T(K::Char).ptrTo());
    c->value.i = INT_MAX;
    EXPECT_EQ(run(op(U::Inc, U::I, ldsa(c, U::I))).l, INT_MAX);
    EXPECT_EQ(c->value.i, INT_MIN);
    EXPECT_EQ(run(op(U::Dec, U::I, ldsa(c, U::I))).l, INT_MIN);
    EXPECT_EQ(c->value.i, INT_MAX);
    c->value.i = -128;
    EXPECT_EQ(run(op(U::Dec, U::B, ldsa(c, U::B))).l, -128);
    EXPECT_EQ(int8_t(c->value.i), 127);
    f->value.f = 1.5f;
    EXPECT_EQ(run(op(U::Inc, U::F, ldsa(f, U::F))).f, 1.5f);
    EXPECT_EQ(f->value.f, 2.5f);
    // A pointer steps by the value on top, at its full width.
    static char buffer[64];
    p->value.ptr = buffer + 8;
    ZuiValue old = run(op(U::Inc, U::None, ldsa(p, U::L), ldi(U::I, -8)));
    EXPECT_EQ(old.p, buffer + 8);
    EXPECT_EQ(p->value.ptr, buffer);
}

TEST_F(Interp, MovesCopyTheNodeTypeSize) {
    struct Twelve {
        int a, b, c;
    };
    static Twelve src = {1, 2, 3}, dst = {0, 0, 0}, other = {0, 0, 0};
    ZuiType twelve = T(K::Int).arrayOf(3);
    ZuiExpr* m = op(U::Move, U::None, ldp(&dst), ldp(&src));
    m->type = twelve;
    EXPECT_EQ(run(m).p, &src) << "the source stays";
    EXPECT_EQ(dst.c, 3);
    ZuiExpr* mp = op(U::Movep, U::None, ldp(&other), ldp(&src));
    mp->type = T(K::Int).arrayOf(2);
    run(list({mp, ldi(U::I, 9)}));
    EXPECT_EQ(other.b, 2);
    EXPECT_EQ(other.c, 0) << "two ints copied";
}

TEST_F(Interp, NullAddressesStopTheWalk) {
    ZuiSymbol* after = cell();
    MessageCapture cap;
    ZuiValue v = run(list({op(U::Ld, U::I, ldp(nullptr)), store(after, U::I, ldi(U::I, 1))}));
    EXPECT_EQ(v.l, 0);
    EXPECT_EQ(after->value.i, 0) << "the walk stopped";
    EXPECT_EQ(cap.text(), "error: interp, line 1: reference through a null pointer\n");
}

// ---------------------------------------------------------------------------------------
// Branches and loops, laid out as the code generator lays them out

TEST_F(Interp, WhileLoopEntersAtItsTest) {
    // i = 1; sum = 0; while (i <= 10) { sum = sum + i; i++; }
    ZuiSymbol* i = cell();
    ZuiSymbol* sum = cell();
    ZuiExpr* body1 = store(sum, U::I, op(U::Add, U::I, load(sum, U::I), load(i, U::I)));
    ZuiExpr* body2 = op(U::Inc, U::I, ldsa(i, U::I));
    ZuiExpr* pop = op(U::Pop, U::None);
    ZuiExpr* cond = op(U::Lte, U::I, load(i, U::I), ldi(U::I, 10));
    // J jumps to what follows the body (the test); B goes back to what follows J.
    ZuiExpr* J = branch(U::Jmp, U::None, &pop->next);
    ZuiExpr* B = branch(U::Bne, U::I, &J->next);
    ZuiExpr* tree = list({store(i, U::I, ldi(U::I, 1)), store(sum, U::I, ldi(U::I, 0)), J, body1,
                          body2, pop, cond, B, load(sum, U::I)});
    EXPECT_EQ(run(tree).l, 55);
    EXPECT_EQ(i->value.i, 11);
}

TEST_F(Interp, DoLoopBranchesBackToItsStatementSlot) {
    // n = 0; do n = n + 3; while (n < 10);
    ZuiSymbol* n = cell();
    ZuiExpr* body = store(n, U::I, op(U::Add, U::I, load(n, U::I), ldi(U::I, 3)));
    ZuiExpr* slot = body; // the statement's own slot, which holds the body's first node
    ZuiExpr* cond = op(U::Lt, U::I, load(n, U::I), ldi(U::I, 10));
    ZuiExpr* B = branch(U::Bne, U::I, &slot);
    run(list({store(n, U::I, ldi(U::I, 0)), body, cond, B}));
    EXPECT_EQ(n->value.i, 12);
}

TEST_F(Interp, EndlessForLoopRunsUntilReturn) {
    // for (;;) { k++; if (k == 5) return k * 100; }
    ZuiSymbol* k = cell();
    ZuiExpr* inc = op(U::Inc, U::I, ldsa(k, U::I));
    ZuiExpr* pop = op(U::Pop, U::None);
    ZuiExpr* cond = op(U::Eq, U::I, load(k, U::I), ldi(U::I, 5));
    ZuiExpr* ret = op(U::Ret, U::I, nullptr, op(U::Mul, U::I, load(k, U::I), ldi(U::I, 100)));
    ZuiExpr* B = branch(U::Beq, U::I, &ret->next);
    ZuiExpr* slot = inc;
    ZuiExpr* J = branch(U::Jmp, U::None, &slot);
    ZuiSymbol* after = cell();
    ZuiValue v = run(list({inc, pop, cond, B, ret, J, store(after, U::I, ldi(U::I, 1))}));
    EXPECT_EQ(v.l, 500);
    EXPECT_EQ(k->value.i, 5);
    EXPECT_EQ(after->value.i, 0) << "a return at the top level ends the walk";
}

TEST_F(Interp, ShortCircuitAndAsAValue) {
    // a && b as a value: [a] beq -> else, [b] beq -> else, 1, jmp -> after, 0, after.
    // b counts its evaluations.
    ZuiSymbol* a = cell();
    ZuiSymbol* b = cell();
    ZuiSymbol* seen = cell();
    auto build = [&]() {
        ZuiExpr* zero = ldi(U::I, 0);
        ZuiExpr* J = branch(U::Jmp, U::None, &zero->next);
        ZuiExpr* bTest = op(U::Add, U::I, load(b, U::I),
                            op(U::Mul, U::I, op(U::Inc, U::I, ldsa(seen, U::I)), ldi(U::I, 0)));
        return list({load(a, U::I), branch(U::Beq, U::I, &J->next), bTest,
                     branch(U::Beq, U::I, &J->next), ldi(U::I, 1), J, zero});
    };
    struct Case {
        int a, b, r, seen;
    };
    for (const Case& c : {Case{1, 2, 1, 1}, Case{1, 0, 0, 1}, Case{0, 2, 0, 0}, Case{0, 0, 0, 0}}) {
        a->value.i = c.a;
        b->value.i = c.b;
        seen->value.i = 0;
        EXPECT_EQ(run(build()).l, c.r) << c.a << " && " << c.b;
        EXPECT_EQ(seen->value.i, c.seen) << "b evaluated only when a holds";
    }
}

TEST_F(Interp, BranchTestsByWidthAndBitPattern) {
    // beq jumps over the store when the value is zero.
    struct Case {
        ZuiExpr* value;
        int sfx;
        bool jumps;
    };
    ZuiSymbol* hit = cell();
    const Case cases[] = {
        {ldi(U::B, 256), U::B, true}, // the byte is zero
        {ldi(U::S, 65536), U::S, true},
        {ldi(U::I, 0), U::I, true},
        {ldi(U::L, int64_t(1) << 40), U::L, false},
        {ldi(U::L, int64_t(1) << 40), U::I, true}, // a 32-bit test of the low half
        {ldf(-0.0f), U::F, false},                 // a negative zero float is set
        {ldf(0.0f), U::F, true},
        {ldd(-0.0), U::D, true}, // a double compares with 0.0
        {ldd(0.5), U::D, false},
    };
    for (const Case& c : cases) {
        hit->value.i = 0;
        ZuiExpr* st = store(hit, U::I, ldi(U::I, 1));
        run(list({c.value, branch(U::Beq, c.sfx, &st->next), st}));
        EXPECT_EQ(hit->value.i, c.jumps ? 0 : 1) << U::suffixName(c.sfx);
    }
}

TEST_F(Interp, BranchTargetIsReadWhenTaken) {
    // The branch was made pointing at a field that is linked only afterwards.
    ZuiSymbol* r = cell();
    ZuiExpr* target = nullptr;
    ZuiExpr* skipped = store(r, U::I, ldi(U::I, 1));
    ZuiExpr* tree = list({ldi(U::I, 0), branch(U::Beq, U::I, &target), skipped});
    ZuiExpr* landing = store(r, U::I, ldi(U::I, 2));
    skipped->next = landing;
    target = landing;
    run(tree);
    EXPECT_EQ(r->value.i, 2);
}

TEST_F(Interp, NotTestsTheWholeWord) {
    EXPECT_EQ(run(op(U::Not, U::None, ldi(U::I, 0))).l, 1);
    EXPECT_EQ(run(op(U::Not, U::None, ldi(U::I, -3))).l, 0);
    EXPECT_EQ(run(op(U::Not, U::None, ldi(U::L, int64_t(1) << 40))).l, 0)
        << "an address whose low half is zero is still set";
}

// ---------------------------------------------------------------------------------------
// Script functions

// int f(int n) { int acc; acc = acc + n; if (n <= 1) return acc; return f(n - 1) * acc; }
// acc is never initialised: a fresh zeroed frame per call makes it n; a shared frame would
// let the recursion overwrite the caller's n and acc before the product reads acc.
class Functions : public Interp {
protected:
    ZuiExpr* factorial() {
        ZuiScope* frame = new ZuiScope(scope, 0);
        ZuiSymbol* n = frame->defVar(interpTok("n"), T(K::Int));
        ZuiSymbol* acc = frame->defVar(interpTok("acc"), T(K::Int));
        frame->allocateStack(0);
        EXPECT_EQ(frame->getFrameSize(), 8);
        auto lda = [&](ZuiSymbol* s) { return withSymbol(op(U::Lda, U::I), s); };
        auto ld = [&](ZuiSymbol* s) { return op(U::Ld, U::I, lda(s)); };
        ZuiExpr* def = keep(op(U::Nop, U::None));
        ZuiExpr* param = op(U::Ssp, U::I, lda(n)); // the argument is on the stack
        ZuiExpr* sum = op(U::Stp, U::I, lda(acc), op(U::Add, U::I, ld(acc), ld(n)));
        ZuiExpr* cond = op(U::Lte, U::I, ld(n), ldi(U::I, 1));
        ZuiExpr* ret1 = op(U::Ret, U::I, nullptr, ld(acc));
        ZuiExpr* B = branch(U::Beq, U::I, &ret1->next);
        ZuiExpr* call = op(U::Call, U::I, op(U::Sub, U::I, ld(n), ldi(U::I, 1)), ldp(def));
        ZuiExpr* ret2 = op(U::Ret, U::I, nullptr, op(U::Mul, U::I, call, ld(acc)));
        ZuiExpr* body = op(U::Nop, U::None, nullptr, list({param, sum, cond, B, ret1, ret2}));
        body->scope = frame;
        def->right = body;
        return def;
    }
};

TEST_F(Functions, RecursionGetsFreshZeroedFrames) {
    ZuiExpr* f = factorial();
    ZuiSymbol* out = cell();
    ZuiSymbol* after = cell();
    run(list({store(out, U::I, op(U::Call, U::I, ldi(U::I, 6), ldp(f))),
              store(after, U::I, ldi(U::I, 7))}));
    EXPECT_EQ(out->value.i, 720);
    EXPECT_EQ(after->value.i, 7) << "a return ends the function's body only";
    // The frame in use during the call is gone; the scope has none between calls.
    EXPECT_EQ(f->right->scope->getFrame(), nullptr);
    EXPECT_EQ(run(op(U::Call, U::I, ldi(U::I, 1), ldp(f))).l, 1);
}

TEST_F(Functions, ErrorInABodyStopsTheCaller) {
    ZuiExpr* def = keep(op(U::Nop, U::None));
    def->right = op(U::Nop, U::None, nullptr, op(U::Sub, U::N, ldi(U::I, 1), ldi(U::I, 2)));
    ZuiSymbol* after = cell();
    MessageCapture cap;
    run(list({op(U::Call, U::None, nullptr, ldp(def)), store(after, U::I, ldi(U::I, 1))}));
    EXPECT_EQ(after->value.i, 0);
    EXPECT_EQ(cap.text(), "error: interp, line 1: illegal ucode (22)\n");
}

TEST_F(Functions, RunawayRecursionIsStopped) {
    // int f() { return f(); }
    ZuiExpr* def = keep(op(U::Nop, U::None));
    def->right = op(U::Ret, U::I, nullptr, op(U::Call, U::I, nullptr, ldp(def)));
    MessageCapture cap;
    run(op(U::Call, U::I, nullptr, ldp(def)));
    EXPECT_NE(cap.text().find("error: interp, line 1: expression nested too deeply\n"),
              std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Unknown and illegal codes

TEST_F(Interp, RejectedCodesStopWithTheirMessage) {
    struct Case {
        ZuiUCode code;
        const char* message;
    };
    const Case cases[] = {
        {U::code(U::Sub, U::N), "illegal ucode (22)"},
        {U::code(U::Or, U::F), "illegal ucode (252)"},
        {U::code(U::At, U::F), "illegal ucode (516)"},
        {U::code(21, U::I), "unknown ucode (171)"},
        {U::code(U::Bra, U::None), "unknown ucode (336)"},
        {U::code(U::And, U::F), "unknown ucode (244)"},
        {600, "unknown ucode (600)"},
    };
    for (const Case& c : cases) {
        ZuiSymbol* before = cell();
        ZuiSymbol* after = cell();
        MessageCapture cap;
        ZuiExpr* bad = node(c.code, nullptr, nullptr, 4);
        ZuiValue v = run(list({store(before, U::I, ldi(U::I, 1)), ldi(U::I, 5), bad,
                               store(after, U::I, ldi(U::I, 1))}));
        EXPECT_EQ(before->value.i, 1);
        EXPECT_EQ(after->value.i, 0) << c.message;
        EXPECT_EQ(v.l, 5) << "the value is the first one pushed";
        EXPECT_EQ(cap.text(), std::string("error: interp, line 4: ") + c.message + "\n");
    }
    // Nodes without a code, and skipped nodes, are passed over with their operands.
    ZuiExpr* skipped = op(U::Add, U::I, ldi(U::I, 1), ldi(U::I, 2));
    skipped->flags |= ZuiExpr::Skip;
    ZuiExpr* none = node(-1, op(U::Sub, U::N));
    EXPECT_EQ(run(list({skipped, none, ldi(U::I, 9)})).l, 9);
}

// ---------------------------------------------------------------------------------------
// Texts of values

TEST_F(Interp, TextsOfValuesReadBackAsTheSameValue) {
    struct Case {
        ZuiExpr* value;
        int sfx;
        const char* text;
    };
    const Case cases[] = {
        {ldi(U::I, 42), U::I, "42"},
        {ldi(U::I, -3), U::I, "(-3)"},
        {ldi(U::B, 200), U::B, "(-56)"},
        {ldi(U::S, 7), U::S, "7"},
        {ldi(U::L, int64_t(1) << 40), U::L, "1099511627776"},
        {ldf(1.5f), U::F, "1.500000"},
        {ldf(-0.5f), U::F, "(-0.500000)"},
        {ldd(0.25), U::D, "0.250000"},
        {ldText("ab"), U::N, "\"ab\""},
        {ldText(""), U::N, "\"\""},
        {ldText("a\"b\\c\n\t\x01\x7f"), U::N, "\"a\\\"b\\\\c\\n\\t\\x01\\x7f\""},
    };
    for (const Case& c : cases) EXPECT_STREQ(run(op(U::ToStr, c.sfx, c.value)).n, c.text) << c.text;

    // Values that "%f" would cut keep every digit they need.
    for (float f : {1e-7f, 1.0f / 3, 123456.789f, 3.4e38f}) {
        const char* text = run(op(U::ToStr, U::F, ldf(f))).n;
        EXPECT_EQ(std::strtof(text, nullptr), f) << text;
    }
    for (double d : {0.1, 1.0 / 3, 1e-300, 2.5e-7}) {
        const char* text = run(op(U::ToStr, U::D, ldd(d))).n;
        EXPECT_EQ(std::strtod(text, nullptr), d) << text;
    }
    // Texts are interned names.
    EXPECT_EQ(run(op(U::ToStr, U::I, ldi(U::I, 42))).n, N("42").text());
}

TEST_F(Interp, TextConcatenation) {
    ZuiValue v =
        run(op(U::Add, U::N, op(U::Add, U::N, ldText("2*"), op(U::ToStr, U::I, ldi(U::I, -3))),
               ldText("+x")));
    EXPECT_STREQ(v.n, "2*(-3)+x");
    EXPECT_EQ(v.n, N("2*(-3)+x").text());
}

// ---------------------------------------------------------------------------------------
// Aggregates in frame temporaries

TEST_F(Interp, KeysAndFloatArraysInFrameTemporaries) {
    // A kept frame, so that the temporaries can be looked at after the walk.
    ZuiScope* frame = new ZuiScope(scope, 0);
    ZuiSymbol* key = frame->defVar(interpTok("key"), T(K::Float).arrayOf(4));
    ZuiSymbol* arr = frame->defVar(interpTok("arr"), T(K::Float).arrayOf(3));
    ZuiSymbol* key2 = frame->defVar(interpTok("key2"), T(K::Float).arrayOf(2));
    frame->allocateStack(1);
    auto at = [&](ZuiSymbol* s) {
        return reinterpret_cast<float*>(static_cast<char*>(frame->getFrame()) + s->offset);
    };

    // [1.0, 0.5, 0.25] @ 10: the array, then the key of frame, value and tangents.
    ZuiExpr* mka = withSymbol(op(U::Mka, U::F, list({ldf(1.0f), ldf(0.5f), ldf(0.25f)})), arr);
    mka->type = T(K::Float).arrayOf(3);
    ZuiExpr* mk = withSymbol(op(U::Mk, U::F, mka, ldf(10.0f)), key);
    mk->type = T(K::Float).arrayOf(4);
    ZuiValue v = run(mk);
    EXPECT_EQ(v.p, at(key));
    const float want[] = {10.0f, 1.0f, 0.5f, 0.25f};
    for (int i = 0; i < 4; i++) EXPECT_EQ(at(key)[i], want[i]) << i;
    EXPECT_EQ(at(arr)[2], 0.25f);

    // 3.5 @ 7: a key of frame and value.
    ZuiExpr* value = ldf(3.5f);
    value->type = T(K::Float);
    ZuiExpr* mk2 = withSymbol(op(U::Mk, U::F, value, ldf(7.0f)), key2);
    mk2->type = T(K::Float).arrayOf(2);
    EXPECT_EQ(run(mk2).p, at(key2));
    EXPECT_EQ(at(key2)[0], 7.0f);
    EXPECT_EQ(at(key2)[1], 3.5f);
    delete frame;
}

// ---------------------------------------------------------------------------------------
// Re-entered evaluations while the stack grows

// Pushes enough ones on the default stack to make it grow, adds them up, and answers the
// sum plus k.
int64_t nestedSum(int64_t k) {
    ZuiExpr::Stack* st = ZuiExpr::getDefaultStack();
    int count = st->capacity - st->depth + 100;
    Trees t;
    ZuiExpr* one = t.ldi(U::I, 1);
    ZuiExpr* last = one;
    for (int i = 0; i < count; i++) {
        ZuiExpr* e = t.ldi(U::I, 1);
        last->next = e;
        last = e;
    }
    for (int i = 0; i < count; i++) {
        ZuiExpr* e = t.op(U::Add, U::I);
        last->next = e;
        last = e;
    }
    return t.run(one).l + k;
}

} // namespace

extern "C" int zt_nested_sum(int k) {
    return int(nestedSum(k));
}

namespace {

TEST_F(Interp, StackGrowsDuringACCallThatReentersTheInterpreter) {
    ZuiExpr::Stack* st = ZuiExpr::getDefaultStack();
    run(ldi(U::I, 0)); // the stack has its array
    int capacity = st->capacity;
    // 100 - (20 - (3 - nested(4))): three values wait below the call while it runs.
    ZuiExpr* call = op(U::CCall, U::I, list({ldi(U::I, 4), ldText("I")}),
                       ldp(reinterpret_cast<void*>(&zt_nested_sum)));
    ZuiExpr* tree = op(U::Sub, U::I, ldi(U::I, 100),
                       op(U::Sub, U::I, ldi(U::I, 20), op(U::Sub, U::I, ldi(U::I, 3), call)));
    // The nested evaluation starts above the six slots of the call (three waiting values,
    // the argument, the signature and the function) and pushes more than all that is free.
    int nested = (capacity - 6 + 100) + 1 + 4;
    EXPECT_EQ(run(tree).l, 100 - (20 - (3 - nested)));
    EXPECT_GT(st->capacity, capacity);
    EXPECT_EQ(st->depth, 0);
}

// A stand-in compiler whose expressions run a tree of the test.
struct HookedExpressions {
    static std::function<int(ZuiPlug*, ZuiPlug::ZuiVPtr::Value*)>& evaluator() {
        static std::function<int(ZuiPlug*, ZuiPlug::ZuiVPtr::Value*)> f;
        return f;
    }
    HookedExpressions() : saved(ZuiPlug::expressionHooks()) {
        ZuiPlug::ZuiExprHooks& h = ZuiPlug::expressionHooks();
        h.prepare = [](ZuiPlug* u, const ZuiName&, const ZuiName&) {
            u->getVPtr()->cmplr = reinterpret_cast<ZuiCmplr*>(u);
            return 0;
        };
        h.evaluate = [](ZuiPlug* u, ZuiPlug::ZuiVPtr::Value* out) { return evaluator()(u, out); };
        h.release = [](ZuiPlug::ZuiVPtr* holder) { holder->cmplr = nullptr; };
        h.resultKind = [](const ZuiPlug*, const void** type) {
            *type = nullptr;
            return ZuiPlug::OtherResult;
        };
        h.evaluateAt = nullptr;
    }
    ~HookedExpressions() { ZuiPlug::expressionHooks() = saved; }
    ZuiPlug::ZuiExprHooks saved;
};

TEST_F(Interp, StackGrowsDuringAPlugRead) {
    HookedExpressions hooks;
    ZuiNode* n = new ZuiNode;
    ZuiPlug* x = n->addPlug(N("x"), ZuiPlug::IntType, ZuiPlug::Input);
    HookedExpressions::evaluator() = [](ZuiPlug*, ZuiPlug::ZuiVPtr::Value* out) {
        out->i = int(nestedSum(0));
        return 0;
    };
    x->set(N("deep"));
    ZuiExpr::Stack* st = ZuiExpr::getDefaultStack();
    run(ldi(U::I, 0)); // the stack has its array
    int capacity = st->capacity;
    // 1000 - (7 - x), the plug read with two values below it.
    ZuiExpr* tree =
        op(U::Sub, U::I, ldi(U::I, 1000), op(U::Sub, U::I, ldi(U::I, 7), op(U::Ldp, U::I, ldp(x))));
    int64_t v = run(tree).l;
    int nested = (capacity - 3 + 100) + 1; // the read runs above 1000, 7 and the plug
    EXPECT_GT(st->capacity, capacity);
    EXPECT_EQ(v, 1000 - (7 - nested));
    HookedExpressions::evaluator() = nullptr;
    delete n;
}

// ---------------------------------------------------------------------------------------
// Plugs and nodes

class Graph : public Interp {
protected:
    ZuiExpr* shift(ZuiExpr* time, ZuiExpr* operand) { return Trees::node(512, time, operand); }
    void SetUp() override {
        node = new ZuiNode;
        node->setName(N("G"));
    }
    void TearDown() override {
        delete node;
        Interp::TearDown();
    }
    ZuiPlug* add(const char* name, ZuiId type, ZuiPlug::IO io = ZuiPlug::Input) {
        return node->addPlug(N(name), type, io);
    }
    ZuiNode* node = nullptr;
};

TEST_F(Graph, PlugWritesAndReads) {
    ZuiPlug* i = add("i", ZuiPlug::IntType);
    ZuiPlug* f = add("f", ZuiPlug::FloatType);
    ZuiPlug* d = add("d", ZuiPlug::DoubleType);
    ZuiPlug* s = add("s", ZuiPlug::StringType);
    ZuiPlug* p = add("p", ZuiPlug::PointerType);
    static int target;
    // pst keeps the plug, psp nothing.
    EXPECT_EQ(run(op(U::Pst, U::I, ldp(i), ldi(U::I, -5))).p, i);
    EXPECT_EQ(i->asInt(), -5);
    run(list({op(U::Psp, U::F, ldp(f), ldf(2.5f)), op(U::Psp, U::D, ldp(d), ldd(0.125)),
              op(U::Psp, U::N, ldp(s), ldText("hello")), op(U::Psp, U::L, ldp(p), ldp(&target))}));
    EXPECT_EQ(f->asFloat(), 2.5f);
    EXPECT_EQ(d->asDouble(), 0.125);
    EXPECT_STREQ(s->asString().text(), "hello");
    EXPECT_EQ(p->asPtr(), &target);
    // Reads at every kind.
    EXPECT_EQ(run(op(U::Ldp, U::I, ldp(i))).l, -5);
    EXPECT_EQ(run(op(U::Ldp, U::F, ldp(f))).f, 2.5f);
    EXPECT_EQ(run(op(U::Ldp, U::D, ldp(d))).d, 0.125);
    EXPECT_STREQ(run(op(U::Ldp, U::N, ldp(s))).n, "hello");
    EXPECT_EQ(run(op(U::Ldp, U::L, ldp(p))).p, &target);
    EXPECT_EQ(run(op(U::Ldp, U::D, ldp(i))).d, -5.0);
    // pssp sets a plug from the text below it.
    run(op(U::Pssp, U::None, ldText("from text"), ldp(s)));
    EXPECT_STREQ(s->asString().text(), "from text");
    // A null plug stops the walk.
    MessageCapture cap;
    run(op(U::Ldp, U::I, ldp(nullptr)));
    EXPECT_EQ(cap.text(), "error: interp, line 1: reference through a null pointer\n");
}

TEST_F(Graph, ConnectionsInBothDirections) {
    ZuiPlug* out = add("out", ZuiPlug::FloatType, ZuiPlug::Output);
    ZuiPlug* in1 = add("in1", ZuiPlug::FloatType);
    ZuiPlug* in2 = add("in2", ZuiPlug::FloatType);
    out->set(4.0f);
    run(op(U::Cnct, U::None, ldp(in1), ldp(out)));
    EXPECT_EQ(in1->getInput(), out);
    run(op(U::Pscp, U::None, ldp(out), ldp(in2)));
    EXPECT_EQ(in2->getInput(), out);
    EXPECT_EQ(in2->asFloat(), 4.0f);
}

TEST_F(Graph, PlugsReadAtTheTimeOfATimeShift) {
    ZuiPlug* time = add("time", ZuiPlug::FloatType, ZuiPlug::Output);
    ZuiPlug* x = add("x", ZuiPlug::FloatType);
    time->set(1.0f);
    x->connect(time);
    auto read = [&]() { return op(U::Ldp, U::F, ldp(x)); };
    EXPECT_EQ(run(read()).f, 1.0f);
    // x @@ 10 (the time first).
    EXPECT_EQ(run(shift(ldf(10.0f), read())).f, 10.0f);
    // x + (x @@ 3) + x, all at 10: the inner shift gives the outer time back.
    ZuiExpr* inner = shift(ldf(3.0f), read());
    ZuiExpr* sum = op(U::Add, U::F, op(U::Add, U::F, read(), inner), read());
    EXPECT_EQ(run(shift(ldf(10.0f), sum)).f, 23.0f);
    // An evaluation at a given time.
    EXPECT_EQ(runAt(read(), 6.0f).f, 6.0f);
    EXPECT_EQ(run(op(U::Ldp, U::I, ldp(x))).l, 1) << "outside a shift, the plug's own time";
}

// A plug named "time" (an image's time) reads as the shifted time whatever feeds it: here a
// time remap's new time. Another plug fed by the same value keeps that value.
TEST_F(Graph, ATimeFedByAnotherPlugReadsAsTheShiftedTime) {
    ZuiPlug* newTime = add("newTime", ZuiPlug::FloatType, ZuiPlug::Output);
    ZuiPlug* time = add("time", ZuiPlug::FloatType);
    ZuiPlug* other = add("other", ZuiPlug::FloatType);
    newTime->set(5.0f);
    time->connect(newTime);
    other->connect(newTime);
    auto read = [&](ZuiPlug* p) { return op(U::Ldp, U::F, ldp(p)); };
    EXPECT_EQ(run(read(time)).f, 5.0f);
    EXPECT_EQ(run(shift(ldf(2.0f), read(time))).f, 2.0f);
    EXPECT_EQ(runAt(read(time), 6.0f).f, 6.0f);
    EXPECT_EQ(run(shift(ldf(2.0f), read(other))).f, 5.0f);
}

TEST_F(Graph, ExpressionsRunAtTheTimeOfATimeShift) {
    HookedExpressions hooks;
    HookedExpressions::evaluator() = [](ZuiPlug*, ZuiPlug::ZuiVPtr::Value* out) {
        out->f = 1.0f;
        return 0;
    };
    ZuiPlug::expressionHooks().evaluateAt = [](ZuiPlug*, float frame,
                                               ZuiPlug::ZuiVPtr::Value* out) {
        out->f = frame * 2;
        return 0;
    };
    ZuiPlug* y = add("y", ZuiPlug::FloatType);
    ZuiPlug* n = add("n", ZuiPlug::IntType);
    // Kept as expressions: a constant one would be folded into its value at the first read.
    y->setFlag(ZuiPlug::NoFold, 1);
    n->setFlag(ZuiPlug::NoFold, 1);
    y->set(N("2*frame"));
    n->set(N("2*frame"));
    auto read = [&](ZuiPlug* p, int sfx) { return op(U::Ldp, sfx, ldp(p)); };
    EXPECT_EQ(run(read(y, U::F)).f, 1.0f);
    EXPECT_EQ(run(shift(ldf(10.0f), read(y, U::F))).f, 20.0f);
    EXPECT_EQ(run(shift(ldf(2.5f), read(y, U::D))).d, 5.0);
    EXPECT_EQ(run(read(y, U::F)).f, 1.0f) << "the holder keeps its own value";
    // An int plug's expression yields an int, read as asked.
    ZuiPlug::expressionHooks().evaluateAt = [](ZuiPlug*, float frame,
                                               ZuiPlug::ZuiVPtr::Value* out) {
        out->i = int(frame) * 3;
        return 0;
    };
    EXPECT_EQ(run(shift(ldf(4.0f), read(n, U::F))).f, 12.0f);
    HookedExpressions::evaluator() = nullptr;
}

TEST_F(Graph, DeclaredPlugsAreAddedToTheOwner) {
    ZuiPlug* out = add("out", ZuiPlug::IntType, ZuiPlug::Output);
    auto name = [&](const char* text, ZuiType type) {
        ZuiExpr* e = ldText(text);
        e->type = type;
        return e;
    };
    // The creator's plug stays under the declarations.
    ZuiValue v =
        run(list({ldp(out), op(U::Mkp, U::I, name("gain", T(K::Float).plugOf()), ldText("2")),
                  op(U::Mkp, U::I, name("count", T(K::Int)), ldText("")),
                  op(U::Mkp, U::I, name("label", T(K::String)), ldText("")),
                  op(U::Mkp, U::I, name("scale", T(K::Double)), ldText("0.5"))}));
    EXPECT_EQ(v.p, out);
    struct Case {
        const char* name;
        ZuiId type;
        const char* expr;
    };
    for (const Case& c :
         {Case{"gain", ZuiPlug::FloatType, "2"}, Case{"count", ZuiPlug::IntType, "0"},
          Case{"label", ZuiPlug::StringType, ""}, Case{"scale", ZuiPlug::DoubleType, "0.5"}}) {
        ZuiPlug* p = node->getPlug(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->getType(), c.type) << c.name;
        EXPECT_EQ(p->getIO(), ZuiPlug::Input);
        EXPECT_TRUE(p->getFlag(ZuiPlug::Declared)) << c.name;
        EXPECT_STREQ(p->asExpr().text(), c.expr) << c.name;
    }
    // Without a name, or on a plug without an owner, nothing is added.
    int plugs = node->getNbPlugs();
    ZuiPlug loose(N("loose"), ZuiPlug::IntType, ZuiPlug::Output);
    run(list({ldp(out), op(U::Mkp, U::I, name("", T(K::Int)), ldText("1")), ldp(&loose),
              op(U::Mkp, U::I, name("x", T(K::Int)), ldText("1"))}));
    EXPECT_EQ(node->getNbPlugs(), plugs);
}

TEST_F(Graph, AssigningACreatorResultNamesTheNode) {
    ZuiPlug* out = add("out", ZuiPlug::IntType, ZuiPlug::Output);
    ZuiSymbol* var = scope->install(interpTok("Blur1"), ZuiScope::Variables);
    var->value.ptr = reinterpret_cast<void*>(1);
    // spn keeps the plug on the stack and stores it in the variable.
    ZuiValue v = run(op(U::Spn, U::L, ldsa(var, U::L), ldp(out)));
    EXPECT_EQ(v.p, out);
    EXPECT_EQ(var->value.ptr, out);
    EXPECT_STREQ(node->getName().text(), "Blur1");

    // A plug that only passes an inner node's image on names the node it feeds.
    ZuiNode* inner = new ZuiNode;
    inner->setParent(node);
    ZuiPlug* innerOut = inner->addPlug(N("_Out"), ZuiPlug::IntType, ZuiPlug::Output);
    innerOut->setFlag(ZuiPlug::ImageInput, 1);
    ZuiPlug* outer = add("Out", ZuiPlug::IntType, ZuiPlug::Output);
    outer->connect(innerOut);
    ZuiSymbol* var2 = scope->install(interpTok("Read2"), ZuiScope::Variables);
    run(list({op(U::Sppn, U::L, ldsa(var2, U::L), ldp(innerOut)), ldi(U::I, 0)}));
    EXPECT_EQ(var2->value.ptr, innerOut);
    EXPECT_STREQ(node->getName().text(), "Read2");
    EXPECT_STRNE(inner->getName().text(), "Read2");
}

// A plug kind of its own, whose plug type makes the nodes of node functions returning it.
class KindPlug : public ZuiPlug {
public:
    explicit KindPlug(const ZuiName& name, IO io = Input) : ZuiPlug(name, PointerType, io) {}
    ZuiName className() const override { return N("ZuiTestKindPlug"); }
};

class KindNode : public ZuiNode {
public:
    KindNode() { addPlug(new KindPlug(N("kindOut"), ZuiPlug::Output)); }
};

class KindPlugType : public ZuiPlugType {
public:
    KindPlugType() : ZuiPlugType(N("kind")) {}
    ZuiNode* createNode() override { return new KindNode; }
    ZuiPlug* createPlug(const ZuiName& name) override { return new KindPlug(name); }
    ZuiType getType() override {
        if (m_built == ZuiType::null) {
            ZuiType agg = ZuiScope::getGlobal()->defAggregate(N("__kind"), K::Struct);
            agg.addField(ZuiToken(K::Identifier, ZuiSrc(), N("x")), T(K::Int));
            m_built = agg.ptrTo().plugOf();
        }
        return m_built;
    }
    ZuiName plugClassName() override { return N("ZuiTestKindPlug"); }

private:
    ZuiType m_built;
};

KindPlugType kindType;

// A node function as the code generator leaves it: the definition's left has the declared
// result type, its right is the body block whose statements start with one assignment
// without a value per parameter (each setting the parameter's plug from the argument on the
// stack), followed by the body proper.
class NodeFunctions : public Interp {
protected:
    struct Param {
        const char* name;
        ZuiType type;
    };
    ZuiExpr* nodeFunction(const char* name, ZuiType result, std::initializer_list<Param> params,
                          ZuiExpr* rest) {
        ZuiExpr* def = keep(new ZuiExpr(ZuiToken(K::Identifier, ZuiSrc(), N(name))));
        def->left = node(-1);
        def->left->type = result;
        ZuiScope* frame = new ZuiScope(scope, 0);
        ZuiExpr* first = nullptr;
        ZuiExpr* last = nullptr;
        for (const Param& p : params) {
            // Parameters of node functions are plugs: the symbol stands for the plug.
            ZuiSymbol* s = frame->install(interpTok(p.name), ZuiScope::Variables);
            s->type = p.type;
            s->flags |= ZuiSymbol::Refers;
            ZuiExpr* decl = withSymbol(op(U::Ldi, U::L), s);
            decl->type = p.type;
            ZuiExpr* bind = new ZuiExpr(ZuiToken(K::Assign, ZuiSrc(), N("=")));
            bind->left = decl;
            bind->ucode = p.type.deref().isAddr() && p.type.deref().deref().isAggregate()
                              ? U::code(U::Pscp, 0)
                              : U::code(U::Pssp, 0);
            if (last)
                last->next = bind;
            else
                first = bind;
            last = bind;
        }
        if (last)
            last->next = rest;
        else
            first = rest;
        ZuiExpr* body = op(U::Nop, U::None, nullptr, first);
        body->scope = frame;
        def->right = body;
        return def;
    }
};

TEST_F(NodeFunctions, EachCallMakesAGroupWithItsParameterPlugs) {
    // float MyFx(float gain, int count, string label, pointer data) { {{ body }} ; return 1; }
    ZuiExpr* rest = new ZuiExpr(ZuiToken(K::OpenBlock, ZuiSrc(), N("{{ gain * 2 }}")));
    rest->ucode = U::code(U::Nop, 0);
    rest->next = op(U::Ret, U::I, nullptr, ldi(U::I, 1)); // left on the stack, then dropped
    ZuiExpr* def = nodeFunction("MyFx", T(K::Float).plugOf(),
                                {{"gain", T(K::Float).plugOf()},
                                 {"count", T(K::Int).plugOf()},
                                 {"label", T(K::String).plugOf()},
                                 {"data", T(K::Void).ptrTo().plugOf()}},
                                rest);
    // The caller pushes the arguments as texts, the last deepest: the first parameter's
    // binding takes the top.
    auto call = [&]() {
        return op(U::NCall, U::None,
                  list({ldText("0"), ldText("title"), ldText("3"), ldText("2.5")}), ldp(def));
    };
    // 100 - (call; pop; 1): the body's arguments and leftovers are gone after the call.
    EXPECT_EQ(
        run(op(U::Sub, U::I, ldi(U::I, 100), list({call(), op(U::Pop, U::None), ldi(U::I, 1)}))).l,
        99);
    ZuiValue r = run(call());
    ZuiPlug* outPlug = static_cast<ZuiPlug*>(r.p);
    ASSERT_NE(outPlug, nullptr);
    ZuiNode* made = outPlug->getOwner();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<ZuiGrpNode*>(made), nullptr);
    EXPECT_STREQ(made->className().text(), "MyFx");
    EXPECT_EQ(made->getParent(), ZuiNode::getRoot());
    EXPECT_STREQ(outPlug->getName().text(), "nodeOut");
    EXPECT_EQ(outPlug->getType(), ZuiPlug::FloatType);
    EXPECT_EQ(outPlug->getIO(), ZuiPlug::Output);
    struct Case {
        const char* name;
        ZuiId type;
        const char* expr;
    };
    for (const Case& c :
         {Case{"gain", ZuiPlug::FloatType, "2.5"}, Case{"count", ZuiPlug::IntType, "3"},
          Case{"data", ZuiPlug::PointerType, "0"}}) {
        ZuiPlug* p = made->getPlug(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->getType(), c.type) << c.name;
        EXPECT_EQ(p->getIO(), ZuiPlug::Input) << c.name;
        EXPECT_STREQ(p->asExpr().text(), c.expr) << c.name;
    }
    ZuiPlug* label = made->getPlug("label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getType(), ZuiPlug::StringType);
    EXPECT_TRUE(label->getFlag(ZuiPlug::Global));
    EXPECT_STREQ(label->asString().text(), "title");
    EXPECT_STREQ(made->getPlug("nodeBody")->asExpr().text(), "{{ gain * 2 }}");
    // The first call made a node of its own.
    ZuiNode* root = ZuiNode::getRoot();
    int groups = 0;
    for (int i = 0; i < root->getNbChildren(); i++)
        if (root->getNthChild(i)->className() == N("MyFx")) groups++;
    EXPECT_EQ(groups, 2);
    for (int i = root->getNbChildren(); i-- > 0;)
        if (root->getNthChild(i)->className() == N("MyFx")) delete root->getNthChild(i);
}

TEST_F(NodeFunctions, APlugTypeMakesTheNodeAndItsPlugs) {
    ZuiPlugType::initTypes();
    ZuiType kind = kindType.getType();
    ZuiNode* source = new ZuiNode;
    ZuiPlug* sourceOut = source->addPlug(new KindPlug(N("src"), ZuiPlug::Output));
    ZuiExpr* def = nodeFunction("Kinded", kind, {{"in", kind}}, nullptr);
    ZuiValue r = run(op(U::NCall, U::None, ldp(sourceOut), ldp(def)));
    ZuiPlug* out = static_cast<ZuiPlug*>(r.p);
    ASSERT_NE(out, nullptr);
    KindNode* made = dynamic_cast<KindNode*>(out->getOwner());
    ASSERT_NE(made, nullptr) << "made by the plug type";
    ZuiPlug* in = made->getPlug("in");
    ASSERT_NE(in, nullptr);
    EXPECT_NE(dynamic_cast<KindPlug*>(in), nullptr);
    EXPECT_EQ(in->getInput(), sourceOut) << "an image-like parameter takes the argument as input";
    delete made;
    delete source;
}

} // namespace
