// The SGI reader: identity, the header and its checks, the run-length tables and their walk
// in file order, and the rows of a strip.
#include "ZuxSgiReader.h"

#include "ZuiScript.h"
#include "ZuiStrip.h"
#include "ZuiSys.h"
#include "ZuxRawRows.h"
#include "ZuxSgiRle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

// Turns a strip request into seeks and reads on an SGI file that stays open between requests. The
// header is checked first and sets size, depth and channel mask; the run-length tables are loaded
// later, at the first request that needs pixels. From there a strip is clipped to the image and
// filled one scanline of one plane at a time through the shared buffer m_row. A failure at any
// stage sets m_failed, which stops further pixel reading until forgetFile clears the state.
ZUI_DEFINE_NODE_CLASS(ZuxSgiReader, "ZuxSgiReader", ZuxImageReader);

namespace {

const char* textOf(const ZuiName& n) {
    return n.text() ? n.text() : "";
}

// Whether a file of `length` bytes can hold the image its header claims: every verbatim
// row, or both run-length tables (run-length rows may share their bytes, so the tables are
// what a file must hold at least). A header failing this is refused, so that a few bytes
// never stand for an image of 65535 by 65535.
bool fits(const ZuxSgiHeader& h, uint64_t length) {
    const uint64_t rows = uint64_t(h.ySize()) * uint64_t(h.zSize());
    // In 64 bits, as the product can pass 32. An 8-bit image of 100 by 50 with 3 planes has 150
    // rows: 15000 bytes verbatim, or 150 * 8 = 1200 bytes of tables.
    const uint64_t need =
        h.storage() == 0 ? rows * uint64_t(h.xSize()) * h.bytesPerChannel() : rows * 8;
    // The first test keeps the unsigned subtraction from wrapping for a file shorter than the
    // header.
    return length >= uint64_t(ZuxSgiHeader::fileSize) &&
           length - uint64_t(ZuxSgiHeader::fileSize) >= need;
}

} // namespace

ZuxSgiReader::ZuxSgiReader() = default;

ZuxSgiReader::~ZuxSgiReader() {
    forgetFile();
}

// Bit c of a mask stands for channel c of componentOfPlane: 5 is alpha (1) plus green (4).
// readHeaderOnce takes 0 as a reason to refuse the file.
int ZuxSgiReader::maskOfPlanes(int z) {
    static const int masks[5] = {0, 4, 5, 14, 15};
    return z >= 1 && z <= 4 ? masks[z] : 0;
}

int ZuxSgiReader::componentOfPlane(int z, int p) {
    if (z == 1) return 2;
    if (z == 2) return p == 0 ? 0 : 2;
    static const int rgba[4] = {3, 2, 1, 0};
    return rgba[p & 3];
}

void ZuxSgiReader::forgetFile() {
    m_file.close();
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity.
    std::vector<uint32_t>().swap(m_starts);
    std::vector<uint32_t>().swap(m_lengths);
    std::vector<uint32_t>().swap(m_sorted);
    std::vector<unsigned char>().swap(m_row);
    m_failed = m_headerRead = m_tablesRead = false;
}

// The buffer is returned even after a failure; only the pixel reading is skipped.
ZuiIBuf* ZuxSgiReader::serve() {
    readHeader();
    if (!m_failed) readBuffer();
    return m_out->getIBuf();
}

