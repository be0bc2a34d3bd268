// The micro-operation set: operation numbers and listing names, suffix texts, the listing
// name of a node's code, the operator-token mapping, and which codes the interpreter
// performs, rejects as illegal or does not know.
#include "ZuiExpr.h"
#include "ZuiUCode.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

typedef ZuiToken K;

std::string listing(ZuiUCode c) {
    return ZuiU::listingName(c).text();
}

// The operations by number with their listing names, as the instruction set defines them;
// the numbers left out have no listing name.
const struct {
    int op;
    const char* name;
} namedOps[] = {
    // clang-format off
    {0, "nop"},
    {1, "add"},
    {2, "sub"},
    {3, "mul"},
    {4, "div"},
    {5, "mod"},
    {6, "neg"},
    {7, "ldi"},
    {8, "ld"},
    {9, "ldp"},
    {10, "sto"},
    {11, "stp"},
    {12, "ssp"},
    {13, "spn"},
    {14, "sppn"},
    {15, "lda"},
    {16, "ldsa"},
    {17, "cvt.b"},
    {18, "cvt.s"},
    {19, "cvt.i"},
    {20, "cvt.l"},
    {22, "cvt.f"},
    {23, "cvt.d"},
    {24, "eq"},
    {25, "neq"},
    {26, "lt"},
    {27, "lte"},
    {28, "gt"},
    {29, "gte"},
    {30, "and"},
    {31, "or"},
    {32, "xor"},
    {33, "lsl"},
    {34, "lsr"},
    {35, "bneg"},
    {36, "not"},
    {40, "beq"},
    {41, "bne"},
    {42, "bra"},
    {43, "jmp"},
    {44, "ret"},
    {45, "call"},
    {46, "ccall"},
    {47, "ncall"},
    {48, "pop"},
    {49, "dup"},
    {50, "pst"},
    {51, "psp"},
    {53, "inc"},
    {54, "dec"},
    {55, "cnct"},
    {56, "pscp"},
    {57, "pssp"},
    {58, "mk"},
    {60, "move"},
    {61, "movep"},
    {63, "mkp"},
}; // clang-format on

TEST(UCode, ListingNamesOfEveryOperation) {
    std::set<int> named;
    for (const auto& n : namedOps) {
        EXPECT_STREQ(ZuiU::opName(n.op), n.name);
        EXPECT_EQ(listing(ZuiU::code(n.op, 0)), n.name);
        named.insert(n.op);
    }
    EXPECT_EQ(named.size(), 57u);
    // Every other number lists by number, with or without an operation behind it.
    for (int op = 0; op <= 64; op++) {
        if (named.count(op)) continue;
        EXPECT_EQ(ZuiU::opName(op), nullptr) << op;
        EXPECT_EQ(listing(ZuiU::code(op, 0)), "u" + std::to_string(op));
    }
}

TEST(UCode, TableSizeComesFromItsEntries) {
    // Every number up to at's 64 has an operation but the five left free.
    const std::set<int> free = {21, 37, 38, 39, 52};
    std::set<int> numbers(ZuiU::opNumbers, ZuiU::opNumbers + ZuiU::opNumberCount);
    EXPECT_EQ(numbers.size(), size_t(ZuiU::opNumberCount)) << "each number once";
    for (int op = 0; op <= 64; op++) EXPECT_EQ(numbers.count(op), free.count(op) ? 0u : 1u) << op;
    EXPECT_EQ(ZuiU::maxOp, ZuiU::At);
    EXPECT_EQ(ZuiU::opCount, 65);
    EXPECT_EQ(ZuiU::maxCode, ZuiU::code(ZuiU::At, ZuiU::L));
    EXPECT_EQ(ZuiU::opName(ZuiU::maxOp + 1), nullptr);
}

TEST(UCode, SuffixTextsAndCodeLayout) {
    const char* texts[] = {"", ".b", ".s", ".i", ".f", ".d", ".n", ".l"};
    for (int s = 0; s < 8; s++) {
        EXPECT_STREQ(ZuiU::suffixName(s), texts[s]);
        EXPECT_EQ(listing(ZuiU::code(ZuiU::Ld, s)), std::string("ld") + texts[s]);
    }
    struct Case {
        ZuiUCode code;
        const char* name;
    };
    const Case cases[] = {
        {67, "ld.i"},
        {139, "cvt.b.i"},
        {288, "not"},
        {502, "u62.n"},
        {512, "u64"},
        {-1, "u-1.l"},
        {157, "cvt.i.d"},
        {476, "u59.f"},
        {ZuiU::code(ZuiU::CvtL, ZuiU::I), "cvt.l.i"},
        {ZuiU::code(ZuiU::Add, ZuiU::N), "add.n"},
        {ZuiU::code(21, 3), "u21.i"},
        {ZuiU::code(65, 0), "u65"},
    };
    for (const Case& c : cases) EXPECT_EQ(listing(c.code), c.name) << c.code;
    EXPECT_EQ(ZuiU::opOf(-1), -1);
    EXPECT_EQ(ZuiU::suffixOf(-1), 7);
    EXPECT_EQ(ZuiU::code(ZuiU::At, 0), 512);
}

