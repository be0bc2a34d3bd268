// Token ids, source positions and tokens of the script language. A token id (ZuiId) names
// every piece of the language: the lexer gives each token read an id, the parser and the
// expression trees use the same ids as operator codes, and the ids 0 to 26 are the kinds of
// script types and the value types of plugs (6 int, 10 float, 11 double, 13 pointer,
// 25 string). The ids, their printable names and what the parser, the semantic pass and the
// code generator know of each (attributes, precedence, compound assignment) come from the
// token table ZuiTokens.def; its micro-operation column is read by ZuiUCode.
#pragma once

#include "ZuiName.h"

typedef int ZuiId;

// A source position: the source's name (a file name, or a name such as the command line's),
// the line and the position within the line. A position that no text produced has the null
// name and 0, 0.
struct ZuiSrc {
    ZuiName file;
    unsigned line;
    unsigned column;

    ZuiSrc() : line(0), column(0) {}
    ZuiSrc(const ZuiName& file, unsigned line, unsigned column)
        : file(file), line(line), column(column) {}
};

struct ZuiToken {
    enum Id : ZuiId {
#define ZU_TOKEN(id, enumerator, text, attributes, precedence, compound, uop) enumerator = id,
#include "ZuiTokens.def"
    };
    // The number of token ids: ids run from 0 to nbToken - 1.
    static constexpr ZuiId nbToken = 135;

    // What the parser makes of a token: the attributes column of the table.
    enum Attribute : unsigned {
        Primary = 0x001,  // may start a primary expression
        Postfix = 0x002,  // postfix operator
        Prefix = 0x004,   // prefix operator
        AssignOp = 0x008, // assignment: groups to the right
        Binary = 0x010,   // binary operator
        TypeWord = 0x020, // type word
        FuncSpec = 0x040, // function specifier
        Storage = 0x080,  // storage class
        Loop = 0x100,     // starts a loop statement
        Jump = 0x200,     // starts a jump statement
    };
    // The table's columns of a token id. Callers pass token ids only: there is no bound
    // check.
    static unsigned attributes(ZuiId id) { return props[id].attributes; }
    // The precedence of a binary operator (higher binds tighter), 0 for other tokens.
    static int precedence(ZuiId id) { return props[id].precedence; }
    // The operator that a compound assignment applies ("+=" applies Plus), Invalid for every
    // other token.
    static ZuiId compoundOperator(ZuiId id) { return props[id].compound; }

    ZuiId id;
    ZuiSrc src;
    ZuiName name; // the token's text; for an identifier its name

    ZuiToken() : id(Invalid) {}
    ZuiToken(ZuiId id, const ZuiSrc& src, const ZuiName& name) : id(id), src(src), name(name) {}

    // The interned printable name of a token id ("int", "{{", "end of input"). Callers pass
    // token ids only: there is no bound check.
    static const ZuiName& getTokenName(ZuiId id);

private:
    struct Props {
        unsigned attributes;
        unsigned char precedence;
        ZuiId compound;
    };
    static const Props props[nbToken];
};
