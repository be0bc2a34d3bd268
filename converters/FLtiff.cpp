// TIFF files through libtiff, opened over the converter's file object by client procedures
// (64-bit sizes and offsets). The reader maps strips or tiles, contiguous or separate planes,
// samples of 1 to 8, 16 and 32 (float) bits and the photometric interpretations grey, RGB,
// palette, CMYK, YCbCr and CIELab to packed native lines, placed by the file's orientation,
// colour the file tags as straight multiplied by its alpha; the writer stores the stream as
// LZW strips with a predictor, its alpha tagged associated. libtiff reports its own
// messages through its standard handlers.
#include "FLconverter.h"
#include "FLreorder.h"
#include "FLxtio.h"
#include "ILimage.h"
#include "ZuSamples.h"
#include "ZuxTiffAlpha.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// --- client procedures ------------------------------------------------------------------------
// Exported by name: the handle is the conversion's FLfile.

extern "C" {

tmsize_t FLTIFFReadHandler(thandle_t h, void* buffer, tmsize_t n) {
    if (n < 0 || n > INT32_MAX) return -1;
    // A pipe may hand out fewer bytes than asked: libtiff takes a short count as the end.
    auto* f = static_cast<FLfile*>(h);
    tmsize_t done = 0;
    while (done < n) {
        int r = f->read(static_cast<char*>(buffer) + done, unsigned(n - done));
        if (r < 0) return done ? done : -1;
        if (r == 0) break;
        done += r;
    }
    return done;
}

tmsize_t FLTIFFWriteHandler(thandle_t h, void* buffer, tmsize_t n) {
    if (n < 0 || n > INT32_MAX) return -1;
    return static_cast<FLfile*>(h)->write(buffer, unsigned(n));
}

toff_t FLTIFFSeekHandler(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<FLfile*>(h);
    if (offset > toff_t(INT64_MAX)) return toff_t(-1);
    if (f->seek(long(offset), whence) != 0) return toff_t(-1);
    return toff_t(f->tell());
}

int FLTIFFCloseHandler(thandle_t) { return 0; } // the file belongs to the conversion thread

toff_t FLTIFFSizeHandler(thandle_t h) {
    auto* f = static_cast<FLfile*>(h);
    long at = f->tell();
    if (f->seek(0, SEEK_END) != 0) return 0;
    long size = f->tell();
    f->seek(at, SEEK_SET);
    return toff_t(size);
}

} // extern "C"

