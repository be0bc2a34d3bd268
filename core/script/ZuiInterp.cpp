// The interpreter of the script language. Compiled code is the checked expression tree
// itself, every node carrying the micro-operation the code generator chose for it; the
// interpreter walks the tree in post-order (left operands, right operands, then the node's
// own operation, then the next node of the list, or a branch target) over a stack of 8-byte
// value slots. An evaluation context runs its list many times, so it has the list decoded
// once into a flat array of the same operations in the same order (see "The decoded form"
// below), which runs without the walk's recursion and per-node checks and falls back to the
// walk for what it does not decode.
//
// The walk re-enters itself whenever an operation reads or writes a plug or calls C code
// (a plug's expression, a node's evaluation, a C function evaluating script text), and the
// nested evaluation grows the same stack, whose array may then move. So positions in the
// stack are held as indices and slots are addressed afresh after every operation that may
// re-enter; `depth` is kept equal to the walk's top, so a nested evaluation starts above it.
//
// Operations with no C meaning are given a defined one (ZuiArith.h): no script expression
// traps or reads outside its values.
#include "ZuiExpr.h"

#include "ZuiArith.h"
#include "ZuiCCall.h"
#include "ZuiGrpNode.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiPlugType.h"
#include "ZuiScope.h"
#include "ZuiStack.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "ZuiUCode.h"
#include "ZuiValue.h"

#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

typedef ZuiExpr::Stack Stack;
typedef ZuiExpr::ZuiExContext Context;

const int firstSlots = 1024; // the first array: 8192 bytes
const int growSlots = 1024;
const int minFreeSlots = 32;
// The interpreter stops rather than run into the end of the stack in use; this much is kept
// free for the code it calls.
const size_t stackReserve = 256 * 1024;

enum State { Running = 0, Returned = 1, Failed = 2 };

void growStack(Stack* st, int top) {
    int capacity = st->capacity ? st->capacity : firstSlots;
    while (capacity - top < minFreeSlots) capacity += growSlots;
    if (capacity == st->capacity) return;
    void* slots = realloc(st->slots, size_t(capacity) * sizeof(ZuiValue));
    if (!slots) {
        ZuiSys::error("%Ememory allocation failed\n");
        ZuiSys::exit(1);
    }
    st->slots = static_cast<ZuiValue*>(slots);
    st->capacity = capacity;
}

// The lowest address that a walk may use on the stack in use: the thread's own, or the
// segment that a deep evaluation moved to.
const char* stackLimit() {
    return ZuiStack::limit(stackReserve);
}

// The state of the node being performed: the stack, the top index and where the walk goes
// on (the node's next, or a branch target).
struct Walk {
    Stack* st;
    Context& c;
    const char* limit; // of the thread's stack (stackLimit)
    int top;
    ZuiExpr* next;

    // The k-th slot from the top (0 is the top). Valid until the next operation that may
    // re-enter the interpreter.
    ZuiValue& at(int k) { return st->slots[top - 1 - k]; }
    void push(const ZuiValue& v) { st->slots[top++] = v; }
    void pushWord(int64_t v) { st->slots[top++].l = v; }
    void pushPtr(const void* p) { st->slots[top++].p = const_cast<void*>(p); }
    // Before an operation that may evaluate further code: the nested evaluation starts above
    // the slots still in use.
    void sync() { st->depth = top; }
};

void fail(Walk& w) {
    w.c.state = Failed;
}

void failNull(Walk& w, ZuiExpr* e) {
    ZuiSys::error("%LEreference through a null pointer\n", &e->src);
    fail(w);
}

ZuiSymbol* symbolOf(Walk& w, ZuiExpr* e) {
    if (!e->symbol) {
        ZuiSys::error("%LX%s has no symbol\n", &e->src, e->getUName().text());
        fail(w);
    }
    return e->symbol;
}

// Values by suffix. Integers come back sign-extended; integers and floats go into the slot
// with the whole slot defined.
int64_t readInt(const ZuiValue& v, int sfx) {
    switch (sfx) {
    case ZuiU::B:
        return v.b;
    case ZuiU::S:
        return v.s;
    case ZuiU::I:
        return v.i;
    default:
        return v.l;
    }
}

void setInt(ZuiValue& v, int sfx, int64_t x) {
    switch (sfx) {
    case ZuiU::B:
        v.l = int8_t(x);
        break;
    case ZuiU::S:
        v.l = int16_t(x);
        break;
    case ZuiU::I:
        v.l = int32_t(x);
        break;
    default:
        v.l = x;
        break;
    }
}

void setFloat(ZuiValue& v, float f) {
    v.bits = 0;
    v.f = f;
}

bool isIntSuffix(int sfx) {
    return sfx == ZuiU::B || sfx == ZuiU::S || sfx == ZuiU::I || sfx == ZuiU::L;
}

// Memory reads and writes of the suffix's width.
ZuiValue loadFrom(const void* p, int sfx) {
    ZuiValue v;
    v.bits = 0;
    switch (sfx) {
    case ZuiU::B: {
        int8_t x;
        memcpy(&x, p, 1);
        v.l = x;
        break;
    }
    case ZuiU::S: {
        int16_t x;
        memcpy(&x, p, 2);
        v.l = x;
        break;
    }
    case ZuiU::I: {
        int32_t x;
        memcpy(&x, p, 4);
        v.l = x;
        break;
    }
    case ZuiU::F:
        memcpy(&v.f, p, 4);
        break;
    default: // .l and .d
        memcpy(&v.l, p, 8);
        break;
    }
    return v;
}

void storeTo(void* p, const ZuiValue& v, int sfx) {
    switch (sfx) {
    case ZuiU::B:
        memcpy(p, &v.b, 1);
        break;
    case ZuiU::S:
        memcpy(p, &v.s, 2);
        break;
    case ZuiU::I:
    case ZuiU::F:
        memcpy(p, &v.i, 4);
        break;
    default:
        memcpy(p, &v.l, 8);
        break;
    }
}

// The value of the 1-byte, 2-byte, 4-byte or 8-byte symbol cell as the suffix reads it.
ZuiValue fromCell(const ZuiSymbol::Value& cell, int sfx) {
    ZuiValue v;
    switch (sfx) {
    case ZuiU::B:
        v.l = int8_t(cell.i);
        break;
    case ZuiU::S:
        v.l = int16_t(cell.i);
        break;
    case ZuiU::I:
        v.l = cell.i;
        break;
    case ZuiU::F:
        setFloat(v, cell.f);
        break;
    default:
        v.l = cell.l;
        break;
    }
    return v;
}

// The frame of a scope on this thread (see Frames) from the scope's frame word.
char* currentFrame(void* const* word);

