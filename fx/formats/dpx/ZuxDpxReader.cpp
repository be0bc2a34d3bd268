// The DPX reader node (ZuxDpxReader.h).
#include "ZuxDpxReader.h"

#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuxRawRows.h"

#include <cerrno>
#include <climits>
#include <cstring>

// Turns a file's header into the image's size, channels, domain and row order, then fills strip
// requests row by row from the same open file. The header pass leaves its outcome in members, and
// the data offset it stores in m_header places every later row read. For each segment readRow
// seeks and dpx_readPixels fetches and widens in place. A failed read sets m_error, which stays
// set until forgetFile, so later strips are filled with background instead of being read.
ZUI_DEFINE_NODE_CLASS(ZuxDpxReader, "ZuxDpxReader", ZuxImageReader);

namespace {

// Swaps only when the file's order differs from the host's. On a little-endian host the big-endian
// bytes 00 00 08 00 load as 0x00080000 and come out as 0x00000800, which is 2048.
template <class T> T fromOrder(T v, bool big) {
    const bool hostBig = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    if (big == hostBig || sizeof(T) == 1) return v;
    if constexpr (sizeof(T) == 2) {
        uint16_t u;
        std::memcpy(&u, &v, 2);
        u = __builtin_bswap16(u);
        std::memcpy(&v, &u, 2);
    } else if constexpr (sizeof(T) == 4) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u = __builtin_bswap32(u);
        std::memcpy(&v, &u, 4);
    }
    return v;
}

} // namespace

ZuxDpxReader::ZuxDpxReader() = default;

ZuxDpxReader::~ZuxDpxReader() = default;

// m_bigEndian must be set before the first call, since it decides the swap. On a short read v may
// be partly overwritten and is not swapped.
template <class T> bool ZuxDpxReader::dpx_read(T& v) {
    if (!dpx_read(static_cast<void*>(&v), sizeof v)) return false;
    v = fromOrder(v, m_bigEndian != 0);
    return true;
}

bool ZuxDpxReader::dpx_read(void* bytes, size_t n) {
    if (m_file.read(bytes, n) == n) return true;
    m_error = 1;
    return false;
}

// dst must have room for n pixels of four 16-bit channels, 8 bytes each; the n file words first
// occupy the front half of that space.
bool ZuxDpxReader::dpx_readPixels(uint16_t* dst, int n) {
    if (!dpx_read(static_cast<void*>(dst), size_t(n) * 4)) return false;
    const uint8_t* words = reinterpret_cast<const uint8_t*>(dst);
    const uint16_t alpha = uint16_t(m_bPixel.a * 65535.0f + 0.5f);
    // Pixel j covers the bytes of words 2j and 2j + 1, so going backwards overwrites only words
    // already used; pixel 3 lands on words 6 and 7. Going forwards, pixel 0 would destroy word 1
    // before it was read.
    for (int j = n - 1; j >= 0; j--) {
        uint32_t w;
        std::memcpy(&w, words + size_t(j) * 4, 4);
        w = fromOrder(w, m_bigEndian != 0);
        uint16_t* px = dst + size_t(j) * 4;
        // Red is in the top ten bits and the lowest two bits are ignored. Repeating a sample's
        // high bits below it makes full scale exact: 1023 gives 65472 + 63 = 65535, and 512 gives
        // 32768 + 32 = 32800.
        px[3] = uint16_t((w >> 22 & 0x3FF) << 6 | (w >> 22 & 0x3FF) >> 4);
        px[2] = uint16_t((w >> 12 & 0x3FF) << 6 | (w >> 12 & 0x3FF) >> 4);
        px[1] = uint16_t((w >> 2 & 0x3FF) << 6 | (w >> 2 & 0x3FF) >> 4);
        px[0] = alpha;
    }
    return true;
}

