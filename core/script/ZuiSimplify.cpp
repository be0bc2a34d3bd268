// Simplification of checked statements, run on each statement just before its code is
// generated. Constant arithmetic and constant conversions fold into constants (with the
// same defined results as the interpreter: wrapping, the smallest integer divided by -1,
// saturating float-to-int conversion), constant curve keys and float lists become ready
// data, and nodes that only carry syntax (parentheses, casts, comma operators, scope
// qualifiers, labels, stray closing marks) leave the tree. Declarations with initialisers
// become assignments. Folded values live in temporaries of the compiler's scope, so a
// folded node is a constant node whose symbol holds the value.
#include "ZuiArith.h"
#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiExprEdit.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <cstdlib>
#include <cstring>

using namespace ZuiExprEdit;

namespace {

typedef ZuiToken K;

// Where a comma operator reports the last node of its flattened list to the comma operator
// whose left operand it is, so that long left-nested comma chains are not walked again.
ZuiExpr** commaTail = nullptr;

bool isIntConst(const ZuiExpr* e) {
    return e && e->id == K::IntConst && e->symbol && !e->next && !e->left && !e->right;
}
bool isFloatConst(const ZuiExpr* e) {
    return e && e->id == K::FloatConst && e->symbol && !e->next && !e->left && !e->right;
}
// A float list already folded into data.
bool isFoldedList(const ZuiExpr* e) {
    return e && e->id == K::LBracket && !e->left && !e->right && e->symbol &&
           (e->symbol->flags & ZuiSymbol::HasStorage);
}

// Makes the node a constant of the id whose value the symbol holds; its operands go.
void becomeConstant(ZuiExpr* n, ZuiId id, ZuiSymbol* s) {
    dropList(n->left);
    dropList(n->right);
    n->left = nullptr;
    n->right = nullptr;
    n->id = id;
    n->symbol = s;
}

// Makes a symbol the owner of a block of floats: the value is the block's address.
void holdData(ZuiSymbol* s, void* block) {
    if ((s->flags & ZuiSymbol::HasStorage) && s->value.ptr) free(s->value.ptr);
    s->flags &= ~unsigned(ZuiSymbol::Stored | ZuiSymbol::LaidOut);
    s->flags |= ZuiSymbol::Temporary | ZuiSymbol::HasStorage;
    s->value.l = 0;
    s->value.ptr = block;
}

float* newFloats(size_t bytes) {
    void* block = calloc(1, bytes < 4 ? 4 : bytes);
    if (!block) {
        ZuiSys::error("%Ememory allocation failed\n");
        ZuiSys::exit(1);
    }
    return static_cast<float*>(block);
}

// The value of a float list element, as a float.
float elementValue(const ZuiExpr* e) {
    return float(floatValue(e->symbol, e->type));
}

// Integer arithmetic at the width of the result: 64 bits for long and addresses, else 32
// bits narrowed to the type, as the interpreter computes it.
int64_t intOp(ZuiId op, int64_t a, int64_t b, const ZuiType& t) {
    if (isWide(t)) {
        switch (op) {
        case K::Plus:
            return ZuiArith::add(a, b);
        case K::Minus:
            return ZuiArith::sub(a, b);
        case K::Star:
            return ZuiArith::mul(a, b);
        default:
            return ZuiArith::div(a, b);
        }
    }
    int32_t x = int32_t(a), y = int32_t(b);
    switch (op) {
    case K::Plus:
        return ZuiArith::add(x, y);
    case K::Minus:
        return ZuiArith::sub(x, y);
    case K::Star:
        return ZuiArith::mul(x, y);
    default:
        return ZuiArith::div(x, y);
    }
}

double floatOp(ZuiId op, double a, double b, bool single) {
    if (single) {
        float x = float(a), y = float(b);
        switch (op) {
        case K::Plus:
            return x + y;
        case K::Minus:
            return x - y;
        case K::Star:
            return x * y;
        default:
            return ZuiArith::fdiv(x, y);
        }
    }
    switch (op) {
    case K::Plus:
        return a + b;
    case K::Minus:
        return a - b;
    case K::Star:
        return a * b;
    default:
        return ZuiArith::fdiv(a, b);
    }
}

// The quotient of two integer constants computed in the result's own type, unsigned types
// unsigned.
int64_t intQuotient(int64_t a, int64_t b, const ZuiType& t) {
    switch (kindOf(t)) {
    case K::UChar:
        return uint8_t(b) ? uint8_t(a) / uint8_t(b) : 0;
    case K::UShort:
        return uint16_t(b) ? uint16_t(a) / uint16_t(b) : 0;
    case K::UInt:
        return uint32_t(b) ? uint32_t(a) / uint32_t(b) : 0;
    case K::ULong:
        return uint64_t(b) ? int64_t(uint64_t(a) / uint64_t(b)) : 0;
    default:
        return intOp(K::Slash, a, b, t);
    }
}

} // namespace

