// The code generator's values and places (constants, names, loads through pointers, members
// and elements, conversions) and its stores, connections and calls: each node gets its
// micro-operation, with a load wrapped over a place whose value is read.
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
// Values and places

void ZuiCmplr::CodeGen::constant() {
    ZuiExpr* e = node();
    // A constant whose value is dropped gets no micro-operation: it only goes to noEffect.
    // identifier does the same, while a discarded dereference or member still runs and sets
    // popNeeded.
    if (discard) {
        c->noEffect(e);
        return;
    }
    makeUNode(e, U::code(U::Ldi, memSuffix(e->type)));
}

// The symbol is a parameter rather than always the node's own because member hands over the symbol
// of a plug member. The node first gets an operation that pushes an address or an immediate; the
// load that reads a value is a separate step at the end.
void ZuiCmplr::CodeGen::identifier(ZuiSymbol* s) {
    ZuiExpr* e = node();
    if (discard) {
        c->noEffect(e);
        return;
    }
    if (!s) {
        unsupported();
        return;
    }
    // The tests below go from the special to the general. A symbol with a link name takes Ldi even
    // if it is also Stored. An immediate takes Ldi only outside AddressOfMode, so taking its
    // address falls through to Lda or Ldsa.
    int sfx = memSuffix(e->type);
    if (!s->linkName.isNull())
        makeUNode(e, U::code(U::Ldi, U::L));
    else if (isImmediate(s) && mode != AddressOfMode &&
             (e->type.isPlug() || (s->flags & ZuiSymbol::Stored)))
        makeUNode(e, U::code(U::Ldi, U::L));
    else if (s->flags & ZuiSymbol::Stored)
        makeUNode(e, U::code(U::Lda, sfx));
    else
        makeUNode(e, U::code(U::Ldsa, sfx));
    const bool load = mode == ValueMode && !valueIsAddress(e, s);
    // The address of a node or plug variable that is only loaded from needs no record; an
    // assignment's store marks its target (assignment).
    if (load || !ZuiScope::designatesObject(s->type)) e->flags |= ZuiExpr::SlotChecked;
    if (load) wrapLoad();
}

void ZuiCmplr::CodeGen::dereference() {
    ZuiExpr* e = node();
    // The operand is generated for its value in either mode, because the value of a pointer is the
    // address that the dereference names. When the caller wants that address, the star has nothing
    // left to do and the operand takes its place.
    gen(&e->right, ValueMode);
    if (mode != ValueMode) {
        splice(&ZuiExpr::right);
        return;
    }
    ZuiExpr* operand = e->right;
    if (operand && operand->type.isPlug()) {
        makeUNode(e,
                  e->type.isString() ? U::code(U::Ldp, U::N) : U::code(U::Ldp, valSuffix(e->type)));
        // The plug read becomes a dependency of the plug whose expression this is.
        ZuiExpr* named = operand->id == K::Star ? operand->left : operand;
        ZuiPlug* p = named ? plugOf(named->symbol) : nullptr;
        // m_compiledPlug is null while the body of an ordinary function is compiled (see call), so
        // plugs read there are not recorded as dependencies.
        if (ZuiPlug* cp = c->m_compiledPlug) {
            if (p == cp) {
                c->genError("%LEplug cannot reference itself\n", operand->src);
            } else if (p && !cp->hasDependency(p, 0)) {
                // The opposite direction is asked before the link is added: if p already depends
                // on cp, adding p to cp would close a loop. The error path therefore adds nothing.
                if (p->hasDependency(cp, 1))
                    c->genError("%LEcircular dependency with %P\n", operand->src, p);
                else
                    cp->addDependency(p);
            }
        }
    } else if (e->type.isPlug()) {
        // A result that is itself a plug is loaded with the L suffix, not with the suffix of the
        // value the plug carries.
        makeUNode(e, U::code(U::Ld, U::L));
    } else {
        makeUNode(e, U::code(U::Ld, memSuffix(e->type)));
    }
    if (discard) popNeeded = true;
}

