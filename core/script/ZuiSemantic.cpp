// The semantic pass of the script compiler: one walk over the parsed statements that gives
// every expression node its type and, where it names something, its symbol. It resolves
// identifiers in the scopes (a node's scope shows the node's plugs and inner nodes),
// declares the variables that assignments introduce, reaches the plugs and fields named by
// "." and "->", checks connections, keys, lists, blocks and statements, and reports every
// fault once at its source line: a node whose operand could not be typed stays untyped and
// says nothing more.
//
// The rules of operators and conversions are in ZuiTyping.cpp, declarations in
// ZuiDeclare.cpp, calls in ZuiCallCheck.cpp and the text kept by plugs in ZuiSubstitute.cpp.
// What it hands on to the code generator: typed trees with their symbols, conversion nodes
// ("cvt", "*" reading a plug) hung over converted operands, compound assignments rewritten
// as assignments of "dup" and the operator, call arguments laid out for the call, and
// "mkp" nodes after node-creating calls.
#include "ZuiCmplr.h"

#include "ZuiExpr.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiPlugType.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <cstdlib>

namespace {

using K = ZuiToken;

ZuiType T(ZuiId id) {
    return ZuiType::getType(id);
}

bool isConstQualified(const ZuiType& t) {
    return t.getId() == K::Const || t.getId() == K::ConstVolatile;
}

// A closing token kept in a list for its position: it has nothing to check.
bool isClosingMark(const ZuiExpr* e) {
    switch (e->id) {
    case K::RParen:
    case K::RBracket:
    case K::RBrace:
    case K::CloseBlock:
        return !e->left && !e->right;
    default:
        return false;
    }
}

// The plug or node that a node's symbol designates (ZuiSymbol::getObject); null when the
// node has no symbol or its object is not known before the code runs.
void* objectOf(const ZuiSymbol* s) {
    return s ? s->getObject() : nullptr;
}

} // namespace

int ZuiCmplr::semantic() {
    m_assignedType = ZuiType::null;
    m_addressType = ZuiType::null;
    if (!m_statements) return -1;
    semantic(m_statements);
    return int(getErrors());
}

void ZuiCmplr::semantic(ZuiExpr* list) {
    for (ZuiExpr* e = list; e; e = e->next) semcheck(e);
}