namespace {

int noMap(thandle_t, void**, toff_t*) { return 0; }
void noUnmap(thandle_t, void*, toff_t) {}

// libtiff's warnings on a file opened for reading: a decoder that runs out of data (the fax
// codecs) warns "Premature EOF" and goes on filling the rest of the image with white, so a
// few hundred bytes could stand for hundreds of millions of pixels. The flag lets the reader
// end the image there, as a short read ends it with the other codecs. The warning itself is
// still printed by libtiff's own handler.
int noteWarning(TIFF*, void* dataEnded, const char*, const char* fmt, va_list) {
    if (fmt && std::strncmp(fmt, "Premature EOF", 13) == 0) *static_cast<bool*>(dataEnded) = true;
    return 0;
}

// dataEnded, when given, is set once a decoder has run out of data.
TIFF* openTiff(FLfile* f, const char* mode, bool* dataEnded = nullptr) {
    const char* name = f->filename();
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (dataEnded) TIFFOpenOptionsSetWarningHandlerExtR(opts, noteWarning, dataEnded);
    TIFF* t = TIFFClientOpenExt(name ? name : "", mode, static_cast<thandle_t>(f), FLTIFFReadHandler,
                                FLTIFFWriteHandler, FLTIFFSeekHandler, FLTIFFCloseHandler,
                                FLTIFFSizeHandler, noMap, noUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return t;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The most a tile or line buffer of one conversion may take: a header claiming more is
// refused before anything of its size is made.
const uint64_t kBufferLimit = uint64_t(1) << 30;

// Sample types of the native lines: 8 and 16-bit integers and floats.
template <class F> void bySampleBytes(int bytes, F&& f) {
    if (bytes == 1)
        f(uint8_t());
    else if (bytes == 2)
        f(uint16_t());
    else
        f(float());
}

template <class T> T fullScale() {
    if constexpr (sizeof(T) == 1) return T(255);
    if constexpr (sizeof(T) == 2) return T(65535);
    return T(1.0f);
}

} // namespace

// --- reader ---------------------------------------------------------------------------------

class FLtifreader : public FLconverter {
public:
    const char* name() override { return "TIFF Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLtifreader; }

private:
    enum Kind { GREY, COLOUR, PALETTE, CMYK };

    int readHeader(TIFF* tif);
    int refuse(const char* why);
    void expand(const uint8_t* from, uint8_t* to, long count) const;
    int readSamples(TIFF* tif, uint8_t* raw, long n, uint32_t row, uint32_t x, uint32_t y, bool tile);
    void interleave(const uint8_t* plane, int s, uint8_t* raw, long n);
    void toNative(const uint8_t* raw, uint8_t* line, long n) const;
    void mirror(uint8_t* line, long n) const;
    int readStrips(TIFF* tif, ILimage* img);
    int readTiles(TIFF* tif, ILimage* img);

    uint32_t m_width = 0, m_height = 0;
    uint16_t m_bits = 0, m_bytes = 0, m_spp = 0, m_photometric = 0, m_planar = PLANARCONFIG_CONTIG;
    uint16_t m_compression = COMPRESSION_NONE, m_inkSet = INKSET_CMYK;
    uint16_t m_sampleFormat = SAMPLEFORMAT_UINT;
    bool m_topFirst = true, m_mirrored = false, m_alpha = false;
    bool m_premultiply = false; // the file's colour is straight (ZuxTiffAlpha.h)
    Kind m_kind = GREY;
    int m_channels = 1; // native channels of a pixel
    unsigned m_flags = 0;
    float m_xpos = 0, m_ypos = 0;
    uint32_t m_tileW = 0, m_tileH = 0;
    bool m_tiled = false;
    uint16_t *m_red = nullptr, *m_green = nullptr, *m_blue = nullptr;
    uint8_t m_expand[256] = {};
    std::vector<uint8_t> m_raw, m_plane, m_line, m_strips;
    size_t m_planeBytes = 0;
    const char* m_name = "";
    bool m_dataEnded = false; // a decoder ran out of data (openTiff)
};

// A file the reader cannot map: said once on the standard error stream (libtiff reports
// what it refuses itself).
int FLtifreader::refuse(const char* why) {
    std::fprintf(stderr, "%s: %s\n", m_name, why);
    return -1;
}

int FLtifreader::readHeader(TIFF* tif) {
    uint16_t orientation = ORIENTATION_TOPLEFT, extraCount = 0;
    uint16_t* extras = nullptr;
    if (!TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &m_width) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &m_height) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &m_bits) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &m_spp) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &m_photometric) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &m_planar))
        return -1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &m_compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &m_inkSet);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &m_sampleFormat);
    TIFFGetField(tif, TIFFTAG_XPOSITION, &m_xpos);
    TIFFGetField(tif, TIFFTAG_YPOSITION, &m_ypos);

    // Orientations 5 to 8 are 1 to 4 transposed, which is not acted on; anything else is 1.
    if (orientation < 1 || orientation > 8) orientation = ORIENTATION_TOPLEFT;
    const int o = (orientation - 1) % 4 + 1;
    m_topFirst = o <= 2;
    m_mirrored = o == 2 || o == 3;

    if (m_width < 1 || m_width > 32768 || m_height < 1 || m_height > 32768)
        return refuse("invalid header - image size out of range");
    // At most five samples (CMYK with alpha) map to native channels.
    if (m_spp < 1 || m_spp > 5) return refuse("unsupported TIFF layout - samples per pixel");
    if (m_spp == 1) m_planar = PLANARCONFIG_CONTIG;
    const bool separated = m_photometric == PHOTOMETRIC_SEPARATED;
    int extra = extraCount;
    if (m_spp > 3 && !separated) extra = 1; // four samples carry alpha even untagged

    if (m_bits < 8) {
        if (m_bits == 0) return refuse("unsupported TIFF layout - bits per sample");
        m_bytes = 1;
    } else {
        m_bytes = m_bits / 8;
        if (m_bits % 8 != 0 || (m_bytes != 1 && m_bytes != 2 && m_bytes != 4))
            return refuse("unsupported TIFF layout - bits per sample");
    }

    switch (m_photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        // Fax codings store white as zero whatever the tag says.
        if (m_compression == COMPRESSION_CCITTRLE || m_compression == COMPRESSION_CCITTFAX3 ||
            m_compression == COMPRESSION_CCITTFAX4 || m_compression == COMPRESSION_CCITTRLEW)
            m_photometric = PHOTOMETRIC_MINISWHITE;
        m_kind = GREY;
        m_alpha = extra > 0 && m_spp >= 2;
        m_flags = m_alpha ? 2 : 0;
        m_channels = m_alpha ? 2 : 1;
        break;
    case PHOTOMETRIC_YCBCR:
        // JPEG-coded YCbCr comes out of the library as RGB; other YCbCr passes unconverted.
        if (m_compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        // fall through
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_CIELAB:
        if (m_spp < 3) return refuse("unsupported TIFF layout - too few colour samples");
        m_kind = COLOUR;
        m_alpha = extra > 0 && m_spp >= 4;
        m_flags = m_alpha ? 3 : 1;
        m_channels = m_alpha ? 4 : 3;
        break;
    case PHOTOMETRIC_PALETTE:
        if (m_bits > 8 || m_spp > 2) return refuse("unsupported TIFF layout - palette over 8 bits");
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &m_red, &m_green, &m_blue))
            return refuse("invalid header - palette image without a colour map");
        m_kind = PALETTE;
        m_alpha = extra > 0 && m_spp == 2;
        m_flags = m_alpha ? 3 : 1;
        m_channels = m_alpha ? 4 : 3;
        break;
    case PHOTOMETRIC_SEPARATED:
        if (m_inkSet != INKSET_CMYK || m_spp < 4) return refuse("unsupported TIFF layout - inks other than CMYK");
        m_kind = CMYK;
        m_alpha = m_spp == 5;
        m_flags = m_alpha ? 3 : 1;
        m_channels = m_alpha ? 4 : 3;
        break;
    default:
        return refuse("unsupported TIFF layout - photometric interpretation");
    }

    m_premultiply = m_alpha && zuxTiffStraightAlpha(tif);

    if (m_bits < 8) {
        const int top = (1 << m_bits) - 1;
        for (int v = 0; v <= top; v++) m_expand[v] = uint8_t(m_kind == PALETTE ? v : v * 255 / top);
    }

    m_tiled = TIFFIsTiled(tif) != 0;
    if (m_tiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &m_tileW) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &m_tileH) ||
            m_tileW == 0 || m_tileH == 0)
            return refuse("invalid header - tile size");
    }
    return 0;
}

