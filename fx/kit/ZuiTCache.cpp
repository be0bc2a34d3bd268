// The tile cache: the wiring through the pre-filter, the set-up of the cell store, the fills
// (straight into full-width cells, or through a scratch frame completed with the overlap's
// background and copied into every cell it touches), region reads, cleaning, markers and the
// pre-scale.
#include "ZuiTCache.h"

#include "ZuiMath.h"
#include "ZuiPixelVectors.h"
#include "ZuiPixels.h"
#include "ZuiPreFilter.h"
#include "ZuiResampler.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

ZUI_DEFINE_NODE_CLASS(ZuiTCache, "ZuiTCache", ZuiCMonadic);

namespace {

// Overlapping cells are 64 x 64 whatever the plugs say: the fetchers address them so.
const int fixedCell = 64;

// Sharpens `rows` rows of `w` pixels along x in place with the weights -a, 1 + 2a, -a, each
// output from the unfiltered values; a row's end pixels stand in for their missing
// neighbours. `step` is the distance between rows in channels; `keep` holds a row's values.
template <class T>
void sharpenRowsOf(T* c, int w, int rows, ptrdiff_t step, float a, std::vector<float>& keep) {
    keep.resize(size_t(w) * 4);
    const int fixed = int((1 + 2 * a) * 512); // truncated toward zero
    for (int y = 0; y < rows; y++, c += step) {
        for (int i = 0; i < 4 * w; i++) keep[size_t(i)] = float(c[i]);
        for (int x = 0; x < w; x++) {
            const int l = std::max(x - 1, 0), r = std::min(x + 1, w - 1);
            for (int ch = 0; ch < 4; ch++) {
                const float lv = keep[size_t(4 * l + ch)], rv = keep[size_t(4 * r + ch)];
                const float pv = keep[size_t(4 * x + ch)];
                if constexpr (ZuiChannel<T>::isFloat) {
                    c[4 * x + ch] = -a * lv + (1 + 2 * a) * pv - a * rv;
                } else {
                    const int64_t top = sizeof(T) == 1 ? 0x3ffff : 0x3ffffff;
                    int64_t v = (int64_t(lv) + int64_t(rv)) * (512 - fixed) + int64_t(pv) * 2 * fixed;
                    v = std::min(std::max(v, int64_t(0)), top);
                    c[4 * x + ch] = T(v >> 10);
                }
            }
        }
    }
}

} // namespace

ZuiTCache::ZuiTCache() {
    addPlugs();
    m_pin.held = &m_one;
    m_pin.mask = 0;
    m_runPin.held = m_runHeld;
    m_runPin.mask = windowBands - 1;

    // The pre-filter works in full-resolution pixels, and leaves the image alone until a
    // pre-scale is asked for.
    m_preFilter = new ZuiPreFilter;
    m_preFilter->setParent(this);
    m_preFilter->getSettings()->xPixelUnit()->set(1.0f);
    m_preFilter->getSettings()->yPixelUnit()->set(1.0f);
    m_preFilter->getIn()->connect(m_in);
    ZuiIPlug* pi = getPrescaleIn();
    pi->connect(m_preFilter->getOut());

    // The output shares the pre-filtered input's description but for the identity, domain
    // and strip, and asks its own region of it.
    ZuiIPlug* r = m_cacheOut;
    lockPlugs({r->cacheId(), r->oBuf(), r->dod(), pi->iBuf(), pi->roi()});
    r->connect(pi);
    r->oBuf()->addDependencies({r->cacheId(), r->iBuf(), r->mask()});
    r->cacheId()->addDependency(pi->cacheId());
    r->dod()->addDependencies({pi->dod(), pi->cacheId()});
    pi->roi()->addDependency(r->roi());
    getCacheInit()->addDependencies({pi->cacheId(), pi->roi(), pi->mask(), getXCellSize(),
                                     getYCellSize(), r->bPixel(), getOverlap()});
}

ZuiTCache::~ZuiTCache() {
    tcReset();
}

int ZuiTCache::bgnExec() {
    tcReset();
    getCacheInit()->unset();
    return ZuiCMonadic::bgnExec();
}

int ZuiTCache::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    if (p == r->cacheId()) {
        // A subclass answers first; a plain cache has its input's identity.
        tcReset();
        if (p->isValid())
            pi->cacheId()->asVoid();
        else
            p->set(pi->getCacheId());
    } else if (p == getCacheInit()) {
        setUp();
        p->set(1);
    } else if (p == r->dod() && !p->isValid()) {
        p->set(pi->dod()->asPtr());
    } else if (p == pi->roi() && !p->isValid()) {
        p->set(r->roi()->asPtr());
    }
    return ZuiCMonadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// Set-up and reset

void ZuiTCache::setUp() {
    tcReset();
    // Not while a fill pulls rows into the store: the set-up is made again once it returns.
    if (m_resetAsked) return;
    ZuiIPlug* pi = getPrescaleIn();
    pi->cacheId()->asVoid();
    m_bytes = pi->getBytes();
    m_mask = pi->getMask() & 31;
    m_region = pi->getRoi();
    m_width = std::max(m_region.width(), 0);
    m_height = std::max(m_region.height(), 0);
    m_ex1 = float(m_region.x1);
    m_ex2 = float(m_region.x2);
    m_ey1 = float(m_region.y1);
    m_ey2 = float(m_region.y2);
    if (m_width) {
        m_ex1 -= 0.5f;
        m_ex2 += 0.5f;
    }
    if (m_height) {
        m_ey1 -= 0.5f;
        m_ey2 += 0.5f;
    }
    const int channelBytes = zuiChannelSize(m_bytes);
    m_pixelSize = ((m_mask & 15) ? 4 * channelBytes : 0) + ((m_mask & 16) ? 4 : 0);
    m_stripHeight = std::max(pi->getBestTileHeight(), 1);
    m_fillRow = m_cleanRow = m_region.y1;
    m_ready = true;

    m_xCell = getXCellSize()->asInt();
    m_yCell = getYCellSize()->asInt();
    if (m_xCell < 1) m_xCell = std::max(m_width, 1);
    if (m_yCell < 1) m_yCell = m_stripHeight;
    m_ov = std::max(getOverlap()->asInt(), 0);
    m_xShift = 6;
    m_xMask = fixedCell - 1;
    if (m_ov) {
        m_xCell = m_yCell = fixedCell;
        const double band = (double(m_width) + 2 * m_ov) * (fixedCell + m_ov) * m_pixelSize;
        if (wideCells && band <= double(wideCellBytes)) {
            m_xCell = m_width + m_ov; // one cell across, m_width + 2 ov wide
            m_xShift = 31;
            m_xMask = INT_MAX;
        }
    }
    m_cw = m_xCell + m_ov;
    m_ch = m_yCell + m_ov;
    m_nx = m_ny = 0;
    m_depthOffset = 0;
    if (m_mask && m_width > 0 && m_height > 0 && (channelBytes == 1 || channelBytes == 2 ||
                                                  channelBytes == 4)) {
        m_nx = int((int64_t(m_xCell) - 1 + m_width + m_ov) / m_xCell);
        m_ny = int((int64_t(m_yCell) - 1 + m_height + m_ov) / m_yCell);
        const int64_t w = int64_t(m_cw) * m_nx, h = int64_t(m_ch) * m_ny;
        if (w <= INT_MAX && h <= INT_MAX) {
            m_store = new ZuiCache(int(w), int(h), m_pixelSize, m_cw, m_ch);
            m_depthOffset = (m_mask & 15) ? size_t(m_cw) * size_t(m_ch) * size_t(channelBytes) : 0;
        }
    }

    const ZuiBPixel bg = m_cacheOut->getBPixel();
    m_bgPixel = bg;
    const float v[5] = {bg.a, bg.b, bg.g, bg.r, bg.z};
    for (int i = 0; i < 5; i++) m_bg[i] = v[i];
    for (int i = 0; i < 4; i++) {
        m_bg8[i] = ZuiF2Bn(v[i]);
        m_bg16[i] = ZuiF2Sn(v[i]);
    }
}

