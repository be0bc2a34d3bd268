// File-type recognition on opening: the table language's lexer and parser, the evaluator of
// match expressions, the built-in table and FLfile::magic.
#include "FLmagic.h"

#include "FLfile.h"
#include "FLlinks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

namespace {

// The most head bytes an expression may ask for; larger offsets read as short.
const long kHeadMax = 0x10000;
// Filters found inside filtered streams are inserted up to this depth.
const int kDepthMax = 4;
// Counts the recognitions nested in one another on this thread; magic raises it around its call to
// itself and lowers it again afterwards.
thread_local int magicDepth = 0;

// The XL lexer delivers these words as plain identifiers. mlex::gettok compares them with case, so
// TYPE starts an entry and "type" stays an ordinary word.
const struct {
    const char* text;
    int kind;
} keywords[] = {
    {"shortl", MT_SHORTL},     {"shortb", MT_SHORTB},     {"longl", MT_LONGL},
    {"longb", MT_LONGB},       {"ascii", MT_ASCII},       {"TYPE", MT_TYPE},
    {"MATCH", MT_MATCH},       {"CLASS", MT_CLASS},       {"SUFFIXES", MT_SUFFIXES},
    {"READCMD", MT_READCMD},   {"WRITECMD", MT_WRITECMD}, {"DSO", MT_DSO},
    {"DLL", MT_DLL},           {"HEURISTIC", MT_HEURISTIC}, {"suffix", MT_SUFFIX},
    {"filesize", MT_FILESIZE}, {"strstr", MT_STRSTR},
};

// The XL lexer's words for the functions char, short, long and string.
enum { K_CHAR = 3, K_SHORT = 4, K_LONG = 14, K_STRING = 19 };

// A range test: it holds as long as the entry keywords stay together in the MT_ numbering, from
// MT_TYPE to MT_HEURISTIC. The parsing loops compare with MT_TYPE as well.
bool isEntryKeyword(int k) {
    return k >= MT_TYPE && k <= MT_HEURISTIC;
}

// A larger number binds tighter. 0 means that the token is no binary operator, which is how expr
// notices the end of an expression.
int precedence(int k) {
    switch (k) {
    case '*':
    case '/':
    case '%':
        return 13;
    case '+':
    case '-':
        return 12;
    case '<':
    case '>':
    case XL_LE:
    case XL_GE:
        return 10;
    case XL_EQ:
    case XL_NE:
        return 9;
    case XL_AND:
        return 5;
    case XL_OR:
        return 4;
    default:
        return 0;
    }
}

// These operators give a result of their operands' type; comparisons and the logical operators
// give an integer.
bool arithmetic(int k) {
    return k == '*' || k == '/' || k == '%' || k == '+' || k == '-';
}

// A function's arity, or -1 when the token names none.
int arity(int k) {
    // A function of arity 0 still needs its parentheses, as in suffix(), because func asks for
    // them whatever the count.
    switch (k) {
    case K_CHAR:
    case K_SHORT:
    case K_LONG:
    case MT_SHORTL:
    case MT_SHORTB:
    case MT_LONGL:
    case MT_LONGB:
    case MT_ASCII:
        return 1;
    case K_STRING:
    case MT_STRSTR:
        return 2;
    case MT_SUFFIX:
    case MT_FILESIZE:
        return 0;
    default:
        return -1;
    }
}

// The result may point into the token, so a caller that keeps it past the next gettok has to copy
// it, as addmagic does with strdup.
const char* kindText(const XLtoken& t) {
    if (t.text) return t.text;
    return XLtoken::kindname(t.kind);
}

// The copy is malloc'ed and belongs to the caller. Text made up of blanks alone gives an empty
// string, not null.
char* trimmed(const char* from, const char* to) {
    while (from < to && std::strchr(" \t\r\n\v\f", *from)) from++;
    while (to > from && std::strchr(" \t\r\n\v\f", to[-1])) to--;
    return strndup(from, size_t(to - from));
}

// Entries are appended, so a later definition is tried before an earlier one, and those added
// after the built-in table take precedence over it.
FLlinks<mtype> typeList(&mtype::next, &mtype::prev); // tail tried first
std::once_flag builtinAdded;

// The suffix() nodes that have delivered the suffix on this thread. A match that succeeds by
// the suffix keeps its node here while the file it recognised is filtered, so that the
// recognition of the filtered stream does not take the same suffix again; the state belongs
// to one open, and opens run on several threads at once over the one shared type list.
thread_local std::vector<const mnode*> consumedSuffixes;

// Keeps the low 32 bits, so results wrap round as in two's complement: 2147483647 + 1 is computed
// as 2147483648 and becomes -2147483648.
int32_t wrap(int64_t v) {
    return int32_t(uint32_t(uint64_t(v)));
}

// An argument used as an offset or a count: false when it is no non-negative integer.
bool intArg(const mvalue& v, long* out) {
    if (v.type == 1 && v.i >= 0) {
        *out = v.i;
        return true;
    }
    // The range is tested before the conversion, since converting a double that does not fit a
    // long is undefined. NaN fails the test too, and a fraction is cut off: 2.9 counts as 2.
    if (v.type == 2 && v.d >= 0 && v.d < double(kHeadMax)) {
        *out = long(v.d);
        return true;
    }
    return false;
}

} // namespace

