// The interpreter's calls (script functions, C functions, node functions), its operations
// on plugs and nodes (sets, connections, plugs declared among a creator's arguments), the
// curve keys and float arrays built in a frame temporary, and the texts of values.
#include "ZuiInterp.h"

#include "ZuiCCall.h"
#include "ZuiGrpNode.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiPlugType.h"
#include "ZuiScope.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ZuiInterp {

namespace {

// Whether a type is float (looking through qualifiers and one plug level).
bool isSingle(const ZuiType& t) {
    ZuiType u = t.unQual();
    if (u.getId() == ZuiToken::Plug) u = u.getBase().unQual();
    return u.getId() == ZuiToken::Float;
}

// The plug type that the "plugType" field of an aggregate names, or null.
ZuiPlugType* plugTypeOf(const ZuiType& aggregate) {
    if (!aggregate.isAggregate()) return nullptr;
    static const ZuiToken field(ZuiToken::Identifier, ZuiSrc(), ZuiName("plugType"));
    ZuiSymbol* f = aggregate.findField(field, ZuiType::Silent, nullptr);
    return f ? static_cast<ZuiPlugType*>(f->value.ptr) : nullptr;
}

// Texts of values, as they are spliced into script source (the text of a plug expression
// is built from them). Numbers read back as the same value: a negative one is put in
// parentheses, so that it cannot join the operator before it ("2-x" with x = -3 gives
// "2-(-3)"), and a floating value is written with "%f" when that reads back exactly, else
// with all the digits it needs. A text is put between double quotes with the escapes that
// the lexer decodes.
ZuiName signedText(const char* digits) {
    if (digits[0] != '-') return ZuiName::getString(digits);
    std::string s = "(";
    s += digits;
    s += ")";
    return ZuiName::getString(s.c_str());
}

ZuiName intText(int64_t v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    return signedText(buf);
}

ZuiName floatText(double v, bool single) {
    char buf[400];
    snprintf(buf, sizeof buf, "%f", v);
    bool exact = single ? strtof(buf, nullptr) == float(v) : strtod(buf, nullptr) == v;
    if (!exact) snprintf(buf, sizeof buf, single ? "%.9g" : "%.17g", v);
    return signedText(buf);
}

ZuiName quotedText(const char* text) {
    static const char hex[] = "0123456789abcdef";
    std::string s = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p;
         p++) {
        switch (*p) {
        case 7:
            s += "\\a";
            break;
        case 8:
            s += "\\b";
            break;
        case 12:
            s += "\\f";
            break;
        case 10:
            s += "\\n";
            break;
        case 13:
            s += "\\r";
            break;
        case 9:
            s += "\\t";
            break;
        case 11:
            s += "\\v";
            break;
        case '"':
        case '\\':
            s += '\\';
            s += char(*p);
            break;
        default:
            if (*p >= 0x20 && *p < 0x7f) {
                s += char(*p);
            } else {
                s += "\\x";
                s += hex[*p >> 4];
                s += hex[*p & 15];
            }
            break;
        }
    }
    s += '"';
    return ZuiName::getString(s.c_str());
}

// Sets the plug below the value to it; the plug stays when keep is set.
void setPlug(Walk& w, ZuiExpr* e, int sfx, bool keep) {
    ZuiPlug* p = static_cast<ZuiPlug*>(w.at(1).p);
    ZuiValue v = w.at(0);
    if (!p) return failNull(w, e);
    w.top -= keep ? 1 : 2;
    w.sync();
    switch (sfx) {
    case ZuiU::I:
        p->set(int(v.i));
        break;
    case ZuiU::L:
        p->set(v.p);
        break;
    case ZuiU::F:
        p->set(v.f);
        break;
    case ZuiU::D:
        p->set(v.d);
        break;
    case ZuiU::N:
        p->set(nameOf(v.n));
        break;
    }
}

// Connections: cnct gives the lower plug the upper one as its input, pscp the other way.
void connect(Walk& w, ZuiExpr* e, bool lowerTakes) {
    ZuiPlug* lower = static_cast<ZuiPlug*>(w.at(1).p);
    ZuiPlug* upper = static_cast<ZuiPlug*>(w.at(0).p);
    w.top -= 2;
    if (!lower || !upper) return failNull(w, e);
    w.sync();
    if (lowerTakes)
        lower->connect(upper);
    else
        upper->connect(lower);
}

void move(Walk& w, ZuiExpr* e, bool keep) {
    void* src = w.at(0).p;
    void* dst = w.at(1).p;
    if (!src || !dst) return failNull(w, e);
    memmove(dst, src, e->type.getSize());
    if (keep) {
        w.at(1).p = src;
        w.top--;
    } else {
        w.top -= 2;
    }
}

} // namespace

