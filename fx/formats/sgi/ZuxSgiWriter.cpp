// The SGI writer: plugs and inner Bytes node, the header, the verbatim planes and
// their temporary files, run-length scanlines and their tables.
#include "ZuxSgiWriter.h"

#include "ZuiBytes.h"
#include "ZuiCrop.h"
#include "ZuiSys.h"
#include "ZuxSgiReader.h"
#include "ZuxSgiRle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

// Turns the frame's strips into an SGI file. startFile checks the image, settles the plane count,
// writes the header and sets the state the later calls rely on; writeStrip then passes rows to
// writeRows, and the strip that reaches the top row makes closeUp complete the file. m_rle, fixed
// for the frame, selects one of two paths through those calls: scanlines with tables, or whole
// planes by way of temporary files.
ZUI_DEFINE_NODE_CLASS(ZuxSgiWriter, "ZuxSgiWriter", ZuxImageWriter);

namespace {

const char* textOf(const ZuiName& n) {
    return n.text() ? n.text() : "";
}

// The system's text for the last failure; a read or write that merely came up short leaves
// errno alone.
const char* systemText() {
    return errno ? std::strerror(errno) : "unexpected end of file";
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped; an
// interrupted call is repeated, and a result of 0 counts as failure so that the loop cannot spin.
bool writeAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

} // namespace

ZuxSgiWriter::ZuxSgiWriter() {
    m_ourBytes = addPlug(ZuiName("_ourBytes"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_compression = addPlug(ZuiName("compression"), ZuiPlug::IntType, ZuiPlug::Input);
    m_compression->set(1);
    m_pixelFormat->setFlag(ZuiPlug::Hidden, 0);
    m_pixelFormat->set("as-is");

    // Float becomes 16 bits; 8 and 16 bits pass as they are.
    m_bytesNode = addBytesNode();
    m_bytesNode->getOutBytes()->connect(m_ourBytes);

    lockPlugs({m_ourBytes});
    // _ourBytes is worked out from the input's depth, so it has to be computed again when that
    // depth changes.
    m_ourBytes->addDependency(m_bytesNode->getIn()->bytes());
}

ZuxSgiWriter::~ZuxSgiWriter() {
    dropFile();
}

int ZuxSgiWriter::eval(ZuiPlug* p) {
    if (p == m_ourBytes) {
        const int b = m_bytesNode->getIn()->getBytes();
        p->set(b == 4 ? 2 : b);
    }
    return ZuxImageWriter::eval(p);
}

void ZuxSgiWriter::closeTmpfiles() {
    // Goes by the slots, not by m_tmpReady, so files opened before a failed one are closed too;
    // the -1 makes a second call do nothing.
    for (int& fd : m_tmp) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    m_tmpReady = false;
}

void ZuxSgiWriter::closeFrame() {
    closeTmpfiles();
    std::vector<uint32_t>().swap(m_starts);
    std::vector<uint32_t>().swap(m_lengths);
    std::vector<unsigned char>().swap(m_row);
}

void ZuxSgiWriter::startFile() {
    m_grey = false;
    m_width = m_secOut->getWidth();
    m_height = m_secOut->getHeight();
    m_bytes = m_secOut->getBytes();
    m_rle = m_compression->asInt() != 0;
    m_active = m_secOut->getActive() & 15;
    const ZuiName name = m_imageName->asString();
    if (m_width > 65535 || m_height > 65535) {
        failFile("Image too large for sgi encoding");
        return;
    }
    if (m_width <= 0 || m_height <= 0) {
        failFile("empty image");
        return;
    }
    // One plane's row as stored, for each strip's rows.
    m_row.resize(size_t(m_width) * 3 * size_t(m_bytes));
    if (m_bytes != 1 && m_bytes != 2) {
        failFile("unsupported channel depth");
        return;
    }
    int m = getInternalPixelFormat();
    // With no usable format the input's own channels decide; if there are none either, m is 0 and
    // the default case applies.
    if (m < 0 || !(m & 15)) m = m_active;
    // Grey when channel 2 is present without the full colour set: 4 and 5 qualify, 14 and 15 do
    // not. An input of 4 written as 14 thus gives three equal planes.
    const bool greyRule = m_active == 0 || ((m_active & 4) && m_active != 14 && m_active != 15);
    switch (m & 15) {
    case 4: m_z = 1; break;
    case 1:
    case 5: m_z = 4; m_grey = true; break;
    case 14: m_z = 3; m_grey = greyRule; break;
    default: m_z = 4; m_grey = greyRule; break;
    }

    ZuxSgiHeader& h = m_header;
    h.clear();
    h.raw[0] = 0x01;
    h.raw[1] = 0xDA;
    h.raw[2] = m_rle ? 1 : 0;
    h.raw[3] = uint8_t(m_bytes);
    h.put16(4, m_z > 1 ? 3 : m_height == 1 ? 1 : 2);
    h.put16(6, unsigned(m_width));
    h.put16(8, unsigned(m_height));
    h.put16(10, unsigned(m_z));
    h.put32(16, m_bytes == 1 ? 255 : 65535);
    std::strncpy(reinterpret_cast<char*>(h.raw + 24), textOf(name), 79);
    // The copy is taken before fix turns m_header to host order, so the block keeps the file's
    // byte order; the rest of it stays zero.
    unsigned char block[ZuxSgiHeader::fileSize] = {};
    std::memcpy(block, h.raw, ZuxSgiHeader::size);
    h.fix(false);

    if (!openFile("w+")) return;
    if (!m_rle) m_file.setvbuf(nullptr, 0);
    bool ok = m_file.write(block, sizeof block) == sizeof block;
    if (ok && m_rle) {
        const size_t n = size_t(m_height) * size_t(m_z);
        m_starts.assign(n, 0);
        m_lengths.assign(n, 0);
        // Zeros hold the place of both tables until closeUp writes the real entries. With 5 rows
        // and 4 planes they take 20 * 8 = 160 bytes, so scanlines begin at 672.
        ok = m_file.write(m_starts.data(), n * 4) == n * 4 &&
             m_file.write(m_lengths.data(), n * 4) == n * 4;
        m_position = ZuxSgiHeader::fileSize + uint64_t(n) * 8;
    }
    if (!ok) failFile(systemText());
    prepareTmpfiles();
}

void ZuxSgiWriter::prepareTmpfiles() {
    if (m_failed || m_rle || m_z == 1 || m_tmpReady) return;
    for (int p = 1; p < m_z; p++) {
        m_tmp[p - 1] = ZuiSys::tmpfile(nullptr, "tmpSgi");
        if (m_tmp[p - 1] < 0) {
            const ZuiName reason =
                ZuiName::sprintf("Opening temporary file failed: %s", std::strerror(errno));
            failFile(reason.text());
            return;
        }
    }
    m_tmpReady = true;
}

void ZuxSgiWriter::writeStrip(ZuiIBuf& strip) {
    if (strip.rowCount <= 0) return;
    // writeRows takes channels 2 and 0 of a four-plane grey image, and m_active may lack either,
    // so the strip is expanded to four channels first.
    if (m_grey) strip.expand(m_width, m_bytes, m_secOut->getBPixel(), m_active, 15);
    // Cleared so that a short write is not reported with the text of an earlier failure.
    errno = 0;
    const unsigned char* data = static_cast<const unsigned char*>(strip.colorPtr);
    const bool ok = m_bytes == 2 ? writeRows<uint16_t>(data, strip.rowCount, strip.firstRow)
                                 : writeRows<uint8_t>(data, strip.rowCount, strip.firstRow);
    if (!ok) {
        failFile(systemText());
        return;
    }
    if (strip.firstRow + strip.rowCount >= m_height && !closeUp()) failFile(systemText());
}

template <class T>
bool ZuxSgiWriter::writeRows(const unsigned char* strip, int rows, int firstRow) {
    // The channel of each plane: grey for the colour planes of a grey image.
    int component[4];
    for (int p = 0; p < m_z; p++)
        component[p] = m_z == 1 ? 2 : m_grey ? (p < 3 ? 2 : 0) : ZuxSgiReader::componentOfPlane(m_z, p);
    const size_t step = sizeof(T);
    const T* pixels = reinterpret_cast<const T*>(strip);
    const size_t rowSamples = size_t(m_width) * 4;
    // Run-length output can be larger than its input: a single 8-bit sample becomes control,
    // sample and end, the 3 bytes per sample that m_row is sized for.
    unsigned char* out = m_row.data();
    if (!m_rle) {
        // firstRow plays no part here: rows are appended as they come, so strips must arrive in
        // order without gaps or repeats.
        for (int p = 0; p < m_z; p++)
            for (int r = 0; r < rows; r++) {
                const T* src = pixels + rowSamples * size_t(r) + component[p];
                for (int x = 0; x < m_width; x++) zuxSgiStore<T>(out + size_t(x) * step, src[4 * x]);
                const size_t n = size_t(m_width) * step;
                if (p == 0 ? m_file.write(out, n) != n : !writeAll(m_tmp[p - 1], out, n))
                    return false;
            }
        return true;
    }
    for (int r = 0; r < rows; r++) {
        const size_t y = size_t(firstRow + r);
        for (int p = 0; p < m_z; p++) {
            const size_t index = size_t(p) * size_t(m_height) + y;
            // Plane 0 of this row was handled just before, and its entry lies at index y, already
            // in file order.
            if (m_grey && (p == 1 || p == 2)) {
                m_starts[index] = m_starts[y];
                m_lengths[index] = m_lengths[y];
                continue;
            }
            const T* src = pixels + rowSamples * size_t(r) + component[p];
            const size_t n = zuxSgiEncode<T>(src, 4, m_width, out);
            // Table entries hold 32 bits, so a scanline may not end past what a start can express.
            if (m_position + n > 0xFFFFFFFFu) {
                errno = EFBIG;
                return false;
            }
            m_starts[index] = __builtin_bswap32(uint32_t(m_position));
            m_lengths[index] = __builtin_bswap32(uint32_t(n));
            if (m_file.write(out, n) != n) return false;
            m_position += n;
        }
    }
    return true;
}

bool ZuxSgiWriter::closeUp() {
    errno = 0;
    bool ok = true;
    if (!m_rle) {
        std::vector<unsigned char> piece(262144);
        for (int p = 1; ok && p < m_z; p++) {
            for (off_t at = 0;;) {
                // pread reads from a given offset, so the descriptor's position, left at the end
                // by the writes, does not matter.
                const ssize_t k = pread(m_tmp[p - 1], piece.data(), piece.size(), at);
                if (k < 0) ok = false;
                if (k <= 0) break;
                if (m_file.write(piece.data(), size_t(k)) != size_t(k)) ok = false;
                at += k;
                if (!ok) break;
            }
        }
        closeTmpfiles();
    } else {
        const size_t n = m_starts.size() * 4;
        ok = m_file.seek(ZuxSgiHeader::fileSize, SEEK_SET) == 0 &&
             m_file.write(m_starts.data(), n) == n && m_file.write(m_lengths.data(), n) == n;
    }
    // Closed whether or not the writes succeeded; data still buffered may fail only now, so the
    // result counts before finishFile runs.
    if (m_file.close() != 0) ok = false;
    if (!ok) return false;
    finishFile();
    return true;
}
