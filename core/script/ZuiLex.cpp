// The lexer's character classes and its text services: literal decoding and encoding,
// identifiers made from any text, and identifier renaming that reads literals and comments
// exactly as the lexer does, so that a rename never edits the inside of a string.
#include "ZuiLex.h"

#include "ZuiLock.h"
#include "ZuiMemPool.h"
#include "ZuiScope.h"
#include "ZuiSys.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Classes overlap: '7' is Digit, HexDigit and OctDigit, and 'b' is Letter and HexDigit, so callers
// test bits, not equality. The carriage return is Blank, so a line ending in CR LF counts once, at
// the line feed. The zero byte and bytes from 0x7f up get no class, which is what stops the
// scanning loops at the end of the text.
constexpr unsigned char classOf(unsigned c) {
    unsigned char m = 0;
    if (c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == 26 || c == ' ') m |= ZuiLex::Blank;
    if (c == '\n') m |= ZuiLex::LineEnd;
    bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    if (upper || lower || c == '_') m |= ZuiLex::Letter;
    if (digit) m |= ZuiLex::Digit;
    if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) m |= ZuiLex::HexDigit;
    if (c >= '0' && c <= '7') m |= ZuiLex::OctDigit;
    if (c > ' ' && c < 0x7f && !(upper || lower || digit || c == '_')) m |= ZuiLex::Punct;
    return m;
}

constexpr std::array<unsigned char, 256> makeClassTable() {
    std::array<unsigned char, 256> m{};
    for (unsigned c = 0; c < 256; c++) m[c] = classOf(c);
    return m;
}

// Plain char may be signed; without the cast a byte such as 0xE9 would index before the table.
inline unsigned char cls(char c) {
    return ZuiLex::map[static_cast<unsigned char>(c)];
}
inline bool isIdChar(char c) {
    return cls(c) & (ZuiLex::Letter | ZuiLex::Digit);
}

// Names hold 32-bit lengths; a result that does not fit is refused.
bool intern(const std::string& s, ZuiName& out, const char* what) {
    // A refused result leaves out untouched, so each caller picks its own fallback.
    if (s.size() > UINT_MAX) {
        ZuiSys::error("%X%s: result too long for a name\n", what);
        return false;
    }
    out = ZuiName::getString(s.data(), unsigned(s.size()));
    return true;
}

// The reserved words of idString: the plug names of image operators and of the image plug,
// then every token name; sorted by handle for a binary search.
const std::vector<const char*>& reservedWords() {
    // Built once, on first use, and not changed afterwards.
    static const std::vector<const char*> words = [] {
        static const char* const plugNames[] = {
            "render", "quality", "settings", "xPixelUnit", "yPixelUnit", "cacheMode",  "time",
            "enable", "rWidth",  "rHeight",  "bytes",      "active",     "mask",       "iBuf",
            "oBuf",   "rDod",    "rRoi",     "bPixel",     "cacheId",    "cacheLevel", "bData",
            "width",  "height",  "inPoint",  "outPoint",   "dod"};
        static const char* const tokenNames[] = {
#define ZU_TOKEN(id, enumerator, text, attributes, precedence, compound, uop) text,
#include "ZuiTokens.def"
#undef ZU_TOKEN
        };
        std::vector<const char*> w;
        // The temporary name dies at once and only its text pointer is kept. The search therefore
        // depends on ZuiName giving equal texts the same, lasting pointer.
        for (const char* t : plugNames) w.push_back(ZuiName::getString(t).text());
        for (const char* t : tokenNames) w.push_back(ZuiName::getString(t).text());
        // std::less gives a total order even for pointers into unrelated blocks, which the
        // built-in < does not promise. The search in isReserved has to use the same order.
        std::sort(w.begin(), w.end(), std::less<const char*>());
        return w;
    }();
    return words;
}

bool isReserved(const ZuiName& n) {
    const std::vector<const char*>& w = reservedWords();
    return std::binary_search(w.begin(), w.end(), n.text(), std::less<const char*>());
}

} // namespace

// The initializer is a constant expression, so the table is ready before any constructor of a
// static object runs.
const std::array<unsigned char, 256> ZuiLex::map = makeClassTable();

