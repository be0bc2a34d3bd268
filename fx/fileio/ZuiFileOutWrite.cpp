// The native road of the file output: when no translator writes the frame's file, the node
// writes the native image stream itself while the render loop pulls its output strip by
// strip. Each pull of "Out.oBuf" first evaluates "_fileOut.oBuf", which appends the rows the
// strip completes: the stream is opened and given its header at the frame's first strip,
// rows follow in order (at least 8 per strip), and the strip that reaches the top of the
// output's region finishes the image. Every write, flush and close is checked; a failure is
// reported once and ends the frame, whose file is then dropped (ZuiTempName).
#include "ZuiFileOut.h"

#include "ZuiBData.h"
#include "ZuiClassName.h"
#include "ZuiGlobals.h"
#include "ZuiSys.h"

#include "FLsystem.h"
#include "ILimage.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

ZuiPlug* currentField() {
    static ZuiPlug* key = ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1);
    return key;
}

bool beginsWith(const ZuiName& n, char c) {
    return !n.isNull() && n.text()[0] == c;
}

bool isKindOf(ZuiNode* node, const char* cls) {
    const ZuiName target(cls);
    for (ZuiName n = node->className(); !n.isNull(); n = ZuiClassName::findParent(n))
        if (n == target) return true;
    return false;
}

// The name field of the stream: the letters NAM and element width code 1 (bytes).
const uint32_t kNameField = 0x4E414D01u;

} // namespace

// ---------------------------------------------------------------------------------------
// Channels

int ZuiFileOut::evalMask() {
    m_out->cacheId()->asVoid();
    int m = getFileOut()->getActive();
    const ZuiName c = getCurImageName()->asString();
    if (c.isNull()) return 0;
    // A command's stream never carries depth.
    if (beginsWith(c, '|')) m &= ZuiIBuf::RGBA;
    return m_writer ? 0 : m;
}

// ---------------------------------------------------------------------------------------
// Errors

void ZuiFileOut::error(const char* why) {
    const ZuiName c = getCurImageName()->asString();
    if (getPreviewMode()->asInt()) {
        // The viewer this node feeds has gone away: the program ends without a message.
        cleanup();
        ZuiSys::exit(0);
    }
    ZuiSys::error("%E%s: %s\n", c.isNull() ? "" : c.text(), why ? why : "");
    if (m_stream && beginsWith(c, '|')) {
        // A command that stopped reading is not fed again: one message, not one per frame.
        ILimage* s = m_stream;
        m_stream = nullptr;
        s->close();
        delete s;
        m_deadCommand = c;
    }
    nextFrame();
    m_errorState = 1;
    m_channels = 0;
    getImageName()->setError(1);
}

// ---------------------------------------------------------------------------------------
// Opening and the header

int ZuiFileOut::openStream(const ZuiName& c) {
    if (m_kept) {
        m_stream = m_kept;
        m_kept = nullptr;
        if (m_stream->next() != 0) {
            error(m_stream->strerror());
            return -1;
        }
        return 0;
    }
    if (!m_deadCommand.isNull() && c == m_deadCommand) {
        m_errorState = 1;
        getImageName()->setError(1);
        return -1;
    }
    if (c.isNull()) {
        error("no file name to write to");
        return -1;
    }
    FLsystem::set_install_location(ZuiSys::installPath());
    const bool direct = beginsWith(c, '|') || beginsWith(c, '-');
    if (!direct) {
        if (m_temp.begin(c.text()) != 0 || m_temp.close() != 0) {
            const std::string why = m_temp.reason();
            m_temp.discard();
            error(why.c_str());
            return -1;
        }
    }
    if (!isAutomatic()) FLfile::setext(getFileFormat()->asString().text());
    if (direct)
        m_stream = new ILimage(c.text(), "w");
    else
        // The file layer makes the file anew under the temporary's name.
        m_temp.remake([this] { m_stream = new ILimage(m_temp.name(), "w"); });
    FLfile::setext(nullptr);
    if (!m_stream->isopen()) {
        error(m_stream->strerror());
        return -1;
    }
    return 0;
}

