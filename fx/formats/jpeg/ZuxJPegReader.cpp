// The JPEG reader: identity, the source manager over the system's file, header reading,
// forward decoding with restart, and the conversion of scanlines into the request.
#include "ZuxJPegReader.h"

#include "ZuiFlip.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <jerror.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuxJPegReader, "ZuxJPegReader", ZuxImageReader);

namespace {

typedef ZuxJPegReader::Src Src;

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
bool startDecoding(jpeg_decompress_struct* cinfo, ZuxJPegError* jerr, Src* src, bool* created) {
    cinfo->err = jerr->install();
    if (setjmp(jerr->jump)) return false;
    jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    *created = true;
    cinfo->src = &src->pub;
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
        std::strcpy(jerr->message, "no image in the file");
        return false;
    }
    jpeg_start_decompress(cinfo);
    return true;
}

bool readScanline(jpeg_decompress_struct* cinfo, ZuxJPegError* jerr, unsigned char* row) {
    if (setjmp(jerr->jump)) return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(cinfo, rows, 1) == 1;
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

    // Channels of 8 bits, whatever the file.
    m_flipOut = addImageOutput("_flipOut");
    m_flipOut->bytes()->removeDependency(m_flipOut->cacheId());
    m_flipOut->bytes()->set(1);

    m_flip = new ZuiFlip;
    m_flip->setParent(this);
    m_flip->getSettings()->cacheMode()->set(0);
    m_flip->getIn()->connect(m_flipOut);
    m_out->connect(m_flip->getOut());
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

void ZuxJPegReader::forgetFile() {
    if (m_created) {
        endDecoding(&m_cinfo, &m_jerr, m_row >= m_height);
        m_src.startOfFile = false;
    }
    m_file.close();
    m_error = false;
    m_headerRead = false;
    m_row = 0;
    m_created = false;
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
    if (!startDecoding(&m_cinfo, &m_jerr, &m_src, &m_created)) {
        failHeader(m_jerr.message);
        return;
    }
    static const int activeOf[5] = {0, 4, 5, 14, 15};
    m_components = m_cinfo.output_components;
    if (m_components < 1 || m_components > 4) {
        failHeader("unsupported number of channels");
        return;
    }
    m_mask = activeOf[m_components];
    m_width = int(m_cinfo.output_width);
    m_height = int(m_cinfo.output_height);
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

ZuiIBuf* ZuxJPegReader::serve() {
    ZuiIBuf* request = m_flipOut->getIBuf();
    int mask = m_flipOut->getMask();
    readHeader();
    if (!request || !request->colorPtr) mask = 0;
    const ZuiIRect roi = m_flipOut->getRoi();
    if (m_error || mask == 0 || roi.x1 >= roi.x2 || request->rowCount <= 0) return request;

    // Rows and columns outside the image are the background; only the part inside is read.
    const ZuiStrip all = ZuiStrip::ofRequest(*request, roi.x1, roi.width(), 1);
    const ZuiStrip in = all.sub(ZuiIRect(0, 0, m_width, m_height));
    all.fillOutside(in.rect, m_bPixel, mask);
    if (in.width() <= 0 || in.height() <= 0) return request;

    if (in.rect.y1 < m_row) {
        // Decoding only goes forward: start the file again.
        if (m_created) endDecoding(&m_cinfo, &m_jerr, false);
        m_created = false;
        m_file.close();
        m_headerRead = false;
        readHeaderOnce();
        if (m_error) return request;
    }
    m_rowBuf.resize(size_t(m_width) * size_t(m_components));
    bool ok = true;
    while (ok && m_row < in.rect.y1) {
        ok = readScanline(&m_cinfo, &m_jerr, m_rowBuf.data());
        if (ok) m_row++;
    }
    for (int y = in.rect.y1; ok && y < in.rect.y2; y++) {
        ok = readScanline(&m_cinfo, &m_jerr, m_rowBuf.data());
        if (!ok) break;
        m_row++;
        ZuiIBuf src;
        src.colorPtr = &m_rowBuf[size_t(in.rect.x1) * size_t(m_components)];
        src.rowCount = 1;
        ZuiIBuf dst;
        dst.colorPtr = in.colorRow(y);
        dst.rowCount = 1;
        const int n = in.width();
        switch (m_components) {
        case 1: dst.fromL(&src, n, 1, -1); break;
        case 2: dst.fromLA(&src, n, 1, -1); break;
        case 3: dst.fromRGB(&src, n, 1, -1); break;
        default: dst.fromRGBA(&src, n, 1, -1); break;
        }
    }
    if (!ok) {
        m_error = true;
        m_imageName->setError(1);
        const char* name = m_imageName->asString().text();
        ZuiSys::error("%E%s: error reading scanline %d%s%s\n", name ? name : "", m_row,
                      *m_jerr.message ? ": " : "", m_jerr.message);
    }
    return request;
}
