// Small TrueType fonts written by the tests: a glyph table of simple and composite glyphs,
// a Macintosh character map of format 0 or 6 (or none), full names on the Macintosh or
// Windows platform, glyph names of post version 2 or 3, and format-0 kerning pairs. Fields
// the tests break on purpose (counts, offsets, units) can be set directly.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

struct TtfPoint {
    int x, y;
    bool on;
};

struct TtfGlyph {
    std::vector<std::vector<TtfPoint>> contours;
    uint16_t advance = 500;
    int16_t lsb = 0;
    bool composite = false; // a composite record (no outline of its own)
};

struct TtfSpec {
    std::string name = "Test Sans";
    bool macName = true;       // the full name on platform 1 (else on platform 3 only)
    uint16_t unitsPerEm = 1000;
    std::vector<TtfGlyph> glyphs;
    int cmapFormat = 0;        // 0 or 6 on platform 1; -1: a platform-3 subtable only
    std::map<int, int> cmap;   // code -> glyph index (others 0)
    uint32_t postVersion = 0x00030000;
    std::vector<std::string> postNames; // version 2: names of glyphs 0.. (custom after 258)
    std::vector<std::tuple<int, int, int>> kerns; // left, right, value in font units
    int numberOfHMetrics = -1;      // -1: one per glyph
    int kernSubtableLength = -1;    // -1: the true length
    bool locaPastGlyf = false;      // the last glyph's end offset beyond the glyf table
};

