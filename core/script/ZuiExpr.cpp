// Expression nodes: construction and the reference-counted lifetime of trees.
#include "ZuiExpr.h"

#include "ZuiScope.h"

ZUI_DEFINE_POOL(ZuiExpr, 128, 0);

ZuiExpr::ZuiExpr(const ZuiToken& token)
    : id(token.id), src(token.src), text(token.name), left(nullptr), right(nullptr), next(nullptr),
      symbol(nullptr), scope(nullptr), ucode(-1), genWord(0), uhead(this), flags(0) {}

ZuiExpr::~ZuiExpr() {
    // Iteratively, so that a long statement list does not recurse once per statement.
    while (ZuiExpr* n = next) {
        next = n->next;
        n->next = nullptr;
        n->unref();
    }
    if (right) right->unref();
    if (left) left->unref();
    if (scope && !(flags & KeepScope)) delete scope;
}

void ZuiExpr::unref() {
    unsigned refs = getRefs();
    if (refs == 0) {
        delete this;
        return;
    }
    flags = (flags & ~unsigned(RefMask)) | ((refs - 1) << RefShift);
}
