// Types of the script language (sharing, the 64-bit layouts, names, qualifiers, predicates,
// function argument lists, aggregate layout, argument passing and operand suffixes) and the
// symbols that hold arguments and fields, with the collection of types whose symbol died.
#include "ZuiExpr.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "ZuiType.h"
#include "capture.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks the type records of the script language and the symbols that carry their fields and
// arguments. Types start from a basic kind given by T() and are derived with ptrTo, arrayOf,
// plugOf, qualify and func; repeating a derivation gives an equal type, so tests compare types
// directly. An aggregate or function keeps its members as a list on a ZuiSymbol, reached through
// getSymbol. Deleting that symbol marks the record, and ZuiType::collect later drops it once no
// living symbol is typed with it. The counts of records, symbols, scopes and expressions are
// shared by the whole process, so tests take a reading first and compare against it.
typedef ZuiToken K; // token ids

// Makes an identifier token in a fixed file at column 1. The line matters only where a test
// compares a reported position.
ZuiToken typesTok(const char* name, unsigned line = 1) {
    return ZuiToken(K::Identifier, ZuiSrc(N("types.orv"), line, 1), N(name));
}
std::string name(const ZuiType& t) {
    return t.getName().text();
}
std::string shortName(const ZuiType& t) {
    return t.getShortName().text();
}

// A scope of its own per test for struct tags and function symbols, cleared at the end.
class Types : public ::testing::Test {
protected:
    void SetUp() override { scope = new ZuiScope(nullptr, 0); }
    // gtest calls this even after a failed ASSERT, so tags and function symbols don't leak into
    // the counts of later tests.
    void TearDown() override { delete scope; }
    // Fields are added in the order of the list, which decides their offsets. The returned type is
    // a handle on the same record that the fields were added to.
    ZuiType aggregate(const char* tag, ZuiId kind,
                      const std::vector<std::pair<const char*, ZuiType>>& fields) {
        ZuiType t = scope->defAggregate(N(tag), kind);
        for (auto& f : fields) t.addField(typesTok(f.first), f.second);
        return t;
    }
    ZuiScope* scope = nullptr;
};

TEST_F(Types, BasicTypesHaveTheLayoutsOfThe64BitMachine) {
    struct Case {
        ZuiId id;
        unsigned size, align;
        const char* name;
    };
    // Bare array, struct and union have size 0 and alignment 1, the starting point before elements
    // or fields are known. Long double is laid out like double, in 8 bytes.
    const Case cases[] = {
        {K::Void, 0, 0, "void"},
        {K::Char, 1, 1, "char"},
        {K::UChar, 1, 1, "unsigned char"},
        {K::Short, 2, 2, "short"},
        {K::UShort, 2, 2, "unsigned short"},
        {K::Int, 4, 4, "int"},
        {K::UInt, 4, 4, "unsigned int"},
        {K::Long, 8, 8, "long"},
        {K::ULong, 8, 8, "unsigned long"},
        {K::Float, 4, 4, "float"},
        {K::Double, 8, 8, "double"},
        {K::LongDouble, 8, 8, "long double"},
        {K::Pointer, 8, 8, "pointer"},
        {K::Array, 0, 1, "array"},
        {K::Enum, 4, 4, "enum"},
        {K::Function, 8, 8, "function"},
        {K::Struct, 0, 1, "struct"},
        {K::Union, 0, 1, "union"},
        {K::Plug, 8, 8, "__plug__"},
        {K::Node, 8, 8, "node"},
    };
    for (const Case& c : cases) {
        ZuiType t = T(c.id);
        EXPECT_EQ(t.getId(), c.id);
        EXPECT_EQ(t.getSize(), c.size) << c.name;
        EXPECT_EQ(t.getAlign(), c.align) << c.name;
        EXPECT_EQ(name(t), c.name);
        EXPECT_EQ(T(c.id), t) << "one record per kind";
        // Each basic type is named in the type names of the global scope.
        if (c.id != K::Node) {
            const ZuiType* found = ZuiScope::getGlobal()->findType(ZuiToken::getTokenName(c.id));
            // An ASSERT, since the next line reads through the pointer.
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_EQ(*found, t);
        }
    }
    // Derived types of the machine word.
    EXPECT_EQ(T(K::Char).ptrTo().getSize(), 8u);
    EXPECT_EQ(T(K::Char).ptrTo().getAlign(), 8u);
    EXPECT_EQ(T(K::Float).plugOf().getSize(), 8u);
    // An array's size is its count times the element size, here 3 * 8.
    EXPECT_EQ(T(K::Long).arrayOf(3).getSize(), 24u);
    // A function type may be made without a symbol; its size is that of an address.
    EXPECT_EQ(T(K::Int).func(nullptr).getSize(), 8u);
}

TEST_F(Types, InvalidTypeIsTheNullRecord) {
    EXPECT_EQ(T(K::Invalid), ZuiType::null);
    EXPECT_EQ(ZuiType(), ZuiType::null);
    EXPECT_EQ(ZuiType::null.getId(), 0);
    EXPECT_EQ(name(ZuiType::null), "invalid");
    EXPECT_EQ(ZuiType::null.getSymbol(), nullptr);
}

