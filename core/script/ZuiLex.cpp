// The lexer's character classes and its text services: literal decoding and encoding,
// identifiers made from any text, and identifier renaming that reads literals and comments
// exactly as the lexer does, so that a rename never edits the inside of a string.
#include "ZuiLex.h"

#include "ZuiSys.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

namespace {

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

inline unsigned char cls(char c) {
    return ZuiLex::map[static_cast<unsigned char>(c)];
}
inline bool isIdChar(char c) {
    return cls(c) & (ZuiLex::Letter | ZuiLex::Digit);
}

// Names hold 32-bit lengths; a result that does not fit is refused.
bool intern(const std::string& s, ZuiName& out, const char* what) {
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
    static const std::vector<const char*> words = [] {
        static const char* const plugNames[] = {
            "render", "quality", "settings", "xPixelUnit", "yPixelUnit", "cacheMode",  "time",
            "enable", "rWidth",  "rHeight",  "bytes",      "active",     "mask",       "iBuf",
            "oBuf",   "rDod",    "rRoi",     "bPixel",     "cacheId",    "cacheLevel", "bData",
            "width",  "height",  "inPoint",  "outPoint",   "dod"};
        static const char* const tokenNames[] = {
#define ZU_TOKEN(id, enumerator, text) text,
#include "ZuiTokens.def"
#undef ZU_TOKEN
        };
        std::vector<const char*> w;
        for (const char* t : plugNames) w.push_back(ZuiName::getString(t).text());
        for (const char* t : tokenNames) w.push_back(ZuiName::getString(t).text());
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

const std::array<unsigned char, 256> ZuiLex::map = makeClassTable();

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
                for (int k = 1; k < 3 && i < n && (cls(s[i]) & OctDigit); k++)
                    v = v * 8 + unsigned(s[i++] - '0');
                if (v > 255) ZuiSys::error("%LEcharacter value is out of range\n", &literal.src);
                r.push_back(char(v & 0xff));
            } else if (e == 'x' && i < n && (cls(s[i]) & HexDigit)) {
                unsigned v = 0;
                for (int k = 0; k < 2 && i < n && (cls(s[i]) & HexDigit); k++) {
                    char h = s[i++];
                    v = v * 16 + unsigned(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                }
                r.push_back(char(v));
            } else {
                ZuiSys::error("%LWunrecognized character escape sequence\n", &literal.src);
                r.push_back(c);
                r.push_back(e);
            }
            break;
        }
    }
    if (n == 0 || r.size() == n || !intern(r, out, "processString")) out = literal.name;
}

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
            r.push_back('\\');
            r.push_back('x');
            r.push_back(hex[c >> 4]);
            r.push_back(hex[c & 15]);
        }
    }
    ZuiName out;
    return intern(r, out, "unprocessString") ? out : ZuiName::nullName;
}

ZuiName ZuiLex::idString(const ZuiName& text) {
    if (text.isNull()) return text;
    const char* s = text.text();
    size_t b = 0, e = text.length();
    while (b < e && (cls(s[b]) & (Blank | LineEnd))) b++;
    while (e - b > 1 && (cls(s[e - 1]) & (Blank | LineEnd))) e--;
    if (b == e) return ZuiName::nullName;

    std::string r;
    r.reserve(e - b + 1);
    if (cls(s[b]) & Digit) r.push_back('N');
    for (size_t i = b; i < e; i++) r.push_back(isIdChar(s[i]) ? s[i] : '_');
    ZuiName id;
    if (!intern(r, id, "idString")) return ZuiName::nullName;
    if (!isReserved(id)) return id;
    // Changed once, without a further check.
    if ((cls(r[0]) & Letter) && r[0] != '_') {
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
    while (n - i >= len) {
        char c = s[i];
        if (mode == Code && (c == '"' || c == '\'')) {
            size_t j = i + 1;
            while (j < n && s[j] != c) j += s[j] == '\\' ? 2 : 1;
            j = std::min(j + 1, n);
            r.append(s + i, j - i);
            i = j;
            continue;
        }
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
            r.append("*/");
            i += 2;
            continue;
        }
        if ((mode == SlashLine || mode == HashLine) && c == '\n') mode = Code;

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
