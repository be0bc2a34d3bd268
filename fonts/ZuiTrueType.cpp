// The TrueType font loader (ZuiTrueType.h).
#include "ZuiTrueType.h"

#include "ZuiMemPool.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Reads TrueType bytes through one bounded big-endian cursor and builds a font's glyphs, character
// map and kerning pairs from them. ZuiTrueTypeFile holds the bytes and the table directory;
// seekTable has to choose a table before seek and the reads, because they all share m_start, m_pos
// and m_end. A failed read adds to the shared errors counter and yields 0, so the loader reads
// several values in a row and tests the counter once. build gathers sizes, metrics, glyph offsets,
// character map and names first, since the glyphs and defineChars take them, and attaches kerning
// last, to glyphs the font already has.
const char* const ZuiTrueTypeLoader::stdMacPostscriptNames[258] = {
    ".notdef", ".null", "CR", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent",
    "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma",
    "hyphen", "period", "slash", "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at", "A",
    "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright",
    "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
    "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft",
    "bar", "braceright", "asciitilde", "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde",
    "Odieresis", "Udieresis", "aacute", "agrave", "acircumflex", "adieresis", "atilde",
    "aring", "ccedilla", "eacute", "egrave", "ecircumflex", "edieresis", "iacute", "igrave",
    "icircumflex", "idieresis", "ntilde", "oacute", "ograve", "ocircumflex", "odieresis",
    "otilde", "uacute", "ugrave", "ucircumflex", "udieresis", "dagger", "degree", "cent",
    "sterling", "section", "bullet", "paragraph", "germandbls", "registered", "copyright",
    "trademark", "acute", "dieresis", "notequal", "AE", "Oslash", "infinity", "plusminus",
    "lessequal", "greaterequal", "yen", "mu", "partialdiff", "summation", "product", "pi",
    "integral", "ordfeminine", "ordmasculine", "Omega", "ae", "oslash", "questiondown",
    "exclamdown", "logicalnot", "radical", "florin", "approxequal", "Delta", "guillemotleft",
    "guillemotright", "ellipsis", "nbspace", "Agrave", "Atilde", "Otilde", "OE", "oe",
    "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide",
    "lozenge", "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft",
    "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase",
    "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex", "Aacute", "Edieresis",
    "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute", "Ocircumflex", "apple",
    "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde", "macron",
    "breve", "dotaccent", "ring", "cedilla", "hungarumlaut", "ogonek", "caron", "Lslash",
    "lslash", "Scaron", "scaron", "Zcaron", "zcaron", "brokenbar", "Eth", "eth", "Yacute",
    "yacute", "Thorn", "thorn", "minus", "multiply", "onesuperior", "twosuperior",
    "threesuperior", "onehalf", "onequarter", "threequarters", "franc", "Gbreve", "gbreve",
    "Idot", "Scedilla", "scedilla", "Cacute", "cacute", "Ccaron", "ccaron", "dmacron"};

// ---- The file ------------------------------------------------------------------------------

ZuiTrueTypeFile::ZuiTrueTypeFile(const ZuiName& path) {
    size_t n = 0;
    char* bytes = path.isNull() ? nullptr : ZuiSys::load(path.text(), &n);
    if (!bytes) {
        // A null path or a failed load leaves no tables and nTables at 0, so the loader later
        // fails through the ordinary missing-table path.
        errors++;
        return;
    }
    // The object keeps its own copy and gives the loaded buffer back, so the destructor frees the
    // same kind of block whichever constructor ran. An empty file still gets a block of one byte.
    m_data = static_cast<uint8_t*>(ZuiMemPool::t_malloc(n ? n : 1));
    std::memcpy(m_data, bytes, n);
    m_size = n;
    ZuiMemPool::t_free(bytes);
    readDirectory();
}

ZuiTrueTypeFile::ZuiTrueTypeFile(const void* bytes, size_t n) {
    m_data = static_cast<uint8_t*>(ZuiMemPool::t_malloc(n ? n : 1));
    // The caller keeps its bytes. With n at 0 the pointer may be null, so nothing is copied then.
    if (n) std::memcpy(m_data, bytes, n);
    m_size = n;
    readDirectory();
}

