// Expression nodes of the script language: everything the compiler reads becomes a tree of
// them. Nodes are small, pool-allocated and reference counted, since every plug expression
// keeps its compiled tree for the life of the plug. A node owns its left, right and next
// nodes and, unless told otherwise, its scope.
//
// The parser builds the trees (the shapes are listed in ZuiCmplr.h), the semantic pass gives
// each node a type and a symbol, the code generator a micro-operation. This file holds what
// every pass shares: the lifetime of trees, deep copies, walks by source position, the
// source text of an expression (kept as the text of plug expressions and of the bodies of
// plug-returning functions), the signature of a call's arguments and the parse listing.
//
// Trees may be very deep (a list of a thousand keys is a comma chain a thousand nodes deep),
// so every walk here keeps its own stack instead of recursing.
#pragma once

#include "ZuiArray.h"
#include "ZuiPAlloc.h"
#include "ZuiToken.h"
#include "ZuiType.h"
#include "ZuiValue.h"

class ZuiScope;
class ZuiSymbol;

class ZuiExpr {
    ZUI_DECLARE_POOL

    enum Flags : unsigned {
        TypeExpr = 0x1,    // the head of a chain of type words
        Skip = 0x2,        // the interpreter passes over the node
        Addressable = 0x4, // the node denotes a place
        KeepScope = 0x8,   // the scope is not deleted with the node
        RefShift = 4,      // bits 4 to 19: references beyond the first
        RefMask = 0xffffu << RefShift,
        // On an lda, set by the code generator: the address needs no record, because the
        // variable holds no node or plug, or because the parent only loads from it or stores
        // to it as ObjectStore says. An lda without it reports the address of a node or plug
        // variable as handed out (ZuiScope::slotAddressTaken).
        SlotChecked = 0x100000,
        // On an lda of a node or plug variable whose address is the target of its parent's
        // store: the store goes through ZuiScope::storeObject.
        ObjectStore = 0x200000,
    };
    // A count that reached this many references stays there: the node is then kept for the
    // life of the process rather than freed while still referenced.
    static constexpr unsigned maxRefs = 0xffff;

    ZuiId id; // the token the node was made from
    unsigned flags;
    ZuiSrc src;
    ZuiName text;
    ZuiExpr* left;
    ZuiExpr* right;
    ZuiExpr* next; // following node of a list
    ZuiType type;  // the invalid type until the semantic pass sets it
    ZuiSymbol* symbol;
    ZuiScope* scope; // a scope owned by the node
    int ucode;       // micro-operation, -1 for none
    int genWord;     // used by the code generator
    ZuiExpr* uhead;  // start of the node's micro-code listing

    // A node of the token's id, position and text, with one owner and no references beyond.
    explicit ZuiExpr(const ZuiToken& token);
    // A deep copy: id, position, text, and the type-expression and addressable flags; left
    // and right copied with their whole next chains, the node's own next chain only when
    // withNext is non-zero. No type, symbol, scope or micro-operation.
    ZuiExpr(const ZuiExpr& from, int withNext);
    // Releases the next chain, right and left (deleting the nodes no one else references),
    // then the scope unless KeepScope is set.
    ~ZuiExpr();
    ZuiExpr(const ZuiExpr&) = delete;
    ZuiExpr& operator=(const ZuiExpr&) = delete;

    // One more reference.
    void ref();
    // One reference less; the node is deleted when none was left beyond the first.
    void unref();
    unsigned getRefs() const { return (flags & RefMask) >> RefShift; }

    const ZuiType& getType() const { return type; }
    // Whether the node denotes a place (a variable, a member, a dereference) that can be
    // assigned or have its address taken.
    bool isAddressable() const { return (flags & Addressable) != 0; }
    void setAddressable(bool on) {
        flags = on ? (flags | unsigned(Addressable)) : (flags & ~unsigned(Addressable));
    }