// Decodes up to the first unescaped quote of the opening kind; whatever follows that quote is
// dropped. Faults are reported at the literal's own position and decoding goes on, so out gets a
// value in every case.
void ZuiLex::processString(ZuiName& out, const ZuiToken& literal) {
    const char* s = literal.name.text();
    const size_t n = literal.name.length();
    size_t i = 0;
    // Without an opening quote the whole text is decoded.
    const bool quoted = n > 0 && (s[0] == '"' || s[0] == '\'');
    const char quote = quoted ? s[i++] : 0;

    std::string r;
    r.reserve(n);
    while (i < n && !(quoted && s[i] == quote)) {
        char c = s[i++];
        if (c != '\\') {
            r.push_back(c);
            continue;
        }
        if (i == n) { // a lone backslash at the end of the text
            ZuiSys::error("%LWunrecognized character escape sequence\n", &literal.src);
            r.push_back(c);
            break;
        }
        char e = s[i++];
        switch (e) {
        case 'a':
            r.push_back('\a');
            break;
        case 'b':
            r.push_back('\b');
            break;
        case 'f':
            r.push_back('\f');
            break;
        case 'n':
            r.push_back('\n');
            break;
        case 'r':
            r.push_back('\r');
            break;
        case 't':
            r.push_back('\t');
            break;
        case 'v':
            r.push_back('\v');
            break;
        case '"':
        case '\'':
        case '?':
        case '\\':
            r.push_back(e);
            break;
        default:
            if (cls(e) & OctDigit) {
                unsigned v = unsigned(e - '0');
                // At most three octal digits count: "\101" gives 65, and in "\1012" the 2 is an
                // ordinary character. Three digits can reach 511, hence the range check; the low
                // eight bits are kept after the error.
                for (int k = 1; k < 3 && i < n && (cls(s[i]) & OctDigit); k++)
                    v = v * 8 + unsigned(s[i++] - '0');
                if (v > 255) ZuiSys::error("%LEcharacter value is out of range\n", &literal.src);
                r.push_back(char(v & 0xff));
            } else if (e == 'x' && i < n && (cls(s[i]) & HexDigit)) {
                unsigned v = 0;
                // Two hex digits at most, so the value fits a byte: "\x4A" gives 4 * 16 + 10 = 74.
                // Setting bit 0x20 folds 'A' to 'a' before the subtraction.
                for (int k = 0; k < 2 && i < n && (cls(s[i]) & HexDigit); k++) {
                    char h = s[i++];
                    v = v * 16 + unsigned(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                }
                r.push_back(char(v));
            } else {
                ZuiSys::error("%LWunrecognized character escape sequence\n", &literal.src);
                // An unknown escape keeps its backslash: "\q" stays two characters.
                r.push_back(c);
                r.push_back(e);
            }
            break;
        }
    }
    // Quotes and decoded escapes each make the result shorter, so equal length means that nothing
    // changed and the existing name can be reused. The literal's own text is also the fallback
    // when the result is refused.
    if (n == 0 || r.size() == n || !intern(r, out, "processString")) out = literal.name;
}

// The reverse of processString, except that no surrounding quotes are added and a single quote
// stays bare, so the result suits a double-quoted literal. Empty text comes back as it is; a
// result too long for a name gives the null name.
ZuiName ZuiLex::unprocessString(const ZuiName& text) {
    static const char hex[] = "0123456789abcdef";
    const char* s = text.text();
    const size_t n = text.length();
    if (n == 0) return text;
    std::string r;
    r.reserve(n + n / 4 + 8);
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char esc = 0;
        switch (c) {
        case '\a':
            esc = 'a';
            break;
        case '\b':
            esc = 'b';
            break;
        case '\f':
            esc = 'f';
            break;
        case '\n':
            esc = 'n';
            break;
        case '\r':
            esc = 'r';
            break;
        case '\t':
            esc = 't';
            break;
        case '\v':
            esc = 'v';
            break;
        case '"':
        case '\\':
            esc = char(c);
            break;
        default:
            break;
        }
        if (esc) {
            r.push_back('\\');
            r.push_back(esc);
        } else if (c >= 0x20 && c < 0x7f) { // printable in the C locale
            r.push_back(char(c));
        } else {
            // Both digits are written even for small values, so 0x01 becomes "\x01". As
            // processString reads two at most, a hex digit that follows in the text is not drawn
            // into the escape.
            r.push_back('\\');
            r.push_back('x');
            r.push_back(hex[c >> 4]);
            r.push_back(hex[c & 15]);
        }
    }
    ZuiName out;
    return intern(r, out, "unprocessString") ? out : ZuiName::nullName;
}

