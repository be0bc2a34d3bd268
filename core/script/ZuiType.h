// Types of the script language. A ZuiType is a handle holding one pointer to a shared type
// record: records are hash-consed, so equal types are the same record and comparing two
// types is a pointer test. Besides the C types (void, integer and floating types, pointers,
// arrays, enums, functions, structs and unions, const and volatile) the language has the
// plug type (a value living in a node's plug), the node type, the qualifier implicit (an
// argument that the caller does not write) and string (pointer to const char).
//
// Sizes are those of the 64-bit machine: pointers, functions, plugs, nodes and long take
// 8 bytes aligned on 8.
#pragma once

#include "ZuiToken.h"

class ZuiExpr;
class ZuiScope;
class ZuiSymbol;

class ZuiType {
public:
    // A type record. Aggregate records (struct, union) grow in place while their fields are
    // added; every other record is fixed once made.
    struct Rec {
        ZuiId id;          // the kind: a token id from 0 to 26
        unsigned size;     // in bytes
        unsigned align;    // in bytes
        ZuiSymbol* symbol; // name symbol, tag symbol, or the symbol holding a function's arguments
        ZuiScope* scope;   // member scope of a struct or union, owned by the record
        Rec* base;         // pointee, element, plugged type, return type or qualified type
        Rec* next;         // link in its hash bucket
        bool lasting;      // never collected: a basic type, or one built of basic types only
        unsigned holders;  // the symbols typed with it, counted unless it is lasting
    };

    // The type of a symbol (ZuiSymbol::type), which holds its record: see collect.
    class Held;

    // What findField reports.
    enum ErrorMode { Silent = 0, ReportFound = 1, ReportMissing = 2 };

    // The invalid type (kind 0, named "invalid"): the type of whatever is not yet typed.
    static const ZuiType null;

    constexpr ZuiType() : m_rec(&s_null) {}
    // The record (id, size, alignment, symbol, base) when one exists, else a new one owning
    // the given member scope. A null base stands for none.
    ZuiType(ZuiId id, unsigned size, unsigned align, ZuiSymbol* symbol, const ZuiType* base,
            ZuiScope* scope);

    bool operator==(const ZuiType& o) const { return m_rec == o.m_rec; }
    bool operator!=(const ZuiType& o) const { return m_rec != o.m_rec; }

    ZuiId getId() const { return m_rec->id; }
    unsigned getSize() const { return m_rec->size; }
    unsigned getAlign() const { return m_rec->align; }
    ZuiSymbol* getSymbol() const;
    ZuiScope* getScope() const { return m_rec->scope; }
    // The type one level below, the invalid type when there is none.
    ZuiType getBase() const { return m_rec->base ? ZuiType(m_rec->base) : null; }
    const Rec* rec() const { return m_rec; }

    // The basic type of a kind, made on first use with its name installed in the type names
    // of the global scope; for string (25) pointer to const char. Kind 0 is the invalid type.
    static ZuiType getType(ZuiId id);
    // Frees the records whose symbol was destroyed, with every record built on them; but not
    // a record that a symbol is still typed with, nor the records below it. A variable may
    // outlive the tag of its struct: declared by an assignment in a double-brace block, it
    // goes to the scope outside the block, while the tag goes with the block. Such a record
    // stays, nameless and without fields, until its last symbol goes.
    static void collect();
    // The number of records in the hash table.
    static unsigned nbRecords();

    // Derived types, each a shared record whose base is this type.
    ZuiType ptrTo() const;
    ZuiType arrayOf(unsigned count) const; // count 0: an array whose length is not given
    ZuiType plugOf() const;
    ZuiType func(ZuiSymbol* args) const;    // a function returning this type
    ZuiType qualify(ZuiId qualifier) const; // 21 const, 22 volatile, 23 both, 24 implicit
    ZuiType unQual() const;
    ZuiType deref() const;
    ZuiType arrayToPtr() const;
    ZuiType sign() const;
    ZuiType unSign() const;

    // Names: the long name (printed by %t), the short one (printed by %T), and the name of a
    // kind, with its article when article is non-zero ("an int", "a float").
    ZuiName getName() const;
    ZuiName getShortName() const;
    static ZuiName getSimpleTypeName(ZuiId id, int article);

    // Predicates, 1 or 0. All but isAggregate, isPlug, isSigned, isVarArg and isCntArg look
    // through one plug level; all look through qualifiers.
    int isArithmetic() const;
    int isNumeric() const;
    int isInt() const;
    int isFloat() const;
    int isDouble() const;
    int isString() const;
    int isPtr() const;
    int isArray() const;
    int isAddr() const;
    int isFunc() const;
    int isStruct() const;
    int isUnion() const;
    int isAggregate() const;
    int isPlug() const;
    int isSigned() const;
    int isVarArg() const;
    int isCntArg() const;
    int isCompatible(const ZuiType& other) const;

    // Function types: the argument list is held by the function's symbol.
    void setVarArg();
    void setCntArg();
    ZuiSymbol* addArg(const ZuiToken& name, const ZuiType& type, ZuiExpr* defaultValue);
    int getNbArg() const;
    int getNbImplicitArg() const;
    int getNbDefaultArg() const;
    int isDefaultArg(int i) const;
    ZuiSymbol* getArg(int i) const;
    ZuiSymbol* getImplicitArg(int i) const;
    ZuiSymbol* getDefaultArg(int i) const;

    // Aggregates: fields are laid out as they are added.
    ZuiSymbol* addField(const ZuiToken& name, const ZuiType& type);
    ZuiSymbol* findField(const ZuiToken& name, ErrorMode mode, const ZuiName* typeName) const;

    // Code generation: the operand suffix of a value of this type, and the type in which a
    // value of it is passed to a call (float stays float when keepFloat is non-zero).
    int getSuffix() const;
    ZuiType asArg(int keepFloat) const;

private:
    friend class ZuiSymbol;

    constexpr explicit ZuiType(Rec* r) : m_rec(r) {}
    // The type without qualifiers and, for a plug, its plugged type without qualifiers.
    ZuiType valueKind() const;
    // Called by the destructor of a symbol that a record may name.
    static void symbolDestroyed(ZuiSymbol* symbol, const ZuiType& type);

    static Rec s_null;
    Rec* m_rec;
};

class ZuiType::Held : public ZuiType {
public:
    Held() = default;
    Held(const Held&) = delete;
    ~Held() { drop(m_rec); }
    Held& operator=(const ZuiType& t) {
        hold(t.m_rec);
        drop(m_rec);
        m_rec = t.m_rec;
        return *this;
    }
    Held& operator=(const Held& t) { return *this = static_cast<const ZuiType&>(t); }

private:
    static void hold(Rec* r) {
        if (!r->lasting) r->holders++;
    }
    static void drop(Rec* r) {
        if (!r->lasting) r->holders--;
    }
};