void ZuiTCache::releasePins() {
    auto release = [this](Held& h) {
        if (h.pinned && m_store) m_store->unpin(h.index, 1);
        h = Held();
    };
    release(m_one);
    for (Held& h : m_runHeld) release(h);
    for (Held& h : m_held) release(h);
}

void ZuiTCache::prepareSlots() {
    if (!m_held.empty()) return;
    m_held.resize(size_t(maxSlots) * ways);
    for (int k = 0; k < maxSlots; k++) {
        m_slots[k].held = m_held.data() + size_t(k) * ways;
        m_slots[k].mask = ways - 1;
    }
}

void ZuiTCache::tcReset() {
    if (m_filling > 0) {
        m_resetAsked = true;
        m_ready = false;
        return;
    }
    releasePins();
    delete m_store;
    m_store = nullptr;
    m_scratch.deallocate();
    m_fillRow = m_cleanRow = -1;
    m_ready = false;
    resetDone();
}

bool ZuiTCache::ensureSetUp() {
    // A reset since the set-up (a new identity, a cache dropped after its last strip) leaves
    // the set-up's plug valid without a store: it is made again, and fills from the top.
    if (!m_ready) getCacheInit()->unset();
    getCacheInit()->asVoid();
    return m_ready;
}

void ZuiTCache::tcSetMarker(int m) {
    m_marker = m;
    if (m_store) m_store->setMarker(m);
}

void ZuiTCache::tcFlush() {
    if (m_store) m_store->flush();
}

// ---------------------------------------------------------------------------------------
// Fills

bool ZuiTCache::pullRows(ZuiIBuf& desc) {
    ZuiIPlug* pi = getPrescaleIn();
    m_request = desc;
    pi->iBuf()->set(static_cast<void*>(&m_request));
    if (!pi->getOBuf()) {
        setInterrupt();
        return false;
    }
    // A reset asked meanwhile: the rows pulled are no longer this store's.
    if (m_resetAsked) return false;
    // Channels asked for that the input lacks come from its background.
    const int have = pi->getActive();
    if (m_mask & ~have) m_request.expand(m_width, m_bytes, pi->getBPixel(), have, m_mask);
    return true;
}

int ZuiTCache::tcFill(int y) {
    if (checkInterrupt()) return -1;
    if (!m_store || !m_ready) return 0;
    const int y1 = m_region.y1;
    y = std::max(y, y1);
    const int t = int(std::min<int64_t>(
        (int64_t(y - y1) / m_yCell + 1) * m_yCell + y1 + m_ov, m_region.y2));
    int row = m_fillRow;
    if (row < t) m_fills++;
    m_filling++;
    while (row < t) {
        // A band takes its rows straight; one 64 x 64 cell across an image narrower than it
        // is framed in the general way, its last column of background beside the image's.
        const int n = m_nx != 1                          ? fillGeneral(row, t)
                      : m_ov == 0                        ? fillSimple(row, t)
                      : m_ov == 1 && m_cw == m_width + 2 ? fillBand(row, t)
                                                         : fillGeneral(row, t);
        if (n <= 0) break;
        row += n;
    }
    m_filling--;
    m_scratch.deallocate();
    m_fillRow = row;
    if (m_resetAsked && m_filling == 0) {
        m_resetAsked = false;
        tcReset();
        return -1;
    }
    return row >= t ? 0 : -1;
}

// One band of full-width cells without overlap: the input writes straight into the cell.
int ZuiTCache::fillSimple(int row, int t) {
    const int y1 = m_region.y1;
    const int ty = (row - y1) / m_yCell, local = row - y1 - ty * m_yCell;
    const int end = std::min({(ty + 1) * m_yCell + y1, t, row + m_stripHeight});
    unsigned char* cell = static_cast<unsigned char*>(m_store->uPin(ty, 1));
    if (!cell) return -1;
    const size_t pixel = 4 * size_t(zuiChannelSize(m_bytes));
    ZuiIBuf desc;
    desc.colorPtr = (m_mask & 15) ? cell + size_t(local) * size_t(m_cw) * pixel : nullptr;
    desc.depthPtr = (m_mask & 16) ? reinterpret_cast<float*>(cell) + m_depthOffset +
                                        size_t(local) * size_t(m_cw)
                                  : nullptr;
    desc.colorSkip = ptrdiff_t(m_cw - m_width) * 4;
    desc.depthSkip = m_cw - m_width;
    desc.firstRow = row;
    desc.rowCount = end - row;
    const bool ok = pullRows(desc);
    m_store->unpin(ty, 1);
    m_store->setMarker(ty, ZuiCache::maxMarker);
    return ok ? end - row : -1;
}

// Rows of one band with an overlap of 1, pulled straight into it. Frame row f (image row
// y1 - 1 + f) lives in band f / 64 at its row f % 64, with the background in the band's first
// and last columns; a frame row that starts a band (f = 64 k, k > 0) is also the last row of
// band k - 1, copied there once pulled (unless that band was released). Frame row 0 and the
// row below the image are the background.
int ZuiTCache::fillBand(int row, int t) {
    const int y1 = m_region.y1, y2 = m_region.y2;
    const int f = row - y1 + 1, ty = f / fixedCell, local = f % fixedCell;
    const int end = std::min({y1 - 1 + (ty + 1) * fixedCell, t, row + m_stripHeight});
    const size_t channelBytes = size_t(zuiChannelSize(m_bytes)), px = 4 * channelBytes;
    const size_t cw = size_t(m_cw);
    // A band's rows r0..r0 + n - 1 from column c0, w wide, as a request or a fill.
    auto part = [&](unsigned char* band, int r0, int n, int c0, int w) {
        ZuiIBuf b;
        const size_t at = size_t(r0) * cw + size_t(c0);
        b.colorPtr = (m_mask & 15) ? band + at * px : nullptr;
        b.depthPtr = (m_mask & 16) ? reinterpret_cast<float*>(band) + m_depthOffset + at : nullptr;
        b.colorSkip = ptrdiff_t(m_cw - w) * 4;
        b.depthSkip = m_cw - w;
        b.rowCount = n;
        return b;
    };
    auto background = [&](unsigned char* band, int r0, int n, int c0, int w) {
        ZuiIBuf b = part(band, r0, n, c0, w);
        b.fill(w, m_bytes, m_bgPixel, 31);
    };
    // Copies row `from` of band a into row `to` of band b, colour and depth.
    auto copyRow = [&](const unsigned char* a, int from, unsigned char* b, int to) {
        if (m_mask & 15) std::memcpy(b + size_t(to) * cw * px, a + size_t(from) * cw * px, cw * px);
        if (m_mask & 16)
            std::memcpy(reinterpret_cast<float*>(b) + m_depthOffset + size_t(to) * cw,
                        reinterpret_cast<const float*>(a) + m_depthOffset + size_t(from) * cw,
                        cw * sizeof(float));
    };
    // Gives frame row `fr` of band `band` (its row `r`) to the band above when it starts a band.
    auto shareUp = [&](const unsigned char* band, int fr, int r) {
        if (fr == 0 || fr % fixedCell != 0) return;
        const int above = fr / fixedCell - 1;
        if (!m_store->rPin(above, 0)) return; // released: nothing reads it
        unsigned char* b = static_cast<unsigned char*>(m_store->uPin(above, 1));
        if (!b) return;
        copyRow(band, r, b, fixedCell);
        m_store->unpin(above, 1);
    };

    unsigned char* band = static_cast<unsigned char*>(m_store->uPin(ty, 1));
    if (!band) return -1;
    if (row == y1) background(band, 0, 1, 0, m_cw); // frame row 0
    const int n = end - row;
    ZuiIBuf desc = part(band, local, n, 1, m_width);
    desc.firstRow = row;
    bool ok = pullRows(desc);
    if (ok) {
        if (sharpen != 0 && desc.colorPtr)
            sharpenRows(static_cast<unsigned char*>(desc.colorPtr), n, m_cw * 4);
        background(band, local, n, 0, 1);
        background(band, local, n, m_cw - 1, 1);
        shareUp(band, f, local);
    }
    m_store->unpin(ty, 1);
    m_store->setMarker(ty, ZuiCache::maxMarker);
    if (ok && end == y2) {
        // The row below the image, in its band (made here when the image ends a band early).
        const int fb = y2 - y1 + 1, tb = fb / fixedCell;
        if (tb < m_ny) {
            unsigned char* below = static_cast<unsigned char*>(m_store->uPin(tb, 1));
            if (below) {
                background(below, fb % fixedCell, 1, 0, m_cw);
                shareUp(below, fb, fb % fixedCell);
                m_store->unpin(tb, 1);
                m_store->setMarker(tb, ZuiCache::maxMarker);
            }
        } else if (tb > 0 && fb % fixedCell == 0) {
            // No band below: the band above ends with the row alone.
            unsigned char* above = static_cast<unsigned char*>(m_store->uPin(tb - 1, 1));
            if (above) {
                background(above, fixedCell, 1, 0, m_cw);
                m_store->unpin(tb - 1, 1);
            }
        }
    }
    return ok ? n : -1;
}