void ZuiCmplr::CodeGen::binary() {
    ZuiExpr* e = node();
    gen(&e->left, ValueMode);
    gen(&e->right, ValueMode);
    // Both operands are read again after gen, which works through the slot and may have put
    // another node there. Each may also be a list, so the type that counts is that of its last
    // node.
    ZuiExpr* l = e->left;
    ZuiExpr* r = e->right;
    if (!l || !r) {
        unsupported();
        return;
    }
    ZuiType lt = l->getLast()->type;
    ZuiType rt = r->getLast()->type;
    // The operation's suffix comes from the left operand alone. The exception is a sum of two
    // address types, which becomes Add with the N suffix that string loads also use.
    ZuiUCode op = idToUCode(e->id);
    if (e->id == K::Plus && lt.isAddr() && rt.isAddr())
        makeUNode(e, U::code(U::Add, U::N));
    else
        makeUNode(e, op + memSuffix(lt));
    if (discard) popNeeded = true;
}

void ZuiCmplr::CodeGen::increment() {
    ZuiExpr* e = node();
    ZuiExpr* target = e->left;
    if (!target) {
        unsupported();
        return;
    }
    // Plugs are refused before anything is generated, so no address is taken of a target that
    // cannot be stepped.
    if (isPlugRead(target) || target->type.isPlug()) {
        c->genError("%LEoperator %k on a plug is not supported\n", e->src, int(e->id));
        return;
    }
    gen(&e->left, AddressMode);
    ZuiType t = e->type.unQual();
    if (t.isPtr()) {
        // A pointer moves by the size of what it points to. With 8-byte elements, ++ puts 8 and --
        // puts -8 in the right operand, and both use Inc, so the sign carries the direction. A
        // pointed-to type of size 0 steps by 1.
        long long step = t.deref().getSize();
        if (step == 0) step = 1;
        dropList(e->right);
        e->right = intConst(e->id == K::Decr ? -step : step);
        makeUNode(e, U::code(U::Inc, 0));
    } else {
        // Numbers need no step operand: the choice of Dec or Inc gives the direction, and the
        // suffix gives the type.
        makeUNode(e, U::code(e->id == K::Decr ? U::Dec : U::Inc, memSuffix(t)));
    }
    if (discard) {
        popNeeded = true;
        effectSeen = true;
    }
}

void ZuiCmplr::CodeGen::member() {
    ZuiExpr* e = node();
    // A plug member is reached through its symbol like a named variable, not by adding an offset
    // to an object's address.
    if (e->type.isPlug()) {
        identifier(e->symbol);
        return;
    }
    ZuiExpr* object = e->left;
    if (!object || !e->symbol) {
        unsupported();
        return;
    }
    // The object's address is needed here. A pointer already has it as its value; any other object
    // has to be generated for its address.
    gen(&e->left, object->type.isPtr() ? ValueMode : AddressMode);
    dropList(e->right);
    // The right operand is replaced by the member's offset, so a member at offset 12 becomes the
    // object's address plus 12. In ValueMode a load follows, unless the value is represented by
    // that address.
    e->right = intConst(e->symbol->offset);
    makeUNode(e, U::code(U::Add, U::L));
    if (mode == ValueMode) {
        if (discard) popNeeded = true;
        if (!valueIsAddress(e, nullptr)) wrapLoad();
    }
}

void ZuiCmplr::CodeGen::index() {
    ZuiExpr* e = node();
    ZuiExpr* base = e->left;
    int baseMode;
    if (isPlugRead(base) || base->type.isPtr())
        baseMode = ValueMode; // a pointer's value is the address indexed
    else if (base->type.isArray())
        baseMode = AddressMode;
    else
        baseMode = mode;
    // A plug base needs two steps, from the plug to the value it carries and from that to the
    // element. The type is read before gen, which may replace the base node.
    ZuiType element = base->type.isPlug() ? base->type.deref().deref() : base->type.deref();
    unsigned size = element.getSize();
    gen(&e->left, baseMode);
    // The index is scaled to bytes: with 4-byte elements, index 3 becomes 3 * 4, and 12 is added
    // to the base. Elements of size 1 need no product.
    if (size > 1 && e->right) {
        ZuiExpr* i = e->right;
        ZuiExpr* m = newNode(K::Star, i->src);
        m->left = i;
        m->right = intConst(size);
        // The product takes the index's place in its list, so it inherits the rest of the list.
        // The index must then let go of it, or the same nodes would hang from two places.
        m->next = i->next;
        i->next = nullptr;
        m->type = ZuiType::getType(K::Int);
        e->right = m;
    }
    gen(&e->right, ValueMode);
    makeUNode(e, U::code(U::Add, U::L));
    if (mode == ValueMode) {
        if (discard) popNeeded = true;
        if (!valueIsAddress(e, nullptr)) wrapLoad(e->src);
    }
}

