// The code generator: gives every node of a checked statement list the micro-operation the
// interpreter performs there, and reshapes the tree where the interpreter's post-order walk
// needs another shape. Loads are wrapped over the places they read, operands of nodes that
// only carry syntax are spliced into the enclosing list, values that nobody uses are popped,
// and conditionals, loops and the short-circuit operators are flattened into the list with
// branch nodes. A branch's symbol holds the address of an expression-pointer field (a next
// link, or an anchor's) and the branch goes to whatever that field holds when it is taken,
// so branches are made before the nodes they reach are linked.
//
// Operand suffixes follow the 64-bit model: .i is the 32-bit int, .l the 64-bit word of
// long, addresses, texts and plug handles. A variable or call of a plug type holds a plug
// handle, so its storage is .l whatever the plug carries; plug values are read and written
// with the suffix of the value (ldp, pst, psp).
#include "ZuiCodegen.h"

#include "ZuiExpr.h"
#include "ZuiExprEdit.h"
#include "ZuiLex.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <cstdio>
#include <string>

using namespace ZuiExprEdit;
using namespace ZuiCodegen;

ZuiScope* ZuiCmplr::tmpScope() const {
    if (m_bodyScope) return m_bodyScope;
    return m_scope ? m_scope : ZuiScope::getGlobal();
}

void ZuiCmplr::makeUNode(ZuiExpr* e, ZuiUCode code) {
    e->ucode = code;
    // What an earlier operation of the node said of its address no longer holds.
    e->flags &= ~unsigned(ZuiExpr::Skip | ZuiExpr::SlotChecked | ZuiExpr::ObjectStore);
}

ZuiUCode ZuiCmplr::idToUCode(ZuiId id) {
    return ZuiU::fromToken(id);
}

void ZuiCmplr::noEffect(ZuiExpr* e) {
    ZuiSys::error("%LWexpression has no effect\n", &e->src);
}

ZuiExpr* ZuiCmplr::genBranch(ZuiExpr** target, ZuiUCode code) {
    ZuiExpr* b = newNode(K::IntConst);
    ZuiSymbol* s = tmpScope()->defTmp(ZuiType::getType(K::Int));
    s->value.l = 0;
    s->value.ptr = target;
    b->symbol = s;
    b->type = s->type;
    b->genWord = generated;
    makeUNode(b, code);
    return b;
}

int ZuiCmplr::ucode() {
    if (!m_statements) return -1;
    if (m_scope) m_scope->allocateStack(1);
    return ucode(nullptr, ValueMode, 1);
}

int ZuiCmplr::ucode(ZuiExpr** list, int mode, int popMode) {
    bool own = !list;
    if (own) list = &m_statements;
    if (!*list) return -1;
    for (ZuiExpr** slot = list; *slot;) {
        ZuiExpr* e = *slot;
        if (e->ucode >= 0 || e->genWord == generated || e->type.getId() == K::Invalid) {
            slot = &e->next;
            continue;
        }
        simplify(slot);
        e = *slot;
        if (!e) break;
        if (e->ucode >= 0 || e->type.getId() == K::Invalid) {
            slot = &e->next;
            continue;
        }
        bool follows = false;
        for (ZuiExpr* n = e->next; n && !follows; n = n->next) follows = !isStatementMark(n);
        int discard = 0;
        if (popMode == 0)
            discard = follows;
        else if (popMode == 1)
            discard = follows || !own;
        ucodeExpr(slot, mode, discard);
        e = *slot;
        if (!e) break;
        e->genWord = generated;
        slot = &e->next;
    }
    return int(getErrors());
}

// ---------------------------------------------------------------------------------------

void ZuiCmplr::ucodeExpr(ZuiExpr** slot, int mode, int discard) {
    if (!slot || !*slot) return;
    CodeGen g(this, slot, mode, discard);
    g.run();
}

void ZuiCmplr::CodeGen::splice(ZuiExpr* ZuiExpr::*field) {
    ZuiExpr* e = node();
    ZuiExpr* list = e->*field;
    e->*field = nullptr;
    if (!list) {
        *slot = e->next;
        dropNode(e);
        return;
    }
    list->getLast()->next = e->next;
    list->type = e->type;
    *slot = list;
    dropNode(e);
}

