// The RLA writer node (ZuxRlaWriter.h): the header, the scanline offset table and
// the channel blocks of each row.
#include "ZuxRlaWriter.h"

#include "ZuiPixels.h"
#include "ZuiSys.h"
#include "ZuxRlaCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

// Writes an image as RLA row by row, with the scanline table filled in last. startFile checks the
// size, writes the header and a table of zeros and sizes the row buffers; writeStrip notes each
// row's offset in m_table and has writeRow write its blocks. The strip that reaches the top row
// has the table written over the zeros and the file finished, so strips must come from the bottom
// up.
ZUI_DEFINE_NODE_CLASS(ZuxRlaWriter, "ZuxRlaWriter", ZuxImageWriter);

namespace {

const char* const tooLarge = "Image too large for rla encoding";
const size_t maxBlock = 65535;

// The bits of channel `component` of the n four-channel pixels of a row, as unsigned values.
template <class T> void gatherSamples(const void* row, int component, int n, uint32_t* out) {
    const T* p = static_cast<const T*>(row) + component;
    for (int i = 0; i < n; i++, p += 4) {
        // Floats are taken by their bits, 1.0 as 0x3F800000, so that they can be cut into bytes
        // like integers.
        if constexpr (std::is_same_v<T, float>)
            std::memcpy(&out[i], p, 4);
        else
            out[i] = uint32_t(*p);
    }
}

// The row holds pixels of the image's depth, 1, 2 or 4 bytes a channel; false for another.
bool gather(const void* row, int bytes, int component, int n, uint32_t* out) {
    return zuiWithChannel(bytes, [&](auto t) { gatherSamples<decltype(t)>(row, component, n, out); });
}

} // namespace

ZuxRlaWriter::ZuxRlaWriter() {
    // Colour, alpha and depth.
    m_writableChannels = 31;
    m_secOut->roi()->addDependency(m_secOut->dod());
}

ZuxRlaWriter::~ZuxRlaWriter() = default;

void ZuxRlaWriter::newIdentity() {
    // The extension is compared exactly: "x.rpf" selects the RPF form, "x.RPF" does not.
    const char* dot = std::strrchr(fileName(), '.');
    m_rpf = dot && std::strcmp(dot + 1, "rpf") == 0;
}

void ZuxRlaWriter::fillHeader(ZuxRlaHeader& h, int width, int height, int bytes, int channels,
                              int mattes, bool depth, bool rpf, const char* fileName) {
    h.fill(width, height, bytes, channels, mattes, depth, rpf, fileName, ZuiSys::machineName().text(),
           ZuiSys::userName().text());
}

void ZuxRlaWriter::startFile() {
    m_mask = m_secOut->getActive() & 31;
    m_width = m_secOut->getWidth();
    m_height = m_secOut->getHeight();
    m_bytes = m_secOut->getBytes();
    m_depth = m_mask & 16;
    // Grey and RGB are written as they are; other colour sets as RGB.
    const int colour = m_mask & 14;
    m_channels = colour == 0 ? 0 : colour == 4 ? 1 : 3;
    // Red and blue alone, mask 10, count as three channels and become 14, so writeStrip has to
    // expand the strip; the alpha bit is carried over.
    m_written = (m_channels == 3 ? 14 : colour) | (m_mask & 1);
    const bool rpf = m_rpf && m_depth;
    if (m_bytes != 1 && m_bytes != 2 && m_bytes != 4) return failFile("unsupported channel depth");
    // Whole floats take four bytes a pixel in one block with a 16-bit length: 16383 pixels make
    // 65532 bytes, 16384 no longer fit. RPF depth is packed in a block per plane and does not
    // count here.
    const bool floatBlocks = m_bytes == 4 || (m_depth && !rpf);
    if (m_width <= 0 || m_height <= 0 || m_width > 32768 || m_height > 32768 ||
        (floatBlocks && size_t(m_width) * 4 > maxBlock))
        return failFile(tooLarge);
    if (!openFile("w+")) return;

    ZuxRlaHeader h;
    fillHeader(h, m_width, m_height, m_bytes, m_channels, m_mask & 1, m_depth, rpf, fileName());
    h.swap();
    // The zeros keep the table's place until the offsets are known; with 100 rows the first row
    // starts at 740 + 400 = 1140.
    m_table.assign(size_t(m_height) * 4, 0);
    if (m_file.write(&h, sizeof h) != sizeof h ||
        m_file.write(m_table.data(), m_table.size()) != m_table.size())
        return failFile(errorText());
    m_plane.resize(size_t(m_width));
    m_samples.resize(size_t(m_width));
    m_block.resize(size_t(m_width) * 8);
}

int ZuxRlaWriter::endExec() {
    const int sum = ZuxImageWriter::endExec();
    // A file still open after the pass has not received its top row and has no finished table, so
    // it is given up.
    if (m_file.isOpen()) dropFile();
    return sum;
}

