// The XL primary expressions: literals, vector literals, blocks, unary operators, variable
// references (plain, global, scoped by name or by depth, indexed), postfix operators,
// assignments, the built-in functions the parser knows by name, calls of every other
// function, references to defined names and return. Names are bound while compiling: a node
// that reads or writes a variable holds the address of its storage slot.
#include "XLexpr.h"
#include "XLsymb.h"
#include "xnode.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Variables whose define text is being compiled in this thread: a define that refers to
// itself, directly or through others, is refused instead of expanding without end.
thread_local std::vector<const char*> expanding;

// The range test relies on XL_ADD_ASSIGN to XL_DIV_ASSIGN being consecutive, 111 to 114. A new
// compound assignment needs a kind inside that run or a test of its own here.
bool isassign(int kind) {
    return kind == '=' || (kind >= XL_ADD_ASSIGN && kind <= XL_DIV_ASSIGN);
}

} // namespace

// Reads an operand in the current scope. Nested operands come back through here, so a long run of
// signs counts towards the nesting limit and is refused with a message.
int xnode::prim(xlex* lex) {
    XLnesting guard;
    if (guard.toodeep(lex)) return -1;
    return primary(lex, lex->scope);
}

// Fills this node from the tokens of one primary and leaves the token after it current. On -1 the
// node may be half built; the caller deletes it, together with the children already attached.
int xnode::primary(xlex* lex, XLsymb* scope) {
    // A reference, not a copy: after each gettok, tok is already the next token. Text or kinds
    // needed later must be taken before advancing.
    XLtoken& tok = lex->token;
    kind = tok.kind;
    switch (tok.kind) {
    case XL_INT: {
        // An integer is either a literal or a scope depth, and the token after it decides. The
        // value is taken first because gettok replaces the text.
        uint32_t v = atol(tok.text);
        lex->gettok();
        if (tok.kind != XL_SCOPE) {
            kind = float_const;
            val.vtype = XL_FLOATT;
            val.value.f = float(v);
            return 0;
        }
        lex->gettok();
        if (tok.kind != XL_IDENT) {
            XLlex::print("%w : variable name expected\n", &tok.src);
            return -1;
        }
        // The leading colon marks a depth rather than a scope name: 2::x looks up x with the
        // qualifier ":2". Sixteen bytes hold the colon, the longest int (11 characters) and the
        // end byte.
        char qualifier[16];
        std::snprintf(qualifier, sizeof qualifier, ":%d", int(v));
        xvector* slot = scope->ptr(tok.text, 0, qualifier);
        if (!slot) {
            XLlex::print("%w : unknown variable %d::%s\n", &tok.src, int(v), tok.text);
            return -1;
        }
        setvar(slot);
        lex->gettok();
        return 0;
    }
    case XL_FLOAT:
        val.vtype = XL_FLOATT;
        val.value.f = float(std::strtod(tok.text, nullptr));
        lex->gettok();
        return 0;
    case XL_STRING: {
        // Adjacent literals are joined; each text loses its quotes.
        std::string text;
        // "ab" "cd" grows as ab, then abcd: the +1 skips the opening quote and pop_back drops the
        // closing one before the next literal is added.
        while (tok.kind == XL_STRING) {
            text += tok.text + 1;
            if (!text.empty()) text.pop_back(); // the closing quote
            lex->gettok();
        }
        kind = string_const;
        val.vtype = XL_STRINGT;
        // The joined text is local to this case, so the node keeps a heap copy and is marked as
        // its owner.
        val.owns_value = 1;
        val.value.p = strdup(text.c_str());
        return 0;
    }
    case XL_SCOPE:
        lex->gettok();
        // Calls primary and not prim, because prim would put the scope back to lex->scope and the
        // leading :: would have no effect.
        return primary(lex, XLsymb::globalscope());
    case '(':
    case '{': {
        int closer = tok.kind == '(' ? ')' : '}';
        kind = group;
        lex->gettok();
        xnode* block;
        if (tok.kind == closer) {
            block = xnode::make(float_const, XL_FLOATT);
        } else {
            // A block of declarations alone holds no statement: it is worth 0.
            int failed = lex->failed;
            // A null from body means either declarations alone or a failure. Clearing the flag
            // first tells them apart; the earlier value is merged back afterwards. With failed at
            // 1 before and a block of declarations, bad is false, the block is worth 0 and failed
            // is 1 again.
            lex->failed = 0;
            block = body(lex);
            bool bad = lex->failed;
            lex->failed |= failed;
            if (!block && bad) return -1;
            if (!block) block = xnode::make(float_const, XL_FLOATT);
        }
        // Attached before the closer is checked, so the error return below need not delete the
        // block.
        addchild(block);
        if (tok.kind != closer) {
            XLlex::print("%w : %c expected\n", &tok.src, closer);
            return -1;
        }
        val.vtype = block->vtype();
        val.value.p = nullptr;
        lex->gettok();
        return 0;
    }
    case '[': {
        lex->gettok();
        if (tok.kind == ']') {
            kind = float_const;
            val.vtype = XL_FLOATT;
            val.value.f = 0;
            lex->gettok();
            return 0;
        }
        kind = vector_literal;
        val.vtype = XL_VECTOR;
        val.owns_value = 1;
        xvector* holder = new xvector;
        val.value.p = holder;
        do {
            // The holder grows with the children, so [1, 2, 3] ends with a count of 3 and three
            // child nodes. Elements are read with expr and not seq, which would take the commas as
            // comma operators. The comma is optional: [1 2] also has two elements. If the ] is
            // missing, expr gives null at the end of the text and the loop stops.
            holder->setcount(holder->count() + 1);
            xnode* e = expr(lex);
            if (!e) return -1;
            if (e->vtype() != XL_FLOATT) {
                XLlex::print("%w : vector elements must be floats", &tok.src);
                delete e;
                return -1;
            }
            addchild(e);
            if (tok.kind == ',') lex->gettok();
        } while (tok.kind != ']');
        lex->gettok();
        return 0;
    }
    case '+':
        lex->gettok();
        // Unary plus makes no node: the operand is read into this one, so +x is exactly x,
        // whatever its type.
        return prim(lex);
    case '-':
    case '!': {
        int op = tok.kind;
        lex->gettok();
        // The operand is a single primary, so the sign binds tighter than every two-operand
        // operator: -x ** 2 squares -x.
        xnode* operand = new xnode;
        if (operand->prim(lex) != 0) {
            delete operand;
            return -1;
        }
        // Constants are folded here and the operand node dropped: !0 becomes 1 and !3 becomes 0.
        // The ! tests the bit pattern, so a zero with its sign bit set counts as nonzero.
        if (operand->kind == float_const) {
            float f = operand->val.value.f;
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            kind = float_const;
            val.vtype = XL_FLOATT;
            val.value.f = op == '-' ? -f : (bits == 0 ? 1.0f : 0.0f);
            delete operand;
            return 0;
        }
        int t = operand->vtype();
        if (t == XL_FLOATT) {
            kind = op == '-' ? neg_float : logical_not;
        } else if (t == XL_VECTOR && op == '-') {
            kind = neg_vector;
            // A negated vector needs storage of its own; writing the result into the operand's
            // would change the variable it was read from.
            val.owns_value = 1;
            val.value.p = new xvector;
        } else {
            XLlex::print(op == '-' ? "%w : unary - undefined on %s\n"
                                   : "%w : operator ! undefined on %s\n",
                         &tok.src, XLvtypename(t));
            delete operand;
            return -1;
        }
        val.vtype = t;
        addchild(operand);
        return 0;
    }
    case XL_KRETURN: {
        // Counted before any check, so a return that is refused below still adds to the count.
        lex->returns++;
        if (!lex->defining) {
            XLlex::print("%w : return statement outside of a function body\n", &tok.src);
            return -1;
        }
        lex->gettok();
        // The value is read as a statement, so it may be a comma list, and the semicolons after it
        // are consumed too.
        xnode* s = statement(lex);
        if (!s) return -1;
        if (s->vtype() != lex->defining->rettype) {
            XLlex::print("%w : return type (%s) doesn't match function type (%s)\n", &tok.src,
                         XLvtypename(s->vtype()), XLvtypename(lex->defining->rettype));
            delete s;
            return -1;
        }
        kind = return_stmt;
        val.target = lex->defining;
        val.vtype = s->vtype();
        addchild(s);
        return 0;
    }
    case XL_IDENT:
        return name(lex, scope);
    case XL_EOI:
        return 0;
    case ')':
        XLlex::print("%w : ) without a matching (\n", &tok.src);
        return -1;
    default:
        XLlex::print("%w : unexpected symbol %T\n", &tok.src, &tok);
        return -1;
    }
}