// The address of a variable of a frame: its scope's current frame plus its offset. The
// symbol's cell holds the address of the scope's frame word.
char* frameAddress(Walk& w, ZuiExpr* e) {
    ZuiSymbol* s = symbolOf(w, e);
    if (!s) return nullptr;
    char* frame = s->value.ptr ? currentFrame(static_cast<void* const*>(s->value.ptr)) : nullptr;
    if (!frame) {
        ZuiSys::error("%LEvariable %s has no storage\n", &e->src, s->name.text());
        fail(w);
        return nullptr;
    }
    return frame + s->offset;
}

// Whether a type is float (looking through qualifiers and one plug level).
bool isSingle(const ZuiType& t) {
    ZuiType u = t.unQual();
    if (u.getId() == ZuiToken::Plug) u = u.getBase().unQual();
    return u.getId() == ZuiToken::Float;
}

// The plug type that the "plugType" field of an aggregate names, or null.
ZuiPlugType* plugTypeOf(const ZuiType& aggregate) {
    if (!aggregate.isAggregate()) return nullptr;
    static const ZuiToken field(ZuiToken::Identifier, ZuiSrc(), ZuiName("plugType"));
    ZuiSymbol* f = aggregate.findField(field, ZuiType::Silent, nullptr);
    return f ? static_cast<ZuiPlugType*>(f->value.ptr) : nullptr;
}

ZuiName nameOf(const char* text) {
    return text ? ZuiName::getString(text) : ZuiName::nullName;
}

// Texts of values, as they are spliced into script source (the text of a plug expression
// is built from them). Numbers read back as the same value: a negative one is put in
// parentheses, so that it cannot join the operator before it ("2-x" with x = -3 gives
// "2-(-3)"), and a floating value is written with "%f" when that reads back exactly, else
// with all the digits it needs. A text is put between double quotes with the escapes that
// the lexer decodes.
ZuiName signedText(const char* digits) {
    if (digits[0] != '-') return ZuiName::getString(digits);
    std::string s = "(";
    s += digits;
    s += ")";
    return ZuiName::getString(s.c_str());
}

ZuiName intText(int64_t v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    return signedText(buf);
}

ZuiName floatText(double v, bool single) {
    char buf[400];
    snprintf(buf, sizeof buf, "%f", v);
    bool exact = single ? strtof(buf, nullptr) == float(v) : strtod(buf, nullptr) == v;
    if (!exact) snprintf(buf, sizeof buf, single ? "%.9g" : "%.17g", v);
    return signedText(buf);
}

ZuiName quotedText(const char* text) {
    static const char hex[] = "0123456789abcdef";
    std::string s = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p;
         p++) {
        switch (*p) {
        case 7:
            s += "\\a";
            break;
        case 8:
            s += "\\b";
            break;
        case 12:
            s += "\\f";
            break;
        case 10:
            s += "\\n";
            break;
        case 13:
            s += "\\r";
            break;
        case 9:
            s += "\\t";
            break;
        case 11:
            s += "\\v";
            break;
        case '"':
        case '\\':
            s += '\\';
            s += char(*p);
            break;
        default:
            if (*p >= 0x20 && *p < 0x7f) {
                s += char(*p);
            } else {
                s += "\\x";
                s += hex[*p >> 4];
                s += hex[*p & 15];
            }
            break;
        }
    }
    s += '"';
    return ZuiName::getString(s.c_str());
}

int walkList(Stack* st, ZuiExpr* e, int top, Context& c, const char* limit);

// ---------------------------------------------------------------------------------------
// The operations, one function per line of ZuiUCode.def. Each is called with its operands
// on the stack and a suffix that the table accepts.

template <class IntOp, class FloatOp> void binary(Walk& w, int sfx, IntOp iop, FloatOp fop) {
    ZuiValue& a = w.at(1);
    const ZuiValue& b = w.at(0);
    switch (sfx) {
    case ZuiU::B:
    case ZuiU::S:
    case ZuiU::I:
        // char and short are computed as int and narrowed.
        setInt(a, sfx, iop(int32_t(readInt(a, sfx)), int32_t(readInt(b, sfx))));
        break;
    case ZuiU::L:
        a.l = iop(a.l, b.l);
        break;
    case ZuiU::F:
        setFloat(a, fop(a.f, b.f));
        break;
    case ZuiU::D:
        a.d = fop(a.d, b.d);
        break;
    }
    w.top--;
}

template <class IntOp> void bitwise(Walk& w, int sfx, IntOp iop) {
    binary(w, sfx, iop, [](auto x, auto) { return x; });
}

template <class Cmp> void compare(Walk& w, int sfx, Cmp cmp) {
    ZuiValue& a = w.at(1);
    const ZuiValue& b = w.at(0);
    bool r;
    switch (sfx) {
    case ZuiU::F:
        r = cmp(a.f, b.f);
        break;
    case ZuiU::D:
        r = cmp(a.d, b.d);
        break;
    default:
        r = cmp(readInt(a, sfx), readInt(b, sfx));
        break;
    }
    a.l = r ? 1 : 0;
    w.top--;
}

void op_Nop(Walk&, ZuiExpr*, int) {}

void op_Add(Walk& w, ZuiExpr*, int sfx) {
    if (sfx == ZuiU::N) {
        ZuiName sum = nameOf(w.at(1).n) + nameOf(w.at(0).n);
        w.at(1).n = sum.text();
        w.top--;
        return;
    }
    binary(
        w, sfx, [](auto x, auto y) { return ZuiArith::add(x, y); },
        [](auto x, auto y) { return x + y; });
}

void op_Sub(Walk& w, ZuiExpr*, int sfx) {
    binary(
        w, sfx, [](auto x, auto y) { return ZuiArith::sub(x, y); },
        [](auto x, auto y) { return x - y; });
}

void op_Mul(Walk& w, ZuiExpr*, int sfx) {
    binary(
        w, sfx, [](auto x, auto y) { return ZuiArith::mul(x, y); },
        [](auto x, auto y) { return x * y; });
}

void op_Div(Walk& w, ZuiExpr*, int sfx) {
    binary(
        w, sfx, [](auto x, auto y) { return ZuiArith::div(x, y); },
        [](auto x, auto y) { return ZuiArith::fdiv(x, y); });
}

void op_Mod(Walk& w, ZuiExpr*, int sfx) {
    binary(
        w, sfx, [](auto x, auto y) { return ZuiArith::mod(x, y); },
        [](auto x, auto y) { return ZuiArith::fmod(x, y); });
}

void op_Neg(Walk& w, ZuiExpr*, int sfx) {
    ZuiValue& a = w.at(0);
    switch (sfx) {
    case ZuiU::F:
        setFloat(a, -a.f);
        break;
    case ZuiU::D:
        a.d = -a.d;
        break;
    case ZuiU::L:
        a.l = ZuiArith::neg(a.l);
        break;
    default:
        setInt(a, sfx, ZuiArith::neg(int32_t(readInt(a, sfx))));
        break;
    }
}

