// What the three files of the code generator share: the suffixes of values, the tests on
// symbols and nodes, and the class that generates one node (ZuiCodegen.cpp drives it over a
// list and dispatches on the node; ZuiCodegenValues.cpp handles values, places, stores and
// calls; ZuiCodegenFlow.cpp lowers conditionals, loops and blocks into branches).
#ifndef ZUI_CODEGEN_H
#define ZUI_CODEGEN_H

#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiPlug.h"
#include "ZuiSymbol.h"
#include "ZuiUCode.h"

namespace ZuiCodegen {

typedef ZuiToken K;
namespace U = ZuiU;

// Symbol flags owned by the compiler, shared with the semantic pass: an outside C function;
// a script function compiled at its first call, and one whose compilation failed.
constexpr unsigned symbolExternFunc = 0x200;
constexpr unsigned symbolCompiled = ZuiCmplr::SymCompiled;
constexpr unsigned symbolFailed = ZuiCmplr::SymFailed;

// The mark of a node the driver has handled, so that a list spliced into another one is not
// generated twice.
constexpr int generated = 1;

// The suffix of a value as it is stored: a plug type is a plug handle.
inline int memSuffix(const ZuiType& t) {
    if (t.isPlug()) return U::L;
    return t.getSuffix();
}

// The suffix of a value as it is computed: a plug type gives its value's.
inline int valSuffix(const ZuiType& t) {
    return t.getSuffix();
}

inline bool isImmediate(const ZuiSymbol* s) {
    return s && (s->flags & ZuiSymbol::Refers);
}

// A symbol that stands for a plug: its value is the plug.
inline ZuiPlug* plugOf(const ZuiSymbol* s) {
    if (!s || !(s->flags & ZuiSymbol::Refers) || !s->type.isPlug()) return nullptr;
    if (s->flags & (ZuiSymbol::LaidOut | ZuiSymbol::HasExpr | ZuiSymbol::HasStorage))
        return nullptr;
    return static_cast<ZuiPlug*>(s->value.ptr);
}

// Whether a node's value in mode 0 is its address, or a plug handle, already: no load.
inline bool valueIsAddress(const ZuiExpr* e, const ZuiSymbol* s) {
    if (e->type.isPlug()) return isImmediate(s);
    return e->type.isArray() || e->type.isAggregate();
}

// Whether a node is a plug read: a "*" node without left operand over a plug.
inline bool isPlugRead(const ZuiExpr* e) {
    return e && e->id == K::Star && !e->left && e->right && e->right->type.isPlug();
}

inline bool isStatementMark(const ZuiExpr* e) {
    return e->id == K::RParen || e->id == K::Semicolon;
}

} // namespace ZuiCodegen

// One node's generation: the flags that decide whether a pop follows, and the branch
// context, which reaches only the short-circuit operators that are the condition itself.
class ZuiCmplr::CodeGen {
public:
    CodeGen(ZuiCmplr* c, ZuiExpr** slot, int mode, int discard)
        : c(c), slot(slot), mode(mode), discard(discard), savedFalse(c->m_falseTarget),
          savedTrue(c->m_trueTarget) {
        ZuiId id = (*slot)->id;
        if (id != ZuiToken::AndAnd && id != ZuiToken::OrOr)
            c->m_falseTarget = c->m_trueTarget = nullptr;
    }
    ~CodeGen() {
        c->m_falseTarget = savedFalse;
        c->m_trueTarget = savedTrue;
    }

    void run();

private:
    ZuiExpr* node() const { return *slot; }
    // Generation of an operand list through the driver (0 keeps the last value).
    int gen(ZuiExpr** list, int m, int popMode = 0) {
        return list && *list ? c->ucode(list, m, popMode) : -1;
    }
    // Splices the node out: its operand list (in field) takes its place.
    void splice(ZuiExpr* ZuiExpr::*field);
    // Wraps the node in a load of its type.
    void wrapLoad(const ZuiSrc& src = ZuiSrc());
    // A new integer constant node of type int.
    ZuiExpr* intConst(long long v);
    void unsupported(const char* what = nullptr);

    void constant();
    void identifier(ZuiSymbol* s);
    void dereference();
    void binary();
    void increment();
    void member();
    void index();
    void conversion();
    void assignment();
    void markStoreTarget(ZuiExpr* target);
    void connection();
    void call();
    void shortCircuit();
    static int conditionSuffix(const ZuiExpr* list);
    ZuiExpr* condition(ZuiExpr** list, ZuiExpr** onTrue, ZuiExpr** onFalse);
    void conditional();
    void ifThen();
    // Where a loop tests its condition: before the body; after it, entering at the body
    // (do) or at the test (while).
    enum class LoopTest { AtTop, AtBottom, EnterAtBottom };
    void loop(ZuiExpr* init, ZuiExpr* cond, ZuiExpr* body, ZuiExpr* step, LoopTest test);
    void forLoop();
    void whileLoop();
    void doLoop();
    void block();
    void inlineBlock();

    ZuiCmplr* c;
    ZuiExpr** slot;
    int mode;
    int discard;
    bool popNeeded = false;
    bool effectSeen = false;
    ZuiExpr** savedFalse;
    ZuiExpr** savedTrue;
};

#endif
