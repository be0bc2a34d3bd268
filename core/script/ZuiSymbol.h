// Symbols of the script language: the entries of scopes, of a function type's argument list
// and of an aggregate's field list. Symbols come from a pool of their own whose blocks start
// zeroed. A symbol sits in one list at a time (a scope's hash bucket, an argument list or a
// field list), linked forward by next and backward by prevLink, the address of the link that
// points at it, so that it can leave its list in constant time.
#pragma once

#include "ZuiPAlloc.h"
#include "ZuiToken.h"
#include "ZuiType.h"

#include <cstdint>

class ZuiExpr;
class ZuiScope;

class ZuiSymbol {
    ZUI_DECLARE_POOL

    // Flag bits. The compiler owns the bits not named here.
    enum Flags : unsigned {
        Stored = 0x1,        // the value lives at an address: a frame slot or an outside variable
        Temporary = 0x4,     // a temporary, or a name installed for an inner node; not laid out
        PlainVar = 0x8,      // a plain variable not yet set
        Refers = 0x100,      // stands for a plug, a node or an outside variable
        VarArg = 0x400,      // on a function's symbol: variable arguments ("...")
        CntArg = 0x800,      // on a function's symbol: counted variable arguments ("....")
        LaidOut = 0x1000,    // given a place in its scope's frame
        HasExpr = 0x2000,    // the value is an expression, one reference held
        HasStorage = 0x4000, // the value is storage from the C allocator, freed with the symbol
    };

    // The value cell: eight bytes, interpreted as the flags and the type say. A double fills
    // both words.
    union Value {
        ZuiExpr* expr;
        void* ptr;
        int i;
        unsigned u;
        float f;
        double d;
        int64_t l;
        const char* text;
        uint32_t words[2];
    };

    ZuiId id;   // the token that declared it
    ZuiSrc src; // where it was declared
    ZuiName name;
    ZuiType::Held type; // the invalid type until set; holds its record while set
    unsigned flags;     // the Flags above in the low 16 bits
    unsigned offset;    // byte offset of a field in its struct (0 in a union); frame offset
    Value value;
    ZuiSymbol* members; // arguments of a function in order; fields of an aggregate, newest first
    // Empty when made here. The compiler may set it (the library of an outside declaration),
    // which makes the variable load as an immediate pointer and keeps it out of frames.
    ZuiName linkName;
    ZuiSymbol** prevLink;  // the link that points at this symbol, or null
    ZuiSymbol* next;       // next symbol of the same list or bucket
    ZuiExpr* defaultValue; // an argument's default value, one reference held
    ZuiScope* scope;       // the scope whose table holds it, told when it goes; or null

    // From a token: its id, position and name; the invalid type; everything else empty.
    explicit ZuiSymbol(const ZuiToken& token);
    // Tells its scope, destroys the members it holds, marks the type record that it names for
    // collection, leaves its list and releases its expressions and storage.
    ~ZuiSymbol();
    ZuiSymbol(const ZuiSymbol&) = delete;
    ZuiSymbol& operator=(const ZuiSymbol&) = delete;

    // The value when it is an expression, else null.
    ZuiExpr* getExpr() const { return (flags & HasExpr) ? value.expr : nullptr; }
    // The plug or node the symbol designates: the value of a symbol that stands for one
    // (Refers) or was installed for an inner node (Temporary); for a stored symbol, what its
    // address holds (its frame slot while the frame exists, an outside variable). Null for
    // every other symbol, whose value cell holds something else (a constant, a text, an
    // expression) or nothing yet.
    void* getObject() const;
    // Makes e the value, holding one reference on it; an expression held before is released.
    void setExpr(ZuiExpr* e);

    // Links the symbol in at the head of the list whose head is *head.
    void linkAt(ZuiSymbol** head);
    // Takes the symbol out of its list.
    void unlink();
};