void ZuiCmplr::semcheck(ZuiExpr* e) {
    if (!e || e->type != ZuiType::null) return;
    // The assignment and address-of contexts reach only the node they were set for.
    const ZuiType assigned = m_assignedType;
    const ZuiType address = m_addressType;
    m_assignedType = ZuiType::null;
    m_addressType = ZuiType::null;

    if (e->flags & ZuiExpr::TypeExpr) {
        declarationOp(e);
    } else {
        switch (e->id) {
        case K::CharConst:
        case K::FloatConst:
        case K::IntConst:
        case K::StringConst: {
            ZuiSymbol* s = defConst(zuiTokenOf(e));
            e->symbol = s;
            e->type = s->type;
            break;
        }
        case K::Identifier:
            // A function definition was installed by the parser.
            if (e->right && e->right->id == K::LBrace) break;
            identifier(e, assigned, address);
            break;
        case K::LParen:
            if (e->left) {
                callOp(e);
            } else if (e->right) {
                semantic(e->right);
                e->type = e->right->type;
                e->symbol = e->right->symbol;
                e->setAddressable(e->right->isAddressable());
            }
            break;
        case K::RParen:
            if (!isClosingMark(e)) castOp(e);
            break;
        case K::Plus:
        case K::Minus:
            if (e->left)
                arithmeticOp(e);
            else
                unaryOp(e, 0);
            break;
        case K::Star:
            if (e->left && e->right) {
                arithmeticOp(e);
            } else if (e->left) {
                // A pointer mark after a type.
                semcheck(e->left);
                if (e->left->type != ZuiType::null) e->type = e->left->type.ptrTo();
            } else {
                derefOp(e);
            }
            break;
        case K::Slash:
        case K::Percent:
            arithmeticOp(e);
            break;
        case K::Amp:
            if (e->left)
                bitOp(e);
            else
                addressOp(e);
            break;
        case K::Caret:
        case K::Bar:
        case K::Tilde:
        case K::ShiftLeft:
        case K::ShiftRight:
            bitOp(e);
            break;
        case K::Not:
        case K::AndAnd:
        case K::OrOr:
            logicOp(e);
            break;
        case K::Less:
        case K::LessEq:
        case K::Greater:
        case K::GreaterEq:
        case K::EqEq:
        case K::NotEq:
            compareOp(e);
            break;
        case K::Question:
            conditionalOp(e, &e->right);
            break;
        case K::Colon:
            if (e->right) {
                // Branches met outside their "?": checked, left untyped.
                semcheck(e->left);
                semcheck(e->right);
            } else if (e->left) {
                // A label: the statement after its name.
                semantic(e->left->next);
                e->type = e->left->next ? e->left->next->type : T(K::Void);
            } else {
                e->type = T(K::Void);
            }
            break;
        case K::Comma:
            semcheck(e->left);
            semcheck(e->right);
            if (e->right) e->type = e->right->type;
            break;
        case K::Incr:
        case K::Decr:
            incrementOp(e);
            break;
        case K::LBracket:
            if (e->left)
                indexOp(e, assigned);
            else
                listOp(e);
            break;
        case K::Assign:
            assignOp(e, false);
            break;
        case K::Dot:
        case K::Arrow:
            memberOp(e);
            break;
        case K::Connect:
            connectOp(e);
            break;
        case K::At:
            keyOp(e);
            break;
        case K::AtAt:
            timeShiftOp(e);
            break;
        case K::Dollar:
            envOp(e);
            break;
        case K::Sizeof:
        case K::Typeof:
        case K::Typename: {
            semcheck(e->right);
            if (!e->right || e->right->type == ZuiType::null) break;
            const ZuiType of = e->right->type;
            ZuiSymbol* s;
            if (e->id == K::Sizeof) {
                s = m_scope->defTmp(T(K::UInt));
                s->value.l = of.getSize();
            } else if (e->id == K::Typeof) {
                s = m_scope->defTmp(T(K::ULong));
                s->value.ptr = const_cast<ZuiType::Rec*>(of.rec());
            } else {
                s = m_scope->defTmp(T(K::String));
                s->value.text = of.getShortName().text();
            }
            e->symbol = s;
            e->type = s->type;
            break;
        }
        case K::Str:
            semcheck(e->right);
            e->symbol = m_scope->defTmp(T(K::String));
            e->type = e->symbol->type;
            break;
        case K::LBrace:
            blockOp(e);
            break;
        case K::OpenBlock:
            inlineBlockOp(e);
            break;
        case K::ColonColon:
            if (e->right && !e->left)
                outerScopeOp(e);
            else
                located("%LEunexpected token during semantic check\n", e->src);
            break;
        case K::Semicolon:
            e->type = T(K::Void);
            if (e->left) {
                semantic(e->left);
                e->type = e->left->type;
            }
            if (e->right) {
                semantic(e->right);
                e->type = e->right->type;
            }
            break;
        case K::If:
            e->type = T(K::Void);
            condOp(&e->left);
            semantic(e->right);
            break;
        case K::While:
            e->type = T(K::Void);
            condOp(&e->left);
            semantic(e->right);
            break;
        case K::Do:
            e->type = T(K::Void);
            semantic(e->left);
            if (ZuiExpr* w = e->right) {
                w->type = T(K::Void);
                condOp(&w->right);
            }
            break;
        case K::For:
            loopOp(e);
            break;
        case K::Else:
        case K::Switch:
        case K::Case:
        case K::Default:
        case K::Static:
        case K::Register:
            e->type = T(K::Void);
            semantic(e->left);
            semantic(e->right);
            break;
        case K::Break:
        case K::Continue:
        case K::Typedef:
            e->type = T(K::Void);
            break;
        case K::Return:
            returnOp(e);
            break;
        case K::Goto:
            e->type = T(K::Void);
            if (e->right) {
                ZuiSymbol* label = m_scope->find(e->right->text, ZuiScope::Labels, 0, nullptr);
                if (label)
                    e->symbol = label;
                else
                    located("%LEundefined label %s\n", e->right->src, e->right->text.text());
            }
            break;
        case K::Extern:
            externOp(e);
            break;
        case K::Include: {
            e->type = T(K::Void);
            ZuiScope* outer = m_scope;
            if (e->scope) m_scope = e->scope;
            semantic(e->right);
            m_scope = outer;
            break;
        }
        case K::RBracket:
        case K::RBrace:
        case K::CloseBlock:
        case K::Ellipsis:
        case K::CntEllipsis:
            break;
        default:
            // The compound assignments, which the token table lists.
            if (K::compoundOperator(e->id) != K::Invalid)
                compoundOp(e);
            else {
                // ".*", "->*", "alignof" and the like: the node stays untyped, and the code
                // generator would leave no value where its parent reads one, so this is an
                // error that stops the compilation rather than a remark.
                located("%LEunexpected token during semantic check\n", e->src);
            }
            break;
        }
    }

    m_assignedType = assigned;
    m_addressType = address;
}

