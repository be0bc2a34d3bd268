// The YUV writer: plugs and inner Bytes node, identity, the frame's file, and the strips
// encoded into the frame.
#include "ZuxYuvWriter.h"

#include "ZuiBytes.h"
#include "ZuiSys.h"
#include "FLyuvcodec.h"
#include "ZuxYuvTranslator.h"

#include <cerrno>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuxYuvWriter, "ZuxYuvWriter", ZuxImageWriter);

namespace {

const char* textOf(const ZuiName& n) {
    return n.text() ? n.text() : "";
}

} // namespace

ZuxYuvWriter::ZuxYuvWriter() {
    // PAL where the script's video resolution says so, decided once.
    const char* resolution = ZuxYuvTranslator::videoResolution()->asString().text();
    const bool pal = resolution && ZuiSys::strncasecmp(resolution, "pal", 3) == 0;
    m_yuvFormat = addPlug(ZuxYuvTranslator::yuvFormatPlugNm(), ZuiPlug::StringType,
                          ZuiPlug::Input);
    m_yuvFormat->set(pal ? ZuxYuvTranslator::palName().text()
                         : ZuxYuvTranslator::ntscName().text());
    m_yuvEncode = addPlug(ZuiName("yuvEncode"), ZuiPlug::IntType, ZuiPlug::Input);
    m_yuvEncode->set(1);

    // Every pixel arrives with 1-byte channels.
    m_bytesNode = addBytesNode();
    m_bytesNode->getOutBytes()->set(1);

    m_writableChannels = 14;
    m_secOut->cacheId()->addDependencies({m_yuvFormat, m_yuvEncode});
    m_secOut->roi()->addDependency(m_secOut->cacheId());
}

ZuxYuvWriter::~ZuxYuvWriter() = default;

int ZuxYuvWriter::formatOf(const ZuiName& text) {
    const char* t = textOf(text);
    if (ZuiSys::strncasecmp(t, ZuxYuvTranslator::palName().text(), 3) == 0) return 2;
    if (text == ZuxYuvTranslator::hd1080Name()) return 3;
    return 1;
}

void ZuxYuvWriter::frameSize(int format, int& width, int& height) {
    width = format == 3 ? 1920 : 720;
    height = format == 3 ? 1080 : format == 2 ? 576 : 486;
}

void ZuxYuvWriter::newIdentity() {
    m_format = formatOf(m_yuvFormat->asString());
    frameSize(m_format, m_width, m_height);
    m_verbatim = m_yuvEncode->asInt() == 0;
}

ZuiName ZuxYuvWriter::identity() {
    // A writer has no script function: named by its input, its file, the layout chosen for
    // the frame and the encoding as used.
    return ZuiName::sprintf("%s(%s,\"%s\",%d,%d)", thisClassName().text(),
                            textOf(m_secIn->getCacheId()), fileName(), m_format,
                            m_verbatim ? 1 : 0);
}

ZuiIRect ZuxYuvWriter::frameRect() {
    m_secOut->cacheId()->asVoid();
    return ZuiIRect(0, 0, m_width, m_height);
}

void ZuxYuvWriter::startFile() {
    if (!openFile("w")) return;
    // The frame goes out in one write: no buffer in between.
    m_file.setvbuf(nullptr, 0);
}

void ZuxYuvWriter::writeStrip(ZuiIBuf& strip) {
    if (!m_file.isOpen()) return;
    const int w = m_width, h = m_height;
    strip.expand(w, 1, m_secOut->getBPixel(), m_secOut->getActive(), 14);
    const size_t line = size_t(w) * 2;
    if (m_frameBuffer.size() < line * size_t(h)) m_frameBuffer.resize(line * size_t(h));
    const size_t step = size_t(w) * 4 + size_t(strip.colorSkip);
    const uint8_t* rows = static_cast<const uint8_t*>(strip.colorPtr);
    for (int i = 0; i < strip.rowCount; i++) {
        const int y = strip.firstRow + i;
        if (y < 0 || y >= h) continue;
        FLyuvcodec::encode(rows + size_t(i) * step, w, m_verbatim,
                            m_frameBuffer.data() + size_t(h - 1 - y) * line);
    }
    if (strip.firstRow + strip.rowCount < h) return;
    // The top row is in: the whole frame at once, and the file in place.
    errno = 0;
    if (m_file.seek(0, SEEK_SET) != 0 ||
        m_file.write(m_frameBuffer.data(), line * size_t(h)) != line * size_t(h)) {
        failFile(errorText());
        return;
    }
    finishFile();
}