ZuiName ZuiFileOut::commandTitle() {
    ZuiPlug* logical = m_in->getLogicalInput();
    ZuiNode* n = logical ? logical->getOwner() : nullptr;
    if (!n) return getCurImageName()->asString();
    ZuiName title = n->getFullName();
    if (ZuiBData* data = getCropIn()->getBData()) {
        if (const void* v = data->get(ZuiBData::imageName)) {
            const char* file = static_cast<const char*>(v);
            if (isKindOf(n, "ZuiIInput")) {
                title = ZuiName(file);
            } else {
                const char* slash = std::strrchr(file, '/');
                title = ZuiName::sprintf("%s (%s)", title.text(), slash ? slash + 1 : file);
            }
        }
    }
    return title;
}

int ZuiFileOut::writeHeader(const ZuiName& c, bool empty) {
    ILimage* s = m_stream;
    const int w = getFileOut()->getWidth(), h = getFileOut()->getHeight();
    if (s->set(ILimage::K_SIZE, w, h) != 0 ||
        s->set(ILimage::K_BYTES, getFileOut()->getBytes()) != 0) {
        error(s->strerror());
        return -1;
    }
    m_bg = getFileOut()->getBPixel();
    int window[4] = {0, 0, w, h};
    if (empty) {
        window[2] = window[3] = 0;
    } else if (m_bg.a == 0 && m_bg.b == 0 && m_bg.g == 0 && m_bg.r == 0 && m_bg.z == 0) {
        // With a zero background the data window is the domain of definition in the frame.
        const ZuiIRect d = getFileOut()->getDod();
        const int x1 = std::clamp(d.x1, 0, w), x2 = std::clamp(d.x2, 0, w);
        const int y1 = std::clamp(d.y1, 0, h), y2 = std::clamp(d.y2, 0, h);
        window[0] = x1;
        window[1] = y1;
        window[2] = std::max(0, x2 - x1);
        window[3] = std::max(0, y2 - y1);
    }
    s->set(ILimage::K_DOD, window);

    ZuiName title = c;
    if (!empty && beginsWith(c, '|')) {
        // Every row is a tile of its own, so that the reader gets it as soon as it is written.
        s->set(ILimage::K_TILESIZE, w, 1);
        title = commandTitle();
    }
    if (!title.isNull())
        s->set(ILimage::K_FIELD, kNameField, int(title.length() + 1),
               static_cast<const void*>(title.text()));

    unsigned flags = ILimage::C_NOCOLOR;
    if (!empty) {
        m_channels = getFileOut()->getMask();
        if (m_bg.a != 0) m_channels |= ZuiIBuf::Alpha;
        if (m_bg.z != 0 && !beginsWith(c, '|')) m_channels |= ZuiIBuf::Depth;
        if (m_bg.r != 0 || m_bg.g != 0 || m_bg.b != 0) m_channels |= ZuiIBuf::RGB;
        switch (m_channels & ZuiIBuf::RGBA) {
        case ZuiIBuf::Alpha: flags = ILimage::C_ALPHA | ILimage::C_NOCOLOR; break;
        case ZuiIBuf::Green: flags = 0; break;
        case ZuiIBuf::Green | ZuiIBuf::Alpha: flags = ILimage::C_ALPHA; break;
        case ZuiIBuf::RGB: flags = ILimage::C_COLOR; break;
        case ZuiIBuf::RGBA: flags = ILimage::C_COLOR | ILimage::C_ALPHA; break;
        default:
            if (beginsWith(c, '|') || (s->gettype() & FLfile::F_NOSEEK)) {
                flags = ILimage::C_COLOR | ILimage::C_ALPHA;
                m_channels |= ZuiIBuf::RGBA;
            }
            break;
        }
        if (m_channels & ZuiIBuf::Depth) flags |= ILimage::C_DEPTH;
    }
    s->set(ILimage::K_CHANNELS, flags);
    if (s->header() != 0 || s->flush() != 0) {
        error(s->strerror());
        return -1;
    }
    m_rowsWritten = 0;
    return 0;
}

