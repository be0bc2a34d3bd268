// Tests of the XL lexer: the tokens of texts (numbers, strings, comments, operators,
// keywords), the values of integer constants, the lexical messages with their positions,
// the "%w" position form, type keywords, interning, and sources read from files.
#include "XLlex.h"
#include "stderr_capture.h"
#include "xl_dump.h"
#include "xnode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// One row of the token table: `tokens` is the full dump of `text`, joined with " | " and closed by
// "end of input", so a missing, extra or reordered token fails the comparison as much as a wrong
// one.
struct TokenCase {
    const char* text;
    bool front; // through xlex (comments dropped, "**" formed) or the plain lexer
    const char* tokens;
};

TEST(XLlex, Tokens) {
    const TokenCase cases[] = {
        {"", true, "end of input"},
        {"a\tb", true, "identifier a | identifier b | end of input"},
        {"a\tb", false, "identifier a | comment \t | identifier b | end of input"},
        {"0x1Fu", true, "integer constant 0x1Fu | end of input"},
        {"1.5f", true, "floating constant 1.5 | identifier f | end of input"},
        {".5 1. 2e3 7E-2 12lu 3UL", true,
         "floating constant .5 | floating constant 1. | floating constant 2e3 | "
         "floating constant 7E-2 | integer constant 12lu | integer constant 3UL | end of input"},
        {".5.3 1..2", true,
         "floating constant .5 | floating constant .3 | floating constant 1. | "
         "floating constant .2 | end of input"},
        {"a ** b", true, "identifier a | 255 | identifier b | end of input"},
        {"a * * b", true, "identifier a | * | * | identifier b | end of input"},
        {"a ** b", false, "identifier a | * | * | identifier b | end of input"},
        {"newx new deletex delete(", true,
         "identifier newx | new | identifier deletex | delete | ( | end of input"},
        {"protected $x _y9 float2", true,
         "identifier protected | identifier $x | identifier _y9 | identifier float2 | "
         "end of input"},
        {"a...b . c", true, "identifier a | ... | identifier b | . | identifier c | end of input"},
        {"x+=1;y::z->w<<=", true,
         "identifier x | += | integer constant 1 | ; | identifier y | :: | identifier z | -> | "
         "identifier w | << | = | end of input"},
        {"\"a\\\"b\"", true, "string constant \"a\"b\" | end of input"},
        {"\"x\\qy\" \"\\\\\\n\\t\"", true,
         "string constant \"x\\qy\" | string constant \"\\\n\t\" | end of input"},
        {"'\\n'", true, "integer constant '\\n' | end of input"},
        {"# line // rest\nx", false,
         "comment # line  | comment // rest\n | identifier x | end of input"},
        {"/* a\n*/ b /*/ */", false,
         "comment /* a\n*/ | identifier b | comment /*/ */ | end of input"},
        {"a\\\nb", false, "identifier a | comment \\\n | identifier b | end of input"},
    };
    for (const TokenCase& c : cases) EXPECT_EQ(xlTokens(c.text, c.front), c.tokens) << c.text;
}

// Reading past the end must be harmless: a lexer with no source, an empty text and a null text
// each give XL_EOI, and asking again gives it again.
TEST(XLlex, EndOfInputRepeats) {
    XLlex lex;
    EXPECT_EQ(lex.gettok(), XL_EOI); // no source at all
    lex.load("expression", "");
    for (int i = 0; i < 3; i++) EXPECT_EQ(lex.gettok(), XL_EOI);
    // A null text is told apart by the return value 1, yet the lexer stays usable afterwards.
    EXPECT_EQ(lex.load("expression", nullptr), 1);
    EXPECT_EQ(lex.gettok(), XL_EOI);
}

// Constants are converted from their spelling, suffix included. 017 is octal 15, but the 8 in 018
// makes it decimal 18. Hexadecimal keeps the first eight digits, while decimal wraps at 32 bits,
// so 4294967297 gives 1. Spellings without a usable number, such as 0x or 'a', give 0.
TEST(XLlex, IntegerValues) {
    struct {
        const char* text;
        uint32_t value;
    } const cases[] = {
        {"0x1Fu", 31},     {"017", 15},  {"018", 18}, {"0x123456789", 0x12345678},
        {"4294967297", 1}, {"0", 0},     {"0x", 0},   {"0xg", 0},
        {"'a'", 0},        {"12lu", 12}, {"0u", 0},   {"4294967295", 4294967295u},
    };
    for (auto& c : cases) EXPECT_EQ(xnode::atol(c.text), c.value) << c.text;
}