// A script function: the body of its definition runs on the same stack; a return ends the
// body only.
void op_Call(Walk& w, ZuiExpr* e, int) {
    ZuiExpr* def = static_cast<ZuiExpr*>(w.at(0).p);
    w.top--;
    if (!def) return failNull(w, e);
    w.top = walkList(w.st, def->right, w.top, w.c, w.limit);
    if (w.c.state == Returned) w.c.state = Running;
}

// The number of fixed arguments of the called function when it takes variable arguments
// (with counted arguments only the count, which comes first, is fixed), -1 otherwise.
int fixedArgs(const ZuiExpr* e) {
    const ZuiExpr* f = e->right;
    if (!f) return -1;
    ZuiType t = f->type.unQual();
    if (t.getId() == ZuiToken::Pointer) t = t.getBase().unQual();
    if (t.getId() != ZuiToken::Function && f->symbol) t = f->symbol->type.unQual();
    if (t.getId() != ZuiToken::Function) return -1;
    if (t.isCntArg()) return 1;
    if (t.isVarArg()) return t.getNbArg() + t.getNbImplicitArg();
    return -1;
}

void op_CCall(Walk& w, ZuiExpr* e, int sfx) {
    static const ZuiCCall::Result results[8] = {ZuiCCall::Void, ZuiCCall::Char,  ZuiCCall::Short,
                                                ZuiCCall::Int,  ZuiCCall::Float, ZuiCCall::Double,
                                                ZuiCCall::Void, ZuiCCall::Long};
    void* fn = w.at(0).p;
    const char* signature = w.at(1).n ? w.at(1).n : "";
    int n = int(strlen(signature));
    int args = w.top - 2 - n;
    if (args < 0) {
        ZuiSys::error("%LXcall signature \"%s\" without its arguments\n", &e->src, signature);
        return fail(w);
    }
    // The arguments stay counted during the call: evaluations that the function starts run
    // above them.
    w.sync();
    ZuiValue result;
    result.bits = 0;
    int rc = ZuiCCall::call(fn, &w.st->slots[args], signature, fixedArgs(e), results[sfx], &result);
    w.top = args;
    if (rc != 0) return fail(w);
    if (sfx != ZuiU::None) w.push(result);
}

// A node function: each call makes a node whose plugs are the function's parameters, runs
// the body, and answers the node's output.
void op_NCall(Walk& w, ZuiExpr* e, int) {
    ZuiExpr* def = static_cast<ZuiExpr*>(w.at(0).p);
    w.top--;
    if (!def) return failNull(w, e);
    w.sync();
    // D: the declared result's value type; R: what it points at.
    ZuiType D = def->left ? def->left->type.deref() : ZuiType::null;
    ZuiType R = D.deref();
    ZuiNode* node = nullptr;
    if (ZuiPlugType* pt = plugTypeOf(R)) node = pt->createNode();
    ZuiGrpNode* group = dynamic_cast<ZuiGrpNode*>(node);
    if (!node) {
        group = new ZuiGrpNode;
        node = group;
        node->addPlug(ZuiName("nodeOut"), D.unQual().getId(), ZuiPlug::Output);
    }
    if (group) group->setClassName(def->text);
    node->setParent(ZuiNode::getRoot());

    // The parameters, bound at the head of the body by assignments without a value.
    int params = 0;
    ZuiExpr* body = def->right;
    for (ZuiExpr* a = body ? body->right : nullptr; a; a = a->next) {
        if (a->id != ZuiToken::Assign || a->right) {
            if (ZuiPlug* text = node->getPlug("nodeBody")) text->set(a->text);
            break;
        }
        params++;
        ZuiExpr* decl = a->left;
        if (!decl) continue;
        ZuiName name = decl->symbol ? decl->symbol->name : decl->text;
        ZuiType pt = decl->type.deref();
        ZuiPlug* plug = nullptr;
        if (pt.isAddr()) {
            if (ZuiPlugType* kind = plugTypeOf(pt.deref())) plug = kind->createPlug(name);
            if (!plug && pt.isString()) {
                plug = new ZuiPlug(name, ZuiPlug::StringType, ZuiPlug::Input);
                plug->setFlag(ZuiPlug::Global, 1);
            }
            if (!plug) plug = new ZuiPlug(name, ZuiPlug::PointerType, ZuiPlug::Input);
        } else {
            ZuiId id = pt.unQual().getId();
            ZuiId type = id == ZuiToken::Float    ? ZuiPlug::FloatType
                         : id == ZuiToken::Double ? ZuiPlug::DoubleType
                                                  : ZuiPlug::IntType;
            plug = new ZuiPlug(name, type, ZuiPlug::Input);
        }
        node->addPlug(plug);
        if (decl->symbol) decl->symbol->value.ptr = plug;
    }

    // The body takes its arguments off the stack; whatever else it leaves is dropped.
    int base = w.top - params;
    w.top = walkList(w.st, body, w.top, w.c, w.limit);
    if (w.c.state == Returned) w.c.state = Running;
    if (w.c.state != Running) return;
    if (w.top > base) w.top = base;
    w.pushPtr(node->getOutput());
}