// A strip of rows through the scratch frame: the strip's rows with the overlap's columns
// around them (and its rows above the first strip and below the last), copied into every
// cell they reach.
int ZuiTCache::fillGeneral(int row, int t) {
    (void)t;
    const int y1 = m_region.y1, y2 = m_region.y2, ov = m_ov;
    const int end = int(std::min<int64_t>((int64_t(row - y1) / m_yCell + 1) * m_yCell + y1 + ov, y2));
    const int n = end - row;
    const bool first = row == y1, last = end == y2;
    const int fr0 = row - (first ? ov : 0);
    const int frameRows = n + (first ? ov : 0) + (last ? ov : 0);
    const int frameW = m_width + 2 * ov;
    const size_t channelBytes = size_t(zuiChannelSize(m_bytes));
    const size_t colourBytes = (m_mask & 15) ? size_t(frameRows) * frameW * 4 * channelBytes : 0;
    const size_t depthBytes = (m_mask & 16) ? size_t(frameRows) * frameW * sizeof(float) : 0;
    m_scratch.allocate(colourBytes + depthBytes);
    unsigned char* colour = colourBytes ? static_cast<unsigned char*>(m_scratch.getData()) : nullptr;
    float* depth = depthBytes ? reinterpret_cast<float*>(
                                    static_cast<unsigned char*>(m_scratch.getData()) + colourBytes)
                              : nullptr;
    const size_t top = size_t(first ? ov : 0) * frameW + size_t(ov);

    ZuiIBuf desc;
    desc.colorPtr = colour ? colour + top * 4 * channelBytes : nullptr;
    desc.depthPtr = depth ? depth + top : nullptr;
    desc.colorSkip = 2 * ov * 4;
    desc.depthSkip = 2 * ov;
    desc.firstRow = row;
    desc.rowCount = n;
    if (!pullRows(desc)) return -1;
    if (sharpen != 0 && colour) sharpenRows(static_cast<unsigned char*>(desc.colorPtr), n, frameW * 4);

    if (ov) {
        // The background around the image: rows above the first strip and below the last,
        // columns left and right of every row.
        auto fillPart = [&](int r0, int rows, int c0, int w) {
            if (rows <= 0 || w <= 0) return;
            ZuiIBuf b;
            const size_t at = size_t(r0) * frameW + size_t(c0);
            b.colorPtr = colour ? colour + at * 4 * channelBytes : nullptr;
            b.depthPtr = depth ? depth + at : nullptr;
            b.colorSkip = ptrdiff_t(frameW - w) * 4;
            b.depthSkip = frameW - w;
            b.rowCount = rows;
            b.fill(w, m_bytes, m_bgPixel, 31);
        };
        if (first) fillPart(0, ov, 0, frameW);
        if (last) fillPart(frameRows - ov, ov, 0, frameW);
        fillPart(0, frameRows, 0, ov);
        fillPart(0, frameRows, frameW - ov, ov);
    }

    // Every cell row whose rows [cy0, cy0 + ch) meet the frame's [fr0, fr0 + frameRows).
    const int frEnd = fr0 + frameRows;
    for (int ty = std::max(0, (fr0 - (y1 - ov)) / m_yCell - 1); ty < m_ny; ty++) {
        const int cy0 = y1 - ov + ty * m_yCell;
        if (cy0 >= frEnd) break;
        const int a = std::max(cy0, fr0), b = std::min(cy0 + m_ch, frEnd);
        if (a >= b) continue;
        const size_t rowAt = size_t(a - fr0) * frameW;
        for (int tx = 0; tx < m_nx; tx++) {
            const int idx = ty * m_nx + tx;
            unsigned char* cell = static_cast<unsigned char*>(m_store->uPin(idx, 1));
            if (!cell) continue;
            const int cx0 = tx * m_xCell, cnt = std::min(m_cw, frameW - cx0);
            tcCopyTo(cell, colour ? colour + rowAt * 4 * channelBytes : nullptr,
                     depth ? depth + rowAt : nullptr, cx0, a - cy0, cx0 + cnt, b - cy0,
                     2 * ov * 4, 2 * ov);
            m_store->unpin(idx, 1);
            m_store->setMarker(idx, ZuiCache::maxMarker);
        }
    }
    return n;
}

void ZuiTCache::sharpenRows(unsigned char* colour, int rows, int rowChannels) {
    static thread_local std::vector<float> keep;
    (void)zuiWithChannel(m_bytes, [&](auto tag) {
        typedef decltype(tag) T;
        sharpenRowsOf<T>(reinterpret_cast<T*>(colour), m_width, rows, rowChannels, sharpen, keep);
    });
}

void ZuiTCache::tcCopyTo(unsigned char* cell, const unsigned char* colour, const float* depth,
                         int cx1, int r1, int cx2, int r2, int colourPad, int depthPad) {
    const size_t px = 4 * size_t(zuiChannelSize(m_bytes));
    const size_t n = size_t(std::max(cx2 - cx1, 0));
    const size_t colourRow = size_t(m_width) * px + size_t(colourPad) * px / 4;
    const size_t depthRow = size_t(m_width) + size_t(depthPad);
    for (int r = r1; r < r2; r++) {
        const size_t k = size_t(r - r1);
        if (colour && (m_mask & 15))
            std::memcpy(cell + size_t(r) * m_cw * px, colour + k * colourRow + size_t(cx1) * px,
                        n * px);
        if (depth && (m_mask & 16))
            std::memcpy(reinterpret_cast<float*>(cell) + m_depthOffset + size_t(r) * m_cw,
                        depth + k * depthRow + size_t(cx1), n * sizeof(float));
    }
}

void ZuiTCache::tcCopyFrom(const unsigned char* cell, unsigned char* colour, float* depth, int cx1,
                           int r1, int cx2, int r2, int colourPad, int depthPad) {
    const size_t px = 4 * size_t(zuiChannelSize(m_bytes));
    const size_t n = size_t(std::max(cx2 - cx1, 0));
    const size_t colourRow = size_t(m_width) * px + size_t(colourPad) * px / 4;
    const size_t depthRow = size_t(m_width) + size_t(depthPad);
    for (int r = r1; r < r2; r++) {
        const size_t k = size_t(r - r1);
        if (colour && (m_mask & 15))
            std::memcpy(colour + k * colourRow + size_t(cx1) * px, cell + size_t(r) * m_cw * px,
                        n * px);
        if (depth && (m_mask & 16))
            std::memcpy(depth + k * depthRow + size_t(cx1),
                        reinterpret_cast<const float*>(cell) + m_depthOffset + size_t(r) * m_cw,
                        n * sizeof(float));
    }
}

// ---------------------------------------------------------------------------------------
// Region reads, cleaning, pre-scale

