// The RLA reader node (ZuxRlaReader.h): identity, header validation with its messages, the
// scanline table and the decoding of the wanted channel blocks of each row.
#include "ZuxRlaReader.h"

#include "ZuiPixels.h"
#include "ZuiScript.h"
#include "ZuiStrip.h"
#include "ZuiSys.h"
#include "ZuxRawRows.h"
#include "ZuxRlaCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// Serves strips of an RLA file's pixels from rows decoded on demand. readHeaderOnce checks the
// header, turns the scanline table into m_lines and builds m_plan, the list of channel blocks that
// decodeLine follows for each row. serve takes the rows of a strip in file order; decodeEntry
// assembles one channel's samples in m_raw and puts them into the one-row buffers, from which
// serve copies the wanted columns. The header must be read before m_dod, m_mask and m_bytes can be
// used, and a failure is remembered until forgetFile.
ZUI_DEFINE_NODE_CLASS(ZuxRlaReader, "ZuxRlaReader", ZuxImageReader);

namespace {

const size_t headerBytes = sizeof(ZuxRlaHeader);

// Bytes per sample for a bit depth: 1 up to 8 bits, 2 up to 16, else 4.
int bytesForBits(int bits) { return bits <= 8 ? 1 : bits <= 16 ? 2 : 4; }

// Each byte is widened before the shift, as a byte of 0x80 or more shifted by 24 would overflow an
// int. The bytes 00 00 04 74 give 1140.
uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0, where
// float(bits) would give 1065353216.
float floatOfBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// One channel's assembled samples into the pixels of a row: integers keep their value
// (an 8-bit sample in 16-bit memory is shifted to the high byte), float bits become floats.
template <class T>
void storeSamples(const uint32_t* raw, int n, int fileBytes, bool isFloat, T* dst) {
    // Pixels interleave four channels, so dst steps by four and the other three channels keep what
    // they held. An 8-bit 0xAB becomes 0xAB00 in a 16-bit row, while a 10-bit sample is stored as
    // it stands.
    for (int i = 0; i < n; i++, dst += 4) {
        if constexpr (std::is_same_v<T, float>)
            *dst = isFloat ? floatOfBits(raw[i]) : float(raw[i]);
        else if constexpr (std::is_same_v<T, uint16_t>)
            *dst = uint16_t(fileBytes == 1 ? raw[i] << 8 : raw[i]);
        else
            *dst = uint8_t(raw[i]);
    }
}

// The row holds pixels of the image's depth, 1, 2 or 4 bytes a channel; false for another.
bool storeChannel(const uint32_t* raw, int n, int fileBytes, bool isFloat, void* row, int bytes,
                  int component) {
    return zuiWithChannel(bytes, [&](auto t) {
        using T = decltype(t);
        storeSamples(raw, n, fileBytes, isFloat, static_cast<T*>(row) + component);
    });
}

} // namespace

// getHeader can be called before a file is read, and then gives zeros.
ZuxRlaReader::ZuxRlaReader() { std::memset(&m_header, 0, sizeof m_header); }

ZuxRlaReader::~ZuxRlaReader() { m_file.close(); }

// Clearing m_headerRead makes the next readHeaderOnce open the file again; the old table and plan
// stay in memory until that call replaces or clears them.
void ZuxRlaReader::forgetFile() {
    m_file.close();
    m_error = false;
    m_headerRead = false;
    m_readFailed = false;
}

// Reports the failure: "invalid header - " and headerText, or the system's text when
// headerText is null (a short read being "unexpected end of file"); the image becomes the
// script's default frame without channels.
void ZuxRlaReader::fail(const char* headerText) {
    const char* name = m_imageName->asString().text();
    // Taken before the message is put together, since later calls may change errno. Callers that
    // pass null set it to 0 before the file call, so 0 here means that the file simply ended.
    const int err = errno;
    ZuiSys::error("%E%s: %s%s\n", name ? name : "", headerText ? "invalid header - " : "",
                  headerText ? headerText
                  : err     ? std::strerror(err)
                            : "unexpected end of file");
    m_file.close();
    m_imageName->setError(1);
    std::memset(&m_header, 0, sizeof m_header);
    int bytes = 1;
    ZuiScript::getDefaultDimensions(m_width, m_height, bytes);
    m_bytes = 1;
    m_mask = 0;
    m_dod = ZuiIRect(0, 0, 0, 0);
    m_lines.clear();
    m_plan.clear();
    m_error = true;
    // The header counts as read although it failed, which keeps readHeaderOnce from trying again
    // and repeating the message.
    m_headerRead = true;
}