void ZuiCmplr::CodeGen::conversion() {
    ZuiExpr* e = node();
    gen(&e->right, ValueMode, discard ? 1 : 0);
    if (discard || !e->right) {
        // Nothing is kept: the operand runs for its effects alone.
        splice(&ZuiExpr::right);
        return;
    }
    // The operand may be a list, and the last value produced is the one converted. The walk keeps
    // the type of the latest node and stops at the first whose type is Invalid.
    ZuiType from = e->right->type;
    for (ZuiExpr* x = e->right; x; x = x->next) {
        if (x->type.getId() == K::Invalid) break;
        from = x->type;
    }
    int source = valSuffix(from);
    int target = memSuffix(e->type);
    // Types that share a suffix need no operation, so the conversion node is replaced by its
    // operand.
    if (source == target) {
        splice(&ZuiExpr::right);
        return;
    }
    int op;
    switch (target) {
    case U::B:
        op = U::CvtB;
        break;
    case U::S:
        op = U::CvtS;
        break;
    case U::I:
        op = U::CvtI;
        break;
    case U::F:
        op = U::CvtF;
        break;
    case U::D:
        op = U::CvtD;
        break;
    case U::L:
        op = U::CvtL;
        break;
    default:
        unsupported();
        op = U::CvtI;
        break;
    }
    makeUNode(e, U::code(op, source));
}

// ---------------------------------------------------------------------------------------
// Assignments, connections and calls

void ZuiCmplr::CodeGen::assignment() {
    ZuiExpr* e = node();
    // The target's address is generated before the value, so it lies below the value on the stack
    // when the store runs.
    gen(&e->left, AddressMode);
    ZuiExpr* target = e->left;
    ZuiType tt = target ? target->type : e->type;
    ZuiSymbol* ts = target ? target->symbol : nullptr;
    // True when the assignment sets the plug itself. A plug-typed target that is not immediate is
    // a variable that holds a plug, and takes the ordinary stores or the naming store further
    // down.
    bool plugTarget = tt.isPlug() && isImmediate(ts);

    if (!e->right) {
        // A parameter: the caller's argument is on the stack.
        if (!target)
            makeUNode(e, U::code(U::Pop, 0));
        else if (plugTarget)
            makeUNode(e, tt.deref().isPtr() && tt.deref().deref().isAggregate()
                             ? U::code(U::Pscp, 0)
                             : U::code(U::Pssp, 0));
        else
            makeUNode(e, U::code(U::Ssp, memSuffix(e->type)));
        markStoreTarget(target);
        return;
    }

    // Generating the value can rearrange it. For a call, call has by then moved the function to
    // the right operand, which is where the test for a node-making call looks for the function
    // symbol.
    gen(&e->right, ValueMode);
    ZuiExpr* value = e->right;
    ZuiType vt = value->getLast()->type;
    if (plugTarget && vt.isString()) {
        // Each store comes in two forms, and discard picks the one that leaves no value. That is
        // why this method never sets popNeeded.
        makeUNode(e, U::code(discard ? U::Psp : U::Pst, U::N));
    } else if (plugTarget) {
        makeUNode(e, U::code(discard ? U::Psp : U::Pst, valSuffix(vt)));
    } else if ((tt.isArray() && vt.isArray()) || tt.isAggregate()) {
        unsigned size = tt.getSize();
        // Arrays and aggregates are moved whole, so both sizes must be known and equal: 12 bytes
        // into 16 is refused, and so is a target of size 0.
        if (size == 0 || size != vt.getSize()) {
            c->genError("%LEcannot assign %T to %T\n", e->src, &vt, &tt);
            return;
        }
        makeUNode(e, U::code(discard ? U::Movep : U::Move, 0));
    } else if (value->id == K::LParen && value->right && value->right->symbol &&
               value->right->type.isFunc() && target && target->id == K::Identifier &&
               tt.isPlug() && !isImmediate(ts)) {
        // A node made by a call takes the name of the variable it is assigned to.
        makeUNode(e, U::code(discard ? U::Sppn : U::Spn, U::L));
        markStoreTarget(target);
    } else {
        makeUNode(e, U::code(discard ? U::Stp : U::Sto, memSuffix(e->type)));
        markStoreTarget(target);
    }
}