namespace ttfkit {

class Bytes {
public:
    void u8(unsigned v) { b.push_back(char(v & 0xFF)); }
    void u16(unsigned v) { u8(v >> 8), u8(v); }
    void i16(int v) { u16(unsigned(v) & 0xFFFF); }
    void u32(uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
    void text(const std::string& s) { b += s; }
    void pad() {
        while (b.size() % 4) b.push_back(0);
    }
    std::string b;
};

inline std::string glyph(const TtfGlyph& g) {
    Bytes o;
    if (g.composite) {
        o.i16(-1);
        for (int i = 0; i < 4; i++) o.i16(0);
        o.u16(0);    // flags: byte offsets, last component
        o.u16(1);    // glyph 1
        o.u8(0), o.u8(0);
        return o.b;
    }
    if (g.contours.empty()) return "";
    o.i16(int(g.contours.size()));
    for (int i = 0; i < 4; i++) o.i16(0);
    int end = -1;
    for (const auto& c : g.contours) {
        end += int(c.size());
        o.u16(unsigned(end));
    }
    o.u16(0); // no instructions
    for (const auto& c : g.contours)
        for (const TtfPoint& p : c) o.u8(p.on ? 1 : 0); // 16-bit deltas on both axes
    for (int axis = 0; axis < 2; axis++) {
        int v = 0;
        for (const auto& c : g.contours)
            for (const TtfPoint& p : c) {
                const int to = axis ? p.y : p.x;
                o.i16(to - v);
                v = to;
            }
    }
    return o.b;
}

} // namespace ttfkit

// The font file's bytes.
inline std::string buildTtf(const TtfSpec& s) {
    using ttfkit::Bytes;
    const unsigned n = unsigned(s.glyphs.size());
    std::map<std::string, std::string> t;

    Bytes head;
    head.u32(0x00010000), head.u32(0x00010000), head.u32(0), head.u32(0x5F0F3CF5);
    head.u16(0), head.u16(s.unitsPerEm);
    for (int i = 0; i < 16; i++) head.u8(0); // dates
    for (int i = 0; i < 4; i++) head.i16(0); // box
    head.u16(0), head.u16(8), head.i16(2), head.i16(1), head.i16(0); // long loca
    t["head"] = head.b;

    const unsigned m = s.numberOfHMetrics < 0 ? n : unsigned(s.numberOfHMetrics);
    Bytes hhea;
    hhea.u32(0x00010000);
    for (int i = 0; i < 15; i++) hhea.i16(0);
    hhea.u16(m);
    t["hhea"] = hhea.b;

    Bytes maxp;
    maxp.u32(0x00005000), maxp.u16(n);
    t["maxp"] = maxp.b;

    Bytes hmtx;
    for (unsigned i = 0; i < n; i++) {
        if (i < m) hmtx.u16(s.glyphs[i].advance);
        hmtx.i16(s.glyphs[i].lsb);
    }
    t["hmtx"] = hmtx.b;

    Bytes glyf, loca;
    for (unsigned i = 0; i < n; i++) {
        loca.u32(uint32_t(glyf.b.size()));
        glyf.text(ttfkit::glyph(s.glyphs[i]));
        glyf.pad();
    }
    loca.u32(uint32_t(glyf.b.size() + (s.locaPastGlyf ? 64 : 0)));
    t["glyf"] = glyf.b;
    t["loca"] = loca.b;

    Bytes cmap;
    cmap.u16(0), cmap.u16(1);
    cmap.u16(s.cmapFormat < 0 ? 3 : 1), cmap.u16(s.cmapFormat < 0 ? 1 : 0), cmap.u32(12);
    if (s.cmapFormat == 6) {
        cmap.u16(6), cmap.u16(10 + 2 * 256), cmap.u16(0), cmap.u16(0), cmap.u16(256);
        for (int c = 0; c < 256; c++) cmap.u16(s.cmap.count(c) ? unsigned(s.cmap.at(c)) : 0);
    } else {
        cmap.u16(0), cmap.u16(262), cmap.u16(0);
        for (int c = 0; c < 256; c++) cmap.u8(s.cmap.count(c) ? unsigned(s.cmap.at(c)) : 0);
    }
    t["cmap"] = cmap.b;

    Bytes name;
    name.u16(0), name.u16(1), name.u16(6 + 12);
    name.u16(s.macName ? 1 : 3), name.u16(s.macName ? 0 : 1), name.u16(0), name.u16(4);
    name.u16(unsigned(s.name.size())), name.u16(0);
    name.text(s.name);
    t["name"] = name.b;

    Bytes post;
    post.u32(s.postVersion);
    for (int i = 0; i < 7; i++) post.u32(0);
    if (s.postVersion == 0x00020000) {
        post.u16(unsigned(s.postNames.size()));
        std::vector<std::string> custom;
        for (size_t i = 0; i < s.postNames.size(); i++) {
            custom.push_back(s.postNames[i]);
            post.u16(unsigned(258 + i));
        }
        for (const std::string& c : custom) post.u8(unsigned(c.size())), post.text(c);
    }
    t["post"] = post.b;

    if (!s.kerns.empty()) {
        Bytes kern;
        kern.u16(0), kern.u16(1);
        const unsigned length = 14 + 6 * unsigned(s.kerns.size());
        kern.u16(0), kern.u16(s.kernSubtableLength < 0 ? length : unsigned(s.kernSubtableLength));
        kern.u16(1);
        kern.u16(unsigned(s.kerns.size())), kern.u16(0), kern.u16(0), kern.u16(0);
        for (const auto& k : s.kerns)
            kern.u16(unsigned(std::get<0>(k))), kern.u16(unsigned(std::get<1>(k))),
                kern.i16(std::get<2>(k));
        t["kern"] = kern.b;
    }

    Bytes file;
    file.u32(0x00010000), file.u16(unsigned(t.size())), file.u16(0), file.u16(0), file.u16(0);
    uint32_t offset = uint32_t(12 + 16 * t.size());
    std::string body;
    for (const auto& e : t) {
        file.text(e.first);
        file.u32(0), file.u32(offset + uint32_t(body.size())), file.u32(uint32_t(e.second.size()));
        body += e.second;
        while (body.size() % 4) body.push_back(0);
    }
    return file.b + body;
}

inline void writeTtf(const std::string& path, const TtfSpec& s) {
    std::ofstream(path, std::ios::binary) << buildTtf(s);
}

// A square glyph from (x0, y0) to (x1, y1), font units, counter-clockwise.
inline TtfGlyph squareGlyph(int x0, int y0, int x1, int y1, uint16_t advance) {
    TtfGlyph g;
    g.contours = {{{x0, y0, true}, {x1, y0, true}, {x1, y1, true}, {x0, y1, true}}};
    g.advance = advance;
    return g;
}
