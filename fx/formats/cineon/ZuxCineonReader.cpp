// The Cineon reader node (ZuxCineonReader.h).
#include "ZuxCineonReader.h"

#include "ZuiPixels.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuxCineonTranslator.h"
#include "ZuxRawRows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// Reads a Cineon file's header once per identity and then serves its pixels row by row from the
// same open file. identity triggers the header read, which settles size, channels, row order and
// quarter turn; serve then has readRow fetch, unpack and, where needed, mirror each row. The
// outcome is kept in m_header, m_error and m_readFailed, which later calls consult, until
// forgetFile resets the state for another file.
ZUI_DEFINE_NODE_CLASS(ZuxCineonReader, "ZuxCineonReader", ZuxImageReader);

ZuxCineonReader::ZuxCineonReader() {
    m_header.clear();
    m_oOut = new ZuiIPlug(ZuiName("_oOut"), ZuiPlug::Output);
    addPlug(m_oOut, 1);
    m_flavor = addPlug(ZuiName("flavor"), ZuiPlug::StringType, ZuiPlug::Input);
    m_flavor->set(ZuxCineonTranslator::types[0]);
    m_orient = turnStoredImage(m_oOut);
    m_oOut->bPixel()->set(static_cast<void*>(&m_bPixel));
    m_oOut->timeRange()->set(static_cast<void*>(&m_timeRange));
    // Both inputs decide what is read: the name picks the file, the flavor its packing. The plugs
    // listed next follow the cacheId because their values come from the header read for it.
    m_oOut->cacheId()->addDependencies({m_imageName, m_flavor});
    m_oOut->cacheId()->addDependents({m_oOut->width(), m_oOut->height(), m_oOut->bytes(),
                                      m_oOut->active(), m_oOut->dod(), m_oOut->bData()});
    m_oOut->oBuf()->addDependency(m_oOut->iBuf());
    m_imageOut = m_oOut;
    m_bytes = 2; // 16-bit channels, whatever the packing
}

ZuxCineonReader::~ZuxCineonReader() = default;

void ZuxCineonReader::readHeaderOnce() {
    if (m_headerRead) return;
    const char* file = m_imageName->asString().text();
    if (!m_error && m_file.open(file, "r") != 0) {
        ZuiSys::error("%E%s: %s\n", file, std::strerror(errno));
        m_error = 1;
    }
    const char* reason = nullptr;
    if (!m_error) {
        if (m_file.seek(0, SEEK_SET) != 0 || m_file.read(&m_header, sizeof m_header) != sizeof m_header) {
            reason = "file too short";
        } else {
            // The fields must be in host order before any is used, the channel count just below
            // included.
            m_header.swap();
            const int channels = m_header.channels;
            // check also overwrites the header's packing with the flavor's when they differ, so
            // the size test below and readRow both work with the flavor's packing.
            reason = m_header.check(
                file, ZuxCineonTranslator::getPacking(m_flavor->asString(), channels));
            if (!reason) {
                // Compared without adding: a hostile size saturates near 2^64.
                const uint64_t length = zuxFileLength(m_file);
                const uint64_t bytes = ZuxCineonHeader::imageDataBytes(
                    m_header.channel[0].pixelsPerLine, m_header.channel[0].linesPerImage,
                    channels, m_header.packing);
                // The first test keeps the subtraction from wrapping below zero. With length 1000
                // and 900 bytes of pixels, an offset of 100 still fits and 101 is refused.
                if (bytes > length || m_header.imageOffset > length - bytes)
                    reason = "file too short";
            }
        }
        if (reason) {
            m_error = 1;
        } else {
            // The casts cannot overflow: check has refused zero sizes and sizes above INT_MAX.
            m_width = int(m_header.channel[0].pixelsPerLine);
            m_height = int(m_header.channel[0].linesPerImage);
            m_mask = m_header.channels == 1 ? ZuiIBuf::Green
                     : m_header.channels == 3 ? ZuiIBuf::RGB
                                              : ZuiIBuf::RGBA;
            m_dod = ZuiIRect(0, 0, m_width, m_height);
            // Lines stored as columns are read as stored and turned by the inner node, with
            // the order of the lines inverted so that every such code arrives the same way.
            if (m_header.orientation >= 4 && m_header.orientation <= 7) m_header.orientation ^= 1;
            // Bit 0 clear: the file's first line is the image's top row.
            setRowOrder((m_header.orientation & 1) ? BottomRowFirst : TopRowFirst);
        }
    }
    if (m_error) {
        if (reason) ZuiSys::error("%E%s: invalid header - %s\n", file, reason);
        m_imageName->setError(1);
        // A cleared header has orientation 0, so identity asks for no quarter turn after a
        // failure.
        m_header.clear();
        int bytes;
        ZuiScript::getDefaultDimensions(m_width, m_height, bytes);
        m_mask = 0;
        m_dod = ZuiIRect(0, 0, 0, 0);
    }
    m_headerRead = 1;
}