// The target of a store that is a node or plug variable of a frame: the store keeps the
// record of what the frame holds, and the address needs no other.
void ZuiCmplr::CodeGen::markStoreTarget(ZuiExpr* target) {
    // Only a single named target whose address comes from Lda qualifies. Linked names use Ldi, and
    // computed addresses end in an Add.
    if (!target || target->next || !target->symbol || U::opOf(target->ucode) != U::Lda) return;
    if (target->ucode < 0 || !ZuiScope::designatesObject(target->symbol->type)) return;
    target->flags |= ZuiExpr::SlotChecked | ZuiExpr::ObjectStore;
}

void ZuiCmplr::CodeGen::connection() {
    ZuiExpr* e = node();
    gen(&e->left, AddressMode);
    gen(&e->right, AddressMode);
    makeUNode(e, U::code(U::Cnct, 0));
    if (discard || !e->left) return;
    // The left plug stays for the value of the connection.
    ZuiExpr* last = e->left->getLast();
    // The copy goes at the end of the left operand's list, before the right one is generated into
    // the stack order: left address, copy, right address, Cnct. Cnct uses up the copy and the
    // right address, and the first left address remains as the result.
    ZuiExpr* d = newNode(K::Dup, e->left->src);
    d->type = e->left->type;
    makeUNode(d, U::code(U::Dup, 0));
    d->genWord = generated;
    last->next = d;
    if (mode == ValueMode) {
        // When the value is wanted, a load takes the connection's place in its slot. It takes over
        // the following nodes too, so the connection must drop its own link to them.
        ZuiExpr* w = newNode(K::Star, e->left->src);
        w->left = e;
        w->next = e->next;
        w->type = e->type;
        e->next = nullptr;
        *slot = w;
        ZuiType v = w->type.isPlug() ? w->type.deref() : w->type;
        makeUNode(w, v.isString() ? U::code(U::Ldp, U::N) : U::code(U::Ldp, valSuffix(v)));
    }
}

