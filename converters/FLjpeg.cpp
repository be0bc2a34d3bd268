// JPEG (JFIF) files through libjpeg (interface 62): a source and a destination manager over
// the converter's file object, components mapped to packed native lines (1, 2, 3, 4
// components: grey, grey with alpha, colour, colour with alpha), and an error manager of the
// conversion's own that prints the library's message and jumps out, so that a corrupt file
// ends the conversion, never the process.
#include "FLconverter.h"
#include "FLreorder.h"
#include "FLxtio.h"
#include "ILimage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace {

const int kBufferSize = 65536;

// The library's error manager with a way out: error_exit prints the library's message and
// jumps back to the conversion, which then aborts and destroys its coder.
struct JumpError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void jumpOut(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JumpError*>(cinfo->err)->jump, 1);
}

struct Source {
    jpeg_source_mgr pub;
    JOCTET buffer[kBufferSize];
    FLfile* in;
    bool startOfFile;
};

void initSource(j_decompress_ptr cinfo) { reinterpret_cast<Source*>(cinfo->src)->startOfFile = true; }

boolean fillSource(j_decompress_ptr cinfo) {
    Source* s = reinterpret_cast<Source*>(cinfo->src);
    int n = s->in->read(s->buffer, kBufferSize);
    if (n <= 0) {
        if (s->startOfFile) return FALSE; // no data at all: the library reports it
        // Data ending early: an end-of-image marker, so the library finishes with what it has.
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        n = 2;
    }
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = size_t(n);
    s->startOfFile = false;
    return TRUE;
}

void skipSource(j_decompress_ptr cinfo, long n) {
    Source* s = reinterpret_cast<Source*>(cinfo->src);
    if (n <= 0) return;
    const long held = long(s->pub.bytes_in_buffer);
    if (n <= held) {
        s->pub.next_input_byte += n;
        s->pub.bytes_in_buffer -= size_t(n);
        return;
    }
    long rest = n - held;
    s->pub.bytes_in_buffer = 0;
    // A source that cannot seek (a pipe) is read and the bytes dropped.
    if (s->in->seek(rest, SEEK_CUR) != 0) {
        while (rest > 0) {
            const int r = s->in->read(s->buffer, unsigned(rest < kBufferSize ? rest : kBufferSize));
            if (r <= 0) break;
            rest -= r;
        }
    }
    fillSource(cinfo);
}

void termSource(j_decompress_ptr) {}

struct Destination {
    jpeg_destination_mgr pub;
    JOCTET buffer[kBufferSize];
    FLfile* out;
    bool failed;
};

void initDestination(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kBufferSize;
}

// A write the file refused (a full disk) ends the conversion at once, through the jump point:
// the file's error says why, and the library has nothing to add (a suspension it cannot
// take would only make it print a message of its own).
void writeFailed(j_compress_ptr cinfo) {
    reinterpret_cast<Destination*>(cinfo->dest)->failed = true;
    std::longjmp(reinterpret_cast<JumpError*>(cinfo->err)->jump, 1);
}

boolean flushDestination(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!FLwriteall(d->out, d->buffer, kBufferSize)) writeFailed(cinfo);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kBufferSize;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    const size_t n = kBufferSize - d->pub.free_in_buffer;
    if (n && !FLwriteall(d->out, d->buffer, unsigned(n))) writeFailed(cinfo);
}

} // namespace