// Trims blanks and line feeds at both ends, turns every other character that cannot stand in an
// identifier into '_', then steers clear of reserved words and global type names. Text that is
// empty or all blank gives the null name.
ZuiName ZuiLex::idString(const ZuiName& text) {
    if (text.isNull()) return text;
    const char* s = text.text();
    size_t b = 0, e = text.length();
    while (b < e && (cls(s[b]) & (Blank | LineEnd))) b++;
    while (e - b > 1 && (cls(s[e - 1]) & (Blank | LineEnd))) e--;
    if (b == e) return ZuiName::nullName;

    std::string r;
    r.reserve(e - b + 1);
    // An identifier cannot start with a digit: "3d view" becomes "N3d_view".
    if (cls(s[b]) & Digit) r.push_back('N');
    for (size_t i = b; i < e; i++) r.push_back(isIdChar(s[i]) ? s[i] : '_');
    ZuiName id;
    if (!intern(r, id, "idString")) return ZuiName::nullName;
    if (!isReserved(id) && !ZuiScope::getGlobal()->findType(id)) return id;
    // Changed once, without a further check.
    if ((cls(r[0]) & Letter) && r[0] != '_') {
        // A clash is resolved by the first letter's case, "width" to "Width"; a name that starts
        // with an underscore is wrapped instead, "_x" to "__x_".
        if (r[0] >= 'a' && r[0] <= 'z') r[0] = char(r[0] - 'a' + 'A');
    } else {
        r = "_" + r + "_";
    }
    return intern(r, id, "idString") ? id : ZuiName::nullName;
}

// The text is read as the lexer reads it: a double- or single-quoted literal runs to the
// next quote of its kind that no backslash escapes and is copied untouched; outside
// literals a backslash and the character after it are one token; in comments ("/*...*/",
// "//" and "#" lines) quotes open nothing. Identifiers are replaced outside literals.
ZuiName ZuiLex::idSubstitute(const ZuiName& text, const ZuiName& oldId, const ZuiName& newId) {
    const size_t n = text.length(), len = oldId.length();
    if (n == 0 || len == 0 || newId.isNull() || n < len) return text;
    const char* s = text.text();
    const char* old = oldId.text();
    enum { Code, Block, SlashLine, HashLine } mode = Code;

    std::string r;
    r.reserve(n + 16);
    size_t i = 0;
    // No step moves i past n, so the unsigned difference cannot wrap. Once fewer than len
    // characters are left no match is possible, and the loop can stop in any mode.
    while (n - i >= len) {
        char c = s[i];
        if (mode == Code && (c == '"' || c == '\'')) {
            size_t j = i + 1;
            while (j < n && s[j] != c) j += s[j] == '\\' ? 2 : 1;
            // An unclosed literal, or one that ends in a backslash, can carry j past the end; the
            // clamp keeps the copy inside the text.
            j = std::min(j + 1, n);
            r.append(s + i, j - i);
            i = j;
            continue;
        }
        // In a "#" line this also carries an escaped line feed along, so the comment continues on
        // the next line as it does in readToken. In the other two kinds of comment a backslash has
        // no meaning.
        if (c == '\\' && mode != Block && mode != SlashLine) {
            size_t j = std::min(i + 2, n);
            r.append(s + i, j - i);
            i = j;
            continue;
        }
        char next = i + 1 < n ? s[i + 1] : 0;
        if (mode == Code && (c == '#' || (c == '/' && (next == '/' || next == '*')))) {
            mode = c == '#' ? HashLine : next == '/' ? SlashLine : Block;
            size_t j = c == '#' ? i + 1 : i + 2;
            r.append(s + i, j - i);
            i = j;
            continue;
        }
        if (mode == Block && c == '*' && next == '/') {
            mode = Code;
            // Taken as a pair, so that the slash cannot begin a new comment with the character
            // after it.
            r.append("*/");
            i += 2;
            continue;
        }
        if ((mode == SlashLine || mode == HashLine) && c == '\n') mode = Code;

        // Only whole identifiers match: with "a" as the old name, "a+ab" changes in its first
        // character alone. Comments are searched too, since the mode is not tested here.
        if (s[i] == old[0] && (i == 0 || !isIdChar(s[i - 1])) &&
            std::equal(old, old + len, s + i) && (i + len == n || !isIdChar(s[i + len]))) {
            r.append(newId.text(), newId.length());
            i += len;
            continue;
        }
        r.push_back(c);
        i++;
    }
    r.append(s + i, n - i);
    ZuiName out;
    return intern(r, out, "idSubstitute") ? out : text;
}

// ---------------------------------------------------------------------------------------
// The lexer.
//
// One pass over the text, without copying it: a switch on the first character, operators
// matched against the token table's own names (longest first), keywords by direct
// comparison with the names of their tokens. Only identifiers, literals, comments, numbers
// and unknown characters are interned; every other token shares its table name.

