// The Cineon writer: plugs and inner Bytes node, identity, the header, packing strips in
// place, and the final top-down copy out of the scratch file.
#include "ZuxCineonWriter.h"

#include "ZuiBData.h"
#include "ZuiBytes.h"
#include "ZuiCrop.h"
#include "ZuiGlobals.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuxCineonHeader.h"
#include "ZuxCineonTranslator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

ZUI_DEFINE_NODE_CLASS(ZuxCineonWriter, "ZuxCineonWriter", ZuxImageWriter);

namespace {

// The setting that chooses top-down files for new writers (1 unless a script says 0).
int cineonTopDownSetting() {
    static const ZuiName key("script.cineonTopDown");
    ZuiPlug* p = ZuiGlobals::ref(key, ZuiPlug::IntType, 0);
    if (!p) p = ZuiGlobals::def(key, 1);
    return p ? p->asInt() : 1;
}

inline void putBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// At most size - 1 characters of text into a zeroed field, so that it ends with a NUL.
void copyText(char* field, size_t size, const char* text) {
    std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}

} // namespace

ZuxCineonWriter::ZuxCineonWriter() {
    m_orientation = addPlug(ZuiName("orientation"), ZuiPlug::StringType, ZuiPlug::Input);
    m_orientation->set(ZuiName(ZuxCineonTranslator::orientations[cineonTopDownSetting() ? 1 : 0]));
    m_forceTopDown = addPlug(ZuiName("forceTopDown"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_forceTopDown->addDependency(m_orientation);
    m_flavor = addPlug(ZuiName("flavor"), ZuiPlug::StringType, ZuiPlug::Input);
    m_flavor->set(ZuiName(ZuxCineonTranslator::types[0]));
    m_pixelFormat->setFlag(ZuiPlug::Hidden, 0);
    m_pixelFormat->set("rgb");

    // Every pixel arrives with 2-byte channels.
    m_bytesNode = addBytesNode();
    m_bytesNode->getOutBytes()->set(2);

    m_secOut->cacheId()->addDependencies({m_flavor, m_forceTopDown, m_internalPixelFormat});
}

ZuxCineonWriter::~ZuxCineonWriter() { dropFile(); }

ZuiName ZuxCineonWriter::identity() {
    const char* flavor = m_flavor->asString().text();
    // A writer has no script function: named by its input and file, the flavor, the row
    // order and the pixel format as used.
    return fileIdentity(ZuiName::sprintf(",%s,%i,%i", flavor ? flavor : "",
                                         m_forceTopDown->asInt(), getInternalPixelFormat())
                            .text());
}

int ZuxCineonWriter::eval(ZuiPlug* p) {
    if (p == m_forceTopDown) {
        const char* o = m_orientation->asString().text();
        p->set(o && ZuiSys::strcasecmp(o, ZuxCineonTranslator::orientations[0]) == 0 ? 0 : 1);
    }
    return ZuxImageWriter::eval(p);
}

int ZuxCineonWriter::channelsFor(int mask) {
    switch (mask & 15) {
    case 1:
    case 5:
    case 15: return 4;
    case 4: return 1;
    default: return 3;
    }
}

void ZuxCineonWriter::buildHeader(ZuxCineonHeader& h, int width, int height, int channels,
                                  int packing, bool topDown, const char* fileName, long when,
                                  const void* filmHeader) {
    h.clear();
    h.magic = ZuxCineonHeader::magicNumber;
    h.imageOffset = ZuxCineonHeader::size;
    h.genericLength = 1024;
    h.industryLength = 1024;
    h.userLength = 0;
    h.fileSize = uint32_t(ZuxCineonHeader::size +
                          ZuxCineonHeader::imageDataBytes(uint64_t(width), uint64_t(height),
                                                          channels, packing));
    std::memcpy(h.version, "V4.5", 4);
    if (fileName) copyText(h.fileName, sizeof h.fileName, fileName);
    const time_t t = time_t(when);
    struct tm lt;
    std::memset(&lt, 0, sizeof lt);
    localtime_r(&t, &lt);
    // Formatted in room enough for any values, then kept to the field with its NUL.
    char text[64];
    std::snprintf(text, sizeof text, "%i:%i:%i", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    copyText(h.creationDate, sizeof h.creationDate, text);
    std::snprintf(text, sizeof text, "%i:%i:%i", lt.tm_hour, lt.tm_min, lt.tm_sec);
    copyText(h.creationTime, sizeof h.creationTime, text);
    h.orientation = topDown ? 0 : 1;
    h.channels = uint8_t(channels);
    for (int i = 0; i < 4; i++) {
        ZuxCineonChannel& c = h.channel[i];
        c.designator[1] = uint8_t(i + 1);
        c.bitsPerPixel = 10;
        c.pixelsPerLine = uint32_t(width);
        c.linesPerImage = uint32_t(height);
        c.maxData = 1023.0f;
        c.maxQuantity = 2.0f;
    }
    h.whitePoint[0] = 0.31f;
    h.whitePoint[1] = 0.316f;
    h.redPrimary[0] = 0.67f;
    h.redPrimary[1] = 0.336f;
    h.greenPrimary[0] = 0.21f;
    h.greenPrimary[1] = 0.71f;
    h.bluePrimary[0] = 0.14f;
    h.bluePrimary[1] = 0.08f;
    h.packing = uint8_t(packing);
    std::memcpy(h.originFileName, h.fileName, sizeof h.fileName);
    std::memcpy(h.originDate, h.creationDate, sizeof h.creationDate);
    std::memcpy(h.originTime, h.creationTime, sizeof h.creationTime);
    std::strcpy(h.inputDevice, "Velar Works");
    h.xDevicePitch = 166.67f;
    h.yDevicePitch = 166.94f;
    h.imageGamma = 1.0f;
    if (filmHeader) std::memcpy(h.filmHeader, filmHeader, ZuxCineonHeader::filmHeaderSize);
}

void ZuxCineonWriter::closeFrame() {
    if (m_tempFd >= 0) ::close(m_tempFd);
    m_tempFd = -1;
    std::vector<unsigned char>().swap(m_strip);
}

void ZuxCineonWriter::startFile() {
    m_word = 0;
    m_samples = 0;
    m_topDown = m_forceTopDown->asInt() != 0;
    m_width = m_secOut->getWidth();
    m_height = m_secOut->getHeight();
    int set = getInternalPixelFormat();
    if (set < 0 || !(set & 15)) set = m_secOut->getActive();
    m_channels = channelsFor(set);
    m_packing = ZuxCineonTranslator::getPacking(m_flavor->asString(), m_channels);
    if (m_width <= 0 || m_height <= 0) {
        failFile("nothing to write: the image is empty");
        return;
    }
    if (ZuxCineonHeader::imageDataBytes(uint64_t(m_width), uint64_t(m_height), m_channels,
                                        m_packing) > 0xFFFFFFFFull - ZuxCineonHeader::size) {
        failFile("image too large for a Cineon file");
        return;
    }
    if (m_topDown) {
        m_tempFd = ZuiSys::tmpfile(nullptr, "cwp");
        if (m_tempFd < 0) {
            failFile(errorText());
            return;
        }
    }
    if (!openFile("w")) return;
    m_file.setvbuf(nullptr, 0);

    const ZuiBData* data = m_secIn->getBData();
    size_t filmSize = 0;
    const void* film =
        data ? data->get(ZuiName(ZuxCineonTranslator::filmInfoNm), &filmSize) : nullptr;
    if (filmSize != ZuxCineonHeader::filmHeaderSize) film = nullptr;
    ZuxCineonHeader h;
    buildHeader(h, m_width, m_height, m_channels, m_packing, m_topDown, fileName(),
                long(ZuiScript::currentTime()), film);
    h.swap();
    if (!put(&h, sizeof h)) failFile(errorText());
}

void ZuxCineonWriter::releaseStrips() {
    std::vector<unsigned char>().swap(m_strip);
}

void ZuxCineonWriter::stripMemory(void*& colour, float*&, int&, int&, int, int n) {
    const size_t need = size_t(n) * size_t(m_width) * 8;
    if (m_strip.size() < need) m_strip.resize(need);
    colour = m_strip.data();
}

bool ZuxCineonWriter::put(const void* data, size_t n) {
    errno = 0;
    return m_file.write(data, n) == n;
}

size_t ZuxCineonWriter::packRow(const uint16_t* px, uint8_t* out, bool greenOnly) {
    const int w = m_width;
    uint8_t* o = out;
    if (m_channels == 3) {
        for (int j = 0; j < w; j++, px += 4, o += 4)
            putBe32(o, uint32_t(px[3] >> 6) << 22 | uint32_t(px[2] >> 6) << 12 |
                           uint32_t(px[1] >> 6) << 2);
        return size_t(o - out);
    }
    if (m_packing == ZuxCineonHeader::OnePer16Bits) {
        for (int j = 0; j < w; j++, px += 4, o += 2) {
            const uint16_t v = px[2] & 0xFFC0;
            o[0] = uint8_t(v >> 8);
            o[1] = uint8_t(v);
        }
        return size_t(o - out);
    }
    if (m_packing == ZuxCineonHeader::FourPer40Bits) {
        for (int j = 0; j < w; j++, px += 4, o += 5) {
            const uint32_t r = px[3] >> 6, g = px[2] >> 6, b = px[1] >> 6, a = px[0] >> 6;
            o[0] = uint8_t(r >> 2);
            o[1] = uint8_t((r & 3) << 6 | g >> 4);
            o[2] = uint8_t((g & 15) << 4 | b >> 6);
            o[3] = uint8_t((b & 63) << 2 | a >> 8);
            o[4] = uint8_t(a);
        }
        return size_t(o - out);
    }
    // Three per word, the sequence running on across pixels and rows. Every value of a pixel
    // is read before a word is stored, so that packing over the row itself is safe.
    uint32_t word = m_word;
    unsigned pos = unsigned(m_samples % 3);
    auto add = [&](uint32_t v) {
        word |= v << (22 - 10 * pos);
        if (++pos == 3) {
            putBe32(o, word);
            o += 4;
            word = 0;
            pos = 0;
        }
    };
    if (greenOnly) {
        for (int j = 0; j < w; j++) add(uint32_t(px[j] >> 6));
    } else if (m_channels == 1) {
        for (int j = 0; j < w; j++, px += 4) add(uint32_t(px[2] >> 6));
    } else {
        for (int j = 0; j < w; j++, px += 4) {
            const uint32_t r = px[3] >> 6, g = px[2] >> 6, b = px[1] >> 6, a = px[0] >> 6;
            add(r);
            add(g);
            add(b);
            add(a);
        }
    }
    m_word = word;
    m_samples += uint64_t(w) * unsigned(m_channels);
    return size_t(o - out);
}

bool ZuxCineonWriter::packsLate() const {
    return m_packing == ZuxCineonHeader::ThreePerWord && m_channels != 3;
}

size_t ZuxCineonWriter::scratchRowBytes() const {
    const size_t w = size_t(m_width);
    if (packsLate()) return m_channels == 1 ? 2 * w : 8 * w;
    if (m_channels == 3) return 4 * w;
    return m_packing == ZuxCineonHeader::OnePer16Bits ? 2 * w : 5 * w;
}

void ZuxCineonWriter::writeStrip(ZuiIBuf& strip) {
    if (!m_file.isOpen()) return;
    const int y = strip.firstRow, rows = strip.rowCount;
    if (y != m_nextRow) {
        failFile("rows arrived out of order");
        return;
    }
    const int w = m_width;
    strip.expand(w, 2, m_secOut->getBPixel(), m_secOut->getActive(), m_channels == 4 ? 15 : 14);
    uint8_t* base = static_cast<uint8_t*>(strip.colorPtr);
    const size_t inRow = size_t(w) * 8;
    errno = 0;
    if (m_tempFd >= 0) {
        // Top row first: collect the rows, bottom row at the start of the scratch file.
        const size_t rb = scratchRowBytes();
        size_t n = 0;
        for (int i = 0; i < rows; i++) {
            const uint16_t* px = reinterpret_cast<const uint16_t*>(base + size_t(i) * inRow);
            uint8_t* o = base + n;
            if (!packsLate())
                n += packRow(px, o);
            else if (m_channels == 4)
                std::memmove(o, px, rb), n += rb;
            else {
                uint16_t* g = reinterpret_cast<uint16_t*>(o);
                for (int j = 0; j < w; j++) g[j] = px[size_t(j) * 4 + 2];
                n += rb;
            }
        }
        if (!writeAt(m_tempFd, base, n, off_t(y) * off_t(rb))) {
            failFile(errorText());
            return;
        }
    } else {
        // Bottom row first: the rows go on at the end of the file, packed one after the
        // other over the strip itself (no packed row is longer than its 16-bit row).
        size_t n = 0;
        for (int i = 0; i < rows; i++)
            n += packRow(reinterpret_cast<const uint16_t*>(base + size_t(i) * inRow), base + n);
        if (!put(base, n)) {
            failFile(errorText());
            return;
        }
    }
    if (y + rows < m_height) return;
    if (!finish()) {
        failFile(errorText());
        return;
    }
    if (m_tempFd >= 0) ::close(m_tempFd);
    m_tempFd = -1;
    finishFile();
}

// The end of the image: a top-down file gets its rows from the scratch file, top row first,
// in chunks that fit the strip memory; a three-per-word file of one or four channels ends with
// its partial word.
bool ZuxCineonWriter::finish() {
    errno = 0;
    if (m_tempFd >= 0) {
        const size_t rb = scratchRowBytes();
        const bool late = packsLate();
        // Packing a row to the front of the memory must never reach a row not yet packed:
        // the chunk starts behind room for the longest packed row.
        const size_t room = late ? rb + 8 : 0;
        if (m_strip.size() < room + rb) m_strip.resize(room + rb);
        const size_t k = (m_strip.size() - room) / rb;
        uint8_t* mem = m_strip.data();
        if (late) {
            m_word = 0;
            m_samples = 0;
        }
        for (size_t r = size_t(m_height); r > 0;) {
            const size_t c = std::min(k, r);
            if (!readAt(m_tempFd, mem + room, c * rb, off_t(r - c) * off_t(rb))) return false;
            for (size_t i = c; i-- > 0;) {
                const uint8_t* row = mem + room + i * rb;
                if (late) {
                    const size_t n = packRow(reinterpret_cast<const uint16_t*>(row), mem,
                                             m_channels == 1);
                    if (n && !put(mem, n)) return false;
                } else if (!put(row, rb)) {
                    return false;
                }
            }
            r -= c;
        }
    }
    if (packsLate() && m_samples % 3) {
        uint8_t last[4];
        putBe32(last, m_word);
        if (!put(last, 4)) return false;
    }
    return true;
}