void ZuiCmplr::CodeGen::call() {
    ZuiExpr* e = node();
    // The arguments are evaluated before the function.
    ZuiExpr* fn = e->left;
    // Operands run left before right, so swapping them puts the arguments on the stack ahead of
    // the function. After this the function is in e->right, which assignment relies on.
    e->left = e->right;
    e->right = fn;
    ZuiSymbol* s = fn->symbol;
    if (!s) {
        unsupported("call of a function that is not named");
        return;
    }
    makeUNode(fn, U::code(U::Ldi, U::L));
    fn->genWord = generated;
    bool toMkp = e->next && e->next->id == K::Mkp;

    if (s->flags & symbolExternFunc) {
        // The signature is built before gen runs, since gen may replace the argument nodes it is
        // made from.
        ZuiName signature = e->left ? e->left->getArgString() : ZuiName("");
        gen(&e->left, ValueMode, -1);
        ZuiToken t(K::StringConst, ZuiSrc(), signature);
        ZuiExpr* sig = new ZuiExpr(t);
        sig->symbol =
            c->defConst(ZuiToken(K::StringConst, ZuiSrc(), ZuiName("\"") + signature + "\""));
        sig->type = sig->symbol->type;
        // The arguments become the left operand of the signature node, so the order is arguments,
        // signature, function, CCall.
        sig->left = e->left;
        e->left = sig;
        makeUNode(sig, U::code(U::Ldi, U::L));
        sig->genWord = generated;
        // A dropped result is asked for with suffix 0, so this path returns without adding a Pop.
        // If a Mkp follows, the result is needed even under discard.
        makeUNode(e, U::code(U::CCall, discard && !toMkp ? 0 : memSuffix(e->type)));
        return;
    }

    ZuiExpr* def = s->getExpr();
    if (!def || !def->right) {
        unsupported("call of a function without a body");
        return;
    }
    gen(&e->left, ValueMode, -1);
    // A function is compiled at its first call, in the middle of compiling the caller. The
    // caller's function and body scope are kept here and put back after the call node is made.
    ZuiExpr* savedFunction = c->m_currentFunction;
    ZuiScope* savedBody = c->m_bodyScope;
    if (e->type.isPlug()) {
        if (!(s->flags & symbolCompiled)) {
            s->flags |= symbolCompiled;
            ZuiExpr* body = def->right;
            c->m_currentFunction = body;
            // Only the parameters are checked and bound here: the statements build the
            // node's inside from their text when the node is made.
            ZuiExpr* statements = body->right;
            body->right = nullptr;
            c->semantic(body);
            body->right = statements;
            c->m_bodyScope = body->scope ? body->scope : ZuiScope::getGlobal();
            c->ucode(&def->right, ValueMode, 0);
        }
        makeUNode(e, U::code(U::NCall, 0));
    } else {
        if (!(s->flags & symbolCompiled)) {
            ZuiPlug* savedPlug = c->m_compiledPlug;
            // Without this, plugs read inside the function would be recorded as dependencies of
            // the plug whose expression calls it.
            c->m_compiledPlug = nullptr;
            // The mark is set before the body is compiled, so a recursive call inside it does not
            // start a second compilation.
            s->flags |= symbolCompiled;
            ZuiExpr* body = def->right;
            c->m_currentFunction = body;
            // Errors in the body may be counted by the lexer of the file that defines it. Only the
            // increase is passed on: if that lexer goes from 2 errors to 3, this one gains 1. When
            // both are the same object, other is cleared so nothing is counted twice.
            ZuiLex* other = ZuiLex::find(body->src.file);
            if (other == c) other = nullptr;
            unsigned errors = c->getErrors();
            unsigned otherErrors = other ? other->getErrors() : 0;
            unsigned otherWarnings = other ? other->getWarnings() : 0;
            c->semantic(body);
            if (c->getErrors() != errors || (other && other->getErrors() != otherErrors))
                s->flags |= symbolFailed;
            if (other) {
                c->incError(other->getErrors() - otherErrors);
                c->incWarning(other->getWarnings() - otherWarnings);
            }
            c->m_bodyScope = body->scope ? body->scope : ZuiScope::getGlobal();
            c->ucode(&def->right, ValueMode, 0);
            c->m_compiledPlug = savedPlug;
        } else if (s->flags & symbolFailed) {
            // Later calls of a function that failed are reported at their own position, as the
            // body is not compiled again.
            c->genError("%LEfunction %s failed to compile\n", fn->src, s->name.text());
        }
        makeUNode(e, U::code(U::Call, memSuffix(e->type)));
    }
    c->m_currentFunction = savedFunction;
    c->m_bodyScope = savedBody;

    if (toMkp) {
        // The Dup wraps the call and is followed by the Mkp, which uses one copy while the other
        // stays as the value. Under discard the single output goes to the Mkp, so neither Dup nor
        // Pop is added.
        if (!discard) {
            // One copy of the node's output serves the plugs declared after the call.
            ZuiExpr* d = newNode(K::Dup);
            makeUNode(d, U::code(U::Dup, 0));
            d->genWord = generated;
            d->type = e->type;
            d->left = e;
            d->next = e->next;
            e->next = nullptr;
            *slot = d;
        }
    } else if (discard && e->type.unQual().getId() != K::Void) {
        // A result that nobody uses is removed right after the call; a void function leaves none
        // to remove.
        ZuiExpr* p = newNode(K::Pop);
        makeUNode(p, U::code(U::Pop, 0));
        p->genWord = generated;
        p->next = e->next;
        e->next = p;
    }
}
