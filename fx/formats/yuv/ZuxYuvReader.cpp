// The YUV reader: identity, the frame found by the file's size, and the rows of a strip.
#include "ZuxYuvReader.h"

#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuxRawRows.h"
#include "FLyuvcodec.h"
#include "ZuxYuvTranslator.h"

#include <cerrno>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuxYuvReader, "ZuxYuvReader", ZuxImageReader);

namespace {

const char* textOf(const ZuiName& n) {
    return n.text() ? n.text() : "";
}

// The system's text of the last failure; a read that merely came up short has none.
const char* failureText() {
    return errno ? std::strerror(errno) : "unexpected end of file";
}

} // namespace

ZuxYuvReader::ZuxYuvReader() {
    setRowOrder(TopRowFirst);
    m_yuvDecode = addPlug(ZuiName("yuvDecode"), ZuiPlug::IntType, ZuiPlug::Input);
    m_yuvDecode->set(1);
    m_out->cacheId()->addDependency(m_yuvDecode);
}

ZuxYuvReader::~ZuxYuvReader() = default;

void ZuxYuvReader::forgetFile() {
    m_file.close();
    m_failed = m_headerRead = false;
    m_verbatim = m_yuvDecode->asInt() == 0;
}

ZuiName ZuxYuvReader::identity() {
    const ZuiName name = m_imageName->asString();
    // Named by the file, whether it is read verbatim and the file's date: a rewritten file is
    // another image.
    return makeIdentity("%s(\"%s\",%d/*%d*/)", thisClassName().text(), textOf(name),
                        m_verbatim ? 1 : 0, int(ZuiSys::fileDate(name.text())));
}

ZuiIBuf* ZuxYuvReader::serve() {
    readHeader();
    if (!m_failed) readBuffer();
    return m_out->getIBuf();
}

void ZuxYuvReader::readHeaderOnce() {
    if (m_headerRead) return;
    m_headerRead = true;
    const ZuxYuvTranslator::Frame* frame = nullptr;
    const char* reason = nullptr;
    const ZuiName name = m_imageName->asString();
    if (!m_failed) {
        errno = 0;
        if (m_file.open(name.text(), "r") != 0) {
            // A name the file layer refuses before trying (empty, too long) sets no errno.
            reason = std::strerror(errno ? errno : ENOENT);
        } else {
            errno = 0;
            const uint64_t size = zuxFileLength(m_file);
            frame = ZuxYuvTranslator::frameOfSize(size);
            // An empty file, a directory or a stream of unknown length is no frame either.
            if (!frame) reason = size == 0 && errno ? failureText() : "not a valid YUV file";
        }
    }
    if (frame) {
        m_failed = false;
        m_width = frame->width;
        m_height = frame->height;
        m_bytes = frame->bytes;
        m_layout = frame->layout;
        m_lineBytes = frame->lineBytes;
        m_mask = 14;
        m_dod = ZuiIRect(0, 0, m_width, m_height);
        return;
    }
    if (reason) ZuiSys::error("%E%s: %s\n", textOf(name), reason);
    m_failed = true;
    m_file.close();
    m_imageName->setError(1);
    ZuiScript::getDefaultDimensions(m_width, m_height, m_bytes);
    m_bytes = 1;
    m_mask = 0;
    m_dod = ZuiIRect(0, 0, 0, 0);
}

void ZuxYuvReader::failRead() {
    ZuiSys::error("%E%s: %s\n", textOf(m_imageName->asString()), failureText());
    m_imageName->setError(1);
}

template <class T> bool ZuxYuvReader::readRow(int line, int x1, int x2, T* row) {
    const size_t decoded = size_t(m_width) * 4 * sizeof(T);
    uint8_t* raw = m_scratch.data() + decoded;
    errno = 0;
    const long at = long(line) * long(m_lineBytes);
    if (m_file.seek(at, SEEK_SET) != 0 ||
        m_file.read(raw, size_t(m_lineBytes)) != size_t(m_lineBytes)) {
        failRead();
        return false;
    }
    const bool whole = x1 == 0 && x2 == m_width;
    T* out = whole ? row : reinterpret_cast<T*>(m_scratch.data());
    if constexpr (sizeof(T) == 1) {
        FLyuvcodec::decode(raw, m_width, m_verbatim, out);
    } else {
        FLyuvcodec::unpack10(raw, m_layout, m_width, m_samples.data());
        FLyuvcodec::decode(m_samples.data(), m_width, m_verbatim, out);
    }
    if (!whole) {
        // Red, green and blue of the span: alpha is never written.
        const T* from = out + size_t(x1) * 4;
        for (int i = 0; i < x2 - x1; i++, from += 4, row += 4)
            row[1] = from[1], row[2] = from[2], row[3] = from[3];
    }
    return true;
}

void ZuxYuvReader::readBuffer() {
    // The request in the file's line order: row y is line y.
    ZuiIBuf* buf = rowRequest();
    const int wanted = m_out->getMask() & 14;
    const ZuiIRect roi = m_out->getRoi();
    if (!buf || !buf->colorPtr || wanted == 0 || roi.isEmpty() || buf->rowCount <= 0) return;
    const size_t need = size_t(m_width) * 4 * size_t(m_bytes) + size_t(m_lineBytes);
    if (m_scratch.size() < need) m_scratch.resize(need);
    if (m_bytes == 2 && m_samples.size() < size_t(m_width) * 2)
        m_samples.resize(size_t(m_width) * 2);
    // 8-bit frames decode into 8-bit channels, 10-bit ones into 16-bit channels.
    const auto readRows = [&](auto tag) {
        typedef decltype(tag) T;
        // The domain is the whole frame, the same in either row order.
        zuxServeRows<T>(
            *buf, roi.x1, roi.width(), m_dod, m_bPixel, wanted,
            [this](int line, int x1, int x2, T* row) { return readRow(line, x1, x2, row); },
            true);
    };
    if (m_bytes == 2)
        readRows(uint16_t());
    else
        readRows(uint8_t());
}
