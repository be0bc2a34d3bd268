// The lexer: the tokens of texts, their positions, the lexer's errors with the layout of
// located messages (the source line, tabs expanded, and a '^' under the column), going back
// to an earlier token, and included files, whose errors and warnings count in every includer.
#include "TestDir.h"
#include "ZuiLex.h"
#include "ZuiSys.h"
#include "capture.h"
#include "script_names.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using K = ZuiToken;

// A token as "name" when its text is its name, else "name text".
std::string show(const ZuiToken& t) {
    // Operators and keywords carry their table name as their text and so appear once, like "->" or
    // "while". Other tokens put the kind first, so the text 12 shows as "integer constant 12".
    const ZuiName& name = ZuiToken::getTokenName(t.id);
    return t.name == name ? S(name) : S(name) + " " + S(t.name);
}

// The tokens of a text up to the end of input, joined by ", ".
std::string tokens(const std::string& text) {
    ZuiLex lex;
    lex.setSource(N(text), N("t"));
    std::string out;
    ZuiToken t;
    // The bound turns a lexer that stops advancing into a failed comparison, marked by the " ..."
    // added after the loop, instead of a test that hangs.
    for (int i = 0; i < 1000; i++) {
        lex.getToken(t);
        // The end token itself is left out of a list that has tokens. It is shown only when
        // nothing came before it, so blank texts have something to compare with.
        if (t.id == K::EndOfInput) return out.empty() ? "end of input" : out;
        if (!out.empty()) out += ", ";
        out += show(t);
    }
    return out + " ...";
}

// Each token takes as many characters as can belong to it, and the next starts right after it. So
// 1..2 gives "1." and ".2", because a number takes one point only, and {{{ gives "{{" and then
// "{".
TEST(Lexer, TokensOfTexts) {
    struct Case {
        // The texts are std::string and not plain C strings because the last case holds a zero
        // byte, which survives only with the explicit length 3.
        std::string text, tokens;
    } cases[] = {
        {"", "end of input"},
        {" \t\v\f\r\x1a\n ", "end of input"},
        {"caseSensitive case x", "identifier caseSensitive, case, identifier x"},
        {"a<-1", "identifier a, <, -, integer constant 1"},
        // Numbers keep their suffixes in their text.
        {"1.5f 08.5 0e5 .5 1e-3L 1. 1.e2",
         "floating constant 1.5f, floating constant 08.5, floating constant 0e5, "
         "floating constant .5, floating constant 1e-3L, floating constant 1., "
         "floating constant 1.e2"},
        {"12 0x1F 0XaB 017 10ul 10LU 3u 7l 0",
         "integer constant 12, integer constant 0x1F, integer constant 0XaB, "
         "integer constant 017, integer constant 10ul, integer constant 10LU, "
         "integer constant 3u, integer constant 7l, integer constant 0"},
        {"0x1.5 12abc 1..2",
         "integer constant 0x1, floating constant .5, integer constant 12, identifier abc, "
         "floating constant 1., floating constant .2"},
        // Operators: the longest match.
        {"a->*b->c.*d...e....f..g",
         "identifier a, ->*, identifier b, ->, identifier c, .*, identifier d, ..., "
         "identifier e, ...., identifier f, ., ., identifier g"},
        {"<<= >>= << >> <= >= == != && || ++ -- += -= *= /= %= &= |= ^=",
         "<<=, >>=, <<, >>, <=, >=, ==, !=, &&, ||, ++, --, +=, -=, *=, /=, %=, &=, |=, ^="},
        {"{{{ }}} { } @@@ :: : ? ; , $ ( ) [ ] ` ~ ! % & * + - / < = > ^ |",
         "{{, {, }}, }, {, }, @@, @, ::, :, ?, ;, ,, $, (, ), [, ], `, ~, !, %, &, *, +, -, "
         "/, <, =, >, ^, |"},
        {"a+++b", "identifier a, ++, +, identifier b"},
        // Keywords; the other words of the token table are identifiers.
        {"alignof break case char const continue curve default define do double else enum",
         "alignof, break, case, char, const, continue, curve, default, define, do, double, "
         "else, enum"},
        {"extern float for foreach goto if implicit include inline int long register return",
         "extern, float, for, foreach, goto, if, implicit, include, inline, int, long, "
         "register, return"},
        {"short signed sizeof static struct switch typedef typeof union unsigned void "
         "volatile while",
         "short, signed, sizeof, static, struct, switch, typedef, typeof, union, unsigned, "
         "void, volatile, while"},
        {"cast typename class this string __plug__ new ints _if",
         "identifier cast, identifier typename, identifier class, identifier this, "
         "identifier string, identifier __plug__, identifier new, identifier ints, "
         "identifier _if"},
        // Comments are tokens; the compiler skips them.
        {"a /* x\n */ b // c\nd", "identifier a, comment /* x\n */, identifier b, comment // c, "
                                  "identifier d"},
        {"/* a *\n/ b */ c", "comment /* a *\n/ b */, identifier c"},
        {"# define X 1\ny", "comment # define X 1, identifier y"},
        {"#e\\\nf\ng", "comment #e\\\nf, identifier g"},
        {"g \\\nh \\", "identifier g, comment \\\n, identifier h, comment \\"},
        // Literals keep their quotes and escapes.
        {"\"a\\\"b\" 'c' \"x\ny\"",
         "string constant \"a\\\"b\", character constant 'c', string constant \"x\ny\""},
        {"\"a\\\\\" b", "string constant \"a\\\\\", identifier b"},
        {"'\"' \"'\"", "character constant '\"', string constant \"'\""},
        // Characters of no token.
        {"a\x01"
         "b\x7f\xc3",
         "identifier a, unknown \x01, identifier b, unknown \x7f, unknown \xc3"},
        // The text ends at its first zero byte.
        {std::string("a\0b", 3), "identifier a"},
    };
    for (const Case& c : cases) {
        // A capture for each case keeps the messages of one text from being blamed on the next.
        MessageCapture messages;
        EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
        // Characters of no token come back as "unknown" tokens without a message, so even those
        // texts must leave the capture empty.
        EXPECT_EQ(messages.text(), "") << c.text;
    }
}