    // Running compiled code (ZuiInterp.cpp). The value stack: slots in use, slots allocated
    // and the array, which may move when it grows; an evaluation started inside another one
    // (a plug read, a C call) continues above `depth`. A null stack means the calling
    // thread's default stack.
    struct Stack {
        int depth = 0;
        int capacity = 0;
        ZuiValue* slots = nullptr;
        Stack() = default;
        ~Stack();
        Stack(const Stack&) = delete;
        Stack& operator=(const Stack&) = delete;
    };
    // The state of one walk: state 0 running, 1 stopped by a return, 2 stopped by an error;
    // while timeSet is non-zero plugs are read at timeValue.
    struct ZuiExContext {
        int state = 0;
        int timeSet = 0;
        float timeValue = 0;
    };
    // The calling thread's default stack: the thread that evaluates the graph has one, and
    // so has each worker that evaluates without a stack of its own.
    static Stack* getDefaultStack();
    // Evaluates the list that starts at the node, at the current time or at a given time,
    // and answers the first value it pushed (zero when it pushed none).
    ZuiValue eval(Stack* stack = nullptr);
    ZuiValue eval(float time, Stack* stack = nullptr);
    ZuiValue completeEval(Stack* stack, ZuiExContext& context);
    // The list that starts at the node decoded for running it again and again: a flat array
    // of its operations in the walk's order, with branch targets resolved (ZuiInterp.cpp).
    // Null when the list is to be walked as a tree (nodes owning a scope, the time shift,
    // very deep trees). Decode after the code generator has finished with the list. A C call
    // settles its signature in the decoded form at its first run, so a form belongs to one
    // thread at a time, as an evaluation context does.
    struct Decoded;
    Decoded* decode();
    static void release(Decoded* code);
    // The same as completeEval, running the decoded form of this list when one is given.
    ZuiValue completeEval(Stack* stack, ZuiExContext& context, const Decoded* code);
    // Walks the list from the slot index `top`; answers the new top index.
    int evalExpr(Stack* stack, int top, ZuiExContext& context);
    // The listing name of the node's micro-operation (ZuiUCode.cpp).
    ZuiName getUName() const;

    // The last node of the next chain that starts here.
    ZuiExpr* getLast();
    const ZuiExpr* getLast() const;
    // Appends the nodes of left, then the node, then those of right, then those of next.
    void getAllChildren(ZuiPArray<const ZuiExpr>& out) const;
    // The node of the tree (operands and lists included) with the smallest (first) or
    // greatest (last) source position, or best when none beats it; nodes without a source
    // name are passed over, and on equal positions the node met first wins. A node's
    // operands and list are met before the node itself.
    static const ZuiExpr* findFirstExpr(const ZuiExpr* tree, const ZuiExpr* best);
    static const ZuiExpr* findLastExpr(const ZuiExpr* tree, const ZuiExpr* best);

    // The source text of the expression: the node with its operands (not the list that
    // follows it), from its first token to the end of its last, read from the lexer that
    // holds the source; for a "{{" block without the braces and the blanks inside them.
    // Nodes that the semantic pass hung over an operand (conversions, plug reads) are not
    // part of the text, so a checked tree gives the text it was read from.
    // When the source is gone, the token texts in source order joined by blanks. position
    // (when given) receives the position of the text's first character, or no position
    // when the text was rebuilt.
    ZuiName getSource(ZuiSrc* position) const;
    // The argument signature of a call from the next chain that starts here, which the code
    // generator keeps last argument first: one letter per node put in front of the letters
    // before it, F for float, D for double, I for anything else.
    ZuiName getArgString() const;
    // For the node, its operands and its list: a set type that is no plug becomes the plug of
    // that type, and so does the type of the node's symbol, which is marked used and
    // standing for a plug. The arguments of a node function are plugs.
    void makePlug();
    // The parse listing: one debug message per node, "(id) text (type of the symbol)", dots
    // for the depth; operands one level deeper, the list at the same depth.
    void printP(int depth) const;
    // The micro-code listing from this node, its list included, counting lines from
    // counter: ": n: name" for a node with a code (after its operands; ":  : name" when its
    // listing starts elsewhere), a script function's body between ": bgn f" and ": end f".
    // Answers the counter after the last line.
    int printU(int counter) const;
    // The micro-code listing from uhead when code is non-zero, else the parse listing.
    void print(int code) const;

private:
    // A node like from, without operands, list or references.
    static ZuiExpr* shallowCopy(const ZuiExpr& from);
    void setRefs(unsigned refs) {
        flags = (flags & ~unsigned(RefMask)) | ((refs & 0xffffu) << RefShift);
    }
    // Drops the node's hold on its operands and list, deleting what no one else holds.
    void releaseChildren();
};

// The token a node was made from, for the compiler's messages about it.
inline ZuiToken zuiTokenOf(const ZuiExpr* e) {
    return ZuiToken(e->id, e->src, e->text);
}
