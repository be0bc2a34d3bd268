// The TIFF writer: plugs, the header and its tags, and the 16-row ring that rows are packed
// into in file order, handed to libtiff a whole file strip at a time.
#include "ZuxTiffWriter.h"

#include "ZuiGlobals.h"
#include "ZuiSys.h"
#include "ZuxTiffTranslator.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuxTiffWriter, "ZuxTiffWriter", ZuxImageWriter);

namespace {

const int ringSize = 16;

// The setting that chooses top-down files for new writers (1 unless a script says 0).
int tiffTopDownSetting() {
    static const ZuiName key("script.tiffTopDown");
    ZuiPlug* p = ZuiGlobals::ref(key, ZuiPlug::IntType, 0);
    if (!p) p = ZuiGlobals::def(key, 1);
    return p ? p->asInt() : 1;
}

} // namespace

ZuxTiffWriter::ZuxTiffWriter() {
    m_codec = addPlug(ZuiName("codec"), ZuiPlug::StringType, ZuiPlug::Input);
    m_codec->set(ZuiName(ZuxTiffTranslator::codecs[0].name));
    m_orientation = addPlug(ZuiName("orientation"), ZuiPlug::StringType, ZuiPlug::Input, 1);
    m_orientation->set(tiffTopDownSetting() ? ZuxTiffTranslator::topDown()
                                            : ZuxTiffTranslator::bottomUp());
    m_forceTopDown = addPlug(ZuiName("forceTopDown"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_forceTopDown->addDependency(m_orientation);
    m_byteOrder = addPlug(ZuiName("byteOrder"), ZuiPlug::StringType, ZuiPlug::Input);
    m_byteOrder->set(getenv("ZU_LITTLEENDIAN_TIFF") ? ZuxTiffTranslator::littleEndian()
                     : getenv("ZU_BIGENDIAN_TIFF")  ? ZuxTiffTranslator::bigEndian()
                                                    : ZuxTiffTranslator::native());
    m_pixelFormat->setFlag(ZuiPlug::Hidden, 0);
    m_pixelFormat->set("as-is");
}

ZuxTiffWriter::~ZuxTiffWriter() {
    dropFile();
}

int ZuxTiffWriter::eval(ZuiPlug* p) {
    if (p == m_forceTopDown) {
        const char* o = m_orientation->asString().text();
        p->set(o && ZuiSys::strcasecmp(o, ZuxTiffTranslator::bottomUp().text()) == 0 ? 0 : 1);
    }
    return ZuxImageWriter::eval(p);
}

void ZuxTiffWriter::closeFrame() {
    // libtiff's messages about the handle go to m_messages (per-handle handlers).
    if (m_tif) TIFFClose(m_tif);
    m_tif = nullptr;
}

void ZuxTiffWriter::newIdentity() {
    m_occupied = 0;
}

void ZuxTiffWriter::cleanup() {
    dropFile();
    m_imageName->setError(0);
    m_failed = false;
    newIdentity();
}

void ZuxTiffWriter::startFile() {
    m_width = m_secOut->getWidth();
    m_height = m_secOut->getHeight();
    m_bytes = m_secOut->getBytes();
    m_topDown = m_forceTopDown->asInt() != 0;
    if (m_bytes != 1 && m_bytes != 2 && m_bytes != 4) {
        failFile("unsupported channel depth");
        return;
    }
    if (!openFile("w+")) return;
    // Little-endian for "Little Endian" and "Native" (the host's order); the environment
    // overrides the plug, the big-endian variable last.
    const ZuiName order = m_byteOrder->asString();
    bool little = order == ZuxTiffTranslator::littleEndian() || order == ZuxTiffTranslator::native();
    if (getenv("ZU_LITTLEENDIAN_TIFF")) little = true;
    if (getenv("ZU_BIGENDIAN_TIFF")) little = false;
    m_tif = ZuxTiffTranslator::open(fileName(), little ? "wml" : "wmb", &m_file, &m_messages);
    if (!m_tif) {
        failFile(std::strerror(errno ? errno : EINVAL));
        return;
    }

    // The channels: the pixel format's, or the image's as they come.
    int set = getInternalPixelFormat();
    if (set < 0 || !(set & 15)) set = m_secOut->getActive();
    const bool alpha = set & 1;
    if ((set & 14) == 4) {
        m_samples = alpha ? 2 : 1;
        m_wanted = alpha ? 5 : 4;
    } else if ((set & 14) == 14 || !alpha) {
        // Colour sets other than grey or full RGB are written as RGB.
        m_samples = alpha ? 4 : 3;
        m_wanted = alpha ? 15 : 14;
    } else {
        m_samples = 4;
        m_wanted = 15;
    }

    TIFFSetField(m_tif, TIFFTAG_IMAGEWIDTH, uint32_t(m_width));
    TIFFSetField(m_tif, TIFFTAG_IMAGELENGTH, uint32_t(m_height));
    TIFFSetField(m_tif, TIFFTAG_XRESOLUTION, 0.0);
    TIFFSetField(m_tif, TIFFTAG_YRESOLUTION, 0.0);
    TIFFSetField(m_tif, TIFFTAG_ORIENTATION,
                 m_topDown ? ORIENTATION_TOPLEFT : ORIENTATION_BOTLEFT);
    TIFFSetField(m_tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(m_samples));
    TIFFSetField(m_tif, TIFFTAG_PHOTOMETRIC,
                 m_samples > 2 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(m_tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * m_bytes));

    const char* codec = m_codec->asString().text();
    uint16_t compression = COMPRESSION_LZW;
    bool known = false;
    for (const ZuxTiffTranslator::Codec& c : ZuxTiffTranslator::codecs)
        if (codec && std::strcmp(codec, c.name) == 0) {
            compression = c.compression;
            known = true;
        }
    if (!known) ZuiSys::error("%Wunknown codec %s - using default\n", codec ? codec : "");
    if (!TIFFSetField(m_tif, TIFFTAG_COMPRESSION, compression))
        ZuiSys::error("%Wunable to initialize codec %s\n", codec ? codec : "");
    // The predictor belongs to LZW; libtiff refuses the tag with the other codecs.
    uint16_t used = COMPRESSION_NONE;
    TIFFGetField(m_tif, TIFFTAG_COMPRESSION, &used);
    if (used == COMPRESSION_LZW)
        TIFFSetField(m_tif, TIFFTAG_PREDICTOR,
                     m_bytes <= 2 ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
    // Uncompressed strips are written as they are packed, so they are packed in the file's
    // byte order; a codec takes them in the host's order and libtiff swaps them itself.
    const bool hostLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    m_raw = used == COMPRESSION_NONE;
    m_packOrder = m_raw && little != hostLittle ? 0 : -1;
    TIFFSetField(m_tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(m_tif, TIFFTAG_ROWSPERSTRIP, uint32_t(ringSize));
    TIFFSetField(m_tif, TIFFTAG_SAMPLEFORMAT,
                 m_bytes == 4 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    if (alpha) {
        const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(m_tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
    }
    m_occupied = 0;
}

void ZuxTiffWriter::releaseStrips() {
    std::vector<unsigned char>().swap(m_strip);
}

void ZuxTiffWriter::stripMemory(void*& colour, float*&, int&, int&, int, int n) {
    m_strip.resize(size_t(n) * size_t(m_width) * 4 * size_t(m_bytes));
    colour = m_strip.data();
}

// Writes the file strip whose rows are all in the ring: uncompressed in one raw write of the
// ring (the rows are already in the file's byte order), else row by row through the codec.
// False when a write failed, with the file row it failed at in `row`.
bool ZuxTiffWriter::writeFileStrip(int first, int rows, int& row) {
    const size_t rowBytes = size_t(m_width) * size_t(m_samples) * size_t(m_bytes);
    row = first;
    if (m_raw) {
        const tmsize_t n = tmsize_t(rowBytes) * rows;
        return TIFFWriteRawStrip(m_tif, uint32_t(first / ringSize), m_ring.data(), n) == n;
    }
    for (int i = 0; i < rows; i++, row++)
        if (TIFFWriteScanline(m_tif, &m_ring[size_t(i) * rowBytes], uint32_t(row), 0) < 0)
            return false;
    return true;
}

void ZuxTiffWriter::writeStrip(ZuiIBuf& strip) {
    if (!m_tif) return;
    const int w = m_width;
    strip.expand(w, m_bytes, m_secOut->getBPixel(), m_secOut->getActive(), m_wanted);

    // Each row is packed straight into its slot of the ring, in the file's row order: the
    // ring holds one file strip, which goes out once its last row is in. Rows come bottom
    // first, so a top-down file's strips fill from their last row up.
    const size_t rowStep = (size_t(4) * size_t(w) + size_t(strip.colorSkip)) * size_t(m_bytes);
    const size_t rowBytes = size_t(w) * size_t(m_samples) * size_t(m_bytes);
    m_ring.resize(rowBytes * ringSize);

    int f = -1;
    bool ok = true;
    const unsigned char* base = static_cast<const unsigned char*>(strip.colorPtr);
    for (int i = 0; i < strip.rowCount && ok; i++) {
        const int y = strip.firstRow + i;
        f = m_topDown ? m_height - 1 - y : y;
        const int slot = f & (ringSize - 1);
        ZuiIBuf row;
        row.colorPtr = const_cast<unsigned char*>(base + size_t(i) * rowStep);
        row.rowCount = 1;
        ZuiIBuf packed;
        packed.colorPtr = &m_ring[size_t(slot) * rowBytes];
        packed.rowCount = 1;
        switch (m_samples) {
        case 1: row.toL(&packed, w, m_bytes, m_packOrder); break;
        case 2: row.toLA(&packed, w, m_bytes, m_packOrder); break;
        case 3: row.toRGB(&packed, w, m_bytes, m_packOrder); break;
        default: row.toRGBA(&packed, w, m_bytes, m_packOrder); break;
        }
        m_occupied |= 1u << slot;
        const int first = f - slot;
        const int rows = std::min(ringSize, m_height - first);
        if (m_occupied == (1u << rows) - 1) {
            m_occupied = 0;
            ok = writeFileStrip(first, rows, f);
        }
    }
    if (!ok) {
        ZuiSys::error("%E%s: error writing line %d: %s\n", fileName(), f, errorText());
        failFile(nullptr);
        return;
    }
    if (strip.firstRow + strip.rowCount >= m_height) {
        // Closing writes the rest of the file; a failure there is a failed frame too.
        const bool flushed = TIFFFlush(m_tif) == 1;
        TIFF* tif = m_tif;
        m_tif = nullptr;
        TIFFClose(tif);
        if (!flushed) {
            failFile(errorText());
            return;
        }
        if (commitFile()) cleanup();
    }
}
