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
#include "ZuiCmplr.h"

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

namespace {

typedef ZuiToken K;
namespace U = ZuiU;

// Symbol flags owned by the compiler, shared with the semantic pass: an outside C function;
// a script function compiled at its first call, and one whose compilation failed.
const unsigned symbolExternFunc = 0x200;
const unsigned symbolCompiled = ZuiCmplr::SymCompiled;
const unsigned symbolFailed = ZuiCmplr::SymFailed;

// The mark of a node the driver has handled, so that a list spliced into another one is not
// generated twice.
const int generated = 1;

// The suffix of a value as it is stored: a plug type is a plug handle.
int memSuffix(const ZuiType& t) {
    if (t.isPlug()) return U::L;
    return t.getSuffix();
}

// The suffix of a value as it is computed: a plug type gives its value's.
int valSuffix(const ZuiType& t) {
    return t.getSuffix();
}

bool isImmediate(const ZuiSymbol* s) {
    return s && (s->flags & ZuiSymbol::Refers);
}

// A symbol that stands for a plug: its value is the plug.
ZuiPlug* plugOf(const ZuiSymbol* s) {
    if (!s || !(s->flags & ZuiSymbol::Refers) || !s->type.isPlug()) return nullptr;
    if (s->flags & (ZuiSymbol::LaidOut | ZuiSymbol::HasExpr | ZuiSymbol::HasStorage))
        return nullptr;
    return static_cast<ZuiPlug*>(s->value.ptr);
}

// Whether a node's value in mode 0 is its address, or a plug handle, already: no load.
bool valueIsAddress(const ZuiExpr* e, const ZuiSymbol* s) {
    if (e->type.isPlug()) return isImmediate(s);
    return e->type.isArray() || e->type.isAggregate();
}

// Whether a node is a plug read: a "*" node without left operand over a plug.
bool isPlugRead(const ZuiExpr* e) {
    return e && e->id == K::Star && !e->left && e->right && e->right->type.isPlug();
}

bool isStatementMark(const ZuiExpr* e) {
    return e->id == K::RParen || e->id == K::Semicolon;
}

} // namespace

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