// --- lexer ------------------------------------------------------------------------------------

mlex::mlex(const char* text) {
    // The text is passed on by its address and length written into a file name, so it must stay in
    // place while loadinternal reads it.
    char name[64];
    std::snprintf(name, sizeof name, "mem:%ld,%ld", long(reinterpret_cast<uintptr_t>(text)),
                  long(text ? std::strlen(text) : 0));
    int length = 0;
    char* copy = text && *text ? FLfile::loadinternal(name, &length) : nullptr;
    if (copy) {
        load(name, copy);
        m_buffer = copy;
        m_length = length;
    } else {
        // Empty text and a failed load end up alike: there is nothing to parse, and addmagic adds
        // no entries.
        load(name, "");
    }
    // One token is read ahead. The parsing functions expect their first token in lex.token and
    // leave there the first one they did not use.
    gettok();
}

// Just the kind changes for a keyword. Its text stays in the token, so kindText can still print or
// store the word as it was written.
int mlex::gettok(XLtoken& t) {
    int k;
    do k = XLlex::gettok(t);
    while (k == XL_COMMENT);
    if (k == XL_IDENT && t.text) {
        for (const auto& kw : keywords) {
            if (std::strcmp(kw.text, t.text) == 0) {
                t.kind = kw.kind;
                return t.kind;
            }
        }
    }
    return k;
}

// Recovery after an error: the rest of a broken entry is skipped and parsing resumes with the next
// TYPE. It does not move when the current token is one already.
void mlex::resync() {
    while (token.kind != MT_TYPE && token.kind != XL_EOI) gettok();
}

// --- head bytes -------------------------------------------------------------------------------

mfile::~mfile() {
    std::free(head);
}

// Makes sure that head holds the file's bytes up to offset + length, reading just those still
// missing, so entries tried one after another share what was read. A failure sets isshort, and
// further requests are then refused until bycontents clears it.
bool mfile::need(long offset, long length) {
    if (isshort) return false;
    // Written as a subtraction so that no sum can overflow. Offset 65532 with length 4 is just
    // within the limit, 65533 with length 4 is not.
    if (offset < 0 || length < 0 || offset > kHeadMax || length > kHeadMax - offset) {
        isshort = true;
        return false;
    }
    long want = offset + length;
    if (want <= have) return true;
    char* grown = static_cast<char*>(std::realloc(head, size_t(want)));
    if (!grown) {
        isshort = true;
        return false;
    }
    head = grown;
    // A stream may deliver less than was asked for, so reading goes on until the bytes are there
    // or the file ends or fails.
    while (have < want) {
        int r = file->FLfile::read(head + have, unsigned(want - have));
        if (r <= 0) break;
        have += r;
    }
    // The bytes that did arrive stay counted in have: magic needs that count to push them back,
    // and shorter requests of later entries can use them.
    if (have < want) {
        isshort = true;
        return false;
    }
    return true;
}