void op_Ldi(Walk& w, ZuiExpr* e, int sfx) {
    if (ZuiSymbol* s = symbolOf(w, e)) w.push(fromCell(s->value, sfx));
}

void op_Ld(Walk& w, ZuiExpr* e, int sfx) {
    ZuiValue& a = w.at(0);
    if (!a.p) return failNull(w, e);
    a = loadFrom(a.p, sfx);
}

void op_Ldp(Walk& w, ZuiExpr* e, int sfx) {
    ZuiPlug* p = static_cast<ZuiPlug*>(w.at(0).p);
    if (!p) return failNull(w, e);
    // The plug stays counted while it is read: its expression runs above it.
    w.sync();
    ZuiValue v;
    v.bits = 0;
    bool timed = w.c.timeSet != 0;
    float t = w.c.timeValue;
    switch (sfx) {
    case ZuiU::I:
        v.l = timed ? p->asInt(t) : p->asInt();
        break;
    case ZuiU::F:
        setFloat(v, timed ? p->asFloat(t) : p->asFloat());
        break;
    case ZuiU::D:
        v.d = timed ? p->asDouble(t) : p->asDouble();
        break;
    case ZuiU::N:
        v.n = p->asString().text();
        break;
    case ZuiU::L:
        v.p = p->asPtr();
        break;
    }
    w.at(0) = v;
}

// A store of an assignment: to a node or plug variable, through its scope, which keeps the
// record of what its frame holds.
void storeToTarget(void* p, const ZuiValue& v, int sfx, const ZuiExpr* target) {
    if (target && (target->flags & ZuiExpr::ObjectStore) && target->symbol) {
        if (sfx == ZuiU::L) return ZuiScope::storeObject(target->symbol, p, v.p);
        ZuiScope::slotAddressTaken(target->symbol);
    }
    storeTo(p, v, sfx);
}

void op_Sto(Walk& w, ZuiExpr* e, int sfx) {
    void* p = w.at(1).p;
    if (!p) return failNull(w, e);
    storeToTarget(p, w.at(0), sfx, e->left);
    w.at(1) = loadFrom(p, sfx);
    w.top--;
}

void op_Stp(Walk& w, ZuiExpr* e, int sfx) {
    void* p = w.at(1).p;
    if (!p) return failNull(w, e);
    storeToTarget(p, w.at(0), sfx, e->left);
    w.top -= 2;
}

void op_Ssp(Walk& w, ZuiExpr* e, int sfx) {
    void* p = w.at(0).p;
    if (!p) return failNull(w, e);
    storeToTarget(p, w.at(1), sfx, e->left);
    w.top -= 2;
}

// Names the node that makes a plug after the variable the plug is assigned to: the plug's
// owner, or, for a plug that only passes an inner node's image on, the owner of the plug
// it feeds.
void nameNode(Walk& w, ZuiExpr* e, bool keep) {
    void* variable = w.at(1).p;
    ZuiValue plug = w.at(0);
    if (!variable) return failNull(w, e);
    ZuiValue none;
    none.bits = 0;
    storeToTarget(variable, none, ZuiU::L, e->left);
    w.sync();
    if (ZuiPlug* q = static_cast<ZuiPlug*>(plug.p)) {
        while (q->getFlag(ZuiPlug::ImageInput) && q->getOutput()) q = q->getOutput();
        ZuiNode* owner = q->getOwner();
        if (owner && e->left && e->left->symbol) owner->setName(e->left->symbol->name, 1);
    }
    storeToTarget(variable, plug, ZuiU::L, e->left);
    if (keep) {
        w.at(1).p = plug.p;
        w.top--;
    } else {
        w.top -= 2;
    }
}

void op_Spn(Walk& w, ZuiExpr* e, int) {
    nameNode(w, e, true);
}

void op_Sppn(Walk& w, ZuiExpr* e, int) {
    nameNode(w, e, false);
}

void op_Lda(Walk& w, ZuiExpr* e, int) {
    char* p = frameAddress(w, e);
    if (!p) return;
    if (!(e->flags & ZuiExpr::SlotChecked)) ZuiScope::slotAddressTaken(e->symbol);
    w.pushPtr(p);
}

void op_Ldsa(Walk& w, ZuiExpr* e, int) {
    if (ZuiSymbol* s = symbolOf(w, e)) w.pushPtr(&s->value);
}

// Conversions: the operation gives the target, the suffix the source.
void convert(Walk& w, int from, int to) {
    ZuiValue& v = w.at(0);
    if (isIntSuffix(from)) {
        int64_t x = readInt(v, from);
        if (isIntSuffix(to))
            setInt(v, to, x); // narrowing keeps the low bits, widening the sign
        else if (to == ZuiU::F)
            setFloat(v, float(x));
        else
            v.d = double(x);
        return;
    }
    double x = from == ZuiU::F ? double(v.f) : v.d;
    if (to == ZuiU::L)
        v.l = ZuiArith::toInt<int64_t>(x);
    else if (isIntSuffix(to))
        setInt(v, to, ZuiArith::toInt<int32_t>(x));
    else if (to == ZuiU::F)
        setFloat(v, float(x));
    else
        v.d = x;
}

void op_CvtB(Walk& w, ZuiExpr*, int sfx) {
    convert(w, sfx, ZuiU::B);
}
void op_CvtS(Walk& w, ZuiExpr*, int sfx) {
    convert(w, sfx, ZuiU::S);
}
void op_CvtI(Walk& w, ZuiExpr*, int sfx) {
    convert(w, sfx, ZuiU::I);
}
void op_CvtL(Walk& w, ZuiExpr*, int sfx) {
    convert(w, sfx, ZuiU::L);
}
void op_CvtF(Walk& w, ZuiExpr*, int sfx) {
    convert(w, sfx, ZuiU::F);
}
void op_CvtD(Walk& w, ZuiExpr*, int sfx) {
    convert(w, sfx, ZuiU::D);
}

void op_Eq(Walk& w, ZuiExpr*, int sfx) {
    compare(w, sfx, [](auto x, auto y) { return x == y; });
}
void op_Neq(Walk& w, ZuiExpr*, int sfx) {
    compare(w, sfx, [](auto x, auto y) { return x != y; });
}
void op_Lt(Walk& w, ZuiExpr*, int sfx) {
    compare(w, sfx, [](auto x, auto y) { return x < y; });
}
void op_Lte(Walk& w, ZuiExpr*, int sfx) {
    compare(w, sfx, [](auto x, auto y) { return x <= y; });
}
void op_Gt(Walk& w, ZuiExpr*, int sfx) {
    compare(w, sfx, [](auto x, auto y) { return x > y; });
}
void op_Gte(Walk& w, ZuiExpr*, int sfx) {
    compare(w, sfx, [](auto x, auto y) { return x >= y; });
}

