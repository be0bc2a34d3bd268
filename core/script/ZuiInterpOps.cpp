// The interpreter's operations on values, places and branches, one function per line of
// ZuiUCode.def (the calls and the plug and node operations are in ZuiInterpCalls.cpp), and
// the handlers of the decoded form, which fix each operation's suffix so that its switches
// fold away. Both dispatchers live here, beside the operations they inline.
#include "ZuiInterp.h"

#include "ZuiArith.h"
#include "ZuiFanOut.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiCCall.h"

#include <cstring>

namespace ZuiInterp {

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

namespace {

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
// it feeds. A marked plug that its stage reads twice (a mask whose mask image is its
// target's own result) feeds the stage through a fan-out, which is no node of the script:
// the stage goes on from the reader of the fan-out's first branch, as connecting finds it.
void nameNode(Walk& w, ZuiExpr* e, bool keep) {
    void* variable = w.at(1).p;
    ZuiValue plug = w.at(0);
    if (!variable) return failNull(w, e);
    ZuiValue none;
    none.bits = 0;
    storeToTarget(variable, none, ZuiU::L, e->left);
    w.sync();
    if (ZuiPlug* q = static_cast<ZuiPlug*>(plug.p)) {
        for (int step = 0; q->getFlag(ZuiPlug::ImageInput) && step < 64; step++) {
            ZuiPlug* reader = ZuiFanOut::firstReader(q);
            if (!reader) break;
            q = reader;
        }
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

void op_Pop(Walk& w, ZuiExpr*, int) {
    w.top--;
}

void op_Dup(Walk& w, ZuiExpr*, int) {
    ZuiValue v = w.at(0);
    w.push(v);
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

// The time shift does its work while the node's operands are walked.
void op_At(Walk&, ZuiExpr*, int) {}

} // namespace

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

namespace {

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

} // namespace

// An illegal or unknown code: reported when reached.
const Ins* badCode(Walk& w, const Ins* i) {
    perform(w, i->e);
    return i + 1;
}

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

} // namespace ZuiInterp
