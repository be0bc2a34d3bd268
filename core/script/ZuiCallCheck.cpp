// Calls in the semantic pass: the functions a script calls are exported C functions
// (declared by extern prototypes and bound to their address by name at the first call that
// is checked), or functions the script defined (whose body is checked at its first call).
// A call's arguments are checked against the function type: defaults fill the missing
// ones, the caller's variables are passed for implicit parameters, counted functions get
// the count, arguments for plug parameters become expression text, and declarations among
// a node creator's arguments become plugs added to the new node.
//
// What it hands on to the code generator: the call's argument list in the order the
// interpreter and the C-call bridge take it (the values for the parameters last first, then
// the implicit arguments, then the count), each converted to the type it is passed as; the
// callee's symbol with its address; and "mkp" nodes right after the call.
#include "ZuiCmplr.h"

#include "ZuiExpr.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <string>
#include <vector>

namespace {

using K = ZuiToken;

bool isLoneClosing(const ZuiExpr* e) {
    return e->id == K::RParen && !e->left && !e->right;
}

// A string literal holding a text.
ZuiExpr* stringLiteral(const ZuiName& text, const ZuiSrc& src) {
    ZuiName quoted = "\"" + ZuiLex::unprocessString(text) + "\"";
    return new ZuiExpr(ZuiToken(K::StringConst, src, quoted));
}

} // namespace

void ZuiCmplr::declareFunctions(ZuiExpr* decl) {
    for (ZuiExpr* d = decl->right; d; d = d->next) {
        ZuiExpr* r = d->right;
        if (!r || (r->id != K::LParen && r->id != K::LBrace)) continue;
        ZuiSymbol* s = m_scope->find(d->text, ZuiScope::Functions, 0, nullptr);
        if (!s) {
            // The return type: the type words with this declarator's marks.
            ZuiExpr* declarators = decl->right;
            ZuiExpr* after = d->next;
            decl->right = d;
            d->next = nullptr;
            ZuiType result = ZuiType::null;
            declareOp(decl, &result, 1, 0, 0);
            decl->right = declarators;
            d->next = after;
            if (result == ZuiType::null) continue;
            s = m_scope->install(zuiTokenOf(d), ZuiScope::Functions);
            s->value.ptr = nullptr;
            ZuiExpr* args = r->id == K::LParen ? r->right : r->left ? r->left->right : nullptr;
            s->type = buildFuncType(result, s, args);
            s->flags |= SymExternFunc;
        }
        d->symbol = s;
        d->type = s->type;
        decl->symbol = s;
        decl->type = s->type;
    }
}

void ZuiCmplr::callOp(ZuiExpr* e) {
    ZuiExpr* f = e->left;
    ZuiType function;
    if (f->id == K::Identifier && !(f->flags & ZuiExpr::TypeExpr)) {
        ZuiSymbol* s = m_scope->find(f->text, ZuiScope::Functions, 0, nullptr);
        if (!s) {
            located("%LEunknown function %s\n", f->src, f->text.text());
            return;
        }
        if (s->flags & SymExternFunc) {
            // Bound at the first call checked; one that cannot be bound is tried, and
            // reported, again at every call.
            if (!s->value.ptr) {
                const char* library = s->linkName.isNull() ? nullptr : s->linkName.text();
                s->value.ptr = ZuiSys::findSymbol(f->text.text(), library);
                if (!s->value.ptr)
                    located("%LEcouldn't link function %s\n", f->src, f->text.text());
            }
        } else {
            ZuiExpr* def = s->getExpr();
            ZuiExpr* body = def ? def->right : nullptr;
            if (!body || body->id != K::LBrace)
                located("%LEfunction %s declared but not defined\n", f->src, f->text.text());
            else
                checkBody(s, def);
        }
        f->symbol = s;
        f->type = s->type;
        function = s->type.unQual();
        if (function.getId() != K::Function) return;
    } else {
        semcheck(f);
        if (f->type == ZuiType::null) return;
        function = f->type.unQual();
        if (function.getId() != K::Function) {
            located("%LEillegal function call\n", e->src);
            return;
        }
    }
    e->type = function.getBase();
    callArguments(e, function, f->text);
}