// --- expressions ----------------------------------------------------------------------------

mnode::mnode(int op_, int type_, const XLtoken& t)
    : op(op_), type(type_), ival(0), dval(0), sval(nullptr), token(t), prec(0) {}

// A node owns its operands, so deleting the root frees the whole tree.
mnode::~mnode() {
    for (unsigned i = 0; i < operands.count(); i++) delete operands[i];
    std::free(sval);
}

// Reads hexadecimal, octal or decimal, without a sign. A leading 0 means octal unless an 8 or 9
// follows: "017" is 15 but "019" is 19. The sum is kept unsigned so that it may wrap: "0xffffffff"
// gives -1, the value longl returns for four bytes of 0xff.
int32_t mnode::atol(const char* text) {
    const char* p = text;
    uint32_t v = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        // The extra test of *p is needed because strchr also finds the terminating null. Or-ing
        // with 0x20 folds a letter to lower case, so 'B' and 'b' both give 11.
        for (int n = 0; n < 8 && std::strchr("0123456789abcdefABCDEF", *p) && *p; n++, p++)
            v = v * 16 + uint32_t(*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10);
        return int32_t(v);
    }
    bool octal = p[0] == '0';
    for (const char* q = p; *q >= '0' && *q <= '9'; q++)
        if (*q > '7') octal = false;
    for (; *p >= '0' && *p <= '9'; p++) v = v * (octal ? 8 : 10) + uint32_t(*p - '0');
    return int32_t(v);
}

// Starts on the function's name and ends on the token after the closing parenthesis. An error is
// printed, the node is freed with the arguments read so far, and null is returned. Argument types
// are not checked here; eval does that.
mnode* mnode::func(mlex* lex, int name, int n) {
    mnode* f = new mnode(name, name == K_STRING || name == MT_SUFFIX ? 3 : 1, lex->token);
    const char* fname = kindText(lex->token);
    lex->gettok();
    if (lex->token.kind != '(') {
        XLlex::print("%w : ( expected\n", &lex->token.src);
        delete f;
        return nullptr;
    }
    lex->gettok();
    for (int i = 0; i < n; i++) {
        // Tested before expr is called, so that a missing argument is reported with the function's
        // name and not as an unexpected symbol.
        if (lex->token.kind == ')') {
            XLlex::print("%w : %d argument%s required for function %s()\n", &lex->token.src, n,
                         n > 1 ? "s" : "", fname);
            delete f;
            return nullptr;
        }
        mnode* a = expr(lex, nullptr);
        if (!a) {
            delete f;
            return nullptr;
        }
        f->operands.append(a);
        if (i + 1 < n) {
            if (lex->token.kind == ')') {
                XLlex::print("%w : %d argument%s required for function %s()\n",
                             &lex->token.src, n, n > 1 ? "s" : "", fname);
                delete f;
                return nullptr;
            }
            if (lex->token.kind != ',') {
                XLlex::print("%w : comma expected between function arguments\n",
                             &lex->token.src);
                delete f;
                return nullptr;
            }
            lex->gettok();
        }
    }
    if (lex->token.kind != ')') {
        XLlex::print("%w : ) expected\n", &lex->token.src);
        delete f;
        return nullptr;
    }
    lex->gettok();
    return f;
}