void op_And(Walk& w, ZuiExpr*, int sfx) {
    bitwise(w, sfx, [](auto x, auto y) { return x & y; });
}
void op_Or(Walk& w, ZuiExpr*, int sfx) {
    bitwise(w, sfx, [](auto x, auto y) { return x | y; });
}
void op_Xor(Walk& w, ZuiExpr*, int sfx) {
    bitwise(w, sfx, [](auto x, auto y) { return x ^ y; });
}
void op_Lsl(Walk& w, ZuiExpr*, int sfx) {
    bitwise(w, sfx, [](auto x, auto y) { return ZuiArith::shl(x, y); });
}
void op_Lsr(Walk& w, ZuiExpr*, int sfx) {
    bitwise(w, sfx, [](auto x, auto y) { return ZuiArith::shr(x, y); });
}

void op_Bneg(Walk& w, ZuiExpr*, int sfx) {
    ZuiValue& a = w.at(0);
    setInt(a, sfx, ~readInt(a, sfx));
}

// Slots are whole words, so a pointer whose low half is zero still counts as set.
void op_Not(Walk& w, ZuiExpr*, int) {
    ZuiValue& a = w.at(0);
    a.l = a.bits == 0 ? 1 : 0;
}

// The target of a branch: the expression that the field named by the branch's symbol
// holds when the branch is taken (the generator links the fields after making branches).
bool jumpTo(Walk& w, ZuiExpr* e) {
    ZuiSymbol* s = symbolOf(w, e);
    if (!s) return false;
    ZuiExpr** field = static_cast<ZuiExpr**>(s->value.ptr);
    w.next = field ? *field : nullptr;
    return true;
}

// Whether the top value is zero: the bytes of the width; a float by its bit pattern (so a
// negative zero counts as set), a double by comparison.
bool isZero(const ZuiValue& v, int sfx) {
    switch (sfx) {
    case ZuiU::F:
        return (v.bits & 0xffffffffu) == 0;
    case ZuiU::D:
        return v.d == 0.0;
    default:
        return readInt(v, sfx) == 0;
    }
}

void op_Beq(Walk& w, ZuiExpr* e, int sfx) {
    bool zero = isZero(w.at(0), sfx);
    w.top--;
    if (zero) jumpTo(w, e);
}

void op_Bne(Walk& w, ZuiExpr* e, int sfx) {
    bool zero = isZero(w.at(0), sfx);
    w.top--;
    if (!zero) jumpTo(w, e);
}

void op_Bra(Walk& w, ZuiExpr*, int) {
    fail(w); // never reached: the table accepts no form of it
}

void op_Jmp(Walk& w, ZuiExpr* e, int) {
    jumpTo(w, e);
}

void op_Ret(Walk& w, ZuiExpr*, int) {
    w.c.state = Returned;
}

// A script function: the body of its definition runs on the same stack; a return ends the
// body only.
void op_Call(Walk& w, ZuiExpr* e, int) {
    ZuiExpr* def = static_cast<ZuiExpr*>(w.at(0).p);
    w.top--;
    if (!def) return failNull(w, e);
    w.top = walkList(w.st, def->right, w.top, w.c, w.limit);
    if (w.c.state == Returned) w.c.state = Running;
}

// The number of fixed arguments of the called function when it takes variable arguments
// (with counted arguments only the count, which comes first, is fixed), -1 otherwise.
int fixedArgs(const ZuiExpr* e) {
    const ZuiExpr* f = e->right;
    if (!f) return -1;
    ZuiType t = f->type.unQual();
    if (t.getId() == ZuiToken::Pointer) t = t.getBase().unQual();
    if (t.getId() != ZuiToken::Function && f->symbol) t = f->symbol->type.unQual();
    if (t.getId() != ZuiToken::Function) return -1;
    if (t.isCntArg()) return 1;
    if (t.isVarArg()) return t.getNbArg() + t.getNbImplicitArg();
    return -1;
}

void op_CCall(Walk& w, ZuiExpr* e, int sfx) {
    static const ZuiCCall::Result results[8] = {ZuiCCall::Void, ZuiCCall::Char,  ZuiCCall::Short,
                                                ZuiCCall::Int,  ZuiCCall::Float, ZuiCCall::Double,
                                                ZuiCCall::Void, ZuiCCall::Long};
    void* fn = w.at(0).p;
    const char* signature = w.at(1).n ? w.at(1).n : "";
    int n = int(strlen(signature));
    int args = w.top - 2 - n;
    if (args < 0) {
        ZuiSys::error("%LXcall signature \"%s\" without its arguments\n", &e->src, signature);
        return fail(w);
    }
    // The arguments stay counted during the call: evaluations that the function starts run
    // above them.
    w.sync();
    ZuiValue result;
    result.bits = 0;
    int rc = ZuiCCall::call(fn, &w.st->slots[args], signature, fixedArgs(e), results[sfx], &result);
    w.top = args;
    if (rc != 0) return fail(w);
    if (sfx != ZuiU::None) w.push(result);
}

// A node function: each call makes a node whose plugs are the function's parameters, runs
// the body, and answers the node's output.
void op_NCall(Walk& w, ZuiExpr* e, int) {
    ZuiExpr* def = static_cast<ZuiExpr*>(w.at(0).p);
    w.top--;
    if (!def) return failNull(w, e);
    w.sync();
    // D: the declared result's value type; R: what it points at.
    ZuiType D = def->left ? def->left->type.deref() : ZuiType::null;
    ZuiType R = D.deref();
    ZuiNode* node = nullptr;
    if (ZuiPlugType* pt = plugTypeOf(R)) node = pt->createNode();
    ZuiGrpNode* group = dynamic_cast<ZuiGrpNode*>(node);
    if (!node) {
        group = new ZuiGrpNode;
        node = group;
        node->addPlug(ZuiName("nodeOut"), D.unQual().getId(), ZuiPlug::Output);
    }
    if (group) group->setClassName(def->text);
    node->setParent(ZuiNode::getRoot());

    // The parameters, bound at the head of the body by assignments without a value.
    int params = 0;
    ZuiExpr* body = def->right;
    for (ZuiExpr* a = body ? body->right : nullptr; a; a = a->next) {
        if (a->id != ZuiToken::Assign || a->right) {
            if (ZuiPlug* text = node->getPlug("nodeBody")) text->set(a->text);
            break;
        }
        params++;
        ZuiExpr* decl = a->left;
        if (!decl) continue;
        ZuiName name = decl->symbol ? decl->symbol->name : decl->text;
        ZuiType pt = decl->type.deref();
        ZuiPlug* plug = nullptr;
        if (pt.isAddr()) {
            if (ZuiPlugType* kind = plugTypeOf(pt.deref())) plug = kind->createPlug(name);
            if (!plug && pt.isString()) {
                plug = new ZuiPlug(name, ZuiPlug::StringType, ZuiPlug::Input);
                plug->setFlag(ZuiPlug::Global, 1);
            }
            if (!plug) plug = new ZuiPlug(name, ZuiPlug::PointerType, ZuiPlug::Input);
        } else {
            ZuiId id = pt.unQual().getId();
            ZuiId type = id == ZuiToken::Float    ? ZuiPlug::FloatType
                         : id == ZuiToken::Double ? ZuiPlug::DoubleType
                                                  : ZuiPlug::IntType;
            plug = new ZuiPlug(name, type, ZuiPlug::Input);
        }
        node->addPlug(plug);
        if (decl->symbol) decl->symbol->value.ptr = plug;
    }

    // The body takes its arguments off the stack; whatever else it leaves is dropped.
    int base = w.top - params;
    w.top = walkList(w.st, body, w.top, w.c, w.limit);
    if (w.c.state == Returned) w.c.state = Running;
    if (w.c.state != Running) return;
    if (w.top > base) w.top = base;
    w.pushPtr(node->getOutput());
}