// A read of a float or vector variable through its float-block slot.
void xnode::setvar(xvector* slot) {
    // The slot's count at compile time fixes the type of the read. In both cases the node points
    // at the variable's own storage and owns_value is left alone, so the node must not free it.
    if (slot->count() > 1) {
        kind = vector_var;
        val.vtype = XL_VECTOR;
        val.value.p = slot;
    } else {
        kind = float_var;
        val.vtype = XL_FLOATT;
        val.target = slot;
    }
}

// Chooses the form by the token after the name, which is current when the helpers start. id is a
// copy that lives until the free at the end, so each branch sets rc instead of returning, and no
// node may keep the pointer.
int xnode::name(xlex* lex, XLsymb* scope) {
    XLsrc where = lex->token.src;
    char* id = strdup(lex->token.text);
    lex->gettok();
    int k = lex->token.kind, rc;
    if (k == XL_SCOPE)
        rc = scoped(lex, scope, id);
    else if (isassign(k))
        rc = assignment(lex, scope, id);
    else if (k == '(') {
        // builtin returns 0 both for success and for a name it doesn't know, so handled is what
        // tells the two apart.
        bool handled = false;
        rc = builtin(lex, id, &handled);
        if (!handled) {
            rc = x_func(lex, id);
            // The value pointer survives the call just when the node owns a vector for the result;
            // otherwise the node starts with null.
            if (!(val.owns_value && val.vtype == XL_VECTOR)) val.value.p = nullptr;
        }
    } else if (k == '[')
        rc = index(lex, scope, id, where);
    else
        rc = reference(lex, scope, id, where);
    std::free(id);
    return rc;
}

