// The XL lexer. XLlex::gettok reads the full C token set with C and XL keywords, tabs and
// comments as comment tokens; xlex::gettok drops the comments and joins "**". Lexical
// errors are reported and scanning goes on, so a malformed number is still a number, an
// unterminated string or comment runs to the end of the source, an illegal character is
// dropped. The parser (xnode) pulls tokens from xlex and prints its messages through
// XLlex::print.
#include "XLlex.h"

#include "FLfile.h"
#include "FLsystem.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// ---- tokens ---------------------------------------------------------------------------

const char* const XLtoken::token_text[128] = {
    // clang-format off
    /*   0 */ "", "float", "double", "char", "short", "int", "unsigned", "",
    /*   8 */ "void", "struct", "union", "function", "", "enum", "long", "const",
    /*  16 */ "volatile", "define", "image", "string", "channel", "cli", "vector", "",
    /*  24 */ "", "", "", "", "", "", "", "",
    /*  32 */ "identifier", "!", "floating constant", "integer constant", "string constant", "%", "&", "++",
    /*  40 */ "(", ")", "*", "+", ",", "-", ".", "/",
    /*  48 */ "--", "->", "&&", "||", "<=", "==", "!=", ">=",
    /*  56 */ ">>", "<<", ":", ";", "<", "=", ">", "?",
    /*  64 */ "@", "...", "sizeof", "auto", "break", "case", "continue", "default",
    /*  72 */ "do", "else", "extern", "for", "goto", "if", "register", "return",
    /*  80 */ "signed", "static", "switch", "typedef", "while", "foreach", "include", "",
    /*  88 */ "", "", "", "[", "", "]", "^", "",
    /*  96 */ "", "", "", "", "class", "delete", "inline", "new",
    /* 104 */ "operator", "private", "public", "::", "virtual", "protected", "", "+=",
    /* 112 */ "-=", "*=", "/=", "", "", "", "", "",
    /* 120 */ "comment", "", "", "{", "|", "}", "~", "end of input",
    // clang-format on
};

// A kind outside 0 to 127 gives an empty name instead of indexing past the table, so messages can
// pass a kind straight from a token.
const char* XLtoken::kindname(int kind) {
    return kind >= 0 && kind < 128 ? token_text[kind] : "";
}

XLtoken::XLtoken() : next(nullptr), prev(nullptr), kind(0), text(nullptr), src{nullptr, 0, 0, 0} {}

// The copy takes kind, text and source but starts unlinked. Were the links copied too, the copy's
// destructor would rewire the neighbours of the original.
XLtoken::XLtoken(const XLtoken& o)
    : next(nullptr), prev(nullptr), kind(o.kind), text(o.text), src(o.src) {}

// The links stay as they are: assignment changes what a token says, not its place in a list.
XLtoken& XLtoken::operator=(const XLtoken& o) {
    kind = o.kind;
    text = o.text;
    src = o.src;
    return *this;
}

// Unlinks the token from its neighbours, so one can be deleted from the middle of a list. The
// neighbours themselves are not deleted, and a pointer held elsewhere to the head of the list is
// not updated.
XLtoken::~XLtoken() {
    if (prev) prev->next = next;
    if (next) next->prev = prev;
}

// ---- character classes and keywords ----------------------------------------------------