void op_Pop(Walk& w, ZuiExpr*, int) {
    w.top--;
}

void op_Dup(Walk& w, ZuiExpr*, int) {
    ZuiValue v = w.at(0);
    w.push(v);
}

// Sets the plug below the value to it; the plug stays when keep is set.
void setPlug(Walk& w, ZuiExpr* e, int sfx, bool keep) {
    ZuiPlug* p = static_cast<ZuiPlug*>(w.at(1).p);
    ZuiValue v = w.at(0);
    if (!p) return failNull(w, e);
    w.top -= keep ? 1 : 2;
    w.sync();
    switch (sfx) {
    case ZuiU::I:
        p->set(int(v.i));
        break;
    case ZuiU::L:
        p->set(v.p);
        break;
    case ZuiU::F:
        p->set(v.f);
        break;
    case ZuiU::D:
        p->set(v.d);
        break;
    case ZuiU::N:
        p->set(nameOf(v.n));
        break;
    }
}

void op_Pst(Walk& w, ZuiExpr* e, int sfx) {
    setPlug(w, e, sfx, true);
}

void op_Psp(Walk& w, ZuiExpr* e, int sfx) {
    setPlug(w, e, sfx, false);
}

// Post-increment and post-decrement of the value at an address; without a suffix, a
// pointer stepped by the value on top.
void step(Walk& w, ZuiExpr* e, int sfx, int delta) {
    if (sfx == ZuiU::None) {
        int64_t by = w.at(0).l;
        void* p = w.at(1).p;
        if (!p) return failNull(w, e);
        ZuiValue old = loadFrom(p, ZuiU::L);
        ZuiValue now;
        now.l = ZuiArith::add(old.l, by);
        storeTo(p, now, ZuiU::L);
        w.at(1) = old;
        w.top--;
        return;
    }
    void* p = w.at(0).p;
    if (!p) return failNull(w, e);
    ZuiValue old = loadFrom(p, sfx);
    ZuiValue now;
    switch (sfx) {
    case ZuiU::F:
        setFloat(now, old.f + float(delta));
        break;
    case ZuiU::D:
        now.d = old.d + delta;
        break;
    case ZuiU::L:
        now.l = ZuiArith::add(old.l, int64_t(delta));
        break;
    default:
        setInt(now, sfx, ZuiArith::add(int32_t(old.l), int32_t(delta)));
        break;
    }
    storeTo(p, now, sfx);
    w.at(0) = old;
}

void op_Inc(Walk& w, ZuiExpr* e, int sfx) {
    step(w, e, sfx, 1);
}

void op_Dec(Walk& w, ZuiExpr* e, int sfx) {
    step(w, e, sfx, -1);
}

// Connections: cnct gives the lower plug the upper one as its input, pscp the other way.
void connect(Walk& w, ZuiExpr* e, bool lowerTakes) {
    ZuiPlug* lower = static_cast<ZuiPlug*>(w.at(1).p);
    ZuiPlug* upper = static_cast<ZuiPlug*>(w.at(0).p);
    w.top -= 2;
    if (!lower || !upper) return failNull(w, e);
    w.sync();
    if (lowerTakes)
        lower->connect(upper);
    else
        upper->connect(lower);
}

void op_Cnct(Walk& w, ZuiExpr* e, int) {
    connect(w, e, true);
}

void op_Pscp(Walk& w, ZuiExpr* e, int) {
    connect(w, e, false);
}

void op_Pssp(Walk& w, ZuiExpr* e, int) {
    ZuiPlug* p = static_cast<ZuiPlug*>(w.at(0).p);
    const char* text = w.at(1).n;
    w.top -= 2;
    if (!p) return failNull(w, e);
    w.sync();
    p->set(nameOf(text));
}

// A curve key in the node's frame temporary: frame, then value, or frame and the first
// elements of a float array (value and tangents).
void op_Mk(Walk& w, ZuiExpr* e, int) {
    char* temp = frameAddress(w, e);
    if (!temp) return;
    unsigned n = e->type.getSize() / 4;
    float frame = w.at(0).f;
    float* key = reinterpret_cast<float*>(temp);
    if (n > 0) memcpy(key, &frame, 4);
    if (e->left && isSingle(e->left->type)) {
        if (n > 1) memcpy(key + 1, &w.at(1).f, 4);
    } else if (n > 1) {
        const void* values = w.at(1).p;
        if (!values) return failNull(w, e);
        memcpy(key + 1, values, (n - 1) * 4);
    }
    w.at(1).p = temp;
    w.top--;
}

// A float array in the node's frame temporary from the n values on top, the last on top.
void op_Mka(Walk& w, ZuiExpr* e, int) {
    char* temp = frameAddress(w, e);
    if (!temp) return;
    int n = int(e->type.getSize() / 4);
    if (n > w.top) n = w.top;
    for (int k = 0; k < n; k++) memcpy(temp + 4 * (n - 1 - k), &w.at(k).f, 4);
    w.top -= n;
    w.pushPtr(temp);
}

void move(Walk& w, ZuiExpr* e, bool keep) {
    void* src = w.at(0).p;
    void* dst = w.at(1).p;
    if (!src || !dst) return failNull(w, e);
    memmove(dst, src, e->type.getSize());
    if (keep) {
        w.at(1).p = src;
        w.top--;
    } else {
        w.top -= 2;
    }
}