int ZuiTCache::tcRead(void* colour, float* depth, int colourPad, int depthPad, int x1, int y1,
                      int x2, int y2, bool upsideDown) {
    if (!ensureSetUp()) return 0;
    if (!m_mask || !m_store || x1 >= x2 || y1 >= y2) return 0;
    const ZuiIRect& R = m_region;
    const size_t px = 4 * size_t(zuiChannelSize(m_bytes));
    const int w = x2 - x1;
    const size_t colourRow = size_t(w) * px + size_t(colourPad) * px / 4;
    const size_t depthRow = size_t(w) + size_t(depthPad);
    unsigned char* c = (m_mask & 15) ? static_cast<unsigned char*>(colour) : nullptr;
    float* z = (m_mask & 16) ? depth : nullptr;

    // Rows and columns outside the cached region are background.
    ZuiIBuf all;
    all.colorPtr = c;
    all.depthPtr = z;
    all.colorSkip = colourPad;
    all.depthSkip = depthPad;
    all.rowCount = y2 - y1;
    if (x1 < R.x1 || x2 > R.x2 || y1 < R.y1 || y2 > R.y2) all.fill(w, m_bytes, m_bgPixel, 31);
    const int ry1 = std::max(y1, R.y1), ry2 = std::min(y2, R.y2);
    const int rx1 = std::max(x1, R.x1), rx2 = std::min(x2, R.x2);
    if (ry1 >= ry2 || rx1 >= rx2) return 0;
    if (ry2 > m_fillRow && tcFill(ry2) < 0) return -1;

    // The cells the rows reach are pinned here, on the evaluating thread; the rows are then
    // copied out of them over as many workers as their bytes repay.
    struct Read {
        ZuiTCache* cache;
        unsigned char* c;
        float* z;
        size_t colourRow, depthRow, px;
        int x1, y1, y2, rx1, rx2, ty0, tx0, tx1;
        bool upsideDown;
        const unsigned char* const* cells;

        void rows(int a, int b) const {
            const ZuiTCache& k = *cache;
            const ZuiIRect& R = k.m_region;
            const int across = tx1 - tx0 + 1;
            for (int y = a; y < b; y++) {
                const int ty = (y - R.y1) / k.m_yCell, r = y - R.y1 - ty * k.m_yCell;
                const size_t d = size_t(upsideDown ? y2 - 1 - y : y - y1);
                unsigned char* dc = c ? c + d * colourRow : nullptr;
                float* dz = z ? z + d * depthRow : nullptr;
                for (int tx = tx0; tx <= tx1; tx++) {
                    const int cx0 = R.x1 + tx * k.m_xCell;
                    const int from = std::max(rx1, cx0), to = std::min(rx2, cx0 + k.m_xCell);
                    const unsigned char* cell = cells[size_t(ty - ty0) * across + (tx - tx0)];
                    if (!cell) {
                        // Released: the background, as every read of a released cell.
                        ZuiIBuf part;
                        part.colorPtr = dc ? dc + size_t(from - x1) * px : nullptr;
                        part.depthPtr = dz ? dz + (from - x1) : nullptr;
                        part.rowCount = 1;
                        part.fill(to - from, k.m_bytes, k.m_bgPixel, 31);
                        continue;
                    }
                    const size_t at = size_t(r) * k.m_cw + size_t(from - cx0);
                    if (dc)
                        std::memcpy(dc + size_t(from - x1) * px, cell + at * px,
                                    size_t(to - from) * px);
                    if (dz)
                        std::memcpy(dz + (from - x1),
                                    reinterpret_cast<const float*>(cell) + k.m_depthOffset + at,
                                    size_t(to - from) * sizeof(float));
                }
            }
        }
    };
    const int ty0 = (ry1 - R.y1) / m_yCell, ty1 = (ry2 - R.y1 - 1) / m_yCell;
    const int tx0 = (rx1 - R.x1) / m_xCell, tx1 = (rx2 - R.x1 - 1) / m_xCell;
    const int across = tx1 - tx0 + 1;
    m_readCells.assign(size_t(ty1 - ty0 + 1) * across, nullptr);
    for (int ty = ty0; ty <= ty1; ty++)
        for (int tx = tx0; tx <= tx1; tx++)
            m_readCells[size_t(ty - ty0) * across + (tx - tx0)] =
                static_cast<const unsigned char*>(m_store->rPin(ty * m_nx + tx, 1));
    const Read job{this, c,   z,   colourRow, depthRow, px,  x1,         y1,
                   y2,   rx1, rx2, ty0,       tx0,      tx1, upsideDown, m_readCells.data()};
    const unsigned rows = unsigned(ry2 - ry1);
    const double bytes = double(rows) * (rx2 - rx1) *
                         ((c ? double(px) : 0.0) + (z ? double(sizeof(float)) : 0.0));
    const unsigned workers = std::min(ZuiThread::m_workersFor(bytes), rows);
    struct Fork {
        const Read* job;
        int ry1, rows;
    } fork{&job, ry1, int(rows)};
    ZuiThread::m_forkShares(
        [](ZuiThread* self, void* arg) {
            const Fork& f = *static_cast<const Fork*>(arg);
            const int64_t k = self->count, i = self->index;
            f.job->rows(f.ry1 + int(i * f.rows / k), f.ry1 + int((i + 1) * f.rows / k));
        },
        &fork, ZuiThread::m_sharesFor(workers, rows), workers);
    for (int ty = ty0; ty <= ty1; ty++)
        for (int tx = tx0; tx <= tx1; tx++)
            if (m_readCells[size_t(ty - ty0) * across + (tx - tx0)])
                m_store->unpin(ty * m_nx + tx, 1);
    return 0;
}

void ZuiTCache::tcClean(int y, tcCMode mode) {
    releasePins();
    if (!m_store || !m_ready) return;
    const int y1 = m_region.y1;
    auto clearRow = [this](int ty) {
        for (int tx = 0; tx < m_nx; tx++) m_store->clear(ty * m_nx + tx);
    };
    if (mode == tcCBelow) {
        if (y >= m_fillRow) return;
        y = std::max(y, y1);
        const int top = (y - y1) / m_yCell;
        for (int ty = (m_fillRow - 1 - y1) / m_yCell; ty >= top; ty--) {
            if (ty == top && y != y1 + ty * m_yCell) break;
            clearRow(ty);
            m_fillRow = y1 + ty * m_yCell;
        }
    } else {
        if (y <= m_cleanRow) return;
        y = std::min(y, m_region.y2);
        const int lastRow = (y - 1 - y1) / m_yCell;
        for (int ty = (m_cleanRow - y1) / m_yCell; ty <= lastRow; ty++) {
            if (ty == lastRow && y != m_region.y2 && (y - y1) % m_yCell != 0) break;
            clearRow(ty);
            m_cleanRow = std::min((ty + 1) * m_yCell, m_height) + y1;
        }
    }
}

template <class F> static void preScaleOf(ZuiTCache* c, F& xScale, F& yScale, F& xOffset, F& yOffset) {
    ZuiPreFilter* pf = c->getPreFilter();
    pf->getXScale()->set(float(xScale));
    pf->getYScale()->set(float(yScale));
    pf->getOut()->cacheId()->asVoid();
    ZuiResampler* r = pf->getResampler();
    const int inW = r->getIn()->getWidth(), inH = r->getIn()->getHeight();
    xScale = inW ? F(r->getOut()->getWidth()) / F(inW) : F(1);
    yScale = inH ? F(r->getOut()->getHeight()) / F(inH) : F(1);
    const ZuiIRect d = pf->getIn()->getDod();
    xOffset = xScale == F(1) ? F(0) : -F(d.x1) * xScale;
    yOffset = yScale == F(1) ? F(0) : -F(d.y1) * yScale;
}

void ZuiTCache::setPreScale(float& xScale, float& yScale, float& xOffset, float& yOffset) {
    preScaleOf(this, xScale, yScale, xOffset, yOffset);
}

void ZuiTCache::setPreScale(double& xScale, double& yScale, double& xOffset, double& yOffset) {
    preScaleOf(this, xScale, yScale, xOffset, yOffset);
}

// ---------------------------------------------------------------------------------------
// The runs of bilinear samples

