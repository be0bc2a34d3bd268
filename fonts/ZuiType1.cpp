// The Type 1 font loaders (ZuiType1.h): recognition, the segmented form, the tokenizer, the
// clear and private parts, glyph building and the AFM kerning pairs.
#include "ZuiType1.h"

#include "ZuiFile.h"
#include "ZuiMemPool.h"
#include "ZuiSys.h"
#include "ZuiType1Charstring.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// The key names, interned once.
struct Keys {
    // Keys with a slash match because Tokens keeps the '/' at the front of a name; the others are
    // plain words of the font program or of the AFM file.
    ZuiName charStrings{"/CharStrings"}, encoding{"/Encoding"}, fontMatrix{"/FontMatrix"},
        lenIV{"/lenIV"}, subrs{"/Subrs"}, standardEncoding{"StandardEncoding"}, begin{"begin"},
        dup{"dup"}, eexec{"eexec"}, put{"put"}, notdef{".notdef"}, startKern{"StartKernPairs"},
        endKern{"EndKernPairs"}, kpx{"KPX"}, kp{"KP"};
};

const Keys& keys() {
    // Built on the first call rather than at load time, so the names do not depend on the order in
    // which static objects are constructed.
    static const Keys k;
    return k;
}

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The tokens of a font or AFM text: bracketed texts, and runs up to white space, '/' or an
// opening bracket; '%' comments skipped. Never reads at or past `end`.
class Tokens {
public:
    // The text is neither copied nor owned. The caller keeps it alive, and decryptPrivate may
    // rewrite it underneath the reader.
    Tokens(const char* text, size_t n) : m_text(text), m_end(n) {}

    ZuiName next() {
        for (;;) {
            while (m_pos < m_end && isBlank(m_text[m_pos])) m_pos++;
            if (m_pos < m_end && m_text[m_pos] == '%') {
                while (m_pos < m_end && m_text[m_pos] != '\n' && m_text[m_pos] != '\r' &&
                       m_text[m_pos] != 0)
                    m_pos++;
                continue;
            }
            break;
        }
        // A zero byte ends the text just as its end does; both give the null name, which callers
        // take as the end of input.
        if (m_pos >= m_end || m_text[m_pos] == 0) return ZuiName();
        const char c = m_text[m_pos];
        // A bracketed text comes back as one token without its outer brackets, so "[0.001 0 0
        // 0.001 0 0]" yields the six numbers. One depth counter serves all three kinds of bracket.
        if (c == '(' || c == '{' || c == '[') {
            const size_t from = ++m_pos;
            int depth = 1;
            while (m_pos < m_end) {
                const char d = m_text[m_pos];
                if (d == '(' || d == '{' || d == '[') depth++;
                if (d == ')' || d == '}' || d == ']') depth--;
                if (depth == 0) break;
                m_pos++;
            }
            const size_t to = m_pos;
            if (m_pos < m_end) m_pos++; // past the closing bracket
            return token(from, to);
        }
        // The first character is taken unconditionally. That keeps the '/' on a name and makes a
        // stray closing bracket a token of its own run, so the reader always moves on.
        const size_t from = m_pos++;
        while (m_pos < m_end) {
            const char d = m_text[m_pos];
            if (isBlank(d) || d == '/' || d == '(' || d == '{' || d == '[' || d == 0) break;
            m_pos++;
        }
        return token(from, m_pos);
    }

    // Consumes tokens up to and including the key; when the key is not there the reader has
    // reached the end of the text.
    bool skipTo(const ZuiName& key) {
        for (ZuiName t = next(); !t.isNull(); t = next())
            if (t == key) return true;
        return false;
    }

    size_t pos() const { return m_pos; }
    void setPos(size_t p) { m_pos = p; }
    size_t end() const { return m_end; }
    void setEnd(size_t e) { m_end = e; }

private:
    ZuiName token(size_t from, size_t to) const {
        // An empty bracketed token still is a token: a name that is never a key.
        if (to == from) return ZuiName("()");
        return ZuiName::getString(m_text + from, unsigned(to - from));
    }
    const char* m_text;
    size_t m_end;
    size_t m_pos = 0;
};

