// The TIFF reader: identity, header validation with its messages, the strip cache and the
// conversion of decoded rows into the request, mirroring included.
#include "ZuxTiffReader.h"

#include "ZuiMirror.h"
#include "ZuiOrient.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuxTiffTranslator.h"

#include <cerrno>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuxTiffReader, "ZuxTiffReader", ZuxImageReader);

namespace {

// Images larger than this many bytes per strip buffer are refused as invalid headers: a
// header alone must not make the reader allocate without bound.
const uint64_t maxStripBytes = uint64_t(1) << 30;
const uint32_t maxSide = 1u << 24;

// Orientation tag 1..8 to the code: bit 0 top-down, bit 1 mirrored, bit 2 transposed.
const int orientationCodes[9] = {-1, 1, 3, 2, 0, 5, 7, 4, 6};

} // namespace

ZuxTiffReader::ZuxTiffReader() {
    m_oOut = addImageOutput("_oOut");

    m_orient = new ZuiOrient;
    m_orient->setParent(this);
    m_orient->getSettings()->cacheMode()->set(0);
    m_orient->getIn()->connect(m_oOut);
    m_out->connect(m_orient->getOut());
}

ZuxTiffReader::~ZuxTiffReader() {
    forgetFile();
}

ZuiName ZuxTiffReader::identity() {
    readHeaderOnce();
    m_orient->getNTurn()->set((m_code & 4) ? 1 : 0);
    return fileIdentity();
}

void ZuxTiffReader::forgetFile() {
    if (m_tif) TIFFClose(m_tif);
    m_tif = nullptr;
    m_file.close();
    m_error = false;
    m_headerRead = false;
    m_stripIndex = -1;
    m_messages.clear();
    m_warned = false;
}

void ZuxTiffReader::reportWarning() {
    if (m_warned || m_messages.warnings == 0) return;
    m_warned = true;
    const char* name = m_imageName->asString().text();
    ZuiSys::error("%W%s: %s\n", name ? name : "", m_messages.warning.c_str());
}

void ZuxTiffReader::readHeaderOnce() {
    if (m_headerRead) return;
    const char* name = m_imageName->asString().text();
    const char* text = "";
    m_error = m_file.open(name, "r") != 0;
    if (m_error) {
        fail(nullptr);
        return;
    }
    // libtiff's messages come to m_messages; the reader reports in its own words.
    m_messages.clear();
    m_tif = ZuxTiffTranslator::open(name ? name : "", "rm", &m_file, &m_messages);
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, orientation = 0, planar = 0, fill = 0;
    uint16_t compression = 0, extraCount = 0;
    uint16_t* extra = nullptr;
    bool tiled = false;
    if (!m_tif) {
        m_error = true;
    } else {
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_IMAGEWIDTH, &width);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_IMAGELENGTH, &height);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_BITSPERSAMPLE, &bits);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        if (!TIFFGetFieldDefaulted(m_tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
            // A missing PhotometricInterpretation has no default: grey or RGB by the samples.
            photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        }
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_ORIENTATION, &orientation);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_PLANARCONFIG, &planar);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_FILLORDER, &fill);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_COMPRESSION, &compression);
        tiled = TIFFIsTiled(m_tif);
        if (tiled) {
            m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_TILELENGTH, &rowsPerStrip);
        } else {
            m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            if (rowsPerStrip == 0xFFFFFFFFu || rowsPerStrip > height) rowsPerStrip = height;
        }
    }
    if (m_tif) {
        if (rowsPerStrip == 0 || rowsPerStrip > height) text = "invalid tiling";
        if (bits % 8 != 0 || bits > 32 || bits == 0 || bits == 24) text = "unsupported bit depth";
        // Four-byte samples are read as IEEE floats, and float samples only at four bytes:
        // 32-bit integers or half floats read that way would be nonsense values.
        uint16_t sampleFormat = SAMPLEFORMAT_UINT;
        TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
        if (bits == 32 ? sampleFormat != SAMPLEFORMAT_IEEEFP
                       : (bits == 8 || bits == 16) && sampleFormat == SAMPLEFORMAT_IEEEFP)
            text = "unsupported sample format";
        if (!(photometric <= 2 || photometric == 5 || photometric == 6 || photometric == 8))
            text = "unkwown pixel format";
        static const int activeOf[5] = {0, 4, 5, 14, 15};
        if (samples >= 1 && samples <= 4) {
            m_mask = activeOf[samples];
            if (samples == 1) planar = PLANARCONFIG_CONTIG;
        } else {
            text = "unsupported number of channels";
        }
        if (orientation >= 1 && orientation <= 8)
            m_code = orientationCodes[orientation];
        else
            text = "unknown orientation";
        if (planar != PLANARCONFIG_CONTIG) text = "unsupported storage mode";
        if (tiled) text = "unsupported tiling";
        if (!*text && (width == 0 || height == 0 || width > maxSide || height > maxSide))
            text = "unsupported image size";
        if (!*text && !m_error) {
            const uint64_t row = uint64_t(TIFFScanlineSize64(m_tif));
            const uint64_t need = uint64_t(width) * samples * (bits / 8);
            if (row < need || row * rowsPerStrip > maxStripBytes)
                text = "unsupported image size";
            m_rowBytes = size_t(row);
        }
    }
    if (*text) m_error = true;
    if (m_error) {
        fail(*text ? text : "not a tiff file");
        return;
    }
    m_width = int(width);
    m_height = int(height);
    m_bytes = bits / 8;
    m_samples = samples;
    m_rowsPerStrip = int(rowsPerStrip);
    m_dod = ZuiIRect(0, 0, m_width, m_height);
    m_headerRead = true;
    m_stripIndex = -1;
    reportWarning();
}

