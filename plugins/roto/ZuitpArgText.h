// The texts the plug-in's node creators receive. A number argument that a script writes as a
// quoted literal (the declared curve defaults such as "HermiteV(xhue,...)", or any argument a
// user quotes) reaches the C function as the literal itself, quotes included; it stands for
// its contents, the expression the plug is set from.
#pragma once

#include "ZuiLex.h"
#include "ZuiName.h"
#include "ZuiToken.h"

#include <cstring>

// The contents of a quoted literal, its escapes decoded, kept in `keep`; any other text as it
// stands, and null (a saved 0) as null.
inline const char* zuitpArgText(const char* text, ZuiName& keep) {
    const size_t n = text ? std::strlen(text) : 0;
    if (n < 2 || text[0] != '"' || text[n - 1] != '"') return text;
    ZuiToken literal;
    literal.name = ZuiName(text);
    ZuiLex::processString(keep, literal);
    return keep.text();
}
