// ZuiMLines: the wiring, the grown domain and request, the window of padded input lines and
// the row loop split over the workers.
#include "ZuiMLines.h"

#include "ZuiClassName.h"
#include "ZuiThread.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

ZUI_DEFINE_CLASS_NAME(ZuiMLines, "ZuiMLines", ZuiCMonadic);

namespace {

// r grown by the margins, each edge clamped to the int range.
ZuiIRect grown(const ZuiIRect& r, const int m[4]) {
    auto clamp = [](int64_t v) {
        return int(std::min<int64_t>(std::max<int64_t>(v, INT_MIN), INT_MAX));
    };
    return ZuiIRect(clamp(int64_t(r.x1) - m[0]), clamp(int64_t(r.y1) - m[2]),
                    clamp(int64_t(r.x2) + m[1]), clamp(int64_t(r.y2) + m[3]));
}

// Input rows read ahead at once: at most this many, of at most about this many bytes for
// each worker that the read can use, up to kStageWorkers. At one worker a strip of 256 KB
// stays in the processor's cache until the window takes it. With several, the request that
// fetches it goes up the graph and splits its reading over the workers: a 2K 16-bit strip of
// 16 rows is two rows a worker at eight, and the requests' cost then outweighed the filter's
// (a 3 x 3 median in one process at eight workers took as long as at one, 4.6 ms a frame, and
// 2.9 ms with four times the strip; Defocus 31 22.2 against 19.1 ms).
const int kStageRows = 64;
const size_t kStageBytes = size_t(256) << 10;
const unsigned kStageWorkers = 4;

// An input row converted into a float window line: every channel of n pixels.
template <class T> void toFloat(const T* in, float* out, int n) {
    const float scale = 1.0f / ZuiChannel<T>::full;
    for (int i = 0; i < n * 4; i++) out[i] = float(in[i]) * scale;
}

// Row y of the strip being computed, as a one-row descriptor.
ZuiIBuf stripRow(const ZuiStrip& s, int y) {
    ZuiIBuf row;
    row.colorPtr = s.colorRow(y);
    row.depthPtr = s.depthRow(y);
    row.colorSkip = s.buf.colorSkip;
    row.depthSkip = s.buf.depthSkip;
    row.firstRow = y;
    row.rowCount = 1;
    return row;
}

} // namespace

ZuiMLines::ZuiMLines(unsigned computes) {
    addPlugs();
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    lockPlugs({r->cacheId(), r->oBuf(), r->dod(), in->iBuf(), in->roi()});
    if (computes & ComputesActive) lockPlugs({r->active()});
    if (computes & ComputesBPixel) lockPlugs({r->bPixel()});
    if (computes & ComputesInMask) lockPlugs({in->mask()});
    r->connect(in);
    for (ZuiPlug* p : m_table) {
        r->cacheId()->addDependency(p);
        r->dod()->addDependency(p);
        in->roi()->addDependency(p);
    }
    r->cacheId()->addDependency(in->cacheId());
    r->oBuf()->addDependencies({r->mask(), r->cacheId(), r->iBuf(), in->roi()});
    r->dod()->addDependencies({in->dod(), r->cacheId()});
    in->roi()->addDependencies({r->roi(), r->cacheId(), in->dod(), in->mask(), r->mask(),
                                in->bytes(), in->width(), in->height()});
}

ZuiMLines::~ZuiMLines() {
    resetBuffers();
}

void ZuiMLines::preProcessLine(ZuiIBuf&, int, int, int) {}

void ZuiMLines::processRows(ZuiIBuf* rows, int count, int width, int mask, int worker) {
    for (int i = 0; i < count; i++) processLine(rows[i], width, mask, worker);
}

int ZuiMLines::getMarginInfo(int& l, int& r, int& b, int& t, int& m) {
    auto margin = [](ZuiPlug* p) { return std::min(std::max(p->asInt(), 0), maxMargin); };
    l = margin(getLMargin());
    r = margin(getRMargin());
    b = margin(getBMargin());
    t = margin(getTMargin());
    m = mode();
    return m;
}

