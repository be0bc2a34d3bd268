// The JPEG reader: identity, the source manager over the system's file, header reading with
// its size bound, decoding each frame once into the frame buffer, and the conversion of its
// rows into the request.
#include "ZuxJPegReader.h"

#include "ZuiCache.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <jerror.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

ZUI_DEFINE_NODE_CLASS(ZuxJPegReader, "ZuxJPegReader", ZuxImageReader);

namespace {

typedef ZuxJPegReader::Src Src;

// The largest side libjpeg itself decodes.
const JDIMENSION maxSide = 65500;

void srcInit(j_decompress_ptr cinfo) {
    reinterpret_cast<Src*>(cinfo->src)->startOfFile = true;
}

// The buffer refilled from the file; past the end of a file that had data, an end-of-image
// marker, so that a truncated file ends its image instead of waiting for more.
boolean srcFill(j_decompress_ptr cinfo) {
    Src* s = reinterpret_cast<Src*>(cinfo->src);
    size_t n = s->reader->fileRead(s->buffer, sizeof s->buffer);
    if (n == 0) {
        if (s->startOfFile) return FALSE;
        // libjpeg's own warning for a file cut short, which the error manager makes fatal.
        cinfo->err->msg_code = JWRN_JPEG_EOF;
        (*cinfo->err->emit_message)(reinterpret_cast<j_common_ptr>(cinfo), -1);
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        n = 2;
    }
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = n;
    s->startOfFile = false;
    return TRUE;
}

void srcSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    Src* s = reinterpret_cast<Src*>(cinfo->src);
    const size_t have = std::min(size_t(count), s->pub.bytes_in_buffer);
    s->pub.next_input_byte += have;
    s->pub.bytes_in_buffer -= have;
    if (size_t(count) > have) s->reader->fileSkip(long(size_t(count) - have));
    if (s->pub.bytes_in_buffer == 0) srcFill(cinfo);
}

void srcTerm(j_decompress_ptr) {}

// The libjpeg calls, each behind the error manager's way back (no object with a destructor
// lives in these functions). Each answers false when libjpeg gave up; the message is in the
// error manager.
bool readJpegHeader(jpeg_decompress_struct* cinfo, ZuxJPegError* jerr, Src* src, bool* created) {
    cinfo->err = jerr->install();
    if (setjmp(jerr->jump)) return false;
    jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    *created = true;
    cinfo->src = &src->pub;
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
        std::strcpy(jerr->message, "no image in the file");
        return false;
    }
    // The output's size and components, without allocating anything for the pixels.
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

bool startDecompress(jpeg_decompress_struct* cinfo, ZuxJPegError* jerr) {
    if (setjmp(jerr->jump)) return false;
    jpeg_start_decompress(cinfo);
    return true;
}

// Up to `n` scanlines into `rows`; answers how many came, -1 when libjpeg gave up.
int readScanlines(jpeg_decompress_struct* cinfo, ZuxJPegError* jerr, JSAMPROW* rows, int n) {
    if (setjmp(jerr->jump)) return -1;
    return int(jpeg_read_scanlines(cinfo, rows, JDIMENSION(n)));
}

void endDecoding(jpeg_decompress_struct* cinfo, ZuxJPegError* jerr, bool complete) {
    if (!setjmp(jerr->jump)) {
        if (complete)
            jpeg_finish_decompress(cinfo);
        else
            jpeg_abort_decompress(cinfo);
    }
    jpeg_destroy_decompress(cinfo);
}

} // namespace

ZuxJPegReader::ZuxJPegReader() {
    std::memset(&m_cinfo, 0, sizeof m_cinfo);
    m_src.pub.init_source = srcInit;
    m_src.pub.fill_input_buffer = srcFill;
    m_src.pub.skip_input_data = srcSkip;
    m_src.pub.resync_to_restart = jpeg_resync_to_restart;
    m_src.pub.term_source = srcTerm;
    m_src.reader = this;
    m_src.startOfFile = false;

    // Channels of 8 bits, whatever the file; rows decoded from the top.
    m_out->bytes()->removeDependency(m_out->cacheId());
    m_out->bytes()->set(1);
    setRowOrder(TopRowFirst);
}

ZuxJPegReader::~ZuxJPegReader() {
    forgetFile();
}

size_t ZuxJPegReader::fileRead(void* buf, size_t n) {
    return m_file.read(buf, n);
}

void ZuxJPegReader::fileSkip(long n) {
    m_file.seek(n, SEEK_CUR);
}

uint64_t ZuxJPegReader::frameLimit() {
    return uint64_t(ZuiCache::getMemoryLimit()) * 16;
}

void ZuxJPegReader::forgetFile() {
    if (m_created) endDecoding(&m_cinfo, &m_jerr, false);
    m_src.startOfFile = false;
    m_file.close();
    m_error = false;
    m_headerRead = false;
    m_started = false;
    m_row = 0;
    m_created = false;
    m_frame.reset();
}