// One node's generation: the flags that decide whether a pop follows, and the branch
// context, which reaches only the short-circuit operators that are the condition itself.
class ZuiCmplr::CodeGen {
public:
    CodeGen(ZuiCmplr* c, ZuiExpr** slot, int mode, int discard)
        : c(c), slot(slot), mode(mode), discard(discard), savedFalse(c->m_falseTarget),
          savedTrue(c->m_trueTarget) {
        ZuiId id = (*slot)->id;
        if (id != K::AndAnd && id != K::OrOr) c->m_falseTarget = c->m_trueTarget = nullptr;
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
    void conditional();
    void ifThen();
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

// ---------------------------------------------------------------------------------------
// Values and places

void ZuiCmplr::CodeGen::constant() {
    ZuiExpr* e = node();
    if (discard) {
        c->noEffect(e);
        return;
    }
    makeUNode(e, U::code(U::Ldi, memSuffix(e->type)));
}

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
        if (ZuiPlug* cp = c->m_compiledPlug) {
            if (p == cp) {
                c->genError("%LEplug cannot reference itself\n", operand->src);
            } else if (p && !cp->hasDependency(p, 0)) {
                if (p->hasDependency(cp, 1))
                    c->genError("%LEcircular dependency with %P\n", operand->src, p);
                else
                    cp->addDependency(p);
            }
        }
    } else if (e->type.isPlug()) {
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
    ZuiExpr* l = e->left;
    ZuiExpr* r = e->right;
    if (!l || !r) {
        unsupported();
        return;
    }
    ZuiType lt = l->getLast()->type;
    ZuiType rt = r->getLast()->type;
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
    if (isPlugRead(target) || target->type.isPlug()) {
        c->genError("%LEoperator %k on a plug is not supported\n", e->src, int(e->id));
        return;
    }
    gen(&e->left, AddressMode);
    ZuiType t = e->type.unQual();
    if (t.isPtr()) {
        long long step = t.deref().getSize();
        if (step == 0) step = 1;
        dropList(e->right);
        e->right = intConst(e->id == K::Decr ? -step : step);
        makeUNode(e, U::code(U::Inc, 0));
    } else {
        makeUNode(e, U::code(e->id == K::Decr ? U::Dec : U::Inc, memSuffix(t)));
    }
    if (discard) {
        popNeeded = true;
        effectSeen = true;
    }
}

void ZuiCmplr::CodeGen::member() {
    ZuiExpr* e = node();
    if (e->type.isPlug()) {
        identifier(e->symbol);
        return;
    }
    ZuiExpr* object = e->left;
    if (!object || !e->symbol) {
        unsupported();
        return;
    }
    gen(&e->left, object->type.isPtr() ? ValueMode : AddressMode);
    dropList(e->right);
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
    ZuiType element = base->type.isPlug() ? base->type.deref().deref() : base->type.deref();
    unsigned size = element.getSize();
    gen(&e->left, baseMode);
    if (size > 1 && e->right) {
        ZuiExpr* i = e->right;
        ZuiExpr* m = newNode(K::Star, i->src);
        m->left = i;
        m->right = intConst(size);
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
    ZuiType from = e->right->type;
    for (ZuiExpr* x = e->right; x; x = x->next) {
        if (x->type.getId() == K::Invalid) break;
        from = x->type;
    }
    int source = valSuffix(from);
    int target = memSuffix(e->type);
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
    gen(&e->left, AddressMode);
    ZuiExpr* target = e->left;
    ZuiType tt = target ? target->type : e->type;
    ZuiSymbol* ts = target ? target->symbol : nullptr;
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

    gen(&e->right, ValueMode);
    ZuiExpr* value = e->right;
    ZuiType vt = value->getLast()->type;
    if (plugTarget && vt.isString()) {
        makeUNode(e, U::code(discard ? U::Psp : U::Pst, U::N));
    } else if (plugTarget) {
        makeUNode(e, U::code(discard ? U::Psp : U::Pst, valSuffix(vt)));
    } else if ((tt.isArray() && vt.isArray()) || tt.isAggregate()) {
        unsigned size = tt.getSize();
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
    ZuiExpr* d = newNode(K::Dup, e->left->src);
    d->type = e->left->type;
    makeUNode(d, U::code(U::Dup, 0));
    d->genWord = generated;
    last->next = d;
    if (mode == ValueMode) {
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
        ZuiName signature = e->left ? e->left->getArgString() : ZuiName("");
        gen(&e->left, ValueMode, -1);
        ZuiToken t(K::StringConst, ZuiSrc(), signature);
        ZuiExpr* sig = new ZuiExpr(t);
        sig->symbol =
            c->defConst(ZuiToken(K::StringConst, ZuiSrc(), ZuiName("\"") + signature + "\""));
        sig->type = sig->symbol->type;
        sig->left = e->left;
        e->left = sig;
        makeUNode(sig, U::code(U::Ldi, U::L));
        sig->genWord = generated;
        makeUNode(e, U::code(U::CCall, discard && !toMkp ? 0 : memSuffix(e->type)));
        return;
    }

    ZuiExpr* def = s->getExpr();
    if (!def || !def->right) {
        unsupported("call of a function without a body");
        return;
    }
    gen(&e->left, ValueMode, -1);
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
            c->m_compiledPlug = nullptr;
            s->flags |= symbolCompiled;
            ZuiExpr* body = def->right;
            c->m_currentFunction = body;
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
            c->genError("%LEfunction %s failed to compile\n", fn->src, s->name.text());
        }
        makeUNode(e, U::code(U::Call, memSuffix(e->type)));
    }
    c->m_currentFunction = savedFunction;
    c->m_bodyScope = savedBody;

    if (toMkp) {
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
        ZuiExpr* p = newNode(K::Pop);
        makeUNode(p, U::code(U::Pop, 0));
        p->genWord = generated;
        p->next = e->next;
        e->next = p;
    }
}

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
    ZuiType ct = e->left ? e->left->getLast()->type : ZuiType::getType(K::Int);
    ZuiExpr* b = c->genBranch(&j->next, U::code(U::Beq, valSuffix(ct)));
    c->m_trueTarget = &b->next;
    c->m_falseTarget = &j->next;
    gen(&e->left, ValueMode);
    c->m_falseTarget = c->m_trueTarget = nullptr;
    ZuiExpr* cond = e->left;
    e->left = nullptr;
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
    ZuiType ct = e->left ? e->left->getLast()->type : ZuiType::getType(K::Int);
    ZuiExpr* b = c->genBranch(&thenLast->next, U::code(U::Beq, valSuffix(ct)));
    c->m_falseTarget = &thenLast->next;
    c->m_trueTarget = &b->next;
    gen(&e->left, ValueMode);
    c->m_falseTarget = c->m_trueTarget = nullptr;
    ZuiExpr* cond = e->left;
    e->left = nullptr;
    cond->getLast()->next = b;
    b->next = thenList;
    thenLast->next = after;
    *slot = cond;
    dropNode(e);
}

