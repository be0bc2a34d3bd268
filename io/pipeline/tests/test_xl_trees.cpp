// Tests of the XL parser: the trees built for literals, operators (precedence, grouping and
// the type rules), references, assignments, element access, calls and statement lists,
// printed by kind names; the messages of every refused form; what compiling changes in the
// scopes; and that failures free what they built and deep nesting fails with a message.
#include "XLexpr.h"
#include "XLsymb.h"
#include "xl_dump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// A scope with float variables a, b, c, x, vectors v and w, a string s and an image i.
class XLtrees : public ::testing::Test {
protected:
    // A variable counts as a vector once it has more than one element. Setting index 0 and then
    // index 2 gives v and w three elements: 1, 0 and 2.
    void SetUp() override {
        for (const char* n : {"a", "b", "c", "x"}) scope.set(n, 1, 0);
        for (const char* n : {"v", "w"}) {
            scope.set(n, 1, 0);
            scope.set(n, 2, 2);
        }
        // The last argument is the variable's type number: 3 marks a string and 6 an image, which
        // also keeps its text in the string slot.
        setText("s", "text", 3);
        setText("i", "label", 6);
    }
    // Creates the variable if needed and replaces its text. The old string is freed and the new
    // one comes from strdup, because the slot holds heap memory. The type is set last, once ptr_s
    // has made sure that sptr finds the variable.
    void setText(const char* name, const char* text, int type) {
        char** slot = scope.ptr_s(name, 1, nullptr);
        std::free(*slot);
        *slot = strdup(text);
        scope.sptr(name, 0)->type = type;
    }
    XLsymb scope;
};

// A text and the tree it must give, printed as kind names with the variable name or value after
// them and the children in parentheses. A missing tree prints as null.
struct TreeCase {
    const char* text;
    const char* tree;
};