// ---------------------------------------------------------------------------------------
// Names

void ZuiCmplr::identifier(ZuiExpr* e, const ZuiType& assigned, const ZuiType& address) {
    ZuiSymbol* s = m_scope->find(e->text, ZuiScope::Variables, 0, m_compiledPlug);
    // An assignment target that names a plug is looked for in its node's scope only.
    if (s && s->type.isPlug() && (m_inAssignTarget || assigned != ZuiType::null))
        s = m_scope->find(e->text, ZuiScope::Variables, -1, m_compiledPlug);

    if (!s && assigned != ZuiType::null) {
        // Declared by the assignment, in the nearest scope that is not a marked block.
        ZuiScope* scope = m_scope;
        while (scope->getLevel() > 999 && scope->getParent()) scope = scope->getParent();
        const ZuiType t = assigned.arrayToPtr();
        if (t.isPlug()) {
            // A variable holding a plug (a node that the value made).
            s = scope->defVar(zuiTokenOf(e), t.deref());
            s->type = t;
        } else {
            s = scope->defVar(zuiTokenOf(e), t);
        }
        s->linkName = m_linkName;
    }
    if (!s) {
        if (m_inAssignTarget) return; // the assignment checks it again, with the value's type
        e->symbol = m_scope->defTmp(T(K::Int));
        e->type = e->symbol->type;
        if (m_compiledPlug && m_compiledPlug->getName() == e->text)
            located("%LEplug %s can not reference itself\n", e->src, e->text.text());
        else
            located("%LEunknown variable %s\n", e->src, e->text.text());
        return;
    }

    if (!s->linkName.isNull() && !s->value.ptr) {
        // An outside variable, bound by name at its first use. One that cannot be bound is
        // reported at every use and never read: its value stays empty, and the error keeps
        // the code from being made.
        const char* library = s->linkName.text();
        s->value.ptr = ZuiSys::findSymbol(e->text.text(), library);
        if (s->value.ptr)
            s->flags |= ZuiSymbol::Stored;
        else
            located("%LEcouldn't link to variable %s\n", e->src, e->text.text());
    }

    if (assigned == ZuiType::null) {
        if ((s->flags & ZuiSymbol::PlainVar) && !s->type.isAggregate() && !s->type.isArray() &&
            address == ZuiType::null && !m_inAssignTarget)
            ZuiSys::error("%LWvariable %s might be used before being set\n", &e->src,
                          e->text.text());
        s->flags |= SymUsed;
    } else if (s->type.isPlug() && (s->flags & ZuiSymbol::Refers) && m_compiledPlug &&
               s->value.ptr == m_compiledPlug) {
        located("%LEillegal assignment to plug %P\n", e->src, m_compiledPlug);
    } else if (isConstQualified(s->type) && !s->type.isPlug()) {
        located("%LEillegal assignment to a constant value\n", e->src);
    } else {
        s->flags &= ~unsigned(ZuiSymbol::PlainVar);
    }
    e->symbol = s;
    e->type = s->type;
    e->setAddressable(!s->type.isArray());
}