bool ZuxCineonReader::readRow(int line, int x1, int x2, uint16_t* dst) {
    const int o = m_header.orientation, n = x2 - x1, channels = m_header.channels;
    // Lines stored right to left are addressed from the other end: with width 100, columns 10 to
    // 30 are stored from 100 - 30 = 70 on, and the swap at the end restores their order.
    const uint64_t column = (o & 2) ? uint64_t(m_width - x2) : uint64_t(x1);
    const ZuxCineonHeader::Span span = ZuxCineonHeader::rowSpan(
        m_header.packing, channels, uint64_t(m_width), uint64_t(line), column, uint64_t(n));
    if (m_file.seek(long(m_header.imageOffset + span.offset), SEEK_SET) != 0 ||
        m_file.read(dst, span.bytes) != span.bytes)
        return false;
    ZuxCineonHeader::unpackInPlace(dst, m_header.packing, channels, span.first, n);
    // The channels the file lacks held packed bytes: they get the background.
    uint16_t bg[4];
    for (int c = 0; c < 4; c++) bg[c] = ZuiChannel<uint16_t>::fromUnit(m_bPixel.channel(c));
    // A three-channel file lacks only alpha; a one-channel file lacks everything but green.
    const int missing = ~m_mask & 15;
    if (missing)
        for (int j = 0; j < n; j++)
            for (int c = 0; c < 4; c++)
                if (missing & (1 << c)) dst[4 * j + c] = bg[c];
    // Whole pixels of four values trade places, the first with the last; with an odd n the middle
    // one stays.
    if (o & 2)
        for (int j = 0; j < n / 2; j++)
            std::swap_ranges(dst + 4 * j, dst + 4 * j + 4, dst + 4 * (n - 1 - j));
    return true;
}

ZuiIBuf* ZuxCineonReader::serve() {
    const int wanted = m_oOut->getMask() & 15;
    readHeader();
    // The request in the file's line order: row y is line y.
    ZuiIBuf* buf = rowRequest();
    const ZuiIRect roi = m_oOut->getRoi();
    if (m_error || !buf || !buf->colorPtr || wanted == 0 || roi.x1 >= roi.x2) return buf;
    // After one short read the file is not tried again: later strips are plain background, and the
    // error is not repeated.
    if (m_readFailed) {
        ZuiStrip::ofRequest(*buf, roi.x1, roi.width(), 2).fill(m_bPixel, wanted);
        return buf;
    }
    // The domain is the whole frame, the same in either row order.
    const bool ok = zuxServeRows(*buf, roi.x1, roi.width(), m_dod, m_bPixel, wanted,
                                 [this](int line, int x1, int x2, uint16_t* row) {
                                     return readRow(line, x1, x2, row);
                                 }, topRowFirst());
    if (!ok) {
        ZuiSys::error("%E%s: unexpected end of file\n", m_imageName->asString().text());
        m_readFailed = 1;
        m_imageName->setError(1);
    }
    return buf;
}

// m_error has to be cleared along with m_headerRead, since readHeaderOnce skips opening the file
// while an error stands.
void ZuxCineonReader::forgetFile() {
    m_file.close();
    setRowOrder(BottomRowFirst);
    m_error = 0;
    m_headerRead = 0;
    m_readFailed = 0;
}

ZuiName ZuxCineonReader::identity() {
    readHeaderOnce();
    // Needs the header read just above. Codes 4 to 7 keep bit 2 when their lowest bit is flipped,
    // so the test holds after that rewrite.
    setQuarterTurns((m_header.orientation & 4) ? -1 : 0);
    // A reader has no script function: named by its file and date, and the flavor read.
    return fileIdentity(ZuiName::sprintf(",%s,", m_flavor->asString().text()).text(), "(null)");
}

int ZuxCineonReader::eval(ZuiPlug* p) {
    if (p == m_oOut->bData()) {
        readHeader();
        // The attachment is given the film header inside m_header, so a failed read hands on the
        // cleared bytes.
        m_bData.set(ZuiName(ZuxCineonTranslator::filmInfoNm), ZuiPlug::PointerType, m_header.filmHeader,
                    ZuxCineonHeader::filmHeaderSize);
        p->set(static_cast<void*>(&m_bData));
    }
    return ZuxImageReader::eval(p);
}
