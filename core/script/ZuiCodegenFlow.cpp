// The code generator's control flow: the short-circuit operators, conditionals, loops and
// blocks are flattened into the statement list with branch nodes.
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

// ---------------------------------------------------------------------------------------
// Control flow

void ZuiCmplr::CodeGen::shortCircuit() {
    ZuiExpr* e = node();
    bool isAnd = e->id == K::AndAnd;
    ZuiExpr** exit = isAnd ? c->m_falseTarget : c->m_trueTarget;
    if (!exit) {
        // As a value: a conditional yielding 1 or 0, whose condition is the operator.
        ZuiExpr* q = newNode(K::Question, e->src);
        ZuiExpr* colon = newNode(K::Colon, e->src);
        colon->left = intConst(1);
        colon->right = intConst(0);
        colon->left->ucode = colon->right->ucode = -1;
        colon->left->genWord = colon->right->genWord = 0;
        colon->type = e->type;
        q->left = e;
        q->right = colon;
        q->type = e->type;
        q->next = e->next;
        e->next = nullptr;
        *slot = q;
        c->ucodeExpr(slot, ValueMode, discard);
        return;
    }
    ZuiType lt = e->left ? e->left->type : ZuiType::getType(K::Int);
    ZuiExpr* b = c->genBranch(exit, U::code(isAnd ? U::Beq : U::Bne, valSuffix(lt)));
    // The left operand goes on to the right one where the operator does not decide.
    ZuiExpr** onward = &b->next;
    ZuiExpr** f = c->m_falseTarget;
    ZuiExpr** t = c->m_trueTarget;
    if (isAnd)
        c->m_trueTarget = onward;
    else
        c->m_falseTarget = onward;
    gen(&e->left, ValueMode);
    c->m_falseTarget = f;
    c->m_trueTarget = t;
    gen(&e->right, ValueMode);
    ZuiExpr* l = e->left;
    ZuiExpr* r = e->right;
    e->left = e->right = nullptr;
    r->getLast()->next = e->next;
    b->next = r;
    l->getLast()->next = b;
    l->type = e->type;
    *slot = l;
    dropNode(e);
}

// A list that is never empty: an absent one is a node that does nothing.
static ZuiExpr* orNop(ZuiExpr* list) {
    if (list) return list;
    ZuiExpr* n = newNode(K::Semicolon);
    n->type = ZuiType::getType(K::Void);
    ZuiCmplr::makeUNode(n, U::code(U::Nop, 0));
    n->genWord = 1;
    return n;
}

// The suffix that a branch on a condition list tests: its last value's (int for none).
int ZuiCmplr::CodeGen::conditionSuffix(const ZuiExpr* list) {
    return valSuffix(list ? list->getLast()->type : ZuiType::getType(K::Int));
}

// Generates a condition list, whose short-circuit operators go on through the field onTrue
// or onFalse as soon as they decide, and takes it out of its place.
ZuiExpr* ZuiCmplr::CodeGen::condition(ZuiExpr** list, ZuiExpr** onTrue, ZuiExpr** onFalse) {
    c->m_trueTarget = onTrue;
    c->m_falseTarget = onFalse;
    gen(list, ValueMode);
    c->m_falseTarget = c->m_trueTarget = nullptr;
    ZuiExpr* cond = *list;
    *list = nullptr;
    return cond;
}

void ZuiCmplr::CodeGen::conditional() {
    ZuiExpr* e = node();
    ZuiExpr* branches = e->right;
    if (!branches) {
        unsupported();
        return;
    }
    ZuiExpr* after = e->next;
    c->ucode(&branches->left, ValueMode, discard);
    c->ucode(&branches->right, ValueMode, discard);
    ZuiExpr* thenList = orNop(branches->left);
    ZuiExpr* elseList = orNop(branches->right);
    branches->left = branches->right = nullptr;
    ZuiType result = thenList->type;
    ZuiExpr* elseLast = elseList->getLast();
    ZuiExpr* j = c->genBranch(&elseLast->next, U::code(U::Jmp, 0));
    ZuiExpr* b = c->genBranch(&j->next, U::code(U::Beq, conditionSuffix(e->left)));
    ZuiExpr* cond = condition(&e->left, &b->next, &j->next);
    cond->getLast()->next = b;
    b->next = thenList;
    thenList->getLast()->next = j;
    j->next = elseList;
    elseLast->next = after;
    cond->type = result;
    *slot = cond;
    e->next = nullptr;
    e->right = nullptr;
    dropNode(branches);
    dropNode(e);
}

