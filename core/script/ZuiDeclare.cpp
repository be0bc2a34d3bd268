// Declarations of the script language: the base type named by a chain of type words
// (gettype), and declareOp, which applies a declaration wherever the parser met it: it gives
// back the declared type (casts, return and argument types), declares variables, declares
// typedef names, or adds the fields of a struct or union being defined. Function
// definitions are installed here too (deffunc, buildFuncType), as the parser reads them.
//
// What it hands on: declarators typed, with their symbols (the scope's variable, the
// aggregate's field); initial values checked and converted to the declared type, or turned
// into expression text for plug variables; function symbols whose type holds the argument
// list, defaults and implicit arguments that calls are checked against (ZuiCallCheck.cpp).
#include "ZuiCmplr.h"

#include "ZuiExpr.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <vector>

namespace {

using K = ZuiToken;

bool isBaseWord(ZuiId id) {
    switch (id) {
    case K::Void:
    case K::Char:
    case K::UChar:
    case K::UShort:
    case K::Int:
    case K::UInt:
    case K::ULong:
    case K::Float:
    case K::Double:
    case K::LongDouble:
        return true;
    default:
        return false;
    }
}

// The value of an array size that is an integer constant, or minus one; false for any other
// expression.
bool constantSize(const ZuiExpr* e, int64_t* value) {
    bool negative = false;
    if (e->id == K::Minus && !e->left && e->right) {
        negative = true;
        e = e->right;
    }
    if (e->id != K::IntConst || !e->symbol) return false;
    int64_t v = e->symbol->value.l;
    *value = negative ? -v : v;
    return true;
}

} // namespace

ZuiType ZuiCmplr::gettype(const ZuiExpr* chain) {
    ZuiType base = ZuiType::getType(K::Int);
    bool baseGiven = false;
    const ZuiExpr* size = nullptr;
    const ZuiExpr* sign = nullptr;
    ZuiId qualifier = 0;
    int pointers = 0;
    const ZuiExpr* curve = nullptr;

    auto setBase = [&](const ZuiExpr* word, const ZuiType& t) {
        if (baseGiven) {
            located("%LEtype already specified\n", word->src);
            return;
        }
        baseGiven = true;
        base = t;
    };
    // A struct or union type named by a tag, or null with the fault reported.
    auto tagged = [&](const ZuiExpr* name, ZuiId kind) -> const ZuiType* {
        const ZuiType* t = m_scope->findType(name->text);
        if (!t) {
            located("%LEunknown type %s\n", name->src, name->text.text());
            return nullptr;
        }
        if (kind == K::Struct && !t->isStruct()) {
            located("%LEtype %s is not a structure\n", name->src, name->text.text());
            return nullptr;
        }
        if (kind == K::Union && !t->isUnion()) {
            located("%LEtype %s is not an union\n", name->src, name->text.text());
            return nullptr;
        }
        return t;
    };

    for (const ZuiExpr* w = chain; w; w = w->left) {
        if (isBaseWord(w->id)) {
            setBase(w, ZuiType::getType(w->id));
            continue;
        }
        switch (w->id) {
        case K::Identifier: {
            const ZuiExpr* keyword = w->left;
            if (keyword && (keyword->id == K::Struct || keyword->id == K::Union)) {
                if (const ZuiType* t = tagged(w, keyword->id)) setBase(w, *t);
                w = keyword; // consumed
                break;
            }
            const ZuiType* t = m_scope->findType(w->text);
            if (t)
                setBase(w, *t);
            else
                located("%LEunknown type %s\n", w->src, w->text.text());
            break;
        }
        case K::Struct:
        case K::Union: {
            // The head of a definition: the tag follows.
            const ZuiExpr* tag = w->left;
            if (!tag || tag->id != K::Identifier) break; // the parser reported it
            if (const ZuiType* t = tagged(tag, w->id)) setBase(tag, *t);
            w = tag;
            break;
        }
        case K::Short:
        case K::Long:
            if (size)
                located("%LEsize already specified\n", w->src);
            else
                size = w;
            break;
        case K::Signed:
        case K::Unsigned:
            if (sign)
                located("%LEsign already specified\n", w->src);
            else
                sign = w;
            break;
        case K::Const:
        case K::Volatile:
            if (qualifier == w->id || qualifier == K::ConstVolatile)
                ZuiSys::error("%LWredundant qualifier %k ignored\n", &w->src, w->id);
            else
                qualifier = qualifier ? ZuiId(K::ConstVolatile) : w->id;
            break;
        case K::Implicit:
            qualifier = K::Implicit;
            break;
        case K::Curve:
            curve = w;
            break;
        case K::Star:
            pointers++;
            break;
        default:
            located("%LIunexpected token in type declaration\n", w->src);
            break;
        }
    }

    if (size) {
        const bool isUnsigned = sign && sign->id == K::Unsigned;
        if (base.getId() != K::Int)
            located("%LEillegal use of %k\n", size->src, size->id);
        else if (size->id == K::Short)
            base = ZuiType::getType(isUnsigned ? K::UShort : K::Short);
        else
            base = ZuiType::getType(isUnsigned ? K::ULong : K::Long);
    } else if (sign) {
        if (!base.isInt())
            located("%LEillegal use of %k\n", sign->src, sign->id);
        else if (sign->id == K::Unsigned)
            base = base.unSign();
    }
    for (int i = 0; i < pointers; i++) base = base.ptrTo();
    if (qualifier) base = base.qualify(qualifier);
    if (curve) {
        if (base.isNumeric() || (base.isPtr() && base.isString())) {
            if (!baseGiven && !size && !sign) base = ZuiType::getType(K::Float);
            base = base.plugOf();
        } else {
            located("%LEinvalid base type for a curve\n", curve->src);
        }
    }
    return base;
}