// Packed samples of under 8 bits, one byte each through the expansion table. The library
// has already put the first sample of a byte in its high bits (it reverses the bits of
// FillOrder 2 data as it decodes).
void FLtifreader::expand(const uint8_t* from, uint8_t* to, long count) const {
    const int bits = m_bits, mask = (1 << bits) - 1;
    for (long i = count - 1; i >= 0; i--) {
        // A sample of 3, 5, 6 or 7 bits may straddle two bytes; the row holds whole bytes, so
        // the byte after is there whenever the sample reaches into it.
        const long bit = i * bits, byte = bit / 8;
        const int offset = int(bit % 8);
        unsigned word = unsigned(from[byte]) << 8;
        if (offset + bits > 8) word |= from[byte + 1];
        to[i] = m_expand[(word >> (16 - bits - offset)) & unsigned(mask)];
    }
}

// Sample s of n pixels from its plane into the contiguous samples of raw, expanded to a
// byte when narrow.
void FLtifreader::interleave(const uint8_t* plane, int s, uint8_t* raw, long n) {
    const int b = m_bytes;
    const uint8_t* from = plane;
    if (m_bits < 8) {
        uint8_t* wide = m_plane.data() + m_planeBytes;
        expand(plane, wide, n);
        from = wide;
    }
    for (long i = 0; i < n; i++) std::memcpy(raw + (size_t(i) * m_spp + s) * b, from + size_t(i) * b, size_t(b));
}

// The samples of n pixels of a tile, or of a line of a contiguous strip file, in the file's
// order, contiguous in raw.
int FLtifreader::readSamples(TIFF* tif, uint8_t* raw, long n, uint32_t row, uint32_t x, uint32_t y,
                             bool tile) {
    const bool narrow = m_bits < 8;
    if (m_planar == PLANARCONFIG_CONTIG) {
        uint8_t* into = narrow ? m_plane.data() : raw;
        if (tile ? TIFFReadTile(tif, into, x, y, 0, 0) < 0 : TIFFReadScanline(tif, into, row, 0) < 0) return -1;
        if (m_dataEnded) return -1;
        if (narrow) expand(into, raw, n * m_spp);
        return 0;
    }
    for (int s = 0; s < m_spp; s++) {
        if (TIFFReadTile(tif, m_plane.data(), x, y, 0, uint16_t(s)) < 0 || m_dataEnded) return -1;
        interleave(m_plane.data(), s, raw, n);
    }
    return 0;
}