int ZuiMLines::iBufBytes() {
    return floatBuffers() && !bypass() ? 4 : m_in->getBytes();
}

int ZuiMLines::windowColumn(const ZuiIBuf& segment) const {
    const int y = segment.firstRow;
    if (segment.colorPtr && m_strip.buf.colorPtr)
        return int((static_cast<const char*>(segment.colorPtr) -
                    static_cast<const char*>(m_strip.colorRow(y))) /
                   (4 * m_strip.bytes));
    if (segment.depthPtr && m_strip.buf.depthPtr)
        return int(segment.depthPtr - m_strip.depthRow(y));
    return 0;
}

void ZuiMLines::resetBuffers() {
    m_nIBufs = 0;
    m_nLines = 0;
    m_lines.clear();
    m_held.clear();
    std::vector<unsigned char>().swap(m_colorStore);
    std::vector<float>().swap(m_depthStore);
    std::vector<unsigned char>().swap(m_stage);
    std::vector<float>().swap(m_stageDepth);
    m_stageRows = 1;
    m_slots = 1;
    m_nextSlot = 0;
    m_direct = false;
    m_stageY1 = m_stageY2 = 0;
}

int ZuiMLines::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    if (p == r->oBuf()) {
        p->set(static_cast<void*>(serve()));
    } else if (p == in->roi()) {
        m_roi = r->getRoi();
        resetBuffers();
        loadedLines = 0;
        const bool same = r->getCacheId() == in->getCacheId();
        int l, rm, b, t, m;
        getMarginInfo(l, rm, b, t, m);
        if (!same && !bypass() && !m_roi.isEmpty()) setUpWindow(m_roi, l, rm, b, t);
        p->set(static_cast<void*>(&m_roi));
    } else if (p == r->dod()) {
        const bool same = r->getCacheId() == in->getCacheId();
        int m[4], mode;
        getMarginInfo(m[0], m[1], m[2], m[3], mode);
        m_dod = in->getDod();
        if (!same && !bypass() && !m_dod.isEmpty()) m_dod = grown(m_dod, m);
        p->set(static_cast<void*>(&m_dod));
    }
    return ZuiCMonadic::eval(p);
}