void ZuiCmplr::outerScopeOp(ZuiExpr* e) {
    ZuiScope* outer = m_scope;
    ZuiScope* start = nullptr;
    ZuiNode* owner = m_compiledPlug ? m_compiledPlug->getOwner() : nullptr;
    if (owner)
        start = owner->getScope()->getParent();
    else
        start = m_scope->getParent() ? m_scope->getParent() : m_scope;
    if (start) m_scope = start;
    semcheck(e->right);
    m_scope = outer;
    e->type = e->right->type;
    e->symbol = e->right->symbol;
    e->setAddressable(e->right->isAddressable());
}

void ZuiCmplr::envOp(ZuiExpr* e) {
    // The text is read now: an expression that holds it is run again at every evaluation.
    if (m_compiledPlug) m_compiledPlug->getVPtr()->mark(ZuiPlug::ZuiVPtr::NotConstant, true);
    ZuiSymbol* s = m_scope->defTmp(T(K::String));
    const char* value = e->right ? getenv(e->right->text.text()) : nullptr;
    s->value.text = value ? ZuiName(value).text() : ZuiName::nullName.text();
    s->flags |= SymEnvConst;
    e->symbol = s;
    e->type = s->type;
    e->setAddressable(false);
}

// ---------------------------------------------------------------------------------------
// Assignments, members and connections

void ZuiCmplr::assignOp(ZuiExpr* e, bool compound) {
    const int outerTarget = m_inAssignTarget;
    m_inAssignTarget = 1;
    const unsigned errors = getErrors();
    semcheck(e->left);
    m_inAssignTarget = 0;
    const bool leftReported = getErrors() != errors;
    ZuiExpr* left = e->left;
    if (!left || !e->right) {
        m_inAssignTarget = outerTarget;
        return;
    }

    const ZuiType lt = left->type;
    if (!compound && lt.isPlug() && (lt.isNumeric() || lt.isString())) {
        // A plug keeps the text of its value, which it computes when read.
        substituteValues(e->right, lt.isString());
    } else {
        semcheck(e->right);
        ZuiType assigned = T(K::Int);
        if (e->right->type != ZuiType::null) {
            const ZuiType u = e->right->type.unQual();
            assigned = u.isArithmetic() || u.isPlug() ? u : e->right->type;
        }
        if (left->type == ZuiType::null && !leftReported) {
            m_assignedType = assigned;
            semcheck(left);
            m_assignedType = ZuiType::null;
        }
    }
    m_inAssignTarget = outerTarget;
    if (left->type == ZuiType::null) return;

    // A plug that a symbol stands for takes a new value even when its type is const: what is
    // constant is which plug it is.
    const bool plugTarget =
        left->type.isPlug() && left->symbol && (left->symbol->flags & ZuiSymbol::Refers);
    const bool constant = isConstQualified(left->type) && !plugTarget;
    if ((!left->isAddressable() && !compound) || constant)
        located("%LEleft side of assignment must be modifiable\n", e->src);
    else if (left->symbol)
        left->symbol->flags &= ~unsigned(ZuiSymbol::PlainVar);
    e->type = left->type;
    e->setAddressable(false);

    if (e->right->type == ZuiType::null) return;
    if (plugTarget) {
        const ZuiType value = left->type.unQual().deref();
        const ZuiId v = value.unQual().getId();
        if (v == K::Int || v == K::Float || v == K::Double) {
            // A text is the plug's new expression.
            if (!e->right->type.isString()) castto(&e->right, value, 0);
        } else {
            castto(&e->right, left->type, 0);
        }
    } else {
        castto(&e->right, e->type, 0);
    }
}