ZuiTrueTypeFile::~ZuiTrueTypeFile() {
    if (m_tables) ZuiMemPool::t_free(m_tables);
    if (m_data) ZuiMemPool::t_free(m_data);
}

// Runs with the cursor spanning the whole file, since no table is known yet; seekTable narrows the
// span afterwards.
void ZuiTrueTypeFile::readDirectory() {
    m_start = m_pos = 0;
    m_end = m_size;
    if (readU32() != 0x00010000u) {
        errors++;
        return;
    }
    unsigned n = readU16();
    // These are three 16-bit values for a binary search of the directory, which the linear
    // findTable does not need.
    skip(6);
    // An entry takes 16 bytes, so 10 tables need 160 bytes left. Testing this before the
    // allocation means the loop below cannot run short.
    if (errors || left() < size_t(n) * 16) {
        errors++;
        return;
    }
    m_tables = static_cast<Table*>(ZuiMemPool::t_malloc(sizeof(Table) * (n ? n : 1)));
    for (unsigned i = 0; i < n; i++) {
        Table& t = m_tables[i];
        t.tag = readU32();
        t.checksum = readU32();
        t.offset = readU32();
        t.length = readU32();
        // A table reaching past the file is cut to the file.
        if (t.offset > m_size) t.offset = uint32_t(m_size), t.length = 0;
        // The offset is clamped first, so this subtraction cannot wrap. In a file of 1000 bytes,
        // offset 900 with length 300 becomes length 100, and offset 2000 becomes offset 1000 with
        // length 0.
        if (t.length > m_size - t.offset) t.length = uint32_t(m_size - t.offset);
    }
    // The count is set last: after any earlier return it is still 0 and findTable never touches
    // the null m_tables.
    nTables = n;
}

// Leaves the cursor where it is, so it also serves to learn a table's length without moving the
// reader.
const ZuiTrueTypeFile::Table* ZuiTrueTypeFile::findTable(uint32_t t) {
    for (unsigned i = 0; i < nTables; i++)
        if (m_tables[i].tag == t) return &m_tables[i];
    errors++;
    return nullptr;
}

const ZuiTrueTypeFile::Table* ZuiTrueTypeFile::seekTable(uint32_t t) {
    const Table* table = findTable(t);
    if (!table) return nullptr;
    m_start = m_pos = table->offset;
    // The directory was cut to the file, so this end lies within m_data and the reads need to
    // check only m_end.
    m_end = size_t(table->offset) + table->length;
    return table;
}

bool ZuiTrueTypeFile::seek(size_t offset) {
    // Compares the offset with the table's size rather than adding it to m_start first, so a huge
    // offset cannot overflow. An offset equal to the size is accepted and leaves nothing to read.
    if (offset > m_end - m_start) {
        errors++;
        m_pos = m_end;
        return false;
    }
    m_pos = m_start + offset;
    return true;
}

bool ZuiTrueTypeFile::skip(size_t n) {
    if (n > left()) {
        errors++;
        m_pos = m_end;
        return false;
    }
    m_pos += n;
    return true;
}

