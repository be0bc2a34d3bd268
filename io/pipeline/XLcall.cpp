// XL calls: the fixed-count argument lists of the built-ins the parser knows, and the
// general call, which reads any number of arguments, finds the function record by the
// arguments' letters, passes quoted arguments as their source text, adds the implicit first
// argument the function asks for, and prepares the children for a native routine (argument
// slots and the address array it receives) or for a user function (parameter bindings).
#include "XLsymb.h"
#include "xnode.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Parses exactly n arguments into this node's children, starting with the token at "(" and leaving
// it just past ")". Returns 0, or -1 after a message or when an argument fails to parse; the
// children read so far stay attached.
int xnode::func(xlex* lex, const char* fname, int n) {
    XLtoken& tok = lex->token;
    // With no arguments the loop never runs, so this step alone moves from "(" to the expected
    // ")".
    if (n == 0) lex->gettok();
    for (int i = 0; i < n; i++) {
        lex->gettok(); // past "(" or ","
        xnode* a = expr(lex);
        if (!a) return -1;
        addchild(a);
        // The token after the last argument is left to the ")" test below, so a surplus argument,
        // as in f(1,2) with n = 1, ends in ") expected".
        if (i == n - 1) break;
        if (tok.kind == ',') continue;
        if (tok.kind == ')')
            XLlex::print("%w : %d argument%s required for function %s()\n", &tok.src, n,
                         n > 1 ? "s" : "", fname);
        else if (tok.kind == XL_EOI)
            XLlex::print("%w : missing parenthesis\n", &tok.src);
        else
            XLlex::print("%w : comma expected between function arguments\n", &tok.src);
        return -1;
    }
    if (tok.kind != ')') {
        XLlex::print("%w : ) expected\n", &tok.src);
        return -1;
    }
    lex->gettok();
    return 0;
}

namespace {

// The signature letter of a value type, or 0 for a type that cannot be an argument, which x_func
// reports as a bad argument type.
char letter(int vtype) {
    switch (vtype) {
    case XL_FLOATT:
        return 'f';
    case XL_STRINGT:
        return 's';
    case XL_POINTER:
        return 'p';
    case XL_VECTOR:
        return 'v';
    case XL_IMAGE:
        return 'I';
    default:
        return 0;
    }
}

// Where one written argument stands: its first child and its source text.
struct Arg {
    // An index into children, not the argument's number: in f(1@0, 2) the second argument is child
    // 2, because a key takes two children.
    unsigned child;
    // Offsets in the lexer's text. The end is where the following token stands, so blanks before a
    // comma fall inside the range and are trimmed later.
    int start, end;
};

} // namespace