void ZuiCmplr::memberOp(ZuiExpr* e) {
    semcheck(e->left);
    ZuiExpr* left = e->left;
    ZuiExpr* name = e->right;
    if (!left || left->type == ZuiType::null || !name) return;
    const ZuiType lt = left->type;
    const ZuiType u = lt.unQual();
    // Both forms take a pointer or a direct operand alike; a plug is not looked through.
    const ZuiType b = u.getId() == K::Pointer || u.getId() == K::Array ? u.getBase() : lt;
    auto lastOfLeft = [left]() {
        const ZuiExpr* last = ZuiExpr::findLastExpr(left, nullptr);
        return last ? last->src : left->src;
    };

    ZuiSymbol* found = nullptr;
    if (b.isAggregate()) {
        const ZuiName* owner = left->id == K::Identifier ? &left->text : nullptr;
        found = b.unQual().findField(zuiTokenOf(name), ZuiType::ReportMissing, owner);
    } else if (u.getId() == K::Plug) {
        ZuiPlug* p = static_cast<ZuiPlug*>(objectOf(left->symbol));
        if (!p) {
            located("%LE runtime member location not yet implemented\n", name->src);
            return;
        }
        ZuiNode* owner = p->getOwner();
        ZuiPlug* q = p->getChild(name->text);
        if (!q && owner) q = owner->getPlug(name->text);
        if (!q && owner)
            if (ZuiNode* child = owner->getChild(name->text)) q = child->getOutput();
        if (!q && owner) {
            const bool own = m_compiledPlug && m_compiledPlug->getOwner() == owner;
            q = owner->autoPlug(name->text, p, own ? 0 : 1);
        }
        if (!q) {
            located("%LEplug %P doesn't have a member %s\n", lastOfLeft(), p, name->text.text());
            return;
        }
        found = m_scope->defTmp(ZuiPlugType::findType(q));
        found->value.ptr = q;
        found->flags |= ZuiSymbol::Refers;
    } else if (u.getId() == K::Node) {
        ZuiNode* n = static_cast<ZuiNode*>(objectOf(left->symbol));
        if (!n) {
            located("%LE runtime member location not yet implemented\n", name->src);
            return;
        }
        found = n->getScope()->find(name->text, ZuiScope::Variables, 1, nullptr);
        if (!found)
            located("%LEnode %N doesn't have a plug %s\n", lastOfLeft(), n, name->text.text());
    } else {
        located("%LEleft side of %k must have class/struct/union type\n", left->src, e->id);
    }
    if (!found) return;
    e->symbol = found;
    e->type = found->type;
    e->setAddressable(true);
}

void ZuiCmplr::connectOp(ZuiExpr* e) {
    semcheck(e->left);
    ZuiExpr* left = e->left;
    if (!left || left->type == ZuiType::null) return;
    const ZuiExpr* offending = nullptr;
    if (!left->type.isPlug()) {
        offending = left;
    } else {
        semcheck(e->right);
        if (!e->right || e->right->type == ZuiType::null) return;
        if (!e->right->type.isPlug()) offending = e->right;
    }
    if (offending) {
        const ZuiType t = offending->type != ZuiType::null ? offending->type : left->type;
        located("%LEoperator <- undefined on %T\n", e->src, &t);
        return;
    }
    ZuiPlug* a = static_cast<ZuiPlug*>(objectOf(left->symbol));
    ZuiPlug* b = static_cast<ZuiPlug*>(objectOf(e->right->symbol));
    if (a && b && a->getType() != b->getType()) {
        located("%LEplugs %P and %P have different types\n", e->src, a, b);
        return;
    }
    e->type = left->type;
    e->symbol = left->symbol;
}

// ---------------------------------------------------------------------------------------
// Keys, lists, casts