void op_Pst(Walk& w, ZuiExpr* e, int sfx) {
    setPlug(w, e, sfx, true);
}

void op_Psp(Walk& w, ZuiExpr* e, int sfx) {
    setPlug(w, e, sfx, false);
}

void op_Cnct(Walk& w, ZuiExpr* e, int) {
    connect(w, e, true);
}

void op_Pscp(Walk& w, ZuiExpr* e, int) {
    connect(w, e, false);
}

void op_Pssp(Walk& w, ZuiExpr* e, int) {
    ZuiPlug* p = static_cast<ZuiPlug*>(w.at(0).p);
    const char* text = w.at(1).n;
    w.top -= 2;
    if (!p) return failNull(w, e);
    w.sync();
    p->set(nameOf(text));
}

// A curve key in the node's frame temporary: frame, then value, or frame and the first
// elements of a float array (value and tangents).
void op_Mk(Walk& w, ZuiExpr* e, int) {
    char* temp = frameAddress(w, e);
    if (!temp) return;
    unsigned n = e->type.getSize() / 4;
    float frame = w.at(0).f;
    float* key = reinterpret_cast<float*>(temp);
    if (n > 0) memcpy(key, &frame, 4);
    if (e->left && isSingle(e->left->type)) {
        if (n > 1) memcpy(key + 1, &w.at(1).f, 4);
    } else if (n > 1) {
        const void* values = w.at(1).p;
        if (!values) return failNull(w, e);
        memcpy(key + 1, values, (n - 1) * 4);
    }
    w.at(1).p = temp;
    w.top--;
}

// A float array in the node's frame temporary from the n values on top, the last on top.
void op_Mka(Walk& w, ZuiExpr* e, int) {
    char* temp = frameAddress(w, e);
    if (!temp) return;
    int n = int(e->type.getSize() / 4);
    if (n > w.top) n = w.top;
    for (int k = 0; k < n; k++) memcpy(temp + 4 * (n - 1 - k), &w.at(k).f, 4);
    w.top -= n;
    w.pushPtr(temp);
}

void op_Move(Walk& w, ZuiExpr* e, int) {
    move(w, e, true);
}

void op_Movep(Walk& w, ZuiExpr* e, int) {
    move(w, e, false);
}

void op_ToStr(Walk& w, ZuiExpr*, int sfx) {
    ZuiValue& v = w.at(0);
    ZuiName text;
    switch (sfx) {
    case ZuiU::F:
        text = floatText(v.f, true);
        break;
    case ZuiU::D:
        text = floatText(v.d, false);
        break;
    case ZuiU::N:
        text = quotedText(v.n);
        break;
    default:
        text = intText(readInt(v, sfx));
        break;
    }
    v.n = text.text();
}

// A plug declared among a creator's arguments: added to the node that made the plug below.
void op_Mkp(Walk& w, ZuiExpr* e, int) {
    ZuiPlug* p = static_cast<ZuiPlug*>(w.at(2).p);
    ZuiName name = nameOf(w.at(1).n);
    ZuiName value = nameOf(w.at(0).n);
    w.top -= 2;
    if (!p || !p->getOwner() || name.isNull()) return;
    w.sync();
    ZuiType t = e->left ? e->left->type : ZuiType::null;
    if (t.isPlug()) t = t.deref();
    ZuiId id = t.unQual().getId();
    ZuiId type = id == ZuiToken::Double  ? ZuiPlug::DoubleType
                 : id == ZuiToken::Float ? ZuiPlug::FloatType
                 : t.isString()          ? ZuiPlug::StringType
                                         : ZuiPlug::IntType;
    ZuiPlug* q = p->getOwner()->addPlug(name, type, ZuiPlug::Input);
    if (!q) return;
    q->setFlag(ZuiPlug::Declared, 1);
    if (!value.isNull() || type == ZuiPlug::StringType)
        q->set(value);
    else
        q->set(0);
}

} // namespace ZuiInterp