void ZuiCmplr::declareOp(ZuiExpr* decl, ZuiType* out, int typeOnly, int typedefs, int plugs) {
    if (!decl) return;
    const ZuiType base = gettype(decl);
    if (base == ZuiType::null || !decl->right) {
        if (out && typeOnly) *out = base;
        return;
    }
    ZuiExpr* last = nullptr;
    ZuiExpr* valued = nullptr; // the last variable given an initial value
    for (ZuiExpr* d = decl->right; d; d = d->next) {
        last = d;
        // The marks: the qualifiers and "*" written before the name apply first, in the
        // order read; then the dimensions, the last written first, so that int *a[3] is an
        // array of pointers and int b[2][3] an array of two arrays of three.
        ZuiType t = base;
        std::vector<ZuiExpr*> dimensions;
        for (ZuiExpr* m = d->left; m; m = m->left) {
            switch (m->id) {
            case K::Const:
            case K::Volatile:
            case K::Implicit:
                t = t.qualify(m->id);
                break;
            case K::Star:
                t = t.ptrTo();
                break;
            case K::LBracket:
                dimensions.push_back(m);
                break;
            default:
                located("%LIunknown postfix in variable declaration\n", m->src);
                break;
            }
        }
        for (ZuiExpr* m : dimensions) {
            unsigned count = 0;
            if (ZuiExpr* sizeExpr = m->right) {
                const unsigned errors = getErrors();
                semantic(sizeExpr);
                ZuiExpr* value = sizeExpr->getLast();
                int64_t v = 0;
                if (getErrors() != errors || value->type == ZuiType::null) {
                    // reported already: the size is unknown
                } else if (!value->type.isInt()) {
                    located("%LEarray size cannot be of type %t\n", value->src, &value->type);
                } else if (constantSize(value, &v)) {
                    if (v < 1)
                        located("%LEarray size must be positive\n", sizeExpr->src);
                    else
                        count = unsigned(v);
                } else {
                    located("%LEconstant required for array size\n", value->src);
                }
            }
            t = t.arrayOf(count);
        }
        if (plugs && t != ZuiType::null && !t.isPlug()) t = t.plugOf();

        if (out && typeOnly) {
            *out = t;
            continue;
        }
        if (typedefs) {
            if (t == ZuiType::null) continue;
            const ZuiType* old = m_scope->findType(d->text);
            if (old && *old != t)
                located("%LEredefinition of type %s\n", d->src, d->text.text());
            else if (!old)
                m_scope->defType(d->text, t);
            d->type = t;
            continue;
        }
        if (out) {
            // A member of the aggregate being defined.
            if (ZuiSymbol* f = out->addField(zuiTokenOf(d), t)) {
                d->symbol = f;
                d->type = f->type;
                d->flags |= ZuiExpr::Addressable;
            }
            continue;
        }

        // A variable.
        if (ZuiSymbol* old = m_scope->find(d->text, ZuiScope::Variables, 1, m_compiledPlug)) {
            located("%LE%s already defined\n", d->src, d->text.text());
            d->symbol = old;
            d->type = old->type;
            d->flags |= ZuiExpr::Addressable;
            continue;
        }
        ZuiSymbol* s;
        if (m_paramDepth && t.isPlug()) {
            // An argument standing for a plug: no script variable plug is made for it.
            s = m_scope->defVar(zuiTokenOf(d), t.deref());
            s->type = t;
        } else {
            s = m_scope->defVar(zuiTokenOf(d), t);
        }
        s->linkName = m_linkName;
        if (!t.isArray()) d->flags |= ZuiExpr::Addressable;
        if (!m_linkName.isNull()) {
            s->flags &= ~unsigned(ZuiSymbol::PlainVar);
            s->flags |= SymUsed;
        }
        d->symbol = s;
        d->type = s->type;

        ZuiExpr* init = d->right && d->right->id == K::Assign ? d->right : nullptr;
        if (!init || !init->right) {
            const ZuiId q = t.getId();
            if (!m_paramDepth && (q == K::Const || q == K::ConstVolatile))
                located("%LEconst value is not initialized\n", d->src);
            continue;
        }
        if (!m_paramDepth) {
            if (t.isPlug() && (t.isNumeric() || t.isString())) {
                substituteValues(init->right, t.isString());
            } else {
                semantic(init->right);
                if (init->right->type != ZuiType::null)
                    castto(&init->right, t, init->right->id == K::RParen);
            }
        }
        s->flags &= ~unsigned(ZuiSymbol::PlainVar);
        valued = d;
    }
    // A declaration of variables has the value of its last initial value (the declarators'
    // assignments replace it, ZuiSimplify.cpp); with none it leaves no value behind, so it is
    // of type void: an operand, an assigned value or a result that is such a declaration is
    // refused as having no value rather than read from below the evaluation stack.
    const bool variables = !typedefs && !out && !m_paramDepth;
    ZuiExpr* from = variables ? valued : last;
    if (!typeOnly && variables && !valued) {
        decl->type = ZuiType::getType(K::Void);
        decl->flags &= ~unsigned(ZuiExpr::Addressable);
    } else if (!typeOnly && from && from->type != ZuiType::null) {
        // As an operand a declaration of variables gives the value it stores, not a variable:
        // its code leaves that value where a target's address would be read, so it is no
        // target of an assignment ("short v = 2 = 3") nor of "&".
        decl->type = from->type;
        decl->flags = (decl->flags & ~unsigned(ZuiExpr::Addressable)) |
                      (variables ? 0u : from->flags & ZuiExpr::Addressable);
    }
}

