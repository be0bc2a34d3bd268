// Commit: the frames. Strips are served from the input (states 0 and 1) or from the frame
// buffer, which a capture fills from the input strip by strip and a load fills from the
// frame file; a completed capture is written to its file, and the index is written when the
// record stops being current.
#include "ZuiCommit.h"

#include "ZuiFile.h"
#include "ZuiPCDB.h"
#include "ZuiStrip.h"
#include "ZuiSys.h"
#include "ZuiTempName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Frames are read in pieces of at most this many bytes, so that any size works whatever one
// call of the layers below can carry.
const size_t readPiece = size_t(1) << 30;

} // namespace

ZuiName ZuiCommit::frameFile(int index) const {
    return m_current ? ZuiName::sprintf("%s/%06d", m_current->directory.text(), index) : ZuiName();
}

ZuiIBuf* ZuiCommit::serve() {
    ZuiIBuf* request = m_result->getIBuf();
    const int mask = m_result->getMask() & 15;
    // A stored frame that cannot be read changes the state once: the strip is then served
    // as the new state says.
    for (int attempt = 0; attempt < 2; attempt++) {
        const int state = getMode()->asInt();
        if (state <= 1) {
            // The input fills the requester's memory directly.
            if (!request || !mask) return request;
            getCIn()->iBuf()->set(static_cast<void*>(request));
            return getCIn()->getOBuf();
        }
        if (!request || !mask) return request;
        const int rows = request->firstRow + request->rowCount - m_dod.y1;
        if (fillBuffer(std::max(0, rows)) == 0) {
            copyOut(request);
            return request;
        }
        if (state != 3 || m_state == 3) return nullptr;
    }
    return nullptr;
}

// The rows and columns of the request inside the stored domain come from the frame buffer;
// the rest is the input's background.
void ZuiCommit::copyOut(ZuiIBuf* request) {
    const ZuiIRect roi = m_result->getRoi();
    if (roi.isEmpty()) return;
    const ZuiStrip whole = ZuiStrip::ofRequest(*request, roi.x1, roi.width(), m_bytes);
    const ZuiStrip inside = whole.sub(m_dod);
    const size_t pixelBytes = size_t(m_bytes) * 4;
    const unsigned char* frame = static_cast<const unsigned char*>(m_frameBuffer.getData());
    if (inside.width() > 0 && inside.height() > 0 && frame) {
        const size_t x = size_t(inside.rect.x1 - m_dod.x1) * pixelBytes;
        const size_t n = size_t(inside.width()) * pixelBytes;
        for (int y = inside.rect.y1; y < inside.rect.y2; y++)
            std::memcpy(inside.colorRow(y), frame + size_t(y - m_dod.y1) * m_rowBytes + x, n);
    }
    whole.fillOutside(m_dod, getCIn()->getBPixel(), m_result->getMask() & 15);
}

int ZuiCommit::fillBuffer(int rows) {
    if (m_inputId != m_bufferedId) {
        m_bufferedId = m_inputId;
        m_rowsLoaded = 0;
        m_frameBuffer.allocate(m_frameBytes);
        if (m_frameBytes &&
            (!m_frameBuffer.getData() || m_frameBuffer.getCapacity() < m_frameBytes)) {
            ZuiSys::error("%E%N: no memory for a frame of %g bytes\n", this, double(m_frameBytes));
            m_bufferedId = ZuiName();
            return -1;
        }
    }
    rows = std::min(rows, m_height);
    if (m_rowsLoaded >= rows) return 0;
    if (m_state == 2) return capture(rows);
    if (m_state == 3) return load();
    return 0;
}

int ZuiCommit::capture(int rows) {
    unsigned char* frame = static_cast<unsigned char*>(m_frameBuffer.getData());
    const int tile = std::max(1, getCIn()->getBestTileHeight());
    const int have = getCIn()->getActive() & 15;
    const ZuiBPixel bg = getCIn()->getBPixel();
    while (m_rowsLoaded < rows) {
        const int n = std::min(tile, m_height - m_rowsLoaded);
        m_fill = ZuiIBuf();
        m_fill.colorPtr = frame + size_t(m_rowsLoaded) * m_rowBytes;
        m_fill.firstRow = m_dod.y1 + m_rowsLoaded;
        m_fill.rowCount = n;
        getCIn()->iBuf()->set(static_cast<void*>(&m_fill));
        if (!getCIn()->getOBuf()) {
            ZuiNode::setInterrupt();
            return -1;
        }
        // Channels the input lacks are stored as its background, so that a frame file
        // holds no leftover bytes.
        if (have != 15) m_fill.expand(m_width, m_bytes, bg, have, 15);
        m_rowsLoaded += n;
    }
    if (m_rowsLoaded == m_height) store();
    return 0;
}

// Writes the captured frame to its file: under a temporary name, renamed over the frame's
// file only when every byte is written.
void ZuiCommit::store() {
    ZuiSys::mkpath(m_current->indexPath.text(), 0);
    const ZuiName file = frameFile(m_index);
    ZuiTempName t;
    const bool ok = t.begin(file.text()) == 0 &&
                    t.write(m_frameBuffer.getData(), m_frameBytes) == 0 && t.commit() == 0;
    int32_t entry = -1;
    if (ok) {
        entry = m_current->names.addName(m_bufferedId);
    } else {
        const std::string reason = t.reason();
        t.discard();
        ZuiSys::error("%E%N%s\n", this, reason.c_str());
        getCachePath()->setError(1);
    }
    m_current->entries[unsigned(m_index)] = entry;
    setPresent(entry >= 0);
    updateComplete();
    m_current->dirty = 1;
    m_state = 4;
}

// Reads the stored frame. A frame file that is missing or shorter than the frame is
// reported and its entry forgotten; the frame is then pulled from the input instead
// (captured again when storing is on), never served from a partly read buffer.
int ZuiCommit::load() {
    const ZuiName file = frameFile(m_index);
    unsigned char* frame = static_cast<unsigned char*>(m_frameBuffer.getData());
    ZuiFile f;
    size_t got = 0;
    errno = 0;
    if (f.open(file.text(), "r") == 0) {
        errno = 0; // a short read with errno still 0 is the end of the file
        while (got < m_frameBytes) {
            const size_t want = std::min(readPiece, m_frameBytes - got);
            const size_t n = f.read(frame + got, want);
            got += n;
            if (n < want) break;
        }
    }
    const int err = errno;
    f.close();
    if (got == m_frameBytes) {
        m_rowsLoaded = m_height;
        m_state = 4;
        return 0;
    }
    ZuiSys::error("%E%N%s\n", this, err ? std::strerror(err) : "frame file too short");
    getCachePath()->setError(1);
    m_current->entries[unsigned(m_index)] = -1;
    setPresent(0);
    updateComplete();
    m_current->dirty = 1;
    setState(m_controlValue == 1 ? 2 : 0);
    return -1;
}

int ZuiCommit::flushDB() {
    if (!m_current || !m_current->dirty) return 0;
    ZuiSys::mkpath(m_current->indexPath.text(), 0);
    std::string reason;
    if (m_current->write(reason) != 0) {
        ZuiSys::error("%E%N%s: %s\n", this, m_current->indexPath.text(), reason.c_str());
        getCachePath()->setError(1);
    }
    m_current->dirty = 0;
    return 0;
}