void ZuiMLines::setUpWindow(const ZuiIRect& request, int l, int r, int b, int t) {
    ZuiIPlug* in = m_in;
    m_margins[0] = l;
    m_margins[1] = r;
    m_margins[2] = b;
    m_margins[3] = t;
    m_inDod = in->getDod();
    const int w = in->getWidth(), h = in->getHeight(), edges = mode();
    m_inBytes = in->getBytes();
    m_winBytes = floatBuffers() ? 4 : m_inBytes;
    if (!zuiIsDepth(m_inBytes)) return; // reported when a strip is asked for
    // The window holds what is asked of the node and of its input: channels the input lacks
    // are completed on load.
    const int mask = in->getMask() | m_result->getMask();
    m_color = mask & ZuiIBuf::RGBA;
    m_depth = mask & ZuiIBuf::Depth;

    // The rows and columns of the input the window reads: the grown request inside the
    // domain. A request reaching beyond the output's domain loads less, never a negative
    // width, and pads the rest by the edge rules.
    const ZuiIRect g = grown(request, m_margins);
    const ZuiIRect clipped = g.intersect(m_inDod);
    m_lineWidth = request.width() + l + r;
    if (clipped.isEmpty()) {
        m_loadX1 = m_loadX2 = g.x1;
        m_lPad = m_lineWidth;
        m_rPad = 0;
        m_bPad = b;
    } else {
        m_loadX1 = clipped.x1;
        m_loadX2 = clipped.x2;
        m_lPad = clipped.x1 - g.x1;
        m_rPad = g.x2 - clipped.x2;
        m_bPad = clipped.y1 - g.y1;
    }
    // Copies of the edge where the domain reaches the image's border (the top one row
    // short of it), unless every pad is the background.
    m_repLeft = edges != 1 && m_inDod.x1 <= 0;
    m_repRight = edges != 1 && m_inDod.x2 >= w;
    m_repBelow = edges != 1 && clipped.y1 <= 0;
    m_repAbove = edges != 1 && m_inDod.y2 >= h - 1;

    m_nIBufs = b + 1 + t;
    m_batch = batchRows(request.width(), m_inBytes);
    m_nLines = m_nIBufs + m_batch - 1;
    m_lineBytes = 4 * m_winBytes * m_lineWidth;
    // Rows are read ahead in strips of about kStageBytes. A window of the input's depth takes
    // them straight into the slots its next lines take (the store holds that many slots more
    // than the window's lines); a float window converts them from a stage, which stays in the
    // processor's cache until they go to the window, one row at least.
    const size_t loaded = size_t(std::max(m_loadX2 - m_loadX1, 0));
    const size_t rowBytes = loaded * ((m_color ? 4 * size_t(m_inBytes) : 0) + (m_depth ? 4 : 0));
    const size_t stageBytes = kStageBytes * std::min(ZuiThread::m_nproc(), kStageWorkers);
    m_stageRows =
        readAheadRows > 0 ? readAheadRows
        : rowBytes ? int(std::min<size_t>(kStageRows, std::max<size_t>(stageBytes / rowBytes, 1)))
                   : 1;
    m_stageRows = std::max(1, std::min(m_stageRows, clipped.height()));
    m_stageY1 = m_stageY2 = 0;
    m_direct = m_stageRows > 1 && m_winBytes == m_inBytes;
    m_slots = m_nLines + (m_direct ? m_stageRows : 0);
    if (m_color) m_colorStore.assign(size_t(m_slots) * size_t(m_lineBytes), 0);
    if (m_depth) m_depthStore.assign(size_t(m_slots) * size_t(m_lineWidth), 0.0f);
    if (!m_direct && (m_stageRows > 1 || (m_color && m_winBytes != m_inBytes))) {
        if (m_color) m_stage.assign(size_t(m_stageRows) * loaded * size_t(4 * m_inBytes), 0);
        if (m_depth) m_stageDepth.assign(size_t(m_stageRows) * loaded, 0.0f);
    }
    m_lines.assign(size_t(m_nLines), ZuiIBuf());
    m_held.assign(size_t(m_nLines), INT_MIN);
    for (int k = 0; k < m_nLines; k++) {
        m_lines[size_t(k)].rowCount = 1;
        placeLine(k, k);
    }
    m_nextSlot = m_nLines % m_slots;
    m_prevTopLine = request.y1 - b - 1;
    m_reload = 1;
    m_skipped = m_nIBufs;
    m_roi = clipped;
}

int ZuiMLines::batchRows(int width, int bytes) {
    if (rowsPerFork > 0) return std::min(rowsPerFork, maxBatch);
    if (!(threadFlags & 1)) return 1;
    // Each output pixel reads its whole neighbourhood; enough rows for every worker's grain.
    const double pixel = (m_color ? 4.0 * bytes : 0.0) + (m_depth ? 4.0 : 0.0);
    const double row =
        pixel * std::max(width, 1) * double(m_margins[0] + m_margins[1] + 1) * double(m_nIBufs);
    const double want = std::ceil(double(ZuiThread::m_nproc()) * ZuiThread::forkGrain() / row);
    return want >= maxBatch ? maxBatch : std::max(int(want), 1);
}

int ZuiMLines::sourceRow(int y) const {
    if (m_roi.isEmpty()) return -1;
    if (y < m_roi.y1) return m_repBelow ? m_roi.y1 : -1;
    if (y >= m_roi.y2) return m_repAbove ? m_roi.y2 - 1 : -1;
    return y;
}

void ZuiMLines::placeLine(int k, int slot) {
    ZuiIBuf& line = m_lines[size_t(k)];
    line.colorPtr = m_color ? m_colorStore.data() + size_t(slot) * size_t(m_lineBytes) : nullptr;
    line.depthPtr = m_depth ? m_depthStore.data() + size_t(slot) * size_t(m_lineWidth) : nullptr;
}