namespace {

// The live lexers, newest first. Messages may be located from other threads, so the list
// is walked and changed under a lock; the lexers themselves belong to one thread.
ZuiLex* liveLexers;
ZuiLockWord liveLock;

// The operators read from text, by their token names. "<-" is never formed from text: a<-1
// is a comparison with minus one. Dots, slashes and quotes have cases of their own.
constexpr ZuiId operatorIds[] = {
    ZuiToken::Not,
    ZuiToken::Dollar,
    ZuiToken::Percent,
    ZuiToken::Amp,
    ZuiToken::OpenBlock,
    ZuiToken::LParen,
    ZuiToken::RParen,
    ZuiToken::Star,
    ZuiToken::Plus,
    ZuiToken::Comma,
    ZuiToken::Minus,
    ZuiToken::Slash,
    ZuiToken::Decr,
    ZuiToken::Arrow,
    ZuiToken::AndAnd,
    ZuiToken::OrOr,
    ZuiToken::LessEq,
    ZuiToken::EqEq,
    ZuiToken::NotEq,
    ZuiToken::GreaterEq,
    ZuiToken::ShiftRight,
    ZuiToken::ShiftLeft,
    ZuiToken::Colon,
    ZuiToken::Semicolon,
    ZuiToken::Less,
    ZuiToken::Assign,
    ZuiToken::Greater,
    ZuiToken::Question,
    ZuiToken::At,
    ZuiToken::Incr,
    ZuiToken::LBracket,
    ZuiToken::RBracket,
    ZuiToken::Caret,
    ZuiToken::Backquote,
    ZuiToken::ArrowStar,
    ZuiToken::ColonColon,
    ZuiToken::CloseBlock,
    ZuiToken::PlusAssign,
    ZuiToken::MinusAssign,
    ZuiToken::StarAssign,
    ZuiToken::SlashAssign,
    ZuiToken::PercentAssign,
    ZuiToken::AmpAssign,
    ZuiToken::BarAssign,
    ZuiToken::CaretAssign,
    ZuiToken::ShiftLeftAssign,
    ZuiToken::ShiftRightAssign,
    ZuiToken::LBrace,
    ZuiToken::Bar,
    ZuiToken::RBrace,
    ZuiToken::Tilde,
    ZuiToken::AtAt,
    ZuiToken::Ellipsis,
    ZuiToken::CntEllipsis,
    ZuiToken::DotStar,
    ZuiToken::Dot,
};

// The words read as keywords; the other names of the token table are identifiers.
constexpr ZuiId keywordIds[] = {
    ZuiToken::Alignof,  ZuiToken::Break,   ZuiToken::Case,     ZuiToken::Char,   ZuiToken::Const,
    ZuiToken::Continue, ZuiToken::Curve,   ZuiToken::Default,  ZuiToken::Define, ZuiToken::Do,
    ZuiToken::Double,   ZuiToken::Else,    ZuiToken::Enum,     ZuiToken::Extern, ZuiToken::Float,
    ZuiToken::For,      ZuiToken::Foreach, ZuiToken::Goto,     ZuiToken::If,     ZuiToken::Implicit,
    ZuiToken::Include,  ZuiToken::Inline,  ZuiToken::Int,      ZuiToken::Long,   ZuiToken::Register,
    ZuiToken::Return,   ZuiToken::Short,   ZuiToken::Signed,   ZuiToken::Sizeof, ZuiToken::Static,
    ZuiToken::Struct,   ZuiToken::Switch,  ZuiToken::Typedef,  ZuiToken::Typeof, ZuiToken::Union,
    ZuiToken::Unsigned, ZuiToken::Void,    ZuiToken::Volatile, ZuiToken::While,
};

// Candidates by first character: operators longest first, keywords in any order.
struct Candidates {
    std::vector<ZuiId> operators[256];
    std::vector<ZuiId> keywords[256];
    // Buckets are indexed by the first byte of the token name, so a character that starts no
    // operator finds an empty list and readToken ends at Unknown.
    Candidates() {
        for (ZuiId id : operatorIds) {
            const ZuiName& n = ZuiToken::getTokenName(id);
            operators[static_cast<unsigned char>(n.text()[0])].push_back(id);
        }
        for (std::vector<ZuiId>& v : operators)
            std::stable_sort(v.begin(), v.end(), [](ZuiId a, ZuiId b) {
                // readToken takes the first operator that matches, so a longer name has to come
                // before its own prefixes: with ">", ">>" and ">>=" in one bucket, ">>=" is tried
                // first.
                return ZuiToken::getTokenName(a).length() > ZuiToken::getTokenName(b).length();
            });
        for (ZuiId id : keywordIds) {
            const ZuiName& n = ZuiToken::getTokenName(id);
            keywords[static_cast<unsigned char>(n.text()[0])].push_back(id);
        }
    }
};

const Candidates& candidates() {
    // Built at the first word or operator read and not during static initialization, so the token
    // names are needed no earlier than that.
    static const Candidates c;
    return c;
}

// Located messages find the lexer of a position, count there and print its line.
void* findLexerHook(const void* src) {
    // The lexer found here is what the two hooks below receive as their untyped lexer argument;
    // their casts depend on it being a ZuiLex pointer.
    return ZuiLex::find(static_cast<const ZuiSrc*>(src)->file);
}

// Kinds other than 'E', 'X' and 'W' are not counted.
void countInLexerHook(void* lexer, char kind) {
    ZuiLex* l = static_cast<ZuiLex*>(lexer);
    if (kind == 'E' || kind == 'X')
        l->incError(1);
    else if (kind == 'W')
        l->incWarning(1);
}

void errorLineHook(void* lexer, const void* src, FILE* f) {
    static_cast<ZuiLex*>(lexer)->errorLine(*static_cast<const ZuiSrc*>(src), f);
}

// The one static object of this type installs the hooks from its constructor, so no explicit
// set-up call is needed.
struct Registrar {
    Registrar() {
        ZuiMessageHooks& h = ZuiSys::messageHooks();
        h.findLexer = findLexerHook;
        h.countInLexer = countInLexerHook;
        h.errorLine = errorLineHook;
    }
} registrar;

} // namespace

