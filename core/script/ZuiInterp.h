// What the files of the interpreter share: the stack of value slots and the state of the
// operation being performed (Walk), values read and written by suffix, and the instruction
// of the decoded form. ZuiInterp.cpp walks trees and decodes lists, ZuiInterpOps.cpp holds
// the operations on values, places and branches with the handlers of the decoded form, and
// ZuiInterpCalls.cpp the calls, plug and node operations and the texts of values.
#ifndef ZUI_INTERP_H
#define ZUI_INTERP_H

#include "ZuiExpr.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "ZuiUCode.h"
#include "ZuiValue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZuiInterp {

typedef ZuiExpr::Stack Stack;
typedef ZuiExpr::ZuiExContext Context;

const int firstSlots = 1024; // the first array: 8192 bytes
const int growSlots = 1024;
const int minFreeSlots = 32;
// The interpreter stops rather than run into the end of the stack in use; this much is kept
// free for the code it calls.
const size_t stackReserve = 256 * 1024;

enum State { Running = 0, Returned = 1, Failed = 2 };

void growStack(Stack* st, int top);

// The lowest address that a walk may use on the stack in use: the thread's own, or the
// segment that a deep evaluation moved to.
const char* stackLimit();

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

inline void fail(Walk& w) {
    w.c.state = Failed;
}

inline void failNull(Walk& w, ZuiExpr* e) {
    ZuiSys::error("%LEreference through a null pointer\n", &e->src);
    fail(w);
}

inline ZuiSymbol* symbolOf(Walk& w, ZuiExpr* e) {
    if (!e->symbol) {
        ZuiSys::error("%LX%s has no symbol\n", &e->src, e->getUName().text());
        fail(w);
    }
    return e->symbol;
}

// Values by suffix. Integers come back sign-extended; integers and floats go into the slot
// with the whole slot defined.
inline int64_t readInt(const ZuiValue& v, int sfx) {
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

inline void setInt(ZuiValue& v, int sfx, int64_t x) {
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

inline void setFloat(ZuiValue& v, float f) {
    v.bits = 0;
    v.f = f;
}

inline bool isIntSuffix(int sfx) {
    return sfx == ZuiU::B || sfx == ZuiU::S || sfx == ZuiU::I || sfx == ZuiU::L;
}

// Memory reads and writes of the suffix's width.
inline ZuiValue loadFrom(const void* p, int sfx) {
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

inline void storeTo(void* p, const ZuiValue& v, int sfx) {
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
inline ZuiValue fromCell(const ZuiSymbol::Value& cell, int sfx) {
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

inline ZuiName nameOf(const char* text) {
    return text ? ZuiName::getString(text) : ZuiName::nullName;
}

// The frame of a scope on this thread (ZuiInterp.cpp) from the scope's frame word.
char* currentFrame(void* const* word);

// The address of a variable of a frame: its scope's current frame plus its offset. The
// symbol's cell holds the address of the scope's frame word.
char* frameAddress(Walk& w, ZuiExpr* e);

// Walks the list that starts at e, from the stack index top; answers the new top.
int walkList(Stack* st, ZuiExpr* e, int top, Context& c, const char* limit);

// Performs the node's operation, or reports a code that the interpreter does not perform.
void perform(Walk& w, ZuiExpr* e);

// The operations that call, make nodes and plugs, or give texts (ZuiInterpCalls.cpp).
void op_Call(Walk& w, ZuiExpr* e, int);
void op_CCall(Walk& w, ZuiExpr* e, int sfx);
void op_NCall(Walk& w, ZuiExpr* e, int);
void op_Pst(Walk& w, ZuiExpr* e, int sfx);
void op_Psp(Walk& w, ZuiExpr* e, int sfx);
void op_Cnct(Walk& w, ZuiExpr* e, int);
void op_Pscp(Walk& w, ZuiExpr* e, int);
void op_Pssp(Walk& w, ZuiExpr* e, int);
void op_Mk(Walk& w, ZuiExpr* e, int);
void op_Mka(Walk& w, ZuiExpr* e, int);
void op_Move(Walk& w, ZuiExpr* e, int);
void op_Movep(Walk& w, ZuiExpr* e, int);
void op_ToStr(Walk& w, ZuiExpr*, int sfx);
void op_Mkp(Walk& w, ZuiExpr* e, int);
// The number of fixed arguments of the called function when it takes variable arguments
// (with counted arguments only the count, which comes first, is fixed), -1 otherwise.
int fixedArgs(const ZuiExpr* e);

// The decoded form's instructions (see ZuiInterp.cpp).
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

// The handler of a valid code.
Handler handlerOf(ZuiUCode code);

// An illegal or unknown code: reported when reached.
const Ins* badCode(Walk& w, const Ins* i);

} // namespace ZuiInterp

#endif