void ZuxSgiReader::readHeaderOnce() {
    // Tested before m_failed, so a file whose pixels failed after a good header keeps its own size
    // and mask instead of the defaults.
    if (m_headerRead) return;
    // A header that failed before gets the defaults again without reopening the file or repeating
    // its messages.
    if (m_failed) {
        headerDefaults();
        return;
    }
    const ZuiName name = m_imageName->asString();
    if (m_file.open(name.text(), "r") != 0) {
        ZuiSys::error("%E%s: %s\n", textOf(name), std::strerror(errno));
        headerDefaults();
        return;
    }
    m_header.clear();
    bool ok = m_file.read(m_header.raw, ZuxSgiHeader::size) == size_t(ZuxSgiHeader::size);
    if (ok) {
        // The byte order is taken from the bytes as they were read, before fix() works on the
        // header.
        m_little = ZuxSgiHeader::littleEndianMark(m_header.raw);
        m_header.fix(true);
        const ZuxSgiHeader& h = m_header;
        // The first failing check gives its own message, and the general one follows below. The
        // size check comes last because it relies on storage, depth and plane count being valid.
        if (h.magic() != ZuxSgiHeader::magicNumber) {
            ZuiSys::error("%E%s: Invalid SGI image file (wrong magic number).\n", textOf(name));
            ok = false;
        } else if (h.storage() > 1) {
            ZuiSys::error("%E%s: Invalid \"storage\" value in SGI file (%d).\n", textOf(name),
                          h.storage());
            ok = false;
        } else if (h.bytesPerChannel() != 1 && h.bytesPerChannel() != 2) {
            ZuiSys::error("%E%s: Invalid bytes per channel in SGI image (%d).\n", textOf(name),
                          h.bytesPerChannel());
            ok = false;
        } else if (h.dimension() < 1 || h.dimension() > 3) {
            ZuiSys::error("%E%s: Invalid dimension of SGI image file (%d).\n", textOf(name),
                          h.dimension());
            ok = false;
        } else if (maskOfPlanes(h.zSize()) == 0) {
            ZuiSys::error("%E%s: Invalid number of bitplanes in SGI image.\n", textOf(name));
            ok = false;
        } else if (!fits(h, zuxFileLength(m_file))) {
            ZuiSys::error("%E%s: Invalid SGI image file (too short for its size).\n", textOf(name));
            ok = false;
        } else {
            // Colour map values only warn; the image is still read.
            const int32_t map = h.colourMap();
            if (map == 1 || map == 2)
                ZuiSys::error("%W%s: Obsolete SGI image file format (colorMap == %d).\n",
                              textOf(name), int(map));
            else if (map == 3)
                ZuiSys::error(
                    "%W%s: SGI image file contains only colormap data (colorMap == %d).\n",
                    textOf(name), int(map));
            else if (map != 0)
                ZuiSys::error("%W%s: Unknown colorMap value in SGI image file (colorMap == %d).\n",
                              textOf(name), int(map));
        }
    }
    if (!ok) {
        ZuiSys::error("%E%s: Invalid header\n", textOf(name));
        headerDefaults();
        return;
    }
    m_fileLength = zuxFileLength(m_file);
    m_width = m_header.xSize();
    m_height = m_header.ySize();
    m_bytes = m_header.bytesPerChannel();
    // Sizes the scanline buffer, and with it the longest coded scanline readScanLine accepts: for
    // 100 columns of 16 bits, 600 bytes against 200 verbatim.
    m_row.assign(size_t(m_width) * 3 * size_t(m_bytes), 0);
    m_dod = ZuiIRect(0, 0, m_width, m_height);
    m_mask = maskOfPlanes(m_header.zSize());
    m_headerRead = true;
}

void ZuxSgiReader::headerDefaults() {
    m_file.close();
    m_header.clear();
    m_failed = true;
    m_bytes = 1;
    ZuiScript::getDefaultDimensions(m_width, m_height, m_bytes);
    // Set again after the call, so a failed file reports 8 bits whatever default depth was passed
    // back.
    m_bytes = 1;
    m_mask = 0;
    m_dod = ZuiIRect(0, 0, m_width, m_height);
    m_imageName->setError(1);
}

// The message receives the file name, then value; callers whose message has no number pass 0.
void ZuxSgiReader::failRead(const char* message, int value) {
    ZuiSys::error(message, textOf(m_imageName->asString()), value);
    m_failed = true;
}

// Loads all start offsets, then all lengths, one 32-bit entry per row of each plane. The members
// are filled only once everything has succeeded, so a failure leaves them empty.
bool ZuxSgiReader::readCompressionTables() {
    if (m_tablesRead) return true;
    if (m_header.storage() == 0) {
        m_tablesRead = true;
        return true;
    }
    // Both tables must lie inside the file before anything is allocated for them.
    const uint64_t n = uint64_t(m_height) * uint64_t(m_header.zSize());
    // Dividing the space left by 8, the bytes per scanline in both tables together, avoids
    // multiplying n.
    if (m_fileLength < ZuxSgiHeader::fileSize || (m_fileLength - ZuxSgiHeader::fileSize) / 8 < n) {
        failRead("%E%s: Invalid SGI image file.\n", 0);
        return false;
    }
    if (m_file.seek(ZuxSgiHeader::fileSize, SEEK_SET) != 0) {
        ZuiSys::error("%E%s: Invalid SGI image file size, seek failed.\n",
                      textOf(m_imageName->asString()));
        failRead("%E%s: Invalid SGI image file.\n", 0);
        return false;
    }
    std::vector<uint32_t> starts(n), lengths(n);
    if (m_file.read(starts.data(), n * 4) != n * 4 || m_file.read(lengths.data(), n * 4) != n * 4) {
        failRead("%E%s: Invalid SGI image file.\n", 0);
        return false;
    }
    if (!m_little)
        for (size_t i = 0; i < n; i++) {
            starts[i] = __builtin_bswap32(starts[i]);
            lengths[i] = __builtin_bswap32(lengths[i]);
        }
    // The scanlines in order of rising start offset; the comparison holds its own table.
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Scanlines sharing a start offset keep their table order.
    std::stable_sort(order.begin(), order.end(),
                     [&starts](uint32_t a, uint32_t b) { return starts[a] < starts[b]; });
    const uint32_t h = uint32_t(m_height);
    // Packs the row into the low 16 bits and the plane above them: with h = 100, index 250 is
    // plane 2, row 50, stored as 0x20032. A height of 0 leaves the list empty, so nothing is
    // divided by it.
    for (uint32_t& e : order) e = (e % h) | ((e / h) << 16);
    m_starts.swap(starts);
    m_lengths.swap(lengths);
    m_sorted.swap(order);
    m_tablesRead = true;
    return true;
}