// Binary operators group to the left, ** included, so a ** b ** c is (a ** b) ** c; the comma and
// the conditional group to the right. Unary minus binds tighter than **, and on a constant it is
// worked out while parsing, so -2 ** 2 raises the constant -2. The operand types pick the node
// kind: v + 1, 1 + v and v + w give three different additions.
TEST_F(XLtrees, OperatorsAndPrimaries) {
    // Some cases pin down less obvious results. 16777217 is 2 to the 24th plus 1, which a float
    // can't hold, so it is rounded and then printed with six digits. Adjacent string literals are
    // joined into one constant. The commas in a vector literal are optional and one may trail,
    // while [] is the float 0. Names of builtin functions ignore case, and abs becomes abs_float
    // or abs_vector according to its argument.
    const TreeCase cases[] = {
        {"1 + 2 * 3", "op_add(float_const 1, op_mul(float_const 2, float_const 3))"},
        {"1 * 2 + 3", "op_add(op_mul(float_const 1, float_const 2), float_const 3)"},
        {"a - b - c", "op_sub(op_sub(float_var a, float_var b), float_var c)"},
        {"a ** b ** c", "power(power(float_var a, float_var b), float_var c)"},
        {"v . w ^ v", "dot_product(vector_var v, cross_product(vector_var w, vector_var v))"},
        {"a < b == c", "op_eq(op_lt(float_var a, float_var b), float_var c)"},
        {"a || b && c", "logical_or(float_var a, logical_and(float_var b, float_var c))"},
        {"a % b / c", "op_div(op_mod(float_var a, float_var b), float_var c)"},
        {"-2 ** 2", "power(float_const -2, float_const 2)"},
        {"-a", "neg_float(float_var a)"},
        {"-v", "neg_vector(vector_var v)"},
        {"- -3", "float_const 3"},
        {"!0", "float_const 1"},
        {"!5", "float_const 0"},
        {"!-0", "float_const 0"},
        {"!a", "logical_not(float_var a)"},
        {"+\"str\"", "string_const \"str\""},
        {"v + 1", "vec_add_vf(vector_var v, float_const 1)"},
        {"1 + v", "vec_add_fv(float_const 1, vector_var v)"},
        {"v + w", "vec_add_vv(vector_var v, vector_var w)"},
        {"2 * v - w / 3", "vec_sub_vv(vec_mul_fv(float_const 2, vector_var v), "
                          "vec_div_vf(vector_var w, float_const 3))"},
        {"\"a\" \"b\" \"c\"", "string_const \"abc\""},
        {"\"\"", "string_const \"\""},
        {"s + \"x\"", "string_concat(string_var s, string_const \"x\")"},
        {"s < \"x\"", "op_lt(string_var s, string_const \"x\")"},
        {"a ? b : c", "conditional(float_var a, float_var b, float_var c)"},
        {"a ? b, c : x", "conditional(float_var a, comma(float_var b, float_var c), float_var x)"},
        {"a ? s : \"y\"", "conditional(float_var a, string_var s, string_const \"y\")"},
        {"a ? b : c ? x : a", "conditional(float_var a, float_var b, conditional(float_var c, "
                              "float_var x, float_var a))"},
        {"a, b, c", "comma(float_var a, comma(float_var b, float_var c))"},
        {"12", "float_const 12"},
        {"16777217", "float_const 1.67772e+07"},
        {"'a'", "float_const 0"},
        {"0x10", "float_const 16"},
        {"2.5", "float_const 2.5"},
        {"()", "group(float_const 0)"},
        {"{}", "group(float_const 0)"},
        {"(a; b)", "group(sequence(float_var a, float_var b))"},
        {"[]", "float_const 0"},
        {"[1 2 3]", "vector_literal(float_const 1, float_const 2, float_const 3)"},
        {"[1, 2, 3,]", "vector_literal(float_const 1, float_const 2, float_const 3)"},
        {"ABS(a) + Sqrt(b) + abs(v) . v",
         "op_add(op_add(abs_float(float_var a), builtin_sqrt(float_var b)), "
         "dot_product(abs_vector(vector_var v), vector_var v))"},
        {"pow(a, 2)", "power(float_var a, float_const 2)"},
        {"floor(a) + ceil(b)", "op_add(builtin_floor(float_var a), builtin_ceil(float_var b))"},
        {"str(a)", "float_to_string(float_var a)"},
        {"stoi(s)", "string_to_image(string_var s)"},
        {"push(v, a)", "builtin_push(vector_var v, float_var a)"},
        {"i", "string_var i"},
        {"", "null"},
    };
    for (const TreeCase& c : cases) {
        XLparse p(c.text, &scope);
        EXPECT_EQ(p.dump(), c.tree) << c.text;
        // The tree alone doesn't prove success, since a text can leave both a tree and a message.
        EXPECT_EQ(p.messages(), "") << c.text;
    }
}

// A node that computes a vector or string owns the storage for its result, and freeing the node
// must free it. A node that yields a float, or only passes on a variable's value as (s) does, owns
// nothing; the image from stoi isn't owned either. A comma expression takes the type of its last
// part, so a, s is a string.
TEST_F(XLtrees, NodeTypesAndOwnedResults) {
    struct {
        const char* text;
        int vtype;
        bool owns;
    } const cases[] = {
        {"v ^ w", XL_VECTOR, true},   {"v . w", XL_FLOATT, false},  {"1 + v", XL_VECTOR, true},
        {"s + s", XL_STRINGT, true},  {"s == s", XL_FLOATT, false}, {"str(1)", XL_STRINGT, true},
        {"stoi(s)", XL_IMAGE, false}, {"[1]", XL_VECTOR, true},     {"-v", XL_VECTOR, true},
        {"(s)", XL_STRINGT, false},   {"a, s", XL_STRINGT, false},
    };
    for (auto& c : cases) {
        XLparse p(c.text, &scope);
        ASSERT_NE(p.tree(), nullptr) << c.text;
        EXPECT_EQ(p.tree()->vtype(), c.vtype) << c.text;
        EXPECT_EQ(p.tree()->val.owns_value != 0, c.owns) << c.text;
    }
    // A vector read holds the variable's slot, so it still finds the block after growth.
    XLparse var("v", &scope);
    xvector* slot = scope.ptr("v", 0, nullptr);
    EXPECT_EQ(var.tree()->val.value.p, slot);
    // Index 40 grows v from 3 elements to 41, which may move its data. A node that held the data
    // pointer instead of the xvector could then read freed memory.
    scope.set("v", 9, 40);
    EXPECT_EQ(var.tree()->val.value.p, slot);
    EXPECT_EQ(static_cast<xvector*>(var.tree()->val.value.p)->count(), 41u);

    // Nothing has been evaluated yet: the parser already gives the literal's vector its two
    // elements.
    XLparse lit("[4, 5]", &scope);
    EXPECT_EQ(static_cast<xvector*>(lit.tree()->val.value.p)->count(), 2u);
    // The result buffer of a string node starts as an empty string and not null, so it can be read
    // before the first evaluation.
    XLparse str("str(1)", &scope);
    EXPECT_STREQ(static_cast<char*>(str.tree()->val.value.p), "");
}