int ZuiMLines::slotOf(const ZuiIBuf& line) const {
    if (line.colorPtr)
        return int((static_cast<const unsigned char*>(line.colorPtr) - m_colorStore.data()) /
                   m_lineBytes);
    return line.depthPtr ? int((line.depthPtr - m_depthStore.data()) / m_lineWidth) : 0;
}

void ZuiMLines::barrel() {
    for (int k = 0; k + 1 < m_nLines; k++) {
        m_lines[size_t(k)].colorPtr = m_lines[size_t(k + 1)].colorPtr;
        m_lines[size_t(k)].depthPtr = m_lines[size_t(k + 1)].depthPtr;
        m_lines[size_t(k)].firstRow = m_lines[size_t(k + 1)].firstRow;
        m_held[size_t(k)] = m_held[size_t(k + 1)];
    }
    // The slot after the newest line's: the lowest line's, which leaves the window, when the
    // store has no more slots than lines.
    placeLine(m_nLines - 1, m_nextSlot);
    m_held[size_t(m_nLines - 1)] = INT_MIN;
    m_nextSlot = (m_nextSlot + 1) % m_slots;
}

int ZuiMLines::prepareBuffers(int y, int rows) {
    if (advance(y, rows) == 0) return 0;
    // A line could not be loaded: nothing in the window is trusted any more, and the next
    // rows start a fresh window.
    m_reload = 1;
    m_stageY1 = m_stageY2 = 0;
    m_unfinished.clear();
    std::fill(m_held.begin(), m_held.end(), INT_MIN);
    return -1;
}

int ZuiMLines::advance(int y, int rows) {
    const int b = m_margins[2], t = m_margins[3];
    const int top = y + rows - 1 + t, lines = m_nIBufs + rows - 1;
    const int fresh = top - m_prevTopLine;
    if (m_reload || fresh >= m_nLines || fresh < 0) {
        // A fresh window: the first rows of a request, a jump, or rows below the last ones.
        // The lines go to the top of the ring, the lowest first.
        m_reload = 0;
        m_skipped = m_nIBufs;
        // The window's lines in the store's first slots, the lowest first; the next line
        // takes the slot after them.
        for (int k = 0; k < m_nLines; k++) placeLine(k, k);
        std::fill(m_held.begin(), m_held.end(), INT_MIN);
        m_nextSlot = m_nLines % m_slots;
        m_stageY1 = m_stageY2 = 0;
        for (int k = 0; k < lines; k++)
            if (fillLine(m_nLines - lines + k, y - b + k, k > 0) < 0) return -1;
    } else {
        m_skipped = fresh - 1;
        for (int row = top - fresh + 1; row <= top; row++) {
            barrel();
            if (fillLine(m_nLines - 1, row, true) < 0) return -1;
        }
    }
    finishLines();
    m_prevTopLine = top;
    return 0;
}

int ZuiMLines::fillLine(int k, int y, bool mayCopy) {
    ZuiIBuf& line = m_lines[size_t(k)];
    line.firstRow = y;
    const int src = sourceRow(y);
    if (src < 0) {
        m_held[size_t(k)] = -1;
        fillBackground(line);
        preProcessLine(line, m_lineWidth, m_inMask, -1);
        return 0;
    }
    if (mayCopy && m_held[size_t(k - 1)] == src) {
        // A copy of the edge line below (filled for these rows: a filter may have changed
        // older lines in place).
        m_held[size_t(k)] = src;
        finishLines();
        copyLine(line, m_lines[size_t(k - 1)]);
        return 0;
    }
    m_held[size_t(k)] = src;
    return loadLine(line, src);
}

void ZuiMLines::fillBackground(ZuiIBuf& line) {
    ZuiIBuf b = line;
    b.fill(m_lineWidth, m_winBytes, m_inBg, 31);
}

void ZuiMLines::copyLine(ZuiIBuf& to, const ZuiIBuf& from) {
    if (to.colorPtr && from.colorPtr) std::memcpy(to.colorPtr, from.colorPtr, size_t(m_lineBytes));
    if (to.depthPtr && from.depthPtr)
        std::memcpy(to.depthPtr, from.depthPtr, size_t(m_lineWidth) * sizeof(float));
}

