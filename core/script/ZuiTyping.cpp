// Operator typing of the script language: the type of every operator node and the one way
// the compiler changes the type of a value, a node hung over it. castto converts one
// operand ("cvt", or "*" reading a plug, whose value an operator never uses directly);
// promote brings two operands to a common type by converting one of them. The operator
// rules check their operands, convert them with these two and type the node; a few rewrite
// the tree: pointer arithmetic scales the offset, prefix "++" and "--" become compound
// assignments, and compound assignments become assignments of the operator applied to a
// "dup" of the target.
//
// What it hands on: operand types that the code generator picks operations from, every
// conversion an explicit node typed with its target, a division of two integer literals
// typed double (1/2 is 0.5).
#include "ZuiCmplr.h"

#include "ZuiExpr.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

namespace {

using K = ZuiToken;

ZuiType T(ZuiId id) {
    return ZuiType::getType(id);
}

bool isConstQualified(const ZuiType& t) {
    return t.getId() == K::Const || t.getId() == K::ConstVolatile;
}

// A pointer or an array itself (not a plug of one), without qualifiers.
bool isBareAddr(const ZuiType& t) {
    ZuiId id = t.unQual().getId();
    return id == K::Pointer || id == K::Array;
}

// What an address points at, looking through a plug of an address.
ZuiType pointee(const ZuiType& t) {
    ZuiType u = t.unQual();
    if (u.getId() == K::Plug) u = u.getBase().unQual();
    return u.getBase();
}

bool isIntLiteral(const ZuiExpr* e) {
    if (e->id == K::Minus && !e->left && e->right) e = e->right;
    return e->id == K::IntConst;
}

ZuiExpr* newNode(ZuiId id, const ZuiSrc& src) {
    return new ZuiExpr(ZuiToken(id, src, ZuiToken::getTokenName(id)));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Conversions

void ZuiCmplr::castto(ZuiExpr** slot, const ZuiType& type, int explicitCast) {
    ZuiExpr* e = *slot;
    if (!e || e->type == ZuiType::null || type == ZuiType::null) return;
    if (e->id == K::Colon && !e->right && e->left) {
        // A labelled statement gives the value of the statement it labels: that statement is
        // converted, in its place after the label's name (or in the label's place once the
        // name is gone), so that the value the conversion reads is the one the code leaves.
        ZuiExpr** statement = e->left->next ? &e->left->next : &e->left;
        castto(statement, type, explicitCast);
        e->type = (*statement)->type;
        return;
    }
    const ZuiType t = type.unQual();
    const ZuiType s = e->type.unQual();
    if (t.getId() == K::Void || t == s) return;
    // A plug of an address takes an address of the same thing as it is.
    if (t.getId() == K::Plug && t.getBase().isAddr() && s.isAddr() &&
        pointee(t).unQual() == pointee(s).unQual())
        return;
    if (isBareAddr(t) && isBareAddr(s) && pointee(t).unQual() == pointee(s).unQual()) {
        const bool longerArray =
            t.getId() == K::Array && t.getSize() != 0 &&
            (s.getId() != K::Array || (s.getSize() != 0 && s.getSize() < t.getSize()));
        const bool dropsConst = isConstQualified(pointee(s)) && !isConstQualified(pointee(t));
        if (!longerArray && !dropsConst) return;
    }
    auto refuse = [&]() { located("%LEcannot convert type %T to %T\n", e->src, &s, &t); };
    if (!s.isArithmetic()) {
        const bool plugOfTarget = s.getId() == K::Plug && s.getBase().unQual() == t;
        if (!(s.isAddr() && explicitCast) && !plugOfTarget) return refuse();
    }
    if (!t.isArithmetic()) {
        if (!t.isAddr() && t.getId() != K::Plug) return refuse();
        const bool zero = e->id == K::IntConst && e->symbol && e->symbol->value.l == 0;
        if (!s.isAddr() && s.getId() != K::Plug && !explicitCast && !zero) return refuse();
    }
    // Reading a plug is a node of its own; every other conversion is a "cvt".
    ZuiExpr* c = newNode(e->type.isPlug() ? ZuiId(K::Star) : ZuiId(K::Cvt), e->src);
    c->right = e;
    c->next = e->next;
    e->next = nullptr;
    c->type = type;
    if (c->id == K::Cvt && type.isAddr() && e->isAddressable()) c->setAddressable(true);
    *slot = c;
}

ZuiType ZuiCmplr::promote(ZuiExpr** a, ZuiExpr** b) {
    for (ZuiExpr** op : {a, b}) {
        const ZuiType t = (*op)->type;
        if (!t.isPlug()) continue;
        const ZuiType value = t.unQual().getBase();
        if (value.unQual().getId() != K::Pointer) castto(op, value, 0);
    }
    const ZuiType at = (*a)->type.unQual();
    const ZuiType bt = (*b)->type.unQual();
    if (at != bt) {
        if (isBareAddr(at) && isBareAddr(bt) && pointee(at).unQual() == pointee(bt).unQual()) {
            // Two addresses of one thing: the shorter array, or a pointer.
            ZuiType elem = pointee(at).unQual();
            if (isConstQualified(pointee(at)) || isConstQualified(pointee(bt)))
                elem = elem.qualify(K::Const);
            ZuiType common;
            if (at.getId() == K::Array || bt.getId() == K::Array) {
                const unsigned es = elem.getSize() ? elem.getSize() : 1;
                const unsigned na = at.getId() == K::Array ? at.getSize() / es : 0;
                const unsigned nb = bt.getId() == K::Array ? bt.getSize() / es : 0;
                common = elem.arrayOf(na < nb ? na : nb);
            } else {
                common = elem.ptrTo();
            }
            if (isConstQualified((*a)->type) || isConstQualified((*b)->type))
                common = common.qualify(K::Const);
            return common;
        }
        // The operand of the smaller kind is converted: to the other's type, made unsigned
        // when the converted operand is unsigned.
        if (at.getId() < bt.getId())
            castto(a, at.isSigned() ? bt : bt.unSign(), 0);
        else if (at.getId() > bt.getId())
            castto(b, bt.isSigned() ? at : at.unSign(), 0);
        else
            castto(b, at, 0);
    }
    return isConstQualified((*a)->type) ? (*b)->type : (*a)->type;
}

void ZuiCmplr::valueOperand(ZuiExpr** slot) {
    semcheck(*slot);
    ZuiExpr* e = *slot;
    if (e && e->type != ZuiType::null && e->type.isPlug())
        castto(slot, e->type.unQual().getBase(), 0);
}

void ZuiCmplr::badOpType(const ZuiSrc& at, ZuiId op, const ZuiType& type) {
    located("%LEoperator %k is undefined on %t\n", at, op, &type);
}

// ---------------------------------------------------------------------------------------
// Operators

void ZuiCmplr::arithmeticOp(ZuiExpr* e) {
    valueOperand(&e->left);
    valueOperand(&e->right);
    ZuiExpr* l = e->left;
    ZuiExpr* r = e->right;
    if (!l || !r || l->type == ZuiType::null || r->type == ZuiType::null) return;
    const bool additive = e->id == K::Plus || e->id == K::Minus;
    if (!l->type.isArithmetic() && !(additive && l->type.isAddr()))
        return badOpType(e->src, e->id, l->type);
    if (e->id == K::Plus && l->type.isString() && r->type.isString()) {
        // Texts joined.
        e->type = l->type;
        return;
    }
    if (!r->type.isArithmetic()) return badOpType(e->src, e->id, r->type);
    if (l->type.isAddr()) {
        castto(&e->right, T(K::UInt), 0);
        e->type = l->type;
        const unsigned size = pointee(e->type).getSize();
        if (size > 1) {
            // The offset counts elements: it is scaled to bytes.
            ZuiExpr* offset = e->right;
            ZuiExpr* scale = newNode(K::Star, offset->src);
            ZuiExpr* bytes =
                new ZuiExpr(ZuiToken(K::IntConst, offset->src, ZuiName::getString(int(size))));
            scale->left = offset;
            scale->right = bytes;
            scale->next = offset->next;
            offset->next = nullptr;
            semcheck(bytes);
            scale->type = T(K::Int);
            e->right = scale;
        }
        return;
    }
    e->type = promote(&e->left, &e->right);
    // A division of integer literals keeps its fraction: 1/2 is 0.5.
    if (e->id == K::Slash && isIntLiteral(e->left) && isIntLiteral(e->right))
        e->type = T(K::Double);
}

void ZuiCmplr::bitOp(ZuiExpr* e) {
    if (!e->left) {
        valueOperand(&e->right);
        ZuiExpr* r = e->right;
        if (!r || r->type == ZuiType::null) return;
        if (!r->type.isInt()) return badOpType(e->src, e->id, r->type);
        e->type = r->type;
        return;
    }
    valueOperand(&e->left);
    valueOperand(&e->right);
    ZuiExpr* l = e->left;
    ZuiExpr* r = e->right;
    if (!r || l->type == ZuiType::null || r->type == ZuiType::null) return;
    if (!l->type.isInt()) return badOpType(e->src, e->id, l->type);
    if (!r->type.isInt()) return badOpType(e->src, e->id, r->type);
    e->type = promote(&e->left, &e->right);
}

void ZuiCmplr::compareOp(ZuiExpr* e) {
    valueOperand(&e->left);
    valueOperand(&e->right);
    ZuiExpr* l = e->left;
    ZuiExpr* r = e->right;
    if (!l || !r || l->type == ZuiType::null || r->type == ZuiType::null) return;
    if (!l->type.isArithmetic() && !l->type.isAddr()) return badOpType(e->src, e->id, l->type);
    if (!r->type.isArithmetic() && !r->type.isAddr()) return badOpType(e->src, e->id, r->type);
    promote(&e->left, &e->right);
    e->type = T(K::UInt);
}

void ZuiCmplr::logicOp(ZuiExpr* e) {
    if (e->left) condOp(&e->left);
    condOp(&e->right);
    if ((e->left && e->left->type == ZuiType::null) || !e->right || e->right->type == ZuiType::null)
        return;
    e->type = T(K::UInt);
}

void ZuiCmplr::condOp(ZuiExpr** slot) {
    semcheck(*slot);
    ZuiExpr* e = *slot;
    if (!e || e->type == ZuiType::null) return;
    if (e->type.isArithmetic()) {
        if (e->type.isPlug()) castto(slot, e->type.unQual().getBase(), 0);
    } else if (e->type.isAddr()) {
        if (e->type.isPlug()) castto(slot, e->type.unQual().getBase(), 0);
        // An address is tested whole: as the unsigned word of its width.
        castto(slot, T(K::ULong), 1);
    } else {
        located("%LEillegal use of type %Tin conditional expression\n", e->src, &e->type);
    }
}

void ZuiCmplr::unaryOp(ZuiExpr* e, int modifiable) {
    ZuiExpr** slot = e->left ? &e->left : &e->right;
    semcheck(*slot);
    ZuiExpr* o = *slot;
    if (!o || o->type == ZuiType::null) return;
    if (modifiable && isConstQualified(o->type)) {
        located("%LEillegal operation on constant\n", e->src);
        return;
    }
    // A negated address points nowhere: a minus takes numbers only.
    const bool minus = !modifiable && e->id == K::Minus;
    if (!o->type.isArithmetic() && (minus || !o->type.isAddr()))
        return badOpType(e->src, e->id, o->type);
    if (o->type.isPlug()) castto(slot, o->type.unQual().getBase(), 0);
    o = *slot;
    if (modifiable && !o->isAddressable())
        located("%LEoperator %k needs a modifiable value\n", o->src, e->id);
    e->type = o->type;
    // A negated value is a new value, not the variable it was taken from.
    e->setAddressable(!minus && o->isAddressable());
}

void ZuiCmplr::incrementOp(ZuiExpr* e) {
    const unsigned errors = getErrors();
    unaryOp(e, 1);
    if (e->left || e->type == ZuiType::null || getErrors() != errors) return;
    // ++x is x += 1.
    e->left = e->right;
    e->right = new ZuiExpr(ZuiToken(K::IntConst, e->src, ZuiName("1")));
    e->type = ZuiType::null;
    e->setAddressable(false);
    e->id = e->id == K::Incr ? ZuiId(K::PlusAssign) : ZuiId(K::MinusAssign);
    e->text = ZuiToken::getTokenName(e->id);
    semcheck(e);
}

void ZuiCmplr::compoundOp(ZuiExpr* e) {
    semcheck(e->right);
    semcheck(e->left);
    ZuiExpr* l = e->left;
    if (!l || l->type == ZuiType::null || !e->right) return;
    if (!l->isAddressable()) located("%LEleft side of %k must be modifiable\n", e->src, e->id);
    if (e->right->type == ZuiType::null) {
        e->type = l->type;
        e->setAddressable(false);
        return;
    }
    if (l->type.isAddr()) {
        if (e->id != K::PlusAssign && e->id != K::MinusAssign) {
            located("%LEoperator %k undefined on pointers\n", e->src, e->id);
            return;
        }
        castto(&e->right, T(K::UInt), 0);
    } else {
        // A plug target takes a number computed now from its value.
        castto(&e->right, l->type.isPlug() ? l->type.unQual().getBase() : l->type, 0);
    }
    // x op= y is x = dup(x) op y.
    ZuiExpr* dup = newNode(K::Dup, ZuiSrc());
    dup->type = l->type;
    dup->symbol = l->symbol;
    dup->setAddressable(l->isAddressable());
    const ZuiId op = K::compoundOperator(e->id);
    ZuiExpr* value = newNode(op, ZuiSrc());
    value->left = dup;
    value->right = e->right;
    e->right = value;
    e->id = K::Assign;
    e->text = ZuiToken::getTokenName(K::Assign);
    assignOp(e, true);
}

void ZuiCmplr::conditionalOp(ZuiExpr* e, ZuiExpr** colonSlot) {
    condOp(&e->left);
    ZuiExpr* colon = *colonSlot;
    if (!colon) return;
    if (colon->id != K::Colon) {
        semcheck(colon);
        return;
    }
    semcheck(colon->left);
    semcheck(colon->right);
    ZuiExpr* a = colon->left;
    ZuiExpr* b = colon->right;
    if (!a || !b || a->type == ZuiType::null || b->type == ZuiType::null) return;
    if (!a->type.isCompatible(b->type)) {
        located("%LEbranches of conditional expression have incompatible types, %T and %T\n",
                colon->src, &a->type, &b->type);
        return;
    }
    colon->type = promote(&colon->left, &colon->right);
    colon->setAddressable(colon->left->isAddressable() && colon->right->isAddressable());
    if (!e->left || e->left->type == ZuiType::null) return;
    e->type = colon->type;
}

void ZuiCmplr::derefOp(ZuiExpr* e) {
    valueOperand(&e->right);
    ZuiExpr* o = e->right;
    if (!o || o->type == ZuiType::null) return;
    if (!o->type.isAddr()) {
        located("%LEpointer to object required\n", o->src);
        return;
    }
    e->type = pointee(o->type);
    e->setAddressable(o->isAddressable());
}

void ZuiCmplr::addressOp(ZuiExpr* e) {
    m_addressType = T(K::Void).ptrTo();
    semcheck(e->right);
    m_addressType = ZuiType::null;
    ZuiExpr* o = e->right;
    if (!o || o->type == ZuiType::null) return;
    if (!o->isAddressable()) located("%LEcannot take address of expression\n", o->src);
    e->type = o->type.ptrTo();
}

void ZuiCmplr::indexOp(ZuiExpr* e, const ZuiType& assigned) {
    ZuiExpr* index = e->right;
    if (index && !(index->id == K::RBracket && !index->left && !index->right)) {
        // An index read from a plug is its value.
        valueOperand(&e->right);
        index = e->right;
    } else {
        located("%LEexpression must have integral type\n", index ? index->src : e->src);
        index = nullptr;
    }
    m_assignedType = assigned;
    semcheck(e->left);
    m_assignedType = ZuiType::null;
    if (!e->left || e->left->type == ZuiType::null) return;
    if (e->left->type.isPlug()) castto(&e->left, e->left->type.unQual().getBase(), 0);
    if (!e->left->type.isAddr()) {
        located("%LEleft side of [ must be an array or pointer\n", e->src);
        return;
    }
    if (!index || index->type == ZuiType::null) return;
    if (!index->type.isInt()) located("%LEexpression must have integral type\n", index->src);
    e->type = pointee(e->left->type);
    e->setAddressable(true);
}
