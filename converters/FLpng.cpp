// PNG files through libpng 1.6: I/O procedures over the converter's file object (a short read
// is a library error, never undefined bytes decoded), errors back through png_jmpbuf. The
// reader expands palettes, narrow samples and tRNS to 8-bit grey or colour with alpha (PNG's
// straight colour multiplied by it for the stream, and divided by it again for a file), applies
// screen gamma 2.2 against the file's gAMA, delivers 16-bit samples in the machine's order and
// decodes an interlaced image whole into a line cache before its first line. A bad checksum
// in a chunk that does not shape the pixels is a warning, carried in the stream's header
// when met before it. The writer stores 8 or 16 bits (floats as 16), not interlaced, with gAMA
// 1/2.2 and an sRGB chunk (without which oiiotool takes gAMA to mean that it should multiply
// the colour by alpha to the power 2.2 rather than by alpha).
#include "FLconverter.h"
#include "FLreorder.h"
#include "FLxtio.h"
#include "ILcache.h"
#include "ILimage.h"
#include "ZuSamples.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void readProc(png_structp png, png_bytep data, size_t n) {
    auto* f = static_cast<FLfile*>(png_get_io_ptr(png));
    if (n > 0x7fffffff || !FLreadall(f, data, unsigned(n))) png_error(png, "unexpected end of file");
}

void writeProc(png_structp png, png_bytep data, size_t n) {
    auto* f = static_cast<FLfile*>(png_get_io_ptr(png));
    if (n > 0x7fffffff || !FLwriteall(f, data, unsigned(n))) png_error(png, "write failed");
}

void flushProc(png_structp png) { static_cast<FLfile*>(png_get_io_ptr(png))->flush(); }

// The writer's library errors. A failed write is its file's error, which the file layer hands
// to whoever writes the image, in its own words: nothing is printed for it here. Any other is
// printed as the library's own handler prints it.
void writerError(png_structp png, png_const_charp message) {
    auto* f = static_cast<FLfile*>(png_get_io_ptr(png));
    if (!f || f->lasterror() == FLfile::E_NONE) std::fprintf(stderr, "libpng error: %s\n", message);
    png_longjmp(png, 1);
}

// Warnings about the file (a bad checksum in a chunk that does not shape the pixels, which
// libpng drops): kept for the stream's header while it is not written, so that the reader of
// the stream reports them with the frame; after it, said on the standard error stream with
// the file's name.
struct PngWarnings {
    std::string text;
    bool headerWritten = false;
    const char* file = "PNG";
};

void warningProc(png_structp png, png_const_charp message) {
    auto* w = static_cast<PngWarnings*>(png_get_error_ptr(png));
    const char* m = message ? message : "";
    if (w->headerWritten) {
        std::fprintf(stderr, "%s: %s\n", w->file, m);
    } else if (w->text.size() < 1024) {
        if (!w->text.empty()) w->text += "; ";
        w->text += m;
    }
}

// The most an interlaced image may hold in its cache.
const int64_t kCacheLimit = int64_t(1) << 32;

} // namespace

class FLpngreader : public FLconverter {
public:
    ~FLpngreader() override {
        if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
        delete m_cache;
    }
    const char* name() override { return "PNG Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLpngreader; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    ILcache* m_cache = nullptr;
    int m_rowBytes = 0;
    PngWarnings m_warnings;
    // Buffers live in the copy: a library error jumps past the conversion's locals.
    std::vector<uint8_t> m_row;
};

class FLpngwriter : public FLconverter {
public:
    ~FLpngwriter() override {
        if (m_png) png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
    }
    const char* name() override { return "PNG Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLpngwriter; }

private:
    int rows(ILimage* img);

    // Settled before the library's jump point (members, so that a jump leaves them intact).
    int m_width = 0, m_height = 0, m_channels = 1, m_bytes = 1, m_type = PNG_COLOR_TYPE_GRAY;
    bool m_hasColor = true;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    std::vector<uint8_t> m_row;
};

int FLpngreader::convert(FLfile* in, FLfile* out) {
    // The image stream exists before the jump point, so that a library error ends it.
    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    if (in->filename()) m_warnings.file = in->filename();
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_warnings, nullptr, warningProc);
    if (!m_png) return -1;
    m_info = png_create_info_struct(m_png);
    if (!m_info) return -1;
    if (setjmp(png_jmpbuf(m_png))) return -1;
    // A bad checksum ends the image in a chunk that shapes it (IHDR, PLTE, IDAT); in any
    // other chunk the chunk is dropped with a warning and the image read.
    png_set_crc_action(m_png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
    // Chunks and sizes a file claims are bounded before the library allocates for them.
    png_set_user_limits(m_png, 32768, 32768);
    png_set_chunk_malloc_max(m_png, 8 << 20);
    png_set_chunk_cache_max(m_png, 1000);
    // Only the chunks that shape the pixels are read: texts, profiles, times and the rest
    // are skipped unread.
    static const png_byte ignored[] = "tEXt\0zTXt\0iTXt\0tIME\0oFFs\0pHYs\0sPLT\0iCCP\0eXIf\0cHRM\0sRGB\0"
                                      "bKGD\0hIST\0pCAL\0sCAL\0sBIT";
    png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, ignored, int(sizeof ignored / 5));
    png_set_read_fn(m_png, in, readProc);
    png_read_info(m_png, m_info);