mnode* mnode::prim(mlex* lex) {
    XLtoken& t = lex->token;
    int k = t.kind;
    if (k == XL_INT) {
        // A character constant stands for its code, 'A' for 65, taken as unsigned so that it
        // compares equal to what char() reads. Other integers go through atol.
        mnode* n = new mnode(k, 1, t);
        if (t.text && t.text[0] == '\'')
            n->ival = t.text[1] == '\\' ? 0 : int32_t(static_cast<unsigned char>(t.text[1]));
        else
            n->ival = atol(t.text ? t.text : "0");
        lex->gettok();
        return n;
    }
    if (k == XL_FLOAT) {
        mnode* n = new mnode(k, 2, t);
        n->dval = std::strtod(t.text ? t.text : "0", nullptr);
        lex->gettok();
        return n;
    }
    if (k == XL_STRING) {
        mnode* n = new mnode(k, 3, t);
        const char* s = t.text ? t.text : "\"\"";
        size_t len = std::strlen(s);
        // The token's text still has its quotes: "abc" is five characters long, of which the
        // middle three are kept.
        n->sval = len >= 2 ? strndup(s + 1, len - 2) : strdup("");
        lex->gettok();
        return n;
    }
    // The inner expression is parsed with no pending operator, so operators outside the
    // parentheses cannot take its operands. The node keeps prec 0 and passes on its operand's type
    // and value.
    if (k == '(') {
        mnode* n = new mnode(k, 1, t);
        lex->gettok();
        mnode* inner = expr(lex, nullptr);
        if (!inner) {
            delete n;
            return nullptr;
        }
        n->operands.append(inner);
        n->type = inner->type;
        if (lex->token.kind != ')') {
            XLlex::print("%w : ) expected\n", &lex->token.src);
            delete n;
            return nullptr;
        }
        lex->gettok();
        return n;
    }
    int n = arity(k);
    if (n >= 0) return func(lex, k, n);
    // The keyword is not consumed, so addmagic carries on with it as the next part of the entry.
    if ((isEntryKeyword(k) && k != MT_DSO && k != MT_DLL) || k == XL_EOI)
        return new mnode(k, 1, t); // an empty operand
    XLlex::print("%w : unexpected symbol %T\n", &t.src, &t);
    return nullptr;
}

// left is an operator node that has its first operand and waits for the second, or null at the
// start of an expression. The call takes ownership of it: on failure left is deleted and null
// returned, so the caller must not touch it again.
mnode* mnode::expr(mlex* lex, mnode* left) {
    mnode* p = prim(lex);
    if (!p) {
        delete left;
        return nullptr;
    }
    int k = lex->token.kind;
    int pr = precedence(k);
    if (pr == 0) {
        if (!left) return p;
        left->operands.append(p);
        if (!left->check()) {
            delete left;
            return nullptr;
        }
        return left;
    }
    mnode* o = new mnode(k, arithmetic(k) ? p->type : 1, lex->token);
    o->prec = pr;
    lex->gettok();
    if (!left) {
        o->operands.append(p);
        return expr(lex, o);
    }
    if (o->prec > left->prec) {
        o->operands.append(p);
        mnode* r = expr(lex, o);
        if (!r) {
            delete left;
            return nullptr;
        }
        left->operands.append(r);
        if (!left->check()) {
            delete left;
            return nullptr;
        }
        return left;
    }
    // An operator that binds no tighter than the pending one completes it first and takes it as
    // its own first operand. That makes equal operators group from the left: 10-2-3 becomes
    // (10-2)-3, which is 5.
    left->operands.append(p);
    if (!left->check()) {
        delete left;
        delete o;
        return nullptr;
    }
    o->operands.append(left);
    o->type = arithmetic(k) ? left->type : 1;
    return expr(lex, o);
}

// Runs once an operator has its second operand. Integers and floats are not converted into each
// other, so char(0) == 1.0 is refused while the table is parsed. Strings can be compared but not
// calculated with. Constants, functions and parentheses have prec 0 and pass.
bool mnode::check() {
    if (prec == 0) return true;
    const char* msg = nullptr;
    if (operands.count() != 2)
        msg = "%w : missing arguments for operator %T\n";
    else if (operands[0]->type != operands[1]->type)
        msg = "%w : arguments of operator %T have different types\n";
    else if (op == '%' && operands[0]->type != 1)
        msg = "%w : arguments of operator %T must be integers\n";
    else if (arithmetic(op) && operands[0]->type == 3)
        msg = "%w : operator %T undefined on strings\n";
    if (!msg) return true;
    XLlex::print(msg, &token.src, &token);
    return false;
}