void ZuiCmplr::deffunc(ZuiScope* scope, ZuiExpr* function) {
    ZuiExpr* body = function->right;
    ZuiExpr* args = body ? body->left : nullptr;
    if (!args) return;
    const unsigned errors = getErrors();
    ZuiScope* outer = m_scope;
    m_scope = scope;

    // The result: the marks before the name, in the order read, over the type chain at
    // their end. The head of the chain is typed with it.
    ZuiType result = ZuiType::null;
    std::vector<ZuiExpr*> marks;
    ZuiExpr* words = function->left;
    while (words && !(words->flags & ZuiExpr::TypeExpr)) {
        marks.push_back(words);
        words = words->left;
    }
    if (words) {
        result = gettype(words);
        words->type = result;
        for (ZuiExpr* m : marks) {
            if (m->id == K::Star)
                result = result.ptrTo();
            else if (m->id == K::Const || m->id == K::Volatile || m->id == K::Implicit)
                result = result.qualify(m->id);
            else
                located("%LIunknown postfix in variable declaration\n", m->src);
        }
        if (function->left) function->left->type = result;
    }

    // The arguments are declared in a scope of their own, the parent of the body's.
    ZuiScope* argScope = new ZuiScope(scope, 0);
    args->scope = argScope;
    m_scope = argScope;
    const int level = argScope->getLevel();
    argScope->setLevel(0);
    m_paramDepth++;
    semantic(args);
    m_paramDepth--;
    argScope->setLevel(level);
    m_scope = scope;

    if (result != ZuiType::null && result.isPlug()) args->makePlug();
    if (result != ZuiType::null && args->type != ZuiType::null && getErrors() == errors) {
        ZuiSymbol* s = scope->install(zuiTokenOf(function), ZuiScope::Functions);
        function->symbol = s;
        ZuiType t = buildFuncType(result, s, args->right);
        s->type = t;
        function->type = t;
        s->setExpr(function);
    }
    m_scope = outer;
}

