// ZuiLex is the lexer of the script language: it cuts script text into tokens for the
// compiler. Besides reading tokens it owns the character classes of the language and the
// text services the rest of the system relies on: decoding and encoding of quoted string
// literals, turning any text into a valid identifier, and renaming an identifier inside
// expression text (node names and the expressions that refer to them).
#pragma once

#include "ZuiName.h"
#include "ZuiToken.h"

#include <array>

class ZuiLex {
public:
    // Character classes: map[c] holds the class bits of the byte c. Bytes 128 to 255 belong
    // to no class.
    enum CharClass : unsigned char {
        Blank = 0x01,    // tab, vertical tab, form feed, carriage return, control-Z, space
        LineEnd = 0x02,  // line feed
        Letter = 0x04,   // A-Z, a-z and '_'
        Digit = 0x08,    // 0-9
        HexDigit = 0x10, // 0-9, A-F, a-f
        OctDigit = 0x20, // 0-7
        Punct = 0x40,    // printable characters that are neither letters, digits nor space
    };
    static const std::array<unsigned char, 256> map;

    // Decodes a quoted literal token (double or single quotes, or none) up to its closing
    // quote, replacing its escapes. Out is the literal's own text when decoding changes
    // nothing; otherwise the decoded bytes, zero bytes included. Bad escapes are located
    // messages at the literal.
    static void processString(ZuiName& out, const ZuiToken& literal);
    // The inverse: escapes a text so that it reads back unchanged from between double
    // quotes. No quotes are added.
    static ZuiName unprocessString(const ZuiName& text);
    // A valid identifier, not a reserved word, made from any text.
    static ZuiName idString(const ZuiName& text);
    // The text with every whole-identifier occurrence of oldId outside string and character
    // literals replaced by newId.
    static ZuiName idSubstitute(const ZuiName& text, const ZuiName& oldId, const ZuiName& newId);
};