// Lets the suffix() nodes of this tree deliver the suffix again on this thread. It must follow an
// evaluation whose entry did not match, or whose filtering is over.
void mnode::enable() {
    if (op == MT_SUFFIX)
        consumedSuffixes.erase(std::remove(consumedSuffixes.begin(), consumedSuffixes.end(), this),
                               consumedSuffixes.end());
    for (unsigned i = 0; i < operands.count(); i++) operands[i]->enable();
}

// Operands are evaluated before the operator is looked at, so && and || do not stop early. In
// suffix() == "gz" || long(4) == 7 a three-byte file sets isshort, and bycontents then rejects the
// entry even if the suffix matches.
mvalue mnode::eval(mfile* mf) {
    unsigned n = operands.count();
    mvalue a[2];
    for (unsigned i = 0; i < n; i++) {
        mvalue v = operands[i]->eval(mf);
        if (i < 2) a[i] = v;
    }
    mvalue r;
    r.type = type;
    const unsigned char* h = nullptr;
    long off = 0, len = 0;
    switch (op) {
    case XL_INT:
        r.i = ival;
        return r;
    case XL_FLOAT:
        r.d = dval;
        return r;
    case XL_STRING:
        r.s = sval ? sval : "";
        return r;
    case '(':
        return a[0];
    case K_CHAR:
    case K_SHORT:
    case MT_SHORTL:
    case MT_SHORTB:
    case K_LONG:
    case MT_LONGL:
    case MT_LONGB: {
        // Without a final b the low byte comes first: bytes 0x12 0x34 give 0x3412 for short and
        // shortl, 0x1234 for shortb. One- and two-byte values are never negative, four-byte ones
        // can be.
        len = op == K_CHAR ? 1 : (op == K_LONG || op == MT_LONGL || op == MT_LONGB) ? 4 : 2;
        if (!intArg(a[0], &off) || !mf->need(off, len)) {
            mf->isshort = true;
            return r;
        }
        h = reinterpret_cast<const unsigned char*>(mf->head) + off;
        if (op == K_CHAR)
            r.i = h[0];
        else if (op == MT_SHORTB)
            r.i = h[0] << 8 | h[1];
        else if (len == 2)
            r.i = h[1] << 8 | h[0];
        else if (op == MT_LONGB)
            r.i = int32_t(uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3]);
        else
            r.i = int32_t(uint32_t(h[3]) << 24 | uint32_t(h[2]) << 16 | uint32_t(h[1]) << 8 | h[0]);
        return r;
    }
    case MT_ASCII:
        // The count must be available in full: a file shorter than that fails the match even if
        // all its bytes are ASCII.
        if (!intArg(a[0], &len) || !mf->need(0, len)) {
            mf->isshort = true;
            return r;
        }
        r.i = 1;
        for (long i = 0; i < len; i++)
            if (mf->head[i] & 0x80) r.i = 0;
        return r;
    case K_STRING:
        if (!intArg(a[0], &off) || !intArg(a[1], &len) || !mf->need(off, len)) {
            mf->isshort = true;
            return r;
        }
        // The text ends at a null byte within the range: the bytes a, b, 0, c read with length 4
        // give "ab". All four must still be there.
        r.s.assign(mf->head + off, strnlen(mf->head + off, size_t(len)));
        return r;
    case MT_SUFFIX: {
        const char* name = mf->file->filename();
        // The result is the part after the last dot in lower case, so "A.TAR.GZ" gives "gz" and
        // table entries have to compare with lower-case text.
        const char* dot = name ? std::strrchr(name, '.') : nullptr;
        if (!dot || std::find(consumedSuffixes.begin(), consumedSuffixes.end(), this) !=
                        consumedSuffixes.end())
            return r;
        // What is recorded is the node, not the suffix, so a suffix() in another entry still
        // delivers the same text. It is recorded before the match is decided; bycontents takes it
        // back if the entry fails.
        consumedSuffixes.push_back(this);
        for (const char* p = dot + 1; *p; p++)
            r.s += char(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
        return r;
    }
    case MT_FILESIZE:
        r.i = wrap(mf->file->filesize());
        return r;
    case MT_STRSTR:
        // Tells whether the second text occurs in the first. Arguments that are not strings give
        // 0, since the parser lets them through.
        r.i = a[0].type == 3 && a[1].type == 3 && std::strstr(a[0].s.c_str(), a[1].s.c_str());
        return r;
    default:
        break;
    }
    // expr gives operators a prec above 0. A node that gets here with 0 is no operator, for
    // instance the empty operand that prim makes when an expression breaks off.
    if (prec == 0) {
        std::fprintf(stderr, "internal error : unknown operator (%d)\n", op);
        return r;
    }
    const mvalue &x = a[0], &y = a[1];
    r.type = type;
    if (op == XL_AND || op == XL_OR) {
        r.i = op == XL_AND ? (x.nonzero() && y.nonzero()) : (x.nonzero() || y.nonzero());
        return r;
    }
    if (!arithmetic(op)) {
        // For doubles, 2 means that one of them is NaN. Then <, >, <=, >= and == all come out
        // false and != true, as usual for floating point.
        int c;
        if (x.type == 1)
            c = x.i < y.i ? -1 : x.i > y.i;
        else if (x.type == 2)
            c = x.d < y.d ? -1 : x.d > y.d ? 1 : x.d == y.d ? 0 : 2;
        else
            c = std::strcmp(x.s.c_str(), y.s.c_str());
        switch (op) {
        case '<': r.i = c < 0; break;
        case '>': r.i = c > 0 && c != 2; break;
        case XL_LE: r.i = c <= 0; break;
        case XL_GE: r.i = c >= 0 && c != 2; break;
        case XL_EQ: r.i = c == 0; break;
        default: r.i = c != 0; break;
        }
        return r;
    }
    // No case for % is needed, because check refuses it for anything but integers; what is left
    // for the default is subtraction.
    if (x.type == 2) {
        switch (op) {
        case '*': r.d = x.d * y.d; break;
        case '/': r.d = x.d / y.d; break;
        case '+': r.d = x.d + y.d; break;
        default: r.d = x.d - y.d; break;
        }
        return r;
    }
    // With 64 bits no step can overflow before wrap cuts the result: -2147483648 / -1 is
    // 2147483648 here and wraps to -2147483648.
    int64_t p = x.i, q = y.i;
    switch (op) {
    case '*': r.i = wrap(p * q); break;
    case '/': r.i = q == 0 ? 0 : wrap(p / q); break; // division by zero yields 0
    case '%': r.i = q == 0 ? 0 : wrap(p % q); break;
    case '+': r.i = wrap(p + q); break;
    default: r.i = wrap(p - q); break;
    }
    return r;
}