long numberOf(const ZuiName& t) {
    // A token that does not begin with a number gives 0, which the table readers refuse as a
    // count.
    return std::strtol(t.text(), nullptr, 10);
}

// The Type 1 cipher, in place.
void decrypt(uint8_t* p, size_t n, uint16_t r) {
    for (size_t i = 0; i < n; i++) {
        const uint8_t c = p[i];
        p[i] = uint8_t(c ^ (r >> 8));
        // The key runs on from the cipher byte, not the plain one, which is why c is saved before
        // the byte is overwritten. Starting at 55665 the first byte is XORed with 217, so a cipher
        // byte 217 becomes 0.
        r = uint16_t((c + r) * 52845u + 22719u);
    }
}

inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What the parse of a font text gathers.
struct Parsed {
    std::vector<ZuiName> encoding; // empty: StandardEncoding
    // The default suits the usual 1000 units per em: a width of 500 becomes 0.5.
    float matrix[6] = {0.001f, 0, 0, 0.001f, 0, 0};
    bool matrixMet = false;
    // The number of leading bytes dropped from each decrypted charstring; a negative value means
    // that charstrings are not encrypted.
    long lenIV = 4;
    // Programs point into the font text instead of holding copies, so the text has to outlive this
    // structure and every charstring run.
    std::vector<ZuiType1Program> subrs;
    bool subrsMet = false;
    // Runs parallel to programs: entry i of both describes glyph i.
    std::vector<ZuiName> names;
    std::vector<ZuiType1Program> programs;
};

// A charstring's bytes at pos: decrypted in place (unless lenIV is negative) and its program
// (empty when shorter than lenIV).
ZuiType1Program charstring(char* text, size_t pos, size_t length, long lenIV) {
    uint8_t* p = reinterpret_cast<uint8_t*>(text + pos);
    ZuiType1Program prog;
    if (lenIV < 0) {
        prog.start = p;
        prog.end = p + length;
        return prog;
    }
    // Decryption overwrites the bytes, so it may be done only once for each entry; a second pass
    // would scramble them.
    decrypt(p, length, 4330);
    if (length >= size_t(lenIV)) {
        prog.start = p + lenIV;
        prog.end = p + length;
    }
    return prog;
}

// The eexec part from the tokens' position: decrypted over the text; the reader moves to its
// fifth plain byte and the text ends after the last.
void decryptPrivate(char* text, Tokens& t) {
    size_t start = t.pos();
    while (start < t.end() && isBlank(text[start])) start++;
    const size_t end = t.end();
    // Four hex digits at the start mean the hexadecimal form, anything else binary. Text made by
    // segmentsToText takes the hex path, since its binary blocks are written as digits.
    bool hex = end - start >= 4;
    for (size_t i = 0; hex && i < 4; i++) hex = hexValue(text[start + i]) >= 0;
    size_t out = start;
    if (hex) {
        size_t in = start;
        while (in < end) {
            while (in < end && isBlank(text[in])) in++;
            if (in >= end) break;
            const int h = hexValue(text[in]);
            const int l = in + 1 < end ? hexValue(text[in + 1]) : -1;
            if (h < 0 || l < 0) {
                text[out++] = text[in++];
            } else {
                // Two digits make one byte, so out never overtakes in and the text can be
                // rewritten in place: "4F" becomes 79.
                text[out++] = char(h * 16 + l);
                in += 2;
            }
        }
    } else {
        out = end;
    }
    decrypt(reinterpret_cast<uint8_t*>(text + start), out - start, 55665);
    // Without hex digits out equals the old end, so the buffer must have one writable byte after
    // the text.
    text[out] = 0;
    t.setEnd(out);
    // The first four plain bytes are random filler and are not to be read as tokens.
    t.setPos(std::min(start + 4, out));
}

// /Subrs or /CharStrings entries: the index or name, the length and the read-binary token,
// the separator, the bytes (checked against the text's end).
bool entryBytes(char* text, Tokens& t, long length, size_t& at) {
    // One separator byte follows the read-binary token. Exactly one is passed over, because the
    // next may already be data that looks like white space.
    if (length < 0 || t.pos() + 1 > t.end()) return false;
    const size_t pos = t.pos() + 1;
    // Compared with what is left rather than added to pos, so a large length cannot overflow.
    if (size_t(length) > t.end() - pos) return false;
    at = pos;
    // The reader jumps over the binary bytes, which could otherwise be taken for brackets,
    // comments or keys.
    t.setPos(pos + size_t(length));
    (void)text;
    return true;
}