namespace {

// Bit flags, since one character may be in several classes: '7' is DIGIT, HEX and OCTAL, '8' is
// DIGIT and HEX, and 'a' is LETTER and HEX.
enum { BLANK = 1, NEWLINE = 2, LETTER = 4, DIGIT = 8, HEX = 16, OCTAL = 32, PUNCT = 64 };

struct Classes {
    unsigned char c[256];
    Classes() {
        std::memset(c, 0, sizeof c);
        // Tab (9) is left out on purpose: gettok turns a run of tabs into a comment token, which
        // it could not do if the blank-skipping loop swallowed them first.
        for (int ch : {11, 12, 13, 26, 32}) c[ch] |= BLANK;
        c[int('\n')] |= NEWLINE;
        // Adding 32 to an ASCII capital gives its small letter, so one loop covers both cases.
        for (int ch = 'A'; ch <= 'Z'; ch++) c[ch] |= LETTER, c[ch + 32] |= LETTER;
        c[int('_')] |= LETTER;
        for (int ch = '0'; ch <= '9'; ch++) c[ch] |= DIGIT | HEX | (ch < '8' ? OCTAL : 0);
        for (int ch = 'A'; ch <= 'F'; ch++) c[ch] |= HEX, c[ch + 32] |= HEX;
        for (int ch = 33; ch < 127; ch++)
            if (!(c[ch] & (LETTER | DIGIT)) && ch != '$' && ch != '`') c[ch] |= PUNCT;
    }
};
const Classes classes;

inline int cls(char ch) {
    // The cast matters where char is signed: a byte above 127 would otherwise be a negative index.
    return classes.c[static_cast<unsigned char>(ch)];
}

// Kinds 1 to 108 whose names are words are keywords, short of the special kinds 32 to 36;
// "protected" (109) is named but never produced.
int keyword(const char* s, size_t n) {
    for (int k = 1; k < 109; k++) {
        if (k >= XL_IDENT && k <= XL_STRING) continue;
        // Unused kinds have an empty name, whose first character is the null byte and in no class,
        // so the LETTER test skips them along with the operators.
        const char* name = XLtoken::token_text[k];
        if ((cls(name[0]) & LETTER) && std::strlen(name) == n && std::memcmp(name, s, n) == 0)
            return k;
    }
    return 0;
}

struct Operator {
    const char* text;
    int kind;
};
// Longest first, so the first match is the longest.
const Operator operators[] = {
    {"...", XL_ELLIPSIS},  {"++", XL_INCR},       {"--", XL_DECR},       {"->", XL_ARROW},
    {"&&", XL_AND},        {"||", XL_OR},         {"<=", XL_LE},         {"==", XL_EQ},
    {"!=", XL_NE},         {">=", XL_GE},         {">>", XL_SHR},        {"<<", XL_SHL},
    {"::", XL_SCOPE},      {"+=", XL_ADD_ASSIGN}, {"-=", XL_SUB_ASSIGN}, {"*=", XL_MUL_ASSIGN},
    {"/=", XL_DIV_ASSIGN},
};
// Each of these has its own character code as its kind, so '+' is kind 43, which is also its place
// in token_text.
const char singles[] = "!%&()*+,-./:;<=>?@[]^{|}~";

// The interning hash's table: fixed well-spread 31-bit values.
struct HashTable {
    uint32_t t[256];
    HashTable() {
        uint32_t x = 0x2545f491u;
        for (auto& v : t) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // Only the stored value loses its top bit; x keeps all 32 bits, as the next step of
            // the generator needs the full state.
            v = x & 0x7fffffffu;
        }
    }
};
const HashTable hashTable;

} // namespace

// ---- string table -----------------------------------------------------------------------

struct XLstrings::Entry {
    Entry* next;
    uint32_t len;
    // Really len + 1 bytes long: string allocates the entry with room for the whole text and its
    // closing null.
    char text[1];
};

XLstrings::XLstrings() : ncalls(0), nmatches(0), m_buckets(new Entry*[4096]()), m_pool(10240) {}

XLstrings::~XLstrings() {
    // Only the bucket array is freed here. The entries were allocated from m_pool, so they must
    // not be deleted one by one.
    delete[] m_buckets;
}