void ZuiCmplr::keyOp(ZuiExpr* e) {
    semcheck(e->left);
    semcheck(e->right);
    if (!e->left || e->left->type == ZuiType::null) return;
    const ZuiType f = T(K::Float);
    auto isFloatArray = [&f](const ZuiType& t) {
        ZuiType u = t.unQual();
        return u.getId() == K::Array && u.getBase().unQual() == f;
    };
    if (!isFloatArray(e->left->type)) castto(&e->left, f, 0);
    if (!e->right || e->right->type == ZuiType::null) return;
    castto(&e->right, f, 0);
    const ZuiType lt = e->left->type.unQual();
    if (e->right->type.unQual() != f || (lt != f && !isFloatArray(lt))) return;
    unsigned n = 2;
    if (lt != f) n = lt.getSize() / f.getSize() + 1;
    e->type = f.arrayOf(n);
    e->symbol = m_scope->defLocal(e->type);
    e->symbol->flags |= SymUsed;
}

void ZuiCmplr::timeShiftOp(ZuiExpr* e) {
    semcheck(e->left);
    semcheck(e->right);
    if (e->left && e->left->type != ZuiType::null && e->left->type.isPlug())
        castto(&e->left, e->left->type.unQual().deref(), 0);
    if (!e->right || e->right->type == ZuiType::null) return;
    castto(&e->right, T(K::Float), 0);
    if (e->right->type.unQual() != T(K::Float)) return;
    // The time is evaluated first.
    ZuiExpr* time = e->right;
    e->right = e->left;
    e->left = time;
    if (e->right) e->type = e->right->type;
}

void ZuiCmplr::listOp(ZuiExpr* e) {
    ZuiExpr* r = e->right;
    if (!r || isClosingMark(r)) return;
    semantic(r);
    if (r->type == ZuiType::null) return;
    // The comma tree becomes the list of elements, the closing mark staying at its end.
    ZuiExpr* close = r->next;
    r->next = nullptr;
    ZuiExpr* elements = cExprToArgList(r);
    unsigned count = 0;
    ZuiExpr** slot = &elements;
    for (; *slot; slot = &(*slot)->next) {
        count++;
        if ((*slot)->type != ZuiType::null) castto(slot, T(K::Float), 0);
    }
    *slot = close;
    e->right = elements;
    if (elements->type.unQual() != T(K::Float)) return;
    e->type = T(K::Float).arrayOf(count);
    e->symbol = m_scope->defLocal(e->type);
    e->symbol->flags |= SymUsed;
}

void ZuiCmplr::castOp(ZuiExpr* e) {
    ZuiType t = ZuiType::null;
    if (e->right) {
        semcheck(e->right);
        declareOp(e->left, &t, 1, 0, 0);
        if (e->right->type == ZuiType::null || t == ZuiType::null) return;
        castto(&e->right, t, 1);
        // As a parenthesis: the converted operand's type and place.
        e->type = e->right->type;
        e->setAddressable(e->right->isAddressable());
    } else {
        declareOp(e->left, &t, 1, 0, 0);
        e->type = t;
    }
}

// ---------------------------------------------------------------------------------------
// Blocks and statements

void ZuiCmplr::blockOp(ZuiExpr* e) {
    // Typed first: a body that calls its own function is not checked again.
    e->type = T(K::Void);
    ZuiScope* outer = m_scope;
    ZuiExpr* params = e->left;
    if (params && params->id != K::Void) {
        // A function body: its arguments are set by the call.
        if (params->scope) m_scope = params->scope;
        for (ZuiExpr* a = params->right; a; a = a->next)
            if (a->right && a->right->symbol)
                a->right->symbol->flags &= ~unsigned(ZuiSymbol::PlainVar);
    }
    if (!e->scope) e->scope = new ZuiScope(m_scope, 0);
    m_scope = e->scope;
    // A block without arguments declares nothing by assignment.
    if (!params && m_scope->getLevel() <= 999) m_scope->setLevel(m_scope->getLevel() + 1000);
    semantic(e->right);
    m_scope = outer;
}