TEST(Lexer, EndOfInputRepeatsAndNoTextIsTheEnd) {
    ZuiLex lex;
    // A lexer that was never given a text already stands at the end of input, and reading from it
    // changes nothing.
    EXPECT_EQ(lex.getCurrentToken().id, K::EndOfInput);
    lex.getToken();
    EXPECT_EQ(lex.getCurrentToken().id, K::EndOfInput);

    lex.setSource(N("x"), N("t"));
    // Setting a source reads no token yet. The current token is Invalid until the first getToken,
    // which lets a loop test for EndOfInput before it has read anything, as lexMessages does.
    EXPECT_EQ(lex.getCurrentToken().id, K::Invalid);
    // One identifier, then the end three times: reading past the end is allowed and gives the same
    // token again.
    for (ZuiId expected : {K::Identifier, K::EndOfInput, K::EndOfInput, K::EndOfInput}) {
        ZuiToken t;
        lex.getToken(t);
        EXPECT_EQ(t.id, expected);
    }
    // The end token's text is its table name, which is why show prints it as one phrase.
    EXPECT_EQ(lex.getCurrentToken().name, ZuiToken::getTokenName(K::EndOfInput));
}

TEST(Lexer, PositionsCountLinesInLiteralsCommentsAndContinuedLines) {
    ZuiLex lex;
    lex.setSource(N("a\n\tbc \"x\ny\" d\n#e\\\nf\n  /*\n*/ g"), N("t"));
    struct Expected {
        const char* text;
        unsigned line, column;
    } expected[] = {
        // clang-format off
        {"a", 1, 1},
        {"bc", 2, 2},
        {"\"x\ny\"", 2, 5},
        {"d", 3, 4},
        {"#e\\\nf", 4, 1},
        {"/*\n*/", 6, 3},
        {"g", 7, 4},
    }; // clang-format on
    for (const Expected& e : expected) {
        ZuiToken t;
        lex.getToken(t);
        EXPECT_EQ(S(t.name), e.text);
        EXPECT_EQ(t.src.file, N("t"));
        EXPECT_EQ(t.src.line, e.line) << e.text;
        EXPECT_EQ(t.src.column, e.column) << e.text;
    }
    lex.getToken();
    EXPECT_EQ(lex.getCurrentToken().id, K::EndOfInput);
    // The end of input lies where the text ends.
    EXPECT_EQ(lex.getCurrentToken().src.line, 7u);
    // The g at column 4 is the last character, so the end is one column after it.
    EXPECT_EQ(lex.getCurrentToken().src.column, 5u);
}

// Reads a whole text; answers the messages and checks the error count.
std::string lexMessages(const std::string& text, const char* name, unsigned errors) {
    MessageCapture messages;
    ZuiLex lex;
    lex.setSource(N(text), N(name));
    // The test of the current token works before the first read because setSource leaves it
    // Invalid. The bound again keeps a lexer that makes no progress from looping forever.
    for (int i = 0; i < 1000 && lex.getCurrentToken().id != K::EndOfInput; i++) lex.getToken();
    EXPECT_EQ(lex.getErrors(), errors) << text;
    return messages.text();
}