void ZuxDpxReader::readHeaderOnce() {
    if (m_headerRead) return;
    const char* file = m_imageName->asString().text();
    m_header.initHeader();
    const char* reason = nullptr;
    if (m_file.open(file, "r") != 0) {
        ZuiSys::error("%E%s: %s\n", file, std::strerror(errno));
        m_error = 1;
    } else if (m_file.read(m_header.at(ZuxDpxFile::Magic), 4) != 4) {
        ZuiSys::error("%E%s: unexpected end of file\n", file);
        m_error = 1;
    } else if (std::memcmp(m_header.at(ZuxDpxFile::Magic), "SDPX", 4) == 0 ||
               std::memcmp(m_header.at(ZuxDpxFile::Magic), "XPDS", 4) == 0) {
        // Must come before the typed reads below, which swap according to it.
        m_bigEndian = m_header.at(ZuxDpxFile::Magic)[0] == 'S';
        uint32_t imageOffset = 0, fileSize = 0, width = 0, height = 0, sign = 0, dataOffset = 0;
        uint16_t orientation = 0, elements = 0, packing = 0, encoding = 0;
        uint8_t descriptor = 0, transfer = 0, colorimetric = 0, bitSize = 0;
        // Reads run in file order and stop at the first failure. The skips land on the offsets in
        // ZuxDpxFile: 20 + 748 = 768 for the orientation, and 784 + 16 = 800 for the descriptor,
        // which is 780 + 20.
        const bool read = m_file.seek(4, SEEK_SET) == 0 && dpx_read(imageOffset) &&
                          dpx_read(m_header.at(ZuxDpxFile::Version), 8) && dpx_read(fileSize) &&
                          m_file.seek(748, SEEK_CUR) == 0 && dpx_read(orientation) &&
                          dpx_read(elements) && dpx_read(width) && dpx_read(height) &&
                          dpx_read(sign) && m_file.seek(16, SEEK_CUR) == 0 &&
                          dpx_read(descriptor) && dpx_read(transfer) && dpx_read(colorimetric) &&
                          dpx_read(bitSize) && dpx_read(packing) && dpx_read(encoding) &&
                          dpx_read(dataOffset);
        // Stored even after a failed read; fields that were not reached become 0 instead of
        // keeping the initial pattern.
        m_header.set(ZuxDpxFile::ImageOffset, imageOffset);
        m_header.set(ZuxDpxFile::FileSize, fileSize);
        m_header.set(ZuxDpxFile::Orientation, orientation);
        m_header.set(ZuxDpxFile::Elements, elements);
        m_header.set(ZuxDpxFile::PixelsPerLine, width);
        m_header.set(ZuxDpxFile::LinesPerElement, height);
        m_header.set(m_header.element(ZuxDpxFile::DataSign), sign);
        m_header.set(m_header.element(ZuxDpxFile::Descriptor), descriptor);
        m_header.set(m_header.element(ZuxDpxFile::Transfer), transfer);
        m_header.set(m_header.element(ZuxDpxFile::Colorimetric), colorimetric);
        m_header.set(m_header.element(ZuxDpxFile::BitSize), bitSize);
        m_header.set(m_header.element(ZuxDpxFile::Packing), packing);
        m_header.set(m_header.element(ZuxDpxFile::Encoding), encoding);
        m_header.set(m_header.element(ZuxDpxFile::DataOffset), dataOffset);
        if (!read)
            reason = "file too short";
        else if (!(reason = m_header.check())) {
            // Sizes must fit the image plugs, and the pixels must lie inside the file.
            if (width == 0 || height == 0 || width > uint32_t(INT_MAX) || height > uint32_t(INT_MAX))
                reason = "invalid image size";
            else {
                // Divided rather than multiplied: 2^31 x 2^31 pixels of 4 bytes overflow 64 bits.
                const uint64_t length = zuxFileLength(m_file);
                // The first test keeps the subtraction from wrapping below zero. With data at
                // 2048, a 5 x 3 image needs 15 words; a file of 2068 bytes has room for 20 / 4 = 5
                // and is refused.
                if (length < dataOffset || uint64_t(width) * height > (length - dataOffset) / 4)
                    reason = "file too short";
            }
        }
        if (reason) {
            ZuiSys::error("%E%s: invalid header: %s\n", file, reason);
            // Needed although dpx_read sets it too: a failed seek or a failed check leaves m_error
            // at 0.
            m_error = 1;
        }
    } else {
        ZuiSys::error("%E%s: not a DPX file\n", file);
        m_error = 1;
    }
    m_width = m_height = m_bytes = m_mask = 0;
    m_dod = ZuiIRect(0, 0, 0, 0);
    // A refused file gets the default size but keeps mask 0 and an empty domain; serve tells it
    // from a later read failure by that mask.
    if (m_error) {
        ZuiScript::getDefaultDimensions(m_width, m_height, m_bytes);
        m_imageName->setError(1);
    } else {
        m_width = int(m_header.get<uint32_t>(ZuxDpxFile::PixelsPerLine));
        m_height = int(m_header.get<uint32_t>(ZuxDpxFile::LinesPerElement));
        m_bytes = 2;
        m_mask = ZuiIBuf::RGB;
        m_dod = ZuiIRect(0, 0, m_width, m_height);
        // Orientation 0 stores the top row first.
        setRowOrder(m_header.get<uint16_t>(ZuxDpxFile::Orientation) == 0 ? TopRowFirst
                                                                         : BottomRowFirst);
    }
    // Set after a failure as well, so a bad file is not opened and reported again until
    // forgetFile.
    m_headerRead = 1;
}