int xnode::scoped(xlex* lex, XLsymb* scope, const char* q) {
    XLtoken& tok = lex->token;
    // The qualifier may itself be a string variable, whose value then names the scope: with s =
    // "blur", s::x reads x from blur.
    char** named = scope->ptr_s(q, 0, nullptr);
    std::string qualifier = named ? *named : q;
    lex->gettok();
    if (tok.kind != XL_IDENT) {
        XLlex::print("%w : variable name expected\n", &tok.src);
        return -1;
    }
    // Strings and images are tried first and share one kind of slot. The slot doesn't say which it
    // holds, so the type comes from the symbol's record in the resolved scope.
    if (char** text = scope->ptr_s(tok.text, 0, qualifier.c_str())) {
        kind = string_var;
        val.target = text;
        val.vtype = scope->resolve(qualifier.c_str())->sptr(tok.text, 0)->type;
    } else if (xvector* slot = scope->ptr(tok.text, 0, qualifier.c_str())) {
        setvar(slot);
    } else {
        XLlex::print("%w : unknown variable %s::%s\n", &tok.src, q, tok.text);
        return -1;
    }
    lex->gettok();
    return 0;
}

// The functions the parser knows by name, whatever their case: abs, str, stoi, push, sqrt,
// floor, ceil and pow. No user or plug-in function can take these names.
int xnode::builtin(xlex* lex, const char* fname, bool* handled) {
    struct Builtin {
        const char* name;
        int args;
    };
    // The order is tied to the case numbers below and to kinds[which - 4]: pow is entry 7 and
    // takes kinds[3]. A new entry also needs the loop's limit of 8 raised.
    static const Builtin builtins[] = {{"abs", 1},  {"str", 1},   {"stoi", 1}, {"push", 2},
                                       {"sqrt", 1}, {"floor", 1}, {"ceil", 1}, {"pow", 2}};
    int which = -1;
    for (int i = 0; i < 8 && which < 0; i++)
        if (strcasecmp(fname, builtins[i].name) == 0) which = i;
    if (which < 0) return 0;
    *handled = true;
    if (func(lex, fname, builtins[which].args) != 0) return -1;
    // The position of the token current after the arguments were read, not that of the function's
    // name.
    XLsrc* at = &lex->token.src;
    int t = children[0]->vtype();
    switch (which) {
    case 0: // abs
        if (t == XL_FLOATT) {
            kind = abs_float;
        } else if (t == XL_VECTOR) {
            kind = abs_vector;
            val.owns_value = 1;
            val.value.p = new xvector;
        } else {
            XLlex::print("%w : abs() undefined on %s\n", at, XLvtypename(t));
            return -1;
        }
        val.vtype = t;
        return 0;
    case 1: // str
        if (t != XL_FLOATT) {
            XLlex::print("%w : str() undefined on %s\n", at, XLvtypename(t));
            return -1;
        }
        kind = float_to_string;
        val.vtype = XL_STRINGT;
        val.owns_value = 1;
        // The node owns this zeroed buffer for the text, so whatever writes the result must stay
        // within 64 bytes, end byte included.
        val.value.p = std::calloc(64, 1);
        return 0;
    case 2: // stoi
        if (t != XL_STRINGT) {
            XLlex::print("%w : stoi() undefined on %s\n", at, XLvtypename(t));
            return -1;
        }
        kind = string_to_image;
        val.vtype = XL_IMAGE;
        return 0;
    case 3: // push
        kind = builtin_push;
        val.vtype = t;
        return 0;
    default: // sqrt, floor, ceil, pow
        if (t != XL_FLOATT) {
            XLlex::print("%w : %s() undefined on %s\n", at, fname, XLvtypename(t));
            return -1;
        }
        static const int kinds[] = {builtin_sqrt, builtin_floor, builtin_ceil, power};
        kind = kinds[which - 4];
        val.vtype = XL_FLOATT;
        return 0;
    }
}