void ZuxJPegReader::readHeaderOnce() {
    if (m_headerRead) return;
    const char* name = m_imageName->asString().text();
    if (m_file.open(name, "r") != 0) {
        failHeader(nullptr);
        return;
    }
    m_src.pub.bytes_in_buffer = 0;
    m_src.pub.next_input_byte = nullptr;
    if (!readJpegHeader(&m_cinfo, &m_jerr, &m_src, &m_created)) {
        failHeader(m_jerr.pub.msg_code == JERR_IMAGE_TOO_BIG ? "image too large" : m_jerr.message);
        return;
    }
    static const int activeOf[5] = {0, 4, 5, 14, 15};
    m_components = m_cinfo.output_components;
    if (m_components < 1 || m_components > 4) {
        failHeader("unsupported number of channels");
        return;
    }
    // Refused before any decoding: a few hundred bytes may claim a frame of gigabytes.
    const uint64_t w = m_cinfo.output_width, h = m_cinfo.output_height;
    if (w == 0 || h == 0 || m_cinfo.image_width > maxSide || m_cinfo.image_height > maxSide ||
        w * h * uint64_t(m_components) > frameLimit()) {
        failHeader("image too large");
        return;
    }
    m_mask = activeOf[m_components];
    m_width = int(w);
    m_height = int(h);
    m_rowBytes = size_t(w) * size_t(m_components);
    m_dod = ZuiIRect(0, 0, m_width, m_height);
    m_headerRead = true;
    m_row = 0;
}

void ZuxJPegReader::failHeader(const char* headerText) {
    const char* name = m_imageName->asString().text();
    ZuiSys::error("%E%s: %s%s\n", name ? name : "",
                  headerText ? "invalid header - " : std::strerror(errno),
                  headerText ? headerText : "");
    if (m_created) endDecoding(&m_cinfo, &m_jerr, false);
    m_created = false;
    m_file.close();
    m_imageName->setError(1);
    int bytes = 1;
    ZuiScript::getDefaultDimensions(m_width, m_height, bytes);
    m_mask = 0;
    m_dod = ZuiIRect(0, 0, 0, 0);
    m_error = true;
    m_headerRead = true;
}

// libjpeg's warnings (corrupt data it decoded through) are told once per frame, the first one.
void ZuxJPegReader::reportWarning() {
    if (m_jerr.warnings == 0) return;
    const char* name = m_imageName->asString().text();
    ZuiSys::error("%W%s: %s\n", name ? name : "", m_jerr.warning);
    m_jerr.warnings = 0;
}

void ZuxJPegReader::endFrame(bool complete) {
    if (m_created) endDecoding(&m_cinfo, &m_jerr, complete);
    m_created = false;
    m_file.close();
    if (complete) reportWarning();
}

bool ZuxJPegReader::decodeTo(int end) {
    if (m_error) return false;
    if (end <= m_row) return true;
    const char* failure = nullptr;
    if (!m_started) {
        m_started = true;
        m_decodes++;
        m_frame.reset(new (std::nothrow) unsigned char[m_rowBytes * size_t(m_height)]);
        if (!m_frame)
            failure = "memory allocation failed";
        else if (!startDecompress(&m_cinfo, &m_jerr) || int(m_cinfo.output_width) != m_width ||
                 int(m_cinfo.output_height) != m_height ||
                 m_cinfo.output_components != m_components)
            failure = *m_jerr.message ? m_jerr.message : "invalid header";
    }
    while (!failure && m_row < end) {
        JSAMPROW rows[16];
        const int n = std::min(16, end - m_row);
        for (int i = 0; i < n; i++) rows[i] = &m_frame[size_t(m_row + i) * m_rowBytes];
        const int got = readScanlines(&m_cinfo, &m_jerr, rows, n);
        if (got <= 0)
            failure = *m_jerr.message ? m_jerr.message : "";
        else
            m_row += got;
    }
    if (failure) {
        m_error = true;
        m_imageName->setError(1);
        const char* name = m_imageName->asString().text();
        ZuiSys::error("%E%s: error reading scanline %d%s%s\n", name ? name : "", m_row,
                      *failure ? ": " : "", failure);
        endFrame(false);
        return false;
    }
    if (m_row >= m_height) endFrame(true);
    return true;
}

ZuiIBuf* ZuxJPegReader::serve() {
    ZuiIBuf* request = rowRequest();
    int mask = m_out->getMask();
    readHeader();
    if (!request || !request->colorPtr) mask = 0;
    const ZuiIRect roi = m_out->getRoi();
    if (m_error || mask == 0 || roi.x1 >= roi.x2 || request->rowCount <= 0) return request;

    // Rows and columns outside the image are the background; only the part inside is read.
    const ZuiStrip all = ZuiStrip::ofRequest(*request, roi.x1, roi.width(), 1);
    const ZuiStrip in = all.sub(ZuiIRect(0, 0, m_width, m_height));
    all.fillOutside(in.rect, m_bPixel, mask);
    if (in.width() <= 0 || in.height() <= 0) return request;
    if (!decodeTo(in.rect.y2)) return request;

    const int n = in.width();
    for (int y = in.rect.y1; y < in.rect.y2; y++) {
        ZuiIBuf src;
        src.colorPtr = &m_frame[size_t(y) * m_rowBytes + size_t(in.rect.x1) * size_t(m_components)];
        src.rowCount = 1;
        ZuiIBuf dst;
        dst.colorPtr = in.colorRow(y);
        dst.rowCount = 1;
        switch (m_components) {
        case 1: dst.fromL(&src, n, 1, -1); break;
        case 2: dst.fromLA(&src, n, 1, -1); break;
        case 3: dst.fromRGB(&src, n, 1, -1); break;
        default: dst.fromRGBA(&src, n, 1, -1); break;
        }
    }
    return request;
}