struct ErrorCase {
    const char* text;
    const char* message; // after "expression, line 1 : "
};

// The cases also fix which check comes first. With % the types are compared before the operator,
// so v % 2 complains of different types and v % w of vectors. With images, arithmetic is refused
// outright, as in i - 1, while i < 1 gets the complaint about types. Function names appear as they
// were typed, hence Sqrt(). In abs() the argument is parsed first and meets the closing
// parenthesis, which gives the message about an unmatched one.
TEST_F(XLtrees, RefusedForms) {
    const ErrorCase cases[] = {
        {"v % 2", "arguments of operator % must be of the same type"},
        {"v ** 2", "arguments of operator ** must be of the same type"},
        {"v . 1", "arguments of operator . must be of the same type"},
        {"v % w", "operator % undefined on vectors"},
        {"v ** w", "operator ** undefined on vectors"},
        {"v == w", "operator == undefined on vectors"},
        {"v && w", "operator && undefined on vectors"},
        {"1 . 2", "both arguments of operator . must be vectors"},
        {"\"s\" + 1", "illegal combination of string and float"},
        {"\"s\" + v", "illegal combination of string and vector"},
        {"\"s\" < 1", "arguments of operator < must be of the same type"},
        {"\"s\" * 2", "operator * undefined on strings"},
        {"i + i", "operator + undefined on images"},
        {"i - 1", "operator - undefined on images"},
        {"i * a", "operator * undefined on images"},
        {"i == i", "operator == undefined on images"},
        {"i < 1", "arguments of operator < must be of the same type"},
        {"1 +", "missing argument for operator +"},
        {"a ? 1 : \"s\"", "branches of conditional expression have different types"},
        {"a ? 1", "missing : in conditional expression"},
        {")", ") without a matching ("},
        {"]", "unexpected symbol ]"},
        {"(a", ") expected"},
        {"[1 \"s\"]", "vector elements must be floats"},
        {"-\"s\"", "unary - undefined on string"},
        {"!v", "operator ! undefined on vector"},
        {"return 1", "return statement outside of a function body"},
        {"nosuch + 1", "unknown variable nosuch"},
        {"abs(s)", "abs() undefined on string"},
        {"str(s)", "str() undefined on string"},
        {"stoi(a)", "stoi() undefined on float"},
        {"Sqrt(\"a\")", "Sqrt() undefined on string"},
        {"pow(s, 2)", "pow() undefined on string"},
        {"abs(a, b)", ") expected"},
        {"pow(a)", "2 arguments required for function pow()"},
        {"pow(a b)", "comma expected between function arguments"},
        {"pow(a", "missing parenthesis"},
        {"abs()", ") without a matching ("},
        {"3::gain", "unknown variable 3::gain"},
        {"3::4", "variable name expected"},
        {"q::radius", "unknown variable q::radius"},
        {"nosuch[1]", "unknown variable nosuch"},
        {"v[1", "missing ']'"},
    };
    for (const ErrorCase& c : cases) {
        XLparse p(c.text, &scope);
        EXPECT_EQ(p.tree(), nullptr) << c.text;
        std::string expect = std::string("expression, line 1 : ") + c.message;
        // This one message ends without a newline, so the newline is added to the expected text of
        // the others only.
        if (std::strcmp(c.message, "vector elements must be floats") != 0) expect += "\n";
        EXPECT_EQ(p.messages(), expect) << c.text;
    }
}