// The source line is printed after two blanks, and the marker is shifted by the same two. In the
// text with a leading tab, the tab fills 8 columns and "x = " takes 4 more, so the marker under 0x
// comes after 2 + 8 + 4 = 14 blanks.
TEST(Lexer, ErrorsAreLocatedWithTheSourceLineAndAMarker) {
    struct Case {
        std::string text, messages;
    } cases[] = {
        {"0x", "error: t, line 1: invalid hex constant\n  0x\n  ^\n"},
        {"a = 089;", "error: t, line 1: invalid octal digit\n  a = 089;\n       ^\n"},
        {"1e+", "error: t, line 1: invalid floating constant\n  1e+\n  ^\n"},
        {"x /* abc\n", "error: t, line 1: comment unclosed at end of file\n  x /* abc\n    ^\n"},
        {"s = \"abc", "error: t, line 1: missing closing quote\n  s = \"abc\n      ^\n"},
        // The only closing quote is escaped.
        {"'a\\'", "error: t, line 1: missing closing quote\n  'a\\'\n  ^\n"},
        // Tabs are expanded to the next multiple of 8 columns, the marker with them.
        {"\tx = 0x;", "error: t, line 1: invalid hex constant\n          x = 0x;\n"
                      "              ^\n"},
        {"ab\t0x", "error: t, line 1: invalid hex constant\n  ab      0x\n          ^\n"},
        {"a\nb\n  0x\nc", "error: t, line 3: invalid hex constant\n    0x\n    ^\n"},
        // A literal spanning lines is located at its start, and so is its line.
        {"a = \"x\ny", "error: t, line 1: missing closing quote\n  a = \"x\n      ^\n"},
    };
    // Every text is read to its end and must count exactly one error, so a bad token neither stops
    // the lexer nor is reported twice.
    for (const Case& c : cases) EXPECT_EQ(lexMessages(c.text, "t", 1), c.messages) << c.text;
}

TEST(Lexer, MessagesNameTheSourceAfterItsLastSlash) {
    EXPECT_EQ(lexMessages("\n0x", "/some/dir/c.orv", 1),
              "error: c.orv, line 2: invalid hex constant\n  0x\n  ^\n");
}

TEST(Lexer, SourceLinesAreNeverReadOutsideTheText) {
    MessageCapture messages;
    ZuiLex lex;
    lex.setSource(N("abc\nde"), N("t"));
    while (lex.getCurrentToken().id != K::EndOfInput) lex.getToken();
    struct Case {
        ZuiSrc at;
        const char* printed;
    } cases[] = {
        {ZuiSrc(N("t"), 1, 2), "  abc\n   ^\n"},
        {ZuiSrc(N("t"), 1, 4), "  abc\n     ^\n"}, // just after the line's last character
        {ZuiSrc(N("t"), 2, 3), "  de\n    ^\n"},   // the end of the text
        {ZuiSrc(N("t"), 1, 5), ""},                // on the next line
        {ZuiSrc(N("t"), 2, 4), ""},                // beyond the end
        {ZuiSrc(N("t"), 3, 1), ""},                // a line not in the text
        {ZuiSrc(N("t"), 0, 1), ""},
        {ZuiSrc(N("t"), 1, 0), ""},
    };
    for (const Case& c : cases) {
        // The capture collects the output of all cases, so the file position before the call tells
        // where this case's own output begins.
        long before = std::ftell(messages.file());
        lex.errorLine(c.at, messages.file());
        EXPECT_EQ(messages.text().substr(size_t(before)), c.printed)
            << c.at.line << ":" << c.at.column;
    }
    // With no file to write to, the call only has to return; there is no output to compare.
    lex.errorLine(ZuiSrc(N("t"), 1, 1), nullptr);
}

TEST(Lexer, UnreadableFileIsOneCountedError) {
    MessageCapture messages;
    ZuiLex lex;
    // A failed load answers -1 and also reports and counts the error itself. This message has no
    // position and keeps the whole path, unlike located messages, which cut it after the last
    // slash.
    EXPECT_EQ(lex.setSource("/nonexistent/x.orv"), -1);
    EXPECT_EQ(messages.text(), "error: unable to load /nonexistent/x.orv\n");
    EXPECT_EQ(lex.getErrors(), 1u);
    // After the failed load the lexer stands at the end of input, so a caller that reads until the
    // end still stops.
    lex.getToken();
    EXPECT_EQ(lex.getCurrentToken().id, K::EndOfInput);
    // A new text clears the counts.
    lex.setSource(N("x"), N("t"));
    EXPECT_EQ(lex.getErrors(), 0u);
}

