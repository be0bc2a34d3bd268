// Operator typing and implicit conversions: the type of each operator, the conversion nodes
// ("cvt", and "*" reading a plug) hung over converted operands, the usual conversions of
// two operands, pointer arithmetic, the rewriting of increments and compound assignments,
// conditions, and the exact messages of operands that do not fit. Each case is checked in a
// scope holding variables of every kind; the expected trees are worked out from the typing
// rules.
#include "ZuiPlugType.h"
#include "semantic_check.h"
#include "script_names.h"

#include <gtest/gtest.h>

namespace {

using K = ZuiToken;

// A plug kind of its own, as image plugs are: the script type "clip", a plug of pointer to
// the struct __clip.
class ClipPlug : public ZuiPlug {
public:
    explicit ClipPlug(const ZuiName& name) : ZuiPlug(name, PointerType, Input) {}
    ZuiName className() const override { return ZuiName("ZuiTestClipPlug"); }
};

class ClipPlugType : public ZuiPlugType {
public:
    ClipPlugType() : ZuiPlugType(ZuiName("clip")) {}
    ZuiNode* createNode() override { return nullptr; }
    ZuiPlug* createPlug(const ZuiName& name) override { return new ClipPlug(name); }
    ZuiType getType() override {
        if (m_type == ZuiType::null) {
            ZuiType agg = ZuiScope::getGlobal()->defAggregate(ZuiName("__clip"), K::Struct);
            m_type = agg.ptrTo().plugOf();
        }
        return m_type;
    }
    ZuiName plugClassName() override { return ZuiName("ZuiTestClipPlug"); }

private:
    ZuiType m_type;
};

ClipPlugType clipType;

// Variables of every kind the cases use, declared once; each case is then a text of its own
// in their scope.
class Typing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ZuiPlugType::initTypes();
        scope = new ZuiScope(nullptr, 0);
        Checked prelude("int i = 1; unsigned u = 1; float f = 1; double d = 1; char c = 1;\n"
                        "unsigned char uc = 1; const int k = 1; float *pf = 0; char *pc = 0;\n"
                        "string s = \"s\"; float a4[4]; float a2[2]; curve float pl;\n"
                        "clip cp = 0; struct Q { int q; } sq;",
                        scope);
        ASSERT_EQ(prelude.result, 0) << prelude.text();
        ASSERT_EQ(prelude.text(), "");
    }
    static void TearDownTestSuite() {
        delete scope;
        scope = nullptr;
    }
    static ZuiScope* scope;
};

ZuiScope* Typing::scope;

struct Case {
    const char* text;
    const char* tree;     // the last statement, typed
    const char* messages; // without the source lines
};

int errorCount(const std::string& messages) {
    int n = 0;
    for (size_t at = messages.find("error:"); at != std::string::npos;
         at = messages.find("error:", at + 1))
        n++;
    return n;
}

void run(ZuiScope* scope, const Case* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const Case& k = cases[i];
        Checked c(k.text, scope);
        EXPECT_EQ(c.brief(), k.messages) << k.text;
        EXPECT_EQ(c.lastForm(), k.tree) << k.text;
        EXPECT_EQ(c.result, errorCount(k.messages)) << k.text;
    }
}