TEST_F(XLtrees, MessagesPointAtTheirPositions) {
    // The type check shows the operator's own position; an unknown name its own.
    XLparse op("a +\n\n  v % 2", &scope);
    EXPECT_EQ(op.messages(),
              "expression, line 3 : arguments of operator % must be of the same type\n");
    XLparse name("a +\nnosuch", &scope);
    EXPECT_EQ(name.messages(), "expression, line 2 : unknown variable nosuch\n");
    XLparse sq("\n\nsqrt(s)\n + 1", &scope);
    EXPECT_EQ(sq.messages(), "expression, line 4 : sqrt() undefined on string\n");
}

// The last argument parses the text as the inside of a define. There an unknown name stands for
// the constant 0 instead of stopping the parse, and it must not be created in the scope. The same
// text without that argument is refused in RefusedForms.
TEST_F(XLtrees, UnknownNamesInsideADefine) {
    XLparse p("nosuch + 1", &scope, XLparse::SEQ, 1);
    EXPECT_EQ(p.dump(), "op_add(float_const 0, float_const 1)");
    EXPECT_EQ(p.messages(), "");
    EXPECT_EQ(scope.sptr("nosuch", 0), nullptr);
}

TEST_F(XLtrees, DefinedNamesCompileTheirText) {
    scope.define("half", "a / 2");
    XLparse p("half + 1", &scope);
    // Asserted, not just expected, because the next line reaches into the first child.
    ASSERT_EQ(p.dump(), "op_add(macro_ref, float_const 1)");
    // The reference is a single node that holds an expression of its own, so the define's text
    // gets a separate tree instead of being spliced into the outer one.
    XLexpr* nested = p.tree()->children[0]->val.nested;
    ASSERT_NE(nested, nullptr);
    ASSERT_NE(nested->tree(), nullptr);
    EXPECT_EQ(nested->tree()->kind, op_div);
    // The name a inside the define was looked up in the scope where half is used, so the nested
    // tree reads that scope's variable directly.
    EXPECT_EQ(nested->tree()->children[0]->val.target, scope.ptr("a", 0, nullptr));

    // A define in terms of itself is refused instead of expanding without end.
    scope.define("loop1", "loop2 + 1");
    scope.define("loop2", "loop1 * 2");
    // loop1 opens loop2, whose text names loop1 again while it is still being expanded. The
    // message names the define met for the second time, and the failure in the nested text leaves
    // the outer parse without a tree.
    XLparse self("loop1", &scope);
    EXPECT_EQ(self.tree(), nullptr);
    EXPECT_EQ(self.messages(), "expression, line 1 : define loop1 refers to itself\n");
}

// Resolver callback that knows two names. A number before :: reaches it with a colon in front, so
// 3::gain asks for ":3". Other names give null, which the parser reports as an unknown variable.
XLsymb* byName(void* data, const char* name) {
    std::string n = name;
    return n == "blur1" || n == ":3" ? static_cast<XLsymb*>(data) : nullptr;
}