void op_Move(Walk& w, ZuiExpr* e, int) {
    move(w, e, true);
}

void op_Movep(Walk& w, ZuiExpr* e, int) {
    move(w, e, false);
}

void op_ToStr(Walk& w, ZuiExpr*, int sfx) {
    ZuiValue& v = w.at(0);
    ZuiName text;
    switch (sfx) {
    case ZuiU::F:
        text = floatText(v.f, true);
        break;
    case ZuiU::D:
        text = floatText(v.d, false);
        break;
    case ZuiU::N:
        text = quotedText(v.n);
        break;
    default:
        text = intText(readInt(v, sfx));
        break;
    }
    v.n = text.text();
}

// A plug declared among a creator's arguments: added to the node that made the plug below.
void op_Mkp(Walk& w, ZuiExpr* e, int) {
    ZuiPlug* p = static_cast<ZuiPlug*>(w.at(2).p);
    ZuiName name = nameOf(w.at(1).n);
    ZuiName value = nameOf(w.at(0).n);
    w.top -= 2;
    if (!p || !p->getOwner() || name.isNull()) return;
    w.sync();
    ZuiType t = e->left ? e->left->type : ZuiType::null;
    if (t.isPlug()) t = t.deref();
    ZuiId id = t.unQual().getId();
    ZuiId type = id == ZuiToken::Double  ? ZuiPlug::DoubleType
                 : id == ZuiToken::Float ? ZuiPlug::FloatType
                 : t.isString()          ? ZuiPlug::StringType
                                         : ZuiPlug::IntType;
    ZuiPlug* q = p->getOwner()->addPlug(name, type, ZuiPlug::Input);
    if (!q) return;
    q->setFlag(ZuiPlug::Declared, 1);
    if (!value.isNull() || type == ZuiPlug::StringType)
        q->set(value);
    else
        q->set(0);
}

// The time shift does its work while the node's operands are walked.
void op_At(Walk&, ZuiExpr*, int) {}

// What the interpreter makes of each code, looked up once when the library is loaded.
struct Checks {
    unsigned char of[ZuiU::maxCode + 1];
    Checks() {
        for (ZuiUCode c = 0; c <= ZuiU::maxCode; c++) of[c] = (unsigned char)ZuiU::check(c);
    }
} const checks;

void perform(Walk& w, ZuiExpr* e) {
    ZuiUCode code = e->ucode;
    switch (code >= 0 && code <= ZuiU::maxCode ? ZuiU::Check(checks.of[code]) : ZuiU::Unknown) {
    case ZuiU::Valid:
        break;
    case ZuiU::Illegal:
        ZuiSys::error("%LEillegal ucode (%d)\n", &e->src, code);
        return fail(w);
    case ZuiU::Unknown:
        ZuiSys::error("%LEunknown ucode (%d)\n", &e->src, code);
        return fail(w);
    }
    int sfx = ZuiU::suffixOf(code);
    switch (ZuiU::opOf(code)) {
#define ZU_UOP(number, op, name, valid, illegal)                                                   \
    case ZuiU::op:                                                                                 \
        op_##op(w, e, sfx);                                                                        \
        break;
#include "ZuiUCode.def"
    }
}

// The frames that a walk gave to the scopes of its nodes. A node that owns a scope with a
// frame gets a fresh zeroed frame the first time the walk reaches it; the frame serves the
// node and the rest of the list (a loop that comes back to the node keeps it) and is freed
// when the walk of the list ends. A new walk of the same node (a recursive call) gets a
// frame of its own.
//
// Such a frame belongs to the thread that runs the walk, never to the scope: workers that
// call the same script function at once (per-pixel expressions calling a function of the
// script) each have their own locals. The walks of a thread chain their frames, newest
// first, and a variable of a frame finds the newest frame of its scope on its own thread
// (keyed by the scope's frame word, which the variable's symbol holds), else the scope's
// own static frame.
class Frames {
public:
    Frames() = default;
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;
    ~Frames() {
        if (m_linked) t_newest = m_older;
        for (Entry& f : m_entries) free(f.frame);
    }
    void enter(ZuiExpr* e) {
        ZuiScope* s = e->scope;
        if (s->getFrameSize() <= 0 || (s->getFlags() & ZuiScope::StaticFrame)) return;
        for (const Entry& f : m_entries)
            if (f.node == e) return;
        void* frame = calloc(1, size_t(s->getFrameSize()));
        if (!frame) {
            ZuiSys::error("%Ememory allocation failed\n");
            ZuiSys::exit(1);
        }
        m_entries.push_back(Entry{e, s->getFrameWord(), frame});
        // Walks nest strictly, so the chain stays newest first: a walk links itself when it
        // makes its first frame, and unlinks when it ends, after every walk it started.
        if (!m_linked) {
            m_older = t_newest;
            t_newest = this;
            m_linked = true;
        }
    }
    // The frame that a variable's frame word stands for on this thread.
    static char* find(void* const* word) {
        for (const Frames* w = t_newest; w; w = w->m_older)
            for (size_t i = w->m_entries.size(); i-- > 0;)
                if (w->m_entries[i].word == word) return static_cast<char*>(w->m_entries[i].frame);
        return static_cast<char*>(*word);
    }

private:
    struct Entry {
        ZuiExpr* node;
        void* const* word; // the frame word of the node's scope
        void* frame;
    };
    std::vector<Entry> m_entries;
    const Frames* m_older = nullptr;
    bool m_linked = false;
    // The newest walk of this thread that made a frame.
    static thread_local const Frames* t_newest;
};

thread_local const Frames* Frames::t_newest = nullptr;

char* currentFrame(void* const* word) {
    return Frames::find(word);
}

int walkList(Stack* st, ZuiExpr* e, int top, Context& c, const char* limit) {
    if (limit) {
        if (static_cast<const char*>(__builtin_frame_address(0)) < limit) {
            if (e) ZuiSys::error("%LEexpression nested too deeply\n", &e->src);
            c.state = Failed;
            return top;
        }
    }
    Frames frames;
    while (e && c.state == Running) {
        st->depth = top;
        if (st->capacity - top < minFreeSlots) growStack(st, top);
        if (e->ucode < 0 || (e->flags & ZuiExpr::Skip)) {
            e = e->next;
            continue;
        }
        if (e->scope) frames.enter(e);
        if (e->left) {
            top = walkList(st, e->left, top, c, limit);
            if (c.state != Running) break;
        }
        if (e->ucode == ZuiU::code(ZuiU::At, ZuiU::None)) {
            // The time that the left operands computed applies while the right ones run.
            float t = st->slots[--top].f;
            int wasSet = c.timeSet;
            float was = c.timeValue;
            c.timeSet = 1;
            c.timeValue = t;
            if (e->right) top = walkList(st, e->right, top, c, limit);
            c.timeSet = wasSet;
            c.timeValue = was;
            if (c.state != Running) break;
            e = e->next;
            continue;
        }
        if (e->right) {
            top = walkList(st, e->right, top, c, limit);
            if (c.state != Running) break;
        }
        st->depth = top;
        Walk w{st, c, limit, top, e->next};
        perform(w, e);
        top = w.top;
        e = w.next;
    }
    st->depth = top;
    return top;
}