void ZuxSgiReader::readBuffer() {
    ZuiIBuf* buf = m_out->getIBuf();
    const int wanted = m_out->getMask() & 15;
    const ZuiIRect roi = m_out->getRoi();
    // Requests without colour, columns or rows return before the tables are touched.
    if (!buf || !buf->colorPtr || wanted == 0 || roi.x1 >= roi.x2 || buf->rowCount <= 0) return;
    if (!readCompressionTables()) return;
    const int z = m_header.zSize();
    if (z < 1 || z > 4) {
        failRead("%E%s: Invalid number of bitplanes (%d) in SGI image.\n", z);
        return;
    }
    // Rows and columns outside the image are the background; only the part inside is read.
    const ZuiStrip whole = ZuiStrip::ofRequest(*buf, roi.x1, roi.width(), m_bytes);
    whole.fillOutside(m_dod, m_bPixel, wanted);
    const ZuiStrip in = whole.sub(m_dod);
    if (in.width() <= 0 || in.height() <= 0) return;
    const bool ok = m_bytes == 2 ? readRows<uint16_t>(in) : readRows<uint8_t>(in);
    // A strip read in full clears the error mark on the file name.
    if (ok) m_imageName->setError(0);
}

// Reads every plane of the file for the rows of the strip, and stops at the first scanline that
// fails. Verbatim files go plane by plane, which is also their file order.
template <class T> bool ZuxSgiReader::readRows(const ZuiStrip& in) {
    const int z = m_header.zSize();
    const auto dst = [&](int row, int plane) {
        return static_cast<T*>(in.colorRow(row)) + componentOfPlane(z, plane);
    };
    if (m_header.storage() == 0) {
        for (int p = 0; p < z; p++)
            for (int y = in.rect.y1; y < in.rect.y2; y++)
                if (!readScanLine<T>(y, p, dst(y, p), in.rect.x1, in.rect.x2)) return false;
        return true;
    }
    // Walks the whole sorted list and skips rows outside the strip without reading them.
    for (uint32_t e : m_sorted) {
        const int y = int(e & 0xFFFF), p = int(e >> 16);
        if (y >= in.rect.y1 && y < in.rect.y2)
            if (!readScanLine<T>(y, p, dst(y, p), in.rect.x1, in.rect.x2)) return false;
    }
    return true;
}

template <class T> bool ZuxSgiReader::readScanLine(int row, int plane, T* dst, int x1, int x2) {
    const size_t step = sizeof(T);
    const bool swap = !m_little;
    if (m_header.storage() == 0) {
        // Verbatim planes follow one another whole: at width 100, height 50 and 8 bits, plane 1,
        // row 10, column 20 lies (50 + 10) * 100 + 20 = 6020 bytes past the header.
        const uint64_t at = ZuxSgiHeader::fileSize +
                            (uint64_t(plane) * uint64_t(m_height) + uint64_t(row)) *
                                uint64_t(m_width) * step +
                            uint64_t(x1) * step;
        if (m_file.seek(long(at), SEEK_SET) != 0) {
            failRead("%E%s: Inconsistent SGI image file; seek failed at line %d.\n", row);
            return false;
        }
        const size_t want = size_t(x2 - x1) * step;
        if (m_file.read(m_row.data(), want) != want) {
            failRead("%E%s: Invalid uncompressed SGI image file.\n", 0);
            return false;
        }
        // Four channels are interleaved in the target, so neighbouring pixels of one plane are 4
        // samples apart.
        for (int i = 0; i < x2 - x1; i++) dst[4 * i] = zuxSgiLoad<T>(&m_row[size_t(i) * step], swap);
        return true;
    }
    const size_t index = size_t(plane) * size_t(m_height) + size_t(row);
    const uint64_t start = m_starts[index], length = m_lengths[index];
    // Checked before reading, so that the scanline fits m_row and ends inside the file. The 32-bit
    // entries are widened to 64 bits, so their sum cannot wrap.
    if (length > m_row.size() || start + length > m_fileLength) {
        failRead("%E%s: Invalid compressed SGI image file.\n", 0);
        return false;
    }
    if (m_file.seek(long(start), SEEK_SET) != 0) {
        failRead("%E%s: Inconsistent SGI image file; seek failed at line %d.\n", row);
        return false;
    }
    if (m_file.read(m_row.data(), size_t(length)) != size_t(length)) {
        failRead("%E%s: Invalid compressed SGI image file.\n", 0);
        return false;
    }
    // The coded scanline is read from its start even for a few columns, since the position of
    // column x1 is known only by walking the packets.
    zuxSgiDecode<T>(m_row.data(), size_t(length), swap, x1, x2, dst, 4);
    return true;
}
