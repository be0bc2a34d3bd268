// The JPEG writer: plugs and inner Bytes node, identity, the temporary files, packing strips
// into the row file and the compression of the rows from the top down.
#include "ZuxJPegWriter.h"

#include "ZuiBytes.h"
#include "ZuiGlobals.h"
#include "ZuiCrop.h"
#include "ZuiSys.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

ZUI_DEFINE_NODE_CLASS(ZuxJPegWriter, "ZuxJPegWriter", ZuxImageWriter);

namespace {

typedef ZuxJPegWriter::Dest Dest;

// The quality new writers start with (100 unless a script says otherwise).
int jpegQualitySetting() {
    static const ZuiName key("script.jpegQuality");
    ZuiPlug* p = ZuiGlobals::ref(key, ZuiPlug::IntType, 0);
    if (!p) p = ZuiGlobals::def(key, 100);
    return p ? p->asInt() : 100;
}

void destInit(j_compress_ptr cinfo) {
    Dest* d = reinterpret_cast<Dest*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

boolean destFlush(j_compress_ptr cinfo) {
    Dest* d = reinterpret_cast<Dest*>(cinfo->dest);
    if (!d->writer->outWrite(d->buffer, sizeof d->buffer)) {
        d->failed = true;
        return FALSE;
    }
    destInit(cinfo);
    return TRUE;
}

void destTerm(j_compress_ptr cinfo) {
    Dest* d = reinterpret_cast<Dest*>(cinfo->dest);
    const size_t used = sizeof d->buffer - d->pub.free_in_buffer;
    if (used && !d->writer->outWrite(d->buffer, used)) d->failed = true;
}

// The compression, behind the error manager's way back (no object with a destructor lives
// here): rows are read from the row file, the top row (the last stored) first. False when
// libjpeg gave up or a row could not be read back.
bool compressRows(jpeg_compress_struct* cinfo, ZuxJPegError* jerr, Dest* dest, int fd, int width,
                  int height, int components, int quality, unsigned char* row) {
    cinfo->err = jerr->install();
    if (setjmp(jerr->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    cinfo->dest = &dest->pub;
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    cinfo->input_components = components;
    cinfo->in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    cinfo->input_gamma = 1.0;
    cinfo->arith_code = FALSE;
    cinfo->optimize_coding = TRUE;
    cinfo->CCIR601_sampling = FALSE;
    cinfo->smoothing_factor = 0;
    cinfo->dct_method = JDCT_FLOAT;
    jpeg_start_compress(cinfo, TRUE);
    const size_t rowBytes = size_t(width) * size_t(components);
    bool ok = true;
    for (int r = height - 1; r >= 0 && ok; r--) {
        ok = pread(fd, row, rowBytes, off_t(r) * off_t(rowBytes)) == ssize_t(rowBytes);
        JSAMPROW rows[1] = {row};
        if (ok) ok = jpeg_write_scanlines(cinfo, rows, 1) == 1;
    }
    if (ok)
        jpeg_finish_compress(cinfo);
    else
        jpeg_abort_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return ok && !dest->failed;
}

} // namespace

ZuxJPegWriter::ZuxJPegWriter() {
    m_quality = addPlug(ZuiName("quality"), ZuiPlug::IntType, ZuiPlug::Input);
    m_quality->set(jpegQualitySetting());
    m_pixelFormat->setFlag(ZuiPlug::Hidden, 0);
    m_pixelFormat->set("rgb");

    // Every pixel arrives with 1-byte channels.
    m_bytesNode = addBytesNode();
    m_bytesNode->getOutBytes()->set(1);

    m_writableChannels = 14;
    m_secOut->cacheId()->addDependency(m_quality);
}

ZuxJPegWriter::~ZuxJPegWriter() {
    dropFile();
}

ZuiName ZuxJPegWriter::identity() {
    // A writer has no script function: named by its input and file, then the quality.
    return fileIdentity(ZuiName::sprintf(",%i", m_quality->asInt()).text());
}

void ZuxJPegWriter::closeFrame() {
    if (m_tmp >= 0) ::close(m_tmp);
    m_tmp = -1;
}

bool ZuxJPegWriter::outWrite(const void* data, size_t n) {
    if (m_out.fd() >= 0) {
        if (m_out.write(data, n) == 0) return true;
        m_why = m_out.reason();
        return false;
    }
    errno = 0;
    if (m_file.write(data, n) == n) return true;
    m_why = errorText();
    return false;
}

void ZuxJPegWriter::startFile() {
    m_tmp = ZuiSys::tmpfile(nullptr, "cwp");
    if (m_tmp < 0) {
        failFile(std::strerror(errno));
        return;
    }
    if (!openFile(nullptr)) return;
    // A name the file layer opens itself (a command, a device) is written in place.
    if (m_out.inPlace() && m_file.open(fileName(), "w") != 0) {
        failFile(errorText());
        return;
    }
    m_width = m_secOut->getWidth();
    m_height = m_secOut->getHeight();
    m_quality0 = m_quality->asInt();
    int set = getInternalPixelFormat();
    if (set < 0 || !(set & 15)) set = m_secOut->getActive();
    m_components = (set & 14) == 14 ? 3 : 1;
}

void ZuxJPegWriter::writeStrip(ZuiIBuf& strip) {
    const int w = m_width;
    strip.expand(w, 1, m_secOut->getBPixel(), m_secOut->getActive(), m_components == 1 ? 4 : 14);
    if (m_tmp < 0) {
        failFile(std::strerror(EBADF));
        return;
    }
    ZuiIBuf packed = strip;
    packed.colorSkip = (4 - m_components) * w;
    if (m_components == 1)
        strip.toL(&packed, w, 1, -1);
    else
        strip.toRGB(&packed, w, 1, -1);
    const size_t rowBytes = size_t(w) * size_t(m_components);
    const unsigned char* base = static_cast<const unsigned char*>(strip.colorPtr);
    for (int i = 0; i < strip.rowCount; i++) {
        const off_t at = off_t(strip.firstRow + i) * off_t(rowBytes);
        if (!writeAt(m_tmp, base + size_t(i) * size_t(w) * 4, rowBytes, at)) {
            failFile(errorText());
            return;
        }
    }
    if (strip.firstRow + strip.rowCount >= m_height) compress();
}

void ZuxJPegWriter::compress() {
    Dest dest;
    dest.pub.init_destination = destInit;
    dest.pub.empty_output_buffer = destFlush;
    dest.pub.term_destination = destTerm;
    dest.writer = this;
    dest.failed = false;
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    ZuxJPegError jerr;
    std::vector<unsigned char> row(size_t(m_width) * size_t(m_components));
    const bool ok = compressRows(&cinfo, &jerr, &dest, m_tmp, m_width, m_height, m_components,
                                 m_quality0, row.data());
    closeFrame();
    if (!ok) {
        // A write the file refused says why; the library's word on it (the suspension it
        // cannot take) does not.
        if (dest.failed)
            failFile(m_why.c_str());
        else
            failFile(*jerr.message ? jerr.message : errorText());
        return;
    }
    finishFile();
}