TEST(Lexer, FilesAreReadUnderTheirName) {
    TestDir dir;
    writeFile(dir / "f.orv", "a\n  0x");
    MessageCapture messages;
    ZuiLex lex;
    // Loading answers 0 on success. The test stops here otherwise, as the tokens below need the
    // text.
    ASSERT_EQ(lex.setSource((dir / "f.orv").c_str()), 0);
    ZuiToken t;
    lex.getToken(t);
    // The token keeps the full path as its source name; only the printed message shortens it to
    // f.orv.
    EXPECT_EQ(t.src.file, N(dir / "f.orv"));
    lex.getToken(t);
    EXPECT_EQ(messages.text(), "error: f.orv, line 2: invalid hex constant\n    0x\n    ^\n");
}

TEST(Lexer, GoingBackReadsTheTokenAgain) {
    MessageCapture messages;
    ZuiLex lex;
    lex.setSource(N("alpha beta\n  gamma"), N("t"));
    ZuiToken alpha, beta, gamma;
    lex.getToken(alpha);
    lex.getToken(beta);
    lex.getToken(gamma);
    // Going back takes a position and makes the token there the current one. The next getToken
    // therefore gives the token after it, gamma, and not beta once more.
    lex.pushBack(beta.src);
    EXPECT_EQ(lex.getCurrentToken().name, N("beta"));
    EXPECT_EQ(lex.getCurrentToken().src.column, 7u);
    ZuiToken t;
    lex.getToken(t);
    EXPECT_EQ(t.name, N("gamma"));
    EXPECT_EQ(t.src.line, 2u);
    EXPECT_EQ(t.src.column, 3u);
    EXPECT_EQ(messages.text(), "");
    EXPECT_EQ(lex.getErrors(), 0u);

    // To another source, and to a position that is none.
    lex.pushBack(ZuiSrc(N("other"), 3, 1));
    // The error is located at the position asked for, not where the lexer stands. No source line
    // follows, since no lexer holds a text named "other".
    EXPECT_EQ(messages.text(), "error: other, line 3: unexpected end of file\n");
    EXPECT_EQ(lex.getErrors(), 1u);
    lex.pushBack(ZuiSrc());
    EXPECT_EQ(messages.text(), "error: other, line 3: unexpected end of file\n"
                               "internal error: invalid token pushback\n");
    // The internal error is counted together with the ordinary ones, which takes the count from 1
    // to 2.
    EXPECT_EQ(lex.getErrors(), 2u);
}

