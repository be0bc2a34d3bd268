// The XL parser's levels above the primaries: two-operand operators by precedence climbing
// with their type rules, the conditional operator, the comma operator, statements and the
// statement list. Each level returns a new node, or null after a message (an expression
// that starts at the end of the text fails without one). Lists (comma and statement
// sequences) nest to the right but are read in a loop, so a long list costs no stack.
#include "XLsymb.h"
#include "xnode.h"

#include <vector>

namespace {

// Operand rules of the two-operand operators.
enum {
    SAME = 1,       // both operands of one type
    NO_STRINGS = 2, // strings refused
    NO_IMAGES = 4,  // images refused
    NO_VECTORS = 8, // vectors refused
    BOTH_VECTORS = 16,
    MAKES_VECTOR = 32, // the result is a vector when an operand is one
    LEFT_TYPE = 64,    // the node starts with its left operand's type; else float
};

struct Binary {
    int precedence;
    int rules;
};

// The precedence and rules of a token kind; precedence -1 for no two-operand operator.
Binary binary(int kind) {
    switch (kind) {
    case '^':
        return {17, SAME | NO_STRINGS | NO_IMAGES | BOTH_VECTORS | MAKES_VECTOR | LEFT_TYPE};
    case '.':
        return {16, SAME | NO_STRINGS | NO_IMAGES | BOTH_VECTORS};
    case XL_POWER:
        return {15, SAME | NO_STRINGS | NO_IMAGES | NO_VECTORS | LEFT_TYPE};
    case '*':
    case '/':
        return {13, NO_STRINGS | NO_IMAGES | MAKES_VECTOR | LEFT_TYPE};
    case '%':
        return {13, SAME | NO_STRINGS | NO_IMAGES | NO_VECTORS | LEFT_TYPE};
    case '+':
        return {12, NO_IMAGES | MAKES_VECTOR | LEFT_TYPE};
    case '-':
        return {12, NO_STRINGS | NO_IMAGES | MAKES_VECTOR | LEFT_TYPE};
    case '<':
    case XL_LE:
    case '>':
    case XL_GE:
        return {10, SAME | NO_IMAGES | NO_VECTORS};
    case XL_EQ:
    case XL_NE:
        return {9, SAME | NO_IMAGES | NO_VECTORS};
    case XL_AND:
        return {5, SAME | NO_IMAGES | NO_VECTORS};
    case XL_OR:
        return {4, SAME | NO_IMAGES | NO_VECTORS};
    default:
        return {-1, 0};
    }
}

void makevector(xnode* n) {
    n->val.vtype = XL_VECTOR;
    n->val.owns_value = 1;
    n->val.value.p = new xvector;
}

// The kind a checked operator node takes: string concatenation, or one of the vector
// arithmetic kinds chosen by the operator and which operands are vectors.
void setkind(xnode* n) {
    if (n->kind == '+' && n->vtype() == XL_STRINGT) {
        n->kind = string_concat;
        n->val.owns_value = 1;
        return;
    }
    if (n->vtype() != XL_VECTOR) return;
    int op;
    switch (n->kind) {
    case '+':
        op = 0;
        break;
    case '-':
        op = 1;
        break;
    case '*':
        op = 2;
        break;
    case '/':
        op = 3;
        break;
    default:
        return;
    }
    int form = n->children[0]->vtype() != XL_VECTOR   ? 0
               : n->children[1]->vtype() != XL_VECTOR ? 1
                                                      : 2;
    n->kind = vec_add_fv + 3 * op + form;
}

} // namespace

int xnode::check() {
    if (children.count() != 2) {
        XLlex::print("%w : missing argument for operator %T\n", &token.src, &token);
        return -1;
    }
    int l = children[0]->vtype(), r = children[1]->vtype();
    int rules = binary(kind).rules;
    if (kind == '+' && (l == XL_STRINGT) != (r == XL_STRINGT)) {
        int other = l == XL_STRINGT ? r : l;
        XLlex::print("%w : illegal combination of string and %s\n", &token.src,
                     other == XL_FLOATT ? "float" : "vector");
        return -1;
    }
    if ((rules & SAME) && l != r) {
        XLlex::print("%w : arguments of operator %T must be of the same type\n", &token.src,
                     &token);
        return -1;
    }
    if ((rules & NO_STRINGS) && (l == XL_STRINGT || r == XL_STRINGT)) {
        XLlex::print("%w : operator %T undefined on strings\n", &token.src, &token);
        return -1;
    }
    if ((rules & NO_IMAGES) && (l == XL_IMAGE || r == XL_IMAGE)) {
        XLlex::print("%w : operator %T undefined on images\n", &token.src, &token);
        return -1;
    }
    if (l == XL_VECTOR || r == XL_VECTOR) {
        if (rules & NO_VECTORS) {
            XLlex::print("%w : operator %T undefined on vectors\n", &token.src, &token);
            return -1;
        }
        if ((rules & MAKES_VECTOR) && vtype() != XL_VECTOR) makevector(this);
        return 0;
    }
    if (rules & BOTH_VECTORS) {
        XLlex::print("%w : both arguments of operator %T must be vectors\n", &token.src, &token);
        return -1;
    }
    return 0;
}