void readSubrs(char* text, Tokens& t, Parsed& p, const ZuiFont* font) {
    const long n = numberOf(t.next());
    if (n < 1 || n > 65556) return;
    // Entries carry their own index and may come in any order, so the table has its full size from
    // the start. A repeated index replaces the earlier entry.
    std::vector<ZuiType1Program> table(static_cast<size_t>(n));
    long read = 0;
    for (; read < n; read++) {
        if (!t.skipTo(keys().dup)) break;
        const ZuiName index = t.next(), length = t.next(), rd = t.next();
        if (index.isNull() || length.isNull() || rd.isNull()) break;
        const long i = numberOf(index), len = numberOf(length);
        if (i < 0 || i >= n) break;
        size_t at;
        if (!entryBytes(text, t, len, at)) break;
        table[size_t(i)] = charstring(text, at, size_t(len), p.lenIV);
        t.next(); // the no-access-put token
    }
    // A table that breaks off is dropped whole, and p.subrs stays as it was.
    if (read < n) {
        ZuiSys::error("%E%s: error in font subrs table\n", font->name.text());
        return;
    }
    // The first complete table is kept; later ones are read past but not used.
    if (!p.subrsMet) p.subrs.swap(table);
    p.subrsMet = true;
}

void readCharStrings(char* text, Tokens& t, Parsed& p, const ZuiFont* font) {
    const long n = numberOf(t.next());
    if (n < 1 || n > 65556) return;
    if (!t.skipTo(keys().begin)) return;
    for (long k = 0; k < n; k++) {
        const ZuiName name = t.next(), length = t.next(), rd = t.next();
        if (name.isNull() || length.isNull() || rd.isNull()) break;
        const long len = numberOf(length);
        // An entry too short to hold its leading filler bytes ends the table. The glyphs read
        // before it stay, and only an empty result is reported.
        if (p.lenIV >= 0 && len < p.lenIV) break;
        size_t at;
        if (!entryBytes(text, t, len, at)) break;
        // Drops the '/' so that names compare with those of the encoding tables and the AFM file.
        p.names.push_back(ZuiName(name.text()[0] ? name.text() + 1 : ""));
        p.programs.push_back(charstring(text, at, size_t(len), p.lenIV));
        t.next(); // the no-definition token
    }
    if (p.programs.empty())
        ZuiSys::error("%E%s: error in font charstrings table\n", font->name.text());
}

// Reads an /Encoding array after its key; answers a token to look at again, if any.
ZuiName readEncoding(Tokens& t, Parsed& p) {
    const ZuiName next = t.next();
    // The token is handed back because it has been consumed already and might itself be a key that
    // parse looks for.
    if (next == keys().standardEncoding || !p.encoding.empty()) return next;
    const long n = numberOf(next);
    if (n <= 0) return ZuiName();
    p.encoding.assign(256, keys().notdef);
    bool dup = t.skipTo(keys().dup);
    // Reads entries such as "dup 65 /A put", which puts "A" at code 65. The list ends at the first
    // token after an entry that is not "dup"; codes not listed stay ".notdef".
    for (int k = 0; k < 256 && dup; k++) {
        const ZuiName code = t.next(), name = t.next(), put = t.next();
        if (code.isNull() || name.isNull() || put != keys().put) break;
        const long c = numberOf(code);
        if (c < 0 || c >= n || c >= 256) break;
        p.encoding[size_t(c)] = ZuiName(name.text()[0] ? name.text() + 1 : "");
        dup = t.next() == keys().dup;
    }
    return ZuiName();
}