    const int type = png_get_color_type(m_png, m_info), depth = png_get_bit_depth(m_png, m_info);
    const uint32_t width = png_get_image_width(m_png, m_info), height = png_get_image_height(m_png, m_info);
    if (type == PNG_COLOR_TYPE_PALETTE || depth < 8) {
        png_set_expand(m_png);
        if (depth < 8) png_set_packing(m_png);
    }
    unsigned flags;
    int channels;
    switch (type) {
    case PNG_COLOR_TYPE_GRAY: flags = 0, channels = 1; break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE: flags = 1, channels = 3; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: flags = 2, channels = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: flags = 3, channels = 4; break;
    default: return -1;
    }
    if (png_get_valid(m_png, m_info, PNG_INFO_tRNS) && !(flags & 2)) {
        png_set_tRNS_to_alpha(m_png);
        flags |= 2;
        channels++;
    }
    double gamma = 0.45;
    if (!png_get_gAMA(m_png, m_info, &gamma)) gamma = 0.45;
    png_set_gamma(m_png, 2.2, gamma);
    const int bytes = depth > 8 ? 2 : 1;
    if (width < 1 || width > 32768 || height < 1 || height > 32768) {
        png_warning(m_png, "image size out of range");
        return -1;
    }
    m_rowBytes = bytes * channels * int(width);

    const bool interlaced = png_get_interlace_type(m_png, m_info) != PNG_INTERLACE_NONE;
    const int passes = interlaced ? png_set_interlace_handling(m_png) : 1;
    if (img->set(ILimage::K_CHANNELS, flags) != 0 || img->set(ILimage::K_SIZE, int(width), int(height)) != 0 ||
        img->set(ILimage::K_BYTES, bytes) != 0 || img->set(ILimage::K_PACKED, 1) != 0 ||
        img->set(ILimage::K_FORMAT, "PNG") != 0 || img->set(ILimage::K_TILESIZE, int(width), 16) != 0 ||
        img->set(ILimage::K_ORIENT, interlaced ? 0 : 1) != 0)
        return -1;
    png_read_update_info(m_png, m_info);
    if (png_get_rowbytes(m_png, m_info) != size_t(m_rowBytes)) return -1;