int ZuiMLines::loadLine(ZuiIBuf& line, int y) {
    if (checkInterrupt()) return -1;
    const int n = m_loadX2 - m_loadX1;
    const int pixel = 4 * m_winBytes;
    char* color = m_color ? static_cast<char*>(line.colorPtr) + ptrdiff_t(m_lPad) * pixel : nullptr;
    float* depth = m_depth ? line.depthPtr + m_lPad : nullptr;
    if (m_direct) {
        if (directLoad(line, y, color, depth) < 0) return -1;
    } else if (m_stage.empty() && m_stageDepth.empty()) {
        // Straight into the window line.
        if (readRows(color, depth, y, 1) < 0) return -1;
    } else {
        if (y < m_stageY1 || y >= m_stageY2) {
            // The stage: rows y on, as many as it holds and the rows loaded reach.
            finishLines();
            const int rows = std::max(1, std::min(m_stageRows, m_roi.y2 - y));
            m_stageY1 = m_stageY2 = 0;
            if (readRows(m_stage.empty() ? nullptr : m_stage.data(),
                         m_stageDepth.empty() ? nullptr : m_stageDepth.data(), y, rows) < 0)
                return -1;
            m_stageY1 = y;
            m_stageY2 = y + rows;
        }
        const size_t at = size_t(y - m_stageY1) * size_t(std::max(n, 0));
        if (depth) std::memcpy(depth, m_stageDepth.data() + at, size_t(n) * sizeof(float));
        if (color) {
            const unsigned char* from = m_stage.data() + at * size_t(4 * m_inBytes);
            if (m_winBytes == m_inBytes) {
                std::memcpy(color, from, size_t(n) * size_t(pixel));
            } else {
                // Converted with the other lines loaded before the stage is read again
                // (finishLines), on the workers.
                loadedLines++;
                m_unfinished.push_back({line, from});
                return 0;
            }
        }
    }
    loadedLines++;
    padColumns(line);
    preProcessLine(line, m_lineWidth, m_inMask, -1);
    return 0;
}

void ZuiMLines::convertUnfinished(int i) {
    const Unfinished& u = m_unfinished[size_t(i)];
    const int n = m_loadX2 - m_loadX1;
    float* to = static_cast<float*>(u.line.colorPtr) + ptrdiff_t(m_lPad) * 4;
    if (m_inBytes == 1)
        toFloat(u.from, to, n);
    else
        toFloat(reinterpret_cast<const uint16_t*>(u.from), to, n);
}

void ZuiMLines::finishLines() {
    if (m_unfinished.empty()) return;
    const int lines = int(m_unfinished.size()), n = m_loadX2 - m_loadX1;
    // A line's conversion takes microseconds: the workers are worth it from a few lines on.
    const unsigned workers =
        std::min(ZuiThread::m_workersFor(double(lines) * n * 4 * (4 + m_inBytes)), unsigned(lines));
    if (workers > 1)
        ZuiThread::m_forkShares(
            [](ZuiThread* t, void* self) {
                static_cast<ZuiMLines*>(self)->convertUnfinished(int(t->index));
            },
            this, unsigned(lines), workers);
    else
        for (int i = 0; i < lines; i++) convertUnfinished(i);
    for (Unfinished& u : m_unfinished) {
        padColumns(u.line);
        preProcessLine(u.line, m_lineWidth, m_inMask, -1);
    }
    m_unfinished.clear();
}

