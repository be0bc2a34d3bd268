// Small helpers shared by the simplifier and the code generator, which both reshape checked
// trees: making nodes, taking a node out of its tree, and reading and writing the values of
// constant symbols by the type of the constant.
#pragma once

#include "ZuiExpr.h"
#include "ZuiSymbol.h"
#include "ZuiToken.h"
#include "ZuiType.h"

#include <cstdint>
#include <cstring>

namespace ZuiExprEdit {

// A node of a token id without source position, its text the token's name.
inline ZuiExpr* newNode(ZuiId id, const ZuiSrc& src = ZuiSrc()) {
    return new ZuiExpr(ZuiToken(id, src, ZuiToken::getTokenName(id)));
}

// Releases one node that has left its tree: its operands, list and (unless told to keep it)
// scope are detached first, so that only the node itself goes.
inline void dropNode(ZuiExpr* e, bool keepScope = false) {
    e->left = nullptr;
    e->right = nullptr;
    e->next = nullptr;
    if (keepScope) e->scope = nullptr;
    e->unref();
}

// Releases a whole list that has left its tree.
inline void dropList(ZuiExpr* e) {
    if (e) e->unref();
}

// The kind of a value of a type, looking through qualifiers.
inline ZuiId kindOf(const ZuiType& t) {
    return t.unQual().getId();
}

// Whether the integer value of a constant of this type takes the whole 64-bit cell.
inline bool isWide(const ZuiType& t) {
    switch (kindOf(t)) {
    case ZuiToken::Long:
    case ZuiToken::ULong:
    case ZuiToken::Pointer:
    case ZuiToken::Array:
    case ZuiToken::Function:
    case ZuiToken::Node:
        return true;
    default:
        return false;
    }
}

// The integer value of a constant symbol read as its type gives it.
inline int64_t intValue(const ZuiSymbol* s, const ZuiType& t) {
    switch (kindOf(t)) {
    case ZuiToken::Char:
        return int8_t(s->value.i);
    case ZuiToken::UChar:
        return uint8_t(s->value.i);
    case ZuiToken::Short:
        return int16_t(s->value.i);
    case ZuiToken::UShort:
        return uint16_t(s->value.i);
    case ZuiToken::UInt:
        return s->value.u;
    default:
        return isWide(t) ? s->value.l : s->value.i;
    }
}

// Stores an integer value into a cell as a constant of the type: narrowed to its width and
// extended over the whole cell, so that any width reads the same value.
inline void setIntValue(ZuiSymbol* s, const ZuiType& t, int64_t v) {
    switch (kindOf(t)) {
    case ZuiToken::Char:
        s->value.l = int8_t(v);
        break;
    case ZuiToken::UChar:
        s->value.l = uint8_t(v);
        break;
    case ZuiToken::Short:
        s->value.l = int16_t(v);
        break;
    case ZuiToken::UShort:
        s->value.l = uint16_t(v);
        break;
    case ZuiToken::UInt:
        s->value.l = uint32_t(v);
        break;
    default:
        s->value.l = isWide(t) ? v : int64_t(int32_t(v));
        break;
    }
}

// The value of a floating constant: a float cell for float, a double otherwise.
inline double floatValue(const ZuiSymbol* s, const ZuiType& t) {
    return kindOf(t) == ZuiToken::Float ? double(s->value.f) : s->value.d;
}

inline void setFloatValue(ZuiSymbol* s, const ZuiType& t, double v) {
    s->value.l = 0;
    if (kindOf(t) == ZuiToken::Float)
        s->value.f = float(v);
    else
        s->value.d = v;
}

} // namespace ZuiExprEdit