void parse(char* text, size_t n, Parsed& p, const ZuiFont* font) {
    Tokens t(text, n);
    const Keys& k = keys();
    ZuiName again;
    for (;;) {
        const ZuiName tok = again.isNull() ? t.next() : again;
        again = ZuiName();
        if (tok.isNull()) break;
        if (tok == k.encoding) {
            again = readEncoding(t, p);
        } else if (tok == k.fontMatrix) {
            if (p.matrixMet) continue;
            // Set before the value is read: the first matrix decides, and when it is malformed the
            // default stays. The numbers go to a local array first, so a partial match cannot mix
            // with the default.
            p.matrixMet = true;
            float m[6];
            const ZuiName value = t.next();
            if (!value.isNull() && std::sscanf(value.text(), "%f %f %f %f %f %f", &m[0], &m[1],
                                               &m[2], &m[3], &m[4], &m[5]) == 6)
                std::memcpy(p.matrix, m, sizeof m);
        } else if (tok == k.eexec) {
            // From here on the same loop reads the decrypted text, where the subroutine and glyph
            // tables are found.
            decryptPrivate(text, t);
        } else if (tok == k.subrs) {
            readSubrs(text, t, p, font);
        } else if (tok == k.charStrings) {
            readCharStrings(text, t, p, font);
            // The glyphs end the parse. Matrix, lenIV and subroutines must therefore come before
            // them, and lenIV before the subroutines, as it is applied while entries are read.
            break;
        } else if (tok == k.lenIV) {
            p.lenIV = numberOf(t.next());
        }
    }
}

} // namespace

// ---- Recognition ---------------------------------------------------------------------------

ZuiName ZuiType1Loader::fullName(const char* bytes, size_t n) {
    static const char key[] = "/FullName";
    const size_t keyLength = sizeof key - 1;
    size_t at = n;
    for (size_t i = 0; i + keyLength <= n; i++)
        if (std::memcmp(bytes + i, key, keyLength) == 0) {
            at = i;
            break;
        }
    // The key has 9 characters, so at least two bytes must follow it.
    if (at == n || n - at <= 10) return ZuiName();
    size_t p = at + keyLength;
    while (p < n && std::isspace(static_cast<unsigned char>(bytes[p]))) p++;
    if (p >= n) return ZuiName();
    size_t from = p, to;
    if (bytes[p] == '(') {
        from = ++p;
        // Balanced inner brackets belong to the name: "(Foo (Bold))" gives "Foo (Bold)". If the
        // buffer ends before the closing one, there is no name.
        int depth = 1;
        while (p < n) {
            if (bytes[p] == '(') depth++;
            if (bytes[p] == ')' && --depth == 0) break;
            p++;
        }
        if (p >= n) return ZuiName();
        to = p;
    } else {
        while (p < n && !std::isspace(static_cast<unsigned char>(bytes[p]))) p++;
        if (p >= n) return ZuiName();
        to = p;
    }
    if (to == from) return ZuiName();
    return ZuiName::getString(bytes + from, unsigned(to - from));
}