// A line of the input's depth loaded straight into the store. Window row Y takes the slot of
// the line of row Y - 1 plus one, so input row y, the line's own or read ahead with it, belongs
// in the slot of window row y: for a line whose window row is its input row, its own slot, and
// for a line below the domain copying the domain's first row, a slot above it, whose line the
// row is copied from. The rows after it are read into the slots after that, up to the slots
// that the window's lines and the free ones after them hold, without wrapping. A line above
// the domain, copying its last row, reads it alone: the line of that row may have been changed
// in place by the filter since.
int ZuiMLines::directLoad(ZuiIBuf& line, int y, void* color, float* depth) {
    const int n = m_loadX2 - m_loadX1, slot = slotOf(line), ahead = y - line.firstRow;
    const int top = (m_nextSlot + m_slots - 1) % m_slots;
    const int last = top >= slot ? std::min(m_slots - 1, top + m_slots - m_nLines) : slot;
    const int target = slot + std::max(ahead, 0);
    const ptrdiff_t move = ptrdiff_t(target - slot);
    const bool held = y >= m_stageY1 && y < m_stageY2 && target == m_aheadSlot + (y - m_stageY1);
    if (!held && (ahead < 0 || target > last)) {
        // Alone, into the line; rows read ahead into its slot are gone.
        if (slot >= m_aheadSlot && slot < m_aheadSlot + (m_stageY2 - m_stageY1))
            m_stageY1 = m_stageY2 = 0;
        return readRows(color, depth, y, 1, m_lineWidth - n);
    }
    if (!held) {
        const int rows = std::max(1, std::min({m_stageRows, m_roi.y2 - y, last - target + 1}));
        m_stageY1 = m_stageY2 = 0;
        if (readRows(color ? static_cast<char*>(color) + move * m_lineBytes : nullptr,
                     depth ? depth + move * m_lineWidth : nullptr, y, rows, m_lineWidth - n) < 0)
            return -1;
        m_stageY1 = y;
        m_stageY2 = y + rows;
        m_aheadSlot = target;
    }
    if (move) {
        if (color)
            std::memcpy(color, static_cast<char*>(color) + move * m_lineBytes,
                        size_t(n) * size_t(4 * m_winBytes));
        if (depth) std::memcpy(depth, depth + move * m_lineWidth, size_t(n) * sizeof(float));
    }
    return 0;
}

int ZuiMLines::readRows(void* color, float* depth, int y, int rows, int skip) {
    m_desc = ZuiIBuf();
    m_desc.colorPtr = color;
    m_desc.depthPtr = depth;
    m_desc.colorSkip = ptrdiff_t(skip) * 4;
    m_desc.depthSkip = skip;
    m_desc.firstRow = y;
    m_desc.rowCount = rows;
    m_in->iBuf()->set(static_cast<void*>(&m_desc));
    if (!m_in->getOBuf()) {
        setInterrupt();
        return -1;
    }
    const int want = m_inMask | m_outMask;
    if (want & ~m_inActive) m_desc.expand(m_loadX2 - m_loadX1, m_inBytes, m_inBg, m_inActive, want);
    return 0;
}

void ZuiMLines::padColumns(ZuiIBuf& line) {
    const int pixel = 4 * m_winBytes;
    const int loaded = m_loadX2 - m_loadX1;
    char* color = static_cast<char*>(line.colorPtr);
    float* depth = line.depthPtr;
    auto pad = [&](int at, int count, bool replicate, int from) {
        if (count <= 0) return;
        if (replicate && loaded > 0) {
            for (int i = at; i < at + count; i++) {
                if (color)
                    std::memcpy(color + ptrdiff_t(i) * pixel, color + ptrdiff_t(from) * pixel,
                                size_t(pixel));
                if (depth) depth[i] = depth[from];
            }
        } else {
            ZuiIBuf part;
            part.colorPtr = color ? color + ptrdiff_t(at) * pixel : nullptr;
            part.depthPtr = depth ? depth + at : nullptr;
            part.rowCount = 1;
            part.fill(count, m_winBytes, m_inBg, 31);
        }
    };
    pad(0, m_lPad, m_repLeft, m_lPad);
    pad(m_lPad + loaded, m_rPad, m_repRight, m_lPad + loaded - 1);
}