// --- entries ------------------------------------------------------------------------------------

mtype::mtype()
    : next(nullptr), prev(nullptr), match(nullptr), readcmd(nullptr), writecmd(nullptr),
      dll(nullptr) {}

// The entry leaves the list before its members are freed, so deleting one that addmagic has
// already listed leaves no dangling links.
mtype::~mtype() {
    typeList.remove(this);
    delete match;
    std::free(readcmd);
    std::free(writecmd);
    std::free(dll);
    for (FLparray<char*>* a : {&types, &suffixes, &classes})
        for (unsigned i = 0; i < a->count(); i++) std::free((*a)[i]);
}

mtype* mtype::head() {
    return typeList.head;
}

mtype* mtype::tail() {
    return typeList.tail;
}

// The comparison ignores case, and text is expected without its dot.
bool mtype::hassuffix(const char* text) const {
    for (unsigned i = suffixes.count(); i-- > 0;)
        if (strcasecmp(suffixes[i], text) == 0) return true;
    return false;
}

// Of several types with the same suffix the one added last wins, provided it has a read command.
// Null when there is none.
mtype* mtype::byext(const char* ext) {
    for (mtype* t = typeList.tail; t; t = t->prev)
        if (t->readcmd && t->hassuffix(ext)) return t;
    return nullptr;
}

