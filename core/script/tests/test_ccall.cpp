// The C-call bridge: exported C functions of every argument and result kind that scripts
// call (ints, longs, pointers at full width, floats passed as floats, doubles, names
// returned by value, more arguments than registers, variadic and counted-argument functions
// with floats promoted), bound by name like the program's own functions, called directly
// and through the interpreter's ccall; and a node creator called from script code whose
// node is named after the variable it is assigned to.
#include "ZuiCCall.h"
#include "ZuiExpr.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "ZuiUCode.h"
#include "ZuiValue.h"
#include "capture.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

typedef ZuiToken K;
namespace U = ZuiU;

ZuiToken ccallTok(const char* name) {
    return ZuiToken(K::Identifier, ZuiSrc(N("ccall"), 1, 1), N(name));
}

// What the test functions received.
struct Received {
    int i = 0;
    double d = 0;
    float f = 0;
    int64_t l = 0;
    const void* p = nullptr;
    std::string text;
} got;

char buffer[64];

} // namespace

// The exported functions that the tests call by name.
extern "C" {

int zt_idf(int i, double d, float f) {
    got.i = i;
    got.d = d;
    got.f = f;
    return i * 1000 + int(d * 10) + int(f);
}

int zt_ints(int a, int b, int c) {
    return a * 100 + b * 10 + c;
}

long zt_long(long v) {
    got.l = v;
    return v + 1;
}

char* zt_ptr(const char* s, void* p, int skip) {
    got.text = s;
    got.p = p;
    return static_cast<char*>(p) + skip;
}

float zt_fmul(float a, float b) {
    return a * b;
}

double zt_dmix(double a, float b, int c) {
    return a + double(b) * 2 + c * 4;
}

void zt_store(int* where, int v) {
    *where = v;
}

char zt_char(int v) {
    return char(v);
}

short zt_short(int v) {
    return short(v);
}

ZuiName zt_name(const char* s) {
    return N("got:") + s;
}

// More arguments than registers of either kind: eight integers, twelve floating values.
double zt_many(int i0, float f0, double d0, int i1, float f1, double d1, int i2, float f2,
               double d2, int i3, float f3, double d3, int i4, float f4, double d4, int i5,
               float f5, double d5, int i6, int i7) {
    const double v[] = {double(i0), f0,        d0, double(i1), f1, d1, double(i2), f2, d2,
                        double(i3), f3,        d3, double(i4), f4, d4, double(i5), f5, d5,
                        double(i6), double(i7)};
    double sum = 0;
    for (int k = 0; k < 20; k++) sum += (k + 1) * v[k];
    return sum;
}

// A formatting function with a fixed format and variable arguments.
ZuiName zt_format(const char* fmt, ...) {
    char out[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(out, sizeof out, fmt, ap);
    va_end(ap);
    return N(out);
}

// A counted-argument function as node creators are: the count first, then the arguments,
// here an int, a double (a float argument, promoted) and a text, repeatedly.
ZuiName zt_counted(int n, ...) {
    std::string s = std::to_string(n) + ":";
    va_list ap;
    va_start(ap, n);
    for (int k = 0; k < n; k++) {
        char part[64];
        switch (k % 3) {
        case 0:
            snprintf(part, sizeof part, "%d", va_arg(ap, int));
            break;
        case 1:
            snprintf(part, sizeof part, "%g", va_arg(ap, double));
            break;
        default:
            snprintf(part, sizeof part, "%s", va_arg(ap, const char*));
            break;
        }
        s += part;
        s += k + 1 < n ? "," : "";
    }
    va_end(ap);
    return N(s.c_str());
}

// A node creator: the count, then the input plug (or null) and parameter texts; the node is
// made under the current root with its parameters set, and its output plug is answered.
ZuiPlug* zt_Blur(int n, ...) {
    ZuiNode* node = new ZuiNode;
    node->setParent(ZuiNode::getRoot());
    ZuiPlug* out = node->addPlug(N("out"), ZuiPlug::IntType, ZuiPlug::Output);
    ZuiPlug* in = node->addPlug(N("in"), ZuiPlug::IntType, ZuiPlug::Input);
    va_list ap;
    va_start(ap, n);
    ZuiPlug* from = n > 0 ? va_arg(ap, ZuiPlug*) : nullptr;
    if (from) in->connect(from);
    for (int k = 1; k < n; k++) {
        const char* text = va_arg(ap, const char*);
        std::string name = "p" + std::to_string(k);
        node->addPlug(N(name.c_str()), ZuiPlug::FloatType, ZuiPlug::Input)->set(N(text));
    }
    va_end(ap);
    return out;
}
}

namespace {

// Argument slots as the interpreter lays them out: the last argument deepest.
struct Slots {
    std::vector<ZuiValue> v;
    Slots& i(int64_t x) {
        ZuiValue s;
        s.l = x;
        v.insert(v.begin(), s);
        return *this;
    }
    Slots& p(const void* x) { return i(int64_t(reinterpret_cast<intptr_t>(x))); }
    Slots& f(float x) {
        ZuiValue s;
        s.bits = 0;
        s.f = x;
        v.insert(v.begin(), s);
        return *this;
    }
    Slots& d(double x) {
        ZuiValue s;
        s.d = x;
        v.insert(v.begin(), s);
        return *this;
    }
    const ZuiValue* data() const { return v.data(); }
};

void* fn(const char* name) {
    void* p = ZuiSys::findSymbol(name, nullptr);
    EXPECT_NE(p, nullptr) << name << " is not exported";
    return p;
}

const char* sig(const char* s) {
    return N(s).text();
}

TEST(CCall, TestFunctionsAreBoundByName) {
    EXPECT_EQ(ZuiSys::findSymbol("zt_idf", nullptr), reinterpret_cast<void*>(&zt_idf));
    EXPECT_EQ(ZuiSys::findSymbol("zt_Blur", "C"), reinterpret_cast<void*>(&zt_Blur));
    EXPECT_EQ(ZuiSys::findSymbol("zt_no_such_function", nullptr), nullptr);
}

TEST(CCall, LettersDescribeTheArgumentsInDeclarationOrder) {
    // (int 3, double 2.5, float 1.0): the signature IDF.
    Slots s;
    s.i(3).d(2.5).f(1.0f);
    EXPECT_EQ(s.v[0].f, 1.0f) << "the last argument lies deepest";
    ZuiValue r;
    ASSERT_EQ(ZuiCCall::call(fn("zt_idf"), s.data(), sig("IDF"), -1, ZuiCCall::Int, &r), 0);
    EXPECT_EQ(got.i, 3);
    EXPECT_EQ(got.d, 2.5);
    EXPECT_EQ(got.f, 1.0f);
    EXPECT_EQ(r.l, 3026);
    Slots t;
    t.i(1).i(2).i(-3);
    EXPECT_EQ(ZuiSystemCCallI(fn("zt_ints"), t.data(), "III"), 100 + 20 - 3);
}

TEST(CCall, EveryArgumentAndResultKind) {
    ASSERT_GT(reinterpret_cast<uintptr_t>(buffer), uintptr_t(0xffffffffu))
        << "the test needs an address above 32 bits";
    ZuiValue r;
    // Longs and pointers keep their 64 bits both ways.
    Slots a;
    a.i(int64_t(1) << 40);
    ASSERT_EQ(ZuiCCall::call(fn("zt_long"), a.data(), sig("I"), -1, ZuiCCall::Long, &r), 0);
    EXPECT_EQ(got.l, int64_t(1) << 40);
    EXPECT_EQ(r.l, (int64_t(1) << 40) + 1);
    EXPECT_EQ(ZuiSystemCCallL(fn("zt_long"), a.data(), "I"), (int64_t(1) << 40) + 1);
    Slots b;
    b.p(N("text").text()).p(buffer).i(5);
    ASSERT_EQ(ZuiCCall::call(fn("zt_ptr"), b.data(), sig("III"), -1, ZuiCCall::Long, &r), 0);
    EXPECT_EQ(got.text, "text");
    EXPECT_EQ(got.p, buffer);
    EXPECT_EQ(r.p, buffer + 5);
    // Floats are passed and returned as floats, doubles as doubles.
    Slots c;
    c.f(1.5f).f(-2.0f);
    ASSERT_EQ(ZuiCCall::call(fn("zt_fmul"), c.data(), sig("FF"), -1, ZuiCCall::Float, &r), 0);
    EXPECT_EQ(r.f, -3.0f);
    EXPECT_EQ(r.bits >> 32, 0u);
    EXPECT_EQ(ZuiSystemCCallF(fn("zt_fmul"), c.data(), "FF"), -3.0f);
    Slots d;
    d.d(0.5).f(0.25f).i(-2);
    EXPECT_EQ(ZuiSystemCCallD(fn("zt_dmix"), d.data(), "DFI"), 0.5 + 0.5 - 8);
    // No result.
    static int stored = 0;
    Slots e;
    e.p(&stored).i(42);
    ZuiSystemCCall(fn("zt_store"), e.data(), "II");
    EXPECT_EQ(stored, 42);
    // Char and short results, sign-extended.
    Slots g;
    g.i(200);
    ASSERT_EQ(ZuiCCall::call(fn("zt_char"), g.data(), sig("I"), -1, ZuiCCall::Char, &r), 0);
    EXPECT_EQ(r.l, -56);
    g.v[0].l = 40000;
    ASSERT_EQ(ZuiCCall::call(fn("zt_short"), g.data(), sig("I"), -1, ZuiCCall::Short, &r), 0);
    EXPECT_EQ(r.l, 40000 - 65536);
    // A name returned by value comes back as its text pointer.
    Slots h;
    h.p(N("abc").text());
    ASSERT_EQ(ZuiCCall::call(fn("zt_name"), h.data(), sig("I"), -1, ZuiCCall::Long, &r), 0);
    EXPECT_EQ(r.n, N("got:abc").text());
}

TEST(CCall, MoreArgumentsThanRegisters) {
    Slots s;
    std::string letters;
    double want = 0;
    for (int k = 0; k < 20; k++) {
        double v = k * 1.25 - 7;
        int kind = k < 18 ? k % 3 : 0;
        if (kind == 0) {
            v = double(int(v));
            s.i(int(v));
            letters += 'I';
        } else if (kind == 1) {
            s.f(float(v));
            letters += 'F';
        } else {
            s.d(v);
            letters += 'D';
        }
        want += (k + 1) * v;
    }
    ZuiValue r;
    ASSERT_EQ(
        ZuiCCall::call(fn("zt_many"), s.data(), sig(letters.c_str()), -1, ZuiCCall::Double, &r), 0);
    EXPECT_EQ(r.d, want);
}

TEST(CCall, VariadicFunctionsGetPromotedFloats) {
    ZuiValue r;
    // zt_format(fmt, ...): one fixed argument; the float among the variable ones is passed
    // as a double.
    Slots s;
    s.p(N("%d %g %g %s").text()).i(7).d(2.5).f(1.5f).p(N("end").text());
    ASSERT_EQ(ZuiCCall::call(fn("zt_format"), s.data(), sig("IIDFI"), 1, ZuiCCall::Long, &r), 0);
    EXPECT_STREQ(r.n, "7 2.5 1.5 end");
    // A counted function with many arguments: only the count is fixed.
    Slots c;
    std::string letters = "I";
    std::string want = "12:";
    c.i(12);
    for (int k = 0; k < 12; k++) {
        if (k % 3 == 0) {
            c.i(k * 10);
            letters += 'I';
            want += std::to_string(k * 10);
        } else if (k % 3 == 1) {
            c.f(k + 0.5f);
            letters += 'F';
            char part[32];
            snprintf(part, sizeof part, "%g", k + 0.5);
            want += part;
        } else {
            std::string t = "t" + std::to_string(k);
            c.p(N(t.c_str()).text());
            letters += 'I';
            want += t;
        }
        want += k < 11 ? "," : "";
    }
    ASSERT_EQ(
        ZuiCCall::call(fn("zt_counted"), c.data(), sig(letters.c_str()), 1, ZuiCCall::Long, &r), 0);
    EXPECT_STREQ(r.n, want.c_str());
}

TEST(CCall, UnusableCallsAreRefused) {
    MessageCapture cap;
    Slots s;
    s.i(1);
    ZuiValue r;
    EXPECT_EQ(ZuiCCall::call(fn("zt_long"), s.data(), sig("X"), -1, ZuiCCall::Long, &r), -1);
    EXPECT_EQ(ZuiCCall::call(nullptr, s.data(), sig("I"), -1, ZuiCCall::Long, &r), -1);
    EXPECT_EQ(cap.text(), "error: unknown argument letter 'X' in the call signature \"X\"\n"
                          "error: call of a function that is not bound\n");
    // The signature texts that callers hand in need not be interned, and a text whose memory
    // is used again for another signature is not mistaken for the first.
    char text[4] = "III";
    Slots t;
    t.i(4).i(5).i(6);
    EXPECT_EQ(ZuiSystemCCallI(fn("zt_ints"), t.data(), text), 456);
    ASSERT_EQ(ZuiCCall::call(fn("zt_ints"), t.data(), text, -1, ZuiCCall::Int, &r), 0);
    EXPECT_EQ(r.l, 456);
    strcpy(text, "IDF");
    Slots u;
    u.i(3).d(2.5).f(1.0f);
    ASSERT_EQ(ZuiCCall::call(fn("zt_idf"), u.data(), text, -1, ZuiCCall::Int, &r), 0);
    EXPECT_EQ(r.l, 3026);
}

// ---------------------------------------------------------------------------------------
// Through the interpreter

class ScriptCalls : public ::testing::Test {
protected:
    ScriptCalls() : scope(new ZuiScope(nullptr, 0)) {}
    ~ScriptCalls() override {
        for (ZuiExpr* e : roots) e->unref();
        delete scope;
    }
    void TearDown() override { EXPECT_EQ(ZuiExpr::getDefaultStack()->depth, 0); }

    ZuiExpr* op(int number, int sfx, ZuiExpr* left = nullptr, ZuiExpr* right = nullptr) {
        ZuiExpr* e = new ZuiExpr(ZuiToken(K::Identifier, ZuiSrc(N("ccall"), 1, 1), N("n")));
        e->ucode = U::code(number, sfx);
        e->left = left;
        e->right = right;
        return e;
    }
    ZuiExpr* ldi(int sfx, ZuiSymbol::Value value, ZuiType t = T(K::Int)) {
        ZuiSymbol* s = scope->defTmp(t);
        s->value = value;
        ZuiExpr* e = op(U::Ldi, sfx);
        e->symbol = s;
        return e;
    }
    ZuiExpr* ldInt(int v) {
        ZuiSymbol::Value c;
        c.l = v;
        return ldi(U::I, c);
    }
    ZuiExpr* ldFloat(float v) {
        ZuiSymbol::Value c;
        c.l = 0;
        c.f = v;
        return ldi(U::F, c);
    }
    ZuiExpr* ldDouble(double v) {
        ZuiSymbol::Value c;
        c.d = v;
        return ldi(U::D, c);
    }
    ZuiExpr* ldPtr(const void* p) {
        ZuiSymbol::Value c;
        c.ptr = const_cast<void*>(p);
        return ldi(U::L, c);
    }
    // The function node of a call: the address, typed with the function's type.
    ZuiExpr* function(const char* name, ZuiType result, int declared, int variable) {
        ZuiSymbol* s = scope->install(ccallTok(name), ZuiScope::Functions);
        ZuiType ft = result.func(s);
        for (int k = 0; k < declared; k++)
            ft.addArg(ccallTok(("a" + std::to_string(k)).c_str()), T(K::Int), nullptr);
        if (variable == 1) ft.setVarArg();
        if (variable == 2) ft.setCntArg();
        s->type = ft;
        s->value.ptr = ZuiSys::findSymbol(name, nullptr);
        ZuiExpr* e = ldPtr(s->value.ptr);
        e->type = ft;
        return e;
    }
    // A call: the arguments (the last first), the signature, the function.
    ZuiExpr* call(int sfx, std::initializer_list<ZuiExpr*> lastFirst, const char* signature,
                  ZuiExpr* f) {
        ZuiExpr* args = nullptr;
        ZuiExpr* last = nullptr;
        for (ZuiExpr* a : lastFirst) {
            if (last)
                last->next = a;
            else
                args = a;
            last = a;
        }
        ZuiExpr* sigNode = ldPtr(N(signature).text());
        sigNode->left = args;
        return op(U::CCall, sfx, sigNode, f);
    }
    ZuiValue run(ZuiExpr* tree) {
        roots.push_back(tree);
        return tree->eval();
    }

    ZuiScope* scope;
    std::vector<ZuiExpr*> roots;
};

TEST_F(ScriptCalls, ArgumentsReachTheirParameters) {
    // zt_idf(3, 2.5, 1.0) - 6: the value below the call stays.
    ZuiExpr* c = call(U::I, {ldFloat(1.0f), ldDouble(2.5), ldInt(3)}, "IDF",
                      function("zt_idf", T(K::Int), 3, 0));
    EXPECT_EQ(run(op(U::Sub, U::I, ldInt(10000), c)).l, 10000 - 3026);
    EXPECT_EQ(got.i, 3);
    EXPECT_EQ(got.d, 2.5);
    EXPECT_EQ(got.f, 1.0f);
    // Results of every kind.
    EXPECT_EQ(run(call(U::F, {ldFloat(4.0f), ldFloat(0.5f)}, "FF",
                       function("zt_fmul", T(K::Float), 2, 0)))
                  .f,
              2.0f);
    EXPECT_EQ(run(call(U::D, {ldInt(1), ldFloat(0.25f), ldDouble(3.0)}, "DFI",
                       function("zt_dmix", T(K::Double), 3, 0)))
                  .d,
              7.5);
    EXPECT_EQ(run(call(U::B, {ldInt(300)}, "I", function("zt_char", T(K::Char), 1, 0))).l, 44);
    ZuiValue text = run(
        op(U::Add, U::N,
           call(U::L, {ldPtr(N("x").text())}, "I", function("zt_name", T(K::Char).ptrTo(), 1, 0)),
           ldPtr(N("!").text())));
    EXPECT_STREQ(text.n, "got:x!");
    // No result: nothing is pushed.
    static int stored = 0;
    ZuiExpr* store =
        call(U::None, {ldInt(9), ldPtr(&stored)}, "II", function("zt_store", T(K::Void), 2, 0));
    store->next = ldInt(5);
    EXPECT_EQ(run(store).l, 5);
    EXPECT_EQ(stored, 9);
}

TEST_F(ScriptCalls, VariableAndCountedArgumentsFollowTheFunctionType) {
    // zt_format("%g|%g", 0.5f, 2.0): the declared format is fixed, the float is promoted.
    ZuiValue v = run(call(U::L, {ldDouble(2.0), ldFloat(0.5f), ldPtr(N("%g|%g").text())}, "IFD",
                          function("zt_format", T(K::Char).ptrTo(), 1, 1)));
    EXPECT_STREQ(v.n, "0.5|2");
    // A counted function: the count, then every argument variable.
    v = run(call(U::L, {ldPtr(N("z").text()), ldFloat(1.5f), ldInt(-4), ldInt(3)}, "IIFI",
                 function("zt_counted", T(K::Char).ptrTo(), 0, 2)));
    EXPECT_STREQ(v.n, "3:-4,1.5,z");
}

TEST_F(ScriptCalls, ACreatorsNodeIsNamedAfterItsVariable) {
    ZuiNode* up = new ZuiNode;
    ZuiPlug* upOut = up->addPlug(N("out"), ZuiPlug::IntType, ZuiPlug::Output);
    ZuiSymbol* var = scope->install(ccallTok("Blur1"), ZuiScope::Variables);
    // Blur1 = zt_Blur(up.out, "10", "2*3"): the count comes first.
    ZuiExpr* creator =
        call(U::L, {ldPtr(N("2*3").text()), ldPtr(N("10").text()), ldPtr(upOut), ldInt(3)}, "IIII",
             function("zt_Blur", T(K::Void).ptrTo(), 0, 2));
    ZuiExpr* target = op(U::Ldsa, U::L);
    target->symbol = var;
    ZuiValue v = run(op(U::Spn, U::L, target, creator));
    ZuiPlug* out = static_cast<ZuiPlug*>(v.p);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(var->value.ptr, out);
    ZuiNode* made = out->getOwner();
    EXPECT_STREQ(made->getName().text(), "Blur1");
    EXPECT_EQ(made->getParent(), ZuiNode::getRoot());
    EXPECT_EQ(made->getPlug("in")->getInput(), upOut);
    EXPECT_STREQ(made->getPlug("p1")->asExpr().text(), "10");
    EXPECT_STREQ(made->getPlug("p2")->asExpr().text(), "2*3");
    // A bare creator call pushes nothing and keeps the default name.
    ZuiExpr* bare = call(U::None, {ldPtr(nullptr), ldInt(1)}, "II",
                         function("zt_Blur", T(K::Void).ptrTo(), 0, 2));
    bare->next = ldInt(8);
    int before = ZuiNode::getRoot()->getNbChildren();
    EXPECT_EQ(run(bare).l, 8);
    ASSERT_EQ(ZuiNode::getRoot()->getNbChildren(), before + 1);
    ZuiNode* second = ZuiNode::getRoot()->getNthChild(before);
    EXPECT_STRNE(second->getName().text(), "Blur1");
    delete second;
    delete made;
    delete up;
}

TEST_F(ScriptCalls, AFailedCallStopsTheWalk) {
    MessageCapture cap;
    ZuiExpr* c = call(U::I, {ldInt(1)}, "Q", function("zt_long", T(K::Long), 1, 0));
    c->next = ldInt(5);
    EXPECT_EQ(run(c).l, 0);
    EXPECT_EQ(cap.text(), "error: unknown argument letter 'Q' in the call signature \"Q\"\n");
}

} // namespace