TEST_F(Types, DerivedTypesAreSharedRecords) {
    ZuiType i = T(K::Int);
    ZuiType p = i.ptrTo();
    EXPECT_EQ(p, i.ptrTo());
    EXPECT_NE(p, T(K::UInt).ptrTo());
    EXPECT_EQ(p.getBase(), i);
    EXPECT_EQ(i.arrayOf(4), i.arrayOf(4));
    EXPECT_NE(i.arrayOf(4), i.arrayOf(5));
    EXPECT_EQ(i.plugOf(), i.plugOf());

    struct Case {
        ZuiType type;
        const char *longName, *shortName;
    };
    ZuiType c = T(K::Char);
    // The array made last is the outermost one: arrayOf(3).arrayOf(2) is two rows of three and
    // prints as int[2][3]. A count of 0 means an unknown size, and the names then leave the number
    // out.
    const Case cases[] = {
        {p, "pointer to int", "int *"},
        {c.ptrTo().ptrTo(), "pointer to pointer to char", "char **"},
        {i.arrayOf(4), "array [4] of int", "int[4]"},
        {i.arrayOf(0), "array of int", "int[]"},
        {i.arrayOf(3).arrayOf(2), "array [2] of array [3] of int", "int[2][3]"},
        {T(K::Float).plugOf(), "float curve", "float curve"},
        {p.plugOf(), "pointer to int curve", "int * curve"},
        {T(K::ULong).qualify(K::Implicit), "implicit unsigned long", "implicit unsigned long"},
        {T(K::Node), "node", "node"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(name(k.type), k.longName);
        EXPECT_EQ(shortName(k.type), k.shortName);
    }
}

TEST_F(Types, StringIsPointerToConstChar) {
    ZuiType s = T(K::String);
    EXPECT_EQ(s, T(K::String));
    // String isn't a kind of its own in the records: it comes out as the same type as a pointer to
    // const char built by hand.
    EXPECT_EQ(s, T(K::Char).qualify(K::Const).ptrTo());
    EXPECT_EQ(name(s), "pointer to const char");
    EXPECT_EQ(shortName(s), "const char *");
    EXPECT_EQ(s.getSize(), 8u);
    const ZuiType* named = ZuiScope::getGlobal()->findType(N("string"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(*named, s);

    struct Case {
        ZuiType type;
        int isString;
    };
    // The test looks through plugs and qualifiers to the value and then wants an address of char,
    // const or not. Unsigned char doesn't count, nor does a second level of pointer.
    const Case cases[] = {
        {s, 1},
        {T(K::Char).arrayOf(8), 1},
        {s.plugOf(), 1},
        {s.plugOf().qualify(K::Const), 1},
        {T(K::Char).ptrTo(), 1},
        {T(K::UChar).ptrTo(), 0},
        {T(K::Int).ptrTo(), 0},
        {T(K::Char), 0},
        {T(K::Char).ptrTo().ptrTo(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.type.isString(), c.isString) << name(c.type);
}

TEST_F(Types, QualifiersCompose) {
    ZuiType i = T(K::Int);
    ZuiType ci = i.qualify(K::Const);
    // A qualified type has the qualifier as its id, so code that switches on the kind has to call
    // unQual first.
    EXPECT_EQ(ci.getId(), K::Const);
    EXPECT_EQ(ci.unQual(), i);
    EXPECT_EQ(ci.getSize(), 4u);
    EXPECT_EQ(ci.getAlign(), 4u);
    EXPECT_EQ(ci.qualify(K::Const), ci);
    // Const and volatile merge into one combined qualifier in either order, so the two routes
    // reach the same type and don't stack two records.
    EXPECT_EQ(ci.qualify(K::Volatile), i.qualify(K::ConstVolatile));
    EXPECT_EQ(i.qualify(K::Volatile).qualify(K::Const), i.qualify(K::ConstVolatile));
    // Implicit doesn't combine: it replaces a const already there, and a const added later leaves
    // it as it is.
    EXPECT_EQ(ci.qualify(K::Implicit), i.qualify(K::Implicit));
    EXPECT_EQ(i.qualify(K::Implicit).qualify(K::Const), i.qualify(K::Implicit));
    EXPECT_EQ(name(i.qualify(K::ConstVolatile)), "const volatile int");

    // Functions are never qualified; arrays qualify their elements.
    ZuiType f = i.func(nullptr);
    EXPECT_EQ(f.qualify(K::Const), f);
    ZuiType a = i.arrayOf(4).qualify(K::Const);
    // The const goes below the array, so the result equals an array of const int. Its size stays 4
    // * 4 = 16, and turning it into a pointer keeps the const on the element.
    EXPECT_EQ(a, ci.arrayOf(4));
    EXPECT_EQ(a.getSize(), 16u);
    EXPECT_EQ(a.arrayToPtr(), ci.ptrTo());
    EXPECT_EQ(i.arrayOf(4).arrayToPtr(), i.ptrTo());
    // A plug of an array becomes a pointer to that array; other types stay.
    EXPECT_EQ(i.arrayOf(2).plugOf().arrayToPtr(), i.arrayOf(2).ptrTo());
    EXPECT_EQ(i.ptrTo().arrayToPtr(), i.ptrTo());

    // A qualified address puts its qualifier after the address.
    ZuiType cp = i.ptrTo().qualify(K::Const);
    EXPECT_EQ(name(cp), "pointer to int const");
    EXPECT_EQ(shortName(cp), "int * const");
    EXPECT_EQ(shortName(ci.ptrTo()), "const int *");

    // deref sees through qualifiers.
    EXPECT_EQ(cp.deref(), i);
    // On a type that is no address or plug, deref only takes off the qualifier.
    EXPECT_EQ(ci.deref(), i);
    EXPECT_EQ(T(K::Float).plugOf().qualify(K::Const).deref(), T(K::Float));
}

TEST_F(Types, Predicates) {
    ZuiType i = T(K::Int), d = T(K::Double), ld = T(K::LongDouble);
    ZuiType pf = T(K::Float).plugOf();
    ZuiType st = aggregate("pred", K::Struct, {{"a", i}});
    ZuiType un = aggregate("predu", K::Union, {{"a", i}});
    struct Case {
        ZuiType type;
        const char* what;
        // One column for each predicate, in the order of the checks in the loop below; the header
        // line of the table abbreviates them.
        int arith, isInt, isFloat, isDouble, ptr, array, addr, func, strct, unin, agg, plug, sgn;
    };
    // Qualifiers never change an answer here, and a plug answers for its value as well: a float
    // curve is both arithmetic and a plug. The exceptions matter to callers: a struct curve is a
    // struct but not an aggregate, and isSigned is 0 for a long double and for a float curve.
    const Case cases[] = {
        // what                  ar in fl do pt ar ad fu st un ag pl sg
        {i, "int", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {T(K::UChar), "uchar", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {T(K::ULong), "ulong", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {d, "double", 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {ld, "long double", 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {d.qualify(K::Const), "const double", 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {pf, "float curve", 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
        {pf.qualify(K::Const), "const float curve", 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
        {i.ptrTo(), "int *", 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0},
        {i.arrayOf(2), "int[2]", 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},
        {i.func(nullptr), "function", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        {st, "struct", 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0},
        {un.qualify(K::Const), "const union", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0},
        {st.plugOf(), "struct curve", 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0},
        {T(K::Void), "void", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {T(K::Node), "node", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure, as the checks alone would print only two numbers.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.type.isArithmetic(), c.arith);
        EXPECT_EQ(c.type.isNumeric(), c.arith);
        EXPECT_EQ(c.type.isInt(), c.isInt);
        EXPECT_EQ(c.type.isFloat(), c.isFloat);
        EXPECT_EQ(c.type.isDouble(), c.isDouble);
        EXPECT_EQ(c.type.isPtr(), c.ptr);
        EXPECT_EQ(c.type.isArray(), c.array);
        EXPECT_EQ(c.type.isAddr(), c.addr);
        EXPECT_EQ(c.type.isFunc(), c.func);
        EXPECT_EQ(c.type.isStruct(), c.strct);
        EXPECT_EQ(c.type.isUnion(), c.unin);
        EXPECT_EQ(c.type.isAggregate(), c.agg);
        EXPECT_EQ(c.type.isPlug(), c.plug);
        EXPECT_EQ(c.type.isSigned(), c.sgn);
    }
}

TEST_F(Types, SignAndCompatibility) {
    const ZuiId pairs[][2] = {
        {K::Char, K::UChar},
        {K::Short, K::UShort},
        {K::Int, K::UInt},
        {K::Long, K::ULong},
    };
    for (auto& p : pairs) {
        EXPECT_EQ(T(p[0]).unSign(), T(p[1]));
        EXPECT_EQ(T(p[1]).sign(), T(p[0]));
        // Asking for the signedness a type already has gives the type back unchanged.
        EXPECT_EQ(T(p[0]).sign(), T(p[0]));
        EXPECT_EQ(T(p[1]).unSign(), T(p[1]));
    }
    // Types outside the integer pairs pass through.
    EXPECT_EQ(T(K::Float).unSign(), T(K::Float));

    ZuiType i = T(K::Int);
    struct Case {
        ZuiType a, b;
        int compatible;
    };
    // Numbers are compatible with each other, and addresses are when what they point at is. So int
    // * goes with char *, but not with int **, where a number would meet a pointer, nor with void
    // *. An array counts as a pointer to its element, and a plug as its value.
    const Case cases[] = {
        {i, T(K::Double), 1},
        {i, i.ptrTo(), 0},
        {i.ptrTo(), i, 0},
        {i.ptrTo(), i.arrayOf(3), 1},
        {i.ptrTo(), T(K::Char).ptrTo(), 1},
        {i.ptrTo(), i.ptrTo().ptrTo(), 0},
        {i.ptrTo().ptrTo(), T(K::Float).ptrTo().ptrTo(), 1},
        {i.ptrTo(), T(K::Void).ptrTo(), 0},
        {T(K::Void), T(K::Void), 1},
        {T(K::Void), i, 0},
        {T(K::Float).plugOf(), i, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.isCompatible(c.b), c.compatible) << name(c.a) << " / " << name(c.b);
}

TEST_F(Types, SimpleTypeNames) {
    struct Case {
        ZuiId id;
        int article;
        const char* text;
    };
    // A nonzero article puts "a" or "an" before the name, chosen by how it starts; 0 gives the
    // bare name.
    const Case cases[] = {
        // clang-format off
        {K::Int, 1, "an int"},
        {K::Float, 1, "a float"},
        {K::Double, 1, "a double"},
        {K::String, 1, "a string"},
        {K::Pointer, 1, "a pointer"},
        {K::UInt, 1, "an unsigned int"},
        {K::Array, 1, "an array"},
        {K::Int, 0, "int"},
        {K::String, 0, "string"},
    }; // clang-format on
    for (const Case& c : cases)
        EXPECT_STREQ(ZuiType::getSimpleTypeName(c.id, c.article).text(), c.text);
}

TEST_F(Types, StructAndUnionLayout) {
    ZuiType c = T(K::Char), i = T(K::Int), d = T(K::Double);
    struct Case {
        const char* what;
        ZuiType type;
        std::vector<unsigned> offsets; // in declaration order
        unsigned size, align;
    };
    // Each field starts at the next multiple of its alignment, and the total is rounded up to the
    // largest alignment. For char, int, char: the int moves from 1 to 4, the last char sits at 8,
    // and the end at 9 is rounded up to 12. In a union the fields start at 0, and 13 bytes with an
    // int beside them round up to 16. An array aligns like its element, so char[5] follows an int
    // directly at 4.
    const Case cases[] = {
        {"char int char",
         aggregate("s1", K::Struct, {{"a", c}, {"b", i}, {"c", c}}),
         {0, 4, 8},
         12,
         4},
        {"char double", aggregate("u1", K::Union, {{"a", c}, {"b", d}}), {0, 0}, 8, 8},
        {"char", aggregate("s2", K::Struct, {{"a", c}}), {0}, 1, 1},
        // The machine word: pointers, long, plugs and nodes take 8 bytes on 8.
        {"char pointer", aggregate("s3", K::Struct, {{"a", c}, {"p", c.ptrTo()}}), {0, 8}, 16, 8},
        {"int long int",
         aggregate("s4", K::Struct, {{"a", i}, {"b", T(K::Long)}, {"c", i}}),
         {0, 8, 16},
         24,
         8},
        {"short plug",
         aggregate("s5", K::Struct, {{"a", T(K::Short)}, {"p", d.plugOf()}}),
         {0, 8},
         16,
         8},
        {"int char[5] node",
         aggregate("s6", K::Struct, {{"a", i}, {"b", c.arrayOf(5)}, {"n", T(K::Node)}}),
         {0, 4, 16},
         24,
         8},
        {"int char[13]",
         aggregate("u2", K::Union, {{"a", i}, {"b", c.arrayOf(13)}}),
         {0, 0},
         16,
         4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.type.getSize(), k.size);
        EXPECT_EQ(k.type.getAlign(), k.align);
        // Fields are held newest first.
        std::vector<unsigned> offsets;
        // Putting each offset at the front turns the walk back into declaration order, as the
        // table has it.
        for (ZuiSymbol* f = k.type.getSymbol()->members; f; f = f->next)
            offsets.insert(offsets.begin(), f->offset);
        EXPECT_EQ(offsets, k.offsets);
    }
    // A struct holding a struct takes its size and alignment.
    ZuiType inner = aggregate("in", K::Struct, {{"a", c}, {"b", d}});
    // The inner struct takes 16 bytes aligned on 8, so it lies at 8 to 24. The last char ends at
    // 25, which rounds up to 32.
    ZuiType outer = aggregate("out", K::Struct, {{"a", c}, {"b", inner}, {"c", c}});
    EXPECT_EQ(outer.findField(typesTok("b"), ZuiType::Silent, nullptr)->offset, 8u);
    EXPECT_EQ(outer.getSize(), 32u);
    EXPECT_EQ(name(outer), "struct out");
}

TEST_F(Types, FieldsAreFoundAndReported) {
    ZuiType i = T(K::Int);
    ZuiType pt = aggregate("point", K::Struct, {{"x", i}, {"y", i}});
    ZuiSymbol* x = pt.findField(typesTok("x"), ZuiType::Silent, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->type, i);
    // A qualified struct shares the fields of the plain one, so the lookup works through the
    // const.
    EXPECT_EQ(pt.qualify(K::Const).findField(typesTok("y"), ZuiType::Silent, nullptr)->offset, 4u);

    int errors = ZuiSys::errorCount();
    {
        MessageCapture cap;
        // A field defined twice is reported and refused, and the existing symbol is returned. Its
        // type stays int, and the double is dropped.
        EXPECT_EQ(pt.addField(typesTok("x", 7), T(K::Double)), x);
        EXPECT_EQ(cap.text(), "error: types.orv, line 7: member x is already defined\n");
    }
    EXPECT_EQ(pt.getSize(), 8u) << "a refused field changes nothing";
    {
        MessageCapture cap;
        EXPECT_EQ(pt.findField(typesTok("z", 8), ZuiType::ReportMissing, nullptr), nullptr);
        // An owner given by the caller replaces the struct's own name in the message.
        ZuiName owner("Point2D");
        EXPECT_EQ(pt.findField(typesTok("z", 9), ZuiType::ReportMissing, &owner), nullptr);
        EXPECT_EQ(pt.findField(typesTok("z"), ZuiType::Silent, nullptr), nullptr);
        // ReportFound reverses the complaint: finding the field is the error, yet the symbol is
        // still returned.
        EXPECT_EQ(pt.findField(typesTok("x", 4), ZuiType::ReportFound, nullptr), x);
        EXPECT_EQ(cap.text(), "error: types.orv, line 8: struct point doesn't have a member z\n"
                              "error: types.orv, line 9: Point2D doesn't have a member z\n"
                              "error: types.orv, line 4: member x is already defined\n");
    }
    // One refused field and three reported lookups. The silent lookup adds nothing.
    EXPECT_EQ(ZuiSys::errorCount(), errors + 4);
    {
        MessageCapture cap;
        EXPECT_EQ(i.addField(typesTok("a", 2), i), nullptr);
        EXPECT_EQ(i.findField(typesTok("a", 3), ZuiType::ReportMissing, nullptr), nullptr);
        EXPECT_EQ(cap.text(), "info: types.orv, line 2: cannot add field to non-aggregate type\n"
                              "info: types.orv, line 3: cannot get field from non-aggregate "
                              "type\n");
    }
}

TEST_F(Types, FunctionTypes) {
    ZuiType i = T(K::Int), f = T(K::Float);
    ZuiSymbol* fs = scope->install(typesTok("f"), ZuiScope::Functions);
    ZuiType ft = i.func(fs);
    // Points the symbol back at its function type, so that each can be reached from the other.
    fs->type = ft;
    EXPECT_EQ(ft.getBase(), i);
    EXPECT_EQ(ft.getSymbol(), fs);
    EXPECT_EQ(name(ft), "int (*)()");
    ZuiSymbol* a = ft.addArg(typesTok("a"), i, nullptr);
    ft.addArg(typesTok("b"), f, nullptr);
    // Arguments are appended, unlike struct fields, which go in at the front; a walk over members
    // must know which kind it has.
    EXPECT_EQ(fs->members, a) << "arguments in declaration order";
    EXPECT_EQ(ft.isVarArg(), 0);
    ft.setVarArg();
    EXPECT_EQ(ft.isVarArg(), 1);
    EXPECT_EQ(ft.isCntArg(), 0);
    // The name is worked out from the symbol's present arguments: the same handle gave "int (*)()"
    // before they were added. A name taken early is therefore not kept up to date.
    EXPECT_EQ(name(ft), "int (*)(int, float, ...)");
    EXPECT_EQ(shortName(ft), name(ft));
    EXPECT_EQ(ft.getSuffix(), 7);

    ZuiSymbol* gs = scope->install(typesTok("g"), ZuiScope::Functions);
    ZuiType gt = i.func(gs);
    gt.setCntArg();
    EXPECT_EQ(name(gt), "int (*)(, ....)");
    EXPECT_EQ(gt.isCntArg(), 1);
    EXPECT_EQ(gt.isVarArg(), 0);

    ZuiSymbol* hs = scope->install(typesTok("h"), ZuiScope::Functions);
    ZuiType ht = T(K::Void).func(hs);
    ht.addArg(typesTok("s"), T(K::Char).ptrTo().ptrTo(), nullptr);
    ht.addArg(typesTok("n"), i.arrayOf(0).plugOf(), nullptr);
    // Arguments appear under their short names, even in the long name of the function.
    EXPECT_EQ(name(ht), "void (*)(char **, int[] curve)");
}

TEST_F(Types, FunctionArgumentsImplicitAndDefault) {
    ZuiType i = T(K::Int), d = T(K::Double), imp = T(K::Int).qualify(K::Implicit);
    ZuiSymbol* fs = scope->install(typesTok("blur"), ZuiScope::Functions);
    ZuiType ft = i.ptrTo().func(fs);
    fs->type = ft;
    // A new expression starts with a count of 0 that already stands for its creator, so the count
    // is the number of further holders.
    ZuiExpr* def1 = new ZuiExpr(ZuiToken(K::FloatConst, ZuiSrc(), N("1.5")));
    ZuiExpr* def2 = new ZuiExpr(ZuiToken(K::IntConst, ZuiSrc(), N("3")));
    // (implicit int n, int a, double b = 1.5, implicit int m, int c = 3)
    ZuiSymbol* n = ft.addArg(typesTok("n"), imp, nullptr);
    ZuiSymbol* a = ft.addArg(typesTok("a"), i, nullptr);
    ZuiSymbol* b = ft.addArg(typesTok("b"), d, def1);
    ZuiSymbol* m = ft.addArg(typesTok("m"), imp, nullptr);
    ZuiSymbol* c = ft.addArg(typesTok("c"), i, def2);
    EXPECT_EQ(def1->getRefs(), 1u) << "the argument holds a reference";
    // Implicit arguments are counted apart and don't use up an index. With n, a, b, m, c declared,
    // the ordinary ones are a, b, c at 0 to 2, and the implicit ones n, m at 0 and 1.
    EXPECT_EQ(ft.getNbArg(), 3);
    EXPECT_EQ(ft.getNbImplicitArg(), 2);
    EXPECT_EQ(ft.getNbDefaultArg(), 2);
    const ZuiSymbol* args[] = {a, b, c, nullptr};
    for (int k = 0; k < 4; k++) EXPECT_EQ(ft.getArg(k), args[k]) << k;
    // An index outside the list gives null, below zero as well as past the end.
    EXPECT_EQ(ft.getArg(-1), nullptr);
    EXPECT_EQ(ft.getImplicitArg(0), n);
    EXPECT_EQ(ft.getImplicitArg(1), m);
    EXPECT_EQ(ft.getImplicitArg(2), nullptr);
    EXPECT_EQ(ft.getDefaultArg(0), b);
    EXPECT_EQ(ft.getDefaultArg(1), c);
    EXPECT_EQ(ft.getDefaultArg(2), nullptr);
    EXPECT_EQ(b->defaultValue, def1);
    // Indexed like getArg, over the ordinary arguments, whereas getDefaultArg counts only those
    // that have a default: b is argument 1 but default 0.
    const int hasDefault[] = {0, 1, 1, 0};
    for (int k = 0; k < 4; k++) EXPECT_EQ(ft.isDefaultArg(k), hasDefault[k]) << k;

    // Through qualifiers or on other types there are no arguments.
    ZuiType notFunc = i.ptrTo();
    EXPECT_EQ(notFunc.getNbArg(), 0);
    EXPECT_EQ(notFunc.getArg(0), nullptr);
    EXPECT_EQ(notFunc.getDefaultArg(0), nullptr);
    EXPECT_EQ(notFunc.isDefaultArg(0), 0);

    // The function's symbol takes its arguments with it, each releasing the reference it
    // held on its default; the parser's own reference stays.
    unsigned exprs = ZuiExpr::nAlloc();
    // A symbol takes itself off the list it is linked in, so the fixture's scope can be destroyed
    // afterwards without meeting it again.
    delete fs;
    EXPECT_EQ(def1->getRefs(), 0u);
    EXPECT_EQ(def2->getRefs(), 0u);
    EXPECT_EQ(ZuiExpr::nAlloc(), exprs);
    // At a count of 0 this releases the creator's hold and frees the expression, which the drop of
    // two below confirms.
    def1->unref();
    def2->unref();
    EXPECT_EQ(ZuiExpr::nAlloc(), exprs - 2);
}

TEST_F(Types, FunctionOperationsOnOtherTypesAreReported) {
    ZuiType i = T(K::Int);
    MessageCapture cap;
    i.setVarArg();
    i.setCntArg();
    // The refusal returns null, so a caller has to test the result before using the argument.
    EXPECT_EQ(i.addArg(typesTok("a", 5), i, nullptr), nullptr);
    EXPECT_EQ(cap.text(), "internal error: cannot set vararg qualifier to non-function type\n"
                          "internal error: cannot set cntarg qualifier to non-function type\n"
                          "info: types.orv, line 5: cannot add argument to non-function type\n");
    EXPECT_EQ(i.isVarArg(), 0);
}

TEST_F(Types, ArgumentPassingAndSuffixes) {
    ZuiType i = T(K::Int), fl = T(K::Float), d = T(K::Double);
    ZuiType st = aggregate("__frame", K::Struct, {{"w", i}});
    struct Case {
        ZuiType type;
        int keepFloat;
        ZuiType passed;
        int suffix;
    };
    // Passing widens small integers to int and float to double, unless keepFloat asks for the
    // float; unsigned types pass as their signed counterparts, qualifiers are dropped and a plug
    // passes its value. The suffix follows the type's own kind and not the passed one: an unsigned
    // char passes as int but keeps suffix 1. Addresses, long and aggregates share 7.
    const Case cases[] = {
        {T(K::Void), 0, T(K::Void), 0},
        {T(K::Char), 0, i, 1},
        {T(K::UChar), 0, i, 1},
        {T(K::Short), 0, i, 2},
        {T(K::UShort), 0, i, 2},
        {i, 0, i, 3},
        {T(K::UInt), 0, i, 3},
        {T(K::Long), 0, T(K::Long), 7},
        {T(K::ULong), 0, T(K::Long), 7},
        {fl, 0, d, 4},
        {fl, 1, fl, 4},
        {d, 1, d, 5},
        {i.qualify(K::Const), 0, i, 3},
        {T(K::Char).ptrTo(), 0, T(K::Char).ptrTo(), 7},
        {T(K::String), 0, T(K::String), 7},
        {i.arrayOf(3), 0, i.arrayOf(3), 7},
        {st, 0, st, 7},
        {fl.plugOf(), 0, d, 4},
        {fl.plugOf().qualify(K::Const), 1, fl, 4},
        {T(K::Char).ptrTo().plugOf(), 0, T(K::Char).ptrTo(), 7},
        // A plug of a pointer to an aggregate is passed as the plug.
        {st.ptrTo().plugOf(), 0, st.ptrTo().plugOf(), 7},
    };
    MessageCapture cap;
    for (const Case& c : cases) {
        EXPECT_EQ(c.type.asArg(c.keepFloat), c.passed) << name(c.type) << " " << c.keepFloat;
        EXPECT_EQ(c.type.getSuffix(), c.suffix) << name(c.type);
    }
    EXPECT_EQ(T(K::Node).getSuffix(), 7);
    EXPECT_EQ(cap.text(), "") << "every kind above is handled";

    int errors = ZuiSys::errorCount();
    // Kinds that aren't handled are reported as internal errors but still give a usable result:
    // suffix 3 for an enum, int for a long double.
    EXPECT_EQ(T(K::Enum).getSuffix(), 3);
    EXPECT_EQ(T(K::LongDouble).asArg(0), i);
    EXPECT_EQ(cap.text(), "internal error: can't get suffix for type enum\n"
                          "internal error: can't process argument type long double\n");
    EXPECT_EQ(ZuiSys::errorCount(), errors + 2);
}

TEST_F(Types, PlugsOfPointersToHiddenStructsAreNamedByTheirTag) {
    // The two leading underscores mark the struct as hidden. A plug of a pointer to it is then
    // named by the rest of the tag, "image", and a qualifier still goes in front. The tag "frame"
    // has no such mark, so the full derivation is spelled out.
    ZuiType img = aggregate("__image", K::Struct, {{"w", T(K::Int)}});
    ZuiType plug = img.ptrTo().plugOf();
    EXPECT_EQ(name(plug), "image");
    EXPECT_EQ(shortName(plug), "image");
    EXPECT_EQ(name(plug.qualify(K::Const)), "const image");
    ZuiType open = aggregate("frame", K::Struct, {{"w", T(K::Int)}});
    EXPECT_EQ(name(open.ptrTo().plugOf()), "pointer to struct frame curve");
}

TEST_F(Types, StructNamesCarryTheirEnclosingScope) {
    ZuiScope* named = new ZuiScope(scope, 0);
    named->setName(N("Blur1"));
    ZuiType t = named->defAggregate(N("rgb"), K::Union);
    EXPECT_EQ(name(t), "union Blur1::rgb");
    // The member scope takes the full path as its name, so anything nested further would build on
    // it.
    EXPECT_EQ(t.getScope()->getName(), N("Blur1::rgb"));
    delete named;
}

TEST_F(Types, MessagesPrintTypeNames) {
    ZuiType t = T(K::Char).ptrTo().ptrTo();
    MessageCapture cap;
    // The directives take the address of a type, as the arguments are variadic. %t prints the long
    // name, %T the short one, and the null type prints as "invalid".
    ZuiSys::error("%t|%T|%t\n", &t, &t, &ZuiType::null);
    EXPECT_EQ(cap.text(), "pointer to pointer to char|char **|invalid\n");
}

// Symbols.

TEST(Symbols, DestroyingAStructTagLetsCollectFreeItsTypesOnce) {
    // The basic types used below exist before counting.
    T(K::Float).plugOf().ptrTo();
    // Drops what earlier tests left marked, so that the later collect removes only the records
    // made here and the count returns exactly to this reading.
    ZuiType::collect();
    unsigned records = ZuiType::nbRecords();
    unsigned symbols = ZuiSymbol::nAlloc();

    // The tag is made by hand, outside any scope, so that deleting it doesn't collect at once and
    // the marked state can be seen.
    ZuiSymbol* tag = new ZuiSymbol(ZuiToken(K::Struct, ZuiSrc(), N("vec")));
    ZuiType st(K::Struct, 0, 1, tag, nullptr, nullptr);
    tag->type = st;
    st.addField(typesTok("x"), T(K::Float));
    st.addField(typesTok("y"), T(K::Float));
    ZuiType p = st.ptrTo();
    ZuiType cp = st.qualify(K::Const).ptrTo().plugOf();
    EXPECT_EQ(name(cp), "pointer to const struct vec curve");
    // The five are the struct, the pointer to it, the const struct, the pointer to that and its
    // plug. The three symbols are the tag and its two fields.
    EXPECT_EQ(ZuiType::nbRecords(), records + 5);
    EXPECT_EQ(ZuiSymbol::nAlloc(), symbols + 3);

    delete tag;
    EXPECT_EQ(ZuiSymbol::nAlloc(), symbols) << "the fields went with the tag";
    EXPECT_EQ(st.getSymbol(), nullptr) << "the record is marked";
    EXPECT_EQ(ZuiType::nbRecords(), records + 5) << "and kept until collected";

    // From here on st, p and cp must not be read, since their records are gone. The second collect
    // shows that nothing is freed twice.
    ZuiType::collect();
    EXPECT_EQ(ZuiType::nbRecords(), records) << "the struct and every type built on it";
    ZuiType::collect();
    EXPECT_EQ(ZuiType::nbRecords(), records);
    // Types of living records are untouched.
    EXPECT_EQ(name(T(K::Float).plugOf()), "float curve");
    (void)p;
}

TEST(Symbols, AggregateRecordsOwnTheirMemberScope) {
    // Calling T() creates these basic records before the count is read, so they don't look like a
    // leak at the end.
    T(K::Struct);
    T(K::Int);
    ZuiScope* s = new ZuiScope(nullptr, 0);
    // Read with s already alive, so its deletion brings the count to one below this reading: the
    // member scope and s itself both go.
    unsigned scopes = ZuiScope::nAlloc();
    unsigned records = ZuiType::nbRecords();
    ZuiType t = s->defAggregate(N("pair"), K::Struct);
    t.addField(typesTok("a"), T(K::Int));
    EXPECT_EQ(ZuiScope::nAlloc(), scopes + 1);
    EXPECT_EQ(t.getScope()->getParent(), s);
    delete s; // clearing destroys the tag, then collects
    EXPECT_EQ(ZuiScope::nAlloc(), scopes - 1);
    EXPECT_EQ(ZuiType::nbRecords(), records);
}

TEST(Symbols, ARecordStaysWhileASymbolIsTypedWithIt) {
    T(K::Struct);
    T(K::Int);
    T(K::Pointer);
    ZuiType::collect();
    unsigned scopes = ZuiScope::nAlloc();
    unsigned records = ZuiType::nbRecords();
    // The tag in an inner scope; a variable elsewhere typed with a pointer to the struct, as
    // an assignment in a double-brace block declares it in the scope outside.
    ZuiScope* inner = new ZuiScope(nullptr, 0);
    ZuiType t = inner->defAggregate(N("pt"), K::Struct);
    t.addField(typesTok("x"), T(K::Int));
    // This symbol belongs to no scope, so deleting the inner one leaves it alone. Its type is what
    // keeps the pointer's record, and through it the struct's.
    ZuiSymbol* v = new ZuiSymbol(typesTok("v"));
    v->type = t.ptrTo();
    EXPECT_EQ(ZuiType::nbRecords(), records + 2);

    delete inner; // destroys the tag, then collects
    EXPECT_EQ(ZuiScope::nAlloc(), scopes) << "the member scope went with the tag";
    EXPECT_EQ(ZuiType::nbRecords(), records + 2) << "the struct and the pointer stay";
    EXPECT_EQ(v->type.deref(), t);
    // What lived on the tag is gone while the record remains: the size is still 4, but the field
    // can't be found. Code holding such a type has to expect a null symbol.
    EXPECT_EQ(t.getSymbol(), nullptr);
    EXPECT_EQ(t.getSize(), 4u);
    EXPECT_EQ(t.findField(typesTok("x"), ZuiType::Silent, nullptr), nullptr);

    delete v;
    // Deleting a single symbol doesn't collect, so the records wait for this call.
    ZuiType::collect();
    EXPECT_EQ(ZuiType::nbRecords(), records);
}

TEST(Symbols, ATypeNamedInsideAStructDoesNotKeepIt) {
    T(K::Struct);
    T(K::Pointer);
    ZuiType::collect();
    unsigned scopes = ZuiScope::nAlloc();
    unsigned records = ZuiType::nbRecords();
    ZuiScope* s = new ZuiScope(nullptr, 0);
    ZuiType t = s->defAggregate(N("node"), K::Struct);
    // The name inside the struct is a symbol typed with a pointer to that same struct. If it
    // counted as an outside user, struct and name would keep each other alive; deleting the scope
    // has to free both.
    t.getScope()->defType(N("link"), t.ptrTo());
    delete s;
    EXPECT_EQ(ZuiScope::nAlloc(), scopes);
    EXPECT_EQ(ZuiType::nbRecords(), records);
}

TEST(Symbols, DestroyingTheMiddleOfAListLinksItsNeighbours) {
    ZuiSymbol* head = nullptr;
    ZuiSymbol* c = new ZuiSymbol(typesTok("c"));
    ZuiSymbol* b = new ZuiSymbol(typesTok("b"));
    ZuiSymbol* a = new ZuiSymbol(typesTok("a"));
    // linkAt puts the symbol at the front, so linking c, b, a gives the list a, b, c.
    c->linkAt(&head);
    b->linkAt(&head);
    a->linkAt(&head);
    ASSERT_EQ(head, a);
    delete b;
    EXPECT_EQ(head, a);
    EXPECT_EQ(a->next, c);
    // prevLink is the address of the pointer that leads to the symbol, either a neighbour's next
    // or the head variable. That lets a symbol unlink itself without a search, but the head must
    // outlive the symbols linked to it.
    EXPECT_EQ(c->prevLink, &a->next);
    delete a;
    EXPECT_EQ(head, c);
    EXPECT_EQ(c->prevLink, &head);
    delete c;
    EXPECT_EQ(head, nullptr);
}

TEST(Symbols, ValuesAreReleasedWithTheSymbol) {
    ZuiSymbol* s = new ZuiSymbol(typesTok("v", 4));
    EXPECT_EQ(s->id, K::Identifier);
    EXPECT_EQ(s->src.line, 4u);
    EXPECT_EQ(s->name, N("v"));
    EXPECT_EQ(s->type, ZuiType::null);
    EXPECT_EQ(s->flags, 0u);
    EXPECT_EQ(s->value.l, 0);
    EXPECT_TRUE(s->linkName.isNull());
    EXPECT_EQ(s->getExpr(), nullptr);

    ZuiExpr* e = new ZuiExpr(ZuiToken(K::Plus, ZuiSrc(), N("+")));
    ZuiExpr* other = new ZuiExpr(ZuiToken(K::Minus, ZuiSrc(), N("-")));
    s->setExpr(e);
    EXPECT_EQ(s->getExpr(), e);
    EXPECT_EQ(e->getRefs(), 1u);
    // Setting a new expression takes one reference on it and gives up the one on the old, so a
    // caller keeps its own hold on both.
    s->setExpr(other); // the first is released
    EXPECT_EQ(e->getRefs(), 0u);
    EXPECT_EQ(other->getRefs(), 1u);
    delete s;
    EXPECT_EQ(other->getRefs(), 0u) << "exactly one reference released";
    unsigned exprs = ZuiExpr::nAlloc();
    e->unref();
    other->unref();
    EXPECT_EQ(ZuiExpr::nAlloc(), exprs - 2);

    // Storage from the C allocator goes with its symbol (the sanitizer run sees a leak).
    ZuiSymbol* st = new ZuiSymbol(typesTok("buf"));
    st->value.ptr = malloc(64);
    // The flag hands the block to the symbol, which then frees it on destruction. Without it the
    // pointer would count as borrowed and the memory would leak.
    st->flags |= ZuiSymbol::HasStorage;
    delete st;
}

TEST(Symbols, PoolBlocksStartZeroed) {
    // A symbol's block comes cleared from its pool, whatever the block held before.
    ZuiSymbol* s = new ZuiSymbol(typesTok("a"));
    // Leaves nonzero bits behind, so that a new symbol given the same block would show them if it
    // weren't cleared.
    s->offset = 77;
    s->value.d = 2.5;
    delete s;
    ZuiSymbol* t = new ZuiSymbol(typesTok("b"));
    EXPECT_EQ(t->offset, 0u);
    EXPECT_EQ(t->value.l, 0);
    EXPECT_EQ(t->members, nullptr);
    delete t;
}

} // namespace
