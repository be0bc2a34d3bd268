// The XL evaluator: computes a node and everything below it, leaving each node's result in
// the node. Children of ordinary nodes are evaluated first, in order, by a walk over an
// explicit stack (so long operator, comma and statement chains cost no C stack); control
// nodes (lazy) evaluate their children themselves. A child's stop status (-1: an error was
// reported, or a return was reached) stops every node above it up to the call or the root.
#include "ILtree.h"
#include "XLexpr.h"
#include "XLsymb.h"
#include "xnode.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// User calls nested deeper than this stop with a message instead of overflowing the stack.
const int kMaxCallDepth = 1000;
// Element indexes above this stop with a message instead of asking for a huge vector.
const double kMaxIndex = 16777216.0; // 2^24

struct Frame {
    xnode* node;
    unsigned next; // the next child to evaluate
};

// The walk's stack, shared by the nested evaluations of the thread.
std::vector<Frame>& frames() {
    static thread_local std::vector<Frame> stack;
    return stack;
}

thread_local int callDepth = 0;
// Set when an error (not a return) stopped the evaluation: a call passes that stop on to
// its caller, where it absorbs a return.
thread_local bool errorStop = false;

int fail() {
    errorStop = true;
    return -1;
}

inline float F(const xnode* n) {
    return n->val.value.f;
}

inline xvector* V(const xnode* n) {
    return static_cast<xvector*>(n->val.value.p);
}

inline const char* S(const xnode* n) {
    const char* s = static_cast<const char*>(n->val.value.p);
    return s ? s : "";
}

// A value's truth by its bits (-0.0 and NaN true) or as a number (-0.0 false, NaN true).
// Values that are addresses are true when set.
bool patterntrue(const xnode* n) {
    if (n->vtype() != XL_FLOATT) return n->val.value.p != nullptr;
    uint32_t bits;
    std::memcpy(&bits, &n->val.value.f, sizeof bits);
    return bits != 0;
}

bool numbertrue(const xnode* n) {
    if (n->vtype() != XL_FLOATT) return n->val.value.p != nullptr;
    return n->val.value.f != 0.0f;
}

// The node's own text, made to hold len characters and a NUL.
char* owntext(xvalue& v, size_t len) {
    char* p = static_cast<char*>(std::realloc(v.value.p, len + 1));
    v.value.p = p;
    v.owns_value = 1;
    return p;
}

void settext(xvalue& v, const char* s) {
    size_t n = std::strlen(s);
    std::memcpy(owntext(v, n), s, n + 1);
}

// A node takes another's value. A text is copied into the node's own: a text node's value
// always points to memory of its own (or a constant), so that no later assignment or
// evaluation can free it under a reader.
void pass(xnode* n, const xnode* from) {
    if (n->vtype() == XL_STRINGT || n->vtype() == XL_IMAGE)
        settext(n->val, S(from));
    else
        n->val.value = from->val.value;
}

void passtext(xnode* n, const char* s) {
    settext(n->val, s ? s : "");
}

// A text slot (of a variable) becomes a copy of s.
void assigntext(char** slot, const char* s) {
    if (*slot == s) return;
    size_t n = std::strlen(s);
    char* p = static_cast<char*>(std::realloc(*slot, n + 1));
    std::memcpy(p, s, n + 1);
    *slot = p;
}

void copyvector(xvector* to, const xvector* from) {
    if (to == from) return;
    unsigned n = from ? from->count() : 0;
    to->setcount(n);
    if (n) std::memcpy(to->data(), from->data(), n * sizeof(float));
}

// The float a scalar assignment writes: a variable's first (its only) element.
float* scalar(xvector* slot, bool makescalar) {
    if (slot->count() == 0 || (makescalar && slot->count() != 1)) slot->setcount(1);
    return slot->data();
}

// The element an index (already checked) names, the vector grown to hold it.
float* element(xvector* slot, float i) {
    unsigned index = i < 1.0f ? 1u : unsigned(i);
    if (index > slot->count()) slot->setcount(index);
    return slot->data() + (index - 1);
}

// The address an assignment's left side gives: a variable's first float or an element. An
// element's address is found again from its index, because the right side, evaluated after
// it, may have resized the vector (`v[9] = v = 1`).
float* lvalue(xnode* left, bool makescalar) {
    if (left->kind == var_addr) return scalar(static_cast<xvector*>(left->val.target), makescalar);
    if (left->kind == elem_addr)
        return element(static_cast<xvector*>(left->val.target), F(left->children[0]));
    return static_cast<float*>(left->val.value.p);
}