int xnode::x_func(xlex* lex, const char* fname) {
    XLtoken& tok = lex->token;
    lex->gettok();
    // A copy, because tok.src moves on with each token, while the lookup and context messages must
    // still point at the call.
    XLsrc callpos = tok.src;
    std::string letters;
    std::vector<Arg> args;
    while (tok.kind != ')') {
        Arg arg{children.count(), tok.src.offset, 0};
        xnode* a = expr(lex);
        if (!a) return -1;
        arg.end = tok.src.offset;
        addchild(a);
        bool keyed = false;
        // A key, value@time, adds two number children but a single letter 'k', so f(1@0, 2@1) is
        // looked up as "kk" with four children.
        if (tok.kind == '@') {
            if (a->vtype() != XL_FLOATT) {
                XLlex::print("%w : key value is not a number\n", &tok.src);
                return -1;
            }
            lex->gettok();
            xnode* time = expr(lex);
            if (!time) return -1;
            addchild(time);
            if (time->vtype() != XL_FLOATT) {
                XLlex::print("%w : key time is not a number\n", &tok.src);
                return -1;
            }
            keyed = true;
        }
        if (tok.kind == ',') {
            lex->gettok();
        } else if (tok.kind != ')') {
            XLlex::print(tok.kind == XL_EOI ? "%w : missing parenthesis\n"
                                            : "%w : comma expected between function arguments\n",
                         &tok.src);
            return -1;
        }
        char l = keyed ? 'k' : letter(a->vtype());
        if (!l) {
            XLlex::print("%w : bad argument type\n", &tok.src);
            return -1;
        }
        letters += l;
        args.push_back(arg);
    }
    lex->gettok();
    kind = call;
    val.vtype = XL_FLOATT;
    val.owns_value = 1;
    // A writable, NUL-terminated copy: letter() never yields 'q' or 'Q', so the quoted marks
    // tested below can only come from getfunc rewriting these letters.
    std::vector<char> types(letters.begin(), letters.end());
    types.push_back(0);
    xfunc* f = lex->scope->getfunc(fname, types.data(), &callpos, 0);
    if (!f) return -1;

    // Quoted arguments receive their source text, trimmed, unless they are strings already.
    const char* src = lex->textstart();
    // This must run before the implicit argument is inserted, which would shift every recorded
    // child index. Swapping one child for another keeps them valid.
    for (size_t i = 0; i < args.size(); i++) {
        char l = types[i];
        xnode* a = children[args[i].child];
        if ((l != 'q' && l != 'Q') || a->vtype() == XL_STRINGT) continue;
        int s = args[i].start, e = args[i].end;
        while (s < e && std::isspace(static_cast<unsigned char>(src[s]))) s++;
        while (e > s && std::isspace(static_cast<unsigned char>(src[e - 1]))) e--;
        xnode* q = xnode::make(string_const, XL_STRINGT);
        q->val.owns_value = 1;
        q->val.value.p = strndup(src + s, size_t(e - s));
        // The parsed expression is dropped and never evaluated; the function sees only its text.
        delete replacechild(args[i].child, q);
    }

    val.target = f;
    xnode* implicit = nullptr;
    // At most one implicit argument is added; when several flags are set, the first test that
    // matches wins, in the order 1, 2, 8, 4.
    if (f->flags & 1) {
        implicit = xnode::make(float_var, XL_FLOATT);
        implicit->val.target = lex->scope->ptr("t", 1, nullptr);
    } else if (f->flags & 2) {
        if (!lex->scope->object) {
            XLlex::print("%w : function called out of context\n", &callpos);
            return -1;
        }
        // When the target is XL_CONTEXT_MARKER, run() substitutes the default object at
        // evaluation.
        implicit = xnode::make(context_arg, XL_POINTER);
        implicit->val.target = lex->scope->object;
        implicit->val.value.p = lex->scope->object;
    } else if (f->flags & 8) {
        implicit = xnode::make(context_arg, XL_POINTER);
        implicit->val.target = lex->scope;
        implicit->val.value.p = lex->scope;
    } else if (f->flags & 4) {
        // The context variable keeps its address in its pointer-width slot.
        xsymb* cv = f->context_var ? lex->scope->sptr(f->context_var, 0) : nullptr;
        if (!cv || !cv->pointer) {
            XLlex::print("%w : function called out of context\n", &callpos);
            return -1;
        }
        implicit = xnode::make(context_var_arg, XL_POINTER);
        // The slot's address is kept rather than its content, so each evaluation reads the pointer
        // held at that time.
        implicit->val.target = &cv->pointer;
    }
    if (implicit) insertchild(0, implicit);
    val.vtype = f->rettype;

    if (!f->callback) {
        // A user function: each argument binds its parameter when the call's children run.
        val.owns_value = 0;
        unsigned n = f->params ? f->params->count() : 0;
        // The implicit argument is already child 0, so it binds the first parameter.
        for (unsigned i = 0; i < n && i < children.count(); i++) {
            xparam* p = (*f->params)[i];
            xnode* a = children[i];
            xnode* bind;
            if (a->vtype() == XL_STRINGT || a->vtype() == XL_IMAGE) {
                bind = xnode::make(string_assign, a->vtype());
                bind->val.target = p->slot;
            } else {
                // An assign node needs the address as its first child and the value as its second;
                // run() reads them by position.
                bind = xnode::make(assign, a->vtype());
                xnode* addr = xnode::make(var_addr, XL_POINTER);
                addr->val.target = p->slot;
                bind->addchild(addr);
            }
            replacechild(i, bind);
            bind->addchild(a);
        }
        return 0;
    }

    switch (f->rettype) {
    case XL_VOID:
        break;
    case XL_VECTOR:
        val.value.p = new xvector;
        // The result's place comes first in the address array, then one entry per child. A float
        // function of a number and a vector receives the address of val.value, the address of the
        // first slot's value and the second slot's xvector. A void function has no result entry.
        val.native_args.append(val.value.p);
        break;
    case XL_FLOATT:
    case XL_STRINGT:
    case XL_POINTER:
    case XL_IMAGE:
        val.native_args.append(&val.value);
        break;
    default:
        std::fprintf(stderr, "internal error: unknown function return type\n");
        return -1;
    }
    for (unsigned i = 0; i < children.count(); i++) {
        xnode* a = children[i];
        int t = a->vtype();
        // Each argument gets a slot node that copies its value at evaluation. The addresses are
        // collected once, here, so the slots must stay in place as long as the call does.
        xnode* slot;
        if (t == XL_STRINGT || t == XL_IMAGE) {
            slot = xnode::make(arg_string, t);
            slot->val.owns_value = 1;
        } else if (t == XL_VECTOR) {
            slot = xnode::make(arg_vector, XL_VECTOR);
            slot->val.owns_value = 1;
            // Created now because the array holds the xvector itself; evaluation only refills it.
            slot->val.value.p = new xvector;
        } else {
            slot = xnode::make(arg_value, t);
        }
        replacechild(i, slot);
        slot->addchild(a);
        if (t == XL_VECTOR) {
            val.native_args.append(slot->val.value.p);
        } else if (t == XL_FLOATT || t == XL_STRINGT || t == XL_POINTER || t == XL_IMAGE) {
            val.native_args.append(&slot->val.value);
        } else {
            std::fprintf(stderr, "internal error: unknown argument type\n");
            return -1;
        }
    }
    return 0;
}