// File samples of n pixels to native packed channels (A, B, G, R; A, Y; B, G, R; Y).
void FLtifreader::toNative(const uint8_t* raw, uint8_t* line, long n) const {
    bySampleBytes(m_bytes, [&](auto zero) {
        using T = decltype(zero);
        const T* in = reinterpret_cast<const T*>(raw);
        T* o = reinterpret_cast<T*>(line);
        const int spp = m_spp, ch = m_channels;
        const T full = fullScale<T>();
        auto inverse = [full](T v) -> T { return T(full - v); };
        for (long i = 0; i < n; i++, in += spp, o += ch) {
            switch (m_kind) {
            case GREY: {
                const T y = m_photometric == PHOTOMETRIC_MINISWHITE ? inverse(in[0]) : in[0];
                if (m_alpha) {
                    o[0] = in[1];
                    o[1] = y;
                } else {
                    o[0] = y;
                }
                break;
            }
            case COLOUR: {
                T* d = o;
                if (m_alpha) *d++ = in[3];
                d[0] = in[2], d[1] = in[1], d[2] = in[0];
                break;
            }
            case PALETTE: {
                const int k = int(in[0]) & 255;
                T* d = o;
                if (m_alpha) *d++ = in[1];
                d[0] = T(m_blue[k] >> 8), d[1] = T(m_green[k] >> 8), d[2] = T(m_red[k] >> 8);
                break;
            }
            case CMYK: {
                // Each colour is the inverse of its ink; black is dropped.
                T* d = o;
                if (m_alpha) *d++ = in[4];
                d[0] = inverse(in[2]), d[1] = inverse(in[1]), d[2] = inverse(in[0]);
                break;
            }
            }
        }
        // Alpha comes first in a native pixel, the colour after it.
        if (m_premultiply) zuPremultiply(reinterpret_cast<T*>(line), size_t(n), ch, 1, ch);
    });
}

void FLtifreader::mirror(uint8_t* line, long n) const {
    const size_t px = size_t(m_channels) * m_bytes;
    uint8_t tmp[5 * 4];
    for (long a = 0, b = n - 1; a < b; a++, b--) {
        std::memcpy(tmp, line + a * px, px);
        std::memcpy(line + a * px, line + b * px, px);
        std::memcpy(line + b * px, tmp, px);
    }
}

int FLtifreader::readStrips(TIFF* tif, ILimage* img) {
    if (img->set(ILimage::K_TILESIZE, int(m_width), 16) != 0) return -1;
    const uint64_t scan = TIFFScanlineSize64(tif);
    const uint64_t samples = uint64_t(m_width) * m_spp * m_bytes;
    const uint64_t line = uint64_t(m_width) * m_channels * m_bytes;
    if (scan == 0 || scan > kBufferLimit || samples > kBufferLimit || line > kBufferLimit)
        return refuse("invalid header - image too large");
    m_raw.assign(size_t(std::max(samples, scan)), 0);
    // One plane's coded line, then room for its samples expanded to a byte each.
    m_planeBytes = size_t(scan);
    m_plane.assign(m_planeBytes + (m_bits < 8 ? size_t(m_width) : 0), 0);
    m_line.assign(size_t(line), 0);
    auto deliver = [&]() {
        toNative(m_raw.data(), m_line.data(), long(m_width));
        if (m_mirrored) mirror(m_line.data(), long(m_width));
        return img->putline(m_line.data(), nullptr, nullptr);
    };
    if (m_planar == PLANARCONFIG_CONTIG) {
        for (uint32_t row = 0; row < m_height; row++)
            if (readSamples(tif, m_raw.data(), long(m_width), row, 0, 0, false) != 0 || deliver() != 0) return -1;
        return 0;
    }
    // Separate planes: a coded strip of every plane at a time, since the library cannot go
    // back within a compressed strip of one plane after reading another.
    uint32_t rows = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    if (rows == 0 || rows > m_height) rows = m_height;
    const uint64_t strip = uint64_t(rows) * scan;
    if (strip * m_spp > kBufferLimit) return refuse("invalid header - image too large");
    m_strips.assign(size_t(strip) * m_spp, 0);
    for (uint32_t first = 0; first < m_height; first += rows) {
        const uint32_t n = std::min(rows, m_height - first);
        for (int s = 0; s < m_spp; s++)
            if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, first, uint16_t(s)), m_strips.data() + size_t(s) * strip,
                                     tmsize_t(uint64_t(n) * scan)) < 0 ||
                m_dataEnded)
                return -1;
        for (uint32_t r = 0; r < n; r++) {
            for (int s = 0; s < m_spp; s++)
                interleave(m_strips.data() + size_t(s) * strip + size_t(r) * scan, s, m_raw.data(), long(m_width));
            if (deliver() != 0) return -1;
        }
    }
    return 0;
}

