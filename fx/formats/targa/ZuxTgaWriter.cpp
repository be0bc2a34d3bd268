// The Targa writer: inner Bytes node, header, row encoding (straight colour: the image's
// divided by its alpha) and the footer, whose attributes type says the colour is straight.
#include "ZuxTgaWriter.h"

#include "ZuiBytes.h"
#include "ZuSamples.h"
#include "ZuxTgaAlpha.h"

#include <cerrno>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuxTgaWriter, "ZuxTgaWriter", ZuxImageWriter);

namespace {

inline void putU16(uint8_t* b, unsigned v) {
    b[0] = uint8_t(v), b[1] = uint8_t(v >> 8);
}
inline void putU32(uint8_t* b, uint32_t v) {
    b[0] = uint8_t(v), b[1] = uint8_t(v >> 8), b[2] = uint8_t(v >> 16), b[3] = uint8_t(v >> 24);
}

// A pixel of the strip (alpha blue green red) in the file's byte order.
inline uint8_t* stored(const uint8_t* p, int bpp, uint8_t* out) {
    if (bpp == 1) {
        *out++ = p[2];
    } else {
        *out++ = p[1];
        *out++ = p[2];
        *out++ = p[3];
        if (bpp == 4) *out++ = p[0];
    }
    return out;
}

inline bool same(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, 4) == 0;
}

const size_t extensionSize = kZuxTgaExtensionSize;

} // namespace

ZuxTgaWriter::ZuxTgaWriter() {
    // Every pixel arrives with 1-byte channels.
    m_bytesNode = addBytesNode();
    m_bytesNode->getOutBytes()->set(1);

    m_pixelFormat->setFlag(ZuiPlug::Hidden, 0);
    m_pixelFormat->set("as-is");
}

ZuxTgaWriter::~ZuxTgaWriter() {
    dropFile();
}

// Nothing is delivered of an empty image.
int ZuxTgaWriter::channelMask() {
    return m_secOut->getRoi().isEmpty() ? 0 : ZuxImageWriter::channelMask();
}

void ZuxTgaWriter::closeFrame() {
    m_rows = 0;
    std::vector<unsigned long long>().swap(m_scanLines);
}

bool ZuxTgaWriter::put(const void* data, size_t n) {
    if (m_out.fd() >= 0) {
        if (m_out.write(data, n) != 0) {
            m_why = m_out.reason();
            return false;
        }
    } else {
        errno = 0;
        if (m_file.write(data, n) != n) {
            m_why = errorText();
            return false;
        }
    }
    m_offset += n;
    return true;
}

void ZuxTgaWriter::startFile() {
    if (m_secOut->getWidth() > 65535 || m_secOut->getHeight() > 65535) {
        // Nothing is opened: a file of that name stays as it is.
        failFile("Image too large for targa encoding");
        return;
    }
    m_width = m_secOut->getWidth();
    m_height = m_secOut->getHeight();
    m_rows = 0;
    m_offset = 0;
    m_scanLines.assign(size_t(m_height > 0 ? m_height : 0), 0);
    if (!openFile(nullptr)) return;
    // A name the file layer opens itself (a command, the standard output) is written in
    // place; the table's offsets count the bytes written, so a stream serves as well.
    if (m_out.inPlace() && m_file.open(fileName(), "w") != 0) {
        failFile(errorText());
        return;
    }

    int v = getInternalPixelFormat();
    if (v < 0 || !(v & 15)) v = m_secOut->getActive();
    int type, descriptor;
    if (v & 1) {
        m_mask = 15, m_depth = 32, type = 10, descriptor = 8;
    } else if ((v & 14) == 14) {
        m_mask = 14, m_depth = 24, type = 10, descriptor = 0;
    } else {
        m_mask = 4, m_depth = 8, type = 11, descriptor = 0;
    }
    uint8_t h[18] = {};
    h[2] = uint8_t(type);
    putU16(h + 12, unsigned(m_width));
    putU16(h + 14, unsigned(m_height));
    h[16] = uint8_t(m_depth);
    h[17] = uint8_t(descriptor);
    if (!put(h, sizeof h)) failFile(m_why.c_str());
}