// A new lexer has no source and stands at EndOfInput, which getToken repeats until setSource is
// called. It joins the live list at once, but find passes over it while m_source is null.
ZuiLex::ZuiLex()
    : m_token(ZuiToken::EndOfInput, ZuiSrc(), ZuiToken::getTokenName(ZuiToken::EndOfInput)),
      m_cursor(nullptr), m_source(nullptr), m_end(nullptr), m_buffer(nullptr), m_lineStart(nullptr),
      m_line(1), m_nErrors(0), m_nWarnings(0), m_nextLexer(nullptr), m_includer(nullptr),
      m_included(nullptr), m_finished(nullptr), m_nextFinished(nullptr) {
    ZuiLockGuard guard(liveLock);
    m_nextLexer = liveLexers;
    liveLexers = this;
}

ZuiLex::~ZuiLex() {
    {
        ZuiLockGuard guard(liveLock);
        // Walking the links themselves, rather than the lexers, lets the head of the list and an
        // inner entry be removed in the same way. This comes before unload, so that find can no
        // longer return this lexer while its text is being freed.
        for (ZuiLex** p = &liveLexers; *p; p = &(*p)->m_nextLexer) {
            if (*p == this) {
                *p = m_nextLexer;
                break;
            }
        }
    }
    unload();
}

// Drops the open include, the finished ones and the loaded text, and zeroes the counts. The source
// pointers are not reset here, so a caller that goes on using the lexer must set them anew, as
// both setSource functions do.
void ZuiLex::unload() {
    delete m_included;
    m_included = nullptr;
    while (ZuiLex* f = m_finished) {
        m_finished = f->m_nextFinished;
        delete f;
    }
    // Set only when the text was loaded from a file; text given as a name is not owned and not
    // freed.
    if (m_buffer) ZuiMemPool::t_free(m_buffer);
    m_buffer = nullptr;
    m_nErrors.store(0, std::memory_order_relaxed);
    m_nWarnings.store(0, std::memory_order_relaxed);
}

// Reads the name's text in place and keeps no ZuiName for it, so that text must stay valid as long
// as the lexer uses it. A zero byte inside the text ends it.
void ZuiLex::setSource(const ZuiName& text, const ZuiName& name) {
    unload();
    m_source = m_cursor = m_lineStart = text.text();
    m_end = m_source + strlen(m_source);
    m_line = 1;
    m_lineStarts.assign(1, 0);
    m_sourceName = name;
    // The token must not stay EndOfInput, or getToken would return at once without reading the new
    // source.
    m_token =
        ZuiToken(ZuiToken::Invalid, ZuiSrc(name, 0, 0), ZuiToken::getTokenName(ZuiToken::Invalid));
}

// Returns 0 on success and -1 on failure. After a failure the cursor stays null, so getToken
// reports EndOfInput instead of reading; a null or empty file name fails without a message.
int ZuiLex::setSource(const char* fileName) {
    unload();
    m_cursor = m_source = m_end = m_lineStart = nullptr;
    m_lineStarts.assign(1, 0);
    m_line = 1;
    ZuiName name = fileName ? ZuiName::getString(fileName) : ZuiName::nullName;
    m_sourceName = name;
    m_token =
        ZuiToken(ZuiToken::Invalid, ZuiSrc(name, 0, 0), ZuiToken::getTokenName(ZuiToken::Invalid));
    if (!fileName || !*fileName) return -1;
    size_t size = 0;
    char* text = ZuiSys::load(fileName, &size);
    // Positions hold 32-bit lines and columns: a larger text is refused.
    if (text && size >= UINT_MAX) {
        ZuiMemPool::t_free(text);
        text = nullptr;
    }
    if (!text) {
        ZuiSys::error("%Eunable to load %s\n", fileName);
        // The message carries no position through which the hooks could find a lexer, so the error
        // is counted by hand.
        incError(1);
        return -1;
    }
    // A script file that holds nothing, or a NUL byte (which would end its text there
    // unseen), is refused; an included file may be empty.
    const char* nul = static_cast<const char*>(std::memchr(text, 0, size));
    if ((size == 0 && !m_includer) || nul) {
        if (nul)
            ZuiSys::error("%E%s: script contains a NUL byte at line %d\n", fileName,
                          int(std::count(static_cast<const char*>(text), nul, '\n')) + 1);
        else
            ZuiSys::error("%E%s: empty script\n", fileName);
        ZuiMemPool::t_free(text);
        incError(1);
        return -1;
    }
    m_buffer = text;
    m_source = m_cursor = m_lineStart = text;
    // No zero byte lies within size, so this is the full length. The terminator behind the text is
    // required: readToken has no other end test.
    m_end = text + strlen(text);
    return 0;
}

