// X pixmap files: C source text whose string literals hold a values line (width, height,
// colour count, characters per pixel), the colour lines and one string per row. The reader
// takes colours as hexadecimal values, "None" or X colour names (compiled in) and writes
// 8-bit colour, with alpha when a colour is "None"; the writer numbers the opaque colours of
// an image (straight: premultiplied colour divided by alpha) as it meets them (index 0 is the
// transparent colour), holds the image as indices
// in a line cache, and writes the colour table and the rows with codes of a 93-character
// alphabet, as few characters per pixel as the colour count allows.
#include "FLconverter.h"
#include "FLxcolors.h"
#include "FLxtio.h"
#include "ILcache.h"
#include "ILimage.h"
#include "ZuSamples.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <strings.h>

namespace {

// The pixel code alphabet: digit i of a code in base 93 is character i.
const char kXpmAlphabet[] =
    " .,':`^;-~!<>_ir+/l1()7ILTcz?ft=Jsv|FCZx3j{}*2VY[]aeo5Enu4PS@kGh$AXbdw%69K8DOUpq&mHRBy0QgNW#M";
static_assert(sizeof kXpmAlphabet == 94, "93 code characters");

// Limits of what a file may claim: codes of up to 8 characters, up to 2^24 colours, and the
// sizes of a native image.
constexpr int kMaxCharsPerPixel = 8;
constexpr long kMaxColors = 1L << 24;
constexpr long kMaxSide = 65535;
// The longest values line taken.
constexpr size_t kValuesLine = 8192;

// The string literals of an XPM text, one at a time, through an 8 KB read buffer. Outside
// strings, C comments are skipped and so is everything else; strings have no escapes.
class XpmStrings {
public:
    explicit XpmStrings(FLfile* f) : m_file(f) {}
    // The next string's contents (without the quotes) in s: its length, or -1 at the end of
    // the data, on a byte of 128 or above, or when the contents exceed max.
    long next(std::string& s, size_t max) {
        s.clear();
        for (;;) {
            int c = get();
            if (c < 0) return -1;
            if (c == '"') break;
            if (c != '/') continue;
            c = get();
            if (c == '*') {
                for (int prev = 0; (c = get()) >= 0 && !(prev == '*' && c == '/'); prev = c) {
                }
                if (c < 0) return -1;
            } else if (c == '/') {
                while ((c = get()) >= 0 && c != '\n') {
                }
                if (c < 0) return -1;
            } else if (c < 0) {
                return -1;
            } else {
                m_pos--; // the byte after a lone slash is looked at again
            }
        }
        for (;;) {
            const int c = get();
            if (c < 0) return -1;
            if (c == '"') return long(s.size());
            if (s.size() >= max) return -1;
            s.push_back(char(c));
        }
    }

private:
    // The next byte, or -1 at the end of the data and for a byte of 128 or above.
    int get() {
        if (m_pos == m_end) {
            const int r = m_file->read(m_buf, sizeof m_buf);
            if (r <= 0) return -1;
            m_pos = 0;
            m_end = size_t(r);
        }
        const uint8_t c = m_buf[m_pos++];
        return c < 128 ? c : -1;
    }
    FLfile* m_file;
    uint8_t m_buf[8192];
    size_t m_pos = 0, m_end = 0;
};

// A code of up to 8 characters as one key.
uint64_t xpmKey(const char* code, int cpp) {
    uint64_t k = 0;
    for (int i = 0; i < cpp; i++) k = k << 8 | static_cast<uint8_t>(code[i]);
    return k;
}

int xpmHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

class FLxpmreader : public FLconverter {
public:
    const char* name() override { return "XPM Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLxpmreader; }

private:
    void addColor(const std::string& line);
    // The native colour (bytes alpha, blue, green, red) of a code: false when no line defined it.
    bool lookup(const char* code, uint32_t* abgr) const {
        const uint64_t k = xpmKey(code, m_cpp);
        if (!m_direct.empty()) {
            *abgr = m_direct[size_t(k)];
            return m_defined[size_t(k)] != 0;
        }
        auto it = m_table.find(k);
        if (it == m_table.end()) return false;
        *abgr = it->second;
        return true;
    }

    int m_cpp = 1;
    bool m_transparent = false;
    // Codes of one or two characters index a table directly; longer ones go through a map.
    std::vector<uint32_t> m_direct;
    std::vector<uint8_t> m_defined;
    std::unordered_map<uint64_t, uint32_t> m_table;
};

// Native colour bytes alpha, blue, green, red packed in memory order.
uint32_t xpmPack(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t bytes[4] = {a, b, g, r};
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

// One colour line: its code, then pairs of a key and a value. The colour is that of the
// first of the keys c, g, g4 and m present, else transparent black; a later line with the
// same code replaces an earlier one.
void FLxpmreader::addColor(const std::string& line) {
    if (line.size() < size_t(m_cpp) + 2) return;
    static const char* const keys[4] = {"c", "g", "g4", "m"};
    bool have[4] = {};
    uint32_t colour[4] = {};
    size_t at = size_t(m_cpp);
    auto word = [&](std::string& w) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
        const size_t from = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') at++;
        w.assign(line, from, at - from);
        return !w.empty();
    };
    std::string key, value;
    while (word(key) && word(value)) {
        int k = 0;
        while (k < 4 && key != keys[k]) k++;
        if (k == 4) continue; // a key of no interest (a symbolic name, say)
        if (value.size() == 4 && strncasecmp(value.c_str(), "none", 4) == 0) {
            colour[k] = 0;
            m_transparent = true;
        } else if (value[0] == '#' || value[0] == '%') {
            const size_t digits = value.size() - 1;
            if (digits != 6 && digits != 12) break;
            // Each of the three fields gives its first two digits.
            const size_t step = digits / 3;
            uint8_t rgb[3];
            bool hex = true;
            for (int c = 0; c < 3; c++) {
                const int hi = xpmHex(value[1 + c * step]), lo = xpmHex(value[2 + c * step]);
                for (size_t i = 1 + c * step; i < 1 + (c + 1) * step; i++)
                    hex = hex && xpmHex(value[i]) >= 0;
                rgb[c] = uint8_t(hi * 16 + lo);
            }
            if (!hex) break;
            colour[k] = xpmPack(255, rgb[0], rgb[1], rgb[2]);
        } else {
            // A colour name; one that the X colour names lack shows black.
            uint8_t rgb[3] = {0, 0, 0};
            FLxcolor(value.c_str(), rgb);
            colour[k] = xpmPack(255, rgb[0], rgb[1], rgb[2]);
        }
        have[k] = true;
    }
    uint32_t chosen = 0;
    for (int k = 0; k < 4; k++)
        if (have[k]) {
            chosen = colour[k];
            break;
        }
    const uint64_t code = xpmKey(line.data(), m_cpp);
    if (!m_direct.empty()) {
        m_direct[size_t(code)] = chosen;
        m_defined[size_t(code)] = 1;
    } else {
        m_table[code] = chosen;
    }
}

// Reads up to four decimal numbers from the values line: how many were found.
int xpmValues(const std::string& s, long v[4]) {
    size_t at = 0;
    int n = 0;
    for (; n < 4; n++) {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) at++;
        if (at == s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) break;
        long x = 0;
        for (; at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])); at++)
            x = x > kMaxColors * 16 ? x : x * 10 + (s[at] - '0'); // held above every limit
        v[n] = x;
    }
    return n;
}