void ZuxTgaWriter::releaseStrips() {
    ZuxImageWriter::releaseStrips();
    closeFrame();
}

size_t ZuxTgaWriter::encodeRow(const uint8_t* p, int n, int bpp, uint8_t* out) {
    uint8_t* o = out;
    int i = 0;
    while (i < n) {
        int c = 1;
        while (c < 128 && i + c < n && same(p + size_t(i + c) * 4, p + size_t(i) * 4)) c++;
        if (c >= 2) {
            *o++ = uint8_t(128 + c - 1);
            o = stored(p + size_t(i) * 4, bpp, o);
            i += c;
            continue;
        }
        // Raw packets hold one or two pixels: a pixel that starts a run stays out of them.
        int take = i + 1 < n ? 2 : 1;
        if (take == 2 && i + 2 < n && same(p + size_t(i + 2) * 4, p + size_t(i) * 4)) take = 1;
        *o++ = uint8_t(take - 1);
        for (int k = 0; k < take; k++) o = stored(p + size_t(i + k) * 4, bpp, o);
        i += take;
    }
    return size_t(o - out);
}

void ZuxTgaWriter::writeStrip(ZuiIBuf& strip) {
    if (strip.firstRow != m_rows) return; // rows come bottom up, each once
    const int w = m_width;
    strip.expand(w, 1, m_secOut->getBPixel(), m_secOut->getActive(), m_mask);
    const int n = m_roi.width();
    const size_t step = size_t(n) * 4 + size_t(strip.colorSkip);
    m_encoded.resize(size_t(w) * 5);
    const int bpp = m_depth / 8;
    uint8_t* base = static_cast<uint8_t*>(strip.colorPtr);
    for (int r = 0; r < strip.rowCount && m_rows < m_height; r++) {
        // The file declares its colour straight: the strip's premultiplied colour is divided by
        // its alpha, in place (each row is written once).
        uint8_t* row = base + size_t(r) * step;
        if (m_mask & 1) zuUnpremultiply(row, size_t(n), 4, 1, 4);
        const size_t len = encodeRow(row, n, bpp, m_encoded.data());
        m_scanLines[size_t(m_rows)] = m_offset;
        if (!put(m_encoded.data(), len)) {
            failFile(m_why.c_str());
            return;
        }
        m_rows++;
    }
    if (m_rows == m_height) {
        // The frame counts as done only once its file is complete and in place.
        if (!writeFooter()) {
            failFile(m_why.c_str());
            return;
        }
        if (!finishFile()) return;
    }
    std::vector<uint8_t>().swap(m_encoded);
}

bool ZuxTgaWriter::writeFooter() {
    // The offsets are 32-bit: a file that outgrows them cannot carry a table.
    const unsigned long long table = m_offset;
    if (table + size_t(m_rows) * 4 > 0xFFFFFFFFull) {
        m_why = std::strerror(EFBIG);
        return false;
    }
    std::vector<uint8_t> t(size_t(m_rows) * 4);
    for (int r = 0; r < m_rows; r++) putU32(&t[size_t(r) * 4], uint32_t(m_scanLines[size_t(r)]));
    if (!put(t.data(), t.size())) return false;
    const unsigned long long extension = m_offset;
    uint8_t ext[extensionSize] = {};
    putU16(ext, unsigned(extensionSize));
    putU32(ext + 490, uint32_t(table));
    ext[kZuxTgaAttributesAt] = ZuxTgaStraight;
    if (!put(ext, sizeof ext)) return false;
    uint8_t foot[26] = {};
    putU32(foot, uint32_t(extension));
    std::memcpy(foot + 8, "TRUEVISION-XFILE.", 18);
    return put(foot, sizeof foot);
}
