// Symbols: construction from a token, the object a symbol designates, list links, and
// destruction, which takes the symbol's members and expressions with it and marks for
// collection the type record it names.
#include "ZuiSymbol.h"

#include "ZuiExpr.h"
#include "ZuiScope.h"

#include <cstdlib>

ZUI_DEFINE_POOL(ZuiSymbol, 32, 1);
// Every variable of a script is a symbol: the 32-bit members pair up so that no 8-byte slot
// is half padding.
static_assert(sizeof(void*) != 8 || sizeof(ZuiSymbol) == 104, "a symbol fits 104 bytes");

ZuiSymbol::ZuiSymbol(const ZuiToken& token)
    : id(token.id), src(token.src), name(token.name), flags(0), offset(0), members(nullptr),
      prevLink(nullptr), next(nullptr), defaultValue(nullptr), scope(nullptr) {
    value.l = 0;
}

ZuiSymbol::~ZuiSymbol() {
    if (scope) scope->forget(this);
    // The members it holds (the fields of a struct or union tag, the arguments of a
    // function's symbol) go with it, each next link read before its symbol goes.
    ZuiSymbol* m = members;
    members = nullptr;
    while (m) {
        ZuiSymbol* n = m->next;
        m->prevLink = nullptr;
        m->next = nullptr;
        delete m;
        m = n;
    }
    ZuiType::symbolDestroyed(this, type);
    unlink();
    if (defaultValue) {
        defaultValue->unref();
        defaultValue = nullptr;
    }
    if ((flags & HasExpr) && value.expr) {
        value.expr->unref();
    } else if ((flags & HasStorage) && value.ptr) {
        free(value.ptr);
    }
    value.l = 0;
}

void ZuiSymbol::setExpr(ZuiExpr* e) {
    ZuiExpr* old = getExpr();
    value.l = 0;
    value.expr = e;
    if (e) {
        e->ref();
        flags |= HasExpr;
    } else {
        flags &= ~unsigned(HasExpr);
    }
    if (old) old->unref();
}

void* ZuiSymbol::getObject() const {
    if (!(flags & Stored)) return (flags & (Refers | Temporary)) ? value.ptr : nullptr;
    if (!value.ptr) return nullptr;
    if (flags & LaidOut) {
        char* frame = *static_cast<char**>(value.ptr);
        return frame ? *reinterpret_cast<void**>(frame + offset) : nullptr;
    }
    return *static_cast<void**>(value.ptr);
}

void ZuiSymbol::linkAt(ZuiSymbol** head) {
    unlink();
    next = *head;
    if (next) next->prevLink = &next;
    *head = this;
    prevLink = head;
}

void ZuiSymbol::unlink() {
    if (prevLink) *prevLink = next;
    if (next) next->prevLink = prevLink;
    prevLink = nullptr;
    next = nullptr;
}