// A reference is bound to its variable while parsing. These cases compare the address in the node
// with the one the scope hands out, because variables of the same name in two scopes can't be told
// apart in the printed tree.
TEST_F(XLtrees, GlobalAndScopedReferences) {
    XLsymb* global = XLsymb::globalscope();
    global->set("treesG", 1, 0);
    XLsymb local;
    local.set("treesG", 2, 0);
    // The leading :: skips the local variable and binds to the global one, while the plain name
    // finds the local one first.
    XLparse both("::treesG + treesG", &local);
    ASSERT_NE(both.tree(), nullptr);
    EXPECT_EQ(both.tree()->children[0]->val.target, global->ptr("treesG", 0, nullptr));
    EXPECT_EQ(both.tree()->children[1]->val.target, local.ptr("treesG", 0, nullptr));
    // Repeating :: changes nothing: the name is still looked up in the global scope.
    XLparse twice(":: :: treesG", &local);
    EXPECT_EQ(twice.tree()->val.target, global->ptr("treesG", 0, nullptr));

    XLsymb other;
    other.set("radius", 4, 0);
    other.set("gain", 1, 0);
    // A second element turns gain into a vector, so the 3::gain case covers a vector_var.
    other.set("gain", 1, 1);
    char** t = other.ptr_s("label", 1, nullptr);
    std::free(*t);
    *t = strdup("x");
    scope.resolver = byName;
    scope.resolver_data = &other;
    // src is a string variable, so src::radius uses its text as the scope name and reaches the
    // same variable as blur1::radius. No variable is called blur1, so there the name itself goes
    // to the resolver.
    setText("src", "blur1", 3);
    struct {
        const char* text;
        const void* target;
        int kind;
    } const cases[] = {
        {"src::radius", other.ptr("radius", 0, nullptr), float_var},
        {"blur1::radius", other.ptr("radius", 0, nullptr), float_var},
        {"3::gain", other.ptr("gain", 0, nullptr), vector_var},
        {"src::label", other.ptr_s("label", 0, nullptr), string_var},
    };
    for (auto& c : cases) {
        XLparse p(c.text, &scope);
        ASSERT_NE(p.tree(), nullptr) << c.text << p.messages();
        EXPECT_EQ(p.tree()->kind, c.kind) << c.text;
        // A vector read keeps the address of its variable in val.value.p; float and string reads
        // keep theirs in val.target.
        const void* got = c.kind == vector_var ? p.tree()->val.value.p : p.tree()->val.target;
        EXPECT_EQ(got, c.target) << c.text;
    }
}

// The left side turns from a value into an address: v[1] is read through elem_value but assigned
// through elem_addr. Strings have no address child; the assignment node itself carries the
// variable's name. Assignments group to the right, so a = b = 3 sets b first, and the comma binds
// less tightly than they do.
TEST_F(XLtrees, Assignments) {
    const TreeCase cases[] = {
        {"a = 1", "assign(var_addr a, float_const 1)"},
        {"a = b = 3", "assign(var_addr a, assign(var_addr b, float_const 3))"},
        {"a += b", "add_assign(var_addr a, float_var b)"},
        {"a -= 1, a *= 2, a /= 3",
         "comma(subtract_assign(var_addr a, float_const 1), comma(multiply_assign(var_addr a, "
         "float_const 2), divide_assign(var_addr a, float_const 3)))"},
        {"s = \"x\"", "string_assign s(string_const \"x\")"},
        {"s += \"x\"", "add_assign s(string_const \"x\")"},
        {"v[2] = 7", "assign(elem_addr v(float_const 2), float_const 7)"},
        {"v[a] += 1", "add_assign(elem_addr v(float_var a), float_const 1)"},
        {"v[2]++", "op_incr(elem_addr v(float_const 2))"},
        {"v[2]--", "op_decr(elem_addr v(float_const 2))"},
        {"x++", "op_incr(var_addr x)"},
        {"v[1] + 1", "op_add(elem_value v(float_const 1), float_const 1)"},
        {"v = [1, 2]", "assign(var_addr v, vector_literal(float_const 1, float_const 2))"},
    };
    for (const TreeCase& c : cases) {
        XLparse p(c.text, &scope);
        EXPECT_EQ(p.dump(), c.tree) << c.text;
        EXPECT_EQ(p.messages(), "") << c.text;
    }
    XLparse elem("v[2] = 7", &scope);
    // The assignment has the type of the value stored, so it can be used as a float, while its
    // left child is a pointer.
    EXPECT_EQ(elem.tree()->vtype(), XL_FLOATT);
    EXPECT_EQ(elem.tree()->children[0]->vtype(), XL_POINTER);
}