int ZuiTCache::holdBands(Pin& p, SpanCells& at, const float* ys, int n) {
    at = SpanCells();
    if (!m_store || n <= 0) return 0;
    // The block row of a position's row, as floatFetch finds it, held to the frame: rows
    // above the image read band 0, below it the last; NaN none.
    auto blockRow = [this](float y) {
        if (!(y == y)) return -1;
        if (y <= m_ey1) return 0;
        if (y >= m_ey2) return m_height;
        float f;
        return blockAt(y, m_region.y1, m_height, f);
    };
    // A row of positions maps to a line, or near one: its first and last blocks bound the rows
    // of the rest. A sample elsewhere goes through floatFetch.
    int j0 = blockRow(ys[0]), j1 = blockRow(ys[n - 1]);
    if (j0 < 0) j0 = j1;
    if (j1 < 0) j1 = j0;
    if (j0 < 0) return 0;
    if (j0 > j1) std::swap(j0, j1);
    const int b0 = j0 >> 6, b1 = std::min({j1 >> 6, b0 + windowBands - 1, m_ny - 1});
    // The rows of the bands' blocks, stored first on the evaluating thread; a share reads what
    // is stored, and its fetch of a block below stops for a fill.
    const int y1 = m_region.y1, y2 = m_region.y2;
    if (&p == &m_pin) {
        const int need = std::min(y1 + std::min(j1, (b1 + 1) * 64 - 1) + 2, y2);
        if (int r = ensureRows(p, need)) return r;
        if (!m_store) return 0;
    }
    // Pinned in the slot's ways; the unthreaded slot's one cell stays as it is.
    Pin& ways = &p == &m_pin ? m_runPin : p;
    int held = 0;
    for (int b = b0; b <= b1; b++, held++) {
        at.cell[held] = pinCell(ways, b);
        if (!at.cell[held]) break; // the store lost it: its samples read the background alone
    }
    if (!held) return 0;
    at.ilo = 0;
    at.ihi = m_xShift >= 31 ? INT_MAX : m_xMask;
    at.jlo = b0 * 64;
    at.jhi = (b0 + held) * 64 - 1;
    if (m_fillRow < y2) at.jhi = std::min(at.jhi, m_fillRow - y1 - 2);
    return 0;
}

int ZuiTCache::blendFloats(const float* cell, size_t cw, const SpanRun& run, int q, int m,
                           float* out, int32_t id) {
    for (; q < m && run.ok[q] == id; q++) {
        const float* s0 = cell + run.off[q];
        const float* s1 = s0 + 4 * cw;
        float* o = out + 4 * q;
        const float fx = run.fx[q], fy = run.fy[q];
#if defined(__SSE2__)
        // floatFetch's sum, term by term in its order, for the four channels at once.
        const __m128 x = _mm_set1_ps(fx), y = _mm_set1_ps(fy);
        const __m128 p00 = _mm_loadu_ps(s0), p10 = _mm_loadu_ps(s0 + 4);
        const __m128 p01 = _mm_loadu_ps(s1), p11 = _mm_loadu_ps(s1 + 4);
        __m128 v = _mm_add_ps(p00, _mm_mul_ps(_mm_sub_ps(p10, p00), x));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(p01, p00), y));
        const __m128 k = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(p00, p10), p01), p11);
        _mm_storeu_ps(o, _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(k, x), y)));
#else
        for (int ch = 0; ch < 4; ch++) {
            const float p00 = s0[ch], p10 = s0[4 + ch], p01 = s1[ch], p11 = s1[4 + ch];
            o[ch] = p00 + (p10 - p00) * fx + (p01 - p00) * fy + (p00 - p10 - p01 + p11) * fx * fy;
        }
#endif
    }
    return q;
}

#if defined(__GNUC__) && defined(__x86_64__)

namespace {

// The edges, size and cell width of a cache and the range of held columns and rows, for the
// eight-lane steps below.
struct SpanBounds {
    float ex1, ey1, ex2, ey2;
    int x1, y1, width, height, cw, ilo, ihi, jlo, jhi;
};

// The steps of SpanRun::take eight samples at a time, from q on, in 32-byte vectors: each lane
// worked as the four-lane steps work it, storing the weight pairs (wt, wb), or with Fractions
// the fractions (fx, fy). Answers where it stopped (to less at most 7). Aligned
// to a cache line, as blendPairs is, so that changes elsewhere in the library do not move their
// loops across the processor's fetch boundaries (a shift of 656 bytes made Rotate 4% slower).
template <bool Fractions>
__attribute__((target("avx2"), aligned(64))) int
takeEight(const SpanBounds& k, const float* xs, const float* ys, int q, int to, int32_t* ok,
          int32_t* off, int32_t* wt, int32_t* wb, float* fx, float* fy) {
    const __m256 ex1 = _mm256_set1_ps(k.ex1), ey1 = _mm256_set1_ps(k.ey1);
    const __m256 ex2 = _mm256_set1_ps(k.ex2), ey2 = _mm256_set1_ps(k.ey2);
    const __m256 unit = _mm256_set1_ps(16384.0f), half = _mm256_set1_ps(0.5f);
    // The blocks are found in the image's own columns and rows (the frame's from the pixel
    // before the region's first): the last pixel of the region, and the held range there.
    const int x0 = k.x1 - 1, y0 = k.y1 - 1;
    const __m256i xLast = _mm256_set1_epi32(k.x1 + k.width - 1);
    const __m256i yLast = _mm256_set1_epi32(k.y1 + k.height - 1);
    const __m256i one = _mm256_set1_epi32(16384), low = _mm256_set1_epi32(0xffff);
    const __m256i cw = _mm256_set1_epi32(k.cw);
    const __m256i iFrom = _mm256_set1_epi32(x0 + k.ilo), jFrom = _mm256_set1_epi32(y0 + k.jlo);
    const __m256i iBelow = _mm256_set1_epi32(x0 + k.ilo - 1);
    const __m256i jBelow = _mm256_set1_epi32(y0 + k.jlo - 1);
    const bool iOpen = k.ihi == INT_MAX;
    const __m256i iAbove = _mm256_set1_epi32(iOpen ? INT_MAX : x0 + k.ihi + 1);
    const __m256i jAbove = _mm256_set1_epi32(y0 + k.jhi + 1);
    const __m256i rows = _mm256_set1_epi32(63), first = _mm256_set1_epi32(1);
    for (; q + 8 <= to; q += 8) {
        const __m256 x = _mm256_loadu_ps(xs + q), y = _mm256_loadu_ps(ys + q);
        // Strict on all four sides; NaN is outside (ordered, non-signalling comparisons).
        const __m256 inside = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(x, ex1, _CMP_GT_OQ), _mm256_cmp_ps(x, ex2, _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(y, ey1, _CMP_GT_OQ), _mm256_cmp_ps(y, ey2, _CMP_LT_OQ)));
        // The block and fraction as ZuiTCache::blockAt works them out; lanes outside from 0.
        const __m256 ux = _mm256_and_ps(inside, _mm256_sub_ps(x, half));
        const __m256 uy = _mm256_and_ps(inside, _mm256_sub_ps(y, half));
        const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_floor_ps(ux)), xLast);
        const __m256i j = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_floor_ps(uy)), yLast);
        const __m256 ax = _mm256_sub_ps(ux, _mm256_cvtepi32_ps(i));
        const __m256 ay = _mm256_sub_ps(uy, _mm256_cvtepi32_ps(j));
        if constexpr (Fractions) {
            _mm256_storeu_ps(fx + q, ax);
            _mm256_storeu_ps(fy + q, ay);
        } else {
            const __m256i a = _mm256_cvttps_epi32(_mm256_mul_ps(ax, unit));
            const __m256i b = _mm256_cvttps_epi32(_mm256_mul_ps(ay, unit));
            const __m256i w = _mm256_srai_epi32(_mm256_madd_epi16(a, b), 14);
            const __m256i w00 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(one, a), b), w);
            const __m256i w10 = _mm256_sub_epi32(a, w), w01 = _mm256_sub_epi32(b, w);
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(wt + q),
                _mm256_or_si256(_mm256_and_si256(w00, low), _mm256_slli_epi32(w10, 16)));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(wb + q),
                _mm256_or_si256(_mm256_and_si256(w01, low), _mm256_slli_epi32(w, 16)));
        }
        __m256i held = _mm256_and_si256(_mm256_cmpgt_epi32(j, jBelow), _mm256_cmpgt_epi32(jAbove, j));
        held = _mm256_and_si256(held, _mm256_cmpgt_epi32(i, iBelow));
        if (!iOpen) held = _mm256_and_si256(held, _mm256_cmpgt_epi32(iAbove, i));
        held = _mm256_and_si256(held, _mm256_castps_si256(inside));
        const __m256i down = _mm256_sub_epi32(j, jFrom);
        const __m256i row = _mm256_and_si256(held, _mm256_and_si256(down, rows));
        const __m256i at =
            _mm256_add_epi32(_mm256_madd_epi16(row, cw), _mm256_sub_epi32(i, iFrom));
        const __m256i cell = _mm256_add_epi32(_mm256_srai_epi32(down, 6), first);
        // Outside: all bits set (the complement of `inside`).
        const __m256i outside =
            _mm256_xor_si256(_mm256_castps_si256(inside), _mm256_set1_epi32(-1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ok + q),
                            _mm256_or_si256(_mm256_and_si256(held, cell), outside));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(off + q), _mm256_slli_epi32(at, 2));
    }
    return q;
}