void ZuiCmplr::CodeGen::ifThen() {
    ZuiExpr* e = node();
    ZuiExpr* after = e->next;
    c->ucode(&e->right, ValueMode, 1);
    ZuiExpr* thenList = orNop(e->right);
    e->right = nullptr;
    ZuiExpr* thenLast = thenList->getLast();
    ZuiExpr* b = c->genBranch(&thenLast->next, U::code(U::Beq, conditionSuffix(e->left)));
    ZuiExpr* cond = condition(&e->left, &b->next, &thenLast->next);
    cond->getLast()->next = b;
    b->next = thenList;
    thenLast->next = after;
    *slot = cond;
    dropNode(e);
}

// One lowering serves the three loops. The loop's parts are laid into the list as
//     head                  the init statements, or a node that does nothing; the loop
//                           starts at whatever the head's last next field holds
//     [cond  beq after]     a test at the top (for)
//     body  [step]
//     [cond  bne start]     a test at the bottom (while, do), or else "jmp start"
//     after
// A while loop is entered at its test: its head is a jump to the test at the bottom. The
// condition is generated last, once the branches it may take exist, so that a short-circuit
// operator in it goes straight to the body or out of the loop.
void ZuiCmplr::CodeGen::loop(ZuiExpr* init, ZuiExpr* cond, ZuiExpr* body, ZuiExpr* step,
                             LoopTest test) {
    ZuiExpr* e = node();
    ZuiExpr* after = e->next;
    if (init) c->ucode(&init, ValueMode, 1);
    if (step) c->ucode(&step, ValueMode, 1);
    c->ucode(&body, ValueMode, 1);
    body = orNop(body);
    ZuiExpr* last = body->getLast();
    if (step) {
        last->next = step;
        last = step->getLast();
    }
    ZuiExpr* head = init;
    if (!head)
        head = test == LoopTest::EnterAtBottom ? c->genBranch(&last->next, U::code(U::Jmp, 0))
                                               : orNop(nullptr);
    ZuiExpr* headLast = head->getLast();
    ZuiExpr** start = &headLast->next;
    if (test == LoopTest::AtTop || !cond) {
        ZuiExpr* j = c->genBranch(start, U::code(U::Jmp, 0));
        if (cond) {
            ZuiExpr* b = c->genBranch(&j->next, U::code(U::Beq, conditionSuffix(cond)));
            cond = condition(&cond, &b->next, &j->next);
            headLast->next = cond;
            cond->getLast()->next = b;
            b->next = body;
        } else {
            headLast->next = body;
        }
        last->next = j;
        j->next = after;
    } else {
        ZuiExpr* b = c->genBranch(start, U::code(U::Bne, conditionSuffix(cond)));
        cond = condition(&cond, start, &b->next);
        headLast->next = body;
        last->next = cond;
        cond->getLast()->next = b;
        b->next = after;
    }
    *slot = head;
    dropNode(e);
}

// for (init; cond; step) body: the init list ends in the node that holds the condition and
// the step; an init that is only that empty statement is none.
void ZuiCmplr::CodeGen::forLoop() {
    ZuiExpr* e = node();
    ZuiExpr* init = e->left;
    e->left = nullptr;
    ZuiExpr* holder = nullptr;
    if (init) {
        ZuiExpr** link = &init;
        while ((*link)->next) link = &(*link)->next;
        holder = *link;
        *link = nullptr;
    }
    if (init && !init->next && init->id == K::Semicolon && !init->left && !init->right) {
        dropNode(init);
        init = nullptr;
    }
    ZuiExpr* cond = holder ? holder->left : nullptr;
    ZuiExpr* step = holder ? holder->right : nullptr;
    if (holder) {
        holder->left = holder->right = nullptr;
        dropNode(holder);
    }
    ZuiExpr* body = e->right;
    e->right = nullptr;
    loop(init, cond, body, step, LoopTest::AtTop);
}