ZuiType ZuiCmplr::buildFuncType(const ZuiType& result, ZuiSymbol* symbol, ZuiExpr* arguments) {
    ZuiType f = result.func(symbol);
    symbol->linkName = m_linkName;
    for (ZuiExpr* a = arguments; a; a = a->next) {
        // No arguments: "()", or "(void)" with no name and no declarator marks.
        if (a->id == K::Void && !a->left &&
            (!a->right || (!a->right->left && !a->right->right && a->right->src.file.isNull() &&
                           a->right->text == ZuiToken::getTokenName(K::Identifier))))
            break;
        if (a->id == K::Ellipsis) {
            f.setVarArg();
            continue;
        }
        if (a->id == K::CntEllipsis) {
            f.setCntArg();
            continue;
        }
        ZuiType t = ZuiType::null;
        declareOp(a, &t, 1, 0, 0);
        if (result.isPlug() && t != ZuiType::null && !t.isPlug()) t = t.plugOf();
        ZuiExpr* d = a->right;
        const bool unnamed =
            !d || (d->src.file.isNull() && d->text == ZuiToken::getTokenName(K::Identifier));
        if (t.getId() == K::Implicit && unnamed)
            located("%LEimplicit argument must have a name\n", endOf(zuiTokenOf(a)));
        ZuiToken name = d ? zuiTokenOf(d) : ZuiToken(K::Identifier, ZuiSrc(), ZuiName::nullName);
        ZuiExpr* value = nullptr;
        if (d && d->right && d->right->id == K::Assign) {
            ZuiExpr* eq = d->right;
            value = eq->right;
            eq->right = nullptr;
            d->right = nullptr;
            eq->unref();
        }
        f.addArg(name, t, value);
        if (value) value->unref(); // the argument holds it now
    }
    return f;
}

void ZuiCmplr::definitionBody(ZuiExpr* function, ZuiExpr* body) {
    ZuiExpr* args = body->left;
    if (args && args->scope && body->scope) body->scope->setParent(args->scope);
    const ZuiType result = function->left ? function->left->type : ZuiType::null;
    if (result == ZuiType::null || !result.isPlug()) return;
    // A function returning a plug makes a node whose body is kept as source text.
    ZuiExpr* statements = body->right;
    body->right = nullptr;
    ZuiName text;
    if (statements) {
        ZuiExpr holder(ZuiToken(K::Semicolon, ZuiSrc(), ZuiName::nullName));
        holder.right = statements;
        text = holder.getSource(nullptr);
    }
    // The holder released the statements with itself.
    body->right = new ZuiExpr(ZuiToken(K::StringConst, ZuiSrc(), text));
}