// The same sixteen samples at a time in 64-byte vectors, the comparisons giving masks: each
// lane worked as takeEight works it, the same floor, truncations, weights or fractions and
// offsets (lanes outside from 0, their unused offsets too). Answers where it stopped (to less
// at most 15).
ZU_AVX512_BEGIN
template <bool Fractions>
ZU_AVX512 int takeSixteen(const SpanBounds& k, const float* xs, const float* ys, int q, int to,
                          int32_t* ok, int32_t* off, int32_t* wt, int32_t* wb, float* fx,
                          float* fy) {
    const __m512 ex1 = _mm512_set1_ps(k.ex1), ey1 = _mm512_set1_ps(k.ey1);
    const __m512 ex2 = _mm512_set1_ps(k.ex2), ey2 = _mm512_set1_ps(k.ey2);
    const __m512 unit = _mm512_set1_ps(16384.0f), half = _mm512_set1_ps(0.5f);
    const int x0 = k.x1 - 1, y0 = k.y1 - 1;
    const __m512i xLast = _mm512_set1_epi32(k.x1 + k.width - 1);
    const __m512i yLast = _mm512_set1_epi32(k.y1 + k.height - 1);
    const __m512i one = _mm512_set1_epi32(16384), low = _mm512_set1_epi32(0xffff);
    const __m512i cw = _mm512_set1_epi32(k.cw);
    const __m512i iFrom = _mm512_set1_epi32(x0 + k.ilo), jFrom = _mm512_set1_epi32(y0 + k.jlo);
    const __m512i iBelow = _mm512_set1_epi32(x0 + k.ilo - 1);
    const __m512i jBelow = _mm512_set1_epi32(y0 + k.jlo - 1);
    const bool iOpen = k.ihi == INT_MAX;
    const __m512i iAbove = _mm512_set1_epi32(iOpen ? INT_MAX : x0 + k.ihi + 1);
    const __m512i jAbove = _mm512_set1_epi32(y0 + k.jhi + 1);
    const __m512i rows = _mm512_set1_epi32(63), first = _mm512_set1_epi32(1);
    for (; q + 16 <= to; q += 16) {
        const __m512 x = _mm512_loadu_ps(xs + q), y = _mm512_loadu_ps(ys + q);
        // Strict on all four sides; NaN is outside (ordered, non-signalling comparisons).
        __mmask16 inside = _mm512_cmp_ps_mask(x, ex1, _CMP_GT_OQ);
        inside = _mm512_mask_cmp_ps_mask(inside, x, ex2, _CMP_LT_OQ);
        inside = _mm512_mask_cmp_ps_mask(inside, y, ey1, _CMP_GT_OQ);
        inside = _mm512_mask_cmp_ps_mask(inside, y, ey2, _CMP_LT_OQ);
        const __m512 ux = _mm512_maskz_sub_ps(inside, x, half);
        const __m512 uy = _mm512_maskz_sub_ps(inside, y, half);
        // The floor in the conversion itself, rounding down: the integer the floor and the
        // truncation give.
        const __m512i i = _mm512_min_epi32(
            _mm512_cvt_roundps_epi32(ux, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), xLast);
        const __m512i j = _mm512_min_epi32(
            _mm512_cvt_roundps_epi32(uy, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), yLast);
        const __m512 ax = _mm512_sub_ps(ux, _mm512_cvtepi32_ps(i));
        const __m512 ay = _mm512_sub_ps(uy, _mm512_cvtepi32_ps(j));
        if constexpr (Fractions) {
            _mm512_storeu_ps(fx + q, ax);
            _mm512_storeu_ps(fy + q, ay);
        } else {
            const __m512i a = _mm512_cvttps_epi32(_mm512_mul_ps(ax, unit));
            const __m512i b = _mm512_cvttps_epi32(_mm512_mul_ps(ay, unit));
            const __m512i w = _mm512_srai_epi32(_mm512_madd_epi16(a, b), 14);
            const __m512i w00 = _mm512_add_epi32(_mm512_sub_epi32(_mm512_sub_epi32(one, a), b), w);
            const __m512i w10 = _mm512_sub_epi32(a, w), w01 = _mm512_sub_epi32(b, w);
            _mm512_storeu_si512(
                wt + q, _mm512_or_si512(_mm512_and_si512(w00, low), _mm512_slli_epi32(w10, 16)));
            _mm512_storeu_si512(
                wb + q, _mm512_or_si512(_mm512_and_si512(w01, low), _mm512_slli_epi32(w, 16)));
        }
        __mmask16 held = _mm512_mask_cmpgt_epi32_mask(inside, j, jBelow);
        held = _mm512_mask_cmpgt_epi32_mask(held, jAbove, j);
        held = _mm512_mask_cmpgt_epi32_mask(held, i, iBelow);
        if (!iOpen) held = _mm512_mask_cmpgt_epi32_mask(held, iAbove, i);
        const __m512i down = _mm512_sub_epi32(j, jFrom);
        const __m512i row = _mm512_maskz_and_epi32(held, down, rows);
        const __m512i at = _mm512_add_epi32(_mm512_madd_epi16(row, cw), _mm512_sub_epi32(i, iFrom));
        const __m512i cell = _mm512_add_epi32(_mm512_srai_epi32(down, 6), first);
        // -1 outside, 0 inside and not held, the cell's number where held.
        const __m512i outside = _mm512_maskz_set1_epi32(_knot_mask16(inside), -1);
        _mm512_storeu_si512(ok + q, _mm512_mask_mov_epi32(outside, held, cell));
        _mm512_storeu_si512(off + q, _mm512_slli_epi32(at, 2));
    }
    return q;
}
ZU_AVX512_END

} // namespace
#endif