int FLxpmreader::convert(FLfile* in, FLfile* out) {
    XpmStrings text(in);
    std::string s;
    long v[4] = {};
    if (text.next(s, kValuesLine) < 0) return -1;
    if (xpmValues(s, v) < 4) return -1;
    const long width = v[0], height = v[1], colours = v[2];
    m_cpp = int(v[3] < 0 || v[3] > kMaxCharsPerPixel ? 0 : v[3]);
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || m_cpp < 1 ||
        colours > kMaxColors)
        return -1;
    const size_t rowChars = size_t(m_cpp) * size_t(width), longest = rowChars + 512;
    if (m_cpp <= 2) {
        m_direct.assign(size_t(1) << (8 * m_cpp), 0);
        m_defined.assign(m_direct.size(), 0);
    }
    for (long i = 0; i < colours; i++) {
        if (text.next(s, longest) < 0) return -1;
        addColor(s);
    }

    // The rows go out in strips of 16, each one tile of the full width. The reader cuts the
    // tiles itself (rather than handing lines to the native layer, which writes only whole
    // strips) so that a row ending the image leaves every row before it: the strip under way
    // then goes out as a shorter tile. The header goes out first, so that an image whose first
    // row is broken still says its size.
    constexpr int kStrip = 16;
    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    if (img->set(ILimage::K_PACKED, 1) != 0 || img->set(ILimage::K_ORIENT, 1) != 0 ||
        img->set(ILimage::K_SIZE, int(width), int(height)) != 0 ||
        img->set(ILimage::K_FORMAT, "XPM") != 0 ||
        img->set(ILimage::K_CHANNELS, m_transparent ? 3u : 1u) != 0 ||
        img->set(ILimage::K_BYTES, 1) != 0 ||
        img->set(ILimage::K_TILECOUNT, int((height + kStrip - 1) / kStrip)) != 0 ||
        img->header() != 0)
        return -1;
    const size_t px = m_transparent ? 4 : 3, rowBytes = px * size_t(width);
    // The strip under way, bottom row first as a tile holds it: its n rows read so far are the
    // last n rows of the buffer.
    std::vector<uint8_t> strip(rowBytes * kStrip);
    long top = 0; // the strip's first row, counted from the top of the image
    int rows = 0;
    auto putStrip = [&]() {
        if (rows == 0) return 0;
        const int y2 = int(height - 1 - top), y1 = y2 - rows + 1;
        const int r =
            img->puttile(0, y1, int(width) - 1, y2, strip.data() + size_t(kStrip - rows) * rowBytes,
                         nullptr, nullptr, int(width));
        top += rows;
        rows = 0;
        return r;
    };
    for (long y = 0; y < height; y++) {
        // A missing row, one too short for its pixels or an undefined code ends the image
        // after the rows before it.
        if (text.next(s, longest) < long(rowChars)) {
            putStrip();
            return -1;
        }
        uint8_t* o = strip.data() + size_t(kStrip - 1 - rows) * rowBytes;
        const char* code = s.data();
        for (long x = 0; x < width; x++, code += m_cpp, o += px) {
            uint32_t abgr;
            if (!lookup(code, &abgr)) {
                putStrip();
                return -1;
            }
            uint8_t b[4];
            std::memcpy(b, &abgr, 4);
            if (m_transparent) {
                std::memcpy(o, b, 4);
            } else {
                std::memcpy(o, b + 1, 3);
            }
        }
        if (++rows == kStrip || y == height - 1) {
            if (putStrip() != 0) return -1;
        }
    }
    return img->close() == 0 ? 0 : -1;
}