xnode* xnode::sexpr(xlex* lex, xnode* parent) {
    if (lex->token.kind == XL_EOI) return parent;
    xnode* left = new xnode;
    if (left->prim(lex) != 0) {
        delete left;
        return nullptr;
    }
    for (;;) {
        Binary op = binary(lex->token.kind);
        if (op.precedence < 0 || (parent && op.precedence <= parent->precedence)) break;
        xnode* node = new xnode;
        node->kind = lex->token.kind;
        node->precedence = op.precedence;
        node->token = lex->token;
        node->val.vtype = (op.rules & LEFT_TYPE) ? left->vtype() : XL_FLOATT;
        if (node->vtype() == XL_VECTOR) makevector(node);
        lex->gettok();
        node->addchild(left);
        if (!sexpr(lex, node) || node->check() != 0) {
            delete node;
            return nullptr;
        }
        setkind(node);
        left = node;
    }
    if (!parent) return left;
    parent->addchild(left);
    return parent->check() == 0 ? parent : nullptr;
}

xnode* xnode::cexpr(xlex* lex) {
    xnode* c = sexpr(lex, nullptr);
    if (!c) return nullptr;
    while (lex->token.kind == '?') {
        xnode* node = new xnode;
        node->kind = conditional;
        node->lazy = 1;
        node->token = lex->token;
        node->addchild(c);
        lex->gettok();
        xnode* then = seq(lex);
        if (!then) {
            delete node;
            return nullptr;
        }
        node->addchild(then);
        if (lex->token.kind != ':') {
            XLlex::print("%w : missing : in conditional expression\n", &lex->token.src);
            delete node;
            return nullptr;
        }
        node->val.vtype = then->vtype();
        lex->gettok();
        xnode* otherwise = expr(lex);
        if (!otherwise) {
            delete node;
            return nullptr;
        }
        node->addchild(otherwise);
        if (otherwise->vtype() != node->vtype()) {
            XLlex::print("%w : branches of conditional expression have different types\n",
                         &lex->token.src);
            delete node;
            return nullptr;
        }
        c = node;
    }
    return c;
}

xnode* xnode::expr(xlex* lex) {
    XLnesting guard;
    if (guard.toodeep(lex)) return nullptr;
    switch (lex->token.kind) {
    case XL_KIF:
    case XL_KWHILE:
    case XL_KDO:
    case XL_KFOR:
    case XL_KFOREACH:
        return control(lex);
    default:
        return cexpr(lex);
    }
}

int& XLnesting::depth() {
    static thread_local int d = 0;
    return d;
}

bool XLnesting::toodeep(xlex* lex) {
    if (depth() <= 400) return false;
    XLlex::print("%w : expression nested too deeply\n", &lex->token.src);
    return true;
}

namespace {

// Joins elements e0, e1, ... into the right-nested chain of `kind` nodes e0 (e1 (...)),
// each node taking the type of its second element and the token recorded before it.
xnode* chain(int kind, std::vector<xnode*>& elems, std::vector<XLtoken>& tokens) {
    xnode* rest = elems.back();
    for (size_t i = elems.size() - 1; i-- > 0;) {
        xnode* n = new xnode;
        n->kind = kind;
        n->token = tokens[i];
        n->addchild(elems[i]);
        n->addchild(rest);
        n->val.vtype = rest->vtype();
        rest = n;
    }
    return rest;
}

} // namespace

xnode* xnode::chain(int kind, std::vector<xnode*>& elems, std::vector<XLtoken>& tokens) {
    return ::chain(kind, elems, tokens);
}

namespace {

void destroy(std::vector<xnode*>& elems) {
    for (xnode* n : elems) delete n;
    elems.clear();
}

} // namespace

xnode* xnode::seq(xlex* lex) {
    std::vector<xnode*> elems;
    std::vector<XLtoken> commas;
    for (;;) {
        xnode* e = expr(lex);
        if (!e) {
            destroy(elems);
            return nullptr;
        }
        elems.push_back(e);
        if (lex->token.kind != ',') break;
        commas.push_back(lex->token);
        lex->gettok();
    }
    return chain(comma, elems, commas);
}

xnode* xnode::statement(xlex* lex) {
    xnode* s = seq(lex);
    while (lex->token.kind == ';') lex->gettok();
    return s;
}