void ZuiCmplr::CodeGen::whileLoop() {
    ZuiExpr* e = node();
    ZuiExpr* cond = e->left;
    ZuiExpr* body = e->right;
    e->left = e->right = nullptr;
    loop(nullptr, cond, body, nullptr, LoopTest::EnterAtBottom);
}

// do body while (cond): the right operand is a "while" node whose right operand is the
// condition.
void ZuiCmplr::CodeGen::doLoop() {
    ZuiExpr* e = node();
    ZuiExpr* test = e->right;
    ZuiExpr* cond = test ? test->right : nullptr;
    if (test) {
        test->right = nullptr;
        e->right = nullptr;
        dropNode(test);
    }
    ZuiExpr* body = e->left;
    e->left = nullptr;
    loop(nullptr, cond, body, nullptr, LoopTest::AtBottom);
}

// ---------------------------------------------------------------------------------------
// Blocks

void ZuiCmplr::CodeGen::block() {
    ZuiExpr* e = node();
    ZuiExpr* params = e->left;
    bool emptyScope = !e->scope || e->scope->isEmpty();
    if (!params && emptyScope && e->right) {
        c->ucode(&e->right, ValueMode, 1);
        splice(&ZuiExpr::right);
        return;
    }
    if (params) {
        // The parameter list: inside its parentheses, or already without them.
        ZuiScope* paramScope = params->scope;
        ZuiExpr* list = params;
        if (params->id == K::LParen && !params->left) {
            list = params->right;
            if (!paramScope && list) paramScope = list->scope;
        }
        e->left = nullptr;
        if (list && list->id != K::Void) {
            if (paramScope) paramScope->allocateStack(0);
            ZuiExpr* first = nullptr;
            ZuiExpr** link = &first;
            for (ZuiExpr* p = list; p; p = p->next) {
                ZuiExpr* decl = p->id == K::Assign ? p->left : p->right;
                if (p->id == K::Identifier && !(p->flags & ZuiExpr::TypeExpr)) decl = p;
                if (!decl || decl->id != K::Identifier) continue;
                ZuiExpr* a =
                    new ZuiExpr(ZuiToken(K::Assign, ZuiSrc(), ZuiToken::getTokenName(K::Assign)));
                ZuiExpr* target = new ZuiExpr(ZuiToken(decl->id, decl->src, decl->text));
                target->symbol = decl->symbol;
                target->flags |= decl->flags & ZuiExpr::Addressable;
                ZuiType t = decl->symbol ? decl->symbol->type : decl->type;
                target->type = t;
                a->type = t;
                a->left = target;
                a->symbol = decl->symbol;
                *link = a;
                link = &a->next;
            }
            if (first) {
                // The first parameter's assignment owns the parameter scope, so each call
                // gets fresh parameters.
                if (params->scope == paramScope)
                    params->scope = nullptr;
                else if (list->scope == paramScope)
                    list->scope = nullptr;
                first->scope = paramScope;
                *link = e->right;
                e->right = first;
            }
        }
        dropList(params);
    }
    if (e->scope) e->scope->allocateStack(0);
    c->ucode(&e->right, ValueMode, 1);
    makeUNode(e, U::code(U::Nop, 0));
}

void ZuiCmplr::CodeGen::inlineBlock() {
    ZuiExpr* e = node();
    dropList(e->right);
    e->right = nullptr;
    if (!e->scope || e->scope->isEmpty()) {
        c->ucode(&e->left, ValueMode, discard);
        splice(&ZuiExpr::left);
        return;
    }
    e->scope->allocateStack(0);
    c->ucode(&e->left, ValueMode, discard);
    makeUNode(e, U::code(U::Nop, 0));
}