int FLtifreader::readTiles(TIFF* tif, ILimage* img) {
    const uint64_t count = TIFFNumberOfTiles(tif);
    if (count == 0 || count > 32767) return refuse("invalid header - tile count");
    if (img->set(ILimage::K_TILECOUNT, int(count)) != 0) return -1;
    const uint64_t pixels = uint64_t(m_tileW) * m_tileH;
    const uint64_t tileBytes = TIFFTileSize64(tif);
    const uint64_t samples = pixels * m_spp * m_bytes, native = pixels * m_channels * m_bytes;
    if (tileBytes == 0 || tileBytes > kBufferLimit || samples > kBufferLimit || native > kBufferLimit)
        return refuse("invalid header - tiles too large");
    m_raw.assign(size_t(std::max(samples, tileBytes)), 0);
    m_planeBytes = size_t(tileBytes);
    m_plane.assign(m_planeBytes + (m_bits < 8 ? size_t(pixels) : 0), 0);
    m_line.assign(size_t(native), 0);
    std::vector<uint8_t> packed(static_cast<size_t>(native));
    const size_t px = size_t(m_channels) * m_bytes;
    for (uint32_t y = 0; y < m_height; y += m_tileH) {
        for (uint32_t x = 0; x < m_width; x += m_tileW) {
            if (readSamples(tif, m_raw.data(), long(pixels), 0, x, y, true) != 0) return -1;
            toNative(m_raw.data(), m_line.data(), long(pixels));
            // The visible part of the tile, its rows bottom first, packed to its width.
            const uint32_t vw = std::min(m_tileW, m_width - x), vh = std::min(m_tileH, m_height - y);
            for (uint32_t r = 0; r < vh; r++) {
                const uint32_t from = m_topFirst ? vh - 1 - r : r;
                uint8_t* to = packed.data() + size_t(r) * vw * px;
                std::memcpy(to, m_line.data() + size_t(from) * m_tileW * px, size_t(vw) * px);
                if (m_mirrored) mirror(to, long(vw));
            }
            const int x1 = m_mirrored ? int(m_width - x - vw) : int(x);
            const int y1 = m_topFirst ? int(m_height - y - vh) : int(y);
            if (img->puttile(x1, y1, x1 + int(vw) - 1, y1 + int(vh) - 1, packed.data(), nullptr, nullptr, 0) != 0)
                return -1;
        }
    }
    return 0;
}

int FLtifreader::convert(FLfile* in, FLfile* out) {
    m_name = in->filename() ? in->filename() : "TIFF";
    if (in->enable_seek() != 0) return refuse("cannot read the file");
    TiffPtr tif(openTiff(in, "rm", &m_dataEnded));
    if (!tif || readHeader(tif.get()) != 0) return -1;

    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    if (img->set(ILimage::K_SIZE, int(m_width), int(m_height)) != 0 ||
        img->set(ILimage::K_ORIENT, m_tiled ? 0 : (m_topFirst ? 1 : 0)) != 0 ||
        img->set(ILimage::K_FORMAT, "TIFF") != 0 || img->set(ILimage::K_CHANNELS, m_flags) != 0 ||
        img->set(ILimage::K_BYTES, int(m_bytes)) != 0 ||
        img->set(ILimage::K_ORIGIN, int(m_xpos), int(m_ypos)) != 0 || img->set(ILimage::K_PACKED, 1) != 0)
        return -1;
    if ((m_tiled ? readTiles(tif.get(), img.get()) : readStrips(tif.get(), img.get())) != 0) return -1;
    return img->close() == 0 ? 0 : -1;
}

// --- writer ---------------------------------------------------------------------------------

