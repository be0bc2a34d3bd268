// Token ids, source positions and tokens of the script language. A token id (ZuiId) names
// every piece of the language: the lexer gives each token read an id, the parser and the
// expression trees use the same ids as operator codes, and the ids 0 to 26 are the kinds of
// script types and the value types of plugs (6 int, 10 float, 11 double, 13 pointer,
// 25 string). The ids and their printable names come from ZuiTokens.def.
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
#define ZU_TOKEN(id, enumerator, text) enumerator = id,
#include "ZuiTokens.def"
    };
    // The number of token ids: ids run from 0 to nbToken - 1.
    static constexpr ZuiId nbToken = 135;

    ZuiId id;
    ZuiSrc src;
    ZuiName name; // the token's text; for an identifier its name

    ZuiToken() : id(Invalid) {}
    ZuiToken(ZuiId id, const ZuiSrc& src, const ZuiName& name) : id(id), src(src), name(name) {}

    // The interned printable name of a token id ("int", "{{", "end of input"). Callers pass
    // token ids only: there is no bound check.
    static const ZuiName& getTokenName(ZuiId id);
};