// A node that does nothing, whose next field a loop branches back through: it stays in the
// list, so the field lives as long as the loop.
static ZuiExpr* anchor() {
    ZuiExpr* n = orNop(nullptr);
    return n;
}

void ZuiCmplr::CodeGen::forLoop() {
    ZuiExpr* e = node();
    ZuiExpr* after = e->next;
    // The init statements, then the node that holds the condition and the step.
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
    if (init) c->ucode(&init, ValueMode, 1);
    if (cond) c->ucode(&cond, ValueMode, 0);
    if (step) c->ucode(&step, ValueMode, 1);
    c->ucode(&e->right, ValueMode, 1);
    ZuiExpr* body = orNop(e->right);
    e->right = nullptr;

    ZuiExpr* head = init ? init : anchor();
    ZuiExpr* headLast = head->getLast();
    ZuiExpr* j = c->genBranch(&headLast->next, U::code(U::Jmp, 0));
    ZuiExpr* b = nullptr;
    if (cond) {
        ZuiType ct = cond->getLast()->type;
        b = c->genBranch(&j->next, U::code(U::Beq, valSuffix(ct)));
        headLast->next = cond;
        cond->getLast()->next = b;
        b->next = body;
    } else {
        headLast->next = body;
    }
    ZuiExpr* last = body->getLast();
    if (step) {
        last->next = step;
        last = step->getLast();
    }
    last->next = j;
    j->next = after;
    *slot = head;
    dropNode(e);
}

void ZuiCmplr::CodeGen::whileLoop() {
    ZuiExpr* e = node();
    ZuiExpr* after = e->next;
    c->ucode(&e->right, ValueMode, 1);
    ZuiExpr* body = orNop(e->right);
    e->right = nullptr;
    ZuiExpr* bodyLast = body->getLast();
    ZuiExpr* j = c->genBranch(&bodyLast->next, U::code(U::Jmp, 0));
    ZuiType ct = e->left ? e->left->getLast()->type : ZuiType::getType(K::Int);
    ZuiExpr* b = c->genBranch(&j->next, U::code(U::Bne, valSuffix(ct)));
    c->m_falseTarget = &b->next;
    c->m_trueTarget = &j->next;
    gen(&e->left, ValueMode);
    c->m_falseTarget = c->m_trueTarget = nullptr;
    ZuiExpr* cond = e->left;
    e->left = nullptr;
    j->next = body;
    bodyLast->next = cond;
    cond->getLast()->next = b;
    b->next = after;
    *slot = j;
    dropNode(e);
}

void ZuiCmplr::CodeGen::doLoop() {
    ZuiExpr* e = node();
    ZuiExpr* after = e->next;
    ZuiExpr* test = e->right; // a "while" node whose right operand is the condition
    ZuiExpr* condSlot = test ? test->right : nullptr;
    if (test) {
        test->right = nullptr;
        e->right = nullptr;
        dropNode(test);
    }
    c->ucode(&e->left, ValueMode, 1);
    ZuiExpr* head = anchor();
    head->next = orNop(e->left);
    e->left = nullptr;
    ZuiExpr* cond = condSlot;
    ZuiType ct = cond ? cond->getLast()->type : ZuiType::getType(K::Int);
    ZuiExpr* b = c->genBranch(&head->next, U::code(U::Bne, valSuffix(ct)));
    c->m_trueTarget = &head->next;
    c->m_falseTarget = &b->next;
    if (cond) c->ucode(&cond, ValueMode, 0);
    c->m_falseTarget = c->m_trueTarget = nullptr;
    ZuiExpr* last = head->getLast();
    if (cond) {
        last->next = cond;
        last = cond->getLast();
    }
    last->next = b;
    b->next = after;
    *slot = head;
    dropNode(e);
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