ZuiLex* ZuiLex::find(const ZuiName& name) {
    // A lexer answers for its own source: a position in an includer's text still finds
    // the includer while one of its includes is open.
    ZuiLockGuard guard(liveLock);
    for (ZuiLex* l = liveLexers; l; l = l->m_nextLexer)
        if (l->m_sourceName == name && l->m_source) return l;
    return nullptr;
}

// Adds to this lexer and to every includer above it, so the outermost one holds the total for the
// whole tree. Relaxed order is enough, as the counters guard no other data and only have to
// survive additions from several threads.
void ZuiLex::incError(unsigned n) {
    if (n == 0) return;
    for (ZuiLex* l = this; l; l = l->m_includer)
        l->m_nErrors.fetch_add(n, std::memory_order_relaxed);
}

void ZuiLex::incWarning(unsigned n) {
    if (n == 0) return;
    for (ZuiLex* l = this; l; l = l->m_includer)
        l->m_nWarnings.fetch_add(n, std::memory_order_relaxed);
}

// Handed down to the innermost open lexer, whose text the include interrupts. The tokens of the
// new file come from the next getToken on.
void ZuiLex::include(const char* fileName) {
    if (m_included) {
        m_included->include(fileName);
        return;
    }
    ZuiLex* l = new ZuiLex;
    // Has to be set before setSource, which accepts an empty file only for an included lexer and
    // passes its errors up through this link.
    l->m_includer = this;
    // The result can be ignored: a lexer that failed to load yields EndOfInput at once, and the
    // includer turns that into EndOfInclude.
    l->setSource(fileName);
    m_included = l;
}

int ZuiLex::getToken(ZuiToken& out) {
    getToken();
    out = m_token;
    return 0;
}

// With an include open, the token comes from the inner lexer and is copied up level by level, so
// m_token of the outermost lexer is the current one. The inner EndOfInput is not passed on; it
// closes the include and becomes EndOfInclude.
int ZuiLex::getToken() {
    if (m_included) {
        m_included->getToken();
        m_token = m_included->m_token;
        if (m_token.id != ZuiToken::EndOfInput) return 0;
        // The included file has ended; its lexer stays alive for the messages that point
        // into it.
        m_included->m_nextFinished = m_finished;
        m_finished = m_included;
        m_included = nullptr;
        // Located where this lexer will resume, not at the end of the included file.
        m_token = ZuiToken(ZuiToken::EndOfInclude, m_cursor ? positionOf(m_cursor) : ZuiSrc(),
                           ZuiToken::getTokenName(ZuiToken::EndOfInclude));
        if (!m_cursor) m_token.src.file = m_sourceName;
        return 0;
    }
    if (!m_cursor) {
        m_token.id = ZuiToken::EndOfInput;
        m_token.name = ZuiToken::getTokenName(ZuiToken::EndOfInput);
        return 0;
    }
    // The end is sticky: further calls repeat it and do not read past the terminator.
    if (m_token.id == ZuiToken::EndOfInput) return 0;
    readToken();
    return 0;
}

void ZuiLex::newLine(const char* p) {
    m_line++;
    m_lineStart = p + 1;
    // Lines read again after a push-back are known already.
    if (m_line > m_lineStarts.size()) m_lineStarts.push_back(unsigned(m_lineStart - m_source));
}

// Valid only for a place on the current line, as it uses m_line and m_lineStart. Columns start at
// 1 and count bytes, a tab being one.
ZuiSrc ZuiLex::positionOf(const char* p) const {
    return ZuiSrc(m_sourceName, m_line, unsigned(p - m_lineStart) + 1);
}

// Moves the cursor past the token but leaves m_token.src alone; readToken has set it beforehand.
void ZuiLex::setToken(ZuiId id, const char* start, const char* end, bool ownText) {
    m_token.id = id;
    m_token.name =
        ownText ? ZuiName::getString(start, unsigned(end - start)) : ZuiToken::getTokenName(id);
    m_cursor = end;
}

