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
};
