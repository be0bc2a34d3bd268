// The script compiler's part in plug expressions, installed into the plug layer when the
// library is loaded. A plug's expression text is compiled on first need in a scope of its
// own whose parent is the owner node's scope, so names find the node's plugs, its inner
// nodes and the enclosing groups; the plugs the expression reads become the plug's
// dependencies while its code is generated. The holder keeps the compiler (and with it the
// compiled tree) and the scope until the text changes or the plug takes a plain value; a
// text that failed keeps its compiler too, so its messages are not repeated.
#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiPlugType.h"
#include "ZuiScope.h"
#include "ZuiSys.h"

#include <unordered_set>

namespace {

typedef ZuiPlug::ZuiVPtr Holder;

// The compilers made here. The hooks may be replaced for a while (a test installs a compiler
// of its own) and put back while holders still carry what the other compiler made: only
// compilers of this set are run or deleted.
std::unordered_set<const ZuiCmplr*>& compilers() {
    static std::unordered_set<const ZuiCmplr*>* set = new std::unordered_set<const ZuiCmplr*>;
    return *set;
}

ZuiCmplr* compilerOf(const Holder* h) {
    ZuiCmplr* c = h->cmplr;
    return c && compilers().count(c) ? c : nullptr;
}

// The last statement of a compiled list.
ZuiExpr* lastStatement(ZuiCmplr* c) {
    ZuiExpr* e = c ? c->getStatements() : nullptr;
    return e ? e->getLast() : nullptr;
}

// Whether an expression whose last statement has the type may give the holder its value.
bool fits(const ZuiType& t, ZuiId holder, bool anyResult) {
    if (anyResult) return true;
    if (holder == ZuiPlug::StringType) return t.isString();
    if (holder == ZuiPlug::PointerType) return true;
    return t.isArithmetic();
}

int prepare(ZuiPlug* u, const ZuiName& source, const ZuiName& sourceName) {
    Holder* h = u->getVPtr();
    ZuiCmplr* c = new ZuiCmplr;
    compilers().insert(c);
    if (sourceName.isNull())
        c->setSource(source.text());
    else
        c->setSource(source, sourceName);
    ZuiNode* owner = u->getOwner();
    ZuiScope* scope =
        new ZuiScope(owner ? owner->getScope() : nullptr, u->getFlag(ZuiPlug::ScopeFlag) ? 1 : 0);
    // The holder owns the compiler and the scope from here on, whatever the outcome.
    if (h->cmplr) ZuiPlug::expressionHooks().release(h);
    h->cmplr = c;
    h->typeWord |= Holder::OwnsScope;
    // The scope goes with the compiler: parse keeps it as the compiler's scope.
    if (c->parse(scope, u) != 0) {
        return -1;
    }
    if (c->semantic() != 0) return c->getErrors() ? -1 : 0;
    ZuiExpr** last = nullptr;
    for (ZuiExpr** s = c->statementSlot(); *s; s = &(*s)->next) last = s;
    if (!last) return -1;
    ZuiId type = h->type();
    bool anyResult = u->getFlag(ZuiPlug::AnyResult) != 0;
    ZuiType result = (*last)->getType();
    if (!fits(result, type, anyResult)) {
        ZuiSys::error("%LEexpression doesn't evaluate to %s\n", &(*last)->src,
                      ZuiType::getSimpleTypeName(type, 1).text());
        return -1;
    }
    if (!anyResult && type != ZuiPlug::PointerType) {
        ZuiType wanted = ZuiType::getType(type);
        if (result != wanted) c->castto(last, wanted, 1);
    }
    if (c->getErrors()) return -1;
    return c->ucode() == 0 ? 0 : -1;
}

// The result of an evaluation as the holder keeps it.
void store(ZuiId type, const ZuiValue& v, Holder::Value* out) {
    out->bits = 0;
    switch (type) {
    case ZuiPlug::IntType:
        out->i = v.i;
        break;
    case ZuiPlug::FloatType:
        out->f = v.f;
        break;
    case ZuiPlug::DoubleType:
        out->d = v.d;
        break;
    case ZuiPlug::StringType:
        out->s = v.n;
        break;
    default:
        out->p = v.p;
        break;
    }
}

int run(ZuiPlug* u, bool timed, float frame, Holder::Value* out) {
    Holder* h = u->getVPtr();
    ZuiCmplr* c = compilerOf(h);
    if (!c || c->getErrors()) return -1;
    ZuiExpr* list = c->getStatements();
    if (!list) return -1;
    ZuiValue v = timed ? list->eval(frame, nullptr) : list->eval(nullptr);
    store(h->type(), v, out);
    return 0;
}

int evaluate(ZuiPlug* u, Holder::Value* out) {
    return run(u, false, 0.0f, out);
}

int evaluateAt(ZuiPlug* u, float frame, Holder::Value* out) {
    return run(u, true, frame, out);
}

void release(Holder* h) {
    ZuiCmplr* c = compilerOf(h);
    h->cmplr = nullptr;
    if (!c) return;
    compilers().erase(c);
    ZuiScope* scope = (h->typeWord & Holder::OwnsScope) ? c->getScope() : nullptr;
    h->typeWord &= uint16_t(~Holder::OwnsScope);
    // The tree goes before the scope whose symbols its nodes name.
    delete c;
    delete scope;
}

ZuiPlug::ResultKind resultKind(const ZuiPlug* u, const void** type) {
    ZuiExpr* last = lastStatement(compilerOf(u->getVPtr()));
    *type = last ? &last->type : nullptr;
    if (!last) return ZuiPlug::OtherResult;
    if (last->type.isPlug()) return ZuiPlug::PlugResult;
    if (last->type.isString()) return ZuiPlug::StringResult;
    return ZuiPlug::OtherResult;
}

struct Install {
    Install() {
        ZuiPlug::ZuiExprHooks& hooks = ZuiPlug::expressionHooks();
        hooks.prepare = prepare;
        hooks.evaluate = evaluate;
        hooks.release = release;
        hooks.resultKind = resultKind;
        hooks.evaluateAt = evaluateAt;
    }
} const install;

} // namespace
