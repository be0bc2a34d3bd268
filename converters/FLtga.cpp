// TGA (Targa) files: uncompressed and run-length, grey, true colour (15, 16, 24, 32 bits)
// and 8-bit colour-mapped, read as 8-bit grey, colour or colour with alpha (straight colour,
// as the file's extension area or its absence says, multiplied by its alpha); packets run on
// across row ends. The writer writes run-length true colour (32 bits with alpha, its colour
// straight, 24 without) or run-length grey, comparing whole pixels.
#include "FLconverter.h"
#include "FLxtio.h"
#include "ILimage.h"
#include "ZuSamples.h"
#include "ZuxTgaAlpha.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

unsigned tgaLe16(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

// Native bytes a pixel for a source size: grey 1, colour 3, colour and alpha 4; 0 for none.
int nativeBytes(int bits) {
    switch (bits) {
    case 8: return 1;
    case 15: case 24: return 3;
    case 16: case 32: return 4;
    }
    return 0;
}

// One source pixel of `bits` bits into its native form: (alpha,) blue, green, red or grey.
void convertPixel(const uint8_t* s, int bits, uint8_t* d) {
    switch (bits) {
    case 8: d[0] = s[0]; break;
    case 15:
    case 16: {
        // Five bits a colour, widened to full scale (31 gives 255).
        const unsigned v = tgaLe16(s);
        uint8_t* c = d;
        if (bits == 16) *c++ = v & 0x8000 ? 255 : 0;
        c[0] = zuWidenTo8(v, 5), c[1] = zuWidenTo8(v >> 5, 5), c[2] = zuWidenTo8(v >> 10, 5);
        break;
    }
    case 24: std::memcpy(d, s, 3); break;
    default: d[0] = s[3], d[1] = s[0], d[2] = s[1], d[3] = s[2]; break;
    }
}

class FLtgareader : public FLconverter {
public:
    const char* name() override { return "TGA Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLtgareader; }

private:
    // Reads one source pixel and gives it in native form (a map index through the map).
    bool pixel(FLinbuf& in, uint8_t* d) {
        uint8_t s[4];
        if (!in.read(s, size_t(m_sourceBytes))) return false;
        if (m_mapped) {
            if (s[0] < m_mapEntries) {
                std::memcpy(d, &m_map[size_t(s[0]) * size_t(m_pixel)], size_t(m_pixel));
            } else {
                std::memset(d, 0, size_t(m_pixel)); // past the map: black
            }
        } else {
            convertPixel(s, m_bits, d);
            if (m_premultiply) zuPremultiply(d, 1, 4, 1, 4);
        }
        return true;
    }

    std::vector<uint8_t> m_map;
    unsigned m_mapEntries = 0;
    bool m_mapped = false, m_premultiply = false;
    int m_bits = 0, m_sourceBytes = 0, m_pixel = 0;
};

// The attributes type of a TGA 2.0 extension area (ZuxTgaAlpha.h), for a file whose 18-byte
// header has been read: ZuxTgaNoExtension without a footer naming one; the file is left just
// after the header, or -2 when it cannot be. A pipe is made seekable first: its copy then
// starts after the header, so that file offsets are `base` bytes ahead of the copy's.
int attributesType(FLfile* f) {
    const long at = f->tell();
    if (f->enable_seek() != 0) return -2;
    const long base = at - f->tell();
    // On the file itself, back to its start: bytes pushed back by the type recognition go.
    if (base == 0 && f->seek(0, SEEK_SET) != 0) return -2;
    auto seekTo = [&](long offset) { return offset >= base && f->seek(offset - base, SEEK_SET) == 0; };
    int type = ZuxTgaNoExtension;
    long size = -1;
    if (f->seek(0, SEEK_END) == 0) size = f->tell() + base;
    uint8_t foot[kZuxTgaFooterSize], ext[2], attr;
    if (size >= 18 + kZuxTgaFooterSize && seekTo(size - kZuxTgaFooterSize) && FLreadall(f, foot, sizeof foot) &&
        std::memcmp(foot + 8, "TRUEVISION-XFILE.", 18) == 0) {
        const long e = long(foot[0]) | long(foot[1]) << 8 | long(foot[2]) << 16 | long(foot[3]) << 24;
        if (e >= 18 && e + kZuxTgaExtensionSize <= size - kZuxTgaFooterSize && seekTo(e) && FLreadall(f, ext, 2) &&
            tgaLe16(ext) >= kZuxTgaExtensionSize && seekTo(e + kZuxTgaAttributesAt) && FLreadall(f, &attr, 1))
            type = attr;
    }
    return seekTo(at) ? type : -2;
}

int FLtgareader::convert(FLfile* file, FLfile* out) {
    uint8_t h[18];
    if (!FLreadall(file, h, sizeof h)) return -1;
    // Pixels that may carry alpha (an 8-bit file with a colour map takes its entries' form):
    // whether their colour is straight is in the extension area at the end of the file.
    const unsigned mapped = tgaLe16(h + 5);
    const int stored = h[16] == 8 && mapped >= 1 && mapped < 32768 ? h[7] : h[16];
    int attributes = ZuxTgaNoExtension;
    if (stored == 32 || stored == 16 || stored == 15) {
        attributes = attributesType(file);
        if (attributes == -2) return -1;
    }
    FLinbuf in(file);
    uint8_t skip[256];
    if (!in.read(skip, h[0])) return -1;
    const unsigned mapLength = tgaLe16(h + 5);
    const int entryBits = h[7], depth = h[16];
    const bool runLength = (h[2] & 8) != 0, topFirst = (h[17] & 0x20) != 0, mirrored = (h[17] & 0x10) != 0;
    const int width = int(tgaLe16(h + 12)), height = int(tgaLe16(h + 14));
    if (width < 1 || height < 1) return -1;
    const bool haveMap = mapLength >= 1 && mapLength < 32768;
    if (haveMap) {
        const int entryNative = nativeBytes(entryBits);
        if (!entryNative) return -1;
        const size_t entryBytes = size_t(entryBits + 7) / 8;
        m_map.resize(size_t(mapLength) * size_t(entryNative));
        for (size_t i = 0; i < mapLength; i++) {
            uint8_t raw[4];
            if (!in.read(raw, entryBytes)) return -1;
            convertPixel(raw, entryBits, &m_map[i * size_t(entryNative)]);
        }
        m_mapEntries = mapLength;
    }
    // 8-bit pixels with a map take the map's form; a true-colour file's map is ignored.
    m_mapped = depth == 8 && haveMap;
    const int source = m_mapped ? entryBits : depth;
    m_pixel = nativeBytes(source);
    if (!m_pixel || !nativeBytes(depth)) return -1;
    m_bits = depth;
    m_sourceBytes = (depth + 7) / 8;
    const unsigned flags = m_pixel == 1 ? 0u : m_pixel == 3 ? 1u : 3u;
    // Straight colour is multiplied by its alpha: a colour map's entries once, pixels as read.
    const bool straight = flags == 3u && zuxTgaStraightAlpha(source, h[17], attributes);
    if (straight && m_mapped) zuPremultiply(m_map.data(), m_mapEntries, 4, 1, 4);
    m_premultiply = straight && !m_mapped;

    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    if (img->set(ILimage::K_CHANNELS, flags) != 0 || img->set(ILimage::K_SIZE, width, height) != 0 ||
        img->set(ILimage::K_ORIGIN, int(tgaLe16(h + 8)), int(tgaLe16(h + 10))) != 0 ||
        img->set(ILimage::K_PACKED, 1) != 0 || img->set(ILimage::K_FORMAT, "TGA") != 0 ||
        img->set(ILimage::K_TILESIZE, width, 16) != 0 || img->set(ILimage::K_ORIENT, topFirst ? 1 : 0) != 0)
        return -1;
    const size_t px = size_t(m_pixel);
    auto mirror = [&](uint8_t* row) {
        for (int a = 0, b = width - 1; a < b; a++, b--)
            std::swap_ranges(row + size_t(a) * px, row + size_t(a + 1) * px, row + size_t(b) * px);
    };
    int count = 0;      // pixels left in the current packet
    bool repeat = false;
    uint8_t value[4] = {};
    for (int y = 0; y < height; y++) {
        void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        uint8_t* row = static_cast<uint8_t*>(line);
        for (int x = 0; x < width; x++) {
            uint8_t* d = row + size_t(x) * px;
            if (!runLength) {
                if (!pixel(in, d)) return -1;
                continue;
            }
            if (count == 0) {
                // A packet runs on across row ends.
                uint8_t b;
                if (!in.read(&b, 1)) return -1;
                count = (b & 0x7f) + 1;
                repeat = (b & 0x80) != 0;
                if (repeat && !pixel(in, value)) return -1;
            }
            if (repeat) {
                std::memcpy(d, value, px);
            } else if (!pixel(in, d)) {
                return -1;
            }
            count--;
        }
        if (mirrored) mirror(row);
        if (img->endline() != 0) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

class FLtgawriter : public FLconverter {
public:
    const char* name() override { return "TGA Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLtgawriter; }
};

int FLtgawriter::convert(FLfile* in, FLfile* out) {
    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    int width = 0, height = 0;
    unsigned flags = 0;
    if (img->get(ILimage::K_SIZE, &width, &height) != 0 || img->get(ILimage::K_CHANNELS, &flags) != 0 ||
        img->set(ILimage::K_BYTES, 1) != 0 || img->set(ILimage::K_PACKED, 0) != 0 ||
        img->set(ILimage::K_ORIENT, 0) != 0)
        return -1;
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return -1;
    const bool alpha = (flags & ILimage::C_ALPHA) != 0, colour = (flags & ILimage::C_COLOR) != 0;
    const int depth = alpha ? 32 : colour ? 24 : 8;
    uint8_t h[18] = {};
    h[2] = alpha || colour ? 10 : 11;
    h[12] = uint8_t(width), h[13] = uint8_t(width >> 8);
    h[14] = uint8_t(height), h[15] = uint8_t(height >> 8);
    h[16] = uint8_t(depth);
    h[17] = alpha ? 8 : 0;
    if (!FLwriteall(out, h, sizeof h)) return -1;

    const bool data = FLhascolor(flags);
    std::vector<uint8_t> zero(size_t(width) * 4, 0), buf(size_t(width) * 8 + 8);
    // A native pixel (A, B, G, R) as the file stores it.
    auto put = [&](const uint8_t* p, uint8_t* o) {
        if (depth == 32) {
            o[0] = p[1], o[1] = p[2], o[2] = p[3], o[3] = p[0];
            return o + 4;
        }
        if (depth == 24) {
            o[0] = p[1], o[1] = p[2], o[2] = p[3];
            return o + 3;
        }
        o[0] = p[2]; // grey: the green byte
        return o + 1;
    };
    // A file without extension area holds straight colour: the stream's premultiplied colour is
    // divided by its alpha.
    std::vector<uint8_t> straight(alpha ? size_t(width) * 4 : 0);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = zero.data();
        if (data) {
            const void* line = nullptr;
            if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
            row = static_cast<const uint8_t*>(line);
            if (alpha) {
                std::memcpy(straight.data(), row, straight.size());
                zuUnpremultiply(straight.data(), size_t(width), 4, 1, 4);
                row = straight.data();
            }
        }
        auto same = [&](int a, int b) { return std::memcmp(row + size_t(a) * 4, row + size_t(b) * 4, 4) == 0; };
        uint8_t* o = buf.data();
        for (int x = 0; x < width;) {
            int run = 1;
            while (x + run < width && run < 128 && same(x, x + run)) run++;
            if (run >= 2) {
                *o++ = uint8_t(0x80 | (run - 1));
                o = put(row + size_t(x) * 4, o);
                x += run;
                continue;
            }
            // Raw pixels up to where two equal ones begin a run, at most 128.
            int n = 1;
            while (x + n < width && n < 128 && !(x + n + 1 < width && same(x + n, x + n + 1))) n++;
            *o++ = uint8_t(n - 1);
            for (int i = 0; i < n; i++) o = put(row + size_t(x + i) * 4, o);
            x += n;
        }
        if (!FLwriteall(out, buf.data(), unsigned(o - buf.data()))) return -1;
        if (data && img->endline() != 0) return -1;
    }
    return 0;
}

FLtgareader tgaReader;
FLtgawriter tgaWriter;

} // namespace