// Lines and columns count from zero. The column is that of the token itself, but the offset is
// where scanning for it began, before any blanks: "bc" stands at column 10 of a line starting at
// offset 2, which is offset 12, yet 11 is reported for the blank ahead of it.
TEST(XLlex, PositionsOfTokens) {
    XLlex lex;
    lex.load("expression", "a\n  /* c */ bc\n\n   d");
    lex.gettok();
    EXPECT_EQ(lex.token.src.line, 0);
    EXPECT_EQ(lex.token.src.column, 0);
    EXPECT_EQ(lex.token.src.offset, 0);
    lex.gettok(); // the comment: read from after the line break, at the blanks before it
    EXPECT_EQ(lex.token.kind, XL_COMMENT);
    EXPECT_EQ(lex.token.src.line, 1);
    EXPECT_EQ(lex.token.src.column, 2);
    EXPECT_EQ(lex.token.src.offset, 2);
    lex.gettok();
    EXPECT_STREQ(lex.token.text, "bc");
    EXPECT_EQ(lex.token.src.column, 10);
    EXPECT_EQ(lex.token.src.offset, 11);
    lex.gettok();
    EXPECT_STREQ(lex.token.text, "d");
    // Two line breaks are crossed here, and the offset restarts after the last one: 16 is the
    // first of the three blanks before "d", not "d" itself.
    EXPECT_EQ(lex.token.src.line, 3);
    EXPECT_EQ(lex.token.src.column, 3);
    EXPECT_EQ(lex.token.src.offset, 16);
    EXPECT_STREQ(lex.token.src.file, "expression");
}

// An error does not stop the lexer. Malformed numbers and the open string still come out as
// tokens, illegal characters are skipped, and the unclosed comment leaves just the end of input.
// Messages show lines from one, and an unprintable byte in octal: 0xc8 is 0310.
TEST(XLlex, LexicalMessages) {
    struct {
        const char* text;
        const char* tokens;
        const char* message;
    } const cases[] = {
        {"0x", "integer constant 0x | end of input",
         "expression, line 1, error 3: invalid hexadecimal constant '0x'\n"},
        {"1e+", "floating constant 1e+ | end of input",
         "expression, line 1, error 2: invalid floating constant '1e+'\n"},
        {"\xc8 a", "identifier a | end of input",
         "expression, line 1, error 6: illegal character '\\0310'\n"},
        {"a`b", "identifier a | identifier b | end of input",
         "expression, line 1, error 7: illegal character '`'\n"},
        {"x\n\"abc", "identifier x | string constant \"abc | end of input",
         "expression, line 2, error 10: unterminated character string\n"},
        {"/* open", "end of input", "expression, line 1, error 9: unclosed comments\n"},
    };
    for (auto& c : cases) {
        // The capture is made anew for each row, so that a message is compared with its own text
        // alone.
        StderrCapture err;
        EXPECT_EQ(xlTokens(c.text), c.tokens) << c.text;
        EXPECT_EQ(err.text(), c.message) << c.text;
    }
}

// %w shortens the file to its last path component, for both slash styles, adds one to the line and
// drops an empty file name. %S consumes a text and a length, so "xyz" with 2 prints "xy" and a
// null text prints nothing. %t consumes no argument, and the unknown %q is printed as it stands.
TEST(XLlex, PrintForms) {
    XLsrc src = {"/a/b/c.xl", 4, 2, 17};
    XLsrc win = {"d:\\x\\e.xl", 0, 0, 0};
    XLsrc none = {"", 0, 6, 0};
    XLtoken ident, plus;
    ident.kind = XL_IDENT;
    ident.text = "abc";
    plus.kind = '+';
    StderrCapture err;
    XLlex::print("%w|%w|%w|%T|%T|%k|%S|%S|%s %d %o %x %c|%t|%%|%q\n", &src, &win, &none, &ident,
                 &plus, XL_AND, "xyz", 2, nullptr, 3, "s", -4, 8, 255, 'c');
    EXPECT_EQ(err.text(),
              "c.xl, line 3|e.xl, line 1|line 7|abc|+|&&|xy||s -4 10 ff c|<type>|%|%q\n");
}