bool ZuxDpxReader::readRow(int row, int x1, int x2, uint16_t* dst) {
    const uint64_t width = uint64_t(m_width), line = uint64_t(row);
    // Rows follow each other without padding, and the sum is done in 64 bits. With width 5 and
    // data at 2048, row 2 from x1 = 1 starts at 2048 + (10 + 1) * 4 = 2092.
    const uint64_t at = m_header.get<uint32_t>(m_header.element(ZuxDpxFile::DataOffset)) +
                        (line * width + uint64_t(x1)) * 4;
    if (m_file.seek(long(at), SEEK_SET) != 0) {
        m_error = 1;
        return false;
    }
    return dpx_readPixels(dst, x2 - x1);
}

ZuiIBuf* ZuxDpxReader::serve() {
    const int wanted = m_out->getMask();
    const ZuiIRect roi = m_out->getRoi();
    readHeader();
    // The request in the file's row order: row y is file row y.
    ZuiIBuf* buf = rowRequest();
    if (!buf || !buf->colorPtr || wanted == 0 || roi.x1 >= roi.x2) return buf;
    if (m_error) {
        // A file that failed while rows were read keeps its size and channels: what cannot be
        // read is background. A refused file has no channels and delivers the strip as it is.
        if (m_mask) ZuiStrip::ofRequest(*buf, roi.x1, roi.width(), 2).fill(m_bPixel, wanted);
        return buf;
    }
    // The domain is the whole frame, the same in either row order.
    const bool ok = zuxServeRows(*buf, roi.x1, roi.width(), m_dod, m_bPixel, wanted,
                                 [this](int y, int x1, int x2, uint16_t* row) {
                                     return readRow(y, x1, x2, row);
                                 }, topRowFirst());
    if (!ok) {
        if (!m_reported)
            ZuiSys::error("%E%s: unexpected end of file\n", m_imageName->asString().text());
        m_reported = 1;
        m_imageName->setError(1);
    }
    return buf;
}

void ZuxDpxReader::forgetFile() {
    m_file.close();
    // The header pass sets the row order only for an accepted file, so without this a refused one
    // would inherit the previous file's order.
    setRowOrder(BottomRowFirst);
    m_error = 0;
    m_headerRead = 0;
    m_reported = 0;
}

ZuiName ZuxDpxReader::identity() {
    return fileIdentity("", "(null)");
}