void ZuiFileOut::writeEmptyImage() {
    const ZuiName c = getCurImageName()->asString();
    if (openStream(c) != 0) return;
    if (writeHeader(c, true) == 0) m_complete = 1;
}

// ---------------------------------------------------------------------------------------
// Rows

void ZuiFileOut::writeStrip() {
    if (getFileOut()->getEnable() <= 0 || m_writer || currentField()->asInt() != 0) return;
    const ZuiName c = getCurImageName()->asString();
    getFileOut()->cacheId()->asVoid();
    ZuiIBuf* request = m_out->getIBuf();
    // A frame without a file name writes nothing.
    if (!request || c.isNull()) return;
    const ZuiIRect roi = m_out->getRoi();
    int end = request->firstRow + std::max(request->rowCount, 8);
    if (m_errorState || end < m_rowsWritten) return;

    if (!m_stream) {
        if (openStream(c) != 0 || writeHeader(c, false) != 0) return;
    }
    if (m_errorState) return;

    const int mask = getFileOut()->getMask();
    const int w = getFileOut()->getWidth(), h = getFileOut()->getHeight(),
              b = getFileOut()->getBytes();
    const bool last = end >= roi.y2;
    if (last) end = h;
    end = std::min(end, h);
    const int k = end - m_rowsWritten;
    if (k <= 0) return;
    const bool color = (m_channels & ZuiIBuf::RGBA) != 0, depth = (m_channels & ZuiIBuf::Depth) != 0;
    m_lineRequest = ZuiIBuf();
    m_lineRequest.firstRow = m_rowsWritten;
    m_lineRequest.rowCount = k;

    if (k == 1) {
        // One row: produced straight into the stream's own row.
        void *cp = nullptr, *dp = nullptr;
        if (m_stream->bgnline(color ? &cp : nullptr, depth ? &dp : nullptr, nullptr) != 0) {
            error(m_stream->strerror());
            return;
        }
        m_lineRequest.colorPtr = cp;
        m_lineRequest.depthPtr = static_cast<float*>(dp);
        getFileOut()->iBuf()->set(static_cast<void*>(&m_lineRequest));
        getNode2Out()->oBuf()->asVoid();
        m_lineRequest.expand(w, b, m_bg, mask, m_channels);
        if (m_stream->endline() != 0) {
            error(m_stream->strerror());
            return;
        }
        m_rowsWritten++;
    } else {
        const size_t colorRow = size_t(w) * size_t(b) * 4;
        if (color) {
            m_colorRows.resize(colorRow * size_t(k));
            m_lineRequest.colorPtr = m_colorRows.data();
        }
        if (depth) {
            m_depthRows.resize(size_t(w) * size_t(k));
            m_lineRequest.depthPtr = m_depthRows.data();
        }
        getFileOut()->iBuf()->set(static_cast<void*>(&m_lineRequest));
        ZuiIBuf* filled = static_cast<ZuiIBuf*>(getNode2Out()->oBuf()->asPtr());
        if (!filled) return;
        m_lineRequest.expand(w, b, m_bg, mask, m_channels);
        const unsigned char* cp = static_cast<const unsigned char*>(filled->colorPtr);
        const float* dp = filled->depthPtr;
        while (m_stream && m_rowsWritten < end) {
            if (m_stream->putline(cp, dp, nullptr) != 0) {
                error(m_stream->strerror());
                break;
            }
            if (cp) cp += colorRow;
            if (dp) dp += w;
            m_rowsWritten++;
        }
    }
    if (m_stream && m_rowsWritten >= h) m_complete = 1;
    if (m_stream && !last && m_stream->flush() != 0) error(m_stream->strerror());
}