class FLjpgreader : public FLconverter {
public:
    const char* name() override { return "JPG Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLjpgreader; }
};

class FLjpgwriter : public FLconverter {
public:
    const char* name() override { return "JPG Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLjpgwriter; }

private:
    // Settled before the library's jump point (members, so that a jump leaves them intact).
    bool m_colour = false, m_alpha = false, m_hasColor = true;
    int m_components = 1;
};

int FLjpgreader::convert(FLfile* in, FLfile* out) {
    // Everything a jump can leave behind is made before the jump point and released by its
    // owner on return; the library's own state is destroyed at the jump point.
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    JumpError jerr;
    std::unique_ptr<Source> src(new Source);
    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = jumpOut;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    src->pub.init_source = initSource;
    src->pub.fill_input_buffer = fillSource;
    src->pub.skip_input_data = skipSource;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->in = in;
    src->startOfFile = true;
    cinfo.src = &src->pub;
    // Coded data takes well over a byte for every 64 x 64 pixels; a header claiming more
    // than its file can hold is refused before the library decodes it (from a pipe, whose
    // size is unknown, the library's own memory bound stands). Progressive images keep
    // their coefficients in memory: the library may use up to 1 GB of it.
    cinfo.mem->max_memory_to_use = 1L << 30;
    jpeg_read_header(&cinfo, TRUE);
    const long fileSize = in->filesize();
    if (fileSize > 0 && double(cinfo.image_width) * cinfo.image_height > double(fileSize) * 4096) {
        std::fprintf(stderr, "invalid header - image larger than the file\n");
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_start_decompress(&cinfo);

    int result = -1;
    const int n = cinfo.output_components;
    unsigned flags = 0;
    switch (n) {
    case 1: flags = 0; break;
    case 2: flags = 2; break;
    case 3: flags = 1; break;
    case 4: flags = 3; break;
    default:
        std::fprintf(stderr, "unsupported number of channels (%d) in jpeg image\n", n);
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    const int width = int(cinfo.output_width), height = int(cinfo.output_height);
    if (img->set(ILimage::K_CHANNELS, flags) == 0 && img->set(ILimage::K_SIZE, width, height) == 0 &&
        img->set(ILimage::K_BYTES, 1) == 0 && img->set(ILimage::K_PACKED, 1) == 0 &&
        img->set(ILimage::K_FORMAT, "JPEG") == 0 && img->set(ILimage::K_TILESIZE, width, 16) == 0 &&
        img->set(ILimage::K_ORIENT, 1) == 0) {
        int y = 0;
        for (; y < height; y++) {
            void* line = nullptr;
            if (img->bgnline(&line, nullptr, nullptr) != 0) break;
            JSAMPROW row = static_cast<JSAMPROW>(line);
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
            if (n == 3)
                FLrgb2bgr(line, width);
            else if (n == 2)
                FLab2ba(line, width);
            else if (n == 4)
                FLrgba2abgr(line, width);
            if (img->endline() != 0) break;
        }
        if (y == height) {
            jpeg_finish_decompress(&cinfo);
            result = img->close() == 0 ? 0 : -1;
        }
    }
    if (result != 0) jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return result;
}

int FLjpgwriter::convert(FLfile* in, FLfile* out) {
    const char* q = std::getenv("JPEG_QUALITY");
    const int quality = q ? std::atoi(q) : 100;

    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    unsigned flags = 0;
    int width = 0, height = 0;
    if (img->get(ILimage::K_CHANNELS, &flags) != 0 || img->get(ILimage::K_SIZE, &width, &height) != 0 ||
        img->set(ILimage::K_ORIENT, 1) != 0 || img->set(ILimage::K_PACKED, 1) != 0 ||
        img->set(ILimage::K_BYTES, 1) != 0)
        return -1;
    flags &= ~unsigned(ILimage::C_DEPTH);
    m_colour = (flags & ILimage::C_COLOR) != 0;
    m_alpha = (flags & ILimage::C_ALPHA) != 0;
    // Colour or grey lines; an image without colour channels (alpha or depth alone) is
    // written black.
    m_hasColor = m_colour || !(flags & ILimage::C_NOCOLOR);
    m_components = m_colour ? 3 : 1;

    std::unique_ptr<JSAMPLE[]> row(new JSAMPLE[size_t(width) * 4]());
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    JumpError jerr;
    std::unique_ptr<Destination> dst(new Destination);
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = jumpOut;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        return -1;
    }
    jpeg_create_compress(&cinfo);
    dst->pub.init_destination = initDestination;
    dst->pub.empty_output_buffer = flushDestination;
    dst->pub.term_destination = termDestination;
    dst->out = out;
    dst->failed = false;
    cinfo.dest = &dst->pub;
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = m_components;
    cinfo.in_color_space = m_colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.input_gamma = 1.0;
    cinfo.arith_code = FALSE;
    cinfo.optimize_coding = TRUE;
    cinfo.CCIR601_sampling = FALSE;
    cinfo.smoothing_factor = 0;
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&cinfo, TRUE);

    int y = 0;
    for (; y < height; y++) {
        const void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) break;
        // The library's order in a row of the writer's own.
        JSAMPROW r = row.get();
        if (m_hasColor) {
            std::memcpy(r, line, size_t(width) * (m_components + (m_alpha ? 1 : 0)));
            if (m_colour && m_alpha)
                FLrgba2bgr(r, width);
            else if (m_colour)
                FLrgb2bgr(r, width);
            else if (m_alpha)
                FLab2b(r, width);
        }
        if (jpeg_write_scanlines(&cinfo, &r, 1) != 1 || dst->failed) break;
        if (img->endline() != 0) break;
    }
    int result = -1;
    if (y == height) {
        jpeg_finish_compress(&cinfo);
        result = dst->failed ? -1 : 0;
    } else {
        jpeg_abort_compress(&cinfo);
    }
    jpeg_destroy_compress(&cinfo);
    return result;
}

static FLjpgreader jpgReader;
static FLjpgwriter jpgWriter;
