// The TIFF writer: plugs, the header and its tags, packing strips in place and the
// 16-row ring that hands libtiff the rows of each strip in file order.
#include "ZuxTiffWriter.h"

#include "ZuiGlobals.h"
#include "ZuiSys.h"
#include "ZuxTiffTranslator.h"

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
    m_nextSlot = 0;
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
    TIFFSetField(m_tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(m_tif, TIFFTAG_ROWSPERSTRIP, uint32_t(ringSize));
    TIFFSetField(m_tif, TIFFTAG_SAMPLEFORMAT,
                 m_bytes == 4 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    if (alpha) {
        const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(m_tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
    }
    m_nextSlot = 0;
    m_occupied = 0;
}

void ZuxTiffWriter::releaseStrips() {
    std::vector<unsigned char>().swap(m_strip);
}

void ZuxTiffWriter::stripMemory(void*& colour, float*&, int&, int&, int, int n) {
    m_strip.resize(size_t(n) * size_t(m_width) * 4 * size_t(m_bytes));
    colour = m_strip.data();
}

bool ZuxTiffWriter::writeRow(int f, const unsigned char* row) {
    m_nextSlot = f + 1 >= m_height ? 0 : (f + 1) & (ringSize - 1);
    if (TIFFWriteScanline(m_tif, const_cast<unsigned char*>(row), uint32_t(f), 0) < 0) return false;
    return true;
}

void ZuxTiffWriter::writeStrip(ZuiIBuf& strip) {
    if (!m_tif) return;
    const int w = m_width;
    strip.expand(w, m_bytes, m_secOut->getBPixel(), m_secOut->getActive(), m_wanted);

    // Pack in place: each packed row starts where its four-channel row started; libtiff
    // takes samples in the host's order and swaps them itself for the other byte order.
    ZuiIBuf packed = strip;
    packed.colorSkip = (4 - m_samples) * w;
    switch (m_samples) {
    case 1: strip.toL(&packed, w, m_bytes, -1); break;
    case 2: strip.toLA(&packed, w, m_bytes, -1); break;
    case 3: strip.toRGB(&packed, w, m_bytes, -1); break;
    default: strip.toRGBA(&packed, w, m_bytes, -1); break;
    }
    const size_t rowStep = size_t(4) * size_t(w) * size_t(m_bytes);
    const size_t rowBytes = size_t(w) * size_t(m_samples) * size_t(m_bytes);
    m_ring.resize(rowBytes * ringSize);

    int f = -1;
    bool ok = true;
    const unsigned char* base = static_cast<const unsigned char*>(strip.colorPtr);
    for (int i = 0; i < strip.rowCount && ok; i++) {
        const int y = strip.firstRow + i;
        f = m_topDown ? m_height - 1 - y : y;
        const int slot = f & (ringSize - 1);
        const unsigned char* row = base + size_t(i) * rowStep;
        if (slot != m_nextSlot) {
            std::memcpy(&m_ring[size_t(slot) * rowBytes], row, rowBytes);
            m_occupied |= 1u << slot;
            continue;
        }
        ok = writeRow(f, row);
        while (ok && (m_occupied & (1u << m_nextSlot))) {
            const int s = m_nextSlot;
            m_occupied &= ~(1u << s);
            f++;
            ok = writeRow(f, &m_ring[size_t(s) * rowBytes]);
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