void ZuiCmplr::checkBody(ZuiSymbol* function, ZuiExpr* def) {
    ZuiExpr* body = def->right;
    if (body->type != ZuiType::null) return;
    // The body is checked in its own context: its arguments' scope, no plug, no linkage.
    ZuiScope* scope = m_scope;
    ZuiExpr* current = m_currentFunction;
    ZuiPlug* plug = m_compiledPlug;
    const ZuiName linkName = m_linkName;
    const int target = m_inAssignTarget;
    const int depth = m_paramDepth;
    if (body->left && body->left->scope) m_scope = body->left->scope;
    m_currentFunction = def;
    m_compiledPlug = nullptr;
    m_linkName = ZuiName::nullName;
    m_inAssignTarget = 0;
    m_paramDepth = 0;

    // The body may come from another text, which counts its own messages.
    ZuiLex* other = body->src.file.isNull() ? nullptr : ZuiLex::find(body->src.file);
    if (other == this) other = nullptr;
    const unsigned errors = getErrors(), warnings = getWarnings();
    const unsigned otherErrors = other ? other->getErrors() : 0;
    const unsigned otherWarnings = other ? other->getWarnings() : 0;

    // A node function's statements are the text of the node it makes.
    const bool nodeFunction = function->type.getBase().isPlug();
    ZuiExpr* statements = nullptr;
    if (nodeFunction) {
        statements = body->right;
        body->right = nullptr;
    }
    semcheck(body);
    if (nodeFunction) body->right = statements;

    // A body that failed is not checked again: every later call in any text reports it
    // instead of generating and running the faulty body.
    if (!nodeFunction && (getErrors() != errors || (other && other->getErrors() != otherErrors)))
        function->flags |= SymCompiled | SymFailed;
    if (other) {
        const unsigned e = other->getErrors() - otherErrors,
                       w = other->getWarnings() - otherWarnings;
        if (getErrors() - errors < e) incError(e - (getErrors() - errors));
        if (getWarnings() - warnings < w) incWarning(w - (getWarnings() - warnings));
    }
    m_scope = scope;
    m_currentFunction = current;
    m_compiledPlug = plug;
    m_linkName = linkName;
    m_inAssignTarget = target;
    m_paramDepth = depth;
}

