// SIDEFX (prism) raster images, read only. A 512-byte header and a 4-byte data offset, all in
// the machine's byte order: height at 460, width at 462, pixel type at 468 (14: blue, green,
// red; 15: alpha, blue, green, red), compression at 470 (2: plain rows). The rows, bottom row
// first, start at the offset; plain rows hold native packed pixels, the others 16-bit codes
// whose low 12 bits are a count less one and top 4 bits a kind: 1 literal pixels, 2 run
// entries (a repeat byte n and a pixel, n + 1 copies; three-byte pixels stored red, green,
// blue), 0 a jump to the next multiple of 1,024 bytes of the file, 3 and above an error.
// Literal pixels and run entries beyond the end of their row are read and dropped.
#include "FLconverter.h"
#include "FLxtio.h"
#include "ILimage.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

unsigned machine16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Entries of a run read at a time: the record's count may be far above the row's width.
const unsigned kChunk = 4096;

} // namespace

class FLsfxreader : public FLconverter {
public:
    const char* name() override { return "SIDEFX Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLsfxreader; }

private:
    // One run-length row into `line`: 0, or -1 on a short read or a bad kind.
    int readRow(FLfile* in, uint8_t* line, int width, int pixel);
    std::vector<uint8_t> m_chunk;
};

int FLsfxreader::readRow(FLfile* in, uint8_t* line, int width, int pixel) {
    int x = 0;
    while (x < width) {
        uint8_t c[2];
        if (!FLreadall(in, c, 2)) return -1;
        const unsigned code = machine16(c);
        const unsigned count = (code & 0xFFF) + 1, kind = code >> 12;
        if (kind == 0) {
            const long at = in->tell(), next = (at + 1023) / 1024 * 1024;
            if (next != at && in->seek(next, SEEK_SET) != 0) return -1;
            continue;
        }
        if (kind > 2) return -1;
        const unsigned entry = kind == 1 ? unsigned(pixel) : unsigned(pixel) + 1;
        for (unsigned done = 0; done < count;) {
            const unsigned n = count - done < kChunk ? count - done : kChunk;
            if (!FLreadall(in, m_chunk.data(), n * entry)) return -1;
            for (unsigned i = 0; i < n && x < width; i++) {
                const uint8_t* e = m_chunk.data() + size_t(i) * entry;
                uint8_t* to = line + size_t(x) * unsigned(pixel);
                if (kind == 1) {
                    std::memcpy(to, e, size_t(pixel));
                    x++;
                    continue;
                }
                uint8_t value[4];
                if (pixel == 3) {
                    value[0] = e[3], value[1] = e[2], value[2] = e[1];
                } else {
                    std::memcpy(value, e + 1, 4);
                }
                for (int k = 0; k <= e[0] && x < width; k++, x++)
                    std::memcpy(line + size_t(x) * unsigned(pixel), value, size_t(pixel));
            }
            done += n;
        }
    }
    return 0;
}

int FLsfxreader::convert(FLfile* in, FLfile* out) {
    uint8_t h[516];
    if (!FLreadall(in, h, sizeof h)) return -1;
    const int height = int(machine16(h + 460)), width = int(machine16(h + 462));
    const unsigned type = machine16(h + 468), compression = machine16(h + 470);
    uint32_t offset;
    std::memcpy(&offset, h + 512, 4);
    if (type != 14 && type != 15) return -1;
    const int pixel = type == 14 ? 3 : 4;
    // The offset may lie behind what was read: a pipe is made seekable first.
    if (offset < sizeof h && in->enable_seek() != 0) return -1;
    if (in->seek(long(offset), SEEK_SET) != 0) return -1;

    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    if (img->set(ILimage::K_SIZE, width, height) != 0 || img->set(ILimage::K_ORIENT, 0) != 0 ||
        img->set(ILimage::K_FORMAT, "SIDEFX") != 0 ||
        img->set(ILimage::K_CHANNELS, type == 14 ? 1u : 3u) != 0 || img->set(ILimage::K_BYTES, 1) != 0 ||
        img->set(ILimage::K_TILESIZE, width, 16) != 0 || img->set(ILimage::K_PACKED, 1) != 0)
        return -1;
    m_chunk.resize(size_t(kChunk) * unsigned(pixel + 1));
    for (int y = 0; y < height; y++) {
        void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        if (compression == 2) {
            if (!FLreadall(in, line, unsigned(width) * unsigned(pixel))) return -1;
        } else if (readRow(in, static_cast<uint8_t*>(line), width, pixel) != 0) {
            return -1;
        }
        if (img->endline() != 0) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

static FLsfxreader sfxReader;