    m_row.assign(size_t(m_rowBytes), 0);
    uint8_t* row = m_row.data();
    if (interlaced) {
        // The whole image first, every pass over every row: image row j (from the top) lives
        // in slot height - 1 - j, so that the slots read out in order give the image bottom
        // row first.
        // Deflate packs at most about 1030 bytes into one: a header claiming more than its
        // file can hold is refused before the cache is made.
        const int64_t total = int64_t(height) * m_rowBytes;
        const long fileSize = in->filesize();
        if (total > kCacheLimit || (fileSize > 0 && total > int64_t(fileSize) * 1032)) {
            png_warning(m_png, "image larger than the file");
            return -1;
        }
        m_cache = new ILcache(total);
        for (int pass = 0; pass < passes; pass++)
            for (uint32_t j = 0; j < height; j++) {
                const int64_t slot = int64_t(height - 1 - j) * m_rowBytes;
                if (pass > 0 && m_cache->read(row, m_rowBytes, slot) != 0) return -1;
                png_read_row(m_png, row, nullptr);
                if (m_cache->write(row, m_rowBytes, slot) != 0) return -1;
            }
    }
    // The header goes out with the first line: the warnings so far go with it.
    if (!m_warnings.text.empty() &&
        img->set(ILimage::K_FIELD, IL_WRN, int(m_warnings.text.size() + 1), m_warnings.text.c_str()) != 0)
        return -1;
    m_warnings.headerWritten = true;
    for (uint32_t n = 0; n < height; n++) {
        void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        if (interlaced) {
            if (m_cache->read(line, m_rowBytes, int64_t(n) * m_rowBytes) != 0) return -1;
        } else {
            png_read_row(m_png, static_cast<png_bytep>(line), nullptr);
        }
        // PNG's R, G, B, A (Y, A), big-endian at 16 bits, to the native order.
        if (bytes == 1) {
            if (channels == 3)
                FLrgb2bgr(line, int(width));
            else if (channels == 2)
                FLab2ba(line, int(width));
            else if (channels == 4)
                FLrgba2abgr(line, int(width));
        } else {
            if (channels == 1)
                FLa2a16(line, int(width));
            else if (channels == 3)
                FLrgb2bgr16(line, int(width));
            else if (channels == 2)
                FLab2ba16(line, int(width));
            else
                FLrgba2abgr16(line, int(width));
        }
        // PNG's colour is straight: the stream's is multiplied by its alpha (the first sample).
        if (flags & 2)
            FLwithsample(bytes, [&](auto zero) {
                zuPremultiply(static_cast<decltype(zero)*>(line), width, channels, 1, channels);
            });
        if (img->endline() != 0) return -1;
    }
    png_read_end(m_png, nullptr);
    return img->close() == 0 ? 0 : -1;
}

int FLpngwriter::rows(ILimage* img) {
    const int width = m_width, height = m_height, channels = m_channels, bytes = m_bytes;
    const bool hasColor = m_hasColor;
    std::vector<uint8_t>& row = m_row;
    for (int y = 0; y < height; y++) {
        const void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        if (hasColor) {
            std::memcpy(row.data(), line, row.size());
            void* p = row.data();
            // The stream's colour is premultiplied, PNG's straight: divided by the alpha (the
            // first sample) before the samples take PNG's order.
            if (channels == 2 || channels == 4)
                FLwithsample(bytes, [&](auto zero) {
                    zuUnpremultiply(static_cast<decltype(zero)*>(p), size_t(width), channels, 1, channels);
                });
            if (bytes == 1) {
                if (channels == 3)
                    FLrgb2bgr(p, width);
                else if (channels == 2)
                    FLab2ba(p, width);
                else if (channels == 4)
                    FLrgba2abgr(p, width);
            } else {
                if (channels == 1)
                    FLa2a16(p, width);
                else if (channels == 3)
                    FLrgb2bgr16(p, width);
                else if (channels == 2)
                    FLab2ba16(p, width);
                else
                    FLrgba2abgr16(p, width);
            }
        }
        png_write_row(m_png, row.data());
        if (img->endline() != 0) return -1;
    }
    return 0;
}

int FLpngwriter::convert(FLfile* in, FLfile* out) {
    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    int width = 0, height = 0, bytes = 1;
    unsigned flags = 0;
    if (img->get(ILimage::K_SIZE, &width, &height) != 0 || img->get(ILimage::K_CHANNELS, &flags) != 0 ||
        img->get(ILimage::K_BYTES, &bytes) != 0 || img->set(ILimage::K_PACKED, 1) != 0)
        return -1;
    flags &= ILimage::C_COLOR | ILimage::C_ALPHA | ILimage::C_NOCOLOR;
    // Floats are written as 16-bit samples.
    if (bytes == 4) {
        if (img->set(ILimage::K_BYTES, 2) != 0) return -1;
        bytes = 2;
    }
    m_width = width, m_height = height, m_bytes = bytes;
    switch (flags) {
    case 0: m_type = PNG_COLOR_TYPE_GRAY, m_channels = 1; break;
    case 1: m_type = PNG_COLOR_TYPE_RGB, m_channels = 3; break;
    case 2: m_type = PNG_COLOR_TYPE_GRAY_ALPHA, m_channels = 2; break;
    case 3: m_type = PNG_COLOR_TYPE_RGB_ALPHA, m_channels = 4; break;
    case ILimage::C_NOCOLOR: // depth alone: an all-black grey image of its size
        m_type = PNG_COLOR_TYPE_GRAY, m_channels = 1, m_hasColor = false;
        break;
    default: return -1;
    }
    m_row.assign(size_t(width) * m_channels * bytes, 0);

    m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, writerError, nullptr);
    if (!m_png) return -1;
    m_info = png_create_info_struct(m_png);
    if (!m_info) return -1;
    if (setjmp(png_jmpbuf(m_png))) return -1;
    png_set_write_fn(m_png, out, writeProc, flushProc);
    png_set_IHDR(m_png, m_info, png_uint_32(m_width), png_uint_32(m_height), m_bytes == 2 ? 16 : 8, m_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_gAMA(m_png, m_info, double(0.45454544f));
    png_set_sRGB(m_png, m_info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_filter(m_png, 0, PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH);
    png_set_compression_level(m_png, 1);
    png_write_info(m_png, m_info);
    if (img->set(ILimage::K_ORIENT, 1) != 0) return -1;
    if (rows(img.get()) != 0) return -1;
    png_write_end(m_png, nullptr);
    return 0;
}

static FLpngreader pngReader;
static FLpngwriter pngWriter;