void ZuiLex::readToken() {
    const char* p = m_cursor;
    for (;;) {
        unsigned char k = cls(*p);
        if (k & Blank) {
            p++;
        } else if (k & LineEnd) {
            newLine(p);
            p++;
        } else {
            break;
        }
    }
    const char* start = p;
    // Taken before the body is scanned, since a comment or literal that spans lines moves m_line
    // on.
    m_token.src = positionOf(start);
    const char c = *p++;
    switch (c) {
    case '\0':
        setToken(ZuiToken::EndOfInput, start, start, false);
        return;
    case '#':
        // The rest of the line; a backslash takes the next character into it, a line feed
        // included, so the line goes on on the next one.
        while (*p && *p != '\n') {
            // The test of p[1] keeps a backslash right before the terminator from carrying p past
            // it.
            if (*p == '\\' && p[1]) {
                if (p[1] == '\n') newLine(p + 1);
                p += 2;
            } else {
                p++;
            }
        }
        setToken(ZuiToken::Comment, start, p, true);
        return;
    case '\\':
        if (*p) {
            if (*p == '\n') newLine(p);
            p++;
        }
        setToken(ZuiToken::Comment, start, p, true);
        return;
    case '/':
        if (*p == '*') {
            p++;
            while (*p && !(*p == '*' && p[1] == '/')) {
                if (*p == '\n') newLine(p);
                p++;
            }
            if (*p) {
                p += 2;
            } else {
                ZuiSrc at = m_token.src;
                ZuiSys::error("%LEcomment unclosed at end of file\n", &at);
            }
            setToken(ZuiToken::Comment, start, p, true);
            return;
        }
        if (*p == '/') {
            while (*p && *p != '\n') p++;
            setToken(ZuiToken::Comment, start, p, true);
            return;
        }
        break;
    case '.':
        if (cls(*p) & Digit) {
            readNumber(start);
            return;
        }
        break;
    case '"':
    case '\'': {
        // A literal may span lines. A backslash protects the next character, so an escaped quote
        // does not close it. The token keeps its quotes and escapes as written; processString
        // decodes them.
        while (*p && *p != c) {
            if (*p == '\\' && p[1]) {
                if (p[1] == '\n') newLine(p + 1);
                p += 2;
                continue;
            }
            if (*p == '\n') newLine(p);
            p++;
        }
        if (*p) {
            p++;
        } else {
            ZuiSrc at = m_token.src;
            ZuiSys::error("%LEmissing closing quote\n", &at);
        }
        setToken(c == '"' ? ZuiToken::StringConst : ZuiToken::CharConst, start, p, true);
        return;
    }
    default:
        break;
    }

    unsigned char k = cls(c);
    if (k & Letter) {
        while (cls(*p) & (Letter | Digit)) p++;
        const size_t n = size_t(p - start);
        // Length and bytes must both agree, so a word that merely begins with a keyword remains an
        // identifier.
        for (ZuiId id : candidates().keywords[static_cast<unsigned char>(c)]) {
            const ZuiName& kw = ZuiToken::getTokenName(id);
            if (kw.length() == n && memcmp(kw.text(), start, n) == 0) {
                setToken(id, start, p, false);
                return;
            }
        }
        setToken(ZuiToken::Identifier, start, p, true);
        return;
    }
    if (k & Digit) {
        readNumber(start);
        return;
    }
    for (ZuiId id : candidates().operators[static_cast<unsigned char>(c)]) {
        const ZuiName& op = ZuiToken::getTokenName(id);
        const size_t n = op.length();
        // The text ends at a zero byte, which no operator holds, so the comparison stops
        // there at the latest.
        if (strncmp(op.text(), start, n) == 0) {
            setToken(id, start, start + n, false);
            return;
        }
    }
    // Exactly one byte is taken, so reading always moves on.
    setToken(ZuiToken::Unknown, start, p, true);
}