void ZuxTiffReader::fail(const char* headerText) {
    const char* name = m_imageName->asString().text();
    ZuiSys::error("%E%s: %s%s\n", name ? name : "",
                  headerText ? "invalid header - " : std::strerror(errno),
                  headerText ? headerText : "");
    if (m_tif) TIFFClose(m_tif);
    m_tif = nullptr;
    m_file.close();
    m_imageName->setError(1);
    int bytes = 1;
    ZuiScript::getDefaultDimensions(m_width, m_height, bytes);
    m_bytes = 1;
    m_mask = 0;
    m_code = 0;
    m_dod = ZuiIRect(0, 0, 0, 0);
    m_error = true;
    m_headerRead = true;
}

// Decodes every row of a strip into the strip buffer; false when a row failed (the first
// such file row in badRow, libtiff's text about it in m_messages), the strip's other rows
// being decoded all the same. The whole strip is read in one call first: libtiff then reads
// an uncompressed strip straight into the buffer and decodes a compressed one in one pass. A
// strip that does not read whole is read again row by row, which finds the first bad row and
// keeps the good ones.
bool ZuxTiffReader::loadStrip(int strip, int& badRow) {
    m_stripIndex = strip;
    m_strip.resize(m_rowBytes * size_t(m_rowsPerStrip));
    const int first = strip * m_rowsPerStrip;
    const int last = std::min(m_height, first + m_rowsPerStrip);
    const tmsize_t whole = tmsize_t(m_rowBytes) * tmsize_t(last - first);
    m_messages.error.clear();
    bool ok = TIFFReadEncodedStrip(m_tif, uint32_t(strip), m_strip.data(), whole) == whole;
    if (!ok) {
        // The text kept is the whole read's: the codec's own fault, which the rows read again
        // after it would only answer with "previous error".
        ok = true;
        for (int f = first; f < last; f++)
            if (TIFFReadScanline(m_tif, &m_strip[size_t(f - first) * m_rowBytes], uint32_t(f), 0) <=
                0) {
                if (ok) badRow = f;
                ok = false;
            }
    }
    reportWarning();
    if (!ok) m_stripIndex = -1;
    return ok;
}

ZuiIBuf* ZuxTiffReader::serve() {
    ZuiIBuf* request = m_oOut->getIBuf();
    int mask = m_oOut->getMask();
    readHeader();
    if (!request || !request->colorPtr) mask = 0;
    const ZuiIRect roi = m_oOut->getRoi();
    if (m_error || mask == 0 || roi.x1 >= roi.x2 || request->rowCount <= 0) return request;

    // Rows and columns outside the image are the background; only the part inside is read.
    const ZuiStrip all = ZuiStrip::ofRequest(*request, roi.x1, roi.width(), m_bytes);
    const ZuiStrip in = all.sub(ZuiIRect(0, 0, m_width, m_height));
    all.fillOutside(in.rect, m_bPixel, mask);
    if (in.width() <= 0 || in.height() <= 0) return request;

    const bool topDown = m_code & 1, mirrored = m_code & 2;
    const int n = in.width();
    const int column = mirrored ? m_width - in.rect.x2 : in.rect.x1;
    const size_t pixelBytes = size_t(m_samples) * size_t(m_bytes);
    int badRow = -1;
    for (int y = in.rect.y1; y < in.rect.y2 && badRow < 0; y++) {
        const int f = topDown ? m_height - 1 - y : y;
        const int strip = f / m_rowsPerStrip;
        if (strip != m_stripIndex && !loadStrip(strip, badRow)) break;
        ZuiIBuf src;
        src.colorPtr = &m_strip[size_t(f % m_rowsPerStrip) * m_rowBytes + size_t(column) * pixelBytes];
        src.rowCount = 1;
        ZuiIBuf dst;
        dst.colorPtr = in.colorRow(y);
        dst.rowCount = 1;
        switch (m_samples) {
        case 1: dst.fromL(&src, n, m_bytes, -1); break;
        case 2: dst.fromLA(&src, n, m_bytes, -1); break;
        case 3: dst.fromRGB(&src, n, m_bytes, -1); break;
        default: dst.fromRGBA(&src, n, m_bytes, -1); break;
        }
    }
    if (badRow >= 0) {
        m_error = true;
        m_imageName->setError(1);
        const char* name = m_imageName->asString().text();
        ZuiSys::error("%E%s: error reading line %d%s%s\n", name ? name : "", badRow,
                      m_messages.error.empty() ? "" : ": ", m_messages.error.c_str());
        return request;
    }
    if (mirrored) {
        const bool ok = in.withView([](auto v) { zuiReverseColumns(v); });
        (void)ok;
    }
    return request;
}