// Returns the one stored copy of a text, so equal texts share a pointer for as long as the table
// keeps them. The length is explicit, and the result is null-terminated even when s, often a slice
// of the source, is not.
const char* XLstrings::string(const char* s, unsigned len) {
    ncalls++;
    uint32_t h = 0;
    // Only the first 16 characters are hashed. Longer texts with the same beginning land in one
    // bucket and are told apart by the length and memcmp test below.
    for (unsigned i = 0; i < len && i < 16; i++)
        h = hashTable.t[static_cast<unsigned char>(s[i])] + 2 * h;
    // The mask keeps the low 12 bits, 0 to 4095, and must match the 4096 buckets made in the
    // constructor.
    Entry** bucket = &m_buckets[h & 0xfff];
    for (Entry* e = *bucket; e; e = e->next) {
        if (e->len == len && std::memcmp(e->text, s, len) == 0) {
            nmatches++;
            return e->text;
        }
    }
    Entry* e = static_cast<Entry*>(m_pool.alloc(offsetof(Entry, text) + size_t(len) + 1));
    // When the pool gives no memory the caller still gets a valid empty string, but one that is
    // not in the table.
    if (!e) return "";
    e->next = *bucket;
    e->len = len;
    std::memcpy(e->text, s, len);
    e->text[len] = 0;
    *bucket = e;
    return e->text;
}

const char* XLstrings::string(const char* s) {
    return string(s, unsigned(std::strlen(s)));
}

// ---- messages -----------------------------------------------------------------------------

namespace {

void appendSrc(std::string& out, const XLsrc* w) {
    if (!w) return;
    if (w->file && *w->file) {
        const char* base = w->file;
        for (const char* p = w->file; *p; p++)
            if (*p == '/' || *p == '\\') base = p + 1;
        out += base;
        out += ", ";
    }
    out += "line " + std::to_string(w->line + 1);
}

// Expands the message directives into out. The arguments must match the format in type and order:
// %S takes two, a pointer and an int length, while %t and an unknown directive take none. A lone %
// at the end of the format is copied as it is.
void vformat(std::string& out, const char* f, va_list ap) {
    char num[32];
    for (; *f; f++) {
        if (*f != '%' || !f[1]) {
            out += *f;
            continue;
        }
        switch (*++f) {
        case 'w':
            appendSrc(out, va_arg(ap, const XLsrc*));
            break;
        case 'T': {
            const XLtoken* t = va_arg(ap, const XLtoken*);
            // Keywords and operators come from XLlex::gettok without text, so their fixed name
            // stands in.
            out += t->text ? t->text : XLtoken::kindname(t->kind);
            break;
        }
        case 'k':
            out += XLtoken::kindname(va_arg(ap, int));
            break;
        case 'S': {
            const char* p = va_arg(ap, const char*);
            int n = va_arg(ap, int);
            if (p && n > 0) out.append(p, size_t(n));
            break;
        }
        case 's': {
            const char* s = va_arg(ap, const char*);
            out += s ? s : "(null)";
            break;
        }
        case 'd':
            std::snprintf(num, sizeof num, "%d", va_arg(ap, int));
            out += num;
            break;
        case 'o':
            std::snprintf(num, sizeof num, "%o", va_arg(ap, unsigned));
            out += num;
            break;
        case 'x':
            std::snprintf(num, sizeof num, "%x", va_arg(ap, unsigned));
            out += num;
            break;
        case 'c':
            out += char(va_arg(ap, int));
            break;
        case 't':
            out += "<type>";
            break;
        case '%':
            out += '%';
            break;
        default:
            out += '%';
            out += *f;
        }
    }
}

// Indexed by the code given to error or warning. The directives in an entry fix the arguments a
// caller must pass with that code: 2 and 3 need a pointer and a length, 6 an unsigned, 7 an int.
const char* const messages[13] = {
    "no error\n",
    "internal error\n",
    "invalid floating constant '%S'\n",
    "invalid hexadecimal constant '%S'\n",
    "invalid octal constant '%S'\n",
    "missing %c\n",
    "illegal character '\\0%o'\n",
    "illegal character '%c'\n",
    "ill-formed hexadecimal escape sequence\n",
    "unclosed comments\n",
    "unterminated character string\n",
    "null character constant\n",
    "excess characters in multibyte constant %S ignored \n",
};

} // namespace