mtype* mtype::bycontents(mfile* mf) {
    for (mtype* t = typeList.tail; t; t = t->prev) {
        if (!t->match || !t->readcmd) continue;
        // Cleared for each entry: a request beyond the end of the file rules out the entry that
        // made it, not those tried after it.
        mf->isshort = false;
        mvalue v = t->match->eval(mf);
        if (v.nonzero() && !mf->isshort) return t;
        // Just the entries that failed are reset. The one returned keeps its suffix() nodes
        // consumed, and magic resets them when the filtering is done.
        t->match->enable();
    }
    return nullptr;
}

// Works through the suffixes from the right and stops at the first that no writable type knows:
// "a.tar.gz" gives the types for gz and then tar, if both can be written. A given ext other than
// "auto" replaces the name. Returns the number stored in out.
int mtype::forwrite(const char* name, const char* ext, mtype** out, int max) {
    std::string text = ext && *ext && strcasecmp(ext, "auto") != 0 ? std::string(".") + ext
                                                                    : std::string(name ? name : "");
    int n = 0;
    for (;;) {
        size_t dot = text.rfind('.');
        if (dot == std::string::npos) return n;
        std::string part = text.substr(dot + 1);
        text.resize(dot);
        mtype* found = nullptr;
        for (mtype* t = typeList.tail; t && !found; t = t->prev)
            if (t->writecmd && t->hassuffix(part.c_str())) found = t;
        if (!found) return n;
        // When out is full, further types are dropped. The loop still ends, because text loses a
        // suffix in each round.
        if (n < max) out[n++] = found;
    }
}

// --- parsing ----------------------------------------------------------------------------------

int FLfile::addmagic(const char* text) {
    mlex lex(text ? text : "");
    mtype* cur = nullptr;
    // Anything in front of the first TYPE is skipped without a message.
    lex.resync();
    while (lex.token.kind != XL_EOI) {
        int k = lex.token.kind;
        if (k == MT_TYPE) {
            cur = new mtype;
            // The entry is listed before its parts are known, and the list then owns it. If its
            // expression turns out bad, deleting it also takes it off the list.
            typeList.append(cur);
            lex.gettok();
            while (lex.token.kind != XL_EOI && lex.token.kind < MT_TYPE) {
                if (lex.token.kind != ',') cur->types.append(strdup(kindText(lex.token)));
                lex.gettok();
            }
            continue;
        }
        // Happens when the entry was dropped because its expression gave no integer: parts that
        // follow no longer have an entry to go to.
        if (isEntryKeyword(k) && !cur) {
            XLlex::print("%w : no type defined for %s\n", &lex.token.src, kindText(lex.token));
            lex.gettok();
            continue;
        }
        if (k == MT_SUFFIXES || k == MT_CLASS) {
            // Repeating SUFFIXES or CLASS in an entry adds to the words already there, whereas a
            // repeated command or MATCH replaces the earlier one.
            FLparray<char*>& words = k == MT_SUFFIXES ? cur->suffixes : cur->classes;
            lex.gettok();
            while (lex.token.kind != XL_EOI && lex.token.kind < MT_TYPE) {
                if (lex.token.kind != ',') words.append(strdup(kindText(lex.token)));
                lex.gettok();
            }
            continue;
        }
        if (k == MT_READCMD || k == MT_WRITECMD || k == MT_DLL || k == MT_DSO) {
            // The command is cut out of the source text by cursor positions and not put together
            // from tokens, so its inner spacing and quoting are preserved. The first position has
            // to be taken before the next token is read.
            const char* from = lex.cursor();
            const char* to = from;
            lex.gettok();
            while (lex.token.kind != XL_EOI && lex.token.kind < MT_TYPE) {
                to = lex.cursor();
                lex.gettok();
            }
            if (lex.token.kind == XL_EOI) to = lex.cursor();
            // to is where the lexer began reading the keyword that ends the text, before
            // the blanks in front of it; trimming drops them.
            char*& field = k == MT_READCMD ? cur->readcmd : k == MT_WRITECMD ? cur->writecmd : cur->dll;
            std::free(field);
            field = trimmed(from, to);
            continue;
        }
        if (k == MT_MATCH || k == MT_HEURISTIC) {
            lex.gettok();
            mnode* e = mnode::expr(&lex, nullptr);
            if (!e) {
                lex.resync();
                delete cur;
                cur = nullptr;
                continue;
            }
            // bycontents needs a yes or no, so suffix() alone is refused as a string while
            // suffix() == "gz" is accepted.
            if (e->type != 1) {
                XLlex::print("%w : match expression doesn't evaluate to an int\n", &e->token.src);
                delete e;
                delete cur;
                cur = nullptr;
                continue;
            }
            delete cur->match;
            cur->match = e;
            // Moving the entry to the head makes it the last one tried, after the types with a
            // firm match. The look-ups by suffix walk the list the same way.
            if (k == MT_HEURISTIC) {
                typeList.remove(cur);
                typeList.prepend(cur);
            }
            continue;
        }
        // The rest of the entry is skipped, but what it has collected so far stays in the list.
        XLlex::print("%w : unexpected token %s\n", &lex.token.src, kindText(lex.token));
        lex.gettok();
        lex.resync();
    }
    return 0;
}

