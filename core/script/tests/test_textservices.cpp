// The lexer's text services: decoding and encoding of quoted literals (every byte value
// round-trips), identifiers made from any text, and identifier renaming that leaves the
// inside of literals alone, escaped quotes included.
#include "ZuiLex.h"
#include "ZuiScope.h"
#include "ZuiSys.h"
#include "capture.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ZuiToken literal(const std::string& text) {
    return ZuiToken{33, ZuiSrc(N("t.orv"), 3, 1), N(text)};
}

std::string decode(const std::string& text) {
    ZuiName out;
    ZuiLex::processString(out, literal(text));
    return S(out);
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

TEST(TextServices, CharacterClasses) {
    struct Case {
        unsigned char c;
        unsigned bits;
    } cases[] = {
        {' ', ZuiLex::Blank},
        {'\t', ZuiLex::Blank},
        {'\r', ZuiLex::Blank},
        {'\v', ZuiLex::Blank},
        {'\f', ZuiLex::Blank},
        {26, ZuiLex::Blank},
        {'\n', ZuiLex::LineEnd},
        {'_', ZuiLex::Letter},
        {'Z', ZuiLex::Letter},
        {'f', ZuiLex::Letter | ZuiLex::HexDigit},
        {'g', ZuiLex::Letter},
        {'7', ZuiLex::Digit | ZuiLex::HexDigit | ZuiLex::OctDigit},
        {'9', ZuiLex::Digit | ZuiLex::HexDigit},
        {'$', ZuiLex::Punct},
        {'~', ZuiLex::Punct},
        {'"', ZuiLex::Punct},
        {0, 0},
        {1, 0},
        {127, 0},
        {128, 0},
        {255, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ZuiLex::map[c.c], c.bits) << int(c.c);
}

TEST(TextServices, DecodingLiterals) {
    struct Case {
        std::string text, decoded;
        int warnings, errors;
    } cases[] = {
        {"\"a\\x41\\101\\q\"", "aAA\\q", 1, 0},
        {"\"\\a\\b\\f\\n\\r\\t\\v\\\"\\'\\?\\\\\"", "\a\b\f\n\r\t\v\"'?\\", 0, 0},
        {"'\\400'", std::string(1, '\0'), 0, 1}, // low 8 bits of 0400
        {"'\\777'", "\xff", 0, 1},
        {"\"\\1234\"", "S4", 0, 0}, // at most three octal digits
        {"\"\\0x\"", std::string("\0x", 2), 0, 0},
        {"\"\\x4\"", "\x04", 0, 0},
        {"\"\\x414\"", "A4", 0, 0}, // at most two hexadecimal digits
        {"\"\\xg\"", "\\xg", 1, 0}, // \x without a digit is no escape
        {"\"ab\"cd", "ab", 0, 0},   // up to the closing quote
        {"\"a\\\"b\"", "a\"b", 0, 0},
        {"'\"'", "\"", 0, 0},     // the other kind of quote is a character
        {"\"ab", "ab", 0, 0},     // unclosed: to the end
        {"\"ab\\", "ab\\", 1, 0}, // a lone backslash at the end
        {"\"\"", "", 0, 0},
        {"a\\tb", "a\tb", 0, 0}, // no quote: the whole text
        {"x\"y", "x\"y", 0, 0},
    };
    for (const Case& c : cases) {
        MessageCapture messages;
        int errors = ZuiSys::errorCount();
        EXPECT_EQ(decode(c.text), c.decoded) << c.text;
        std::string m = messages.text();
        EXPECT_EQ(int(count(m, "warning: t.orv, line 3: unrecognized character escape sequence\n")),
                  c.warnings)
            << c.text << "\n"
            << m;
        EXPECT_EQ(int(count(m, "error: t.orv, line 3: character value is out of range\n")),
                  c.errors)
            << c.text << "\n"
            << m;
        EXPECT_EQ(ZuiSys::errorCount() - errors, c.errors) << c.text;
    }
}

TEST(TextServices, DecodingWithoutChangeKeepsTheLiteralsOwnName) {
    for (const char* text : {"plain", "a\\qb", ""}) {
        MessageCapture messages;
        ZuiToken t = literal(text);
        ZuiName out = N("previous");
        ZuiLex::processString(out, t);
        EXPECT_EQ(out, t.name) << text;
    }
}

TEST(TextServices, Encoding) {
    struct Case {
        std::string text, encoded;
    } cases[] = {
        {std::string("\t\"\x01", 3), "\\t\\\"\\x01"},
        {"\a\b\f\n\r\t\v", "\\a\\b\\f\\n\\r\\t\\v"},
        {"back\\slash", "back\\\\slash"},
        {"it's ?", "it's ?"},
        {std::string("\0\x1f\x7f\x80\xff", 5), "\\x00\\x1f\\x7f\\x80\\xff"},
        {" ~", " ~"},
    };
    for (const Case& c : cases) EXPECT_EQ(S(ZuiLex::unprocessString(N(c.text))), c.encoded);
    EXPECT_EQ(ZuiLex::unprocessString(ZuiName::nullName), ZuiName::nullName);
}

// Encoding gives printable text without a bare double quote, and decoding it between
// double quotes gives back exactly the original bytes; so does decoding it bare, unless it
// begins with a single quote, which would open a character literal.
void expectRoundTrip(const std::string& text) {
    MessageCapture messages;
    ZuiName encoded = ZuiLex::unprocessString(N(text));
    std::string e = S(encoded);
    for (size_t i = 0; i < e.size(); i++) {
        ASSERT_TRUE(e[i] >= 0x20 && e[i] < 0x7f) << "byte " << i << " of " << e;
        if (e[i] == '\\')
            i++;
        else
            ASSERT_NE(e[i], '"') << e;
    }
    EXPECT_EQ(decode("\"" + e + "\""), text) << e;
    if (e[0] != '\'') {
        EXPECT_EQ(decode(e), text) << e;
    }
    EXPECT_EQ(messages.text(), "");
}

TEST(TextServices, EveryByteRoundTrips) {
    std::string all;
    for (int c = 0; c < 256; c++) {
        expectRoundTrip(std::string(1, char(c)));
        // Followed by characters that could be read as further escape digits.
        expectRoundTrip(std::string(1, char(c)) + "7f");
        all.push_back(char(c));
    }
    expectRoundTrip(all);
    expectRoundTrip(std::string(all.rbegin(), all.rend()));
}

TEST(TextServices, TextsRoundTrip) {
    const char* texts[] = {
        "say \"hi\"", "C:\\dir\\file", "\\\"",     "\"\\\"\\",  "two\nlines\n",
        "\\x41",      "\\101",         "'quoted'", "tab\there", "end\\",
    };
    for (const char* t : texts) expectRoundTrip(t);
}

TEST(TextServices, Identifiers) {
    struct Case {
        std::string text, id;
    } cases[] = {
        {" 3d view ", "N3d_view"},
        {"if", "If"},
        {"time", "Time"},
        {"_x", "_x"},
        {"Blur1", "Blur1"},
        {"\n\t name \r\n", "name"},
        {"a b", "a_b"},
        {"x.y-z", "x_y_z"},
        {"9", "N9"},
        {"\xc3\xa9t\xc3\xa9", "__t__"},
        {"   ", ""},
        {" ", ""},
        {"a ", "a"},
        {"width", "Width"}, // plug names of image operators are reserved
        {"rDod", "RDod"},
        {"struct", "Struct"}, // token names are reserved, keywords or not
        {"string", "String"},
        {"this", "This"},
        {"__plug__", "___plug___"},
        {"unsigned char", "unsigned_char"},
        {"{{", "__"},
        {"Width", "Width"},
    };
    for (const Case& c : cases) EXPECT_EQ(S(ZuiLex::idString(N(c.text))), c.id) << c.text;
    EXPECT_EQ(ZuiLex::idString(ZuiName::nullName), ZuiName::nullName);
}

TEST(TextServices, RenamingIdentifiers) {
    struct Case {
        std::string text, oldId, newId, result;
    } cases[] = {
        {"Blur1.xPixels*2", "Blur1", "Soft", "Soft.xPixels*2"},
        {"Blur12.x", "Blur1", "Soft", "Blur12.x"},
        {"Blur1.x+Blur12.x+\"Blur1\"", "Blur1", "Foo", "Foo.x+Blur12.x+\"Blur1\""},
        // An escaped quote does not end the string.
        {"\"Blur1\\\" Blur1\"", "Blur1", "Soft", "\"Blur1\\\" Blur1\""},
        {"\"a\\\"\"+Blur1", "Blur1", "Soft", "\"a\\\"\"+Soft"},
        // An escaped backslash does not escape the quote after it.
        {"\"a\\\\\"+Blur1", "Blur1", "Soft", "\"a\\\\\"+Soft"},
        {"\"Blur1", "Blur1", "Soft", "\"Blur1"},
        // A character literal is a literal, and its double quote opens nothing.
        {"c=='\"'?Blur1:'Blur1'", "Blur1", "Soft", "c=='\"'?Soft:'Blur1'"},
        // Quotes inside comments open nothing.
        {"Blur1/* \" */+Blur1", "Blur1", "Soft", "Soft/* \" */+Soft"},
        {"x // \"\nBlur1", "Blur1", "Soft", "x // \"\nSoft"},
        {"xBlur1+Blur1x+_Blur1+Blur1_+1Blur1", "Blur1", "Soft",
         "xBlur1+Blur1x+_Blur1+Blur1_+1Blur1"},
        {"Blur1", "Blur1", "Soft", "Soft"},
        {"(Blur1)+a.Blur1", "Blur1", "B", "(B)+a.B"},
        {"a+Blur1", "Blur1", "LongerName", "a+LongerName"},
        {"Blur1Blur1", "Blur1", "Soft", "Blur1Blur1"},
        {"Blu", "Blur1", "Soft", "Blu"},
        {"", "Blur1", "Soft", ""},
        {"Blur1", "", "Soft", "Blur1"},
        {"Blur1", "Blur1", "", "Blur1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(ZuiLex::idSubstitute(N(c.text), N(c.oldId), N(c.newId))), c.result) << c.text;
}

} // namespace

namespace {

// A name that a type of the global scope holds is changed like a reserved word.
TEST(TextServices, IdentifiersAvoidTypeNamesOfTheGlobalScope) {
    ZuiScope::getGlobal()->defType(N("shotType"), ZuiType::getType(ZuiToken::Int));
    ZuiScope::getGlobal()->defType(N("_tmp"), ZuiType::getType(ZuiToken::Int));
    EXPECT_EQ(S(ZuiLex::idString(N("shotType"))), "ShotType");
    EXPECT_EQ(S(ZuiLex::idString(N("_tmp"))), "__tmp_");
    EXPECT_EQ(S(ZuiLex::idString(N("shotTypes"))), "shotTypes");
    // Types of inner scopes do not count.
    ZuiScope inner(nullptr, 0);
    inner.defType(N("innerType"), ZuiType::getType(ZuiToken::Int));
    EXPECT_EQ(S(ZuiLex::idString(N("innerType"))), "innerType");
}

} // namespace