TEST_F(XLtrees, AssignmentsChangeScopesWhileCompiling) {
    XLsymb* global = XLsymb::globalscope();
    global->set("assignG", 5, 0);
    XLsymb local;
    // "=" makes a variable of the look-up scope; "+=" changes the nearest and never makes one.
    XLparse plain("assignG = 1", &local);
    // Only parsed, never evaluated: the variable has to exist by now because the node stores its
    // address.
    ASSERT_NE(plain.tree(), nullptr);
    // With -1 sptr would itself create a missing local variable, so this look-up proves little.
    // That the parse made the variable is shown by the node's target being the same one.
    xsymb* made = local.sptr("assignG", -1);
    EXPECT_NE(made, global->sptr("assignG", 0));
    EXPECT_EQ(plain.tree()->children[0]->val.target, &made->values);

    XLsymb other;
    // other has no assignG of its own, so the compound assignment binds to the one in its parent,
    // the global scope.
    XLparse compound("assignG += 1", &other);
    ASSERT_NE(compound.tree(), nullptr);
    EXPECT_EQ(compound.tree()->children[0]->val.target, global->ptr("assignG", 0, nullptr));
    // With :: the look-up scope is the global one, so that is where = creates the new variable.
    XLparse viaGlobal("::assignNew = 1", &other);
    EXPECT_NE(global->sptr("assignNew", 0), nullptr);
    EXPECT_EQ(other.sptr("assignNew", -1) == global->sptr("assignNew", 0), false);

    XLparse unknown("neverSet += 1", &other);
    EXPECT_EQ(unknown.tree(), nullptr);
    EXPECT_EQ(unknown.messages(), "expression, line 1 : variable neverSet used before set\n");
    // The refused += must not leave the name behind, or a second attempt would find it and be
    // accepted.
    EXPECT_EQ(other.sptr("neverSet", 0), nullptr);

    // A vector assignment grows a float variable to two elements, so later references in
    // the same program read a vector.
    XLparse grow("f1 = 3; f1 = [1, 2, 3]; f1 + 1", &other, XLparse::BODY);
    EXPECT_EQ(grow.dump(), "sequence(assign(var_addr f1, float_const 3), sequence(assign(var_addr "
                           "f1, vector_literal(float_const 1, float_const 2, float_const 3)), "
                           "vec_add_vf(vector_var f1, float_const 1)))");
    // Two elements and not three, although the literal has three: the parser grows the variable
    // just enough to count as a vector, and the literal's values aren't stored before evaluation.
    EXPECT_EQ(other.ptr("f1", 0, nullptr)->count(), 2u);

    // Strings record their type; an image assignment makes an image variable.
    XLparse img("lab = stoi(\"x\"); lab", &other, XLparse::BODY);
    EXPECT_EQ(other.sptr("lab", 0)->type, XL_IMAGE);
    // The second statement is printed as string_var, since images share the string slot; only its
    // type shows that the first statement made an image variable.
    EXPECT_EQ(img.tree()->children[1]->vtype(), XL_IMAGE);
    EXPECT_EQ(img.dump(), "sequence(string_assign lab(string_to_image(string_const \"x\")), "
                          "string_var lab)");
}