TEST(XLlex, TypeKeywords) {
    struct {
        const char* text;
        int type;
    } const cases[] = {{"float", 2},  {"int", 2},     {"void", 0},   {"cli", 0},     {"image", 6},
                       {"string", 3}, {"channel", 3}, {"vector", 5}, {"double", -1}, {"x", -1}};
    for (auto& c : cases) {
        xlex lex;
        lex.load("expression", c.text);
        // gettype() examines the current token, so the first one has to be read before the call.
        lex.gettok();
        StderrCapture err;
        EXPECT_EQ(lex.gettype(), c.type) << c.text;
        // On failure the token must remain current, so a caller can still parse it as something
        // else; on success the lexer has already moved on.
        if (c.type < 0) {
            EXPECT_EQ(err.text(), "expression, line 1: missing type specifier\n");
            EXPECT_NE(lex.token.kind, XL_EOI) << "the token stays";
        } else {
            EXPECT_EQ(lex.token.kind, XL_EOI) << "past the keyword";
        }
    }
}

// Interned texts can be compared by address: equal bytes of equal length give the same pointer,
// whatever buffer they came from.
TEST(XLstrings, InternsEqualTexts) {
    XLstrings t;
    const char* a = t.string("alpha");
    EXPECT_EQ(t.string("alpha"), a);
    EXPECT_EQ(t.string("alphabet", 5), a);
    EXPECT_NE(t.string("alphA"), a);
    const char* empty = t.string("", 0);
    EXPECT_STREQ(empty, "");
    // The explicit length carries the text past its embedded zero byte; a plain C string would end
    // after "a".
    std::string bin("a\0b", 3);
    const char* b = t.string(bin.data(), 3);
    EXPECT_EQ(std::string(b, 3), bin);
    EXPECT_EQ(t.string(bin.data(), 3), b);
    // Many strings with a common 16-byte head share buckets and stay distinct.
    std::vector<const char*> texts;
    for (int i = 0; i < 500; i++)
        texts.push_back(t.string(("a-long-common-prefix-" + std::to_string(i)).c_str()));
    // These texts are built again in new temporaries, so equal pointers show that the table
    // returns its stored string and not the caller's buffer.
    for (int i = 0; i < 500; i++)
        EXPECT_EQ(texts[size_t(i)],
                  t.string(("a-long-common-prefix-" + std::to_string(i)).c_str()));
    // Seven calls come before the loops and three of them match: the second "alpha", the first
    // five letters of "alphabet" and the repeated binary text. The loops add 1000 calls and 500
    // matches.
    EXPECT_EQ(t.ncalls, 1007u);
    EXPECT_EQ(t.nmatches, 503u);
}

TEST(XLlex, SourcesFromFiles) {
    // mkstemp writes the chosen name into this array, so it must be modifiable.
    char path[] = "/tmp/xlsrcXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "a\nb\n\n c";
    // The terminating zero is left out of the file, since it would be read as part of the source.
    ASSERT_EQ(write(fd, text, sizeof text - 1), ssize_t(sizeof text - 1));
    close(fd);
    {
        XLlex lex;
        ASSERT_EQ(lex.load(path), 0);
        EXPECT_STREQ(lex.source.file, path);
        std::string got;
        while (lex.gettok() != XL_EOI) got += lex.token.text;
        EXPECT_EQ(got, "abc");
        // The end of input carries a position too: three line breaks were passed, so its
        // zero-based line is 3.
        EXPECT_EQ(lex.token.src.line, 3);
    }
    // With the file removed, the same path serves as a name that cannot be opened: load() returns
    // -1, reports the system's reason, and leaves a lexer that yields the end of input.
    unlink(path);
    XLlex lex;
    StderrCapture err;
    EXPECT_EQ(lex.load(path), -1);
    EXPECT_EQ(lex.gettok(), XL_EOI);
    EXPECT_EQ(err.text(), std::string(path) + ": (R2) No such file or directory\n");
}

} // namespace
