// The Targa reader: identity, header and footer, colour map, the conversions of stored
// pixels, run-length decoding, and the random-access and sequential strip paths.
#include "ZuxTgaReader.h"

#include "ZuiScript.h"
#include "ZuiStrip.h"
#include "ZuiSys.h"
#include "ZuSamples.h"
#include "ZuxTgaAlpha.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

// Answers requests for strips of rows from a Targa file with 8-bit alpha, blue, green, red pixels.
// serve() has the header read first, loads the colour map if there is one, fills what lies outside
// the image and hands the rest to one of three paths: readRowAt() when canSeek() says rows can be
// located, otherwise readBottomUp() or readTopDown(), which decode packets in file order. They
// fetch stored bytes through seekTo() and readBytes(), which share one buffer, and convert() makes
// pixels of them. The sequential paths need m_row to match the file position; forgetFile() clears
// the reading state.
ZUI_DEFINE_NODE_CLASS(ZuxTgaReader, "ZuxTgaReader", ZuxImageReader);

namespace {

const char signature[18] = "TRUEVISION-XFILE."; // with its NUL: 18 bytes

// Assembled byte by byte, low byte first, so neither the machine's byte order nor the alignment of
// b matters: 0x34 0x12 gives 0x1234.
inline unsigned u16(const uint8_t* b) {
    return unsigned(b[0]) | unsigned(b[1]) << 8;
}
inline uint32_t u32(const uint8_t* b) {
    // Each byte is widened before its shift; as a plain int, a top byte of 128 or more would
    // overflow when shifted by 24.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Bytes per stored pixel (and per colour map entry) of a depth in bits; -1 when unknown.
int bytesOfDepth(int bits) {
    switch (bits) {
    case 32: return 4;
    case 24: return 3;
    case 16:
    case 15: return 2;
    case 8: return 1;
    default: return -1;
    }
}

// The channels a depth (or colour map entry size) delivers.
int maskOfDepth(int bits, bool mapped) {
    // Bit 1 stands for alpha, 2 for blue, 4 for green and 8 for red: 14 is colour without alpha, 4
    // is green alone.
    switch (bits) {
    case 32: return 15;
    case 24: return 14;
    case 16: return 14;
    case 15: return 15;
    case 8: return mapped ? 0 : 4;
    default: return 0;
    }
}

// A 15/16-bit word, alpha blue green red: five bits a colour widened to full scale (31
// gives 255), the attribute bit as alpha 0 or 255.
inline void word(unsigned w, uint8_t* d) {
    // For example 0xFC00 gives alpha 255, blue 0, green 0 and red 255.
    d[0] = (w & 0x8000) ? 255 : 0;
    d[1] = zuWidenTo8(w, 5);
    d[2] = zuWidenTo8(w >> 5, 5);
    d[3] = zuWidenTo8(w >> 10, 5);
}

} // namespace

ZuxTgaReader::ZuxTgaReader() {
    m_io.resize(65536);
    forgetFile();
    m_out->bytes()->removeDependency(m_out->cacheId());
    m_out->bytes()->set(1);
}

ZuxTgaReader::~ZuxTgaReader() {
    forgetFile();
}

int ZuxTgaReader::eval(ZuiPlug* p) {
    // Channels of 8 bits, whatever the file: no header is read for them.
    if (p == m_out->bytes()) p->set(1);
    return ZuxImageReader::eval(p);
}

// ---------------------------------------------------------------------------------------
// State

void ZuxTgaReader::forgetFile() {
    m_file.close();
    m_ioBase = 0;
    // An empty buffer keeps seekTo() from serving bytes of the closed file for an offset in the
    // next one.
    m_ioPos = m_ioLen = 0;
    m_error = false;
    m_row = 0;
    m_ended = false;
    m_headerRead = false;
    m_attributes = ZuxTgaNoExtension;
    m_premultiply = false;
    m_imageName->setError(0);
    // Swapping with a temporary gives the memory back, which clear() would not. An empty table
    // also makes canSeek() refuse random access to run-length files.
    std::vector<uint32_t>().swap(m_scanTable);
    std::vector<uint8_t>().swap(m_colorTable);
    m_mapRead = false;
    std::vector<uint8_t>().swap(m_rowCache);
    m_cachedRows = 0;
    m_cacheEnded = false;
    setRowOrder(BottomRowFirst);
}

void ZuxTgaReader::fail(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ZuiSys::verror(fmt, args);
    va_end(args);
    m_imageName->setError(1);
    // The flag stays until forgetFile(), and serve() returns early while it is set, so a failure
    // is not retried with each strip.
    m_error = true;
}

void ZuxTgaReader::failHeader() {
    m_file.close();
    int bytes = 1;
    // The failed image still gets a usable size; the mask of 0 and m_bpp of -1 below make
    // decodable() false.
    ZuiScript::getDefaultDimensions(m_width, m_height, bytes);
    m_dod = ZuiIRect(0, 0, m_width, m_height);
    m_mask = 0;
    m_bpp = -1;
    m_imageName->setError(1);
    m_error = true;
}

void ZuxTgaReader::readHeaderOnce() {
    // Once per identity: the identity holds the file's date, so a rewritten file is read
    // again, and a file that failed reports once.
    if (m_headerRead) return;
    m_headerRead = true;
    const char* name = m_imageName->asString().text();
    if (!name) name = "";
    m_ioBase = 0;
    m_ioPos = m_ioLen = 0;
    if (m_file.open(name, "r") != 0) {
        ZuiSys::error("%E%s: %s\n", name, std::strerror(errno ? errno : ENOENT));
        failHeader();
        return;
    }
    if (!readBytes(m_header, sizeof m_header)) {
        ZuiSys::error("%E%s: %s\n", name, "unexpected end of file");
        failHeader();
        return;
    }
    const uint8_t* h = m_header;
    m_mapLength = int(u16(h + 5));
    m_mapEntryBits = h[7];
    m_width = int(u16(h + 12));
    m_height = int(u16(h + 14));
    m_dod = ZuiIRect(0, 0, m_width, m_height);
    m_depth = h[16];
    m_bpp = bytesOfDepth(m_depth);
    // With a colour map the channels come from the size of its entries, since the stored pixels
    // are only indices.
    m_mask = hasColorMap() ? maskOfDepth(m_mapEntryBits, true) : maskOfDepth(m_depth, false);
    m_rowBytes = m_bpp > 0 ? (long long)m_width * m_bpp : 0;
    const int entryBytes = bytesOfDepth(m_mapEntryBits);
    // Pixels follow the 18 header bytes, the identification field of h[0] bytes and the map. With
    // h[0] = 10 and 256 entries of 24 bits they start at 18 + 10 + 768 = 796.
    m_dataStart = 18 + h[0] + (hasColorMap() && entryBytes > 0 ? (long long)m_mapLength * entryBytes : 0);

    // A header whose image the file cannot hold is refused, before any frame of its size is
    // made: raw pixels take their bytes, run-length pixels at least a packet of one count and
    // one pixel for every 128 of them.
    if (m_bpp > 0 && m_file.seek(0, SEEK_END) == 0) {
        const uint64_t pixels = uint64_t(m_width) * uint64_t(m_height);
        // 300 run-length pixels of 3 bytes need at least (300 + 127) / 128 = 3 packets of 4 bytes,
        // so 12 bytes; stored raw they need 900.
        const uint64_t least =
            isRLE() ? (pixels + 127) / 128 * uint64_t(1 + m_bpp) : pixels * uint64_t(m_bpp);
        const long size = m_file.tell();
        if (size < 0 || uint64_t(m_dataStart) + least > uint64_t(size)) {
            ZuiSys::error("%E%s: %s\n", name, "invalid header - image larger than the file");
            failHeader();
            return;
        }
    }

    // A TGA 2.0 footer whose extension area names a scan-line table and says what the alpha
    // means.
    std::vector<uint32_t>().swap(m_scanTable);
    m_attributes = ZuxTgaNoExtension;
    uint8_t foot[26];
    if (m_file.seek(0, SEEK_END) == 0) {
        const long size = m_file.tell();
        uint8_t ext[4];
        if (size - 26 > 0 && seekTo(size - 26) && readBytes(foot, 26) &&
            std::memcmp(foot + 8, signature, 18) == 0) {
            const uint32_t e = u32(foot);
            uint8_t attr;
            if (e != 0 && seekTo(e) && readBytes(ext, 2) && u16(ext) >= unsigned(kZuxTgaExtensionSize) &&
                seekTo((long long)e + kZuxTgaAttributesAt) && readBytes(&attr, 1))
                m_attributes = attr;
            if (e != 0 && seekTo((long long)e + 490) && readBytes(ext, 4)) {
                const uint32_t t = u32(ext);
                std::vector<uint8_t> table(size_t(m_height) * 4);
                // The table counts only when it can be read whole, one 4-byte offset for each row.
                // Otherwise m_scanTable stays empty and a run-length file is decoded sequentially.
                if (t > 18 && seekTo(t) && readBytes(table.data(), table.size())) {
                    m_scanTable.resize(size_t(m_height));
                    for (int s = 0; s < m_height; s++) m_scanTable[size_t(s)] = u32(&table[size_t(s) * 4]);
                }
            }
        }
    }
    // Alpha belongs to the colour, so for 8-bit indices the depth that matters is that of the
    // map's entries.
    const int stored = hasColorMap() && m_depth == 8 ? m_mapEntryBits : m_depth;
    m_premultiply = (m_mask & 1) && zuxTgaStraightAlpha(stored, h[17], m_attributes);
    // Descriptor bit 5: the first stored row is the image's top row.
    setRowOrder(needFlip() ? TopRowFirst : BottomRowFirst);
    // Looking for the footer moved the file position, and a sequential read has to begin at the
    // first pixel.
    rewind();
}

void ZuxTgaReader::rewind() {
    if (!seekTo(m_dataStart)) {
        const char* name = m_imageName->asString().text();
        fail("%E%s: could not seek to pixels\n", name ? name : "");
    }
    m_row = 0;
    m_ended = false;
}

void ZuxTgaReader::readColorMap() {
    if (m_mapRead) return;
    // Set before anything can fail, so the map is tried once for each opened file.
    m_mapRead = true;
    const char* name = m_imageName->asString().text();
    if (!name) name = "";
    if (!seekTo(18 + m_header[0])) {
        fail("%E%s: could not seek to the Color Map\n", name);
        return;
    }
    const int eb = bytesOfDepth(m_mapEntryBits);
    if (eb <= 0) return;
    std::vector<uint8_t> raw(size_t(m_mapLength) * size_t(eb));
    if (!readBytes(raw.data(), raw.size())) {
        fail("%E%s: could not read Color Map pixels\n", name);
        return;
    }
    // Entries of 8 bits give no colour: the image reports no channels and is not decoded.
    if (eb == 1) return;
    m_colorTable.resize(size_t(m_mapLength) * 4);
    for (int i = 0; i < m_mapLength; i++) {
        const uint8_t* s = &raw[size_t(i) * size_t(eb)];
        uint8_t* d = &m_colorTable[size_t(i) * 4];
        if (eb == 4) {
            d[0] = s[3], d[1] = s[0], d[2] = s[1], d[3] = s[2];
        } else if (eb == 3) {
            d[0] = 255, d[1] = s[0], d[2] = s[1], d[3] = s[2];
        } else {
            word(u16(s), d);
        }
    }
    // Multiplying the entries once here is why convert() leaves mapped pixels alone; doing both
    // would darken them twice.
    if (m_premultiply) zuPremultiply(m_colorTable.data(), size_t(m_mapLength), 4, 1, 4);
    // The map lies before the pixels: a sequential read starts again from them.
    rewind();
}

// ---------------------------------------------------------------------------------------
// Buffered reading

bool ZuxTgaReader::seekTo(long long offset) {
    if (offset < 0) return false;
    // An offset inside the buffer, its end included, only moves m_ioPos. At the end m_ioPos equals
    // m_ioLen, which makes the next read refill the buffer.
    if (offset >= m_ioBase && offset <= m_ioBase + (long long)m_ioLen) {
        m_ioPos = size_t(offset - m_ioBase);
        return true;
    }
    m_ioPos = m_ioLen = 0;
    if (m_file.seek(long(offset), SEEK_SET) != 0 || m_file.tell() != long(offset)) {
        // The buffer is empty now, so its base must be where the file really stands for later
        // offsets to be counted correctly.
        m_ioBase = m_file.tell() < 0 ? 0 : m_file.tell();
        return false;
    }
    m_ioBase = offset;
    return true;
}

// Copies across as many refills as n needs. False means the file ended first; the bytes copied
// until then stay in dst and the position has moved past them.
bool ZuxTgaReader::readBytes(void* dst, size_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    while (n > 0) {
        if (m_ioPos == m_ioLen) {
            // The base moves past the old contents before they are replaced, keeping m_ioBase +
            // m_ioPos the current file offset.
            m_ioBase += (long long)m_ioLen;
            m_ioPos = 0;
            m_ioLen = m_file.read(m_io.data(), m_io.size());
            if (m_ioLen == 0) return false;
        }
        const size_t take = std::min(n, m_ioLen - m_ioPos);
        std::memcpy(d, &m_io[m_ioPos], take);
        m_ioPos += take;
        d += take;
        n -= take;
    }
    return true;
}

bool ZuxTgaReader::skipPixels(long long n) {
    // Counted from the logical position, m_ioBase + m_ioPos, because the file itself has already
    // been read to the end of the buffer.
    return seekTo(m_ioBase + (long long)m_ioPos + n * m_bpp);
}

// ---------------------------------------------------------------------------------------
// Pixels

bool ZuxTgaReader::decodable() const {
    return m_bpp > 0 && m_mask != 0;
}

void ZuxTgaReader::convert(const uint8_t* s, int n, uint8_t* d, Form form) const {
    // Straight colour is multiplied by its alpha: a colour map's when it is read, a pixel's here.
    if (m_premultiply && !(m_depth == 8 && hasColorMap())) {
        uint8_t* const first = d;
        convertStored(s, n, d, form);
        zuPremultiply(first, size_t(n), 4, 1, 4);
        return;
    }
    convertStored(s, n, d, form);
}

void ZuxTgaReader::convertStored(const uint8_t* s, int n, uint8_t* d, Form form) const {
    switch (m_depth) {
    case 32:
        for (int i = 0; i < n; i++, s += 4, d += 4) d[0] = s[3], d[1] = s[0], d[2] = s[1], d[3] = s[2];
        break;
    case 24:
        for (int i = 0; i < n; i++, s += 3, d += 4) d[0] = 255, d[1] = s[0], d[2] = s[1], d[3] = s[2];
        break;
    case 16:
    case 15:
        for (int i = 0; i < n; i++, s += 2, d += 4) word(u16(s), d);
        break;
    case 8:
        if (hasColorMap()) {
            const size_t entries = m_colorTable.size() / 4;
            for (int i = 0; i < n; i++, d += 4) {
                // The index is checked against the loaded entries: with a map of 16, index 16
                // already gives zeros.
                if (s[i] < entries)
                    std::memcpy(d, &m_colorTable[size_t(s[i]) * 4], 4);
                else
                    std::memset(d, 0, 4);
            }
        } else if (form == RawRow) {
            for (int i = 0; i < n; i++, d += 4) std::memset(d, s[i], 4);
        } else {
            for (int i = 0; i < n; i++, d += 4) d[0] = 255, d[1] = 255, d[2] = s[i], d[3] = 255;
        }
        break;
    default: break;
    }
}

// Callers that only want to pass over a row give a null dst with xStart and xEnd both m_width: no
// column then qualifies, so dst is never written.
int ZuxTgaReader::getRLE(uint8_t* dst, int xStart, int xEnd, int wholeRow) {
    m_decoded = 0;
    if (!decodable()) return 0;
    uint8_t* const first = dst;
    // A sequential caller needs the position at the next row afterwards, so packets are consumed
    // up to the full width even if the wanted columns end earlier.
    const int count = wholeRow ? m_width : xEnd;
    // Room for the longest packet, 128 pixels, at the largest pixel size of 4 bytes.
    uint8_t stored[128 * 4];
    int x = 0;
    bool ok = true;
    while (ok && x < count) {
        const int h = readByte();
        if (h < 0) {
            ok = false;
            break;
        }
        // The top bit marks a run and the low seven bits hold the count less one: 130 is one pixel
        // repeated 3 times, 2 is 3 separate pixels.
        const int n = h >= 128 ? h - 127 : h + 1;
        if (h >= 128) {
            // The run's pixel is read even when no column of it is wanted, or the next count would
            // be taken from its bytes.
            ok = readBytes(stored, size_t(m_bpp));
            const int lo = std::max(x, xStart), hi = std::min(x + n, xEnd);
            if (ok && hi > lo) {
                uint8_t pixel[4] = {};
                convert(stored, 1, pixel, RunPacket);
                for (int i = lo; i < hi; i++, dst += 4) std::memcpy(dst, pixel, 4);
            }
        } else {
            // For x = 10, n = 20 and columns 15 to 24, m is 10: five pixels are skipped, ten read
            // and, in whole-row mode, the last five skipped. Zero or less means that the packet
            // misses the range.
            const int m = std::min(x + n, xEnd) - std::max(x, xStart);
            if (m <= 0) {
                ok = skipPixels(n);
            } else {
                ok = (x >= xStart || skipPixels(xStart - x)) &&
                     readBytes(stored, size_t(m) * size_t(m_bpp));
                // Leaving before dst advances keeps the pixels of a broken packet out of
                // m_decoded.
                if (!ok) break;
                convert(stored, m, dst, RawPacket);
                dst += size_t(m) * 4;
                if (x + n > xEnd) {
                    if (!wholeRow) break;
                    ok = skipPixels(x + n - xEnd);
                }
            }
        }
        x += n;
    }
    // Tells the caller where valid pixels stop, so that it can fill the rest of the row with
    // background.
    if (first) m_decoded = int((dst - first) / 4);
    return ok ? 0 : -1;
}

// ---------------------------------------------------------------------------------------
// Strips

void ZuxTgaReader::storedColumns(int x1, int x2, int& s1, int& s2) const {
    if (needFlop()) {
        // Mirrored columns swap their ends: in a width of 100, image columns 10 to 29 are stored
        // columns 70 to 89.
        s1 = m_width - x2;
        s2 = m_width - x1;
    } else {
        s1 = x1;
        s2 = x2;
    }
}

void ZuxTgaReader::place(const uint8_t* decoded, int n, uint8_t* out) const {
    if (!needFlop()) {
        std::memcpy(out, decoded, size_t(n) * 4);
        return;
    }
    for (int i = 0; i < n; i++) std::memcpy(out + size_t(i) * 4, decoded + size_t(n - 1 - i) * 4, 4);
}

void ZuxTgaReader::fillRow(const ZuiStrip& in, int y, int from) const {
    in.rows(y, y + 1).columns(in.rect.x1 + from, in.rect.x2).fill(m_bPixel, 15);
}

void ZuxTgaReader::fillPixels(uint8_t* dst, int n) const {
    ZuiIBuf b;
    b.colorPtr = dst;
    b.rowCount = 1;
    b.fill(n, 1, m_bPixel, 15);
}

bool ZuxTgaReader::readRowAt(const ZuiStrip& in, int s) {
    const char* name = m_imageName->asString().text();
    if (!name) name = "";
    // The messages name the image row, counted from the bottom.
    const int y = topRowFirst() ? m_height - 1 - s : s;
    int s1, s2;
    storedColumns(in.rect.x1, in.rect.x2, s1, s2);
    const int n = s2 - s1;
    uint8_t* out = static_cast<uint8_t*>(in.colorRow(s));
    uint8_t* target = out;
    if (needFlop()) {
        m_turnBuf.resize(size_t(n) * 4);
        target = m_turnBuf.data();
    }
    if (!isRLE()) {
        // m_rowBytes is long long, so the product is formed in 64 bits; 60000 rows of 240000 bytes
        // would overflow an int.
        if (!seekTo(m_dataStart + s * m_rowBytes + (long long)s1 * m_bpp)) {
            fail("%E%s: could not seek to pixels\n", name);
            return false;
        }
        const size_t bytes = size_t(n) * size_t(m_bpp);
        m_rowBuf.resize(bytes);
        if (!readBytes(m_rowBuf.data(), bytes)) {
            fail("%E%s: could not read %d bytes\n", name, int(bytes));
            return false;
        }
        convert(m_rowBuf.data(), n, target, RawRow);
    } else {
        if (!seekTo(m_scanTable[size_t(s)])) {
            fail("%E%s: could not seek to scanline %d\n", name, y);
            return false;
        }
        // Reading can stop at column s2 because the next row is found through the table. For the
        // same reason a broken row is not fatal: its rest becomes background and the strip goes
        // on.
        if (getRLE(target, s1, s2, 0) < 0) {
            ZuiSys::error("%Efile %s, RLE decompression failed at scanline %d\n", name, y);
            fillPixels(target + size_t(m_decoded) * 4, n - m_decoded);
        }
    }
    // Turned only after the fill above, so that undecoded pixels land at the correct side of the
    // image.
    if (needFlop()) place(target, n, out);
    return true;
}

void ZuxTgaReader::readBottomUp(const ZuiStrip& in) {
    const char* name = m_imageName->asString().text();
    if (!name) name = "";
    // Packets can only be decoded forwards. With m_row at 16, a strip of rows 32 to 47 first
    // passes over rows 16 to 31, while one starting at row 8 begins the file again.
    if (in.rect.y1 < m_row) rewind();
    if (m_error) return;
    int s1, s2;
    storedColumns(in.rect.x1, in.rect.x2, s1, s2);
    const int n = s2 - s1;
    if (needFlop()) m_turnBuf.resize(size_t(n) * 4);
    for (int s = m_row; s < in.rect.y2; s++) {
        const bool wanted = s >= in.rect.y1;
        // Past the end nothing more is read; later rows get the background until rewind() clears
        // the flag.
        if (m_ended) {
            if (wanted) fillRow(in, s, 0);
            continue;
        }
        uint8_t* out = wanted ? static_cast<uint8_t*>(in.colorRow(s)) : nullptr;
        uint8_t* target = wanted && needFlop() ? m_turnBuf.data() : out;
        const int r = wanted ? getRLE(target, s1, s2, 1) : getRLE(nullptr, m_width, m_width, 1);
        if (r < 0) {
            // The file ends here: the rows after it cannot be decoded either.
            ZuiSys::error("%Efile %s, RLE decompression failed at scanline %d\n", name, s);
            m_ended = true;
            if (wanted) fillPixels(target + size_t(m_decoded) * 4, n - m_decoded);
        }
        if (wanted && needFlop()) place(target, n, out);
    }
    m_row = in.rect.y2;
}

void ZuxTgaReader::readTopDown(const ZuiStrip& in) {
    const char* name = m_imageName->asString().text();
    if (!name) name = "";
    // The strip's rows are stored rows: the cache holds them from the first on, so it has to
    // reach the strip's last.
    const int need = in.rect.y2;
    const size_t rowBytes = size_t(m_width) * 4;
    if (m_cachedRows < need && !m_cacheEnded) {
        // The file must stand at the first row not yet cached. If it does not, the cached rows are
        // passed over again without being stored.
        if (m_row != m_cachedRows) {
            rewind();
            for (int s = 0; s < m_cachedRows && !m_error; s++) getRLE(nullptr, m_width, m_width, 1);
            m_row = m_cachedRows;
        }
        if (m_error) return;
        for (int s = m_cachedRows; s < need; s++) {
            m_rowCache.resize(size_t(s + 1) * rowBytes);
            // The pointer is taken anew for each row, since the resize may have moved the cache.
            uint8_t* row = &m_rowCache[size_t(s) * rowBytes];
            // Counted before decoding, so a row in which the file ends is still served with the
            // pixels it held.
            m_cachedRows = s + 1;
            if (getRLE(row, 0, m_width, 1) < 0) {
                // The file ends in this row: what it held, then the background.
                ZuiSys::error("%Efile %s, RLE decompression failed at scanline %d\n", name, s);
                fillPixels(row + size_t(m_decoded) * 4, m_width - m_decoded);
                m_cacheEnded = true;
                break;
            }
        }
        m_row = m_cachedRows;
    }
    int s1, s2;
    storedColumns(in.rect.x1, in.rect.x2, s1, s2);
    for (int s = in.rect.y1; s < in.rect.y2; s++) {
        if (s >= m_cachedRows) {
            fillRow(in, s, 0);
            continue;
        }
        // The cache keeps columns in stored order, so the range starts at s1 and place() turns it
        // when needed.
        place(&m_rowCache[size_t(s) * rowBytes + size_t(s1) * 4], s2 - s1,
              static_cast<uint8_t*>(in.colorRow(s)));
    }
}

ZuiIBuf* ZuxTgaReader::serve() {
    ZuiIPlug* o = m_out;
    const int mask = o->getMask();
    const ZuiIRect roi = o->getRoi();
    // Comes before rowRequest(), because reading the header sets the row order by which the
    // request's rows are numbered.
    readHeader();
    // The request in the file's row order: row s is stored row s.
    ZuiIBuf* request = rowRequest();
    if (m_error || !request || !request->colorPtr || mask == 0 || roi.x1 >= roi.x2 ||
        roi.y1 >= roi.y2 || request->rowCount <= 0)
        return request;
    // Has to precede pixel reading: it fills the table that convertStored() looks up, and moves
    // the file position before rewinding.
    if (hasColorMap()) readColorMap();
    if (m_error) return request;

    // Rows and columns outside the image are the background; only the part inside is read.
    // The image's rectangle is the same in either row order.
    const ZuiStrip all = ZuiStrip::ofRequest(*request, roi.x1, roi.width(), 1);
    const ZuiStrip in = all.sub(ZuiIRect(0, 0, m_width, m_height));
    all.fillOutside(in.rect, m_bPixel, 15);
    if (in.width() <= 0 || in.height() <= 0) return request;
    if (!decodable()) {
        in.fill(m_bPixel, 15);
        return request;
    }
    if (canSeek()) {
        // From the image's bottom row up, the order in which rows are read and reported.
        const int step = topRowFirst() ? -1 : 1;
        // In a top-first file of 100 rows the image's bottom row is stored row 99, so a strip of
        // stored rows 90 to 99 runs from 99 down to 90.
        for (int s = step > 0 ? in.rect.y1 : in.rect.y2 - 1; s >= in.rect.y1 && s < in.rect.y2;
             s += step)
            if (!readRowAt(in, s)) break;
    } else if (topRowFirst()) {
        readTopDown(in);
    } else {
        readBottomUp(in);
    }
    return request;
}