int ZuiType1Loader::isFont(ZuiFont* font) {
    const int fd = ::open(font->fileName.text(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Only the start of the file is read, so the name has to lie within the first 4096 bytes. A
    // .pfb file needs no unpacking for this, since its text blocks hold plain text.
    char bytes[4096];
    const size_t n = ZuiSys::read(fd, bytes, sizeof bytes);
    ::close(fd);
    // The count is unsigned, so a failure given as -1 would show up as a value larger than the
    // buffer.
    if (n == 0 || n > sizeof bytes) return -1;
    font->name = fullName(bytes, n);
    return font->name.isNull() ? -1 : 0;
}

int ZuiType1ALoader::isFont(ZuiFont* font) {
    if (font->fileName.suffix(0, '.').lowerCase() != ZuiName("pfa")) return -1;
    return ZuiType1Loader::isFont(font);
}

int ZuiType1BLoader::isFont(ZuiFont* font) {
    if (font->fileName.suffix(0, '.').lowerCase() != ZuiName("pfb")) return -1;
    return ZuiType1Loader::isFont(font);
}

// ---- Files ---------------------------------------------------------------------------------

char* ZuiType1Loader::loadFontFile(const ZuiName& path, unsigned& n) {
    size_t size = 0;
    char* text = path.isNull() ? nullptr : ZuiSys::load(path.text(), &size);
    n = text ? unsigned(size) : 0;
    // The caller owns the buffer and releases it with ZuiMemPool::t_free.
    return text;
}

char* ZuiType1Loader::segmentsToText(const unsigned char* b, size_t size, unsigned& n) {
    n = 0;
    // A binary byte becomes two digits and at worst a newline, hence three times the size, plus
    // one for the final zero.
    char* out = static_cast<char*>(ZuiMemPool::t_malloc(3 * size + 1));
    size_t o = 0, i = 0;
    static const char digits[] = "0123456789ABCDEF";
    while (i < size) {
        if (b[i] != 0x80) {
            ZuiSys::error("%Emissing marker in pfb file\n");
            ZuiMemPool::t_free(out);
            return nullptr;
        }
        if (i + 1 >= size) {
            ZuiSys::error("%Emissing block type in pfb file\n");
            // A lone marker at the very end is reported, but the text gathered so far is still
            // returned; the other errors give up the file.
            break;
        }
        const unsigned type = b[i + 1];
        i += 2;
        if (type == 3) break;
        if (type != 1 && type != 2) {
            ZuiSys::error("%Einvalid block type in pfb file\n");
            ZuiMemPool::t_free(out);
            return nullptr;
        }
        if (size - i < 4) {
            ZuiSys::error("%Emissing block length in pfb file\n");
            ZuiMemPool::t_free(out);
            return nullptr;
        }
        // The length is little-endian: bytes 00 02 00 00 mean 512. Taken as signed, a value with
        // the top bit set turns negative and is refused below.
        const int32_t length = int32_t(uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 |
                                       uint32_t(b[i + 2]) << 16 | uint32_t(b[i + 3]) << 24);
        i += 4;
        if (length < 0 || size_t(length) > size - i) {
            ZuiSys::error("%Einvalid block length in pfb file\n");
            ZuiMemPool::t_free(out);
            return nullptr;
        }
        if (type == 1) {
            std::memcpy(out + o, b + i, size_t(length));
            o += size_t(length);
        } else {
            for (int32_t k = 0; k < length; k++) {
                out[o++] = digits[b[i + size_t(k)] >> 4];
                out[o++] = digits[b[i + size_t(k)] & 15];
                // Breaks the line after 32 bytes and after the block's last one, so a newline
                // never falls between the two digits of a byte, which decryptPrivate expects side
                // by side.
                if (k % 32 == 31 || k == length - 1) out[o++] = '\n';
            }
        }
        i += size_t(length);
    }
    out[o] = 0;
    n = unsigned(o);
    return out;
}

char* ZuiType1BLoader::loadFontFile(const ZuiName& path, unsigned& n) {
    n = 0;
    unsigned size = 0;
    char* raw = ZuiType1Loader::loadFontFile(path, size);
    if (!raw) return nullptr;
    char* text = segmentsToText(reinterpret_cast<unsigned char*>(raw), size, n);
    ZuiMemPool::t_free(raw);
    return text;
}

// ---- Loading -------------------------------------------------------------------------------

int ZuiType1Loader::loadText(ZuiFont* font, char* text, size_t n) {
    Parsed p;
    parse(text, n, p, font);
    const size_t count = p.programs.size();
    if (count == 0) return -1;

    // Code to glyph through the font's own encoding, then the Windows layout wherever the
    // font has the glyph.
    std::unordered_map<const char*, int> first;
    // Runs backwards so that the lowest index wins when a name occurs twice. The map compares text
    // pointers, not characters, and so relies on equal names sharing one text.
    for (size_t i = count; i-- > 0;) first[p.names[i].text()] = int(i);
    auto indexOf = [&first](const ZuiName& name) {
        auto f = first.find(name.text());
        return f == first.end() ? -1 : f->second;
    };
    int codeToGlyph[256], encoding[256];
    for (int c = 0; c < 256; c++) {
        const ZuiName name = p.encoding.empty() ? ZuiName(stdEncodingTable[c]) : p.encoding[size_t(c)];
        // Holds the font's own encoding only, with -1 for codes without a glyph, and goes to the
        // charstring runs. The copy in encoding takes the Windows overrides and goes to
        // defineChars.
        codeToGlyph[c] = name == keys().notdef ? -1 : indexOf(name);
        encoding[c] = codeToGlyph[c];
        const ZuiName win(winEncodingTable[c]);
        if (win != keys().notdef) {
            const int w = indexOf(win);
            if (w >= 0) encoding[c] = w;
        }
    }

    std::vector<ZuiFontChar*> chars(count, nullptr);
    for (size_t i = 0; i < count; i++) {
        // Glyphs are built in index order, so the run for glyph i finds those before it in chars
        // and null for the rest.
        ZuiType1Charstring cs(p.matrix, p.subrs, codeToGlyph, chars.data(), int(i));
        ZuiType1Charstring::Result r = cs.run(p.programs[i]);
        chars[i] = new ZuiFontChar(p.names[i], r.outlines.empty() ? nullptr : r.outlines.data(),
                                   unsigned(r.outlines.size()), r.sbx * p.matrix[0],
                                   r.sby * p.matrix[2], r.wx * p.matrix[0]);
    }
    font->defineChars(chars.data(), unsigned(count), encoding);
    return font->isLoaded() ? 0 : -1;
}

void ZuiType1Loader::readKerning(ZuiFont* font, const char* afm) {
    if (!afm || !font->isLoaded()) return;
    const Keys& k = keys();
    // The length comes from strlen, so the metrics text has to end in a zero byte.
    Tokens t(afm, std::strlen(afm));
    if (!t.skipTo(k.startKern)) return;
    std::unordered_map<const char*, int> last;
    // Maps names to glyph numbers; here the highest index wins when a name occurs twice.
    for (unsigned i = 0; i < font->nChars; i++)
        if (font->chars[i]) last[font->chars[i]->name.text()] = int(i);
    auto indexOf = [&last](const ZuiName& name) {
        auto f = last.find(name.text());
        return f == last.end() ? -1 : f->second;
    };
    int pending = -1;
    std::vector<int> list;
    // Hands the gathered list to its left glyph and resets both, so a second call in a row does
    // nothing. The list holds two ints per pair: right glyph and amount.
    auto store = [&]() {
        if (pending >= 0 && !list.empty())
            font->chars[pending]->setKerns(list.data(), unsigned(list.size()));
        list.clear();
        pending = -1;
    };
    for (ZuiName tok = t.next(); !tok.isNull() && tok != k.endKern; tok = t.next()) {
        if (tok != k.kpx && tok != k.kp) continue;
        // A KP line carries a vertical amount as well; it is not taken here, and the loop then
        // passes over it as an unknown token.
        const ZuiName a = t.next(), b = t.next(), amount = t.next();
        if (a.isNull() || b.isNull() || amount.isNull()) break;
        const int first = indexOf(a), second = indexOf(b);
        // Pairs are grouped by runs of one left name, so a change of name closes the group. An
        // unknown left name gives -1, which closes it too and starts no new one.
        if (pending >= 0 && pending != first && !list.empty()) store();
        if (first >= 0) {
            list.push_back(second);
            list.push_back(int(numberOf(amount)));
            pending = first;
        }
    }
    store();
}

int ZuiType1Loader::loadFont(ZuiFont* font) {
    unsigned n = 0;
    char* text = loadFontFile(font->fileName, n);
    if (!text) return -1;
    loadText(font, text, n);
    // The programs point into this text, so it can go only after loadText has run every
    // charstring.
    ZuiMemPool::t_free(text);
    if (!font->isLoaded()) return -1;
    // The metrics file: <base name>.afm, then the base name alone, here or along the path.
    std::vector<char> found(ZuiFile::maxPath + 1);
    const ZuiName path = getFontPath();
    const ZuiName afmName = font->baseName.addSep(ZuiName("afm"), '.');
    // Kerning is optional: without a metrics file the font still counts as loaded.
    if (!ZuiFile::findFile(found.data(), afmName.text(), path.text(), R_OK) &&
        !ZuiFile::findFile(found.data(), font->baseName.text(), path.text(), R_OK))
        return 0;
    size_t size = 0;
    if (char* afm = ZuiSys::load(found.data(), &size)) {
        readKerning(font, afm);
        ZuiMemPool::t_free(afm);
    }
    return 0;
}