void ZuiTCache::SpanRun::take(const ZuiTCache& t, const float* xs, const float* ys, int from,
                              int to, int ilo, int ihi, int jlo, int jhi, bool fractions) {
    int q = from;
#if defined(__GNUC__) && defined(__x86_64__)
    if (zuHaveAvx2()) {
        const SpanBounds k{t.m_ex1,       t.m_ey1,   t.m_ex2,    t.m_ey2, t.m_region.x1,
                           t.m_region.y1, t.m_width, t.m_height, t.m_cw,  ilo,
                           ihi,           jlo,       jhi};
        if (fractions) {
            if (zuHaveAvx512()) q = takeSixteen<true>(k, xs, ys, q, to, ok, off, wt, wb, fx, fy);
            q = takeEight<true>(k, xs, ys, q, to, ok, off, wt, wb, fx, fy);
        } else {
            if (zuHaveAvx512()) q = takeSixteen<false>(k, xs, ys, q, to, ok, off, wt, wb, fx, fy);
            q = takeEight<false>(k, xs, ys, q, to, ok, off, wt, wb, fx, fy);
        }
    }
#endif
#if defined(__SSE2__)
    const __m128 ex1 = _mm_set1_ps(t.m_ex1), ey1 = _mm_set1_ps(t.m_ey1);
    const __m128 ex2 = _mm_set1_ps(t.m_ex2), ey2 = _mm_set1_ps(t.m_ey2);
    const __m128 unit = _mm_set1_ps(16384.0f), half = _mm_set1_ps(0.5f);
    // The blocks are found in the image's own columns and rows (the frame's from the pixel
    // before the region's first): the last pixel of the region, and the held range there.
    const int x0 = t.m_region.x1 - 1, y0 = t.m_region.y1 - 1;
    const __m128i xLast = _mm_set1_epi32(t.m_region.x1 + t.m_width - 1);
    const __m128i yLast = _mm_set1_epi32(t.m_region.y1 + t.m_height - 1);
    const __m128i one = _mm_set1_epi32(16384), low = _mm_set1_epi32(0xffff);
    const __m128i cw = _mm_set1_epi32(t.m_cw);
    const __m128i iFrom = _mm_set1_epi32(x0 + ilo), jFrom = _mm_set1_epi32(y0 + jlo);
    // Below the range's first, or past its last (compared as lo - 1 < v < hi + 1 with the
    // ends kept in the integers).
    const __m128i iBelow = _mm_set1_epi32(x0 + ilo - 1), jBelow = _mm_set1_epi32(y0 + jlo - 1);
    const __m128i iAbove = _mm_set1_epi32(ihi == INT_MAX ? INT_MAX : x0 + ihi + 1);
    const __m128i jAbove = _mm_set1_epi32(y0 + jhi + 1);
    const bool iOpen = ihi == INT_MAX;
    const __m128i rows = _mm_set1_epi32(63), first = _mm_set1_epi32(1);
    auto atMost = [](__m128i v, __m128i top) {
        const __m128i over = _mm_cmpgt_epi32(v, top);
        return _mm_or_si128(_mm_andnot_si128(over, v), _mm_and_si128(over, top));
    };
    // The floor of u, at most `last`: the truncation less one where it went up (u negative).
    auto floorAtMost = [&](__m128 u, __m128i last) {
        const __m128i t = _mm_cvttps_epi32(u);
        const __m128i up = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), u));
        return atMost(_mm_add_epi32(t, up), last);
    };
    for (; q + 4 <= to; q += 4) {
        const __m128 x = _mm_loadu_ps(xs + q), y = _mm_loadu_ps(ys + q);
        // Strict on all four sides; NaN is outside.
        const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(x, ex1), _mm_cmplt_ps(x, ex2)),
                                         _mm_and_ps(_mm_cmpgt_ps(y, ey1), _mm_cmplt_ps(y, ey2)));
        // The block and fraction as ZuiTCache::blockAt works them out. Lanes outside are worked
        // from 0, away from the conversions' overflow; unused.
        const __m128 ux = _mm_and_ps(inside, _mm_sub_ps(x, half));
        const __m128 uy = _mm_and_ps(inside, _mm_sub_ps(y, half));
        const __m128i i = floorAtMost(ux, xLast), j = floorAtMost(uy, yLast);
        const __m128 ax = _mm_sub_ps(ux, _mm_cvtepi32_ps(i)),
                     ay = _mm_sub_ps(uy, _mm_cvtepi32_ps(j));
        if (fractions) {
            _mm_storeu_ps(fx + q, ax);
            _mm_storeu_ps(fy + q, ay);
        } else {
            const __m128i a = _mm_cvttps_epi32(_mm_mul_ps(ax, unit));
            const __m128i b = _mm_cvttps_epi32(_mm_mul_ps(ay, unit));
            // Both fractions are within 0..16384: their 16-bit products are exact.
            const __m128i w = _mm_srai_epi32(_mm_madd_epi16(a, b), 14);
            const __m128i w00 = _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(one, a), b), w);
            const __m128i w10 = _mm_sub_epi32(a, w), w01 = _mm_sub_epi32(b, w);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(wt + q),
                             _mm_or_si128(_mm_and_si128(w00, low), _mm_slli_epi32(w10, 16)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(wb + q),
                             _mm_or_si128(_mm_and_si128(w01, low), _mm_slli_epi32(w, 16)));
        }
        __m128i held = _mm_and_si128(_mm_cmpgt_epi32(j, jBelow), _mm_cmplt_epi32(j, jAbove));
        held = _mm_and_si128(held, _mm_cmpgt_epi32(i, iBelow));
        if (!iOpen) held = _mm_and_si128(held, _mm_cmplt_epi32(i, iAbove));
        held = _mm_and_si128(held, _mm_castps_si128(inside));
        // Within its cell the row is below 64 and the cell's width below 32768 (a band
        // holds at most wideCellBytes): the row's product is a 16-bit multiply-add. The held
        // cells start at frame rows jlo, jlo + 64, ...: a block's cell is its row down from
        // jlo over 64, its row there the rest.
        const __m128i down = _mm_sub_epi32(j, jFrom);
        const __m128i row = _mm_and_si128(held, _mm_and_si128(down, rows));
        const __m128i at = _mm_add_epi32(_mm_madd_epi16(row, cw), _mm_sub_epi32(i, iFrom));
        const __m128i cell = _mm_add_epi32(_mm_srai_epi32(down, 6), first);
        const __m128i outside = _mm_xor_si128(_mm_castps_si128(inside), _mm_set1_epi32(-1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ok + q),
                         _mm_or_si128(_mm_and_si128(held, cell), outside));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(off + q), _mm_slli_epi32(at, 2));
    }
#endif
    for (; q < to; q++) {
        const float x = xs[q], y = ys[q];
        const bool inside = x > t.m_ex1 && x < t.m_ex2 && y > t.m_ey1 && y < t.m_ey2;
        ok[q] = inside ? 0 : -1;
        if (!inside) continue;
        float ax, ay;
        const int i = blockAt(x, t.m_region.x1, t.m_width, ax);
        const int j = blockAt(y, t.m_region.y1, t.m_height, ay);
        if (fractions) {
            fx[q] = ax;
            fy[q] = ay;
        } else {
            weightPairs(int32_t(ax * 16384.0f), int32_t(ay * 16384.0f), wt[q], wb[q]);
        }
        if (i >= ilo && i <= ihi && j >= jlo && j <= jhi) {
            ok[q] = 1 + ((j - jlo) >> 6);
            off[q] = 4 * (((j - jlo) & 63) * t.m_cw + (i - ilo));
        }
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
namespace {

// The 2 x 2 blocks of two samples (p00 p10 at pa and pb, p01 p11 `down` channels on) in the
// halves of a 32-byte vector each, as signed 16-bit values: 16-bit samples offset by -32768,
// bytes as they are.
template <class T>
__attribute__((target("avx2"))) inline void blocksOf(size_t down, const T* pa, const T* pb,
                                                     __m256i& top, __m256i& bottom) {
    if constexpr (sizeof(T) == 2) {
        const __m256i flip = _mm256_set1_epi16(int16_t(-32768));
        const __m256i a = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb)), 1);
        const __m256i b = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + down))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + down)), 1);
        top = _mm256_xor_si256(a, flip);
        bottom = _mm256_xor_si256(b, flip);
    } else {
        top = _mm256_cvtepu8_epi16(
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb))));
        bottom = _mm256_cvtepu8_epi16(
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa + down)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb + down))));
    }
}

// Samples a and b of a run blended in a 32-byte vector, a in the low 16-byte half and b in
// the high one: p00 p10 above and p01 p11 below (as blocksOf takes them) set channel by
// channel in pairs, weighted by wt and wb (each half's sample's weight pair in all four of its
// lanes), summed and rounded: each sample's four channels as 32-bit values in the depth's
// range.
template <class T>
__attribute__((target("avx2"))) inline __m256i
blendTwo(const T* cell, size_t down, const int32_t* off, int a, int b, __m256i wt, __m256i wb) {
    const __m256i pairs = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
    __m256i top, bottom;
    blocksOf(down, cell + off[a], cell + off[b], top, bottom);
    const __m256i t = _mm256_shuffle_epi8(top, pairs);
    const __m256i u = _mm256_shuffle_epi8(bottom, pairs);
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(t, wt), _mm256_madd_epi16(u, wb));
    // The 16-bit samples' offset's share, 32768 x 16384, added back.
    const __m256i offset = _mm256_set1_epi32(sizeof(T) == 2 ? 32768 * 16384 : 0);
    return _mm256_srli_epi32(_mm256_add_epi32(sum, offset), 14);
}

