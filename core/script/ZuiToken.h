// Tokens of the script language and their source positions: the records that the lexer
// makes, the parser and the compiler pass around, and located messages ("%L", "%S") print.
// The token ids and their texts are listed once in ZuiTokens.def.
#pragma once

#include "ZuiName.h"

// A source position: the source's name (a file name, or a name given with a text such as
// "command line"), a line and a column. Line 0 means that there is no position.
struct ZuiSrc {
    ZuiSrc() : file(), line(0), column(0) {}
    ZuiSrc(const ZuiName& f, unsigned l, unsigned c) : file(f), line(l), column(c) {}
    ZuiSrc(const ZuiSrc&) = default;
    ZuiSrc& operator=(const ZuiSrc&) = default;

    ZuiName file;
    unsigned line;
    unsigned column;
};

// A token: its id (see ZuiTokens.def), where it starts and its text. Identifiers, literals
// and comments keep their exact source text (a string literal with its quotes and undecoded
// escapes); other tokens carry their name from the table.
struct ZuiToken {
    int id;
    ZuiSrc src;
    ZuiName name;
};