float arith(int op, double a, double b) {
    switch (op) {
    case 0:
        return float(a + b);
    case 1:
        return float(a - b);
    case 2:
        return float(a * b);
    default:
        return float(a / b);
    }
}

// The arithmetic of a vector kind: 0 add, 1 subtract, 2 multiply, 3 divide.
int vecop(int kind) {
    return (kind - vec_add_fv) / 3;
}

int compoundop(int kind) {
    return kind - add_assign;
}

float raise(float a, float b) {
    if (a == 0.0f) return 0.0f;
    if (std::isfinite(b) && b == std::trunc(b) && std::fabs(b) < 4.0e18f) {
        long double base = b < 0 ? (long double)(float)(1.0f / a) : (long double)a;
        unsigned long long e = (unsigned long long)std::fabs((double)b);
        long double r = 1.0L;
        while (e) {
            if (e & 1) r *= base;
            base *= base;
            e >>= 1;
        }
        return float(r);
    }
    return float(std::exp2((double)b * std::log2((double)a)));
}

float absolute(float a) {
    return (a < 0 || std::isnan(a)) ? -a : a;
}

} // namespace

int xnode::eval() {
    std::vector<Frame>& stack = frames();
    size_t base = stack.size();
    if (base == 0 && callDepth == 0) errorStop = false;
    stack.push_back({this, 0});
    while (stack.size() > base) {
        Frame& f = stack.back();
        xnode* n = f.node;
        if (!n->lazy && f.next < n->children.count()) {
            xnode* c = n->children[f.next++];
            switch (c->kind) {
            case float_const:
            case int_const:
            case string_const:
            case vector_var:
                continue;
            default:
                break;
            }
            if (c->children.count() == 0) {
                // A leaf (a variable read, an argument) is done at once.
                if (c->run() != 0) {
                    stack.resize(base);
                    return -1;
                }
                continue;
            }
            stack.push_back({c, 0});
            continue;
        }
        stack.pop_back();
        if (n->run() != 0) {
            stack.resize(base);
            return -1;
        }
    }
    return 0;
}