// ---------------------------------------------------------------------------------------
// The decoded form. A list that an evaluation context runs again and again is decoded once
// into a flat array of instructions in the walk's order (a node's left operands, its right
// operands, the node), each holding the handler of its operation for its suffix, so that
// running it costs one indirect call per operation: no recursion per operand list, no
// legality look-up and no suffix switch. A code that the interpreter does not perform
// decodes into an instruction that reports it when reached, as the walk does. Branch
// targets become instruction positions: a branch to a node of its list goes to the first
// instruction of that node's operands, a branch to the end of its list to the end of the
// list's instructions.
//
// What needs the walk's bookkeeping is not decoded: nodes owning a scope (their frames are
// the walk's), the time shift, branches whose target lies outside their list, and trees
// nested deeper than the decoder goes. Such a list is walked as a tree. Script functions,
// plug reads and C calls re-enter the interpreter as before: `depth` is synchronised by
// the operations that may start a nested evaluation, and the thread's stack is checked by
// the walk that the nested evaluation starts.

struct Ins;
typedef const Ins* (*Handler)(Walk& w, const Ins* i);

// What a C call is settled to at its first run: the signature it was settled for, its
// length and fixed-argument count, and a direct call for the commonest signatures.
struct CallSite {
    enum Stub { Generic, DoubleOfDouble, FloatOfFloat, DoubleOfDoubles, FloatOfFloats };
    const char* signature = nullptr;
    int length = 0;
    int nFixed = -1;
    Stub stub = Generic;
};

struct Ins {
    Handler run;
    ZuiExpr* e;
    union {
        ptrdiff_t jump; // a branch: the target's position relative to the branch
        CallSite* site; // a C call
    };
};

typedef void (*OpFn)(Walk&, ZuiExpr*, int);

// An operation with its suffix fixed, so that the suffix switches fold away.
template <OpFn F, int Sfx> const Ins* apply(Walk& w, const Ins* i) {
    F(w, i->e, Sfx);
    return i + 1;
}

template <OpFn F> Handler suffixed(int sfx) {
    static const Handler h[8] = {apply<F, 0>, apply<F, 1>, apply<F, 2>, apply<F, 3>,
                                 apply<F, 4>, apply<F, 5>, apply<F, 6>, apply<F, 7>};
    return h[sfx & 7];
}

// An illegal or unknown code: reported when reached.
const Ins* badCode(Walk& w, const Ins* i) {
    perform(w, i->e);
    return i + 1;
}

template <int Sfx> const Ins* branchIfZero(Walk& w, const Ins* i) {
    bool zero = isZero(w.at(0), Sfx);
    w.top--;
    return zero ? i + i->jump : i + 1;
}

template <int Sfx> const Ins* branchIfSet(Walk& w, const Ins* i) {
    bool zero = isZero(w.at(0), Sfx);
    w.top--;
    return zero ? i + 1 : i + i->jump;
}

const Ins* jump(Walk&, const Ins* i) {
    return i + i->jump;
}

template <template <int> class H> Handler suffixedT(int sfx) {
    static const Handler h[8] = {H<0>::run, H<1>::run, H<2>::run, H<3>::run,
                                 H<4>::run, H<5>::run, H<6>::run, H<7>::run};
    return h[sfx & 7];
}

template <int Sfx> struct Beq {
    static const Ins* run(Walk& w, const Ins* i) { return branchIfZero<Sfx>(w, i); }
};
template <int Sfx> struct Bne {
    static const Ins* run(Walk& w, const Ins* i) { return branchIfSet<Sfx>(w, i); }
};

void settle(CallSite& site, const char* signature, ZuiExpr* e, int sfx) {
    site.signature = signature;
    site.length = int(strlen(signature));
    site.nFixed = fixedArgs(e);
    site.stub = CallSite::Generic;
    if (site.nFixed >= 0) return;
    if (sfx == ZuiU::D) {
        if (strcmp(signature, "D") == 0) site.stub = CallSite::DoubleOfDouble;
        if (strcmp(signature, "DD") == 0) site.stub = CallSite::DoubleOfDoubles;
    } else if (sfx == ZuiU::F) {
        if (strcmp(signature, "F") == 0) site.stub = CallSite::FloatOfFloat;
        if (strcmp(signature, "FF") == 0) site.stub = CallSite::FloatOfFloats;
    }
}

// A C call: as op_CCall, with what depends only on the signature worked out at the first
// call. A call with another signature than the one settled, without its arguments or
// without a function goes the general way, which reports what is wrong.
template <int Sfx> struct CCall {
    static const Ins* run(Walk& w, const Ins* i) {
        static const ZuiCCall::Result results[8] = {
            ZuiCCall::Void,  ZuiCCall::Char,   ZuiCCall::Short, ZuiCCall::Int,
            ZuiCCall::Float, ZuiCCall::Double, ZuiCCall::Void,  ZuiCCall::Long};
        CallSite& site = *i->site;
        const char* signature = w.at(1).n ? w.at(1).n : "";
        if (signature != site.signature) {
            if (site.signature) {
                op_CCall(w, i->e, Sfx);
                return i + 1;
            }
            settle(site, signature, i->e, Sfx);
        }
        void* fn = w.at(0).p;
        int args = w.top - 2 - site.length;
        if (args < 0 || !fn) {
            op_CCall(w, i->e, Sfx);
            return i + 1;
        }
        // The arguments stay counted during the call: evaluations that the function starts
        // run above them.
        w.sync();
        const ZuiValue* a = &w.st->slots[args];
        ZuiValue result;
        result.bits = 0;
        switch (site.stub) {
        case CallSite::DoubleOfDouble:
            result.d = reinterpret_cast<double (*)(double)>(fn)(a[0].d);
            break;
        case CallSite::DoubleOfDoubles:
            result.d = reinterpret_cast<double (*)(double, double)>(fn)(a[1].d, a[0].d);
            break;
        case CallSite::FloatOfFloat:
            result.f = reinterpret_cast<float (*)(float)>(fn)(a[0].f);
            break;
        case CallSite::FloatOfFloats:
            result.f = reinterpret_cast<float (*)(float, float)>(fn)(a[1].f, a[0].f);
            break;
        case CallSite::Generic:
            if (ZuiCCall::call(fn, a, signature, site.nFixed, results[Sfx], &result) != 0) {
                w.top = args;
                fail(w);
                return i + 1;
            }
            break;
        }
        w.top = args;
        if (Sfx != ZuiU::None) w.push(result);
        return i + 1;
    }
};