TEST(Lexer, IncludedFilesNestAndEndWithATokenOfTheirOwn) {
    TestDir dir;
    const std::string a = dir / "a.h", b = dir / "b.h";
    writeFile(a, "a1\n0x a2");
    writeFile(b, "b1");
    MessageCapture messages;
    ZuiLex lex;
    lex.setSource(N("m1 m2"), N("/x/main.orv"));

    std::vector<std::string> seen;
    // Reads one token and records it with its file and position. Only the part after the last
    // slash is kept, because the test directory's path is not fixed; a name without a slash would
    // stay whole, since npos + 1 is 0.
    auto next = [&lex, &seen] {
        ZuiToken t;
        lex.getToken(t);
        seen.push_back(show(t) + " @" + S(t.src.file).substr(S(t.src.file).rfind('/') + 1) + ":" +
                       std::to_string(t.src.line) + ":" + std::to_string(t.src.column));
        return t;
    };
    next(); // m1
    // The file is entered between two tokens: the next read comes from a.h, and m2 waits until a.h
    // has ended.
    lex.include(a.c_str());
    next();                 // a1
    lex.include(b.c_str()); // nested inside a.h
    ZuiToken b1 = next();
    // The five reads are the end of b.h, 0x, a2, the end of a.h and m2. An end of include is
    // located in the includer, where reading goes on: a1 fills columns 1 and 2 of a.h, so the end
    // of b.h is at a.h:1:3.
    for (int i = 0; i < 5; i++) next();
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "identifier m1 @main.orv:1:1",
                        "identifier a1 @a.h:1:1",
                        "identifier b1 @b.h:1:1",
                        "end of include @a.h:1:3",
                        "integer constant 0x @a.h:2:1",
                        "identifier a2 @a.h:2:4",
                        "end of include @main.orv:1:3",
                        "identifier m2 @main.orv:1:4",
                    }));

    // The error in a.h counted there and in the including text, not in b.h.
    ZuiLex* la = ZuiLex::find(N(a));
    ZuiLex* lb = ZuiLex::find(N(b));
    // Both files have been read to their end by now, yet their lexers can still be found by name.
    // The test stops if not, since the pointers are used below.
    ASSERT_TRUE(la && lb);
    EXPECT_NE(la, &lex);
    EXPECT_EQ(la->getErrors(), 1u);
    EXPECT_EQ(lex.getErrors(), 1u);
    EXPECT_EQ(lb->getErrors(), 0u);
    EXPECT_EQ(messages.text(), "error: a.h, line 2: invalid hex constant\n  0x a2\n  ^\n");

    // A finished include still prints its lines; its warnings count up the whole chain.
    ZuiSys::error("%LWcheck\n", &b1.src);
    // Only a position was passed to the message. Its file name leads to the lexer of b.h, and from
    // there the count goes up through a.h to the main text.
    EXPECT_EQ(lb->getWarnings(), 1u);
    EXPECT_EQ(la->getWarnings(), 1u);
    EXPECT_EQ(lex.getWarnings(), 1u);
    // The capture still holds the earlier hex error, so the comparison starts at the word
    // "warning".
    EXPECT_EQ(messages.text().substr(messages.text().find("warning")),
              "warning: b.h, line 1: check\n  b1\n  ^\n");
    ZuiSys::error("%LEagain\n", &b1.src);
    // b.h goes from 0 errors to 1, while a.h and the main text go from 1 to 2, because they had
    // already counted the bad hex constant.
    EXPECT_EQ(lb->getErrors(), 1u);
    EXPECT_EQ(la->getErrors(), 2u);
    EXPECT_EQ(lex.getErrors(), 2u);

    // The including text answers for itself; a new text drops the includes.
    EXPECT_EQ(ZuiLex::find(N("/x/main.orv")), &lex);
    // The lexers of the included files go with the old text, so la and lb must not be used after
    // this call.
    lex.setSource(N("z"), N("/x/main.orv"));
    EXPECT_EQ(ZuiLex::find(N(a)), nullptr);
    EXPECT_EQ(lex.getErrors(), 0u);
}

TEST(Lexer, FindAnswersTheNewestLexerOfASource) {
    ZuiLex first, second;
    first.setSource(N("a"), N("same"));
    EXPECT_EQ(ZuiLex::find(N("same")), &first);
    // Source names need not be unique. While both lexers exist, the later one hides the earlier.
    second.setSource(N("b"), N("same"));
    EXPECT_EQ(ZuiLex::find(N("same")), &second);
    EXPECT_EQ(ZuiLex::find(N("none")), nullptr);
    {
        ZuiLex third;
        third.setSource(N("c"), N("gone"));
        EXPECT_EQ(ZuiLex::find(N("gone")), &third);
    }
    // A destroyed lexer is no longer found, so a message for its source cannot reach a lexer that
    // is gone.
    EXPECT_EQ(ZuiLex::find(N("gone")), nullptr);
}

TEST(Lexer, MessagesAtPositionsOfNoLexerPrintNoLine) {
    MessageCapture messages;
    ZuiSrc nowhere(N("nowhere"), 4, 2);
    // The file and line come from the position alone and are printed even without a lexer; only
    // the source line and the marker need its text.
    ZuiSys::error("%LEfault\n", &nowhere);
    // With a null position the message has no file or line, just its kind and text.
    ZuiSys::error("%LWfault\n", static_cast<const ZuiSrc*>(nullptr));
    EXPECT_EQ(messages.text(), "error: nowhere, line 4: fault\nwarning: fault\n");
}

TEST(Lexer, EndOfAToken) {
    struct Case {
        std::string text;
        unsigned line, column;
    } cases[] = {
        {"abc", 3, 8},
        {"\"a\nbc\"", 4, 4},
        {"", 3, 5},
    };
    for (const Case& c : cases) {
        // The token is built by hand with no lexer behind it, so the end follows from its start
        // and text alone. "abc" from column 5 ends at 8. After a newline the column starts again
        // at 1, so bc" ends at 4 on the next line. An empty text ends where it starts.
        ZuiSrc end = ZuiLex::endOf(ZuiToken(K::Identifier, ZuiSrc(N("t"), 3, 5), N(c.text)));
        EXPECT_EQ(end.line, c.line) << c.text;
        EXPECT_EQ(end.column, c.column) << c.text;
        EXPECT_EQ(end.file, N("t"));
    }
}

} // namespace