bool ZuxRlaWriter::writeBlock(const uint8_t* data, size_t n) {
    // The length must fit two bytes. Refusing an empty block also turns the 0 that planes returns
    // for lack of room into a failure.
    if (n == 0 || n > maxBlock) return false;
    const uint8_t len[2] = {uint8_t(n >> 8), uint8_t(n)};
    return m_file.write(len, 2) == 2 && m_file.write(data, n) == n;
}

// Writes the blocks of one row: red, green, blue, alpha, then depth.
bool ZuxRlaWriter::writeRow(const uint8_t* colourRow, float* depthRow) {
    const int w = m_width;
    std::vector<uint32_t>& samples = m_samples;
    // Lays the row's samples into m_block and returns the bytes used. Integers are packed plane by
    // plane, all high bytes of the row before the low ones; plain floats are left unpacked, each
    // as four bytes in big-endian order, such as 3F 80 00 00.
    auto planes = [&](int bytes, bool plain) {
        size_t out = 0;
        for (int p = (plain ? 4 : bytes) - 1; p >= 0; p--) {
            for (int i = 0; i < w; i++) m_plane[size_t(i)] = uint8_t(samples[size_t(i)] >> (8 * p));
            if (plain) {
                for (int i = 0; i < w; i++) m_block[size_t(i) * 4 + size_t(3 - p)] = m_plane[size_t(i)];
                out = size_t(w) * 4;
            } else {
                // Asks for room before packing, allowing one extra byte for each started group of
                // 128 samples: 300 samples need 303 bytes.
                if (out + size_t(w) + size_t(w + 127) / 128 > m_block.size()) return size_t(0);
                out += ZuxRlaCodec::pack(m_plane.data(), w, m_block.data() + out);
            }
        }
        return out;
    };
    // Bit c of m_written stands for component c, so counting down gives the red, green, blue,
    // alpha order that the reader's plan follows.
    for (int c = 3; c >= 0; c--) {
        if (!(m_written & (1 << c))) continue;
        if (!gather(colourRow, m_bytes, c, w, samples.data())) return false;
        const size_t n = planes(m_bytes, m_bytes == 4);
        // Only packing shows the size of an integer block, so a wide 16-bit row can pass startFile
        // and still be refused here.
        if (n > maxBlock) {
            failFile(tooLarge);
            return false;
        }
        if (!writeBlock(m_block.data(), n)) return false;
    }
    if (m_depth) {
        for (int i = 0; i < w; i++) std::memcpy(&samples[size_t(i)], &depthRow[i], 4);
        if (m_rpf) {
            // Four blocks, one per byte plane of the floats, the most significant first.
            for (int p = 3; p >= 0; p--) {
                for (int i = 0; i < w; i++) m_plane[size_t(i)] = uint8_t(samples[size_t(i)] >> (8 * p));
                const size_t n = ZuxRlaCodec::pack(m_plane.data(), w, m_block.data());
                if (n > maxBlock) {
                    failFile(tooLarge);
                    return false;
                }
                if (!writeBlock(m_block.data(), n)) return false;
            }
        } else if (!writeBlock(m_block.data(), planes(4, true))) {
            return false;
        }
    }
    return true;
}

void ZuxRlaWriter::writeStrip(ZuiIBuf& strip) {
    if (!m_file.isOpen()) return;
    const int w = m_width;
    if (m_channels == 3 && (m_mask & 14) != 14)
        strip.expand(w, m_bytes, m_secOut->getBPixel(), m_mask & 15, m_written);
    const size_t rowBytes = size_t(w) * 4 * size_t(m_bytes);
    const uint8_t* colour = static_cast<const uint8_t*>(strip.colorPtr);
    float* depth = m_depth ? strip.depthPtr : nullptr;
    for (int i = 0; i < strip.rowCount; i++) {
        const int y = strip.firstRow + i;
        const long at = m_file.tell();
        // Table entries have 32 bits, so a row starting beyond 0xFFFFFFFF could not be recorded.
        if (at < 0 || y < 0 || y >= m_height || uint64_t(at) > 0xFFFFFFFFu)
            return failFile(errorText());
        // Indexed by image row, not by order of writing, with the high byte first as the reader's
        // bigEndian32 expects.
        uint8_t* entry = &m_table[size_t(y) * 4];
        entry[0] = uint8_t(at >> 24);
        entry[1] = uint8_t(at >> 16);
        entry[2] = uint8_t(at >> 8);
        entry[3] = uint8_t(at);
        if (!writeRow(colour + size_t(i) * rowBytes, depth ? depth + size_t(i) * size_t(w) : nullptr)) {
            // A block that was too large has already been reported in writeRow; m_failed keeps it
            // from being reported twice.
            if (!m_failed) failFile(errorText());
            return;
        }
    }
    // Reaching the top row is the sign that all offsets are known. The table has to be written
    // before finishFile ends the work on the file.
    if (strip.firstRow + strip.rowCount >= m_height) {
        if (m_file.seek(long(sizeof(ZuxRlaHeader)), SEEK_SET) != 0 ||
            m_file.write(m_table.data(), m_table.size()) != m_table.size())
            return failFile(errorText());
        finishFile();
    }
}
