// SGI images: a 512-byte header (ZuxSgiHeader, shared with the SGI translator) and channel
// planes, verbatim or run-length coded, rows bottom first. The reader takes both byte orders,
// 1 and 2-byte samples and 1 to 4 channels, decodes each stored row with the shared bounded
// decoder (a row that is bad - its offset, its size - becomes zeros, with one warning per
// image) and reads a run-length file whose rows a pipe delivers out of order through a
// temporary copy. The writers store run-length rows in packets of at most 126 samples, or
// verbatim planes ("SGI Raw Writer", or SGI_NOCOMPRESS set when the copy is made).
#include "FLconverter.h"
#include "FLxtio.h"
#include "ILimage.h"
#include "ZuxSgiHeader.h"
#include "ZuxSgiRle.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void putBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (24 - 8 * i));
}

// One row of n samples (sample i at src[i * stride]) run-length coded into out, big-endian:
// literal parts before the first place where three equal samples follow one another, runs
// of equal samples, each in packets of at most 126, and a closing zero element. The bytes.
template <class T> size_t encodeRow(const T* src, int stride, int n, uint8_t* out) {
    const size_t step = sizeof(T);
    uint8_t* p = out;
    auto at = [&](int i) { return src[ptrdiff_t(i) * stride]; };
    int i = 0;
    while (i < n) {
        int start = i;
        while (start + 2 < n && !(at(start) == at(start + 1) && at(start + 1) == at(start + 2))) start++;
        if (start + 2 >= n) start = n; // no run of three: all is literal
        for (int from = i; from < start;) {
            const int count = std::min(126, start - from);
            zuxSgiStore<T>(p, T(0x80 | count));
            p += step;
            for (int k = 0; k < count; k++, p += step) zuxSgiStore<T>(p, at(from + k));
            from += count;
        }
        i = start;
        if (i >= n) break;
        int end = i + 1;
        while (end < n && at(end) == at(i)) end++;
        for (int from = i; from < end;) {
            const int count = std::min(126, end - from);
            zuxSgiStore<T>(p, T(count));
            p += step;
            zuxSgiStore<T>(p, at(i));
            p += step;
            from += count;
        }
        i = end;
    }
    zuxSgiStore<T>(p, T(0));
    p += step;
    return size_t(p - out);
}

} // namespace

// --- reader ---------------------------------------------------------------------------------