int xnode::run() {
    xvalue& v = val;
    xnode* a = children.count() > 0 ? children[0] : nullptr;
    xnode* b = children.count() > 1 ? children[1] : nullptr;
    switch (kind) {
    case float_const:
    case int_const:
    case string_const:
    case end_of_input:
    case vector_var:
        return 0;
    case group:
    case string_to_image:
    case builtin_push:
    case arg_value:
        pass(this, a);
        return 0;
    case comma:
    case sequence:
        pass(this, b);
        return 0;
    case macro_ref:
        v.value.f = v.nested ? v.nested->eval() : 0.0f;
        return 0;

    // ---- variables
    case var_addr: {
        xvector* slot = static_cast<xvector*>(v.target);
        if (slot->count() > 1)
            v.value.p = slot;
        else
            v.value.p = scalar(slot, false);
        return 0;
    }
    case float_var: {
        xvector* slot = static_cast<xvector*>(v.target);
        v.value.f = slot->count() ? (*slot)[0] : 0.0f;
        return 0;
    }
    case string_var:
        passtext(this, *static_cast<char**>(v.target));
        return 0;
    case elem_addr: {
        float i = F(a);
        if (std::isnan(i) || std::isinf(i) || i > kMaxIndex) {
            std::fprintf(stderr, "element index %g out of range\n", double(i));
            return fail();
        }
        v.value.p = element(static_cast<xvector*>(v.target), i);
        return 0;
    }
    case elem_value: {
        float i = F(a);
        xvector* slot = static_cast<xvector*>(v.target);
        v.value.f = (i >= 1.0f && i < float(slot->count()) + 1.0f) ? (*slot)[unsigned(i) - 1]
                                                                    : 0.0f;
        return 0;
    }

    // ---- assignments: the static type decides, whatever the variable holds now
    case assign:
        if (vtype() == XL_VECTOR) {
            xvector* to = static_cast<xvector*>(a->val.target);
            copyvector(to, V(b));
            v.value.p = to;
        } else {
            *lvalue(a, true) = F(b);
            v.value.f = F(b);
        }
        return 0;
    case add_assign:
    case subtract_assign:
    case multiply_assign:
    case divide_assign:
        if (vtype() == XL_STRINGT) {
            char** slot = static_cast<char**>(v.target);
            std::string tail = S(a); // a copy first: the text may be the variable's own
            size_t old = *slot ? std::strlen(*slot) : 0;
            char* p = static_cast<char*>(std::realloc(*slot, old + tail.size() + 1));
            std::memcpy(p + old, tail.c_str(), tail.size() + 1);
            *slot = p;
            passtext(this, p);
        } else if (vtype() == XL_VECTOR) {
            xvector* to = static_cast<xvector*>(a->val.target);
            const xvector* from = V(b);
            unsigned n = from ? from->count() : 0;
            to->setcount(n);
            for (unsigned i = 0; i < n; i++)
                (*to)[i] = arith(compoundop(kind), (*to)[i], (*from)[i]);
            v.value.p = to;
        } else {
            float* l = lvalue(a, false);
            *l = arith(compoundop(kind), *l, F(b));
            v.value.f = *l;
        }
        return 0;
    case op_incr:
    case op_decr: {
        float* l = lvalue(a, false);
        *l = float(double(*l) + (kind == op_incr ? 1.0 : -1.0));
        v.value.f = *l;
        return 0;
    }
    case string_assign: {
        char** slot = static_cast<char**>(v.target);
        assigntext(slot, S(a));
        passtext(this, *slot);
        return 0;
    }

    // ---- floats
    case op_add:
    case op_sub:
    case op_mul:
    case op_div:
        v.value.f = arith(kind == op_add ? 0 : kind == op_sub ? 1 : kind == op_mul ? 2 : 3, F(a),
                          F(b));
        return 0;
    case op_mod:
        v.value.f = float(std::fmod(double(F(a)), double(F(b))));
        return 0;
    case power:
        v.value.f = raise(F(a), F(b));
        return 0;
    case abs_float:
        v.value.f = absolute(F(a));
        return 0;
    case neg_float:
        v.value.f = -F(a);
        return 0;
    case builtin_sqrt:
        v.value.f = std::sqrt(F(a));
        return 0;
    case builtin_floor:
        v.value.f = std::floor(F(a));
        return 0;
    case builtin_ceil:
        v.value.f = std::ceil(F(a));
        return 0;
    case logical_not:
        v.value.f = patterntrue(a) ? 0.0f : 1.0f;
        return 0;
    case logical_and:
        v.value.f = patterntrue(a) && patterntrue(b) ? 1.0f : 0.0f;
        return 0;
    case logical_or:
        v.value.f = patterntrue(a) || patterntrue(b) ? 1.0f : 0.0f;
        return 0;
    case op_eq:
    case op_ne: {
        bool same;
        if (a->vtype() == XL_FLOATT)
            same = std::memcmp(&a->val.value.f, &b->val.value.f, sizeof(float)) == 0;
        else
            same = std::strcmp(S(a), S(b)) == 0;
        v.value.f = same == (kind == op_eq) ? 1.0f : 0.0f;
        return 0;
    }
    case op_lt:
    case op_gt:
    case op_le:
    case op_ge: {
        bool holds;
        if (a->vtype() == XL_FLOATT) {
            float x = F(a), y = F(b);
            holds = kind == op_lt ? x < y : kind == op_gt ? x > y : kind == op_le ? x <= y : x >= y;
        } else {
            int c = std::strcmp(S(a), S(b));
            holds = kind == op_lt ? c < 0 : kind == op_gt ? c > 0 : kind == op_le ? c <= 0 : c >= 0;
        }
        v.value.f = holds ? 1.0f : 0.0f;
        return 0;
    }
    case float_to_string:
        if (!v.value.p) owntext(v, 63);
        std::snprintf(static_cast<char*>(v.value.p), 64, "%g", double(F(a)));
        return 0;

    // ---- strings
    case string_concat: {
        std::string s = std::string(S(a)) + S(b);
        settext(v, s.c_str());
        return 0;
    }
    case arg_string:
        settext(v, S(a));
        return 0;

    // ---- vectors
    case vector_literal: {
        xvector* h = V(this);
        unsigned n = children.count();
        h->setcount(n);
        for (unsigned i = 0; i < n; i++) (*h)[i] = F(children[i]);
        return 0;
    }
    case arg_vector:
        copyvector(V(this), V(a));
        return 0;
    case abs_vector:
    case neg_vector: {
        xvector* h = V(this);
        const xvector* x = V(a);
        unsigned n = x->count();
        h->setcount(n);
        for (unsigned i = 0; i < n; i++)
            (*h)[i] = kind == abs_vector ? absolute((*x)[i]) : -(*x)[i];
        return 0;
    }
    case vec_add_fv:
    case vec_sub_fv:
    case vec_mul_fv:
    case vec_div_fv: {
        xvector* h = V(this);
        const xvector* y = V(b);
        unsigned n = y->count();
        h->setcount(n);
        for (unsigned i = 0; i < n; i++) (*h)[i] = arith(vecop(kind), F(a), (*y)[i]);
        return 0;
    }
    case vec_add_vf:
    case vec_sub_vf:
    case vec_mul_vf:
    case vec_div_vf: {
        xvector* h = V(this);
        const xvector* x = V(a);
        unsigned n = x->count();
        h->setcount(n);
        for (unsigned i = 0; i < n; i++) (*h)[i] = arith(vecop(kind), (*x)[i], F(b));
        return 0;
    }
    case vec_add_vv:
    case vec_sub_vv:
    case vec_mul_vv:
    case vec_div_vv: {
        xvector* h = V(this);
        const xvector *x = V(a), *y = V(b);
        unsigned nx = x->count(), ny = y->count();
        unsigned shorter = nx < ny ? nx : ny, longer = nx < ny ? ny : nx;
        int op = vecop(kind);
        bool padded = op < 2; // add and subtract read the shorter operand as padded with 0
        // The operands may be this node's own holder only through a variable; read them
        // before the holder changes.
        std::vector<float> r(padded ? longer : shorter);
        for (unsigned i = 0; i < r.size(); i++) {
            if (i < shorter)
                r[i] = arith(op, (*x)[i], (*y)[i]);
            else
                r[i] = i < nx ? (*x)[i] : (op == 1 ? -(*y)[i] : (*y)[i]);
        }
        h->setcount(unsigned(r.size()));
        if (!r.empty()) std::memcpy(h->data(), r.data(), r.size() * sizeof(float));
        return 0;
    }
    case dot_product: {
        const xvector *x = V(a), *y = V(b);
        unsigned n = x->count() < y->count() ? x->count() : y->count();
        float sum = 0.0f;
        for (unsigned i = 0; i < n; i++) sum = float(double(sum) + double((*x)[i]) * (*y)[i]);
        v.value.f = sum;
        return 0;
    }
    case cross_product: {
        const xvector *x = V(a), *y = V(b);
        unsigned n = x->count() < y->count() ? x->count() : y->count();
        float r[3] = {0, 0, 0};
        if (n >= 3) {
            r[0] = float(double((*x)[1]) * (*y)[2] - double((*x)[2]) * (*y)[1]);
            r[1] = float(double((*x)[2]) * (*y)[0] - double((*x)[0]) * (*y)[2]);
        }
        if (n >= 2) r[2] = float(double((*x)[0]) * (*y)[1] - double((*x)[1]) * (*y)[0]);
        xvector* h = V(this);
        h->setcount(3);
        std::memcpy(h->data(), r, sizeof r);
        return 0;
    }

    // ---- control
    case conditional: {
        a->eval();
        xnode* branch = patterntrue(a) ? b : children[2];
        int rc = branch->eval();
        pass(this, branch);
        return rc;
    }
    case if_stmt:
        a->eval();
        if (numbertrue(a)) return b->eval();
        return children.count() > 2 ? children[2]->eval() : 0;
    case while_loop:
        a->eval();
        if (!numbertrue(a)) return 0;
        do {
            if (b->eval() == -1) return -1;
            a->eval();
        } while (numbertrue(a));
        return 0;
    case do_loop:
        do {
            a->eval();
            if (b->eval() == -1) return -1;
        } while (numbertrue(b));
        return 0;
    case for_loop: {
        xnode* cond = children[1];
        xnode* step = children[2];
        xnode* loop = children.count() > 3 ? children[3] : nullptr;
        a->eval();
        cond->eval();
        if (!numbertrue(cond)) return 0;
        do {
            if (loop) loop->eval();
            if (step->kind != float_const && step->eval() == -1) return -1;
            if (cond->eval() == -1) return -1;
        } while (numbertrue(cond));
        return 0;
    }
    case foreach_loop: {
        a->eval();
        std::string list = S(a);
        char** slot = static_cast<char**>(v.target);
        const char* p = list.c_str();
        for (;;) {
            while (*p && (std::isspace(static_cast<unsigned char>(*p)) || *p == ',')) p++;
            const char* end = p;
            while (*end && !std::isspace(static_cast<unsigned char>(*end)) && *end != ',') end++;
            if (end == p) break;
            assigntext(slot, std::string(p, size_t(end - p)).c_str());
            if (b) b->eval();
            p = end;
        }
        return 0;
    }

    // ---- statements and calls
    case return_stmt: {
        xfunc* f = static_cast<xfunc*>(v.target);
        xvalue& r = f->result;
        // The record keeps a copy of what is returned: the returned text or vector belongs
        // to a node or variable that may change before the caller reads it.
        switch (f->rettype) {
        case XL_STRINGT:
        case XL_IMAGE: {
            r.vtype = f->rettype;
            char* slot = static_cast<char*>(r.value.p);
            assigntext(&slot, S(a));
            r.value.p = slot;
            r.owns_value = 1;
            break;
        }
        case XL_VECTOR:
            r.vtype = XL_VECTOR;
            if (!r.value.p) r.value.p = new xvector;
            r.owns_value = 1;
            copyvector(static_cast<xvector*>(r.value.p), V(a));
            break;
        default:
            r.vtype = f->rettype;
            r.value = a->val.value;
        }
        pass(this, a);
        return -1;
    }
    case context_arg:
        v.value.p = v.target;
        if (!v.value.p || v.value.p == XL_CONTEXT_MARKER) v.value.p = default_object;
        if (!v.value.p) {
            std::fprintf(stderr, "function called out of context\n");
            return fail();
        }
        return 0;
    case context_var_arg:
        v.value.p = *static_cast<void**>(v.target);
        if (!v.value.p) {
            std::fprintf(stderr, "function called out of context\n");
            return fail();
        }
        return 0;
    case call:
        return callfunc();
    default:
        std::fprintf(stderr, "internal error : unknown opcode (%d)\n", kind);
        return 0;
    }
}