// --- recognition --------------------------------------------------------------------------------

extern const char* const FLbuiltintable;

void mtype::builtin() {
    // Reading the table opens its text as an internal file, whose own recognition comes back
    // here on the same thread: that call finds the table being built and goes on without it.
    // Other threads wait until the table is complete.
    static thread_local bool adding = false;
    // Has to come before call_once: entering that again on the same flag from within its own
    // function would deadlock.
    if (adding) return;
    std::call_once(builtinAdded, [] {
        adding = true;
        FLfile::addmagic(FLbuiltintable);
        adding = false;
    });
}

// Returns 0 when the filters went in or none was needed, else the first non-zero result of filter.
// When reading, it calls itself after each filter, so that a compressed archive is first unpacked
// and then recognised by its contents.
int FLfile::magic(const char* mode) {
    if (m_flags & F_NOMAGIC) return 0;
    // A memory-pipe end joins two threads of this process that know what they exchange;
    // reading its head would wait for a writer that may itself wait for this reader.
    if ((m_flags & F_MEMORY) && (m_flags & F_NOSEEK)) return 0;
    mtype::builtin();
    if (magicDepth >= kDepthMax) return 0;
    bool explicitType = m_ext && *m_ext && strcasecmp(m_ext, "auto") != 0;
    if (m_flags & F_CREATE) {
        // A file being created has no contents to examine, so the name or the given type decides.
        // For "a.tar.gz" filter is called for gz first and then for tar.
        mtype* chain[16];
        int n = mtype::forwrite(m_name, m_ext, chain, 16);
        for (int i = 0; i < n; i++) {
            int r = filter(chain[i]->writecmd, mode, chain[i]->dll);
            if (r != 0) return r;
        }
        return 0;
    }
    if (explicitType) {
        // A known explicit type settles the matter with one filter and no look at the contents. An
        // unknown one falls through to recognition by contents.
        if (mtype* t = mtype::byext(m_ext)) return filter(t->readcmd, mode, t->dll);
    }
    mtype* found;
    {
        // The head goes back to the file: a seekable file is positioned where it was, so
        // that its stream is ready for writing as well, a stream gets the bytes pushed back.
        long start = tell();
        // Its scope ends before filter is called, so the head bytes are given back to the file and
        // freed by then.
        mfile mf(this);
        found = mtype::bycontents(&mf);
        // The base class's own operations: a derived file (the chunk file) checks its reads
        // against contexts that do not exist before the file is open.
        if (mf.have > 0 && ((m_flags & F_NOSEEK) || FLfile::seek(start, 0) != 0))
            FLfile::unread(mf.head, unsigned(mf.have));
    }
    if (!found) return 0;
    int r = filter(found->readcmd, mode, found->dll);
    if (r != 0) {
        // A failed filter also has to release the suffix, or the next open on this thread would
        // not see it.
        found->match->enable();
        return r;
    }
    magicDepth++;
    r = magic(mode);
    magicDepth--;
    // Comes after the nested call on purpose: the filtered stream of "x.gz" still has that name,
    // and an earlier release would let suffix() match gz once more.
    found->match->enable();
    return r;
}
