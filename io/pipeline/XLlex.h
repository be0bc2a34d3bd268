// The XL lexer: source positions, tokens, the string table that interns every token text,
// the general lexer XLlex over one source (a text in memory or a whole file), and the
// parser's front xlex, which skips comments, forms the power operator "**", reads type
// keywords and carries the parser's state. XLlex::print is the message routine of the whole
// language: the lexer, the parsers and the function look-up report through it.
#pragma once

#include "FLmpool.h"

#include <cstdarg>
#include <cstdint>

class XLsymb;
struct xfunc;

// A source position. Lines and columns count from 0; messages print the line plus 1.
struct XLsrc {
    const char* file; // interned source name: the file name, or "expression"
    int column;       // column of the token's first character
    int line;
    int offset; // where the lexer began reading the token, from the start of the source
};

// Token kinds that are not the code of a single character.
enum {
    XL_INCR = 39,
    XL_DECR = 48,
    XL_ARROW = 49,
    XL_AND = 50,
    XL_OR = 51,
    XL_LE = 52,
    XL_EQ = 53,
    XL_NE = 54,
    XL_GE = 55,
    XL_SHR = 56,
    XL_SHL = 57,
    XL_ELLIPSIS = 65,
    XL_SCOPE = 107,
    XL_ADD_ASSIGN = 111,
    XL_SUB_ASSIGN = 112,
    XL_MUL_ASSIGN = 113,
    XL_DIV_ASSIGN = 114,
    XL_POWER = 255,
    XL_IDENT = 32,
    XL_FLOAT = 34,
    XL_INT = 35,
    XL_STRING = 36,
    XL_COMMENT = 120,
    XL_EOI = 127,
    // keywords
    XL_KFLOAT = 1,
    XL_KDOUBLE = 2,
    XL_KINT = 5,
    XL_KVOID = 8,
    XL_KFUNCTION = 11,
    XL_KDEFINE = 17,
    XL_KIMAGE = 18,
    XL_KSTRING = 19,
    XL_KCHANNEL = 20,
    XL_KCLI = 21,
    XL_KVECTOR = 22,
    XL_KDO = 72,
    XL_KELSE = 73,
    XL_KFOR = 75,
    XL_KIF = 77,
    XL_KRETURN = 79,
    XL_KWHILE = 84,
    XL_KFOREACH = 85,
    XL_KINCLUDE = 86,
};

class XLtoken {
public:
    // Intrusive list links; a token is made and copied unlinked, and unlinks when destroyed.
    XLtoken* next;
    XLtoken* prev;
    int kind;
    const char* text; // identifiers, numbers, strings, comments; null for the others
    XLsrc src;

    XLtoken();
    XLtoken(const XLtoken& o);
    XLtoken& operator=(const XLtoken& o);
    ~XLtoken();

    // The name of every kind below 128, for messages; empty for unnamed kinds.
    static const char* const token_text[128];
    // The name of a kind ("" for kinds without one).
    static const char* kindname(int kind);
};

// Interns byte strings: equal strings give the same pointer, valid while the table lives.
class XLstrings {
public:
    XLstrings();
    ~XLstrings();
    XLstrings(const XLstrings&) = delete;
    XLstrings& operator=(const XLstrings&) = delete;

    const char* string(const char* s, unsigned len);
    const char* string(const char* s);

    unsigned ncalls;   // calls of string
    unsigned nmatches; // calls that found the string present

private:
    struct Entry;
    Entry** m_buckets;
    FLmpool m_pool;
};

class XLlex : public XLstrings {
public:
    XLtoken token; // the current token
    XLsrc source;  // source name and current line of the lexer

    XLlex();
    virtual ~XLlex();

    // Makes the text the source under the given name; the text is not copied. 0, or 1 for a
    // null text.
    int load(const char* name, const char* text);
    // Reads the whole file and makes it the source: 0, or -1 after printing the reason.
    int load(const char* file);

    // Reads the next token into t and returns its kind.
    virtual int gettok(XLtoken& t);
    // Advances the current token.
    int gettok() { return gettok(token); }

    // Writes a message on the standard error stream. Besides %s %d %o %x %c: %w a source
    // position (XLsrc*), %T a token (XLtoken*), %k a kind's name, %S a pointer and a length,
    // %t "<type>".
    static void print(const char* format, ...);
    // A numbered lexical message at the lexer's own position.
    virtual void error(int code, ...);
    virtual void warning(int code, ...);

    // The start of the source text (token offsets count from it); null without a source.
    const char* textstart() const { return m_text; }

protected:
    void numbered(const char* what, int code, va_list ap);
    void newline() {
        source.line++;
        m_linestart = m_cursor;
    }
    int readnumber(XLtoken& t, const char* start);
    int readquoted(XLtoken& t, const char* start, char quote);
    int readcomment(XLtoken& t, const char* start);

    const char* m_cursor;
    const char* m_text;
    char* m_buffer; // the file contents, owned; null for a text
    long m_length;
    const char* m_linestart;
};

// The parser's lexer front.
class xlex : public XLlex {
public:
    XLsymb* scope;   // where names are resolved and functions defined
    int definedepth; // above zero while the expression of a define is parsed
    int returns;     // returns seen in the function being defined
    xfunc* defining; // the function whose body is parsed, or null
    int includes;    // include may run here: XL read from a file, never a text
    int failed;      // a statement or declaration of the text failed (reported)
    int last;        // the kind of the token before the current one

    xlex();
    using XLlex::gettok;
    // Never returns a comment; forms "**".
    int gettok(XLtoken& t) override;
    // The value type of the current type keyword, advancing past it; else -1 after a message.
    int gettype();
};
