// Expression nodes of the script language: everything the compiler reads becomes a tree of
// them. Nodes are small, pool-allocated and reference counted, since every plug expression
// keeps its compiled tree for the life of the plug. A node owns its left, right and next
// nodes and, unless told otherwise, its scope.
//
// This holds the node record and its lifetime: the parser, the semantic pass and the code
// generator add their operations.
#pragma once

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
    };

    ZuiId id; // the token the node was made from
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
    unsigned flags;

    // A node of the token's id, position and text, with one owner and no references beyond.
    explicit ZuiExpr(const ZuiToken& token);
    // Releases the next chain one node at a time, then right and left, then the scope.
    ~ZuiExpr();
    ZuiExpr(const ZuiExpr&) = delete;
    ZuiExpr& operator=(const ZuiExpr&) = delete;

    // One more reference (counted modulo 65536).
    void ref() { flags = (flags & ~unsigned(RefMask)) | (((getRefs() + 1) & 0xffffu) << RefShift); }
    // One reference less; the node is deleted when none was left beyond the first.
    void unref();
    unsigned getRefs() const { return (flags & RefMask) >> RefShift; }

    const ZuiType& getType() const { return type; }

    // Running compiled code (ZuiInterp.cpp). The value stack: slots in use, slots allocated
    // and the array, which may move when it grows; an evaluation started inside another one
    // (a plug read, a C call) continues above `depth`. A null stack means the process-wide
    // default stack.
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
    static Stack* getDefaultStack();
    // Evaluates the list that starts at the node, at the current time or at a given time,
    // and answers the first value it pushed (zero when it pushed none).
    ZuiValue eval(Stack* stack = nullptr);
    ZuiValue eval(float time, Stack* stack = nullptr);
    ZuiValue completeEval(Stack* stack, ZuiExContext& context);
    // Walks the list from the slot index `top`; answers the new top index.
    int evalExpr(Stack* stack, int top, ZuiExContext& context);
    // The listing name of the node's micro-operation (ZuiUCode.cpp).
    ZuiName getUName() const;
};