// The handler of a valid code.
Handler handlerOf(ZuiUCode code) {
    int sfx = ZuiU::suffixOf(code);
    int op = ZuiU::opOf(code);
    if (op == ZuiU::Beq) return suffixedT<Beq>(sfx);
    if (op == ZuiU::Bne) return suffixedT<Bne>(sfx);
    if (op == ZuiU::Jmp) return jump;
    if (op == ZuiU::CCall) return suffixedT<CCall>(sfx);
    switch (op) {
#define ZU_UOP(number, op, name, valid, illegal)                                                   \
    case ZuiU::op:                                                                                 \
        return suffixed<op_##op>(sfx);
#include "ZuiUCode.def"
    }
    return badCode;
}

// How deep the decoder follows operand lists; a deeper tree is walked (and reported when too
// deep for the thread's stack, as before).
const int maxDecodeDepth = 200;

} // namespace

struct ZuiExpr::Decoded {
    ZuiExpr* list = nullptr;
    std::vector<Ins> code;
    std::vector<std::unique_ptr<CallSite>> sites;
};

namespace {

typedef ZuiExpr::Decoded Decoded;

bool isBranch(ZuiUCode code) {
    int op = ZuiU::opOf(code);
    return ZuiU::check(code) == ZuiU::Valid &&
           (op == ZuiU::Beq || op == ZuiU::Bne || op == ZuiU::Jmp);
}

// Appends the instructions of the list that starts at e; false when the list needs the walk.
bool decodeList(Decoded& d, ZuiExpr* list, int level) {
    if (level > maxDecodeDepth) return false;
    // Where each node of the list starts, and the branches to resolve once the list's end is
    // known.
    std::unordered_map<const ZuiExpr*, size_t> starts;
    std::vector<std::pair<size_t, ZuiExpr*>> branches;
    for (ZuiExpr* e = list; e; e = e->next) {
        if (!starts.emplace(e, d.code.size()).second) return false; // a list that loops
        if (e->ucode < 0 || (e->flags & ZuiExpr::Skip)) continue;
        if (e->scope || e->ucode == ZuiU::code(ZuiU::At, ZuiU::None)) return false;
        if (e->left && !decodeList(d, e->left, level + 1)) return false;
        if (e->right && !decodeList(d, e->right, level + 1)) return false;
        Ins ins;
        ins.e = e;
        ins.jump = 0;
        ins.run = ZuiU::check(e->ucode) == ZuiU::Valid ? handlerOf(e->ucode) : badCode;
        if (isBranch(e->ucode)) {
            // A branch goes to what its field holds; fields are linked by now.
            if (!e->symbol) return false;
            ZuiExpr** field = static_cast<ZuiExpr**>(e->symbol->value.ptr);
            branches.emplace_back(d.code.size(), field ? *field : nullptr);
        } else if (ZuiU::opOf(e->ucode) == ZuiU::CCall && ins.run != badCode) {
            d.sites.emplace_back(new CallSite);
            ins.site = d.sites.back().get();
        }
        d.code.push_back(ins);
    }
    size_t end = d.code.size();
    for (const auto& b : branches) {
        size_t to = end;
        if (b.second) {
            auto it = starts.find(b.second);
            if (it == starts.end()) return false;
            to = it->second;
        }
        d.code[b.first].jump = ptrdiff_t(to) - ptrdiff_t(b.first);
    }
    return true;
}

int runDecoded(const Decoded& d, Stack* st, int top, Context& c, const char* limit) {
    if (limit && static_cast<const char*>(__builtin_frame_address(0)) < limit) {
        ZuiSys::error("%LEexpression nested too deeply\n", &d.list->src);
        c.state = Failed;
        return top;
    }
    Walk w{st, c, limit, top, nullptr};
    const Ins* i = d.code.data();
    const Ins* end = i + d.code.size();
    while (i != end && c.state == Running) {
        if (st->capacity - w.top < minFreeSlots) growStack(st, w.top);
        i = i->run(w, i);
    }
    st->depth = w.top;
    return w.top;
}

} // namespace

ZuiExpr::Stack::~Stack() {
    free(slots);
}

namespace {

// Each thread's default stack, made at its first use, so that workers that evaluate without
// a stack of their own never share one. It is freed when its thread ends; an evaluation
// after that (while the process ends, plugs may still be evaluated) gets a new one, which
// is then kept.
thread_local ZuiExpr::Stack* t_defaultStack = nullptr;
thread_local bool t_threadEnding = false;
struct DefaultStackRelease {
    ~DefaultStackRelease() {
        t_threadEnding = true;
        delete t_defaultStack;
        t_defaultStack = nullptr;
    }
};
thread_local DefaultStackRelease t_defaultStackRelease;

} // namespace

ZuiExpr::Stack* ZuiExpr::getDefaultStack() {
    if (!t_defaultStack) {
        t_defaultStack = new Stack;
        // Using the releaser registers its destructor with the thread's exit.
        if (!t_threadEnding) (void)&t_defaultStackRelease;
    }
    return t_defaultStack;
}

int ZuiExpr::evalExpr(Stack* stack, int top, ZuiExContext& context) {
    return walkList(stack, this, top, context, stackLimit());
}

ZuiExpr::Decoded* ZuiExpr::decode() {
    Decoded* d = new Decoded;
    d->list = this;
    if (decodeList(*d, this, 0)) return d;
    delete d;
    return nullptr;
}

void ZuiExpr::release(Decoded* code) {
    delete code;
}

ZuiValue ZuiExpr::completeEval(Stack* stack, ZuiExContext& context) {
    return completeEval(stack, context, nullptr);
}

ZuiValue ZuiExpr::completeEval(Stack* stack, ZuiExContext& context, const Decoded* code) {
    if (!stack) stack = getDefaultStack();
    if (!stack->slots) growStack(stack, stack->depth);
    int entry = stack->depth;
    int top = code && code->list == this ? runDecoded(*code, stack, entry, context, stackLimit())
                                         : evalExpr(stack, entry, context);
    ZuiValue v;
    v.bits = 0;
    if (top > entry) v = stack->slots[entry];
    stack->depth = entry;
    return v;
}

ZuiValue ZuiExpr::eval(Stack* stack) {
    ZuiExContext context;
    return completeEval(stack, context);
}

ZuiValue ZuiExpr::eval(float time, Stack* stack) {
    ZuiExContext context;
    context.timeSet = 1;
    context.timeValue = time;
    return completeEval(stack, context);
}