void ZuxRlaReader::readHeaderOnce() {
    if (m_headerRead) return;
    const char* name = m_imageName->asString().text();
    errno = 0;
    if (m_file.open(name, "r") != 0) {
        // An open that fails without setting errno would otherwise be reported as an unexpected
        // end of file.
        if (!errno) errno = ENOENT;
        return fail(nullptr);
    }
    errno = 0;
    if (m_file.seek(0, SEEK_SET) != 0 || m_file.read(&m_header, headerBytes) != headerBytes)
        return fail(nullptr);
    const uint64_t fileSize = zuxFileLength(m_file);
    // h refers to m_header itself, so the swap and the RPF values set below also show in
    // getHeader.
    ZuxRlaHeader& h = m_header;
    h.swap();
    const bool rpf = h.isRpf();
    // RPF depth is entered as four 8-bit integer channels whatever the header says, so the aux
    // checks below pass; its plan entry then makes one float of the four planes.
    if (rpf) {
        h.numAux = 4;
        h.auxType = 0;
        h.auxBits = 8;
    }
    // Only the groups that are present are checked: a file without mattes may hold any value in
    // matteType.
    const bool colour = h.numChannels > 0, mattes = h.numMattes > 0, aux = h.numAux > 0;
    auto typeOk = [](uint16_t t) { return t == 0 || t == 4; };
    if (colour && !typeOk(h.storageType)) return fail("unsupported storage type");
    if (mattes && !typeOk(h.matteType)) return fail("unsupported matte type");
    if (aux && !typeOk(h.auxType)) return fail("unsupported aux type");
    // Zero colour channels are allowed, for a file of mattes or depth alone. Two are refused
    // because the plan below handles one grey channel or at least three, and its numChannels - 3
    // must not go negative.
    if (h.numChannels < 0 || h.numChannels == 2) return fail("bad number of channels");
    if (mattes && h.matteBits > 32) return fail("mattes channels have an invalid bit depth");
    if (colour && h.chanBits > 32) return fail("color channels have an invalid bit depth");
    if (aux && h.auxBits > 32) return fail("aux channels have an invalid bit depth");

    // The header's limits are inclusive, hence the + 1: columns 0 to 99 are 100 pixels.
    const int width = h.windowRight - h.windowLeft + 1;
    const int height = h.windowTop - h.windowBottom + 1;
    m_activeWidth = h.activeRight - h.activeLeft + 1;
    m_rows = h.activeTop - h.activeBottom + 1;
    if (width <= 0 || height <= 0 || m_activeWidth <= 0 || m_rows <= 0)
        return fail("bad image size");
    // The active area counted from the window's corner, with exclusive upper ends: a window
    // starting at column -10 with active columns 0 to 89 gives x from 10 to 100.
    m_dod = ZuiIRect(h.activeLeft - h.windowLeft, h.activeBottom - h.windowBottom,
                     h.activeRight - h.windowLeft + 1, h.activeTop - h.windowBottom + 1);

    const bool colourFloat = colour && h.storageType == 4, matteFloat = mattes && h.matteType == 4;
    // Colour and alpha share one pixel depth, so the deeper decides: 8-bit colour with a 10-bit
    // matte gives 10 bits and thus 2 bytes. The aux channel has no say, as depth is delivered in a
    // float buffer of its own.
    const int bits = std::max(colour ? int(h.chanBits) : 0, mattes ? int(h.matteBits) : 0);
    m_bytes = colourFloat || matteFloat ? 4 : bytesForBits(bits);

    // The scanline table: each line ends where the next one in the file begins, the last at
    // the end of the file.
    std::vector<uint8_t> table(size_t(m_rows) * 4);
    errno = 0;
    if (m_file.seek(long(headerBytes), SEEK_SET) != 0 ||
        m_file.read(table.data(), table.size()) != table.size())
        return fail(nullptr);
    // Smaller offsets would point into the header or the table. With 740 header bytes and 100 rows
    // the data starts at 740 + 400 = 1140.
    const uint64_t dataStart = headerBytes + table.size();
    m_lines.resize(size_t(m_rows));
    for (int r = 0; r < m_rows; r++) {
        const uint32_t offset = bigEndian32(&table[size_t(r) * 4]);
        if (offset < dataStart || offset > fileSize) return fail("bad scanline table");
        // Entry 0 belongs to the bottom row of the active area, y = m_dod.y1, which is how serve
        // indexes the table.
        m_lines[size_t(r)] = Line{r, offset, 0};
    }
    std::vector<Line> sorted = m_lines;
    std::sort(sorted.begin(), sorted.end(),
              [](const Line& a, const Line& b) { return a.offset < b.offset; });
    for (size_t i = 0; i < sorted.size(); i++) {
        const uint64_t end = i + 1 < sorted.size() ? sorted[i + 1].offset : fileSize;
        m_lines[size_t(sorted[i].row)].length = uint32_t(end - sorted[i].offset);
    }

    // The decode plan, in file order.
    m_plan.clear();
    m_mask = 0;
    if (colour) {
        const int fileBytes = colourFloat ? 4 : bytesForBits(h.chanBits);
        if (h.numChannels == 1) {
            m_mask = 4;
            m_plan.push_back(Entry{colourFloat, false, fileBytes, 0, 4, 2});
        } else {
            m_mask = 14;
            m_plan.push_back(Entry{colourFloat, false, fileBytes, 0, 8, 3});
            m_plan.push_back(Entry{colourFloat, false, fileBytes, 0, 4, 2});
            // The blocks of channels beyond the third lie after blue and are passed: five channels
            // give a skip of 2.
            m_plan.push_back(Entry{colourFloat, false, fileBytes, h.numChannels - 3, 2, 1});
        }
    }
    if (mattes) {
        m_mask |= 1;
        // The first matte alone becomes alpha; skip counts the others, so that the aux blocks
        // behind them are still found.
        m_plan.push_back(Entry{matteFloat, false, matteFloat ? 4 : bytesForBits(h.matteBits),
                               h.numMattes - 1, 1, 0});
    }
    if (aux) {
        m_mask |= 16;
        if (rpf)
            m_plan.push_back(Entry{true, true, 4, 0, 16, 0});
        else
            m_plan.push_back(Entry{h.auxType == 4, false,
                                   h.auxType == 4 ? 4 : bytesForBits(h.auxBits), 0, 16, 0});
    }
    m_width = width;
    m_height = height;
    m_headerRead = true;
}