// Four samples' channels (32-bit values in the depth's range, each half of `v` two samples)
// packed to the depth, in order: a 16-byte half of each of two vectors, even and odd samples
// in turn (see blendPairs), stored at out.
template <class T>
__attribute__((target("avx2"))) inline void storeFour(T* out, __m256i even, __m256i odd) {
    zuivec::storeSixteen(out, _mm256_packus_epi32(even, odd));
}

// Two samples' channels (the low 16-byte half of each half of `v`) packed to the depth and
// stored at out.
template <class T> __attribute__((target("avx2"))) inline void storeTwo(T* out, __m256i v) {
    const __m256i words = _mm256_packus_epi32(v, v);
    if constexpr (sizeof(T) == 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(words, 0x08)));
    } else {
        // Each half's sample in its first four bytes.
        const __m256i bytes = _mm256_packus_epi16(words, words);
        _mm_storel_epi64(
            reinterpret_cast<__m128i*>(out),
            _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1)));
    }
}

// The weight pairs of the samples `pick` names in each 16-byte half of `w`, in all four lanes
// of that half.
__attribute__((target("avx2"))) inline __m256i spreadWeights(__m256i w, __m256i pick) {
    return _mm256_castps_si256(_mm256_permutevar_ps(_mm256_castsi256_ps(w), pick));
}

} // namespace

template <class T>
__attribute__((target("avx2"), aligned(64))) int ZuiTCache::blendPairs(const T* cell, size_t cw,
                                                                       const SpanRun& run, int q,
                                                                       int m, T* out, int32_t id) {
    const __m128i ids = _mm_set1_epi32(id);
    const size_t down = 4 * cw;
    const __m256i pickEven = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i pickOdd = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    // Whether samples k .. k + 3 are all held in the cell.
    auto four = [&](int k) {
        const __m128i got = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.ok + k));
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(got, ids))) == 15;
    };
    // Four at a time while all four are held: samples q and q + 2 in one vector, q + 1 and
    // q + 3 in another, so that the pack, taking 64 bits of each in turn in each half, puts
    // them in order; the sums are within the depth's range, packed with unsigned saturation.
    for (; q + 4 <= m && four(q); q += 4) {
        const __m256i wts = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.wt + q)));
        const __m256i wbs = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.wb + q)));
        const __m256i even = blendTwo(cell, down, run.off, q, q + 2, spreadWeights(wts, pickEven),
                                      spreadWeights(wbs, pickEven));
        const __m256i odd = blendTwo(cell, down, run.off, q + 1, q + 3, spreadWeights(wts, pickOdd),
                                     spreadWeights(wbs, pickOdd));
        storeFour(out + 4 * q, even, odd);
    }
    const __m256i pickFirst = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    for (; q + 2 <= m && run.ok[q] == id && run.ok[q + 1] == id; q += 2) {
        const __m256i wts =
            _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(run.wt + q)));
        const __m256i wbs =
            _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(run.wb + q)));
        const __m256i sum = blendTwo(cell, down, run.off, q, q + 1, spreadWeights(wts, pickFirst),
                                     spreadWeights(wbs, pickFirst));
        storeTwo(out + 4 * q, sum);
    }
    return q;
}

template int ZuiTCache::blendPairs(const uint8_t*, size_t, const SpanRun&, int, int, uint8_t*,
                                   int32_t);
template int ZuiTCache::blendPairs(const uint16_t*, size_t, const SpanRun&, int, int, uint16_t*,
                                   int32_t);

ZU_AVX512_BEGIN
namespace {

// The 16 bytes of p00 p10 (or p01 p11, `at` further on) of samples k, k + 2, k + 4 and k + 6
// in the quarters of a 64-byte vector, taken as signed values (flipped by 32768) and set
// channel by channel in pairs for the multiply-add. Loaded 16 bytes a sample: gathering the
// eight samples' p00, p10, p01 and p11 64 bits at a time took over twice as long instead.
ZU_AVX512 inline __m512i blockQuarters(const uint16_t* cell, const int32_t* off, int k, size_t at) {
    const __m512i flip = _mm512_set1_epi16(int16_t(-32768));
    const __m512i pairs =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
    const uint16_t* p0 = cell + off[k] + at;
    const uint16_t* p1 = cell + off[k + 2] + at;
    const uint16_t* p2 = cell + off[k + 4] + at;
    const uint16_t* p3 = cell + off[k + 6] + at;
    __m512i v = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0)));
    v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1)), 1);
    v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2)), 2);
    v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p3)), 3);
    return _mm512_shuffle_epi8(_mm512_xor_si512(v, flip), pairs);
}

// The weighted sums of four samples set out in pairs (t: p00 p10, u: p01 p11), rounded as
// blendPair rounds them, with their weights taken from the eight of wts and wbs by `spread`:
// each sample's four channels as 32-bit values less 32768.
ZU_AVX512 inline __m512i weighFour(__m512i t, __m512i u, __m256i wts, __m256i wbs, __m512i spread) {
    const __m512i offset = _mm512_set1_epi32(32768 * 16384), half = _mm512_set1_epi32(32768);
    const __m512i wt = _mm512_permutexvar_epi32(spread, _mm512_castsi256_si512(wts));
    const __m512i wb = _mm512_permutexvar_epi32(spread, _mm512_castsi256_si512(wbs));
    const __m512i sum = _mm512_add_epi32(_mm512_madd_epi16(t, wt), _mm512_madd_epi16(u, wb));
    return _mm512_sub_epi32(_mm512_srli_epi32(_mm512_add_epi32(sum, offset), 14), half);
}

} // namespace

ZU_AVX512 int ZuiTCache::blendQuads(const uint16_t* cell, size_t cw, const SpanRun& run, int q,
                                    int m, uint16_t* out, int32_t id) {
    const __m512i flip = _mm512_set1_epi16(int16_t(-32768));
    const size_t down = 4 * cw;
    const __m256i ids = _mm256_set1_epi32(id);
    const __m512i spreadEven = _mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6);
    const __m512i spreadOdd = _mm512_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7);
    // Eight at a time while all eight are held: the even samples in one vector and the odd in
    // another, so that the pack, taking 64 bits of each in turn, puts them in order.
    for (; q + 8 <= m; q += 8) {
        // All eight held in the cell, or the steps after go on.
        const __m256i got = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.ok + q));
        if (_mm256_cmpeq_epi32_mask(got, ids) != 0xff) break;
        const __m256i wts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.wt + q));
        const __m256i wbs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.wb + q));
        const __m512i even = weighFour(blockQuarters(cell, run.off, q, 0),
                                       blockQuarters(cell, run.off, q, down), wts, wbs, spreadEven);
        const __m512i odd =
            weighFour(blockQuarters(cell, run.off, q + 1, 0),
                      blockQuarters(cell, run.off, q + 1, down), wts, wbs, spreadOdd);
        _mm512_storeu_si512(out + 4 * q, _mm512_xor_si512(_mm512_packs_epi32(even, odd), flip));
    }
    return q;
}
ZU_AVX512_END
#else
template <class T>
int ZuiTCache::blendPairs(const T*, size_t, const SpanRun&, int q, int, T*, int32_t) {
    return q;
}
template int ZuiTCache::blendPairs(const uint8_t*, size_t, const SpanRun&, int, int, uint8_t*,
                                   int32_t);
template int ZuiTCache::blendPairs(const uint16_t*, size_t, const SpanRun&, int, int, uint16_t*,
                                   int32_t);
int ZuiTCache::blendQuads(const uint16_t*, size_t, const SpanRun&, int q, int, uint16_t*, int32_t) {
    return q;
}
#endif
