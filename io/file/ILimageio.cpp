// The row and tile engine of the native image stream (see ILimage.h).
//
// Writing gathers rows into a strip one tile high and cuts it into tiles when it is full;
// each plane of a tile is compressed into its own chunk. Reading finds the tiles that cover
// the next rows in whatever order the stream holds them: tiles met too early are parked (as
// a position on a seekable file, in an unlinked temporary file on a stream), tiles taller
// than the strip keep their remaining rows for the next strip. Rows sit in the strip buffers
// in delivery order (bottom-up images deliver their last image row first), so row n of the
// strip is always buffer row n. Every tile rectangle read from the file is checked against
// the image before anything is decoded.
#include "FLmem.h"
#include "FLsystem.h"
#include "ILcompress.h"
#include "ILdepth.h"
#include "ILimage.h"
#include "ILtile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <unistd.h>

namespace {

using FLchunk::FOR4;
using FLchunk::TBMP;
const uint32_t RGBA = FLid("RGBA"), ZBUF = FLid("ZBUF"), AUXC = FLid("AUXC");

// One pool serves all images. It is created on first use and not deleted, so tiles can still be
// handed back while static objects are being destroyed at exit.
FLmem& tilePool() {
    static FLmem* pool = new FLmem(sizeof(ILtile), 32);
    return *pool;
}

// Stores a tile coordinate big-endian in 16 bits, so 300 becomes the bytes 1 and 44. Bits above
// the low sixteen are dropped.
void putTileCoord(uint8_t* p, int v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
// The inverse of putTileCoord. The result lies between 0 and 65535 and cannot be negative, which
// is why addTile tests just the order of the corners and the upper bounds.
int tileCoord(const uint8_t* p) {
    return p[0] << 8 | p[1];
}

// The sample value that stands for full intensity in a type: 255 here, with specialisations for
// 16-bit samples and for floats, whose full value is 1.
template <typename T>
T fullValue() {
    return T(255);
}
template <>
uint16_t fullValue<uint16_t>() {
    return 65535;
}
template <>
float fullValue<float>() {
    return 1.0f;
}

// One sample from type S to type D.
template <typename S, typename D>
D convertSample(S v) {
    if constexpr (std::is_same<S, D>::value) {
        return v;
    } else if constexpr (std::is_same<S, float>::value) {
        // Floats are clamped to 0..1 and rounded to the nearest step: 0.5 becomes 0.5 x 255 + 0.5
        // = 128 in 8 bits. The negated test on the next line also sends a NaN to 0, as a plain v
        // <= 0 would not.
        const float top = float(fullValue<D>());
        if (!(v > 0)) return D(0);
        if (v >= 1.0f) return D(top);
        return D(v * top + 0.5f);
    } else if constexpr (std::is_same<D, float>::value) {
        return float(v) / float(fullValue<S>());
    } else if constexpr (sizeof(S) > sizeof(D)) {
        return D(v >> 8); // 16 to 8 bits: the high byte
    } else {
        // Multiplying by 257 repeats the byte in both halves, so 0x12 becomes 0x1212 and 255
        // becomes exactly 65535. Taking the high byte again gives back the same value.
        return D(v * 257); // 8 to 16 bits
    }
}

// Converts n samples; in place when the output samples are no wider than the input ones
// (each output is written at or before the input it came from).
template <typename S, typename D>
void convertRow(const uint8_t* in, uint8_t* out, long n) {
    // The ascending order is what permits the in-place use: going from 2 bytes to 1, sample i is
    // read at 2i and written at i, so samples still to be read stay intact. The copy through a
    // local keeps the access free of alignment demands.
    for (long i = 0; i < n; i++) {
        S s;
        std::memcpy(&s, in + i * sizeof(S), sizeof(S));
        D d = convertSample<S, D>(s);
        std::memcpy(out + i * sizeof(D), &d, sizeof(D));
    }
}

// Fills the channels that the image lacks, in the normal layout (alpha, blue, green, red).
template <typename T>
void fillMissing(uint8_t* row, long width, unsigned mask) {
    T* p = reinterpret_cast<T*>(row);
    const T full = fullValue<T>();
    for (long x = 0; x < width; x++, p += 4) {
        // Bit n of the mask says that slot n of the four is stored. Masks 4 and 5 are grey, held
        // in the green slot and copied to blue and red; where alpha is absent it becomes opaque.
        // Mask 15 has nothing to fill and falls to the default.
        switch (mask) {
        case 0:
            p[0] = full, p[1] = p[2] = p[3] = T(0);
            break;
        case 1:
            p[1] = p[2] = p[3] = T(0);
            break;
        case 4:
            p[0] = full, p[1] = p[3] = p[2];
            break;
        case 5:
            p[1] = p[3] = p[2];
            break;
        case 14:
            p[0] = full;
            break;
        default:
            break;
        }
    }
}

int popcount(unsigned m) { return __builtin_popcount(m); }

} // namespace

// ---------------------------------------------------------------- layout

unsigned ILimage::channelMask() const {
    // The normal layout keeps four slots per pixel and marks those in use: 14 is colour without
    // alpha, 5 is grey with alpha. The packed layout has no gaps, so its masks run up from bit 0:
    // the same two images give 7 and 3. C_COLOR is tested first and so wins over C_NOCOLOR.
    bool packed = (m_state & S_PACKED) != 0;
    bool alpha = (m_flags & C_ALPHA) != 0;
    if (m_flags & C_COLOR) return packed ? (alpha ? 15u : 7u) : (alpha ? 15u : 14u);
    if (m_flags & C_NOCOLOR) return alpha ? 1u : 0u;
    return packed ? (alpha ? 3u : 1u) : (alpha ? 5u : 4u);
}

int ILimage::layout() {
    // The sizes are worked out once per image and kept while S_LAYOUT is set. Row and tile code
    // uses m_linePixel, m_auxPixel and m_maxPixel, so this has to succeed before either touches a
    // buffer.
    if (m_state & S_LAYOUT) return 0;
    if (!m_comp[0] || !m_comp[1] || !m_comp[2]) {
        // A header read is past this point only with a compressor id that no compressor
        // answers: every later call says so, as the header's own failure did.
        seterror((m_state & S_HEADER) ? E_COMPRESSOR : E_INTERNAL);
        return -1;
    }
    m_mask = channelMask();
    // Outside the packed layout a pixel takes four samples in memory whatever the mask says: 8-bit
    // colour without alpha is 4 bytes wide there and 3 when packed. With no colour channel at all
    // the pixel size becomes 0, which startRead takes as no colour plane.
    m_channels = (m_state & S_PACKED) ? popcount(m_mask) : 4;
    m_linePixel = m_mask ? m_bytes * m_channels : 0;
    // Two-plane 16-bit colour is coded as two planes of 1-byte samples.
    m_comp[0]->init(m_channels, m_mask, (m_flags & C_TWOPLANE) ? 1 : m_bytes);
    m_comp[1]->init(1, 1, 4);
    int count = 0, bytes = 0;
    const int8_t* aux = nullptr;
    uint32_t size;
    void* data;
    if (m_fields.get(IL_AUX, &size, &data) == 0 && size >= 2) aux = static_cast<const int8_t*>(data);
    // The first two bytes of the field are the channel count and the bytes per element. A count
    // that is not positive or a width other than 1, 2 or 4 leaves the plane with no channels.
    if (aux && aux[0] > 0 && (aux[1] == 1 || aux[1] == 2 || aux[1] == 4)) count = aux[0], bytes = aux[1];
    // An auxiliary plane has at most 16 channels: its mask must fit the compressor's.
    if (count > 16) {
        seterror(E_BADPIXEL);
        return -1;
    }
    // The mask has one bit per channel from bit 0, so three channels give 7. The element width
    // passed on is at least 1, even when there is no auxiliary plane.
    m_comp[2]->init(count, count > 0 ? (1u << count) - 1 : 0u, bytes ? bytes : 1);
    m_auxPixel = (m_state & S_AUX) ? count * bytes : 0;
    // The widest pixel among the planes lets puttile size one scratch buffer that serves all
    // planes of a tile in turn.
    m_maxPixel = std::max({m_linePixel, (m_flags & C_DEPTH) ? 4 : 0, m_auxPixel});
    m_state |= S_LAYOUT;
    return 0;
}

int ILimage::planePixel(int plane) const { return plane == 0 ? m_linePixel : plane == 1 ? 4 : m_auxPixel; }

// Anything but the three plane chunks gives -1, including "RGB2". startStrip therefore passes over
// such a chunk, and low bytes are reached through readPair alone.
int ILimage::planeOf(uint32_t id) const { return id == RGBA ? 0 : id == ZBUF ? 1 : id == AUXC ? 2 : -1; }

int ILimage::checkPlanes(const void* color, const void* depth, const void* aux, bool tile) {
    // A plane's pointer has to be given exactly when the image has that plane; leaving one out is
    // as much an error as adding one.
    bool bad = (color != nullptr) != hasColor();
    bool hasAux = (m_state & S_AUX) != 0;
    if ((aux != nullptr) != hasAux) {
        if (tile) std::fprintf(stderr, "0x%lx, 0x%lx, 0x%lx\n", (unsigned long)aux, (unsigned long)m_state, 2048ul);
        bad = true;
    }
    // Until the header is out, passing depth is what declares the depth plane. Callers must
    // therefore run this check before header(), or the flag would come too late to be written.
    // Once the header exists, depth has to agree with it like the other planes.
    if (!(m_state & S_HEADER)) {
        if (depth) m_flags |= C_DEPTH;
    } else if ((depth != nullptr) != ((m_flags & C_DEPTH) != 0)) {
        bad = true;
    }
    if (bad) {
        seterror(E_PLANES);
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- writing

int ILimage::bgnline(void** color, void** depth, void** aux) {
    // Hands out pointers into the strip buffers; nothing is written until endline finds the strip
    // full or the image finished. The pointer arguments double as the list of planes, null meaning
    // that the plane is not supplied.
    if (!writing()) {
        seterror(E_WRITEMODE);
        return -1;
    }
    if (m_state & S_TILES) {
        seterror(E_MIXED);
        return -1;
    }
    if (checkPlanes(color, depth, aux, false) != 0 || header() != 0) return -1;
    if (m_state & S_COMPLETE) {
        seterror(E_TOOMANYLINES);
        return -1;
    }
    if (!(m_state & S_LINES)) {
        if (layout() != 0) return -1;
        m_first = m_line = 0;
        const void* given[3] = {color, depth, aux};
        for (int p = 0; p < 3; p++) {
            if (!given[p]) continue;
            // Allocated once at full strip height and reused for each later strip. The zeroes hold
            // for the first strip; after that, a pixel the caller leaves alone keeps what the
            // strip before had there.
            m_buf[p] = static_cast<uint8_t*>(std::calloc(size_t(m_width) * m_th, size_t(planePixel(p))));
            if (!m_buf[p]) {
                seterror(E_RTL);
                return -1;
            }
        }
        m_state |= S_LINES;
    }
    int k = (m_state & S_BOTTOMUP) ? m_th - 1 - m_line : m_line;
    void** out[3] = {color, depth, aux};
    for (int p = 0; p < 3; p++)
        if (out[p]) *out[p] = m_buf[p] ? m_buf[p] + size_t(k) * m_width * planePixel(p) : nullptr;
    m_state |= S_INLINE;
    return 0;
}

int ILimage::endline() {
    if (!(m_state & S_INLINE)) {
        seterror(E_ENDLINE);
        return -1;
    }
    m_state &= ~S_INLINE;
    // On reading, readRow has already moved on to the next row, so closing the row just clears the
    // flag.
    if (!writing()) return 0;
    m_line++;
    // The last strip may be shorter than a tile and is flushed as it is. S_COMPLETE is set after
    // the flush because puttile refuses tiles once it is set; it is set even when the flush fails.
    if (m_first + m_line >= int(m_height)) {
        int r = flushStrip();
        m_state |= S_COMPLETE;
        return r;
    }
    return m_line == m_th ? flushStrip() : 0;
}

int ILimage::flushStrip() {
    int n = m_line, r = 0;
    bool up = (m_state & S_BOTTOMUP) != 0;
    // A short bottom-up strip occupies the last n buffer rows. With height 100 and 64-row tiles,
    // the first strip covers image rows 36 to 99; the second has n = 36, starts at buffer row 28
    // and covers image rows 0 to 35.
    int rowOffset = up ? m_th - n : 0;
    int y1 = up ? int(m_height) - m_first - n : m_first;
    int y2 = y1 + n - 1;
    // Tells puttile that the call comes from here, so that it neither reports rows mixed with
    // tiles nor switches the image to tile mode.
    m_state |= S_FLUSHING;
    for (int x = 0; x < int(m_width); x += m_tw) {
        // The last tile of the row is cut at the image edge: width 200 with 64-pixel tiles ends in
        // a tile from 192 to 199.
        int x2 = std::min(x + m_tw - 1, int(m_width) - 1);
        const void* at[3];
        for (int p = 0; p < 3; p++)
            at[p] = m_buf[p] ? m_buf[p] + (size_t(rowOffset) * m_width + x) * planePixel(p) : nullptr;
        if (puttile(x, y1, x2, y2, at[0], at[1], at[2], int(m_width)) != 0) {
            r = -1;
            break;
        }
    }
    m_state &= ~S_FLUSHING;
    // The strip counts as done even when a tile failed, so the same rows are not sent twice.
    m_first += n;
    m_line = 0;
    return r;
}

int ILimage::writePlane(uint32_t id, ILcompressor* comp, const void* data, int pixel, int x1, int y1, int x2,
                        int y2, int stride, bool raw) {
    int w = x2 - x1 + 1, h = y2 - y1 + 1;
    if (stride <= 0) stride = w;
    // The scratch buffer must already hold the 8-byte rectangle plus the plane's plain size, which
    // puttile sees to before calling. The rectangle goes first, the compressed data right behind
    // it.
    uint8_t* s = m_scratch;
    putTileCoord(s, x1);
    putTileCoord(s + 2, y1);
    putTileCoord(s + 4, x2);
    putTileCoord(s + 6, y2);
    // The plain form bypasses the compressor: rows go straight from the caller's memory to the
    // file. The chunk size is known beforehand, for example 100 x 64 pixels of 4 bytes plus the
    // rectangle is 25608.
    if (raw) {
        long row = long(w) * pixel;
        if (push(id, int(row * h + 8), 0) != 0) return -1;
        int r = write(s, 8) == 8 ? 0 : -1;
        const uint8_t* in = static_cast<const uint8_t*>(data);
        for (int y = 0; r == 0 && y < h; y++)
            if (write(in + long(y) * stride * pixel, unsigned(row)) != int(row)) r = -1;
        // The chunk is closed even after a failed write, so that the push above stays balanced.
        if (pop() != 0) r = -1;
        return r;
    }
    int n = comp->deflate(s + 8, data, w, h, stride, 0);
    if (n < 0) {
        seterror(E_COMPRESSION);
        return -1;
    }
    return put(id, n + 8, s);
}

int ILimage::puttile(int x1, int y1, int x2, int y2, const void* color, const void* depth, const void* aux,
                     int stride) {
    if (!writing()) {
        seterror(E_WRITEMODE);
        return -1;
    }
    if (checkPlanes(color, depth, aux, true) != 0 || header() != 0) return -1;
    if (!(m_state & S_FLUSHING)) {
        // An image is written either by rows or by tiles. The first direct call fixes the choice
        // with S_TILES, which bgnline checks in turn.
        if (m_state & S_LINES) {
            seterror(E_MIXED);
            return -1;
        }
        m_state |= S_TILES;
    }
    if (m_state & S_COMPLETE) {
        seterror(E_TOOMANYTILES);
        return -1;
    }
    if (!(m_state & S_TILEGROUP)) {
        // Tiles given directly need their number declared first, since that count is how the end
        // of the image is recognised. Row writing knows its end from the height instead.
        if ((m_state & S_TILES) && !(m_state & S_TILECOUNT)) {
            seterror(E_NTILES);
            return -1;
        }
        if (push(FOR4, -1, TBMP) != 0) return -1;
        m_state |= S_TILEGROUP;
        if (layout() != 0) return -1;
    }
    if (x1 < 0 || x1 > x2 || x2 >= int(m_width) || y1 < 0 || y1 > y2 || y2 >= int(m_height)) {
        seterror(E_BADTILE);
        return -1;
    }
    int w = x2 - x1 + 1, h = y2 - y1 + 1;
    // Room for the rectangle and the widest plane of this tile. The buffer grows and is kept for
    // later tiles; its old content does not matter here.
    size_t need = size_t(w) * h * m_maxPixel + 8;
    if (need > m_scratchSize) {
        uint8_t* s = static_cast<uint8_t*>(std::realloc(m_scratch, need));
        if (!s) {
            seterror(E_RTL);
            return -1;
        }
        m_scratch = s;
        m_scratchSize = need;
    }
    bool wide = w == int(m_width);
    if (color) {
        // Raw writing needs samples of one byte and pixels without unused slots. A 4-byte pixel
        // with mask 14, for instance, has an idle alpha slot and goes through the compressor,
        // which knows the mask.
        bool raw = m_comp[0]->getId() == 0 && wide && m_bytes == 1 && (m_mask == 15 || m_linePixel != 4);
        if (writePlane(RGBA, m_comp[0], color, m_linePixel, x1, y1, x2, y2, stride, raw) != 0) return -1;
    }
    if (depth && writePlane(ZBUF, m_comp[1], depth, 4, x1, y1, x2, y2, stride, false) != 0) return -1;
    if (aux) {
        bool raw = m_comp[2]->getId() == 0 && wide && m_comp[2]->getBytes() == 1;
        if (writePlane(AUXC, m_comp[2], aux, m_auxPixel, x1, y1, x2, y2, stride, raw) != 0) return -1;
    }
    // One call counts as one tile however many planes it carries. Tiles from flushStrip are not
    // counted, as endline marks those images complete.
    if ((m_state & S_TILES) && ++m_tilesWritten >= m_ntiles) m_state |= S_COMPLETE;
    return 0;
}

int ILimage::putline(const void* color, const void* depth, const void* aux) {
    void *c = nullptr, *d = nullptr, *a = nullptr;
    // Null is passed on for a missing plane, so bgnline can check the set. It also runs layout(),
    // on which the pixel sizes used in the copies below depend.
    if (bgnline(color ? &c : nullptr, depth ? &d : nullptr, aux ? &a : nullptr) != 0) return -1;
    if (color) std::memcpy(c, color, size_t(m_width) * m_linePixel);
    if (depth) std::memcpy(d, depth, size_t(m_width) * 4);
    if (aux) std::memcpy(a, aux, size_t(m_width) * m_auxPixel);
    return endline();
}

// ---------------------------------------------------------------- reading

int ILimage::skipline(int n) {
    if (writing()) {
        seterror(E_READMODE);
        return -1;
    }
    if (m_state & S_TILES) {
        seterror(E_MIXED);
        return -1;
    }
    // Skipping is merely noted here and carried out by the next bgnline, so running past the last
    // row is reported there. Zero and negative counts are ignored.
    if (n > 0) m_pending += n;
    return 0;
}

int ILimage::bgnline(const void** color, const void** depth, const void** aux) {
    if (writing()) {
        seterror(E_READMODE);
        return -1;
    }
    if (m_state & S_TILES) {
        seterror(E_MIXED);
        return -1;
    }
    if (header() != 0) return -1;
    if (m_state & S_COMPLETE) {
        seterror(E_TOOMANYLINES);
        return -1;
    }
    // The planes asked for with the first row are settled here for the whole image; later calls do
    // not change which planes are decoded.
    if (!(m_state & S_LINES) && startRead(color != nullptr, depth != nullptr, aux != nullptr) != 0) return -1;
    while (m_pending > 0 && !(m_state & S_COMPLETE)) {
        // The number of rows still to skip, this one included: for 3 pending rows it goes 3, 2, 1.
        // useTile compares it with a tile's remaining rows to avoid decoding tiles that are
        // skipped entirely.
        m_toSkip = m_pending--;
        if (readRow(nullptr, nullptr, nullptr, false) != 0) return -1;
    }
    // Cleared before the wanted row is read, since its tiles have to be decoded.
    m_pending = m_toSkip = 0;
    if (m_state & S_COMPLETE) {
        seterror(E_TOOMANYLINES);
        return -1;
    }
    if (readRow(color, depth, aux, true) != 0) return -1;
    m_state |= S_INLINE;
    return 0;
}

int ILimage::getline(void* color, void* depth, void* aux) {
    const void *c = nullptr, *d = nullptr, *a = nullptr;
    if (bgnline(color ? &c : nullptr, depth ? &d : nullptr, aux ? &a : nullptr) != 0) return -1;
    // The column window includes both ends, and an inverted window copies nothing. The caller's
    // buffer receives the window from its own start, not at offset m_col1.
    long cols = std::max(0, m_col2 - m_col1 + 1);
    // Colour arrives already converted, so its size follows the caller's depth and not the stored
    // one.
    long colorBytes = long(m_channels) * m_lineDepth;
    const void* src[3] = {c, d, a};
    void* dst[3] = {color, depth, aux};
    long per[3] = {colorBytes, 4, m_auxPixel};
    for (int p = 0; p < 3; p++) {
        if (!dst[p]) continue;
        if (src[p])
            std::memcpy(dst[p], static_cast<const uint8_t*>(src[p]) + m_col1 * per[p], size_t(cols * per[p]));
        else
            std::memset(dst[p], 0, size_t(cols * per[p]));
    }
    return endline();
}

int ILimage::growRows(int rows) {
    // Buffers grow but do not shrink, and realloc keeps rows already decoded. It may move them, so
    // row pointers from an earlier bgnline do not outlive the next one.
    if (rows <= m_bufRows) return 0;
    for (int p = 0; p < 3; p++) {
        if (!m_want[p]) continue;
        size_t bytes = size_t(rows) * m_width * planePixel(p);
        uint8_t* b = static_cast<uint8_t*>(std::realloc(m_buf[p], bytes));
        if (!b) {
            seterror(E_RTL);
            return -1;
        }
        m_buf[p] = b;
    }
    // Updated after all planes have grown; if one fails, the old count is still true for each of
    // them.
    m_bufRows = rows;
    return 0;
}

int ILimage::startRead(bool color, bool depth, bool aux) {
    if (layout() != 0) return -1;
    m_first = m_line = m_stripH = m_tallest = m_bufRows = 0;
    if (m_col2 < 0 || m_col2 >= int(m_width)) m_col2 = int(m_width) - 1;
    if (m_col1 < 0) m_col1 = 0;
    m_want[0] = color && m_linePixel != 0;
    m_want[1] = depth && (m_flags & C_DEPTH);
    m_want[2] = aux && m_auxPixel != 0;
    if (growRows(1) != 0) return -1;
    // Tiles cover the current row when their widths, summed over the wanted planes, reach this
    // number: 640 columns with colour and depth make 1280.
    m_target = long(m_width) * (int(m_want[0]) + int(m_want[1]) + int(m_want[2]));
    size_t line = size_t(m_width) * 4 * std::max(m_lineDepth, m_bytes);
    m_zeroLine = static_cast<uint8_t*>(std::calloc(line, 1));
    m_lineBuf = static_cast<uint8_t*>(std::malloc(line));
    if (!m_zeroLine || !m_lineBuf) {
        seterror(E_RTL);
        return -1;
    }
    FLcontext* c = ctxt();
    if (!(c && c->id == FOR4 && c->type == TBMP)) {
        bool found = c && c->type != 0 && c->type != FLid("CIMG") && pushto(FOR4, TBMP) == 0;
        if (!found) {
            // An error already recorded is more precise than the missing pixel group, so it is
            // kept.
            if (m_ilerror == 0) seterror(E_NOPIXELS);
            return -1;
        }
    }
    m_state |= S_LINES | S_TILEGROUP;
    return 0;
}

int ILimage::readRow(const void** color, const void** depth, const void** aux, bool deliver) {
    // Tiles are looked for just at the first row of a strip; the rest of its rows are then in the
    // buffers. Skipped rows pass through here too, which keeps the tile list in step.
    if (m_line == 0 && startStrip() != 0) return -1;
    if (deliver) {
        size_t k = size_t(m_line);
        // Colour that is absent or was not stored is delivered as a row of zeroes, whereas the
        // other planes give null.
        if (color) *color = m_want[0] ? convertColor(m_line) : m_zeroLine;
        if (depth) *depth = m_want[1] ? m_buf[1] + k * m_width * 4 : nullptr;
        if (aux) *aux = m_want[2] ? m_buf[2] + k * m_width * m_auxPixel : nullptr;
    }
    // The position moves on before the caller has used the row. The row stays in place until the
    // next strip begins.
    if (++m_line >= m_stripH) {
        m_first += m_stripH;
        m_line = 0;
        if (m_first >= int(m_height)) m_state |= S_COMPLETE;
    }
    return 0;
}

int ILimage::startStrip() {
    // Rows that the tallest tile of the last strip decoded beyond it move to the front.
    if (m_stripH > 0 && m_tallest > m_stripH) {
        for (int p = 0; p < 3; p++) {
            if (!m_want[p]) continue;
            size_t row = size_t(m_width) * planePixel(p);
            // With a strip of 64 rows and tiles decoded to 128, rows 64 to 127 move to the front
            // and 64 remain. The ranges can overlap, hence memmove.
            std::memmove(m_buf[p], m_buf[p] + m_stripH * row, size_t(m_tallest - m_stripH) * row);
        }
        m_tallest -= m_stripH;
    } else {
        m_tallest = 0;
    }
    m_stripH = 0;
    m_covered = 0;
    long pos = tell();
    for (ILtile* t = m_tiles; t;) {
        // Taken beforehand because useTile may unlink and free the tile.
        ILtile* next = t->next;
        if (useTile(t, nullptr) != 0) return -1;
        t = next;
    }
    // Decoding parked tiles may have moved the file position, and the search for further chunks
    // has to go on from where it stopped.
    if (tell() != pos && seek(pos, 0) != 0) return -1;
    // Reads chunks until the current row is covered in all wanted planes. Tiles belonging to later
    // rows are queued by addTile on the way.
    while (m_covered < m_target) {
        uint32_t id, size, type;
        if (push(&id, &size, &type) != 0) {
            perror("push");
            return -1;
        }
        if (id == 0 || id == FLid("GEND")) {
            seterror(E_INCOMPLETE);
            return -1;
        }
        int p = planeOf(id);
        int r = (type == 0 && p >= 0 && m_want[p]) ? addTile(id, size) : 0;
        // The pop comes first in the test so that the chunk is closed even when addTile failed.
        if (pop() != 0 || r != 0) return -1;
    }
    if (m_stripH == 0) m_stripH = 1; // no plane asked for: one row at a time
    return 0;
}

int ILimage::addTile(uint32_t id, uint32_t size) {
    uint8_t h[8];
    if (size <= 8 || rawread(h, 8) != 8) {
        seterror(E_BADTILE);
        return -1;
    }
    int x1 = tileCoord(h), y1 = tileCoord(h + 2), x2 = tileCoord(h + 4), y2 = tileCoord(h + 6);
    int plane = planeOf(id);
    long plain = long(x2 - x1 + 1) * (y2 - y1 + 1) * planePixel(plane);
    // A payload larger than the plain tile is refused, which bounds the reads into the buffers
    // later on.
    if (x1 > x2 || x2 >= int(m_width) || y1 > y2 || y2 >= int(m_height) || long(size - 8) > plain) {
        seterror(E_BADTILE);
        return -1;
    }
    ILtile* t = static_cast<ILtile*>(tilePool().alloc(sizeof(ILtile)));
    if (!t) {
        seterror(E_RTL);
        return -1;
    }
    *t = ILtile{nullptr, m_tilesTail, id, size - 8, ILtile::IN_STREAM, tell(), x1, y1, x2, y2, nullptr, plane, 0};
    (m_tilesTail ? m_tilesTail->next : m_tiles) = t;
    m_tilesTail = t;
    // Both halves have to be in memory before useTile, which may decode the tile at once.
    if (plane == 0 && (m_flags & C_TWOPLANE) && readPair(t) != 0) return -1;
    bool dropped = false;
    if (useTile(t, &dropped) != 0) return -1;
    // The dropped flag must be tested first: the tile has then been freed and may not be touched.
    // On a seekable file the tile just keeps its position and is read when its rows come up.
    if (dropped || t->state != ILtile::IN_STREAM || !(gettype() & F_NOSEEK)) return 0;
    // A stream cannot come back for the tile: park its payload in the temporary file.
    if (m_tmpfd < 0 && (m_tmpfd = FLsystem::tmpfile("iltb")) < 0) {
        seterror(E_RTL);
        return -1;
    }
    if (m_scratchSize < 65536) {
        uint8_t* s = static_cast<uint8_t*>(std::realloc(m_scratch, 65536));
        if (!s) {
            seterror(E_RTL);
            return -1;
        }
        m_scratch = s;
        m_scratchSize = 65536;
    }
    // Payloads are laid end to end in the temporary file. The state changes only after the whole
    // payload has been stored, and from then on pos refers to this file.
    t->pos = m_tmpEnd;
    for (uint32_t left = t->size; left > 0;) {
        unsigned k = unsigned(std::min<size_t>(left, m_scratchSize));
        if (rawread(m_scratch, k) != int(k)) {
            seterror(E_INCOMPLETE);
            return -1;
        }
        if (::pwrite(m_tmpfd, m_scratch, k, m_tmpEnd) != ssize_t(k)) {
            seterror(E_RTL);
            return -1;
        }
        m_tmpEnd += k;
        left -= k;
    }
    t->state = ILtile::IN_TMPFILE;
    return 0;
}

// Two-plane 16-bit colour: the high bytes ("RGBA", open) and, as the very next chunk, the low
// bytes ("RGB2") of the same rectangle, both kept in memory. The partner is left open for the
// caller's pop.
int ILimage::readPair(ILtile* t) {
    // The plain size of one plane, with one byte per sample. addTile allowed for both bytes, so
    // the size is checked again against this tighter limit.
    const long plain = long(t->x2 - t->x1 + 1) * (t->y2 - t->y1 + 1) * m_channels;
    if (long(t->size) > plain) {
        seterror(E_BADTILE);
        return -1;
    }
    // Room for both payloads at their largest. The low bytes are put directly behind the high
    // ones, at offset t->size, where decodePair looks for them.
    t->data = static_cast<uint8_t*>(std::malloc(size_t(2 * plain)));
    if (!t->data) {
        seterror(E_RTL);
        return -1;
    }
    if (rawread(t->data, t->size) != int(t->size)) {
        seterror(E_INCOMPLETE);
        return -1;
    }
    uint32_t id, size;
    if (pop() != 0 || push(&id, &size, nullptr) != 0) return -1;
    uint8_t h[8];
    if (id != FLid("RGB2") || size <= 8 || long(size - 8) > plain || rawread(h, 8) != 8 ||
        tileCoord(h) != t->x1 || tileCoord(h + 2) != t->y1 || tileCoord(h + 4) != t->x2 ||
        tileCoord(h + 6) != t->y2) {
        seterror(id == 0 || id == FLid("GEND") ? E_INCOMPLETE : E_BADTILE);
        return -1;
    }
    t->low = size - 8;
    if (rawread(t->data + t->size, t->low) != int(t->low)) {
        seterror(E_INCOMPLETE);
        return -1;
    }
    t->state = ILtile::IN_MEMORY;
    return 0;
}

// Decodes a two-plane tile into w x h 16-bit pixels at out: v = high x 256 + low as a signed
// 16-bit value; negative gives 0, 4096 or more 65535, else v x 16 + v >> 8.
int ILimage::decodePair(ILtile* t, uint8_t* out) {
    const int w = t->x2 - t->x1 + 1, h = t->y2 - t->y1 + 1;
    const long n = long(w) * h * m_channels;
    // The first n bytes of the scratch buffer take the decoded high bytes and the next n the low
    // ones. The payloads lie in t->data and are not disturbed.
    if (size_t(2 * n) > m_scratchSize) {
        uint8_t* s = static_cast<uint8_t*>(std::realloc(m_scratch, size_t(2 * n)));
        if (!s) {
            seterror(E_RTL);
            return -1;
        }
        m_scratch = s;
        m_scratchSize = size_t(2 * n);
    }
    // Samples that a short payload does not reach then count as 0 instead of holding leftovers. A
    // decoding failure is recorded, but the pixels are still produced.
    std::memset(m_scratch, 0, size_t(2 * n));
    ILcompressor* comp = m_comp[0];
    int bad = comp->inflate(m_scratch, t->data, int(t->size), w, h, w, m_le) != n;
    bad |= comp->inflate(m_scratch + n, t->data + t->size, int(t->low), w, h, w, m_le) != n;
    if (bad) seterror(E_COMPRESSION);
    for (long i = 0; i < n; i++) {
        int v = int16_t(uint16_t(m_scratch[i] << 8 | m_scratch[n + i]));
        // Spreads 12 bits over 16: 2048 gives 32768 + 8 = 32776, and 4095 gives 65520 + 15 =
        // 65535, so the top of the range meets the clamp without a step.
        uint16_t o = v < 0 ? 0 : v >= 4096 ? 65535 : uint16_t(v * 16 + (v >> 8));
        std::memcpy(out + i * 2, &o, 2);
    }
    return 0;
}

// Weighs a tile against the strip that begins at the current row: drops it when it lies
// wholly before, counts it and decodes it when it covers the row.
int ILimage::useTile(ILtile* t, bool* dropped) {
    bool up = (m_state & S_BOTTOMUP) != 0;
    // The image row that the strip starts with. For a bottom-up image of height 100 the first
    // strip starts at row 99, and "before" then means larger row numbers.
    int y = up ? int(m_height) - 1 - m_first : m_first;
    bool before = up ? t->y1 > y : t->y2 < y;
    bool after = up ? t->y2 < y : t->y1 > y;
    if (before) {
        (t->prev ? t->prev->next : m_tiles) = t->next;
        (t->next ? t->next->prev : m_tilesTail) = t->prev;
        std::free(t->data);
        tilePool().free(t, sizeof(ILtile));
        if (dropped) *dropped = true;
        return 0;
    }
    if (after) return 0;
    // Rows of the tile from the current one to its end in delivery order. For y = 64, a top-down
    // tile of rows 0 to 127 has 64 left.
    int rows = up ? y - t->y1 + 1 : t->y2 - y + 1;
    m_covered += t->x2 - t->x1 + 1;
    // The shortest remaining tile sets the strip height, so every tile counted here reaches
    // through the whole strip.
    if (m_stripH == 0 || rows < m_stripH) m_stripH = rows;
    // Tiles that end within the skipped rows or begin right of the column window count as cover
    // but are not decoded.
    if (t->state != ILtile::DECODED && rows > m_toSkip && t->x1 <= m_col2 && decodeTile(t) != 0) return -1;
    if (t->state == ILtile::DECODED) m_tallest = std::max(m_tallest, rows);
    return 0;
}

int ILimage::decodeTile(ILtile* t) {
    bool up = (m_state & S_BOTTOMUP) != 0;
    int y = up ? int(m_height) - 1 - m_first : m_first;
    int rows = up ? y - t->y1 + 1 : t->y2 - y + 1;
    if (growRows(std::max(rows, m_tallest)) != 0) return -1;
    const int p = t->plane, pixel = planePixel(p);
    const int w = t->x2 - t->x1 + 1, h = t->y2 - t->y1 + 1;
    const long plain = long(w) * h * pixel;
    ILcompressor* comp = m_comp[p];
    const bool pair = p == 0 && (m_flags & C_TWOPLANE);
    // A top-down tile that starts on the current row can be decoded straight into the strip
    // buffer. Others go through m_tileBuf, because their rows must be turned over or their first
    // ones left out.
    bool inPlace = !up && t->y1 == y && !pair;
    // A full-width payload of plain size with one-byte samples needs no decoding, so it is read
    // directly into place.
    bool direct = inPlace && w == int(m_width) && long(t->size) == plain && comp->getBytes() == 1;
    // Taken after growRows, which may have moved the buffer.
    uint8_t* dest = m_buf[p] + size_t(t->x1) * pixel;

    uint8_t* payload = dest;
    if (pair) {
        if (size_t(plain) > m_tileBufSize) {
            uint8_t* b = static_cast<uint8_t*>(std::realloc(m_tileBuf, size_t(plain)));
            if (!b) {
                seterror(E_RTL);
                return -1;
            }
            m_tileBuf = b;
            m_tileBufSize = size_t(plain);
        }
        if (decodePair(t, m_tileBuf) != 0) return -1;
        // Copies the remaining rows in delivery order. For a bottom-up tile of rows 36 to 99 with
        // y = 99, k = 0 takes tile row 63 and k = 1 row 62.
        for (int k = 0; k < rows; k++) {
            int r = up ? y - k : y + k;
            std::memcpy(m_buf[p] + (size_t(k) * m_width + t->x1) * pixel, m_tileBuf + size_t(r - t->y1) * w * pixel,
                        size_t(w) * pixel);
        }
        std::free(t->data);
        t->data = nullptr;
        t->state = ILtile::DECODED;
        return 0;
    }
    if (!direct) {
        if (t->size > m_scratchSize) {
            uint8_t* s = static_cast<uint8_t*>(std::realloc(m_scratch, t->size));
            if (!s) {
                seterror(E_RTL);
                return -1;
            }
            m_scratch = s;
            m_scratchSize = t->size;
        }
        payload = m_scratch;
    }
    long got;
    if (t->state == ILtile::IN_TMPFILE) {
        got = ::pread(m_tmpfd, payload, t->size, t->pos);
    } else if (t->state == ILtile::IN_MEMORY) {
        std::memcpy(payload, t->data, t->size);
        got = t->size;
    } else {
        // A tile just met is already at its position, so a stream that cannot seek is not asked
        // to.
        if (tell() != t->pos && seek(t->pos, 0) != 0) {
            seterror(E_INCOMPLETE);
            return -1;
        }
        got = rawread(payload, t->size);
    }
    if (got != long(t->size)) {
        seterror(E_INCOMPLETE);
        return -1;
    }
    if (!direct) {
        uint8_t* out = dest;
        int stride = int(m_width);
        if (!inPlace) {
            if (size_t(plain) > m_tileBufSize) {
                uint8_t* b = static_cast<uint8_t*>(std::realloc(m_tileBuf, size_t(plain)));
                if (!b) {
                    seterror(E_RTL);
                    return -1;
                }
                m_tileBuf = b;
                m_tileBufSize = size_t(plain);
            }
            out = m_tileBuf;
            stride = w;
        }
        // A payload that does not decode to the tile's size is recorded; the rows still go out.
        if (comp->inflate(out, payload, int(t->size), w, h, stride, m_le) != plain) seterror(E_COMPRESSION);
        if (!inPlace) {
            for (int k = 0; k < rows; k++) {
                int r = up ? y - k : y + k;
                std::memcpy(m_buf[p] + (size_t(k) * m_width + t->x1) * pixel,
                            m_tileBuf + size_t(r - t->y1) * w * pixel, size_t(w) * pixel);
            }
        }
    }
    std::free(t->data);
    t->data = nullptr;
    // The tile stays in the list after decoding, because its remaining rows count as cover for
    // later strips. useTile drops it once the strip has passed it.
    t->state = ILtile::DECODED;
    return 0;
}

// The colour row at the caller's depth and layout: converted down in place, missing channels
// filled, converted up into the line buffer.
const void* ILimage::convertColor(int row) {
    // The row may be altered in the strip buffer, so this must run once per row. Rows left over
    // for the next strip are still in their stored form.
    uint8_t* src = m_buf[0] + size_t(row) * m_width * m_linePixel;
    const long n = long(m_width) * m_channels;
    const int stored = m_bytes, line = m_lineDepth;
    if (line < stored)
        ILbydepth(stored, [&](auto s) {
            ILbydepth(line, [&](auto d) { convertRow<decltype(s), decltype(d)>(src, src, n); });
        });
    // Filling happens at the narrower of the two depths. For 8-bit data wanted as float, a missing
    // alpha is set to 255 and becomes 1.0 in the conversion below.
    int current = std::min(line, stored);
    if (!(m_state & S_PACKED) && m_mask != 15)
        ILbydepth(current, [&](auto t) { fillMissing<decltype(t)>(src, m_width, m_mask); });
    // Widening in place would overwrite samples not yet read, so it goes to the line buffer. That
    // buffer is shared by all rows and holds its content until the next converted row.
    if (line > stored) {
        ILbydepth(stored, [&](auto s) {
            ILbydepth(line, [&](auto d) { convertRow<decltype(s), decltype(d)>(src, m_lineBuf, n); });
        });
        return m_lineBuf;
    }
    return src;
}

void ILimage::freeTiles() {
    while (m_tiles) {
        ILtile* t = m_tiles;
        m_tiles = t->next;
        std::free(t->data);
        tilePool().free(t, sizeof(ILtile));
    }
    // Without this, addTile would link the next tile to freed memory.
    m_tilesTail = nullptr;
}
