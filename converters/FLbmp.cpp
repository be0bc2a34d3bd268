// BMP/DIB files (little-endian): Windows (info header of 40 bytes or more) and OS/2 (12
// bytes) headers, 1, 4, 8, 16, 24 and 32 bits a pixel, colour tables, run-length 8 and 4-bit
// data, bit-field masks and top-down files, always delivered as 8-bit colour (bit fields of
// other widths taken to 8 bits). The writer
// writes uncompressed 8-bit grey (with a grey table) or 24-bit colour, bottom row first.
#include "FLconverter.h"
#include "FLxtio.h"
#include "ILimage.h"
#include "ZuSamples.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
unsigned le16(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
void putle32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24); }
void putle16(uint8_t* p, unsigned v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

// Moves the input to `to`: forward by reading and dropping when it cannot seek.
bool moveTo(FLfile* f, long to) {
    if (f->tell() == to) return true;
    if (f->seek(to, SEEK_SET) == 0) return true;
    if (f->tell() > to) return false;
    uint8_t buf[4096];
    while (f->tell() < to)
        if (!FLreadall(f, buf, unsigned(std::min<long>(sizeof buf, to - f->tell())))) return false;
    return true;
}

// As many of n bytes as the input holds: the count read.
unsigned readUpTo(FLfile* f, uint8_t* p, unsigned n) {
    unsigned done = 0;
    while (done < n) {
        const int r = f->read(p + done, n - done);
        if (r <= 0) break;
        done += unsigned(r);
    }
    return done;
}

// A bit field: its mask, the position of its lowest bit and its width (up to its highest bit).
struct Mask {
    uint32_t mask = 0;
    int shift = 0, bits = 0;
    explicit Mask(uint32_t m = 0) : mask(m) {
        while (m && !(m & 1)) m >>= 1, shift++;
        while (m) m >>= 1, bits++;
    }
    // The field of a pixel as an 8-bit sample: a narrower field widened to full scale (a 5-bit
    // 31 gives 255), a wider one scaled down.
    uint8_t of(uint32_t v) const { return zuWidenTo8((v & mask) >> shift, bits); }
};

class FLbmpreader : public FLconverter {
public:
    const char* name() override { return "BMP Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLbmpreader; }

private:
    bool runLengthRow(FLinbuf& in, int width, bool four, uint8_t* row);
    void colour(uint8_t* px, unsigned index) const {
        if (index < m_table.size() / 3) {
            std::memcpy(px, &m_table[size_t(index) * 3], 3);
        } else {
            px[0] = px[1] = px[2] = 0; // past the table: black
        }
    }

    std::vector<uint8_t> m_table; // B, G, R per entry
    // Run-length state across rows.
    int m_startX = 0;     // pixels of index 0 at the start of the next row (a delta)
    int m_blackRows = 0;  // rows a delta skipped
    bool m_ended = false; // end of image seen: every later row black
};

// One row of run-length data (8 bits, or 4 when `four`), as B, G, R: runs and absolute runs
// clipped to the row, ended by an end-of-line, end-of-image or delta escape.
bool FLbmpreader::runLengthRow(FLinbuf& in, int width, bool four, uint8_t* row) {
    if (m_ended || m_blackRows > 0) {
        if (m_blackRows > 0) m_blackRows--;
        std::memset(row, 0, size_t(width) * 3);
        return true;
    }
    int x = 0;
    for (; x < std::min(m_startX, width); x++) colour(row + size_t(x) * 3, 0);
    m_startX = 0;
    auto put = [&](unsigned index) {
        if (x < width) colour(row + size_t(x) * 3, index);
        x++;
    };
    for (;;) {
        uint8_t pair[2];
        if (!in.read(pair, 2)) return true; // a short read leaves the rest of the row
        if (pair[0] > 0) {
            for (int i = 0; i < pair[0]; i++) put(four ? (i & 1 ? pair[1] & 15 : pair[1] >> 4) : pair[1]);
            continue;
        }
        if (pair[1] == 0) return true; // end of line
        if (pair[1] == 1) {
            m_ended = true;
            return true;
        }
        if (pair[1] == 2) {
            uint8_t d[2];
            if (!in.read(d, 2)) return true;
            if (d[1] == 0) {
                for (int i = 0; i < d[0]; i++) put(0);
                continue;
            }
            // Down: the rest of this row and the start of the target row are skipped pixels
            // (index 0), the rows between are black.
            for (int i = x; i < width; i++) colour(row + size_t(i) * 3, 0);
            m_startX = x + d[0];
            m_blackRows = d[1] - 1;
            return true;
        }
        // An absolute run of n values, stored in whole 16-bit words.
        const int n = pair[1];
        const int bytes = four ? (n + 1) / 2 : n;
        uint8_t data[256];
        if (!in.read(data, size_t(bytes + (bytes & 1)))) return true;
        for (int i = 0; i < n; i++) put(four ? (i & 1 ? data[i / 2] & 15 : data[i / 2] >> 4) : data[i]);
    }
}

int FLbmpreader::convert(FLfile* in, FLfile* out) {
    uint8_t h[18];
    if (!FLreadall(in, h, sizeof h)) return -1;
    const long dataOffset = long(le32(h + 10));
    const uint32_t infoSize = le32(h + 14);
    int width = 0, height = 0, bits = 0;
    uint32_t compression = 0, used = 0;
    bool topDown = false, os2 = infoSize == 12;
    uint8_t info[36];
    std::vector<uint8_t> extra;
    if (os2) {
        if (!FLreadall(in, info, 8)) return -1;
        width = int(le16(info)), height = int(le16(info + 2)), bits = int(le16(info + 6));
    } else {
        if (infoSize < 40 || !FLreadall(in, info, 36)) return -1;
        width = int(int32_t(le32(info))), height = int(int32_t(le32(info + 4)));
        bits = int(le16(info + 10)), compression = le32(info + 12), used = le32(info + 28);
        // Later header forms hold the masks in their first bytes beyond 40.
        extra.resize(std::min<uint32_t>(infoSize - 40, 12));
        if (!FLreadall(in, extra.data(), unsigned(extra.size())) || !moveTo(in, long(14 + infoSize))) return -1;
    }
    if (height < 0) {
        // The most negative height has no positive counterpart: it becomes 0, refused below.
        height = height == INT32_MIN ? 0 : -height;
        topDown = true;
    }
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return -1;
    // Rows cut short and run-length escapes take few bytes of the file, but a header claiming
    // an image thousands of times larger than its file is refused before its rows are made.
    const long fileSize = in->filesize();
    if (fileSize > 0 && double(width) * height > 4096.0 * double(fileSize)) {
        std::fprintf(stderr, "BMP: invalid header - image larger than the file\n");
        return -1;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
    if (compression > 3 || (compression == 1 && bits != 8) || (compression == 2 && bits != 4) ||
        (compression == 3 && bits != 16 && bits != 32))
        return -1;

    if (bits < 16) {
        // A table longer than the pixels can index is cut.
        const uint32_t entries = used == 0 || used > (1u << bits) ? 1u << bits : used;
        const unsigned entry = os2 ? 3 : 4;
        std::vector<uint8_t> raw(size_t(entries) * entry);
        if (!FLreadall(in, raw.data(), unsigned(raw.size()))) return -1;
        m_table.resize(size_t(entries) * 3);
        for (size_t i = 0; i < entries; i++) std::memcpy(&m_table[i * 3], &raw[i * entry], 3);
    }
    Mask red(0x7C00), green(0x3E0), blue(0x1F);
    if (compression == 3) {
        uint8_t m[12];
        if (extra.size() == 12) {
            std::memcpy(m, extra.data(), 12);
        } else if (!FLreadall(in, m, 12)) {
            return -1;
        }
        red = Mask(le32(m)), green = Mask(le32(m + 4)), blue = Mask(le32(m + 8));
    }
    if (dataOffset > 0 && !moveTo(in, dataOffset)) return -1;

    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    if (img->set(ILimage::K_PACKED, 1) != 0 || img->set(ILimage::K_ORIENT, topDown ? 1 : 0) != 0 ||
        img->set(ILimage::K_SIZE, width, height) != 0 || img->set(ILimage::K_FORMAT, "BMP") != 0 ||
        img->set(ILimage::K_CHANNELS, 1u) != 0 || img->set(ILimage::K_BYTES, 1) != 0 ||
        img->set(ILimage::K_TILESIZE, width, 16) != 0)
        return -1;
    const size_t rowBytes = (size_t(width) * size_t(bits) + 31) / 32 * 4;
    FLinbuf packets(in); // run-length data only: uncompressed rows are read whole
    std::vector<uint8_t> buf(rowBytes);
    for (int y = 0; y < height; y++) {
        void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        uint8_t* row = static_cast<uint8_t*>(line);
        std::memset(row, 0, size_t(width) * 3);
        if (compression == 1 || compression == 2) {
            runLengthRow(packets, width, compression == 2, row);
        } else {
            // A short read leaves the rest of the row black.
            std::fill(buf.begin(), buf.end(), 0);
            const size_t got = readUpTo(in, buf.data(), unsigned(rowBytes));
            const int whole = int(std::min<size_t>(size_t(width), got * 8 / size_t(bits)));
            for (int x = 0; x < whole; x++) {
                uint8_t* px = row + size_t(x) * 3;
                const uint8_t* b = buf.data();
                switch (bits) {
                case 1: colour(px, (b[x >> 3] >> (7 - (x & 7))) & 1); break;
                case 4: colour(px, x & 1 ? b[x >> 1] & 15 : b[x >> 1] >> 4); break;
                case 8: colour(px, b[x]); break;
                case 16: {
                    const uint32_t v = le16(b + size_t(x) * 2);
                    px[0] = blue.of(v), px[1] = green.of(v), px[2] = red.of(v);
                    break;
                }
                case 24: std::memcpy(px, b + size_t(x) * 3, 3); break;
                default:
                    if (compression == 3) {
                        const uint32_t v = le32(b + size_t(x) * 4);
                        px[0] = blue.of(v), px[1] = green.of(v), px[2] = red.of(v);
                    } else {
                        std::memcpy(px, b + size_t(x) * 4, 3);
                    }
                }
            }
        }
        if (img->endline() != 0) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

class FLbmpwriter : public FLconverter {
public:
    const char* name() override { return "BMP Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLbmpwriter; }
};

int FLbmpwriter::convert(FLfile* in, FLfile* out) {
    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    int width = 0, height = 0;
    unsigned flags = 0;
    if (img->get(ILimage::K_SIZE, &width, &height) != 0 || img->get(ILimage::K_CHANNELS, &flags) != 0 ||
        img->set(ILimage::K_ORIENT, 0) != 0 || img->set(ILimage::K_PACKED, 1) != 0 ||
        img->set(ILimage::K_BYTES, 1) != 0)
        return -1;
    // Alpha alone, or no channel data: black colour rows.
    const bool colourData = (flags & ILimage::C_COLOR) || !(flags & ILimage::C_NOCOLOR);
    const bool grey = colourData && !(flags & ILimage::C_COLOR);
    const bool alpha = (flags & ILimage::C_ALPHA) != 0;
    const int ch = grey ? 1 : 3, inCh = ch + (alpha ? 1 : 0);
    const size_t rowBytes = (size_t(width) * size_t(ch) + 3) / 4 * 4;
    const uint32_t offset = grey ? 1078 : 54;
    uint8_t h[54] = {'B', 'M'};
    putle32(h + 2, uint32_t(offset + rowBytes * size_t(height)));
    putle32(h + 10, offset);
    putle32(h + 14, 40);
    putle32(h + 18, uint32_t(width));
    putle32(h + 22, uint32_t(height));
    putle16(h + 26, 1);
    putle16(h + 28, grey ? 8 : 24);
    putle32(h + 38, 2925);
    putle32(h + 42, 2925);
    if (!FLwriteall(out, h, sizeof h)) return -1;
    if (grey) {
        uint8_t table[1024];
        for (int i = 0; i < 256; i++) std::memset(table + i * 4, i, 4);
        if (!FLwriteall(out, table, sizeof table)) return -1;
    }
    std::vector<uint8_t> row(rowBytes, 0);
    for (int y = 0; y < height; y++) {
        if (colourData) {
            const void* line = nullptr;
            if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
            const uint8_t* p = static_cast<const uint8_t*>(line);
            // (A,) B, G, R or (A,) Y: alpha dropped.
            for (int x = 0; x < width; x++)
                std::memcpy(&row[size_t(x) * ch], p + size_t(x) * inCh + (alpha ? 1 : 0), size_t(ch));
            if (img->endline() != 0) return -1;
        }
        if (!FLwriteall(out, row.data(), unsigned(rowBytes))) return -1;
    }
    return 0;
}

FLbmpreader bmpReader;
FLbmpwriter bmpWriter;

} // namespace