class FLsgireader : public FLconverter {
public:
    const char* name() override { return "SGI Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLsgireader; }
};

int FLsgireader::convert(FLfile* in, FLfile* out) {
    const char* name = in->filename() ? in->filename() : "SGI";
    const long start = in->tell();
    ZuxSgiHeader h;
    if (!FLreadall(in, h.raw, ZuxSgiHeader::size)) return -1;
    uint8_t pad[ZuxSgiHeader::fileSize - ZuxSgiHeader::size];
    if (!FLreadall(in, pad, sizeof pad)) return -1;
    const bool little = ZuxSgiHeader::littleEndianMark(h.raw);
    h.fix(true);
    const int storage = h.storage(), bytes = h.bytesPerChannel(), width = h.xSize(), height = h.ySize();
    const int channels = h.zSize();
    if (h.magic() != ZuxSgiHeader::magicNumber || (storage != 0 && storage != 1) || (bytes != 1 && bytes != 2) ||
        channels < 1 || channels > 4 || width < 1 || height < 1)
        return -1;
    const unsigned flags = channels == 1 ? 0 : channels == 2 ? 2 : channels == 3 ? 1 : 3;
    const bool rle = storage == 1, swap = !little;

    // The run-length tables: start offsets, then byte lengths, indexed c * height + y.
    const size_t entries = size_t(channels) * height;
    std::vector<uint32_t> starts(entries), lengths(entries);
    long shift = 0;
    if (rle) {
        std::vector<uint8_t> table(entries * 8);
        if (!FLreadall(in, table.data(), unsigned(table.size()))) return -1;
        for (size_t i = 0; i < entries; i++) {
            const uint8_t* s = table.data() + 4 * i;
            const uint8_t* l = table.data() + 4 * (entries + i);
            uint32_t sv, lv;
            std::memcpy(&sv, s, 4);
            std::memcpy(&lv, l, 4);
            starts[i] = swap ? FLbe32(s) : sv;
            lengths[i] = swap ? FLbe32(l) : lv;
        }
        // A pipe serves rows only in order: rows stored out of order are read from a
        // temporary copy, whose offsets are those of the file less what was consumed.
        if (in->gettype() & FLfile::F_NOSEEK) {
            uint32_t last = 0;
            bool ordered = true;
            for (int y = 0; y < height && ordered; y++)
                for (int c = 0; c < channels && ordered; c++) {
                    const uint32_t s = starts[size_t(c) * height + y];
                    if (s < last) ordered = false;
                    last = s;
                }
            if (!ordered) {
                const long consumed = in->tell();
                if (in->enable_seek() != 0) return -1;
                shift = in->tell() - consumed;
            }
        }
    }

    // Verbatim planes are read row by row across the planes: from a pipe, through a copy.
    if (!rle && channels > 1 && (in->gettype() & FLfile::F_NOSEEK)) {
        const long consumed = in->tell();
        if (in->enable_seek() != 0) return -1;
        shift = in->tell() - consumed;
    }

    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    if (img->set(ILimage::K_SIZE, width, height) != 0 || img->set(ILimage::K_CHANNELS, flags) != 0 ||
        img->set(ILimage::K_BYTES, bytes) != 0 || img->set(ILimage::K_PACKED, 1) != 0 ||
        img->set(ILimage::K_FORMAT, little ? "SGI, Little endian !!!!!!!!!!!!!!!" : "SGI") != 0 ||
        img->set(ILimage::K_TILESIZE, width, 16) != 0)
        return -1;

    // A stored row is read into a buffer of its own, never longer than the row it codes can
    // need (every sample a literal packet of one, and the closing element).
    const size_t rowBytes = size_t(width) * bytes;
    const size_t most = 2 * rowBytes + 2 * size_t(bytes);
    std::vector<uint8_t> stored(std::max(most, rowBytes));
    // A row must lie within the file, when its size is known (a copy of a pipe's too).
    const long fileSize = in->filesize();
    // One warning an image, for its first bad row; every bad row reads as zeros.
    bool warned = false;
    auto warn = [&](const char* what, int y) {
        if (!warned) std::fprintf(stderr, "%s: warning, %s for line %d\n", name, what, y);
        warned = true;
    };
    for (int y = 0; y < height; y++) {
        void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        uint8_t* row = static_cast<uint8_t*>(line);
        for (int c = 0; c < channels; c++) {
            const int slot = channels - 1 - c; // file order to native order
            auto fill = [&](auto zero) {
                using T = decltype(zero);
                T* dst = reinterpret_cast<T*>(row) + slot;
                if (rle) {
                    const size_t k = size_t(c) * height + y;
                    const long at = long(starts[k]);
                    const long length = long(lengths[k]);
                    if (at < start + ZuxSgiHeader::fileSize) {
                        warn("bad offset", y);
                    } else if (length < 1 || size_t(length) > stored.size()) {
                        warn(bytes == 1 ? "bad scanline size" : "bad size", y);
                    } else if ((fileSize > 0 && at + shift + length > fileSize) ||
                               (in->tell() != at + shift && in->seek(at + shift, SEEK_SET) != 0)) {
                        warn("bad offset", y);
                    } else {
                        if (!FLreadall(in, stored.data(), unsigned(length))) return false;
                        zuxSgiDecode<T>(stored.data(), size_t(length), swap, 0, width, dst, channels);
                        return true;
                    }
                    for (int x = 0; x < width; x++) dst[ptrdiff_t(x) * channels] = 0;
                    return true;
                }
                const long at = start + ZuxSgiHeader::fileSize + (long(y) + long(c) * height) * long(rowBytes) + shift;
                if (in->tell() != at && in->seek(at, SEEK_SET) != 0) {
                    warn("bad offset", y);
                    for (int x = 0; x < width; x++) dst[ptrdiff_t(x) * channels] = 0;
                    return true;
                }
                if (!FLreadall(in, stored.data(), unsigned(rowBytes))) return false;
                for (int x = 0; x < width; x++)
                    dst[ptrdiff_t(x) * channels] = zuxSgiLoad<T>(stored.data() + size_t(x) * sizeof(T), swap);
                return true;
            };
            const bool ok = bytes == 1 ? fill(uint8_t()) : fill(uint16_t());
            if (!ok) return -1;
        }
        if (img->endline() != 0) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

// --- writers --------------------------------------------------------------------------------

class FLsgiwriter : public FLconverter {
public:
    explicit FLsgiwriter(bool rle = true) : m_rle(rle) {}
    const char* name() override { return "SGI Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    // The switch is read when the copy is made: set at all (even empty), rows are verbatim.
    FLconverter* dup() override { return new FLsgiwriter(std::getenv("SGI_NOCOMPRESS") == nullptr); }

private:
    bool m_rle;
};

class FLsgirawwriter : public FLconverter {
public:
    const char* name() override { return "SGI Raw Writer"; }
    int convert(FLfile*, FLfile*) override { return -1; } // only its copies convert
    // The SGI writer's code, always verbatim.
    FLconverter* dup() override { return new FLsgiwriter(false); }
};

int FLsgiwriter::convert(FLfile* in, FLfile* out) {
    if (out->enable_seek() != 0) return -1;
    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    unsigned flags = 0;
    int width = 0, height = 0, bytes = 1;
    if (img->get(ILimage::K_CHANNELS, &flags) != 0 || img->get(ILimage::K_SIZE, &width, &height) != 0 ||
        img->get(ILimage::K_BYTES, &bytes) != 0 || img->set(ILimage::K_PACKED, 1) != 0)
        return -1;
    int channels = (flags & ILimage::C_COLOR) ? 3 : (flags & ILimage::C_NOCOLOR) ? 0 : 1;
    if (flags & ILimage::C_ALPHA) channels++;
    const bool hasColor = channels > 0;
    if (channels == 0) channels = 1;
    if (bytes != 1) {
        if (bytes == 4 && img->set(ILimage::K_BYTES, 2) != 0) return -1;
        bytes = 2;
    }
    if (width > 65535 || height > 65535) return -1;

    ZuxSgiHeader h;
    h.put16(0, ZuxSgiHeader::magicNumber);
    h.raw[2] = m_rle ? 1 : 0;
    h.raw[3] = uint8_t(bytes);
    h.put16(4, 3);
    h.put16(6, unsigned(width));
    h.put16(8, unsigned(height));
    h.put16(10, unsigned(channels));
    h.put32(12, 0);
    h.put32(16, bytes == 1 ? 255 : 65535);
    std::memcpy(h.raw + 24, "no name", 7);
    const size_t entries = size_t(channels) * height;
    std::vector<uint8_t> zeros(ZuxSgiHeader::fileSize - ZuxSgiHeader::size + (m_rle ? entries * 8 : 0));
    if (!FLwriteall(out, h.raw, ZuxSgiHeader::size) || !FLwriteall(out, zeros.data(), unsigned(zeros.size())))
        return -1;

    const size_t rowBytes = size_t(width) * bytes;
    std::vector<uint8_t> coded(2 * rowBytes + 2 * size_t(bytes) + 8);
    std::vector<uint8_t> blank(size_t(width) * 2 * 4);
    std::vector<uint32_t> starts(entries), lengths(entries);
    for (int y = 0; y < height; y++) {
        const void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        const uint8_t* src = hasColor ? static_cast<const uint8_t*>(line) : blank.data();
        for (int c = 0; c < channels; c++) {
            const int slot = channels - 1 - c;
            size_t n;
            if (bytes == 1) {
                const uint8_t* s = src + slot;
                if (m_rle) {
                    n = encodeRow<uint8_t>(s, channels, width, coded.data());
                } else {
                    for (int x = 0; x < width; x++) coded[size_t(x)] = s[ptrdiff_t(x) * channels];
                    n = rowBytes;
                }
            } else {
                const uint16_t* s = reinterpret_cast<const uint16_t*>(src) + slot;
                if (m_rle) {
                    n = encodeRow<uint16_t>(s, channels, width, coded.data());
                } else {
                    for (int x = 0; x < width; x++) zuxSgiStore<uint16_t>(coded.data() + 2 * size_t(x), s[ptrdiff_t(x) * channels]);
                    n = rowBytes;
                }
            }
            const size_t k = size_t(c) * height + y;
            if (!m_rle) {
                const long at = ZuxSgiHeader::fileSize + long(k) * long(rowBytes);
                if (out->seek(at, SEEK_SET) != 0) return -1;
            }
            starts[k] = uint32_t(out->tell());
            lengths[k] = uint32_t(n);
            if (!FLwriteall(out, coded.data(), unsigned(n))) return -1;
        }
        if (img->endline() != 0) return -1;
    }
    if (m_rle) {
        std::vector<uint8_t> table(entries * 8);
        for (size_t i = 0; i < entries; i++) {
            putBe32(table.data() + 4 * i, starts[i]);
            putBe32(table.data() + 4 * (entries + i), lengths[i]);
        }
        if (out->seek(ZuxSgiHeader::fileSize, SEEK_SET) != 0 || !FLwriteall(out, table.data(), unsigned(table.size())))
            return -1;
    }
    return 0;
}

static FLsgireader sgiReader;
static FLsgiwriter sgiWriter;
static FLsgirawwriter sgiRawWriter;