void ZuiCmplr::callArguments(ZuiExpr* e, const ZuiType& function, const ZuiName& name) {
    ZuiExpr* list = cExprToArgList(e->right);
    e->right = nullptr;

    // Declarations are taken out; the other arguments are counted.
    ZuiExpr* written = nullptr;
    ZuiExpr** writtenTail = &written;
    ZuiExpr* decls = nullptr;
    ZuiExpr** declTail = &decls;
    int n = 0;
    while (ZuiExpr* a = list) {
        list = a->next;
        a->next = nullptr;
        if (isLoneClosing(a)) {
            a->unref();
        } else if (a->flags & ZuiExpr::TypeExpr) {
            *declTail = a;
            declTail = &a->next;
        } else {
            *writtenTail = a;
            writtenTail = &a->next;
            n++;
        }
    }

    const int p = function.getNbArg();
    const int d = function.getNbDefaultArg();
    const int s = p > n ? p : n;
    bool countError = false;
    if (n < p - d) {
        located("%LEmissing argument for function %s\n", e->src, name.text());
        countError = true;
    } else if (n > p && !function.isVarArg() && !function.isCntArg()) {
        located("%LEtoo many arguments for function %s\n", e->src, name.text());
        countError = true;
    }

    ZuiExpr* args = written;
    if (!countError && p > 0) {
        // A plug expression that calls a function is run again at every evaluation.
        if (m_compiledPlug) m_compiledPlug->getVPtr()->mark(ZuiPlug::ZuiVPtr::NotConstant, true);
        ZuiSymbol* counted = function.isCntArg() ? function.getArg(p - 1) : nullptr;
        std::vector<ZuiExpr*> slots(size_t(s), nullptr);
        int j = 0;
        for (int i = 0; i < s; i++) {
            ZuiExpr*& slot = slots[size_t(s - 1 - i)];
            ZuiSymbol* param = function.getArg(i);
            if (param && param->defaultValue) {
                // No written argument reaches this one: a copy of its default.
                if (j > d - s + n - 1) slot = new ZuiExpr(*param->defaultValue, 0);
                j++;
            }
            if (!slot) {
                if (!written) break;
                slot = written;
                written = written->next;
                slot->next = nullptr;
            }
            if (!param && counted && counted->type.isPlug()) param = counted;

            const ZuiType pt = param ? param->type : ZuiType::null;
            if (param && pt.isPlug() && pt.unQual().getBase().unQual().getId() != K::Pointer) {
                substituteValues(slot, 0);
            } else if (param && pt.isPlug() && pt.isString()) {
                // A literal text, or an integer literal written with a leading 0 (the
                // literal 0 for a null text); anything else, other numbers included, is an
                // expression of the plug.
                if (slot->id == K::StringConst) {
                    semcheck(slot);
                } else if (slot->id == K::IntConst && slot->text.text()[0] == '0') {
                    semcheck(slot);
                    if (slot->symbol && slot->symbol->value.l == 0)
                        slot->type = ZuiType::getType(K::Char).ptrTo();
                    else
                        castto(&slot, pt.unQual().getBase(), 0);
                } else {
                    substituteValues(slot, 1);
                }
            } else {
                semcheck(slot);
                if (slot->type == ZuiType::null) continue;
                if (slot->type.unQual().getId() == K::Void || slot->id == K::LBrace) {
                    located("%LE argument has type void\n", slot->src);
                    continue;
                }
                ZuiType as;
                if (param)
                    as = pt.asArg(1);
                else if (counted)
                    as = counted->type.asArg(0);
                else
                    as = slot->type.asArg(0);
                castto(&slot, as, 0);
            }
        }
        args = nullptr;
        ZuiExpr** tail = &args;
        for (ZuiExpr* a : slots) {
            if (!a) continue;
            *tail = a;
            tail = &a->getLast()->next;
        }
        // Whatever a broken count left over is dropped.
        if (written) written->unref();
    }
    ZuiExpr** tail = &args;
    while (*tail) tail = &(*tail)->next;

    // The caller's variables for the implicit parameters.
    const int implicit = function.getNbImplicitArg();
    ZuiExpr* f = e->left;
    for (int k = 0; k < implicit; k++) {
        ZuiSymbol* param = function.getImplicitArg(k);
        ZuiSymbol* v = m_scope->find(param->name, ZuiScope::Variables, 0, m_compiledPlug);
        if (!v) {
            located("%LEcall to %s requires variable %s to be defined\n", f->src, name.text(),
                    param->name.text());
            continue;
        }
        v->flags |= SymUsed;
        ZuiExpr* a = new ZuiExpr(ZuiToken(K::Identifier, f->src, param->name));
        a->symbol = v;
        a->type = v->type;
        if (!v->type.isArray()) a->flags |= ZuiExpr::Addressable;
        castto(&a, param->type.asArg(1), 0);
        *tail = a;
        tail = &a->next;
    }
    if (function.isCntArg()) {
        ZuiExpr* count =
            new ZuiExpr(ZuiToken(K::IntConst, ZuiSrc(), ZuiName::getString(s + implicit)));
        semcheck(count);
        *tail = count;
    }
    e->right = args;
    if (decls) argumentDeclarations(e, decls);
}

void ZuiCmplr::argumentDeclarations(ZuiExpr* e, ZuiExpr* decls) {
    if (e->type.isPlug()) {
        // A node creator: each declaration adds a plug to the node it makes.
        for (ZuiExpr* decl = decls; decl; decl = decl->next) {
            ZuiType t = ZuiType::null;
            declareOp(decl, &t, 1, 0, 0);
            ZuiExpr* d = decl->right;
            if (t == ZuiType::null || !d) continue;
            ZuiExpr* value = nullptr;
            if (d->right && d->right->id == K::Assign && d->right->right) {
                value = d->right->right;
                d->right->right = nullptr;
                substituteValues(value, t.isString());
            } else {
                value = stringLiteral(ZuiName::getString("", 0), d->src);
                semcheck(value);
            }
            ZuiExpr* plugName = stringLiteral(d->text, d->src);
            semcheck(plugName);
            plugName->type = t;
            if (decl->left) decl->left->unref();
            decl->left = plugName;
            d->unref();
            decl->right = value;
            decl->type = e->type;
            decl->id = K::Mkp;
            decl->text = ZuiToken::getTokenName(K::Mkp);
            decl->flags &= ~unsigned(ZuiExpr::TypeExpr);
        }
    } else {
        ZuiSys::error("%LWvariable declaration in function call\n", &decls->src);
    }
    // They run after the call.
    decls->getLast()->next = e->next;
    e->next = decls;
}