TEST_F(Typing, UsualConversionsConvertOneOperand) {
    const Case cases[] = {
        // The operand of the smaller kind takes the other's type, made unsigned when it is
        // unsigned itself; the other keeps its type.
        {"i + u", "+<unsigned int>[cvt<unsigned int>[_ i<int>] u<unsigned int>]", ""},
        {"u + f", "+<float>[cvt<float>[_ u<unsigned int>] f<float>]", ""},
        {"f + d", "+<double>[cvt<double>[_ f<float>] d<double>]", ""},
        {"i + uc", "+<int>[i<int> cvt<unsigned int>[_ uc<unsigned char>]]", ""},
        {"c * 2", "*<int>[cvt<int>[_ c<char>] 2<int>]", ""},
        {"d - i", "-<double>[d<double> cvt<double>[_ i<int>]]", ""},
        // Equal types need nothing; a const operand gives the other's type.
        {"i % 3", "%<int>[i<int> 3<int>]", ""},
        {"k + i", "+<int>[k<const int> i<int>]", ""},
        // Comparisons are unsigned ints.
        {"i < f", "<<unsigned int>[cvt<float>[_ i<int>] f<float>]", ""},
        {"pf == 0", "==<unsigned int>[pf<float *> cvt<float *>[_ 0<int>]]", ""},
        // Bit operators on integers only.
        {"i & c", "&<int>[i<int> cvt<int>[_ c<char>]]", ""},
        {"u << 2", "<<<unsigned int>[u<unsigned int> cvt<unsigned int>[_ 2<int>]]", ""},
        {"~c", "~<char>[_ c<char>]", ""},
    };
    run(scope, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(Typing, DivisionOfIntegerLiteralsIsDouble) {
    const Case cases[] = {
        {"1/2", "/<double>[1<int> 2<int>]", ""},
        {"-1/2", "/<double>[-<int>[_ 1<int>] 2<int>]", ""},
        {"1/-2", "/<double>[1<int> -<int>[_ 2<int>]]", ""},
        {"1/i", "/<int>[1<int> i<int>]", ""},
        {"i/2", "/<int>[i<int> 2<int>]", ""},
        {"7.0/2", "/<double>[7.0<double> cvt<double>[_ 2<int>]]", ""},
    };
    run(scope, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(Typing, AddressesAndTexts) {
    const Case cases[] = {
        // Texts are joined by "+", which converts nothing.
        {"\"a\" + s", "+<const char[2]>[\"a\"<const char[2]> s<const char *>]", ""},
        {"s + s", "+<const char *>[s<const char *> s<const char *>]", ""},
        {"s - s", "-[s<const char *> s<const char *>]",
         "error: t, line 1: operator - is undefined on pointer to const char\n"},
        // An offset counts elements: scaled by the size of what the pointer points at.
        {"pf + 2", "+<float *>[pf<float *> *<int>[cvt<unsigned int>[_ 2<int>] 4<int>]]", ""},
        {"pf - i", "-<float *>[pf<float *> *<int>[cvt<unsigned int>[_ i<int>] 4<int>]]", ""},
        {"pc + 2", "+<char *>[pc<char *> cvt<unsigned int>[_ 2<int>]]", ""},
        {"a4 + 1", "+<float[4]>[a4<float[4]> *<int>[cvt<unsigned int>[_ 1<int>] 4<int>]]", ""},
        {"pf * 2", "*[pf<float *> 2<int>]",
         "error: t, line 1: operator * is undefined on pointer to float\n"},
        {"pf + f", "+<float *>[pf<float *> *<int>[cvt<unsigned int>[_ f<float>] 4<int>]]", ""},
        // Indexing and dereferencing.
        {"a4[i]", "[<float>[a4<float[4]> {i<int> ]}]", ""},
        {"*pf", "*<float>[_ pf<float *>]", ""},
        {"&i", "&<int *>[_ i<int>]", ""},
        {"*i", "*[_ i<int>]", "error: t, line 1: pointer to object required\n"},
        {"&(i + 1)", "&<int *>[_ (<int>[_ {+<int>[i<int> 1<int>] )}]]",
         "error: t, line 1: cannot take address of expression\n"},
        {"f[1]", "[[f<float> {1<int> ]}]",
         "error: t, line 1: left side of [ must be an array or pointer\n"},
        {"a4[f]", "[<float>[a4<float[4]> {f<float> ]}]",
         "error: t, line 1: expression must have integral type\n"},
        {"f & 1", "&[f<float> 1<int>]", "error: t, line 1: operator & is undefined on float\n"},
        {"~d", "~[_ d<double>]", "error: t, line 1: operator ~ is undefined on double\n"},
        // A minus is refused on an address, so that no number can be read back as one; a
        // plus leaves the address as it is.
        {"-s", "-[_ s<const char *>]",
         "error: t, line 1: operator - is undefined on pointer to const char\n"},
        {"*-pf", "*[_ -[_ pf<float *>]]",
         "error: t, line 1: operator - is undefined on pointer to float\n"},
        {"*+pf", "*<float>[_ +<float *>[_ pf<float *>]]", ""},
        // ... and what a minus gives is a value, not the variable.
        {"&-i", "&<int *>[_ -<int>[_ i<int>]]",
         "error: t, line 1: cannot take address of expression\n"},
        {"-i = 5", "=<int>[-<int>[_ i<int>] 5<int>]",
         "error: t, line 1: left side of assignment must be modifiable\n"},
        {"sq + 1", "+[sq<struct Q> 1<int>]",
         "error: t, line 1: operator + is undefined on struct Q\n"},
    };
    run(scope, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(Typing, ConversionsOfAssignedValues) {
    const Case cases[] = {
        {"i = 2.5", "=<int>[i<int> cvt<int>[_ 2.5<double>]]", ""},
        {"f = i", "=<float>[f<float> cvt<float>[_ i<int>]]", ""},
        // An integer becomes a pointer only as the literal 0 or by a cast.
        {"pf = 0", "=<float *>[pf<float *> cvt<float *>[_ 0<int>]]", ""},
        {"pf = 1", "=<float *>[pf<float *> 1<int>]",
         "error: t, line 1: cannot convert type int to float *\n"},
        {"pf = (float *)1",
         "=<float *>[pf<float *> )<float *>[float[_ ([* _]] cvt<float *>[_ 1<int>]]]", ""},
        {"i = pf", "=<int>[i<int> pf<float *>]",
         "error: t, line 1: cannot convert type float * to int\n"},
        {"i = (int)pf", "=<int>[i<int> )<int>[int[_ (] cvt<int>[_ pf<float *>]]]", ""},
        // Adding const to what a pointer points at is free; dropping it needs a cast.
        {"s = pc", "=<const char *>[s<const char *> pc<char *>]", ""},
        {"pc = s", "=<char *>[pc<char *> s<const char *>]",
         "error: t, line 1: cannot convert type const char * to char *\n"},
        {"pc = (char *)s",
         "=<char *>[pc<char *> )<char *>[char[_ ([* _]] cvt<char *>[_ s<const char *>]]]", ""},
        {"s = \"abc\"", "=<const char *>[s<const char *> \"abc\"<const char[4]>]", ""},
        // A plug of float reads as any arithmetic type through one plug read.
        {"i = pl", "=<int>[i<int> *<int>[_ pl<float curve>]]", ""},
        {"pl + 1", "+<float>[*<float>[_ pl<float curve>] cvt<float>[_ 1<int>]]", ""},
        // A plug of a pointer takes the literal 0, nothing else.
        {"cp = 0", "=<clip>[cp<clip> cvt<clip>[_ 0<int>]]", ""},
        {"cp = 1", "=<clip>[cp<clip> 1<int>]",
         "error: t, line 1: cannot convert type int to clip\n"},
        // Targets that cannot change.
        {"k = 2", "=<const int>[k<const int> 2<int>]",
         "error: t, line 1: left side of assignment must be modifiable\n"},
        {"i + 1 = 2", "=<int>[+<int>[i<int> 1<int>] 2<int>]",
         "error: t, line 1: left side of assignment must be modifiable\n"},
        {"sq = 1", "=<struct Q>[sq<struct Q> 1<int>]",
         "error: t, line 1: cannot convert type int to struct Q\n"},
    };
    run(scope, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(Typing, IncrementsAndCompoundAssignments) {
    const Case cases[] = {
        // x op= y becomes x = dup(x) op y; ++x becomes x += 1.
        {"i += 2", "=<int>[i<int> +<int>[dup<int> 2<int>]]", ""},
        // The value is converted to the target's type before the operator.
        {"c *= f", "=<char>[c<char> *<char>[dup<char> cvt<char>[_ f<float>]]]", ""},
        {"i -= f", "=<int>[i<int> -<int>[dup<int> cvt<int>[_ f<float>]]]", ""},
        {"++i", "=<int>[i<int> +<int>[dup<int> 1<int>]]", ""},
        {"--f", "=<float>[f<float> -<float>[dup<float> cvt<float>[_ 1<int>]]]", ""},
        {"i++", "++<int>[i<int> _]", ""},
        {"pf++", "++<float *>[pf<float *> _]", ""},
        // Pointers move by += and -= only, by a scaled offset.
        {"pf += 2",
         "=<float *>[pf<float *> +<float *>[dup<float *> *<int>[cvt<unsigned int>[_ 2<int>] "
         "4<int>]]]",
         ""},
        {"pf *= 2", "*=[pf<float *> 2<int>]",
         "error: t, line 1: operator *= undefined on pointers\n"},
        // A constant: one message and nothing else.
        {"k++", "++[k<const int> _]", "error: t, line 1: illegal operation on constant\n"},
        {"++k", "++[_ k<const int>]", "error: t, line 1: illegal operation on constant\n"},
        {"-k", "-<const int>[_ k<const int>]", ""},
        {"k += 1", "=<const int>[k<const int> +<int>[dup<const int> 1<int>]]",
         "error: t, line 1: left side of assignment must be modifiable\n"},
        {"(i + 1)++", "++<int>[(<int>[_ {+<int>[i<int> 1<int>] )}] _]",
         "error: t, line 1: operator ++ needs a modifiable value\n"},
        {"2 += 1", "=<int>[2<int> +<int>[dup<int> 1<int>]]",
         "error: t, line 1: left side of += must be modifiable\n"},
        // A plug target takes the number computed now from its value.
        {"pl += 1",
         "=<float curve>[pl<float curve> +<float>[*<float>[_ dup<float curve>] cvt<float>[_ "
         "1<int>]]]",
         ""},
    };
    run(scope, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(Typing, ConditionsAndConditionalExpressions) {
    const Case cases[] = {
        // A condition is a number; an address is tested as the unsigned word of its width.
        {"!i", "!<unsigned int>[_ i<int>]", ""},
        {"!pf", "!<unsigned int>[_ cvt<unsigned long>[_ pf<float *>]]", ""},
        {"i && pf", "&&<unsigned int>[i<int> cvt<unsigned long>[_ pf<float *>]]", ""},
        {"pl || 0", "||<unsigned int>[*<float>[_ pl<float curve>] 0<int>]", ""},
        {"if (pf) i = 1;",
         "if<void>[cvt<unsigned long>[_ (<float *>[_ {pf<float *> )}]] "
         "=<int>[i<int> 1<int>]]",
         ""},
        {"!sq", "!<unsigned int>[_ sq<struct Q>]",
         "error: t, line 1: illegal use of type struct Qin conditional expression\n"},
        // The branches take their common type.
        {"i ? f : i", "?<float>[i<int> :<float>[f<float> cvt<float>[_ i<int>]]]", ""},
        {"i ? a4 : a2", "?<float[2]>[i<int> :<float[2]>[a4<float[4]> a2<float[2]>]]", ""},
        {"i ? pc : s", "?<const char *>[i<int> :<const char *>[pc<char *> s<const char *>]]", ""},
        {"i ? pf : i", "?[i<int> :[pf<float *> i<int>]]",
         "error: t, line 1: branches of conditional expression have incompatible types, float "
         "* and int\n"},
    };
    run(scope, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(Typing, ConversionNodesTakeThePlaceOfWhatTheyConvert) {
    // A conversion stands where its operand stood: same position, the operand's list
    // carried on, the target type exactly as asked.
    Checked c("f = i, 2", scope);
    ASSERT_EQ(c.result, 0) << c.text();
    ZuiExpr* assign = c.last()->left;
    ZuiExpr* cvt = assign->right;
    ASSERT_EQ(cvt->id, K::Cvt);
    EXPECT_EQ(cvt->src.line, cvt->right->src.line);
    EXPECT_EQ(cvt->src.column, cvt->right->src.column);
    EXPECT_EQ(cvt->right->next, nullptr);
    EXPECT_EQ(cvt->type, T(K::Float));
    // An explicit conversion to a pointer of an addressable pointer stays addressable.
    Checked d("*(char *)pf = 1", scope);
    EXPECT_EQ(d.result, 0) << d.text();
    EXPECT_EQ(d.lastForm(), "=<char>[*<char>[_ )<char *>[char[_ ([* _]] cvt<char *>[_ "
                            "pf<float *>]]] cvt<char>[_ 1<int>]]");
    // The messages point at what did not fit.
    Checked e("i = 1;\npf = i + 2", scope);
    EXPECT_EQ(e.text(), "error: t, line 2: cannot convert type int to float *\n"
                        "  pf = i + 2\n"
                        "         ^\n");
}

TEST_F(Typing, AnUntypedOperandSaysNothingMore) {
    // One unknown name, one message: the expressions around it go on without cascading.
    Checked c("f = (nosuch + 1) * f", scope);
    EXPECT_EQ(c.brief(), "error: t, line 1: unknown variable nosuch\n");
    EXPECT_EQ(c.result, 1);
    Checked d("i = *f + 2 * pf", scope);
    EXPECT_EQ(d.brief(), "error: t, line 1: pointer to object required\n"
                         "error: t, line 1: operator * is undefined on pointer to float\n");
    EXPECT_EQ(d.lastForm(), "=<int>[i<int> +[*[_ f<float>] *[2<int> pf<float *>]]]");
}

// A declaration without an initial value leaves no value behind: as an operand, an assigned
// value or a branch it is of type void and refused (its code once left nothing where the
// operator read its operand, below the evaluation stack). With an initial value it has that
// value, and is no target of an assignment (its code leaves the value, not an address).
TEST_F(Typing, ADeclarationWithoutAValueIsNoOperand) {
    const struct {
        const char* text;
        const char* messages;
    } cases[] = {
        {"f = short", "error: t, line 1: cannot convert type void to float\n"},
        {"f = short dv", "error: t, line 1: cannot convert type void to float\n"},
        {"i = int", "error: t, line 1: cannot convert type void to int\n"},
        {"1 + short", "error: t, line 1: operator + is undefined on void\n"},
        {"2 * int", "error: t, line 1: operator * is undefined on void\n"},
        {"i ? short : 2",
         "error: t, line 1: branches of conditional expression have incompatible types, void "
         "and int\n"},
        // A type alone, ended by ";", declares nothing and leaves no value either.
        {"f = short;", "error: t, line 1: cannot convert type void to float\n"},
        {"1 + struct Q;", "error: t, line 1: operator + is undefined on void\n"},
        // With a value, it gives that value and is no target.
        {"f = float dv = i = 3",
         "error: t, line 1: left side of assignment must be modifiable\n"},
        {"f = int dv = 1 += 2", "error: t, line 1: left side of += must be modifiable\n"},
        {"f = float dv = 2", ""},
        {"int dv = 1, dw; i = dv", ""},
    };
    // Each in a scope of its own: an unnamed declarator declares a made-up name.
    for (const auto& k : cases) {
        Checked c(k.text, Nested{scope});
        EXPECT_EQ(c.brief(), k.messages) << k.text;
        EXPECT_EQ(c.result, errorCount(k.messages)) << k.text;
    }
}

// Operators the language has tokens for but no rule ("." or "->" followed by "*", "alignof")
// are errors: the node stays untyped, and code made around it would read an operand that
// was never computed.
TEST_F(Typing, AnOperatorWithoutARuleIsAnError) {
    for (const char* text : {"f = i .* i", "f = pf->*i", "i = alignof(f)", "pf->*i + 1"}) {
        Checked c(text, scope);
        EXPECT_EQ(c.brief(), "error: t, line 1: unexpected token during semantic check\n")
            << text;
        EXPECT_EQ(c.result, 1) << text;
    }
}

TEST(TypingRun, AddressConditionsAndPlugTargetsRunAsTyped) {
    // Conditions on addresses test the whole word; a plug target of a compound assignment
    // takes the number computed from its value.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"float *p = 0; p ? 1 : 2", 2},
        {"float v = 1; float *p = &v; p ? 1 : 2", 1},
        {"float a[3]; a ? 1 : 2", 1},
        {"float *p = 0; !p", 1},
        {"string s = \"x\"; s && 1", 1},
        {"curve float q = 2; q += 1.5; q", 3.5},
        {"curve int n = 7; n *= 2; n -= 4; n", 10},
        {"int i = 3; i *= 1.5; i", 3}, // converted to the target's type first
    };
    for (const auto& k : cases) {
        MessageCapture messages;
        ZuiScope scope(nullptr, 0);
        ZuiCmplr c;
        ZuiValue v;
        v.bits = 0;
        EXPECT_EQ(c.execute(&scope, T(K::Double), v, SN(k.text), SN("t")), 0) << k.text << "\n"
                                                                              << messages.text();
        EXPECT_EQ(v.d, k.value) << k.text;
    }
}

} // namespace