uint32_t ZuiTrueTypeFile::readU32() {
    if (left() < 4) {
        errors++;
        // Moving to the end after a short read makes the following reads fail as well, instead of
        // picking up leftover bytes out of step, until a seek sets the position again.
        m_pos = m_end;
        return 0;
    }
    const uint8_t* p = m_data + m_pos;
    m_pos += 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t ZuiTrueTypeFile::readU16() {
    if (left() < 2) {
        errors++;
        m_pos = m_end;
        return 0;
    }
    const uint8_t* p = m_data + m_pos;
    m_pos += 2;
    return uint16_t(p[0] << 8 | p[1]);
}

int16_t ZuiTrueTypeFile::readI16() {
    // The same 16 bits taken as two's complement: 0xFFFE becomes -2.
    return int16_t(readU16());
}

uint8_t ZuiTrueTypeFile::readU8() {
    if (left() < 1) {
        errors++;
        return 0;
    }
    return m_data[m_pos++];
}

int8_t ZuiTrueTypeFile::readI8() {
    return int8_t(readU8());
}

int ZuiTrueTypeFile::readU16(uint16_t* out, size_t n) {
    // Dividing what is left, rather than doubling n, keeps the test free of overflow. On failure
    // nothing has been written to out.
    if (n > left() / 2) {
        errors++;
        m_pos = m_end;
        return -1;
    }
    for (size_t i = 0; i < n; i++) out[i] = readU16();
    return 0;
}

int ZuiTrueTypeFile::readU8(uint8_t* out, size_t n) {
    if (n > left()) {
        errors++;
        m_pos = m_end;
        return -1;
    }
    std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return 0;
}

float ZuiTrueTypeFile::readFloat() {
    const int32_t v = int32_t(readU32());
    // The shift rounds down and the low 6 bits add the fraction back, which also holds below zero:
    // a raw -32 gives -1 + 32/64 = -0.5.
    return float(v >> 6) + float(v & 63) / 64.0f;
}

// ---- The loader ----------------------------------------------------------------------------

namespace {

// Each tag is four ASCII letters packed with the first in the high byte, as readU32 delivers them:
// 0x68656164 is "head".
const uint32_t tagName = 0x6E616D65, tagMaxp = 0x6D617870, tagHead = 0x68656164,
               tagHhea = 0x68686561, tagHmtx = 0x686D7478, tagLoca = 0x6C6F6361,
               tagGlyf = 0x676C7966, tagCmap = 0x636D6170, tagPost = 0x706F7374,
               tagKern = 0x6B65726E;

// A contour's points in em units, with the on-curve flag.
struct Point {
    float x, y;
    bool on;
};

// Appends the cubic form of straight and quadratic pieces to a contour's list of floats.
class CubicContour {
public:
    // Only a reference is kept, so the vector has to outlive this object.
    explicit CubicContour(std::vector<float>& out) : m_out(out) {}
    // Nothing is written yet. The start point goes out with the first segment, so a contour
    // without segments leaves the list empty and contourOutline can answer null.
    void start(float x, float y) {
        m_x = x, m_y = y;
        m_started = false;
    }
    void line(float x, float y) {
        // The control points sit at one and two thirds of the way: from (0,0) to (3,0) they are
        // (1,0) and (2,0).
        cubic(m_x + (x - m_x) / 3, m_y + (y - m_y) / 3, m_x + 2 * (x - m_x) / 3,
              m_y + 2 * (y - m_y) / 3, x, y);
    }
    void quad(float qx, float qy, float x, float y) {
        // Raises the degree without changing the curve: each cubic control point lies two thirds
        // of the way from an end to the quadratic one. From (0,0) by (3,3) to (6,0) they are (2,2)
        // and (4,2).
        cubic(m_x + 2 * (qx - m_x) / 3, m_y + 2 * (qy - m_y) / 3, qx + (x - qx) / 3,
              qy + (y - qy) / 3, x, y);
    }

private:
    // The list holds the start point and then three points per segment, so k segments make 2 + 6k
    // floats. The segment's end becomes the start of the next.
    void cubic(float x1, float y1, float x2, float y2, float x3, float y3) {
        if (!m_started) {
            m_out.push_back(m_x);
            m_out.push_back(m_y);
            m_started = true;
        }
        for (float v : {x1, y1, x2, y2, x3, y3}) m_out.push_back(v);
        m_x = x3, m_y = y3;
    }
    std::vector<float>& m_out;
    float m_x = 0, m_y = 0;
    bool m_started = false;
};

// One TrueType contour (quadratic, with implied on-curve midpoints) as a closed cubic
// contour; null when it makes no segment.
ZuiOutline* contourOutline(const Point* p, size_t n) {
    if (n == 0) return nullptr;
    std::vector<float> out;
    CubicContour c(out);
    Point start = p[0];
    bool pending = false;
    Point control{};
    size_t first = 1;
    // A contour may begin with an off-curve point, but a curve needs a start on the outline. The
    // last point serves when it is on the curve; otherwise the midpoint of the two neighbouring
    // controls does, so (10,10) and (0,10) start at (5,10).
    if (!p[0].on) {
        pending = true;
        control = p[0];
        const Point& last = p[n - 1];
        if (last.on) {
            start = last;
            n--; // the last point is the start
        } else {
            start = {(last.x + p[0].x) / 2, (last.y + p[0].y) / 2, true};
        }
    }
    c.start(start.x, start.y);
    for (size_t i = first; i < n; i++) {
        const Point& q = p[i];
        if (q.on) {
            if (pending)
                c.quad(control.x, control.y, q.x, q.y);
            else
                c.line(q.x, q.y);
            pending = false;
        } else {
            // Two off-curve points in a row imply an on-curve point halfway between them. The
            // first curve ends there, and the new point becomes the control of the next.
            if (pending)
                c.quad(control.x, control.y, (control.x + q.x) / 2, (control.y + q.y) / 2);
            control = q;
            pending = true;
        }
    }
    // A control still waiting at the end belongs to the curve that returns to the start point.
    if (pending) c.quad(control.x, control.y, start.x, start.y);
    if (out.empty()) return nullptr;
    return new ZuiOutline(out.data(), unsigned(out.size()));
}

// A simple glyph's contours at the reader (after the contour count and the box); empty on
// damaged data.
std::vector<ZuiOutline*> simpleGlyph(ZuiTrueTypeFile& f, int contours, float unitsPerEm) {
    std::vector<ZuiOutline*> outlines;
    // The caller passes only a positive contour count; ends.back() below relies on that.
    std::vector<uint16_t> ends(static_cast<size_t>(contours));
    if (f.readU16(ends.data(), ends.size()) != 0) return outlines;
    for (size_t i = 1; i < ends.size(); i++)
        if (ends[i] <= ends[i - 1]) return outlines; // contour ends must increase
    // The ends are indices of last points, so ends of 3 and 7 mean 8 points: 0 to 3 and 4 to 7.
    const size_t nPoints = size_t(ends.back()) + 1;
    const uint16_t instructions = f.readU16();
    if (!f.skip(instructions)) return outlines;
    // Every point takes at least a flag byte: a count the glyph's data cannot hold is damage.
    if (nPoints > f.left()) return outlines;
    std::vector<uint8_t> flags(nPoints);
    // The index advances inside the body, because one flag byte with bit 8 set is followed by a
    // count of further points sharing it. The copies stop at nPoints, so a count that is too large
    // cannot write past the vector.
    for (size_t i = 0; i < nPoints && !f.errors;) {
        const uint8_t flag = f.readU8();
        flags[i++] = flag;
        if (flag & 8)
            for (unsigned r = f.readU8(); r > 0 && i < nPoints; r--) flags[i++] = flag;
    }
    std::vector<Point> pts(nPoints);
    // The file stores all x values before all y values, hence two passes over the same flags, each
    // with its own running sum.
    for (int axis = 0; axis < 2 && !f.errors; axis++) {
        const uint8_t shortBit = axis ? 4 : 2, sameBit = axis ? 32 : 16;
        int v = 0;
        for (size_t i = 0; i < nPoints; i++) {
            const uint8_t flag = flags[i];
            // Coordinates are differences from the previous point. A short one is an unsigned byte
            // whose sign is in sameBit; for a long one sameBit means no change and no bytes. After
            // 100, a short byte 30 with sameBit clear gives 70.
            if (flag & shortBit) {
                const int d = f.readU8();
                v += (flag & sameBit) ? d : -d;
            } else if (!(flag & sameBit)) {
                v += f.readI16();
            }
            (axis ? pts[i].y : pts[i].x) = float(v) / unitsPerEm;
            pts[i].on = flag & 1;
        }
    }
    if (f.errors) return outlines;
    size_t from = 0;
    for (uint16_t end : ends) {
        if (ZuiOutline* o = contourOutline(&pts[from], size_t(end) + 1 - from)) outlines.push_back(o);
        from = size_t(end) + 1;
    }
    return outlines;
}

// The 8-bit map of a platform-1 character map subtable at the reader: formats 0, 4 and 6;
// false for any other.
bool macMap(ZuiTrueTypeFile& f, int* map) {
    const uint16_t format = f.readU16();
    if (format == 0) {
        f.skip(4);
        uint8_t ids[256];
        if (f.readU8(ids, 256) != 0) return false;
        for (int c = 0; c < 256; c++) map[c] = ids[c];
        return true;
    }
    if (format == 6) {
        f.skip(4);
        const unsigned first = f.readU16(), count = f.readU16();
        for (unsigned i = 0; i < count && !f.errors; i++) {
            const uint16_t id = f.readU16();
            // Entries for codes above 255 are still read but not stored, since the map has only
            // 256 places.
            if (first + i < 256) map[first + i] = id;
        }
        return !f.errors;
    }
    if (format == 4) {

        f.skip(4);
        // The file stores twice the number of segments.
        const unsigned segments = f.readU16() / 2;
        f.skip(6);
        std::vector<uint16_t> endCode(segments), startCode(segments), delta(segments);
        if (f.readU16(endCode.data(), segments) != 0) return false;
        // A padding word separates the end codes from the start codes.
        f.skip(2);
        if (f.readU16(startCode.data(), segments) != 0) return false;
        if (f.readU16(delta.data(), segments) != 0) return false;
        const size_t rangeAt = f.tell();
        for (unsigned s = 0; s < segments; s++) {
            const uint16_t rangeOffset = (f.seek(rangeAt + 2 * s), f.readU16());
            for (unsigned c = startCode[s]; c <= endCode[s] && c < 256; c++) {
                unsigned id;
                if (rangeOffset == 0) {
                    // The delta is held unsigned, and the mask makes it act as a signed one: code
                    // 65 with delta 0xFFE3 gives 65572, which wraps to glyph 36.
                    id = (c + delta[s]) & 0xFFFF;
                } else {
                    // The range offset counts from the position of its own entry, hence the 2 * s.
                    // For segment 1 with offset 4 and start code 65, code 66 is read at rangeAt +
                    // 8.
                    if (!f.seek(rangeAt + 2 * s + rangeOffset + 2 * (c - startCode[s])))
                        return false;
                    id = f.readU16();
                    // Glyph 0 stands for a missing character, so the delta is not applied to it.
                    if (id) id = (id + delta[s]) & 0xFFFF;
                }
                map[c] = int(id);
            }
        }
        return !f.errors;
    }
    return false;
}

} // namespace

ZuiName ZuiTrueTypeLoader::fontName(ZuiTrueTypeFile& f) {
    if (!f.seekTable(tagName)) return ZuiName();
    f.readU16();
    const unsigned count = f.readU16(), strings = f.readU16();
    for (unsigned i = 0; i < count && !f.errors; i++) {
        const uint16_t platform = f.readU16(), encoding = f.readU16();
        f.readU16();
        const uint16_t id = f.readU16(), length = f.readU16(), offset = f.readU16();
        // Takes only the Macintosh Roman record of name 4, the full font name, whose text has one
        // byte per character and can go into a ZuiName as it is.
        if (platform != 1 || encoding != 0 || id != 4 || f.errors) continue;
        const size_t back = f.tell();
        // String offsets count from the storage area, which itself is given relative to the start
        // of the table.
        if (!f.seek(size_t(strings) + offset)) return ZuiName();
        std::string text(length, '\0');
        if (length && f.readU8(reinterpret_cast<uint8_t*>(&text[0]), length) != 0)
            return ZuiName();
        f.seek(back);
        return ZuiName::getString(text.data(), unsigned(text.size()));
    }
    return ZuiName();
}

int ZuiTrueTypeLoader::isFont(ZuiFont* font) {
    const char* path = font->fileName.text();
    const char* dot = std::strrchr(path, '.');
    // The suffix is tested before the file is opened, so files of other kinds are not loaded just
    // to be refused.
    if (!dot || ZuiName(dot + 1).lowerCase() != ZuiName("ttf")) return -1;
    ZuiTrueTypeFile f(font->fileName);
    font->name = fontName(f);
    return font->name.isNull() ? -1 : 0;
}

int ZuiTrueTypeLoader::loadFont(ZuiFont* font) {
    ZuiTrueTypeFile f(font->fileName);
    return build(font, f);
}

int ZuiTrueTypeLoader::build(ZuiFont* font, ZuiTrueTypeFile& f) {
    if (!f.seekTable(tagMaxp)) return -1;
    f.skip(4);
    const unsigned n = f.readU16();
    if (!f.seekTable(tagHead)) return -1;
    f.skip(18);
    const unsigned unitsPerEm = f.readU16();
    f.skip(30);
    const int locaFormat = f.readI16();
    if (!f.seekTable(tagHhea)) return -1;
    f.skip(34);
    const unsigned m = f.readU16();
    if (f.errors || n == 0 || unitsPerEm == 0 || m == 0) return -1;
    const float U = float(unitsPerEm);

    if (!f.seekTable(tagHmtx)) return -1;
    std::vector<uint16_t> advances(m);
    std::vector<int16_t> bearings(n);
    for (unsigned i = 0; i < m; i++) {
        advances[i] = f.readU16();
        // There may be more metrics than glyphs. The surplus bearings are still read, to keep the
        // cursor in step, but not stored.
        if (i < n) bearings[i] = f.readI16(); else f.readI16();
    }
    // Glyphs from m on store only a bearing; they share the last advance, which the glyph loop
    // takes with min(i, m - 1).
    for (unsigned i = m; i < n; i++) bearings[i] = f.readI16();
    if (f.errors) return -1;

    if (!f.seekTable(tagLoca)) return -1;
    // One entry more than there are glyphs, so that glyph i always spans loca[i] to loca[i + 1].
    std::vector<uint32_t> loca(size_t(n) + 1);
    // Format 0 stores half the offset in 16 bits: a stored 150 means byte 300.
    for (unsigned i = 0; i <= n; i++) loca[i] = locaFormat == 0 ? 2u * f.readU16() : f.readU32();
    if (f.errors) return -1;

    // The character map: the first Macintosh subtable that can be read, else the identity.
    int map[256];
    for (int c = 0; c < 256; c++) map[c] = c;
    if (!f.seekTable(tagCmap)) return -1;
    f.readI16();
    const unsigned subtables = f.readU16();
    std::vector<uint32_t> macOffsets;
    for (unsigned i = 0; i < subtables && !f.errors; i++) {
        const uint16_t platform = f.readU16();
        f.readU16();
        const uint32_t offset = f.readU32();
        if (platform == 1) macOffsets.push_back(offset);
    }
    if (f.errors) return -1;
    for (uint32_t offset : macOffsets) {
        // macMap may fail after writing some codes, so it works on a copy, and only a complete
        // result replaces the identity map.
        int candidate[256];
        std::copy(map, map + 256, candidate);
        if (f.seek(offset) && macMap(f, candidate)) {
            std::copy(candidate, candidate + 256, map);
            break;
        }
        // A damaged subtable must not spoil the next one or the tables after it, so its errors are
        // forgotten.
        f.errors = 0;
    }

    // Glyph names.
    std::vector<ZuiName> names(n, ZuiName(stdMacPostscriptNames[0]));
    if (const ZuiTrueTypeFile::Table* post = f.seekTable(tagPost)) {
        const uint32_t version = f.readU32();
        f.seek(32);
        if (version == 0x00020000u) {
            const unsigned g = f.readU16();
            std::vector<uint16_t> index(g);
            // Names only when the table holds strings after the indices.
            if (f.readU16(index.data(), g) == 0 && post->length > 34 + 2 * size_t(g)) {
                std::vector<ZuiName> strings;
                while (f.left() > 0) {
                    const unsigned len = f.readU8();
                    std::string s(len, '\0');
                    if (len && f.readU8(reinterpret_cast<uint8_t*>(&s[0]), len) != 0) break;
                    strings.push_back(ZuiName::getString(s.data(), len));
                }
                for (unsigned i = 0; i < std::min(n, g); i++) {
                    const unsigned k = index[i];
                    // Indices below 258 name a standard glyph and higher ones count into the
                    // table's own strings: 260 is strings[2]. An index beyond the strings leaves
                    // ".notdef".
                    if (k < 258)
                        names[i] = ZuiName(stdMacPostscriptNames[k]);
                    else if (k - 258 < strings.size())
                        names[i] = strings[k - 258];
                }
            }
        } else if (version == 0x00028000u) {
            const unsigned g = f.readU16();
            for (unsigned i = 0; i < std::min(n, g) && !f.errors; i++) {
                // Here each glyph stores a signed distance from its own number to its place in the
                // standard order: glyph 40 with -3 takes name 37.
                const int k = int(i) + f.readI8();
                if (k >= 0 && k < 258 && !f.errors) names[i] = ZuiName(stdMacPostscriptNames[k]);
            }
        } else {
            for (unsigned i = 1; i < std::min(n, 258u); i++)
                names[i] = ZuiName(stdMacPostscriptNames[i]);
        }
    }
    // Names are optional, so a missing or damaged table leaves default names and does not fail the
    // font.
    f.errors = 0;

    // Glyphs.
    const ZuiTrueTypeFile::Table* glyf = f.findTable(tagGlyf);
    if (!glyf) return -1;
    std::vector<ZuiFontChar*> chars(n);
    for (unsigned i = 0; i < n; i++) {
        const uint16_t adv = advances[std::min(i, m - 1)];
        std::vector<ZuiOutline*> outlines;
        // Equal offsets mark a glyph without an outline, such as a space. It still gets an object
        // with its name and advance, so that glyph numbers stay in step with the map and the
        // kerning pairs.
        if (loca[i] < loca[i + 1] && loca[i + 1] <= glyf->length) {
            f.seekTable(tagGlyf);
            if (f.seek(loca[i])) {
                const int contours = f.readI16();
                f.skip(8);
                if (contours > 0 && !f.errors) outlines = simpleGlyph(f, contours, U);
            }
        }
        chars[i] = new ZuiFontChar(names[i], outlines.empty() ? nullptr : outlines.data(),
                                   unsigned(outlines.size()), -float(bearings[i]) / U, 0,
                                   float(adv) / U);
    }
    // Kerning is read only when no read error was counted up to here.
    const bool glyphsClean = f.errors == 0;
    font->defineChars(chars.data(), n, map);

    // Kerning: the first horizontal format-0 subtable, pairs grouped by their left glyph.
    if (glyphsClean && f.seekTable(tagKern)) {
        f.readU16();
        const unsigned count = f.readU16();
        for (unsigned s = 0; s < count && !f.errors; s++) {
            f.readU16();
            const unsigned length = f.readU16(), coverage = f.readU16();
            if (length < 6) break;
            // The high byte is the subtable's format and the low bits its direction and kind.
            // Others are skipped by their length, which includes the 6 header bytes already read.
            if ((coverage >> 8) != 0 || (coverage & 7) != 1) {
                f.skip(length - 6);
                continue;
            }
            const unsigned pairs = f.readU16();
            f.skip(6);
            std::vector<int> list;
            int left = -1;
            // Hands over the pairs gathered for one left glyph. A left index outside the font is
            // dropped here, and the list is emptied either way for the next group.
            auto hand = [&]() {
                if (left >= 0 && unsigned(left) < n && !list.empty())
                    font->chars[left]->setKerns(list.data(), unsigned(list.size()));
                list.clear();
            };
            for (unsigned p = 0; p < pairs; p++) {
                const int l = f.readU16(), r = f.readU16(), v = f.readI16();
                if (f.errors) break;
                if (l != left) {
                    hand();
                    left = l;
                }
                list.push_back(r);
                // Values are scaled to thousandths of an em and rounded to the nearest: -41 at
                // 2048 units per em is -20.02 and becomes -20.
                list.push_back(int(std::floor(double(v) * 1000.0 / U + 0.5)));
            }
            hand();
            break;
        }
    }
    return font->isLoaded() ? 0 : -1;
}