// Passes one block; false when it cannot be read or its length is refused.
bool ZuxRlaReader::skipBlock() {
    // A block is a length in two bytes, high byte first, and then that many bytes. More than eight
    // bytes per active pixel is refused: for 100 pixels, 800 passes and 801 does not.
    uint8_t len[2];
    if (m_file.read(len, 2) != 2) return false;
    const size_t n = size_t(len[0]) << 8 | len[1];
    if (n > size_t(m_activeWidth) * 8) return false;
    return m_file.seek(long(n), SEEK_CUR) == 0;
}

// Reads one block into m_block (its length in m_block.size()).
bool ZuxRlaReader::readBlock() {
    uint8_t len[2];
    if (m_file.read(len, 2) != 2) return false;
    // The same limit as in skipBlock, applied before m_block is resized to a length taken from the
    // file.
    const size_t n = size_t(len[0]) << 8 | len[1];
    if (n > size_t(m_activeWidth) * 8) return false;
    m_block.resize(n);
    return m_file.read(m_block.data(), n) == n;
}

// Decodes one channel of the current line into the row buffers.
bool ZuxRlaReader::decodeEntry(const Entry& e) {
    const int n = m_activeWidth;
    // Planes are shifted in below, so the samples must start at zero; otherwise bits of the
    // previous channel would remain above those of a 1-byte or 2-byte sample.
    m_raw.assign(size_t(n), 0);
    m_plane.resize(size_t(n));
    // Floats stored whole are not packed, so their block must hold exactly four bytes per pixel.
    if (e.isFloat && !e.split) {
        if (!readBlock() || m_block.size() != size_t(n) * 4) return false;
        for (int i = 0; i < n; i++) m_raw[size_t(i)] = bigEndian32(&m_block[size_t(i) * 4]);
    } else {
        // Planes come most significant first: 0x12 and then 0x34 assemble to 0x1234.
        for (int plane = 0; plane < e.fileBytes; plane++) {
            size_t pos = 0;
            // A split channel has a block for each plane; otherwise one block holds all the planes
            // and is read with the first.
            if ((plane == 0 || e.split) && !readBlock()) return false;
            ZuxRlaCodec::unpack(m_block.data(), m_block.size(), pos, m_plane.data(), n);
            // Drops the bytes this plane used, so that the next plane starts at the front of
            // m_block.
            if (!e.split) m_block.erase(m_block.begin(), m_block.begin() + long(pos));
            for (int i = 0; i < n; i++) m_raw[size_t(i)] = m_raw[size_t(i)] << 8 | m_plane[size_t(i)];
        }
    }
    // Bit 16 is depth and goes into its own float row; the other channels share the interleaved
    // colour row.
    if (e.mask != 16)
        return storeChannel(m_raw.data(), n, e.fileBytes, e.isFloat, m_colourRow.data(), m_bytes,
                            e.component);
    for (int i = 0; i < n; i++)
        m_depthRow[size_t(i)] = e.isFloat ? floatOfBits(m_raw[size_t(i)]) : float(m_raw[size_t(i)]);
    return true;
}