ZuiIBuf* ZuiMLines::passInput(ZuiIBuf* request, int width, int bytes, int mask, bool preProcess) {
    m_desc = *request;
    m_in->iBuf()->set(static_cast<void*>(&m_desc));
    if (!m_in->getOBuf()) {
        setInterrupt();
        return nullptr;
    }
    const int have = m_in->getActive();
    if (mask & ~have && zuiIsDepth(bytes))
        m_desc.expand(width, bytes, m_in->getBPixel(), have, mask);
    if (preProcess) {
        const ZuiStrip s = ZuiStrip::ofRequest(*request, 0, width, bytes);
        const int inMask = m_in->getMask();
        for (int i = 0; i < request->rowCount; i++) {
            ZuiIBuf row;
            row.colorPtr = s.colorRow(request->firstRow + i);
            row.depthPtr = s.depthRow(request->firstRow + i);
            row.colorSkip = request->colorSkip;
            row.depthSkip = request->depthSkip;
            row.firstRow = request->firstRow + i;
            row.rowCount = 1;
            preProcessLine(row, width, inMask, -1);
        }
    }
    return request;
}

ZuiIBuf* ZuiMLines::serve() {
    if (checkInterrupt()) return nullptr;
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    ZuiIBuf* request = r->getIBuf();
    if (!request) return nullptr;
    const bool same = r->getCacheId() == in->getCacheId();
    const int mask = r->getMask(), width = r->getRoiWidth(), bytes = in->getBytes();
    if (same) return passInput(request, width, bytes, mask, false);
    if ((!request->colorPtr && !request->depthPtr) || width <= 0 || request->rowCount <= 0 ||
        mask == 0)
        return request;
    if (!zuiCheckDepth(this, bytes)) return nullptr;
    if (bypass()) return passInput(request, width, bytes, mask, true);

    in->roi()->asVoid(); // the window of this request
    if (m_nIBufs == 0) return nullptr;
    m_inBg = in->getBPixel();
    m_inActive = in->getActive();
    m_inMask = in->getMask();
    m_outMask = mask;
    m_strip = ZuiStrip::ofRequest(*request, 0, width, bytes);
    for (int i = 0; i < request->rowCount; i += m_batch) {
        const int y = request->firstRow + i, rows = std::min(m_batch, request->rowCount - i);
        if (prepareBuffers(y, rows) < 0) return nullptr;
        runRows(y, rows, mask);
    }
    return request;
}

void ZuiMLines::runRows(int y, int rows, int mask) {
    const int width = m_strip.width(), bytes = m_strip.bytes;
    unsigned n = 1;
    if (threadFlags & 1) {
        // Each output pixel reads its whole neighbourhood.
        const double pixel =
            (m_strip.buf.colorPtr ? 4.0 * bytes : 0.0) + (m_strip.buf.depthPtr ? 4.0 : 0.0);
        const double reach = double(m_margins[0] + m_margins[1] + 1) * m_nIBufs;
        n = std::min({ZuiThread::m_workersFor(pixel * width * reach * rows), unsigned(width),
                      unsigned(maxWorkers)});
    }
    if (n <= 1) {
        ZuiIBuf row[maxBatch];
        for (int i = 0; i < rows; i++) row[i] = stripRow(m_strip, y + i);
        processRows(row, rows, width, mask, 0);
        return;
    }
    // A few column shares per worker, taken by whichever workers run, so that a worker
    // slowed down by a loaded machine holds up no row; scratch is kept per share.
    const unsigned shares =
        std::min(ZuiThread::m_sharesFor(n, unsigned(width)), unsigned(maxWorkers));
    struct Job {
        ZuiMLines* self;
        int y, rows, mask;
    } job{this, y, rows, mask};
    ZuiThread::m_forkShares(
        [](ZuiThread* t, void* arg) {
            const Job& j = *static_cast<const Job*>(arg);
            const ZuiStrip& s = j.self->m_strip;
            // The share's columns of every row: each row is cut alike.
            ZuiIBuf segment[maxBatch];
            int width = 0;
            for (int i = 0; i < j.rows; i++) {
                const ZuiIBuf row = stripRow(s, j.y + i);
                ZuiIRect rect(0, j.y + i, s.width(), j.y + i + 1);
                row.threadIBuf(segment[i], rect, s.bytes, int(t->index), int(t->count),
                               ZuiIBuf::SplitColumns);
                width = rect.width();
            }
            if (width > 0) j.self->processRows(segment, j.rows, width, j.mask, int(t->index));
        },
        &job, shares, n);
}