int xnode::callfunc() {
    xfunc* f = static_cast<xfunc*>(val.target);
    // A call made with an operator tree as default object builds on that tree: operators
    // added while the function runs take its variables, and the chain end it leaves records
    // where the chain stood before.
    ILtree* tree = ILtree::live(default_object);
    ILfx* before = tree ? tree->chainend : nullptr;
    XLsymb* lsymb = nullptr;
    bool swapped = tree && f->scope;
    if (swapped) lsymb = tree->setlsymb(f->scope);
    int rc = callbody(f, tree);
    if (tree) {
        if (tree->chainend && tree->chainend != before) tree->chainend->chainprev = before;
        if (swapped) tree->setlsymb(lsymb);
    }
    return rc;
}

int xnode::callbody(xfunc* f, ILtree* tree) {
    if (f->callback) {
        // A text result is the callback's own allocation, which this node then owns.
        if ((vtype() == XL_STRINGT || vtype() == XL_IMAGE) && val.value.p) {
            std::free(val.value.p);
            val.value.p = nullptr;
        }
        f->callback(val.native_args.data(), int(val.native_args.count()), f->data);
        return 0;
    }
    if (callDepth >= kMaxCallDepth) {
        std::fprintf(stderr, "function %s nested too deeply\n", f->name);
        return fail();
    }
    if (!f->scope)
        std::fprintf(stderr, "internal error: user function %s has no symbol table\n", f->name);
    if (f->body) {
        callDepth++;
        int rc = f->body->eval();
        callDepth--;
        // A stop that no return caused (an error below) ends the caller too.
        if (rc == -1 && errorStop) return -1;
    }
    // The node keeps its own copy of a text or vector result, so a later call of the same
    // function cannot change it under the caller.
    const xvalue& r = f->result;
    switch (vtype()) {
    case XL_STRINGT:
    case XL_IMAGE:
        settext(val, r.value.p ? static_cast<const char*>(r.value.p) : "");
        break;
    case XL_VECTOR:
        if (!val.value.p) val.value.p = new xvector;
        val.owns_value = 1;
        copyvector(static_cast<xvector*>(val.value.p), static_cast<const xvector*>(r.value.p));
        break;
    case XL_VOID:
        break;
    default:
        val.value = r.value;
    }
    // An image result names the operator that becomes the tree's chain end.
    if (vtype() == XL_IMAGE && tree && val.value.p)
        if (ILfx* fx = tree->getlabel(static_cast<const char*>(val.value.p))) tree->chainend = fx;
    return 0;
}