void ZuiCmplr::simplify(ZuiExpr** slot) {
    ZuiExpr* n = *slot;
    if (!n) return;

    // A function body's parameter list stays as the block generation expects it.
    bool paramBlock = n->id == K::LBrace && n->left;
    // The last node of the left operand's list when a comma operator there reported it.
    ZuiExpr* tail = nullptr;
    if (n->left && !paramBlock) {
        ZuiExpr** saved = commaTail;
        commaTail = &tail;
        simplify(&n->left);
        commaTail = saved;
    }
    if (n->id == K::OpenBlock || paramBlock) return;
    if (n->right) {
        ZuiExpr** saved = commaTail;
        commaTail = nullptr;
        simplify(&n->right);
        commaTail = saved;
    }
    // A closing mark left after the node goes.
    while (ZuiExpr* after = n->next) {
        if ((after->id != K::RParen && after->id != K::RBracket) || after->left || after->right)
            break;
        n->next = after->next;
        after->next = nullptr;
        dropNode(after);
    }

    switch (n->id) {
    case K::ColonColon:
    case K::Plus:
    case K::LParen:
    case K::RParen: {
        bool splice = false;
        if (n->id == K::ColonColon || n->id == K::LParen) splice = !n->left;
        if (n->id == K::RParen) splice = true; // a cast: the conversion below it stays
        if (n->id == K::Plus && !n->left) splice = true;
        if (splice) {
            ZuiExpr* operand = n->right;
            n->right = nullptr;
            // A cast's type words go with it.
            dropList(n->left);
            n->left = nullptr;
            if (!operand) {
                *slot = n->next;
                n->next = nullptr;
                dropNode(n);
                return;
            }
            ZuiExpr* last = operand->getLast();
            last->next = n->next;
            if (!operand->scope && n->scope) {
                operand->scope = n->scope;
                n->scope = nullptr;
            }
            if (n->id != K::ColonColon && operand->type == ZuiType::null) operand->type = n->type;
            *slot = operand;
            dropNode(n);
            return;
        }
        break;
    }
    default:
        break;
    }

    switch (n->id) {
    case K::Sizeof:
    case K::Typeof:
    case K::Typename:
        dropList(n->right);
        n->right = nullptr;
        return;

    case K::Plus:
    case K::Minus:
    case K::Star:
    case K::Slash: {
        ZuiExpr* a = n->left;
        ZuiExpr* b = n->right;
        if (!a && b && n->id == K::Minus) {
            // Unary minus of a constant.
            if (isIntConst(b)) {
                ZuiSymbol* s = tmpScope()->defTmp(n->type.unQual());
                setIntValue(s, n->type, intOp(K::Minus, 0, intValue(b->symbol, b->type), n->type));
                becomeConstant(n, K::IntConst, s);
            } else if (isFloatConst(b)) {
                ZuiSymbol* s = tmpScope()->defTmp(n->type.unQual());
                setFloatValue(s, n->type, -floatValue(b->symbol, b->type));
                becomeConstant(n, K::FloatConst, s);
            }
            return;
        }
        if (!a || !b || a->next || b->next) return;
        if (n->id == K::Slash && (b->id == K::IntConst || b->id == K::FloatConst) && b->symbol &&
            b->symbol->value.l == 0) {
            genError("%LEdivision by zero\n", b->src);
            return;
        }
        ZuiType t = n->type.unQual();
        if (isIntConst(a) && isIntConst(b)) {
            int64_t x = intValue(a->symbol, a->type), y = intValue(b->symbol, b->type);
            ZuiSymbol* s = tmpScope()->defTmp(t);
            if (n->id == K::Slash && t.isFloat()) {
                // Two integer literals divided give a floating quotient.
                setFloatValue(s, t, ZuiArith::fdiv(double(x), double(y)));
                becomeConstant(n, K::FloatConst, s);
                return;
            }
            int64_t r = n->id == K::Slash ? intQuotient(x, y, t) : intOp(n->id, x, y, t);
            setIntValue(s, t, r);
            becomeConstant(n, K::IntConst, s);
        } else if (isFloatConst(a) && isFloatConst(b)) {
            bool single = kindOf(t) == K::Float;
            ZuiSymbol* s = tmpScope()->defTmp(t);
            setFloatValue(s, t,
                          floatOp(n->id, floatValue(a->symbol, a->type),
                                  floatValue(b->symbol, b->type), single));
            becomeConstant(n, K::FloatConst, s);
        }
        return;
    }

    case K::Cvt: {
        ZuiExpr* o = n->right;
        if (!o || o->next) return;
        if (o->id == K::Cvt &&
            (o->type.unQual() == n->type.unQual() || (n->type.isAddr() && o->type.isAddr()))) {
            n->right = o->right;
            o->right = nullptr;
            dropNode(o);
            o = n->right;
            if (!o || o->next) return;
        }
        ZuiType t = n->type.unQual();
        bool toInt = t.isInt() && !t.isPlug();
        bool toFloat = t.isFloat() && !t.isPlug();
        bool toAddr = t.isAddr() && !t.isPlug();
        if (!toInt && !toFloat && !toAddr) return;
        if (isIntConst(o)) {
            int64_t v = intValue(o->symbol, o->type);
            ZuiSymbol* s = tmpScope()->defTmp(t);
            if (toFloat) {
                setFloatValue(s, t, double(v));
                becomeConstant(n, K::FloatConst, s);
            } else {
                setIntValue(s, t, v);
                becomeConstant(n, K::IntConst, s);
            }
        } else if (isFloatConst(o) && !toAddr) {
            double x = floatValue(o->symbol, o->type);
            ZuiSymbol* s = tmpScope()->defTmp(t);
            if (toFloat) {
                setFloatValue(s, t, x);
                becomeConstant(n, K::FloatConst, s);
            } else {
                // As the interpreter converts: truncated toward zero and saturated at the
                // operation's width, then narrowed.
                int64_t v = isWide(t) ? ZuiArith::toInt<int64_t>(x) : ZuiArith::toInt<int32_t>(x);
                setIntValue(s, t, v);
                becomeConstant(n, K::IntConst, s);
            }
        }
        return;
    }

    case K::Comma: {
        ZuiExpr* l = n->left;
        ZuiExpr* r = n->right;
        ZuiExpr* after = n->next;
        ZuiExpr* lastLeft = l ? (tail && !tail->next ? tail : l->getLast()) : nullptr;
        ZuiExpr* lastRight = r ? r->getLast() : nullptr;
        ZuiExpr* first;
        if (l) {
            lastLeft->next = r ? r : after;
            first = l;
        } else {
            first = r ? r : after;
        }
        if (r) lastRight->next = after;
        if (commaTail) *commaTail = r ? lastRight : lastLeft;
        *slot = first;
        dropNode(n);
        return;
    }

    case K::Colon:
        if (!n->right && n->left) {
            // A label: only the statement it labels stays (nothing jumps to labels).
            ZuiExpr* name = n->left;
            ZuiExpr* statement = name->next;
            name->next = nullptr;
            dropNode(name);
            n->left = statement;
            if (statement) simplify(&n->left);
        }
        return;

    case K::At: {
        ZuiExpr* value = n->left;
        ZuiExpr* frame = n->right;
        if (!n->symbol || !isFloatConst(frame) || !value || value->next) return;
        float at = elementValue(frame);
        if (isFoldedList(value)) {
            size_t bytes = n->symbol->type.getSize();
            size_t count = bytes / 4;
            size_t have = value->symbol->type.getSize() / 4;
            float* key = newFloats(bytes);
            const float* v = static_cast<const float*>(value->symbol->value.ptr);
            if (count > 0) key[0] = at;
            for (size_t i = 1; i < count && i - 1 < have; i++) key[i] = v[i - 1];
            free(value->symbol->value.ptr);
            value->symbol->value.ptr = nullptr;
            value->symbol->flags &= ~unsigned(ZuiSymbol::HasStorage);
            holdData(n->symbol, key);
        } else if (isFloatConst(value)) {
            float* key = newFloats(8);
            key[0] = at;
            key[1] = elementValue(value);
            holdData(n->symbol, key);
        } else {
            return;
        }
        dropList(n->left);
        dropList(n->right);
        n->left = nullptr;
        n->right = nullptr;
        return;
    }

    case K::LBracket: {
        if (n->left || !n->right || !n->symbol) return;
        size_t count = n->symbol->type.getSize() / 4;
        ZuiExpr** e = &n->right;
        size_t k = 0;
        for (; *e && k < count; k++, e = &(*e)->next) {
            if (k > 0) simplify(e);
            ZuiExpr* x = *e;
            if (!x || x->id != K::FloatConst || !x->symbol || x->left || x->right) return;
        }
        if (k < count) return;
        float* block = newFloats(count * 4);
        k = 0;
        for (ZuiExpr* x = n->right; x && k < count; x = x->next, k++) block[k] = elementValue(x);
        holdData(n->symbol, block);
        dropList(n->right);
        n->right = nullptr;
        return;
    }

    default:
        break;
    }

    // A declaration whose declarators have initialisers becomes the chain of their
    // assignments; declarators without one leave nothing behind.
    if ((n->flags & ZuiExpr::TypeExpr) && n->right) {
        bool any = false;
        for (ZuiExpr* d = n->right; d; d = d->next) {
            if (d->id != K::Identifier) return;
            if (d->right && d->right->id != K::Assign) return;
            if (d->right) any = true;
        }
        if (!any) return;
        ZuiExpr* after = n->next;
        ZuiExpr* first = nullptr;
        ZuiExpr** link = &first;
        ZuiExpr* d = n->right;
        n->right = nullptr;
        n->next = nullptr;
        while (d) {
            ZuiExpr* following = d->next;
            d->next = nullptr;
            ZuiExpr* a = d->right;
            if (!a) {
                d->unref();
            } else {
                d->right = nullptr;
                dropList(d->left);
                d->left = nullptr;
                a->left = d;
                a->symbol = d->symbol;
                if (d->symbol) a->type = d->symbol->type;
                a->flags = (a->flags & ~unsigned(ZuiExpr::Addressable)) |
                           (d->flags & ZuiExpr::Addressable);
                *link = a;
                link = &a->next;
            }
            d = following;
        }
        *link = after;
        *slot = first;
        n->unref();
    }
}
