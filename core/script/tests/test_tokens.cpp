// Token ids and their printable names, source positions, and the message directives that
// print them (%k, %S, the position of a located message).
#include "ZuiSys.h"
#include "ZuiToken.h"
#include "ZuiUCode.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Checks the token table through its accessors, and the message directives that read from it. The
// helper here passes its arguments to ZuiSys::verror while a MessageCapture is alive and returns
// the captured text, so the message tests compare whole output strings. The table tests go from
// chosen ids, through uniqueness of the names, to agreement between names, attributes, precedence
// and compound operators. The error count belongs to the whole process, so it is compared with a
// reading taken just before.
std::string format(const char* fmt, ...) {
    MessageCapture cap;
    va_list args;
    va_start(args, fmt);
    ZuiSys::verror(fmt, args);
    va_end(args);
    return cap.text();
}

TEST(Tokens, NamesOfFixedIds) {
    struct Case {
        ZuiId id;
        const char* name;
    };
    // The ids are written as plain numbers and not as enumerators, so a token inserted in the
    // middle of the table, which shifts those after it, fails here.
    const Case cases[] = {
        {0, "invalid"},
        {3, "unsigned char"},
        {12, "long double"},
        {19, "__plug__"},
        {20, "__node__"},
        {23, "const volatile"},
        {25, "string"},
        {26, "curve"},
        {30, "character constant"},
        {34, "identifier"},
        {35, "!"},
        {36, "$"},
        {39, "{{"},
        {40, "("},
        {66, "..."},
        {73, "<-"},
        {91, "["},
        {92, "...."},
        {93, "]"},
        {96, "`"},
        {97, "->*"},
        {106, "::"},
        {110, "}}"},
        {120, ">>="},
        {121, "unknown"},
        {122, "comment"},
        {123, "{"},
        {124, "|"},
        {125, "}"},
        {126, "~"},
        {127, "end of input"},
        {128, "str"},
        {129, "cvt"},
        {132, "mkp"},
        {133, "end of include"},
        {134, "@@"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ZuiToken::getTokenName(c.id).text(), c.name) << "token " << c.id;
}

TEST(Tokens, EveryIdHasItsOwnInternedName) {
    // The set holds addresses, not texts. Interning gives equal texts one address, so two ids that
    // share a name collide here.
    std::set<const char*> seen;
    for (ZuiId id = 0; id < ZuiToken::nbToken; id++) {
        const ZuiName& n = ZuiToken::getTokenName(id);
        EXPECT_FALSE(n.isNull()) << "token " << id;
        // The second member of the result is false when the address was already in the set, which
        // means an earlier id has the same name.
        EXPECT_TRUE(seen.insert(n.text()).second) << "token " << id << " repeats " << n.text();
        // Interned: the same handle on every call, and the handle that interning gives.
        EXPECT_EQ(&ZuiToken::getTokenName(id), &n);
        EXPECT_EQ(ZuiName(n.text()), n);
    }
}

TEST(Tokens, EnumeratorsAreTheTableIds) {
    struct Case {
        ZuiId id;
        const char* name;
    };
    // Ties the enumerators to their names, where the earlier table ties numbers to names. Together
    // they catch an enumeration and a table that have drifted apart.
    const Case cases[] = {
        {ZuiToken::Int, "int"},
        {ZuiToken::Pointer, "pointer"},
        {ZuiToken::Plug, "__plug__"},
        {ZuiToken::Implicit, "implicit"},
        {ZuiToken::String, "string"},
        {ZuiToken::Identifier, "identifier"},
        {ZuiToken::Not, "!"},
        {ZuiToken::OpenBlock, "{{"},
        {ZuiToken::CloseBlock, "}}"},
        {ZuiToken::Ellipsis, "..."},
        {ZuiToken::CntEllipsis, "...."},
        {ZuiToken::Connect, "<-"},
        {ZuiToken::LBrace, "{"},
        {ZuiToken::Tilde, "~"},
        {ZuiToken::Cvt, "cvt"},
        {ZuiToken::EndOfInclude, "end of include"},
        {ZuiToken::AtAt, "@@"},
    };
    for (const Case& c : cases) EXPECT_STREQ(ZuiToken::getTokenName(c.id).text(), c.name);
    EXPECT_EQ(ZuiToken::String, 25);
    // The token count is one past the last id: "@@" is 134, so the loops over ids stop before 135.
    // A token added after it must move this check too.
    EXPECT_EQ(ZuiToken::AtAt + 1, ZuiToken::nbToken);
}

// The columns of the token table agree with each other and with the names: a compound
// assignment is its operator's name and "=", an operator with a micro-operation is an
// operator, and only binary operators have a precedence.
TEST(Tokens, TableColumnsAgree) {
    int compounds = 0;
    for (ZuiId id = 0; id < ZuiToken::nbToken; id++) {
        const unsigned a = ZuiToken::attributes(id);
        const std::string name = ZuiToken::getTokenName(id).text();
        // Holds in both directions: a binary operator without a precedence fails, and so does a
        // precedence on a token that isn't binary.
        EXPECT_EQ(ZuiToken::precedence(id) != 0, (a & ZuiToken::Binary) != 0) << name;
        // Invalid means the token is no compound assignment. Plain "=" gives Invalid as well,
        // since it has no operator to apply first.
        const ZuiId op = ZuiToken::compoundOperator(id);
        if (op != ZuiToken::Invalid) {
            compounds++;
            // For example, the operator of ">>=" is ">>", and adding "=" gives back the token's
            // own name.
            EXPECT_EQ(name, std::string(ZuiToken::getTokenName(op).text()) + "=");
            // The comparison is exact, so a compound assignment may carry no attribute beyond
            // these two.
            EXPECT_EQ(a, unsigned(ZuiToken::AssignOp | ZuiToken::Binary)) << name;
            EXPECT_NE(ZuiToken::attributes(op) & ZuiToken::Binary, 0u) << name;
        }
        // A negative result means the token has no micro-operation; zero is a real one, hence the
        // comparison with >= 0.
        if (ZuiU::fromToken(id) >= 0) {
            EXPECT_NE(a & (ZuiToken::Binary | ZuiToken::Prefix), 0u) << name;
        }
    }
    // Without this count the checks inside the branch could pass by never running, if no token
    // reported a compound operator.
    EXPECT_EQ(compounds, 10);
    EXPECT_EQ(ZuiToken::compoundOperator(ZuiToken::ShiftRightAssign), ZuiToken::ShiftRight);
    EXPECT_EQ(ZuiToken::compoundOperator(ZuiToken::Assign), ZuiToken::Invalid);
    EXPECT_GT(ZuiToken::precedence(ZuiToken::Star), ZuiToken::precedence(ZuiToken::Plus));
    EXPECT_GT(ZuiToken::precedence(ZuiToken::Assign), ZuiToken::precedence(ZuiToken::Comma));
    EXPECT_EQ(ZuiToken::attributes(ZuiToken::While), unsigned(ZuiToken::Loop));
    EXPECT_EQ(ZuiToken::attributes(ZuiToken::Return), unsigned(ZuiToken::Jump));
}

TEST(Tokens, TokenCarriesIdPositionAndText) {
    ZuiSrc at(ZuiName("shot.orv"), 7, 12);
    ZuiToken t(ZuiToken::Identifier, at, ZuiName("blur"));
    ZuiToken copy = t;
    EXPECT_EQ(copy.id, ZuiToken::Identifier);
    EXPECT_EQ(copy.src.file, ZuiName("shot.orv"));
    EXPECT_EQ(copy.src.line, 7u);
    EXPECT_EQ(copy.src.column, 12u);
    EXPECT_EQ(copy.name, ZuiName("blur"));

    // A default token is invalid and has a null file and a null name, with line and column at 0.
    // The message test below relies on such an empty position printing as nothing.
    ZuiToken none;
    EXPECT_EQ(none.id, ZuiToken::Invalid);
    EXPECT_TRUE(none.src.file.isNull());
    EXPECT_EQ(none.src.line, 0u);
    EXPECT_EQ(none.src.column, 0u);
    EXPECT_TRUE(none.name.isNull());
}

TEST(Tokens, MessagesPrintTokensAndPositions) {
    ZuiSrc at(ZuiName("/shots/a/comp.orv"), 14, 3);
    ZuiSrc nowhere;
    EXPECT_EQ(format("%k %k %k|\n", 43, 110, 134), "+ }} @@|\n");
    // Only the last part of the path is printed and the column is left out. An empty position
    // prints nothing at all, not even the separators.
    EXPECT_EQ(format("%S|%S|\n", &at, &nowhere), "comp.orv, line 14: ||\n");

    int before = ZuiSys::errorCount();
    // %LE writes the "error: " prefix and the position, and adds one to the error count. Token 37
    // prints as "%", which shows that a name put into the message isn't read again as a directive.
    EXPECT_EQ(format("%LEoperator %k is undefined\n", &at, 37),
              "error: comp.orv, line 14: operator % is undefined\n");
    EXPECT_EQ(ZuiSys::errorCount(), before + 1);
    // With an empty position the text follows the prefix directly, with no stray comma or colon.
    EXPECT_EQ(format("%LWunused %s\n", &nowhere, "x"), "warning: unused x\n");
}

} // namespace