int xnode::reference(xlex* lex, XLsymb* scope, const char* id, const XLsrc& where) {
    // Lookup order is define, then string or image, then float or vector, so a define hides a
    // variable of the same name.
    if (const char* text = scope->isdefined(id)) {
        xsymb* rec = scope->sptr(id, 0);
        for (const char* e : expanding)
            if (e == rec->name) {
                XLlex::print("%w : define %s refers to itself\n", &where, id);
                return -1;
            }
        kind = macro_ref;
        val.vtype = XL_FLOATT;
        val.nested = new XLexpr;
        // The define text may be replaced while it compiles; compile a copy.
        std::string copy = text;
        // With a defined as b+1 and b as a*2, compiling a pushes a, then b, and the second a is
        // found in the list and refused. The pop comes before the result is looked at, so a failed
        // compile leaves the list balanced.
        expanding.push_back(rec->name);
        int rc = val.nested->compile(copy.c_str(), scope, 0, 0);
        expanding.pop_back();
        return rc;
    }
    if (char** text = scope->ptr_s(id, 0, nullptr)) {
        kind = string_var;
        val.target = text;
        val.vtype = scope->sptr(id, 0)->type;
        return 0;
    }
    if (xvector* slot = scope->ptr(id, 0, nullptr)) {
        int k = lex->token.kind;
        if (k == XL_INCR || k == XL_DECR)
            postfix(lex, slot, k);
        else
            setvar(slot);
        return 0;
    }
    // While a define is being parsed, an unknown name stands for 0 instead of failing, so the text
    // may mention variables that don't exist yet.
    if (lex->definedepth > 0) {
        kind = float_const;
        val.vtype = XL_FLOATT;
        val.value.f = 0;
        return 0;
    }
    XLlex::print("%w : unknown variable %s\n", &where, id);
    return -1;
}

// Builds x++ or x-- as an operator node over an address node, since the operation must write the
// slot as well as read it. Consumes the operator.
void xnode::postfix(xlex* lex, xvector* slot, int op) {
    xnode* a = xnode::make(var_addr, XL_POINTER);
    a->val.target = slot;
    addchild(a);
    kind = op == XL_INCR ? op_incr : op_decr;
    val.vtype = XL_FLOATT;
    val.value.p = nullptr;
    lex->gettok();
}