TEST_F(XLtrees, RefusedAssignments) {
    // Gives the table a function that returns nothing. It is put in the global scope, where the
    // fixture's scope finds it through its parent, and its body never runs because the assignment
    // is refused while parsing.
    XLsymb::globalscope()->deffunc(
        "nothing", "", 0, 0, [](void*, int, const void*) {}, nullptr, nullptr, nullptr);
    // Strings and images accept fewer compound operators than floats. A float variable has no text
    // slot, so a += "a" gets the same message as the name fresh, which doesn't exist. An element
    // takes a scalar only. For gone[1] += 2 the old value would be needed, so the unknown name is
    // refused.
    const ErrorCase cases[] = {
        {"s -= \"a\"", "operator -= is not defined one strings"},
        {"s += stoi(s)", "operator += is not defined one images"},
        {"s *= \"a\"", "operator *= is not defined one strings"},
        {"fresh += \"a\"", "variable fresh used before set"},
        {"a += \"a\"", "variable a used before set"},
        {"a = nothing()", "right side of assignment is of type void"},
        {"v[2] = [1, 2]", "right side of assignment must be a scalar"},
        {"gone[1] += 2", "variable gone used before set"},
    };
    for (const ErrorCase& c : cases) {
        XLparse p(c.text, &scope);
        EXPECT_EQ(p.tree(), nullptr) << c.text;
        EXPECT_EQ(p.messages(), std::string("expression, line 1 : ") + c.message + "\n") << c.text;
    }
    // Assigning an element of an unknown name with "=" creates the name.
    XLparse made("made[3] = 1", &scope);
    EXPECT_NE(made.tree(), nullptr);
    EXPECT_NE(scope.sptr("made", 0), nullptr);
}

// A list nests to the right, so a; b; c is a sequence of a and another sequence. Surplus
// semicolons add no nodes, and a list with one statement is that statement itself.
TEST_F(XLtrees, StatementLists) {
    const TreeCase cases[] = {
        {"a = 1; b = 2; c = 3",
         "sequence(assign(var_addr a, float_const 1), sequence(assign(var_addr b, float_const 2), "
         "assign(var_addr c, float_const 3)))"},
        {"a = 1;;;", "assign(var_addr a, float_const 1)"},
        {"a b", "float_var a"}, // no ";": the list stops before b
        {"", "null"},
        {";;", "null"},
        {"a; b; 1 +", "sequence(float_var a, float_var b)"}, // the failure at the end is printed
    };
    // Only the tree is compared here, because some of these texts also print a message: in a; b; 1
    // + the failed last statement is dropped and the two before it are kept.
    for (const TreeCase& c : cases) {
        XLparse p(c.text, &scope, XLparse::BODY);
        EXPECT_EQ(p.dump(), c.tree) << c.text;
    }
    XLparse types("a; s", &scope, XLparse::BODY);
    // A list has the type of its last statement, here the string s.
    EXPECT_EQ(types.tree()->vtype(), XL_STRINGT);
    // Columns count from 0: in "a; s" the s is at position 3.
    EXPECT_EQ(types.tree()->token.src.column, 3); // the first token of the second element
    // Unlike a failure at the very end, one with more text after it discards the whole list,
    // including the a already parsed.
    XLparse failed("a; 1 + ; b", &scope, XLparse::BODY);
    EXPECT_EQ(failed.tree(), nullptr);
    XLparse closer("a; b) c", &scope, XLparse::BODY);
    EXPECT_EQ(closer.dump(), "sequence(float_var a, float_var b)");
    // The closing parenthesis ends the list and stays the current token, so the caller can decide
    // whether it belongs there; c hasn't been read.
    EXPECT_EQ(closer.lex().token.kind, ')');
    xlex lex; // a statement takes every ";" after it
    lex.load("expression", "a;;; b");
    lex.scope = &scope;
    // statement starts from the current token, so the first one has to be read beforehand. The
    // scope is set before that, ready for any name that must be looked up.
    lex.gettok();
    xnode* st = xnode::statement(&lex);
    EXPECT_EQ(st->kind, float_var);
    // All three semicolons have been consumed and the lexer stands on the first token of the next
    // statement.
    EXPECT_STREQ(lex.token.text, "b");
    // The caller owns the node that statement returns; no XLparse is there to free it.
    delete st;
}

} // namespace