TEST(UCode, ListingNameOfANode) {
    ZuiExpr* e = new ZuiExpr(ZuiToken(K::Star, ZuiSrc(), ZuiName("*")));
    EXPECT_STREQ(e->getUName().text(), "u-1.l") << "a node starts without a code";
    e->ucode = ZuiU::code(ZuiU::Ld, ZuiU::F);
    EXPECT_STREQ(e->getUName().text(), "ld.f");
    e->ucode = ZuiU::code(ZuiU::ToStr, ZuiU::N);
    EXPECT_STREQ(e->getUName().text(), "u62.n");
    // Listing names are interned: the same code gives the same name.
    EXPECT_EQ(e->getUName(), ZuiU::listingName(e->ucode));
    e->unref();
}

TEST(UCode, OperatorTokens) {
    struct Case {
        ZuiId token;
        int op;
    };
    const Case cases[] = {
        // clang-format off
        {K::Percent, ZuiU::Mod},
        {K::Amp, ZuiU::And},
        {K::Star, ZuiU::Mul},
        {K::Plus, ZuiU::Add},
        {K::Minus, ZuiU::Sub},
        {K::Slash, ZuiU::Div},
        {K::LessEq, ZuiU::Lte},
        {K::EqEq, ZuiU::Eq},
        {K::NotEq, ZuiU::Neq},
        {K::GreaterEq, ZuiU::Gte},
        {K::ShiftRight, ZuiU::Lsr},
        {K::ShiftLeft, ZuiU::Lsl},
        {K::Less, ZuiU::Lt},
        {K::Greater, ZuiU::Gt},
        {K::Caret, ZuiU::Xor},
        {K::Bar, ZuiU::Or},
        {K::Tilde, ZuiU::Bneg},
    }; // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(ZuiU::fromToken(c.token), ZuiU::code(c.op, 0)) << c.token;
        // One-character operators are their own character.
        const char* text = ZuiToken::getTokenName(c.token).text();
        if (text[1] == '\0') {
            EXPECT_EQ(c.token, ZuiId(text[0]));
        }
    }
    for (ZuiId other : {K::AndAnd, K::OrOr, K::Not, K::Assign, K::Identifier, K::Connect,
                        K::PlusAssign, K::At, K::AtAt, K::Invalid})
        EXPECT_EQ(ZuiU::fromToken(other), -1) << other;
}

TEST(UCode, PerformedIllegalAndUnknownCodes) {
    using namespace ZuiU;
    struct Case {
        ZuiUCode code;
        Check check;
    };
    const Case cases[] = {
        // Texts take part only in concatenation, loads of plugs, plug writes and text forms.
        {code(Add, N), Valid},
        {code(Sub, N), Illegal},
        {code(Ldi, N), Illegal},
        {code(Ldsa, N), Unknown},
        {code(And, N), Unknown},
        {code(Ldp, N), Valid},
        {code(Pst, N), Valid},
        {code(ToStr, N), Valid},
        {code(Ret, N), Illegal},
        {code(CCall, N), Illegal},
        // Bare forms of typed operations and typed forms of bare ones.
        {code(Add, None), Unknown},
        {code(CvtB, None), Unknown},
        {code(Beq, None), Illegal},
        {code(ToStr, None), Illegal},
        {code(Not, I), Illegal},
        {code(Nop, I), Unknown},
        {code(Pop, L), Illegal},
        {code(Move, I), Illegal},
        {code(Inc, None), Valid},
        {code(Dec, None), Unknown},
        {code(Call, None), Valid},
        {code(CCall, L), Valid},
        // Conversions to their own kind and from texts.
        {code(CvtB, B), Illegal},
        {code(CvtI, I), Illegal},
        {code(CvtL, L), Illegal},
        {code(CvtD, D), Illegal},
        {code(CvtF, N), Illegal},
        {code(CvtI, L), Valid},
        {code(CvtL, I), Valid},
        // Bitwise operations of floating values: the and of a float is not even illegal.
        {code(Or, F), Illegal},
        {code(Lsr, D), Illegal},
        {code(Bneg, F), Illegal},
        {code(And, F), Unknown},
        // Operations with one operand kind.
        {code(Spn, L), Valid},
        {code(Spn, I), Illegal},
        {code(Sppn, None), Unknown},
        {code(Mk, F), Valid},
        {code(Mk, D), Illegal},
        {code(Mka, I), Illegal},
        {code(Mkp, I), Valid},
        {code(Mkp, L), Illegal},
        {code(Pst, B), Illegal},
        {code(Psp, S), Illegal},
        // The time shift and the reserved branch.
        {512, Valid},
        {code(At, I), Unknown},
        {code(At, F), Illegal},
        {code(Bra, None), Unknown},
        {code(Bra, I), Illegal},
        // Numbers without an operation and codes out of range.
        {code(21, None), Unknown},
        {code(37, I), Unknown},
        {code(52, None), Unknown},
        {maxCode + 1, Unknown},
        {-1, Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(check(c.code), c.check) << listing(c.code);
}

} // namespace