int xnode::assignment(xlex* lex, XLsymb* scope, const char* id) {
    int op = lex->token.kind;
    XLsrc at = lex->token.src;
    const char* optext = XLtoken::kindname(op);
    lex->gettok();
    // The right side is parsed before the variable is looked up, so x = x + 1 fails when x is
    // unknown. As expr stops at a comma and may itself hold an assignment, a = b = 3 sets b first,
    // and a = 1, b = 2 is two assignments.
    xnode* rhs = expr(lex);
    if (!rhs) return -1;
    // Plain = looks the name up with -1, so it may introduce the variable; compound forms use 0
    // and need one already set, as they read the old value.
    int mode = op == '=' ? -1 : 0;
    int t = rhs->vtype();
    if (t == XL_STRINGT || t == XL_IMAGE) {
        if (!(op == '=' || (op == XL_ADD_ASSIGN && t == XL_STRINGT))) {
            XLlex::print("%w : operator %s is not defined one %ss\n", &at, optext, XLvtypename(t));
            delete rhs;
            return -1;
        }
        char** slot = scope->ptr_s(id, mode, nullptr);
        if (!slot) {
            XLlex::print("%w : variable %s used before set\n", &at, id);
            delete rhs;
            return -1;
        }
        // Recorded while compiling, because reference and scoped take a variable's type from here.
        // After s = "a", assigning an image to s makes later references to s image reads.
        scope->sptr(id, 0)->type = t;
        kind = op == '=' ? string_assign : add_assign;
        val.target = slot;
        val.value.p = nullptr;
        val.vtype = t;
        addchild(rhs);
        return 0;
    }
    if (t == XL_VOID) {
        delete rhs;
        XLlex::print("%w : right side of assignment is of type void\n", &lex->token.src);
        return -1;
    }
    xvector* slot = scope->ptr(id, mode, nullptr);
    if (!slot) {
        XLlex::print("%w : variable %s used before set\n", &at, id);
        delete rhs;
        return -1;
    }
    kind = op;
    val.value.p = nullptr;
    val.vtype = t;
    xnode* a = xnode::make(var_addr, XL_POINTER);
    a->val.target = slot;
    // A variable that receives a vector is a vector from here on: later references in the
    // same program compile to vector reads.
    if (t == XL_VECTOR && slot->count() <= 1) slot->setcount(2);
    // The address goes first and the value second, the same order as in an element assignment.
    addchild(a);
    addchild(rhs);
    return 0;
}

int xnode::index(xlex* lex, XLsymb* scope, const char* id, const XLsrc& where) {
    XLtoken& tok = lex->token;
    lex->gettok();
    xnode* idx = seq(lex);
    if (!idx) return -1;
    if (tok.kind != ']') {
        delete idx;
        XLlex::print("%w : missing ']'\n", &tok.src);
        return -1;
    }
    lex->gettok();
    if (isassign(tok.kind)) {
        int op = tok.kind;
        XLsrc at = tok.src;
        // The index is attached to the address node, and that to this node, before the right side
        // is parsed, so the error returns in this branch delete nothing. In the read path below
        // idx is still loose and must be deleted on failure.
        xnode* ea = xnode::make(elem_addr, XL_POINTER);
        ea->addchild(idx);
        addchild(ea);
        kind = op;
        val.value.p = nullptr;
        lex->gettok();
        xnode* rhs = expr(lex);
        if (!rhs) return -1;
        addchild(rhs);
        // Looked up after the right side, as for a plain variable: a[0] = 1 may introduce a, while
        // a[0] += 1 needs it to exist. The address node gets its slot only then.
        xvector* slot = scope->ptr(id, op == '=' ? -1 : 0, nullptr);
        if (!slot) {
            XLlex::print("%w : variable %s used before set\n", &at, id);
            return -1;
        }
        ea->val.target = slot;
        if (rhs->vtype() != XL_FLOATT) {
            XLlex::print("%w : right side of assignment must be a scalar\n", &tok.src);
            return -1;
        }
        val.vtype = XL_FLOATT;
        return 0;
    }
    xvector* slot = scope->ptr(id, 0, nullptr);
    if (!slot) {
        delete idx;
        XLlex::print("%w : unknown variable %s\n", &where, id);
        return -1;
    }
    if (tok.kind == XL_INCR || tok.kind == XL_DECR) {
        xnode* ea = xnode::make(elem_addr, XL_POINTER);
        ea->val.target = slot;
        ea->addchild(idx);
        addchild(ea);
        kind = tok.kind == XL_INCR ? op_incr : op_decr;
        val.vtype = XL_FLOATT;
        val.value.p = nullptr;
        lex->gettok();
        return 0;
    }
    // A plain read keeps the slot in the node and the index as its one child. The index is not
    // compared with the slot's count here.
    kind = elem_value;
    val.vtype = XL_FLOATT;
    val.target = slot;
    addchild(idx);
    return 0;
}
