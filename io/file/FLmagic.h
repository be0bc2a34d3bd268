// The file-type table: entries that name a type, its file-name suffixes, an expression over
// the first bytes of a file that recognises it, and the commands that read and write it.
// The table text is parsed by mlex (an XL lexer with the table's keywords) into mtype
// entries whose match expressions are trees of mnode. Recognition (FLfile::magic) tries the
// expressions against the head of a file for reading and goes by suffixes for writing.
#pragma once

#include "FLarray.h"
#include "XLlex.h"

#include <cstdint>
#include <string>

class FLfile;

// Keyword tokens of the table language.
enum {
    MT_SHORTL = 255,
    MT_SHORTB = 256,
    MT_LONGL = 257,
    MT_LONGB = 258,
    MT_ASCII = 259,
    MT_TYPE = 260,
    MT_MATCH = 261,
    MT_CLASS = 262,
    MT_SUFFIXES = 263,
    MT_READCMD = 264,
    MT_WRITECMD = 265,
    MT_DSO = 266,
    MT_DLL = 267,
    MT_HEURISTIC = 268,
    MT_SUFFIX = 269,
    MT_FILESIZE = 270,
    MT_STRSTR = 271,
};

// The lexer of table text: skips comments and reads the table's keywords.
class mlex : public XLlex {
public:
    // Reads the text (kept by the caller) through a memory region of the file object.
    explicit mlex(const char* text);
    using XLlex::gettok;
    int gettok(XLtoken& t) override;
    // Skips tokens up to the next TYPE or the end.
    void resync();
    // Where the lexer will read next.
    const char* cursor() const { return m_cursor; }
};

// One recognition pass over a file: the head bytes read so far.
struct mfile {
    FLfile* file;
    long have;
    char* head;
    bool isshort;

    explicit mfile(FLfile* f) : file(f), have(0), head(nullptr), isshort(false) {}
    ~mfile();
    // Makes bytes [offset, offset + length) available: false (and the pass short) when the
    // file holds fewer or the range is out of reason.
    bool need(long offset, long length);
};

// A value of a match expression: type 1 integer, 2 floating, 3 string.
struct mvalue {
    int type;
    int32_t i;
    double d;
    std::string s;
    mvalue() : type(1), i(0), d(0) {}
    bool nonzero() const { return type == 1 ? i != 0 : type == 2 ? d != 0 : !s.empty(); }
};

class mnode {
public:
    int op;       // token of the operator, function, constant kind or parenthesis
    int type;     // 1 integer, 2 floating, 3 string
    int32_t ival;
    double dval;
    char* sval;
    XLtoken token; // for the source position in messages
    FLparray<mnode*> operands;
    int prec; // of a binary operator

    mnode(int op, int type, const XLtoken& t);
    ~mnode();
    mnode(const mnode&) = delete;
    mnode& operator=(const mnode&) = delete;

    // Parses an expression; left is the operator node whose right operand it becomes, or
    // null. The tree, or null after a message (left is deleted then).
    static mnode* expr(mlex* lex, mnode* left);
    static mnode* prim(mlex* lex);
    static mnode* func(mlex* lex, int name, int arity);
    // Checks an operator node: true, or false after a message.
    bool check();
    mvalue eval(mfile* mf);
    // Lets every suffix() node of the tree deliver the suffix again on this thread.
    void enable();
    // An integer constant: hexadecimal after 0x, octal after a leading 0 with only octal
    // digits, else decimal.
    static int32_t atol(const char* text);
};

class mtype {
public:
    mtype* next;
    mtype* prev;
    mnode* match;
    char* readcmd;
    char* writecmd;
    char* dll;
    FLparray<char*> types;
    FLparray<char*> suffixes;
    FLparray<char*> classes;

    mtype();
    ~mtype();
    mtype(const mtype&) = delete;
    mtype& operator=(const mtype&) = delete;

    // The type list: head() is tried last, tail() first. The built-in table is added on the
    // first call of FLfile::magic or builtin().
    static mtype* head();
    static mtype* tail();
    static void builtin();

    // Reading: the entry with a read command whose suffix is the explicit type; null if none.
    static mtype* byext(const char* ext);
    // Reading by contents: the first entry, from the tail, whose expression matches. The
    // head bytes stay in the match file.
    static mtype* bycontents(mfile* mf);
    // Writing: the entries whose write commands a name (or an explicit type) inserts, in the
    // order they are inserted, into out (at most max); their count.
    static int forwrite(const char* name, const char* ext, mtype** out, int max);
    // The entry's suffix i matches text ignoring case.
    bool hassuffix(const char* text) const;
};