// Expects a digit, or a dot followed by a digit. No sign is read; a minus is a token of its own. A
// malformed number is reported but still returned as a constant.
void ZuiLex::readNumber(const char* start) {
    const char* p = start;
    bool isFloat = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        const char* digits = p;
        while (cls(*p) & HexDigit) p++;
        if (p == digits) {
            ZuiSrc at = m_token.src;
            ZuiSys::error("%LEinvalid hex constant\n", &at);
        }
    } else {
        // Only remembered at first, because a leading zero does not yet mean octal: "09.5" is a
        // valid floating constant, while "09" is an error.
        const char* badOctal = nullptr;
        if (*p == '.') {
            isFloat = true;
        } else {
            const bool octal = *p == '0';
            while (cls(*p) & Digit) {
                if (octal && !badOctal && !(cls(*p) & OctDigit)) badOctal = p;
                p++;
            }
        }
        if (*p == '.') {
            isFloat = true;
            p++;
            while (cls(*p) & Digit) p++;
        }
        if (*p == 'e' || *p == 'E') {
            isFloat = true;
            p++;
            if (*p == '+' || *p == '-') p++;
            if (!(cls(*p) & Digit)) {
                ZuiSrc at = m_token.src;
                ZuiSys::error("%LEinvalid floating constant\n", &at);
            }
            while (cls(*p) & Digit) p++;
        }
        if (isFloat) {
            // The suffix is looked for only once a dot or an exponent has been seen, so "1f" reads
            // as the integer 1 followed by the identifier f.
            if (*p == 'f' || *p == 'F' || *p == 'l' || *p == 'L') p++;
            setToken(ZuiToken::FloatConst, start, p, true);
            return;
        }
        if (badOctal) {
            ZuiSrc at = m_token.src;
            // Points at the digit and not at the number: in "0790" the 9 lies two characters in,
            // so the column grows by 2.
            at.column += unsigned(badOctal - start);
            ZuiSys::error("%LEinvalid octal digit\n", &at);
        }
    }
    // One u and one l at most, in either order and case.
    if (*p == 'u' || *p == 'U') {
        p++;
        if (*p == 'l' || *p == 'L') p++;
    } else if (*p == 'l' || *p == 'L') {
        p++;
        if (*p == 'u' || *p == 'U') p++;
    }
    setToken(ZuiToken::IntConst, start, p, true);
}

// Goes back to the given position and reads the token there at once, so it is m_token on return
// and getToken gives the one after it. The position should be the start of a token: offsetOf
// checks only that it lies on its line.
void ZuiLex::pushBack(const ZuiSrc& position) {
    if (m_included) {
        m_included->pushBack(position);
        m_token = m_included->m_token;
        return;
    }
    if (m_cursor && position.line != 0 && position.column != 0 && position.file == m_sourceName) {
        long offset = offsetOf(position);
        if (offset >= 0) {
            m_cursor = m_source + offset;
            // Line number and line start must go back together with the cursor, or the columns of
            // the tokens read again would be wrong.
            m_line = position.line;
            m_lineStart = m_source + m_lineStarts[position.line - 1];
            m_token.id = ZuiToken::Invalid;
            readToken();
            return;
        }
    }
    if (!position.file.isNull() && position.line != 0 && position.file != m_sourceName) {
        ZuiSys::error("%LEunexpected end of file\n", &position);
        // Counted here when no live lexer answers for the other source.
        if (!find(position.file)) incError(1);
    } else {
        ZuiSys::error("%Xinvalid token pushback\n");
        incError(1);
    }
}

long ZuiLex::offsetOf(const ZuiSrc& position) const {
    if (!m_source || position.line == 0 || position.column == 0) return -1;
    if (position.line > m_lineStarts.size()) return -1;
    const size_t start = m_lineStarts[position.line - 1];
    const size_t offset = start + (position.column - 1);
    // An offset equal to the length passes, so the end of the text can be addressed.
    if (offset > getLength()) return -1;
    // The column must lie on its own line: before the start of the next one, or, on the
    // last line met so far, before any line feed.
    if (position.line < m_lineStarts.size()) {
        if (offset >= m_lineStarts[position.line]) return -1;
    } else if (memchr(m_source + start, '\n', offset - start)) {
        return -1;
    }
    return long(offset);
}

ZuiSrc ZuiLex::endOf(const ZuiToken& token) {
    ZuiSrc end = token.src;
    const char* t = token.name.text();
    const unsigned n = token.name.length();
    unsigned after = n;
    for (unsigned i = 0; i < n; i++) {
        if (t[i] == '\n') {
            end.line++;
            end.column = 1;
            after = n - i - 1;
        }
    }
    end.column += after;
    return end;
}

// Prints the source line and a caret below it, or nothing if the position is unknown to this
// lexer.
void ZuiLex::errorLine(const ZuiSrc& position, FILE* out) const {
    if (!out) return;
    long offset = offsetOf(position);
    if (offset < 0) return;
    const char* at = m_source + offset;
    const char* p = m_source + m_lineStarts[position.line - 1];
    std::string text = "  ";
    unsigned column = 0, marker = 0;
    for (; p < m_end && *p != '\n'; p++) {
        if (p == at) marker = column;
        if (*p == '\t') {
            // Tabs become spaces up to the next multiple of 8, so the caret lines up whatever the
            // terminal's tab width: at column 3 five spaces are added.
            unsigned next = (column / 8 + 1) * 8;
            text.append(next - column, ' ');
            column = next;
        } else {
            text.push_back(*p);
            column++;
        }
    }
    // Reached when the position is the line feed or the end of the text, which the loop does not
    // visit; the caret then goes just behind the last character.
    if (p <= at) marker = column;
    text.push_back('\n');
    // The 2 matches the indent put before the source line.
    text.append(marker + 2, ' ');
    text += "^\n";
    fwrite(text.data(), 1, text.size(), out);
}