void ZuiCmplr::CodeGen::wrapLoad(const ZuiSrc& src) {
    ZuiExpr* e = node();
    ZuiExpr* w = newNode(K::Star, src);
    w->left = e;
    w->next = e->next;
    w->type = e->type;
    e->next = nullptr;
    *slot = w;
    makeUNode(w, U::code(U::Ld, memSuffix(w->type)));
}

ZuiExpr* ZuiCmplr::CodeGen::intConst(long long v) {
    char text[32];
    snprintf(text, sizeof text, "%lld", v);
    ZuiExpr* k = new ZuiExpr(ZuiToken(K::IntConst, ZuiSrc(), ZuiName(text)));
    ZuiType t = ZuiType::getType(K::Int);
    if (v >= 0) {
        k->symbol = c->defConst(ZuiToken(K::IntConst, ZuiSrc(), ZuiName(text)));
    } else {
        k->symbol = c->tmpScope()->defTmp(t);
        setIntValue(k->symbol, t, v);
    }
    k->type = t;
    makeUNode(k, U::code(U::Ldi, U::I));
    k->genWord = generated;
    return k;
}

void ZuiCmplr::CodeGen::unsupported(const char* what) {
    ZuiExpr* e = node();
    if (what)
        c->genError("%LE%s\n", e->src, what);
    else
        c->genError("%LEunknown instruction (%k) in code generator\n", e->src, int(e->id));
}