void ZuiCmplr::inlineBlockOp(ZuiExpr* e) {
    ZuiScope* outer = m_scope;
    if (!e->scope) e->scope = new ZuiScope(m_scope, 0);
    m_scope = e->scope;
    if (m_scope->getLevel() <= 999) m_scope->setLevel(m_scope->getLevel() + 1000);
    semantic(e->left);
    m_scope = outer;
    e->type = e->left ? e->left->getLast()->type : T(K::Void);
}

void ZuiCmplr::loopOp(ZuiExpr* e) {
    e->type = T(K::Void);
    if (ZuiExpr* init = e->left) {
        semcheck(init);
        ZuiExpr* step = init->next;
        if (step && step->id == K::Semicolon && step->type == ZuiType::null) {
            step->type = T(K::Void);
            if (step->left) condOp(&step->left);
            semantic(step->right);
        } else {
            semantic(step);
        }
    }
    semantic(e->right);
}

void ZuiCmplr::returnOp(ZuiExpr* e) {
    ZuiExpr* v = e->right;
    const ZuiType result = m_currentFunction ? m_currentFunction->type.getBase() : ZuiType::null;
    if (!v || (v->id == K::Semicolon && !v->left && !v->right)) {
        if (v) {
            e->right = nullptr;
            v->unref();
        }
        e->type = T(K::Void);
        if (m_currentFunction && result.unQual().getId() != K::Void)
            located("%LEexpected a return value\n", e->src);
    } else {
        semantic(v);
        v = e->right;
        if (m_currentFunction) {
            if (result.unQual().getId() == K::Void)
                located("%LEfunction declared void should not return a value\n", e->src);
            else if (result.isPlug() && v->type != ZuiType::null && !v->type.isPlug())
                located("%LEbad return type, %T expected\n", e->src, &result);
            else if (v->type != ZuiType::null && result != ZuiType::null)
                castto(&e->right, result, 0);
        } else if (v->type != ZuiType::null && !v->type.isPlug()) {
            substituteValues(e->right, 0);
        }
        e->type = e->right->type;
    }
    ZuiExpr* after = e->next;
    const bool label = after && after->id == K::Colon && !after->right && after->left &&
                       after->left->id == K::Identifier;
    if (after && !label) {
        const ZuiExpr* first = ZuiExpr::findFirstExpr(after, nullptr);
        ZuiSys::error("%LWstatement is unreachable\n", first ? &first->src : &after->src);
    }
}

void ZuiCmplr::externOp(ZuiExpr* e) {
    e->type = T(K::Void);
    const ZuiName outer = m_linkName;
    if (e->left) processString(m_linkName, zuiTokenOf(e->left));
    ZuiExpr* r = e->right;
    if (r && r->id == K::LBrace && !r->left) {
        // The declarations of the block, which has no scope of its own.
        r->type = T(K::Void);
        if (!r->right)
            located("%LEempty declaration\n", r->src);
        else
            semantic(r->right);
    } else {
        semantic(r);
    }
    m_linkName = outer;
}

void ZuiCmplr::declarationOp(ZuiExpr* e) {
    if (!e->right) {
        ZuiType t = ZuiType::null;
        declareOp(e, &t, 1, 0, 0);
        // A type alone ("struct S { ... };", or "short;" read as an operand) declares nothing
        // and the code generator leaves no value for it: typed void, so that an operand or an
        // assigned value made of it is refused rather than read from below the evaluation
        // stack, as for a declaration without an initial value.
        e->type = t == ZuiType::null ? t : ZuiType::getType(K::Void);
        // A struct or union definition: its members were added as the body was read.
        ZuiExpr* tag = e->id == K::Struct || e->id == K::Union ? e->left : nullptr;
        ZuiScope* members = t.unQual().getScope();
        if (tag && tag->right && members) {
            ZuiScope* outer = m_scope;
            m_scope = members;
            semantic(tag->right);
            m_scope = outer;
        }
        return;
    }
    ZuiExpr* first = e->right;
    if (first->right && (first->right->id == K::LParen || first->right->id == K::LBrace))
        declareFunctions(e);
    else
        declareOp(e, nullptr, 0, 0, 0);
}