class FLxpmwriter : public FLconverter {
public:
    const char* name() override { return "XPM Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLxpmwriter; }

private:
    // The index of an opaque colour (0xRRGGBB), numbered from 1 as colours are met.
    uint32_t indexOf(uint32_t colour) {
        int32_t& head = m_chains[colour % kChains];
        for (int32_t e = head; e >= 0; e = m_entries[size_t(e)].next)
            if (m_entries[size_t(e)].colour == colour) return m_entries[size_t(e)].index;
        // New colours go to the front of their chain.
        m_entries.push_back(Entry{m_nextIndex, colour, head});
        head = int32_t(m_entries.size() - 1);
        return m_nextIndex++;
    }

    static constexpr uint32_t kChains = 16385;
    struct Entry {
        uint32_t index, colour;
        int32_t next;
    };
    std::vector<int32_t> m_chains = std::vector<int32_t>(kChains, -1);
    std::vector<Entry> m_entries;
    uint32_t m_nextIndex = 1; // index 0 is the transparent colour
};

// Output gathered into large writes, each checked.
class XpmOut {
public:
    explicit XpmOut(FLfile* f) : m_file(f) { m_buf.reserve(kFlush + 4096); }
    void add(const char* p, size_t n) { m_buf.append(p, n); }
    void add(const std::string& s) { m_buf += s; }
    // Writes what is gathered once there is enough (all of it when `all`): false on a failed write.
    bool flush(bool all = false) {
        if (m_buf.size() < (all ? 1 : kFlush)) return true;
        const bool ok = FLwriteall(m_file, m_buf.data(), unsigned(m_buf.size()));
        m_buf.clear();
        return ok;
    }

private:
    static constexpr size_t kFlush = 1 << 16;
    FLfile* m_file;
    std::string m_buf;
};

int FLxpmwriter::convert(FLfile* in, FLfile* out) {
    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    int width = 0, height = 0;
    if (img->get(ILimage::K_SIZE, &width, &height) != 0 || img->set(ILimage::K_ORIENT, 0) != 0 ||
        img->set(ILimage::K_PACKED, 0) != 0 || img->set(ILimage::K_BYTES, 1) != 0)
        return -1;
    if (width < 1 || height < 1) return -1;
    const int64_t rowBytes = int64_t(width) * 4;
    ILcache cache(rowBytes * height);
    if (!cache.memory && cache.fd < 0) return -1;

    // The image as indices, rows bottom first as they come. A colour of the file is opaque:
    // a pixel kept (alpha of 128 or more) takes its straight colour, the stream's divided by
    // its alpha.
    bool transparent = false;
    std::vector<uint32_t> indices(static_cast<size_t>(width));
    std::vector<uint8_t> straight(static_cast<size_t>(rowBytes));
    uint32_t lastColour = 0, lastIndex = 0;
    bool haveLast = false;
    for (int y = 0; y < height; y++) {
        const void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        std::memcpy(straight.data(), line, straight.size());
        zuUnpremultiply(straight.data(), size_t(width), 4, 1, 4);
        const uint8_t* p = straight.data();
        for (int x = 0; x < width; x++, p += 4) {
            if (p[0] < 128) {
                indices[size_t(x)] = 0;
                transparent = true;
                continue;
            }
            const uint32_t colour = uint32_t(p[3]) << 16 | uint32_t(p[2]) << 8 | p[1];
            if (!haveLast || colour != lastColour) {
                lastColour = colour;
                lastIndex = indexOf(colour);
                haveLast = true;
            }
            indices[size_t(x)] = lastIndex;
        }
        if (cache.write(indices.data(), rowBytes, int64_t(y) * rowBytes) != 0 ||
            img->endline() != 0)
            return -1;
    }

    // Characters per pixel from the indices in use, then every index's code.
    const uint64_t n = m_nextIndex;
    const int cpp = n < 94 ? 1 : n < 8650 ? 2 : n < 804358 ? 3 : n < 74805202 ? 4 : 5;
    std::vector<char> codes(size_t(n) * size_t(cpp));
    for (uint64_t i = 0; i < n; i++) {
        uint64_t v = i;
        for (int c = cpp - 1; c >= 0; c--, v /= 93)
            codes[size_t(i) * size_t(cpp) + size_t(c)] = kXpmAlphabet[v % 93];
    }
    auto code = [&](uint32_t i) { return &codes[size_t(i) * size_t(cpp)]; };

    XpmOut o(out);
    char text[160];
    std::snprintf(text, sizeof text,
                  "/* XPM */\nstatic char *bm [] = {\n/* Width Height #OfColors BytesPerColor "
                  "*/\n\" %d %d %d %d\",\n"
                  "/* Colormap */\n",
                  width, height, int(transparent ? n : n - 1), cpp);
    o.add(text);
    if (transparent) {
        o.add("\"");
        o.add(code(0), size_t(cpp));
        o.add(" c none\",\n");
    }
    for (int32_t head : m_chains)
        for (int32_t e = head; e >= 0; e = m_entries[size_t(e)].next) {
            const Entry& en = m_entries[size_t(e)];
            const unsigned r = en.colour >> 16, g = (en.colour >> 8) & 255, b = en.colour & 255;
            o.add("\"");
            o.add(code(en.index), size_t(cpp));
            std::snprintf(text, sizeof text, " c #%02X%02X%02X%02X%02X%02X\",\n", r, r, g, g, b, b);
            o.add(text);
            if (!o.flush()) return -1;
        }
    o.add("/* Bitmap: */\n");
    std::string row;
    row.reserve(size_t(width) * size_t(cpp) + 4);
    for (int y = height - 1; y >= 0; y--) {
        if (cache.read(indices.data(), rowBytes, int64_t(y) * rowBytes) != 0) return -1;
        row.assign(1, '"');
        for (int x = 0; x < width; x++) row.append(code(indices[size_t(x)]), size_t(cpp));
        row += "\",\n";
        o.add(row);
        if (!o.flush()) return -1;
    }
    o.add("};\n");
    return o.flush(true) ? 0 : -1;
}

FLxpmreader xpmReader;
FLxpmwriter xpmWriter;

} // namespace