void ZuiCmplr::CodeGen::run() {
    ZuiExpr* e = node();
    switch (e->id) {
    case K::CharConst:
    case K::FloatConst:
    case K::IntConst:
    case K::StringConst:
    case K::Sizeof:
    case K::Typeof:
    case K::Typename:
        constant();
        break;
    case K::Dollar:
        dropList(e->right);
        e->right = nullptr;
        constant();
        break;

    case K::Include:
        gen(&e->right, ValueMode, discard ? 1 : 0);
        makeUNode(e, U::code(U::Nop, 0));
        break;

    case K::Extern: {
        ZuiExpr* operand = e->right;
        e->right = nullptr;
        ZuiExpr* list = operand;
        if (operand && operand->id == K::LBrace) {
            list = operand->right;
            operand->right = nullptr;
            dropNode(operand);
        }
        ZuiExpr* after = e->next;
        if (list)
            list->getLast()->next = after;
        else
            list = after;
        *slot = list;
        dropList(e->left); // the library's name
        dropNode(e);
        if (list && list != after && list->type.getId() != K::Invalid && list->ucode < 0) {
            c->simplify(slot);
            c->ucodeExpr(slot, mode, discard);
        }
        return;
    }

    case K::Identifier:
        if ((e->flags & ZuiExpr::TypeExpr) || e->type.isFunc()) return;
        identifier(e->symbol);
        break;

    case K::Star:
        if (e->left && e->right)
            binary();
        else if (e->right)
            dereference();
        else
            unsupported();
        break;

    case K::Amp:
        if (e->left) {
            binary();
        } else {
            c->ucode(&e->right, AddressOfMode, discard ? 1 : 0);
            splice(&ZuiExpr::right);
            return;
        }
        break;

    case K::Minus:
        if (e->left) {
            binary();
        } else {
            gen(&e->right, ValueMode);
            makeUNode(e, U::code(U::Neg, valSuffix(e->type)));
            if (discard) popNeeded = true;
        }
        break;

    case K::Percent:
    case K::Slash:
    case K::LessEq:
    case K::EqEq:
    case K::NotEq:
    case K::GreaterEq:
    case K::ShiftRight:
    case K::ShiftLeft:
    case K::Less:
    case K::Greater:
    case K::Caret:
    case K::Bar:
    case K::Plus:
        if (e->left && e->right)
            binary();
        else
            unsupported();
        break;

    case K::Tilde:
        gen(&e->right, ValueMode);
        makeUNode(e, U::code(U::Bneg, valSuffix(e->type)));
        if (discard) popNeeded = true;
        break;

    case K::Not:
        gen(&e->right, ValueMode);
        makeUNode(e, U::code(U::Not, 0));
        if (discard) popNeeded = true;
        break;

    case K::Incr:
    case K::Decr:
        increment();
        break;

    case K::Dot:
    case K::Arrow:
        member();
        break;

    case K::LBracket:
        if (e->left) {
            index();
        } else if (e->right) {
            gen(&e->right, ValueMode, -1);
            makeUNode(e, U::code(U::Mka, e->right ? valSuffix(e->right->type) : U::F));
            if (discard) popNeeded = true;
        } else {
            constant();
        }
        break;

    case K::At:
        if (e->left && e->right) {
            gen(&e->left, ValueMode);
            gen(&e->right, ValueMode);
            makeUNode(e, U::code(U::Mk, valSuffix(e->right->type)));
            if (discard) popNeeded = true;
        } else {
            constant();
        }
        break;

    case K::AtAt:
        if (e->left && e->right) {
            gen(&e->left, ValueMode);
            gen(&e->right, ValueMode);
            makeUNode(e, U::code(U::At, 0));
            if (discard) popNeeded = true;
        }
        break;

    case K::Cvt:
        conversion();
        return;

    case K::Str:
        gen(&e->right, ValueMode);
        if (e->right && e->right->type.isString())
            makeUNode(e, U::code(U::ToStr, U::N));
        else
            makeUNode(e, U::code(U::ToStr, e->right ? valSuffix(e->right->type) : U::I));
        if (discard) popNeeded = true;
        break;

    case K::Dup:
        makeUNode(e, U::code(U::Dup, 0));
        if (mode == ValueMode && !valueIsAddress(e, e->symbol)) wrapLoad();
        break;

    case K::Pop:
        makeUNode(e, U::code(U::Pop, 0));
        break;

    case K::Mkp: {
        // The new plug's name is the text of the name constant, whatever type it declares.
        if (ZuiExpr* name = e->left) {
            if (name->id == K::StringConst && !name->next)
                makeUNode(name, U::code(U::Ldi, U::L));
            else
                gen(&e->left, ValueMode);
        }
        gen(&e->right, ValueMode);
        makeUNode(e, U::code(U::Mkp, U::I));
        break;
    }

    case K::Assign:
        assignment();
        break;

    case K::Connect:
        connection();
        break;

    case K::LParen:
        if (e->left)
            call();
        else
            unsupported();
        break;

    case K::AndAnd:
    case K::OrOr:
        shortCircuit();
        return;

    case K::Question:
        conditional();
        return;

    case K::If:
        if (e->right && e->right->id == K::Else)
            conditional();
        else
            ifThen();
        return;

    case K::For:
        forLoop();
        return;
    case K::While:
        whileLoop();
        return;
    case K::Do:
        doLoop();
        return;

    case K::Return:
        gen(&e->right, ValueMode);
        makeUNode(e, U::code(U::Ret, e->right ? memSuffix(e->type) : 0));
        break;

    case K::LBrace:
        block();
        return;

    case K::OpenBlock:
        inlineBlock();
        return;

    case K::Colon:
        if (e->right) {
            unsupported();
        } else if (e->left) {
            // A labelled statement: nothing jumps to labels, the statement runs in place.
            splice(&ZuiExpr::left);
            if (*slot && (*slot)->type.getId() != K::Invalid) c->ucodeExpr(slot, mode, discard);
            return;
        } else {
            makeUNode(e, U::code(U::Nop, 0));
        }
        break;

    case K::Static:
    case K::Register:
        // The storage class over a declaration: the declaration stands alone.
        if (e->right && !(e->flags & ZuiExpr::TypeExpr)) {
            splice(&ZuiExpr::right);
            if (*slot && (*slot)->type.getId() != K::Invalid && (*slot)->ucode < 0) {
                c->simplify(slot);
                c->ucodeExpr(slot, mode, discard);
            }
            return;
        }
        break;

    case K::Semicolon:
    case K::Typedef:
        return;

    case K::Switch:
    case K::Case:
    case K::Default:
        unsupported("switch statements are not supported");
        return;
    case K::Goto:
        unsupported("goto statements are not supported");
        return;
    case K::Break:
        unsupported("break statements are not supported");
        return;
    case K::Continue:
        unsupported("continue statements are not supported");
        return;

    case K::RParen:
    case K::Comma:
    case K::Else:
        unsupported();
        return;

    default:
        // The semantic pass rewrites compound assignments: one left here is not supported.
        if (K::compoundOperator(e->id) != K::Invalid || !(e->flags & ZuiExpr::TypeExpr))
            unsupported();
        return;
    }

    ZuiExpr* n = node();
    if (popNeeded && n) {
        if (!effectSeen) c->noEffect(n);
        ZuiExpr* p = newNode(K::Pop);
        makeUNode(p, U::code(U::Pop, 0));
        p->genWord = generated;
        p->next = n->next;
        n->next = p;
    }
}