class FLtifwriter : public FLconverter {
public:
    const char* name() override { return "TIFF Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLtifwriter; }
};

int FLtifwriter::convert(FLfile* in, FLfile* out) {
    // Big-endian unless asked for little-endian; top row first unless ZU_TIFF_TOPDOWN says
    // otherwise by a text not starting with "1".
    const char* mode = std::getenv("ZU_LITTLEENDIAN_TIFF") ? "wml" : "wmb";
    const char* topDown = std::getenv("ZU_TIFF_TOPDOWN");
    const bool topFirst = !topDown || topDown[0] == '1';

    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    int width = 0, height = 0, x = 0, y = 0, bytes = 1, recorded = 0;
    unsigned flags = 0;
    if (img->get(ILimage::K_SIZE, &width, &height) != 0 || img->get(ILimage::K_ORIGIN, &x, &y) != 0 ||
        img->get(ILimage::K_CHANNELS, &flags) != 0 || img->get(ILimage::K_BYTES, &bytes) != 0 ||
        img->get(ILimage::K_ORIENT, &recorded) != 0 || img->set(ILimage::K_PACKED, 1) != 0)
        return -1;
    flags &= ~unsigned(ILimage::C_DEPTH);
    const bool alpha = (flags & ILimage::C_ALPHA) != 0;
    int spp = (flags & ILimage::C_COLOR) ? 3 : (flags & ILimage::C_NOCOLOR) ? 0 : 1;
    if (alpha) spp++;
    if (spp == 0) spp = 1;
    const bool hasColor = FLhascolor(flags);
    const uint64_t stripRow = uint64_t(spp) * unsigned(width) * unsigned(bytes);
    const uint32_t rowsPerStrip = stripRow && stripRow < 16384 ? uint32_t(16384 / stripRow) : 8;

    if (out->enable_seek() != 0) return -1;
    TiffPtr tif(openTiff(out, mode));
    if (!tif) return -1;
    const bool fileTopFirst = topFirst || recorded != 0;
    if (img->set(ILimage::K_ORIENT, topFirst ? 1 : recorded) != 0) return -1;
    // The stream's colour is premultiplied: the alpha is associated. The Software tag tells the
    // files written so from the earlier ones tagged unassociated (ZuxTiffAlpha.h).
    uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
    TIFF* t = tif.get();
    if (!TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width)) || !TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height)) ||
        !TIFFSetField(t, TIFFTAG_XPOSITION, float(x)) || !TIFFSetField(t, TIFFTAG_YPOSITION, float(y)) ||
        !TIFFSetField(t, TIFFTAG_ORIENTATION, fileTopFirst ? ORIENTATION_TOPLEFT : ORIENTATION_BOTLEFT) ||
        !TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spp < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) ||
        !TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp)) ||
        !TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bytes * 8)) ||
        !TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW) ||
        !TIFFSetField(t, TIFFTAG_PREDICTOR, bytes == 4 ? PREDICTOR_NONE : PREDICTOR_HORIZONTAL) ||
        !TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) ||
        !TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) ||
        !TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, bytes == 4 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT) ||
        (alpha && !TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra)) ||
        !TIFFSetField(t, TIFFTAG_SOFTWARE, zuxTiffSoftware()))
        return -1;

    // The library swaps the bytes of a line it writes in place: each line goes through a
    // buffer of the writer's own.
    std::vector<uint8_t> line(size_t(width) * unsigned(bytes) * 4);
    for (int i = 0; i < height; i++) {
        const void* c = nullptr;
        if (img->bgnline(&c, nullptr, nullptr) != 0) return -1;
        if (hasColor) {
            std::memcpy(line.data(), c, size_t(width) * spp * bytes);
            // The native order A, B, G, R (A, Y) back to R, G, B, A (Y, A).
            void* p = line.data();
            if (spp == 3) {
                bytes == 1 ? FLrgb2bgr(p, width) : bytes == 2 ? FLrgb2bgr16ns(p, width) : FLrgb2bgr32ns(p, width);
            } else if (spp == 4) {
                bytes == 1 ? FLrgba2abgr(p, width)
                           : bytes == 2 ? FLrgba2abgr16ns(p, width) : FLrgba2abgr32ns(p, width);
            } else if (spp == 2) {
                bytes == 1 ? FLab2ba(p, width) : bytes == 2 ? FLab2ba16ns(p, width) : FLab2ba32ns(p, width);
            }
        } else {
            std::fill(line.begin(), line.end(), 0);
        }
        if (TIFFWriteScanline(t, line.data(), uint32_t(i), 0) < 0) return -1;
        if (img->endline() != 0) return -1;
    }
    // The directory is written here: its failure is the conversion's.
    if (!TIFFFlush(t)) return -1;
    return 0;
}

static FLtifreader tifReader;
static FLtifwriter tifWriter;