void XLlex::print(const char* format, ...) {
    // The message is built whole and written by one fwrite, rather than piece by piece as it is
    // formatted.
    std::string out;
    va_list ap;
    va_start(ap, format);
    vformat(out, format, ap);
    va_end(ap);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

void XLlex::numbered(const char* what, int code, va_list ap) {
    // An unknown code becomes "internal error", whose text has no directives, so whatever
    // arguments came with the bad code are not read.
    if (code < 0 || code > 12) code = 1;
    std::string out;
    // The position is where the lexer stands now, not the start of the token. For an unclosed
    // comment that is the end of the source, while the token's own src still holds the opening.
    appendSrc(out, &source);
    out += ", " + std::string(what) + " " + std::to_string(code) + ": ";
    vformat(out, messages[code], ap);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

// Reports and returns; scanning goes on, and xlex::failed is not set here, so a lexical error does
// not by itself make a compile fail.
void XLlex::error(int code, ...) {
    va_list ap;
    va_start(ap, code);
    numbered("error", code, ap);
    va_end(ap);
}

void XLlex::warning(int code, ...) {
    va_list ap;
    va_start(ap, code);
    numbered("warning", code, ap);
    va_end(ap);
}

// ---- sources ------------------------------------------------------------------------------

XLlex::XLlex()
    : source{nullptr, 0, 0, 0}, m_cursor(nullptr), m_text(nullptr), m_buffer(nullptr), m_length(0),
      m_linestart(nullptr) {
    token.kind = XL_EOI;
}

XLlex::~XLlex() {
    // Null unless the source came from a file; text handed to the two-argument load stays the
    // caller's.
    std::free(m_buffer);
}

// The text is not copied, so it must stay alive and unchanged while tokens are read. Token texts
// are interned and do not depend on it. It must not lie in the buffer of an earlier file load,
// which is freed here. A null text returns 1 and leaves a source that yields only XL_EOI.
int XLlex::load(const char* name, const char* text) {
    source.file = string(name ? name : "");
    source.line = 0;
    source.column = 0;
    std::free(m_buffer);
    m_buffer = nullptr;
    m_text = m_cursor = m_linestart = text;
    m_length = text ? long(std::strlen(text)) + 1 : 0;
    return text ? 0 : 1;
}

int XLlex::load(const char* file) {
    int len = 0;
    char* buf = FLfile::load(file, &len);
    if (!buf) {
        FLsystem::perror(file);
        // Resets the lexer to an empty source under this name, so a later gettok returns XL_EOI
        // instead of reading on in the previous text.
        load(file, nullptr);
        return -1;
    }
    load(file, buf);
    // Ownership is taken only after the call above, which frees m_buffer: set earlier, the new
    // buffer would be freed at once. The scanner stops at a null byte, not at m_length.
    m_buffer = buf;
    m_length = len;
    return 0;
}

// ---- tokens -------------------------------------------------------------------------------

int XLlex::gettok(XLtoken& t) {
    t.text = nullptr;
    if (!m_text) {
        t.kind = XL_EOI;
        t.src = source;
        return t.kind;
    }
    for (;;) {
        const char* before = m_cursor;
        while (cls(*m_cursor) & BLANK) m_cursor++;
        t.src.file = source.file;
        t.src.line = source.line;
        t.src.column = int(m_cursor - m_linestart);
        // The offset is taken before the skipped blanks and the column after them: for two spaces
        // and then "x" at the start of a source, offset is 0 and column is 2.
        t.src.offset = int(before - m_text);
        const char* start = m_cursor;
        char c = *m_cursor;
        // The cursor stays on the null byte, so every further call returns XL_EOI again.
        if (c == 0) {
            t.kind = XL_EOI;
            return t.kind;
        }
        m_cursor++;
        if (c == '\n') {
            newline();
            continue;
        }
        if (c == '\t') {
            while (*m_cursor == '\t') m_cursor++;
            t.kind = XL_COMMENT;
            t.text = string(start, unsigned(m_cursor - start));
            return t.kind;
        }
        // "$" can begin an identifier but not continue one: "$a" is one token, "a$b" is "a" and
        // then "$b". A name with "$" is never looked up as a keyword.
        if ((cls(c) & LETTER) || c == '$') {
            while (cls(*m_cursor) & (LETTER | DIGIT)) m_cursor++;
            int k = c == '$' ? 0 : keyword(start, size_t(m_cursor - start));
            t.kind = k ? k : XL_IDENT;
            if (!k) t.text = string(start, unsigned(m_cursor - start));
            return t.kind;
        }
        // A dot counts as a number only with a digit right after it, so ".5" goes to readnumber
        // while "." and "..." reach the operators below.
        if ((cls(c) & DIGIT) || (c == '.' && (cls(*m_cursor) & DIGIT))) return readnumber(t, start);
        if (c == '"' || c == '\'') return readquoted(t, start, c);
        if ((c == '/' && (*m_cursor == '*' || *m_cursor == '/')) || c == '#')
            return readcomment(t, start);
        if (c == '\\') {
            // A backslash and the character after it form one comment token, which is how a
            // continued line vanishes for the parser. The test keeps the cursor from stepping over
            // the closing null.
            if (*m_cursor) {
                if (*m_cursor++ == '\n') newline();
            }
            t.kind = XL_COMMENT;
            t.text = string(start, unsigned(m_cursor - start));
            return t.kind;
        }
        for (const Operator& op : operators) {
            size_t n = std::strlen(op.text);
            if (std::strncmp(start, op.text, n) == 0) {
                m_cursor = start + n;
                t.kind = op.kind;
                return t.kind;
            }
        }
        // strchr would also match the terminator of singles, but c cannot be null here because the
        // end of the source returned earlier.
        if (std::strchr(singles, c)) {
            t.kind = static_cast<unsigned char>(c);
            return t.kind;
        }
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127)
            error(7, int(u));
        else
            error(6, unsigned(u));
    }
}

// Scans on from the first character, which gettok has already consumed. For "12.5e-3" it takes
// "12", the dot, "5", then "e", "-" and "3", and returns a floating constant. The token keeps the
// spelling as text; no value is computed here.
int XLlex::readnumber(XLtoken& t, const char* start) {
    bool isFloat = false;
    if (start[0] == '0' && (*m_cursor == 'x' || *m_cursor == 'X')) {
        m_cursor++;
        const char* digits = m_cursor;
        while (cls(*m_cursor) & HEX) m_cursor++;
        // "0x" without digits is reported with its two characters and still becomes an integer
        // constant with the text "0x".
        if (m_cursor == digits) error(3, start, 2);
    } else {
        while (cls(*m_cursor) & DIGIT) m_cursor++;
        bool exponent = false;
        // A number that began with "." has had its one "." already.
        if (*m_cursor == '.' || start[0] == '.') {
            if (start[0] != '.') m_cursor++;
            while (cls(*m_cursor) & DIGIT) m_cursor++;
            isFloat = true;
            exponent = *m_cursor == 'e' || *m_cursor == 'E';
        } else if (*m_cursor == 'e' || *m_cursor == 'E') {
            exponent = true;
        }
        if (exponent) {
            isFloat = true;
            m_cursor++;
            if (*m_cursor == '+' || *m_cursor == '-') m_cursor++;
            // For "1e+" the message shows all three characters, and the token is still a floating
            // constant.
            if (!(cls(*m_cursor) & DIGIT)) error(2, start, int(m_cursor - start));
            while (cls(*m_cursor) & DIGIT) m_cursor++;
        }
    }
    // Integers may end in u, l or both, in either order and case, and the suffix stays in the
    // text. Floats take no suffix: "1.0f" is the constant "1.0" followed by the identifier "f".
    if (!isFloat) {
        if (*m_cursor == 'u' || *m_cursor == 'U') {
            m_cursor++;
            if (*m_cursor == 'l' || *m_cursor == 'L') m_cursor++;
        } else if (*m_cursor == 'l' || *m_cursor == 'L') {
            m_cursor++;
            if (*m_cursor == 'u' || *m_cursor == 'U') m_cursor++;
        }
    }
    t.kind = isFloat ? XL_FLOAT : XL_INT;
    t.text = string(start, unsigned(m_cursor - start));
    return t.kind;
}

// Strings keep their quotes and four escapes replaced; character constants stay as written
// and are integer constants.
int XLlex::readquoted(XLtoken& t, const char* start, char quote) {
    std::string text(1, quote);
    for (;;) {
        char c = *m_cursor;
        if (c == 0) {
            error(10);
            break;
        }
        m_cursor++;
        // A bare line break does not end a string; it is kept in the text and only counted.
        if (c == '\n') newline();
        if (c == quote) {
            text += c;
            break;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        char e = *m_cursor;
        // A backslash just before the end of the source is kept, and the next pass then meets the
        // null byte and reports the unterminated string.
        if (e == 0) {
            text += c;
            continue;
        }
        m_cursor++;
        if (e == '\n') newline();
        // The escape is consumed as a pair, so the quote in '\'' does not end the constant, but
        // both characters are kept as written.
        if (quote == '\'') {
            text += c;
            text += e;
        } else if (e == '"' || e == '\\') {
            text += e;
        } else if (e == 'n') {
            text += '\n';
        } else if (e == 't') {
            text += '\t';
        } else {
            // An escape outside the four, such as \q, keeps its backslash, and so does a backslash
            // before a line break.
            text += c;
            text += e;
        }
    }
    (void)start;
    t.kind = quote == '"' ? XL_STRING : XL_INT;
    t.text = string(text.data(), unsigned(text.size()));
    return t.kind;
}

int XLlex::readcomment(XLtoken& t, const char* start) {
    if (start[0] == '/' && *m_cursor == '*') {
        m_cursor++;
        for (;;) {
            char c = *m_cursor;
            if (c == 0) {
                error(9);
                break;
            }
            m_cursor++;
            if (c == '\n')
                newline();
            else if (c == '*' && *m_cursor == '/') {
                m_cursor++;
                break;
            }
        }
    } else if (start[0] == '/') {
        while (*m_cursor && *m_cursor != '\n') m_cursor++;
        if (*m_cursor == '\n') {
            m_cursor++;
            newline();
        }
    } else {
        // "#": to the end of the line, a backslash continuing it; it stops before a comment
        // opener that no backslash precedes.
        for (;;) {
            char c = *m_cursor;
            if (c == 0) break;
            if (c == '/' && (m_cursor[1] == '/' || m_cursor[1] == '*') && m_cursor[-1] != '\\')
                break;
            m_cursor++;
            if (c == '\n') {
                newline();
                // The cursor is now past the line break, so [-2] is the character before it. That
                // is at worst the opening "#", never something before the token.
                if (m_cursor[-2] != '\\') break;
            }
        }
    }
    t.kind = XL_COMMENT;
    t.text = string(start, unsigned(m_cursor - start));
    return t.kind;
}

// ---- the parser's front ---------------------------------------------------------------------

xlex::xlex() : scope(nullptr), definedepth(0), returns(0), defining(nullptr), includes(0), failed(0), last(XL_EOI) {}

int xlex::gettok(XLtoken& t) {
    // Only reading into the parser's own token moves last. Looking ahead into another token leaves
    // it alone.
    if (&t == &token) last = token.kind;
    while (XLlex::gettok(t) == XL_COMMENT) {
    }
    // The stars must touch: "a**b" gives XL_POWER, while "a* *b" gives two separate stars.
    if (t.kind == '*' && m_cursor && *m_cursor == '*') {
        m_cursor++;
        t.kind = XL_POWER;
        t.text = string("**");
    }
    return t.kind;
}

// Turns the type keyword in token into a type code and steps past it, so on success token is what
// follows the type. Keywords can share a code: int is treated as float, cli as void, channel as
// string.
int xlex::gettype() {
    int type;
    switch (token.kind) {
    case XL_KFLOAT:
    case XL_KINT:
        type = 2;
        break;
    case XL_KVOID:
    case XL_KCLI:
        type = 0;
        break;
    case XL_KIMAGE:
        type = 6;
        break;
    case XL_KSTRING:
    case XL_KCHANNEL:
        type = 3;
        break;
    case XL_KVECTOR:
        type = 5;
        break;
    default:
        // The offending token is not consumed, so the caller still sees it after the -1.
        print("%w: missing type specifier\n", &token.src);
        return -1;
    }
    gettok();
    return type;
}
