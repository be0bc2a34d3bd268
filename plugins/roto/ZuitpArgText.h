// The texts the plug-in's node creators receive. A number argument that a script writes as a
// quoted literal (the declared curve defaults such as "HermiteV(xhue,...)", or any argument a
// user quotes) reaches the C function as the literal itself, quotes included; it stands for
// its contents, the expression the plug is set from.
#pragma once

#include "ZuiFx.h"
#include "ZuiLex.h"
#include "ZuiName.h"
#include "ZuiToken.h"

#include <cstring>
#include <vector>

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

// The body of the plug-in's creators: a new T under the current root as ZuiFx::create makes
// it, its arguments set from the texts as zuitpArgText reads them.
template <class T>
ZuiIPlug* zuitpCreate(std::initializer_list<ZuiPlug*> images,
                      std::initializer_list<const char*> texts) {
    std::vector<ZuiName> keep(texts.size());
    std::vector<const char*> read(texts);
    for (size_t i = 0; i < read.size(); i++) read[i] = zuitpArgText(read[i], keep[i]);
    return ZuiFx::setUpCreated(new T, images, read.data(), read.size(), ZuiFx::NullIsZero);
}

// The plug-in's script function made from plug tables (ZUI_CREATOR, ZuiFx.h), its texts read
// by zuitpArgText.
#define ZUITP_CREATOR(NAME, CLASS, ...)                                                            \
    ZUI_CREATOR_BODY(NAME, Node, __VA_ARGS__) {                                                    \
        return zuitpCreate<CLASS>(ZUI_CREATOR_IMAGES(__VA_ARGS__), ZUI_CREATOR_TEXTS(__VA_ARGS__)); \
    }
