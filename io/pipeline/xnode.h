// The XL expression tree. Every construct of the language is an xnode: its kind, its value
// record (xvalue: value type, what it owns, what it acts on, the value itself), a copy of
// the token it was made from, and its children, which it owns. The parsers build the tree
// bottom-up (XLprim.cpp: primaries, assignments, element access; XLcall.cpp: calls;
// XLparse.cpp: operators, conditional, comma, statements); the evaluator walks it and leaves
// each node's result in the node.
#pragma once

#include "FLarray.h"
#include "XLlex.h"

#include <vector>

class ILtree;
class XLexpr;
class xlex;
struct xfunc;

// Value types; their names are XLvtypename's.
enum {
    XL_VOID = 0,
    XL_INTT = 1,
    XL_FLOATT = 2,
    XL_STRINGT = 3,
    XL_POINTER = 4,
    XL_VECTOR = 5,
    XL_IMAGE = 6
};
const char* XLvtypename(int vtype);

enum xkind {
#define XL_KIND(name, number) name = number,
#include "xkinds.def"
#undef XL_KIND
};

// A vector value: one pointer to a block of floats whose header holds the length.
typedef FLarray<float> xvector;

struct xvalue {
    int vtype;
    int owns_value;             // what value points to belongs to this record
    void* target;               // a float-block slot, a text slot or a function record, by kind
    XLexpr* nested;             // owned: the compiled define text of a macro_ref
    FLarray<void*> native_args; // a native call's argument addresses, result slot first
    // The result: a float, or a pointer (text, vector holder, address) at full width. The
    // float is first, so the address of the record's value is also the float's.
    union {
        float f;
        void* p;
    } value;

    xvalue();
    ~xvalue();
    xvalue(const xvalue&) = delete;
    xvalue& operator=(const xvalue&) = delete;
    // Frees what the record owns and empties it.
    void release();
};

// Counts the parser's nesting in the thread (blocks, unary operators, right sides,
// indexes, arguments, conditional branches, defined names) while it lives: past the limit
// the parse stops with a message instead of running out of stack.
class XLnesting {
public:
    XLnesting() { depth()++; }
    ~XLnesting() { depth()--; }
    XLnesting(const XLnesting&) = delete;
    XLnesting& operator=(const XLnesting&) = delete;
    // True, after the message, when the nesting passes the limit.
    bool toodeep(xlex* lex);

private:
    static int& depth();
};

class xnode {
public:
    int kind;
    int lazy; // a control node that evaluates its children itself
    xvalue val;
    XLtoken token;
    FLparray<xnode*> children;
    int precedence; // of a two-operand operator node, while parsing

    // The default object of the evaluation in progress.
    static void* default_object;

    xnode();
    // Deletes the children (without recursion, so deep trees are safe), then the node.
    ~xnode();
    xnode(const xnode&) = delete;
    xnode& operator=(const xnode&) = delete;

    int vtype() const { return val.vtype; }
    void addchild(xnode* c) { children.append(c); }
    void insertchild(unsigned at, xnode* c);
    // The node's child `i` replaced by c; the old child is returned, detached.
    xnode* replacechild(unsigned i, xnode* c);
    // A new node of a kind, its value of type vtype.
    static xnode* make(int kind, int vtype) {
        xnode* n = new xnode;
        n->kind = kind;
        n->val.vtype = vtype;
        return n;
    }
    // Name of a kind ("" for none).
    static const char* kindname(int kind);

    // The value of an integer constant's text, in 32-bit arithmetic that wraps.
    static uint32_t atol(const char* text);

    // ---- parsers: the current token of lex is the construct's first on entry, the first
    // after it on return. Node-returning parsers give null after a message.
    int prim(xlex* lex);
    int func(xlex* lex, const char* name, int n);
    int x_func(xlex* lex, const char* name);
    static xnode* sexpr(xlex* lex, xnode* parent);
    int check();
    static xnode* cexpr(xlex* lex);
    static xnode* expr(xlex* lex);
    static xnode* seq(xlex* lex);
    static xnode* statement(xlex* lex);
    static xnode* body(xlex* lex);
    // if, while, do, for and foreach, the current token being the keyword.
    static xnode* control(xlex* lex);
    // Joins elements into a right-nested chain of `kind` nodes, each carrying the token
    // recorded before its second element.
    static xnode* chain(int kind, std::vector<xnode*>& elems, std::vector<XLtoken>& tokens);

    // ---- evaluation: 0, or the stop status -1 after an error or a return. The result is
    // left in the node's value.
    int eval();

private:
    int primary(xlex* lex, XLsymb* scope);
    int name(xlex* lex, XLsymb* scope);
    int scoped(xlex* lex, XLsymb* scope, const char* q);
    int builtin(xlex* lex, const char* name, bool* handled);
    int reference(xlex* lex, XLsymb* scope, const char* name, const XLsrc& where);
    int assignment(xlex* lex, XLsymb* scope, const char* name);
    int index(xlex* lex, XLsymb* scope, const char* name, const XLsrc& where);
    void postfix(xlex* lex, xvector* slot, int op);
    void setvar(xvector* slot);
    // The node's own work, its children (unless lazy) evaluated.
    int run();
    int callfunc();
    int callbody(xfunc* f, ILtree* tree);
};