bool ZuxRlaReader::decodeLine(const Line& line, int mask) {
    if (m_file.seek(long(line.offset), SEEK_SET) != 0) return false;
    // Unwanted blocks are only counted, and passed once a wanted one follows, so whatever lies
    // after the last wanted channel is not read. With three colours, one matte and mask 1, pending
    // reaches 3 before the matte is decoded.
    int pending = 0;
    for (const Entry& e : m_plan) {
        if (!(mask & e.mask)) {
            pending += e.split ? 4 : 1;
        } else {
            for (; pending > 0; pending--)
                if (!skipBlock()) return false;
            if (!decodeEntry(e)) return false;
        }
        pending += e.skip;
    }
    return true;
}

ZuiIBuf* ZuxRlaReader::serve() {
    ZuiIBuf* request = m_out->getIBuf();
    int mask = m_out->getMask();
    // Read before m_error, m_bytes, m_dod and m_mask are used below, and even when there is no
    // request to fill.
    readHeader();
    if (!request) return request;
    // Channels without a buffer to go to are dropped from the mask, so they are not decoded
    // either.
    if (!request->colorPtr) mask &= ~15;
    if (!request->depthPtr) mask &= ~16;
    const ZuiIRect roi = m_out->getRoi();
    if (m_error || mask == 0 || roi.x1 >= roi.x2 || request->rowCount <= 0) return request;

    // Rows and columns outside the domain are the background; only the part inside is read.
    const ZuiStrip all = ZuiStrip::ofRequest(*request, roi.x1, roi.width(), m_bytes);
    const ZuiStrip in = all.sub(m_dod);
    all.fillOutside(in.rect, m_bPixel, mask);
    if (in.width() <= 0 || in.height() <= 0) return request;
    // After a failed read, later strips get the background without touching the file again.
    if (m_readFailed) {
        in.fill(m_bPixel, mask);
        return request;
    }
    const int wanted = mask & m_mask;
    if (mask & ~m_mask) in.fill(m_bPixel, mask & ~m_mask);
    if (!wanted) return request;

    const size_t pixelBytes = size_t(4) * zuiChannelSize(m_bytes);
    m_colourRow.assign(size_t(m_activeWidth) * pixelBytes, 0);
    m_depthRow.assign(size_t(m_activeWidth), 0.0f);
    // The row buffers start at the first active column: with m_dod.x1 at 10 and a strip from
    // column 12, x0 is 2.
    const int x0 = in.rect.x1 - m_dod.x1, n = in.width();
    m_order.clear();
    for (int y = in.rect.y1; y < in.rect.y2; y++) m_order.push_back(y);
    // Ordering by offset keeps the reading moving forward through the file, also when its top row
    // is stored first.
    std::sort(m_order.begin(), m_order.end(), [this](int a, int b) {
        return m_lines[size_t(a - m_dod.y1)].offset < m_lines[size_t(b - m_dod.y1)].offset;
    });
    for (size_t k = 0; k < m_order.size(); k++) {
        const int y = m_order[k];
        if (!decodeLine(m_lines[size_t(y - m_dod.y1)], wanted)) {
            // The rows not decoded are the background, and no more pixels are read.
            for (size_t j = k; j < m_order.size(); j++) in.rows(m_order[j], m_order[j] + 1).fill(m_bPixel, wanted);
            const char* name = m_imageName->asString().text();
            ZuiSys::error("%E%s: unexpected end of file\n", name ? name : "");
            m_imageName->setError(1);
            // Later calls now return before decoding, so the message is given once until
            // forgetFile.
            m_readFailed = true;
            break;
        }
        if (wanted & 15)
            std::memcpy(in.colorRow(y), &m_colourRow[size_t(x0) * pixelBytes], size_t(n) * pixelBytes);
        if (wanted & 16)
            std::memcpy(in.depthRow(y), &m_depthRow[size_t(x0)], size_t(n) * sizeof(float));
    }
    return request;
}
