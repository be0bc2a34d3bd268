// The tile cache: random access to an operator's input. Line operators pull their input in
// strips of rows in output order; a warp, a turn or a mirror needs input pixels in an order
// that the output alone decides. ZuiTCache pulls the input once per render pass, strip by
// strip from the top, as reads ask for lower rows, and keeps it in a store of rectangular
// cells (the tiles of a ZuiCache) from which any pixel can be read again. The input first
// passes an inner pre-filter (ZuiPreFilter) that a warp that minifies sets to shrink it.
//
// It is the base of the warp engine (ZuiWarp.h) and of Flip. The node answers no image
// request itself: a subclass answers "_cacheOut"'s oBuf, cacheId and rDod and
// "_prescaleIn"'s rRoi (the region cached); without an answer the domain is the pre-filtered
// input's and the region the output's.
//
// Cells. With ov the overlap, cell (tx, ty) holds cell width = xCell + ov columns from image
// column x1 - ov + tx xCell and cell height = yCell + ov rows from y1 - ov + ty yCell: each
// cell repeats the last ov columns and rows of its left and upper neighbours, and the first
// cells hold ov columns and rows of background in front of the image. A cell's memory is its
// colour block (rows of cell-width pixels a, b, g, r at the input's depth) followed by its
// depth block (rows of cell-width floats). The fetchers address cells as 64 x 64 pixels: the
// integer-position ones with no overlap, the bilinear and block ones with an overlap of 1,
// where a cache with wideCells set makes each row of cells one band across the region instead
// (64 + 1 rows of width + 2 columns, while a band stays within wideCellBytes): the input's
// rows are then pulled straight into their band, with no copy into cells.
//
// Threads. Fills, reads, cleaning, flushing and markers run on the thread that evaluates the
// graph. The fetchers with a ZuiThread argument run in the shares of a fork, each share with
// a pinned-cell slot of its own; they never fill (a share may not evaluate plugs): a fetch
// that needs rows below the fill row answers tcStop and records the row in the share's slot
// (stopRow), and the forking thread fills once for every stopped share before they resume.
#pragma once

#include "ZuiBData.h"
#include "ZuiCache.h"
#include "ZuCpu.h"
#include "ZuiClassName.h"
#include "ZuiFx.h"
#include "ZuiThread.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class ZuiPreFilter;

// The cell geometry (0 or below: the region's width, the input's best strip height), the
// overlap (non-zero forces 64 x 64 cells), the pre-filtered input, and the set-up.
#define ZUI_TCACHE_PLUGS(P)                                                                        \
    P(XCellSize, "_xCellSize", Int, "64", Output | Hidden)                                         \
    P(YCellSize, "_yCellSize", Int, "64", Output | Hidden)                                         \
    P(Overlap, "_overlap", Int, "0", Output | Hidden)                                              \
    P(PrescaleIn, "_prescaleIn", Image, nullptr, Hidden)                                           \
    P(CacheInit, "_tc_CacheInit", Int, nullptr, Output | Hidden)

class ZuiTCache : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_TCACHE_PLUGS)
    // "ZuiTCache", registered under "ZuiCMonadic".
    ZUI_NODE_CLASS();

    ZuiTCache();
    ~ZuiTCache() override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;

    // What a threaded fetch answers when it needs rows below the fill row.
    static const int tcStop = 1;
    // Worker slots: at most this many shares fetch at once.
    static const int maxSlots = 32;

    enum tcCMode { tcCAbove = 0, tcCBelow = 1 };

    // The pre-scale: asks the pre-filter for (xScale, yScale) and answers the factors it
    // really applied and the offsets mapping an input position to the pre-filtered image
    // (x' = x xScale + xOffset). An axis it cannot reduce answers 1 and offset 0.
    void setPreScale(float& xScale, float& yScale, float& xOffset, float& yOffset);
    void setPreScale(double& xScale, double& yScale, double& xOffset, double& yOffset);

    // Drops the cache: releases the pinned cells, deletes the store and the scratch buffer;
    // the fill and clean rows become -1. Nothing can be read until "_tc_CacheInit" is
    // evaluated again. Asked while a fill pulls rows into the store (the pull changed the
    // graph, and with it this node's identity), the store stays until the fill returns, which
    // then fails, and goes there.
    void tcReset();
    // Sets the store's current marker (0..0x3fffff) and remembers it.
    void tcSetMarker(int m);
    // Pulls input rows until the end of the cell row holding row y, plus the overlap (at most
    // y2), is stored. 0, or -1 when interrupted, when the input fails (the interrupt is then
    // set) or when a reset was asked meanwhile. Evaluating thread only.
    int tcFill(int y);
    // Copies the cached rectangle [x1, x2) x [y1, y2) into buffers laid out as a ZuiIBuf's
    // (rows of (x2 - x1) pixels plus colourPad channels, depth rows plus depthPad floats);
    // either pointer may be null. For an overlap of 0 and whole-width rows. Upside down, row
    // y2 - 1 comes first. The rows are copied over the workers (evaluating thread only). 0,
    // or -1 when the fill fails.
    int tcRead(void* colour, float* depth, int colourPad, int depthPad, int x1, int y1, int x2,
               int y2, bool upsideDown = false);
    // Takes the same arguments as tcRead and stores nothing: the cache only reads its input.
    int tcWrite(const void*, const float*, int, int, int, int, int, int) { return 0; }
    // Copies rows [r1, r2) of a frame of rows (columns cx1..cx2 of it) into the same rows of
    // a cell from its column 0; the reverse for tcCopyFrom, whose cell rows land at columns
    // cx1..cx2 of rows spanning the region's width. Pads as tcRead's.
    void tcCopyTo(unsigned char* cell, const unsigned char* colour, const float* depth, int cx1,
                  int r1, int cx2, int r2, int colourPad, int depthPad);
    void tcCopyFrom(const unsigned char* cell, unsigned char* colour, float* depth, int cx1,
                    int r1, int cx2, int r2, int colourPad, int depthPad);
    // Releases the cell rows no longer needed: tcCBelow those from the fill row back up to the
    // one holding y (kept unless y is its first row), moving the fill row back; tcCAbove those
    // from the clean row down to the one holding y - 1.
    void tcClean(int y, tcCMode mode);
    // Releases the unpinned cells last used more than a cell height before the marker.
    void tcFlush();

    // The fetchers. Each answers 0, or -1 when a fill it needed failed; the threaded ones
    // (leading ZuiThread*, the share's record) answer tcStop where a fill is needed. Colour is
    // 4 channels a, b, g, r of uint8_t, uint16_t or float; outside the cached region, or in a
    // cell the store released, they give the background pixel.
    // Nearest pixel at integer position (x, y): 64 x 64 cells, no overlap.
    template <class T> int tcPixel(T* c, int x, int y) { return intFetch<T>(m_pin, c, nullptr, x, y); }
    template <class T> int tcPixel(T* c, float* z, int x, int y) {
        return intFetch<T>(m_pin, c, z, x, y);
    }
    int tcPixelZ(float* z, int x, int y) { return intFetch<float>(m_pin, nullptr, z, x, y); }
    // The 2 x 2 block p00, p10, p01, p11 at frame position (i, j) of the cells with overlap 1
    // (frame column 0 is image column x1 - 1, row 0 row y1 - 1).
    template <class T> int tcPixel4(T* c, int i, int j) {
        return blockFetch<T>(m_pin, c, nullptr, i, j);
    }
    template <class T> int tcPixel4(T* c, float* z, int i, int j) {
        return blockFetch<T>(m_pin, c, z, i, j);
    }
    int tcPixel4Z(float* z, int i, int j) { return blockFetch<float>(m_pin, nullptr, z, i, j); }
    // Bilinear at image position (x, y) (pixel centres at +0.5): 64 x 64 cells with overlap 1.
    // 8-bit and 16-bit colour alone interpolate in 14-bit fixed point, truncated; with depth
    // in floats, truncated; float colour and depth in floats.
    template <class T> int tcPixel(T* c, float x, float y) {
        return floatFetch<T>(m_pin, c, nullptr, x, y);
    }
    template <class T> int tcPixel(T* c, float* z, float x, float y) {
        return floatFetch<T>(m_pin, c, z, x, y);
    }
    int tcPixelZ(float* z, float x, float y) { return floatFetch<float>(m_pin, nullptr, z, x, y); }
    template <class T> int tcPixel(ZuiThread* t, T* c, int x, int y) {
        return intFetch<T>(slot(t), c, nullptr, x, y);
    }
    template <class T> int tcPixel(ZuiThread* t, T* c, float* z, int x, int y) {
        return intFetch<T>(slot(t), c, z, x, y);
    }
    int tcPixelZ(ZuiThread* t, float* z, int x, int y) {
        return intFetch<float>(slot(t), nullptr, z, x, y);
    }
    template <class T> int tcPixel4(ZuiThread* t, T* c, int i, int j) {
        return blockFetch<T>(slot(t), c, nullptr, i, j);
    }
    template <class T> int tcPixel4(ZuiThread* t, T* c, float* z, int i, int j) {
        return blockFetch<T>(slot(t), c, z, i, j);
    }
    int tcPixel4Z(ZuiThread* t, float* z, int i, int j) {
        return blockFetch<float>(slot(t), nullptr, z, i, j);
    }
    template <class T> int tcPixel(ZuiThread* t, T* c, float x, float y) {
        return floatFetch<T>(slot(t), c, nullptr, x, y);
    }
    template <class T> int tcPixel(ZuiThread* t, T* c, float* z, float x, float y) {
        return floatFetch<T>(slot(t), c, z, x, y);
    }
    int tcPixelZ(ZuiThread* t, float* z, float x, float y) {
        return floatFetch<float>(slot(t), nullptr, z, x, y);
    }
    // The bilinear 8-bit or 16-bit pixel of a 2 x 2 block (s0: p00 p10, s1: p01 p11, four
    // channels each) at fractions (fx, fy) in 0..1, in 14-bit fixed point, truncated.
    template <class T> static void bilinearFixed(T* c, const T* s0, const T* s1, float fx, float fy);
    // The same at the fractions in 14 bits, ax = int(fx 16384) and ay = int(fy 16384).
    template <class T>
    static void bilinearFixed(T* c, const T* s0, const T* s1, int32_t ax, int32_t ay);
    // The frame column (or row) of the block that a bilinear sample at v reads, in a region
    // whose pixels start at lo, size of them, and the sample's fraction across the block in f.
    // Worked from v less half a pixel, its floor and the rest, which do not depend on the
    // region: v less the region's edge rounds differently for each region, and a sample then
    // blended with other weights where another region held it. The block starts at most at
    // the region's last pixel (the fraction is then up to 1). For v inside the edge bounds.
    static int blockAt(float v, int lo, int size, float& f) {
        const float u = v - 0.5f;
        // The floor: the truncation, less one where it went up (u negative).
        const int t = int(u);
        const int a = std::min(t - (float(t) > u ? 1 : 0), lo + size - 1);
        f = u - float(a);
        return a - (lo - 1);
    }
    // The fill row a share's stopped fetch asked for; the forking thread fills with it.
    int stopRow(ZuiThread* t) { return slot(t).need; }
    int stopRow(int share) const { return m_slots[share % maxSlots].need; }

    // The cache state, for subclasses and tests (valid after "_tc_CacheInit").
    const ZuiIRect& region() const { return m_region; }
    int fillRow() const { return m_fillRow; }
    int cleanRow() const { return m_cleanRow; }
    int cellsAcross() const { return m_nx; }
    int cellsDown() const { return m_ny; }
    int cellWidth() const { return m_cw; }
    int cellHeight() const { return m_ch; }
    int xCell() const { return m_xCell; }
    int yCell() const { return m_yCell; }
    ZuiCache* store() const { return m_store; }
    ZuiPreFilter* getPreFilter() const { return m_preFilter; }
    // The fills that pulled rows since the node was made.
    int fillCount() const { return m_fills; }

    // The amount of the three-tap sharpening of the pulled rows (general fill path), 0 for
    // none; set before the cache fills.
    float sharpen = 0;
    // Whether cells with an overlap are bands across the region (see the top); set before the
    // cache is set up. The warps set it.
    bool wideCells = false;
    static constexpr size_t wideCellBytes = size_t(8) << 20;

protected:
    // A pinned-cell slot: the cells held, each kept pinned until a fetch needs another cell
    // in its place, and the row a stopped threaded fetch needs. The unthreaded slot holds one
    // cell, and the bands of its last run of samples (floatSpan) apart; a share's slot holds
    // up to `ways` cells (by cell index modulo `ways`, so the cells of two rows of cells across
    // a 4096-pixel region stay), so that workers sharing a row of cells do not take the
    // store's locks at every change of cell: their pins go when the strip ends.
    static const int ways = 128;
    struct Held {
        unsigned char* data = nullptr; // null when the store had nothing for the cell
        int index = -1;                // -1 for none
        bool pinned = false;
    };
    struct Pin {
        Held* held;
        int mask; // ways - 1, or 0 for the one cell of the unthreaded slot
        int need = 0;
    };
    Pin& slot(ZuiThread* t) { return m_slots[t ? t->index % maxSlots : 0]; }
    // Releases the pinned cells of every slot (evaluating thread).
    void releasePins();
    // Makes the shares' slots (evaluating thread, before their first fork).
    void prepareSlots();
    // Called by tcReset after the cache is dropped, for subclasses that keep state with it.
    virtual void resetDone() {}
    // Sets the cache up (what evaluating "_tc_CacheInit" does).
    void setUp();
    // Brings the set-up up to date, making it again after a reset that left its plug valid;
    // false when there is no cache state (nothing set up).
    bool ensureSetUp();

    // The cell of index idx through a slot: kept pinned until a fetch falls in another cell.
    unsigned char* pinCell(Pin& p, int idx);
    // Whether the rows a fetch needs are stored: `need` is the fill row it asks for (the row
    // after its own for a pixel, two after the block's first for a block). Fills with
    // tcFill(need) when the slot is the unthreaded one; 0 when stored, -1 when a fill failed,
    // tcStop (need kept in the slot) when a share must stop.
    int ensureRows(Pin& p, int need);
    template <class T> void background(T* c, float* z, int n) const;
    template <class T> int intFetch(Pin& p, T* c, float* z, int x, int y);
    template <class T> int blockFetch(Pin& p, T* c, float* z, int i, int j);
    template <class T> int floatFetch(Pin& p, T* c, float* z, float x, float y) {
        Cursor cur;
        return floatFetch<T>(p, cur, c, z, x, y);
    }
    // What a run of bilinear fetches keeps from one sample to the next: the cell it last read
    // through the slot. Samples that fall in that cell, on rows already stored, read it
    // through the pointer alone; any other goes through the slot (and may fill, after which
    // the cursor starts again).
    struct Cursor {
        int index = -1;
        const unsigned char* cell = nullptr;
    };
    template <class T> int floatFetch(Pin& p, Cursor& cur, T* c, float* z, float x, float y);
    // Bilinear colour alone of the n samples at (xs[k], ys[k]) into c (four channels each, of
    // any depth): what floatFetch gives for each in turn. The positions are taken sixteen,
    // eight or four at a time through the blocks' indices and fractions, and a sample whose
    // block lies in a cell held for the run, on rows already stored, is blended there at once;
    // any other goes through floatFetch. The cells held: the cursor's; in a cache one cell
    // across (the bands), the bands that the rows of each 64 samples' first and last blocks
    // span, up to windowBands of them, pinned together (filled first on the evaluating thread),
    // so that a run that crosses from band to band, as a turned row does every few dozen
    // samples, goes on without a fetch alone. Answers as floatFetch; `done` counts the samples
    // written before a non-zero answer (the one that stopped is not written).
    template <class T>
    int floatSpan(Pin& p, Cursor& cur, T* c, const float* xs, const float* ys, int n, int& done);
    // What floatSpan works out for a run of samples: for 8-bit and 16-bit colour its weights
    // as 16-bit pairs (wt: w00 and w10, wb: w01 and w11, from its fractions in 14 bits), for
    // float colour its fractions themselves (fx, fy, as blockAt gives them); and, against held
    // cells of 64 rows each, one below the other, holding frame columns ilo..ihi and rows
    // jlo..jhi together, where its block lies (ok: -1 outside the edges, 0 inside but not
    // held, else 1 + the number of the cell from the top) and the block's first channel in its
    // cell (off, in channels).
    struct SpanRun {
        static constexpr int most = 64;
        alignas(16) int32_t ok[most], off[most], wt[most], wb[most];
        alignas(16) float fx[most], fy[most];
        // Samples from..to - 1 of the positions xs, ys; with `fractions` set, fx and fy in place
        // of the weight pairs.
        void take(const ZuiTCache& t, const float* xs, const float* ys, int from, int to, int ilo,
                  int ihi, int jlo, int jhi, bool fractions = false);
    };
    // The weights of a block at fractions ax, ay in 14 bits, as 16-bit pairs: wt holds w00 and
    // w10, wb w01 and w11 (as bilinearFixed weighs them).
    static void weightPairs(int32_t ax, int32_t ay, int32_t& wt, int32_t& wb);
    // The 8-bit or 16-bit bilinear pixel of a block from its weight pairs (as bilinearFixed).
    template <class T>
    static void blendFixed(T* c, const T* s0, const T* s1, int32_t wt, int32_t wb);
    static void blendFixed16(uint16_t* c, const uint16_t* s0, const uint16_t* s1, int32_t wt,
                             int32_t wb);
    // Blends the run's 8-bit or 16-bit samples held in cell `id` (their ok) from q on, four and
    // then two at a time in 32-byte vectors, while all of them are held there; answers where it
    // stopped. Processors with AVX2 only.
    template <class T>
    static int blendPairs(const T* cell, size_t cw, const SpanRun& run, int q, int m, T* out,
                          int32_t id);
    // Blends the run's float samples held in cell `id` from q on, each sample's four channels
    // in one vector, with floatFetch's formula and order of operations; answers where it
    // stopped.
    static int blendFloats(const float* cell, size_t cw, const SpanRun& run, int q, int m,
                           float* out, int32_t id);
    // The same eight at a time in 64-byte vectors, leaving what remains to blendPairs.
    // Processors with AVX-512 only.
    static int blendQuads(const uint16_t* cell, size_t cw, const SpanRun& run, int q, int m,
                          uint16_t* out, int32_t id);
    // The most bands a run of samples holds at once.
    static const int windowBands = 4;
    // What a run of samples reads from: the cells held (the cursor's, or the bands from the
    // first, pinned) and the frame columns and rows whose blocks they hold on stored rows.
    struct SpanCells {
        const unsigned char* cell[windowBands] = {};
        int ilo = 0, ihi = -1, jlo = 0, jhi = -1;
    };
    // The bands a run of n samples at rows ys reads, held in `at`: those of the rows of its
    // first and last blocks, and those between (up to windowBands), filled first through the
    // unthreaded slot. 0, or -1 when a fill failed.
    int holdBands(Pin& p, SpanCells& at, const float* ys, int n);

    ZuiPreFilter* m_preFilter;

    // The cache state.
    ZuiIRect m_region;
    int m_width = 0, m_height = 0;
    float m_ex1 = 0, m_ey1 = 0, m_ex2 = 0, m_ey2 = 0; // edge bounds
    int m_bytes = 1, m_mask = 0, m_pixelSize = 0, m_stripHeight = 64;
    int m_xCell = 64, m_yCell = 64, m_cw = 64, m_ch = 64, m_nx = 0, m_ny = 0, m_ov = 0;
    // How the block fetchers find a frame column's cell and its column there: i >> m_xShift
    // and i & m_xMask (6 and 63 for 64 x 64 cells; 31 and all ones for bands).
    int m_xShift = 6, m_xMask = 63;
    ZuiCache* m_store = nullptr;
    ZuiBuffer m_scratch;
    ZuiIBuf m_request;
    int m_fillRow = -1, m_cleanRow = -1;
    bool m_ready = false; // set up since the last reset
    int m_filling = 0;    // fills in progress (tcFill)
    bool m_resetAsked = false; // a reset asked during a fill, made when it returns
    int m_marker = 0x3fffff;
    size_t m_depthOffset = 0; // in floats from the cell's start
    ZuiBPixel m_bgPixel;
    float m_bg[5] = {0, 0, 0, 0, 0};
    uint8_t m_bg8[4] = {0, 0, 0, 0};
    uint16_t m_bg16[4] = {0, 0, 0, 0};
    Pin m_pin;             // the unthreaded fetchers' slot
    Pin m_slots[maxSlots]; // the shares' slots
    Held m_one;            // the unthreaded slot's cell
    Pin m_runPin;          // the bands of the unthreaded slot's last run of samples
    Held m_runHeld[windowBands]; // their cells
    std::vector<Held> m_held; // the shares' cells, made by prepareSlots
    int m_fills = 0;
    std::vector<const unsigned char*> m_readCells; // the cells tcRead pinned

private:
    int fillSimple(int row, int t);
    int fillBand(int row, int t);
    int fillGeneral(int row, int t);
    bool pullRows(ZuiIBuf& desc);
    void sharpenRows(unsigned char* colour, int rows, int rowChannels);
};

// ---------------------------------------------------------------------------------------
// The fetchers

// 14-bit fixed point: with ax, ay the fractions in 14 bits and w = (ax ay) >> 14, the
// pixel is (p00 16384 + (p10 - p00) ax + (p01 - p00) ay + (p00 - p10 - p01 + p11) w) >> 14,
// truncated. That sum is, exactly, p00 w00 + p10 w10 + p01 w01 + p11 w11 with the weights
// w00 = 16384 - ax - ay + w, w10 = ax - w, w01 = ay - w and w11 = w, each in 0..16384 and
// summing to 16384, so it is at most 65535 x 16384 and fits 32 bits; the vector form sums the
// products in 16-bit multiply-adds, 8-bit samples as they are and 16-bit ones offset by -32768
// to fit their signed range, the offset's share, 32768 x 16384, added back.
template <class T>
inline void ZuiTCache::bilinearFixed(T* c, const T* s0, const T* s1, float fx, float fy) {
    bilinearFixed(c, s0, s1, int32_t(fx * 16384.0f), int32_t(fy * 16384.0f));
}

template <class T>
inline void ZuiTCache::bilinearFixed(T* c, const T* s0, const T* s1, int32_t ax, int32_t ay) {
    int32_t wt, wb;
    weightPairs(ax, ay, wt, wb);
    blendFixed(c, s0, s1, wt, wb);
}

inline void ZuiTCache::weightPairs(int32_t ax, int32_t ay, int32_t& wt, int32_t& wb) {
    const int32_t w = (ax * ay) >> 14;
    wt = int32_t(uint32_t(16384 - ax - ay + w) | (uint32_t(ax - w) << 16));
    wb = int32_t(uint32_t(ay - w) | (uint32_t(w) << 16));
}

template <class T>
inline void ZuiTCache::blendFixed(T* c, const T* s0, const T* s1, int32_t wt, int32_t wb) {
    if constexpr (sizeof(T) == 2) {
        blendFixed16(c, s0, s1, wt, wb);
    } else {
        const uint32_t w00 = uint32_t(wt) & 0xffff, w10 = uint32_t(wt) >> 16;
        const uint32_t w01 = uint32_t(wb) & 0xffff, w11 = uint32_t(wb) >> 16;
        for (int ch = 0; ch < 4; ch++)
            c[ch] = T((uint32_t(s0[ch]) * w00 + uint32_t(s0[4 + ch]) * w10 +
                       uint32_t(s1[ch]) * w01 + uint32_t(s1[4 + ch]) * w11) >>
                      14);
    }
}

inline void ZuiTCache::blendFixed16(uint16_t* c, const uint16_t* s0, const uint16_t* s1,
                                    int32_t wt, int32_t wb) {
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi16(int16_t(-32768));
    // p00 and p10 side by side, then p01 and p11: channel by channel, pairs for the
    // multiply-add.
    __m128i top, bottom;
    std::memcpy(&top, s0, sizeof top);
    std::memcpy(&bottom, s1, sizeof bottom);
    top = _mm_xor_si128(top, flip);
    bottom = _mm_xor_si128(bottom, flip);
    const __m128i t = _mm_unpacklo_epi16(top, _mm_srli_si128(top, 8));
    const __m128i b = _mm_unpacklo_epi16(bottom, _mm_srli_si128(bottom, 8));
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(t, _mm_set1_epi32(wt)),
                                _mm_madd_epi16(b, _mm_set1_epi32(wb)));
    sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(32768 * 16384)), 14);
    // 0..65535 in each lane: offset, packed with signed saturation, offset back.
    sum = _mm_sub_epi32(sum, _mm_set1_epi32(32768));
    const __m128i packed = _mm_xor_si128(_mm_packs_epi32(sum, sum), flip);
    std::memcpy(c, &packed, 8);
#else
    const uint32_t w00 = uint32_t(wt) & 0xffff, w10 = uint32_t(wt) >> 16;
    const uint32_t w01 = uint32_t(wb) & 0xffff, w11 = uint32_t(wb) >> 16;
    for (int ch = 0; ch < 4; ch++)
        c[ch] = uint16_t((s0[ch] * w00 + s0[4 + ch] * w10 + s1[ch] * w01 + s1[4 + ch] * w11) >> 14);
#endif
}

template <class T> inline void ZuiTCache::background(T* c, float* z, int n) const {
    for (int k = 0; k < n; k++) {
        if (c) {
            for (int i = 0; i < 4; i++) {
                if constexpr (sizeof(T) == 1)
                    c[4 * k + i] = m_bg8[i];
                else if constexpr (sizeof(T) == 2)
                    c[4 * k + i] = m_bg16[i];
                else
                    c[4 * k + i] = T(m_bg[i]);
            }
        }
        if (z) z[k] = m_bg[4];
    }
}

inline unsigned char* ZuiTCache::pinCell(Pin& p, int idx) {
    Held& h = p.held[idx & p.mask];
    if (h.index == idx) return h.data;
    if (h.pinned) m_store->unpin(h.index, 1);
    h.index = idx;
    h.data = static_cast<unsigned char*>(m_store->rPin(idx, 1));
    h.pinned = h.data != nullptr;
    return h.data;
}

inline int ZuiTCache::ensureRows(Pin& p, int need) {
    if (need <= m_fillRow) return 0;
    if (&p != &m_pin) {
        p.need = need;
        return tcStop;
    }
    return tcFill(need) < 0 ? -1 : 0;
}

template <class T> int ZuiTCache::intFetch(Pin& p, T* c, float* z, int x, int y) {
    if (!m_store || x < m_region.x1 || x >= m_region.x2 || y < m_region.y1 || y >= m_region.y2) {
        background(c, z, 1);
        return 0;
    }
    if (int r = ensureRows(p, y + 1)) return r;
    const int u = x - m_region.x1, v = y - m_region.y1;
    const unsigned char* cell = pinCell(p, (v >> 6) * m_nx + (u >> 6));
    if (!cell) {
        background(c, z, 1);
        return 0;
    }
    const size_t e = size_t((v & 63) * 64 + (u & 63));
    if (c) {
        const T* s = reinterpret_cast<const T*>(cell) + 4 * e;
        c[0] = s[0];
        c[1] = s[1];
        c[2] = s[2];
        c[3] = s[3];
    }
    if (z) *z = reinterpret_cast<const float*>(cell)[m_depthOffset + e];
    return 0;
}

template <class T> int ZuiTCache::blockFetch(Pin& p, T* c, float* z, int i, int j) {
    if (!m_store) {
        background(c, z, 4);
        return 0;
    }
    const int need = std::min(m_region.y1 + j + 2, m_region.y2);
    if (int r = ensureRows(p, need)) return r;
    const unsigned char* cell = pinCell(p, (j >> 6) * m_nx + (i >> m_xShift));
    if (!cell) {
        background(c, z, 4);
        return 0;
    }
    const size_t cw = size_t(m_cw), e = size_t(j & 63) * cw + size_t(i & m_xMask);
    const size_t at[4] = {e, e + 1, e + cw, e + cw + 1};
    for (int k = 0; k < 4; k++) {
        if (c) {
            const T* s = reinterpret_cast<const T*>(cell) + 4 * at[k];
            for (int ch = 0; ch < 4; ch++) c[4 * k + ch] = s[ch];
        }
        if (z) z[k] = reinterpret_cast<const float*>(cell)[m_depthOffset + at[k]];
    }
    return 0;
}

template <class T>
inline int ZuiTCache::floatFetch(Pin& p, Cursor& cur, T* c, float* z, float x, float y) {
    // Strict on all four sides; NaN is outside.
    if (!(x > m_ex1 && x < m_ex2 && y > m_ey1 && y < m_ey2)) {
        background(c, z, 1);
        return 0;
    }
    float fx, fy;
    const int i = blockAt(x, m_region.x1, m_width, fx), j = blockAt(y, m_region.y1, m_height, fy);
    if (!m_store) {
        background(c, z, 1);
        return 0;
    }
    // The block's two rows must be stored.
    const int need = std::min(m_region.y1 + j + 2, m_region.y2);
    if (need > m_fillRow) {
        if (int r = ensureRows(p, need)) return r;
        cur.index = -1; // the fill may have moved or released cells
    }
    const int idx = (j >> 6) * m_nx + (i >> m_xShift);
    if (idx != cur.index) {
        cur.cell = pinCell(p, idx);
        cur.index = idx;
    }
    if (!cur.cell) {
        background(c, z, 1);
        return 0;
    }
    // The 2 x 2 block: p00 and p10 on the cell's row, p01 and p11 one cell row on.
    const size_t cw = size_t(m_cw), e = size_t(j & 63) * cw + size_t(i & m_xMask);
    if (c) {
        const T* s0 = reinterpret_cast<const T*>(cur.cell) + 4 * e;
        const T* s1 = s0 + 4 * cw;
        if constexpr (sizeof(T) < 4) {
            if (!z) {
                bilinearFixed(c, s0, s1, fx, fy);
                return 0;
            }
        }
        for (int ch = 0; ch < 4; ch++) {
            const float p00 = float(s0[ch]), p10 = float(s0[4 + ch]), p01 = float(s1[ch]),
                        p11 = float(s1[4 + ch]);
            c[ch] = T(p00 + (p10 - p00) * fx + (p01 - p00) * fy + (p00 - p10 - p01 + p11) * fx * fy);
        }
    }
    if (z) {
        const float* d = reinterpret_cast<const float*>(cur.cell) + m_depthOffset + e;
        const float d00 = d[0], d10 = d[1], d01 = d[cw], d11 = d[cw + 1];
        *z = d00 + (d10 - d00) * fx + (d01 - d00) * fy + (d00 - d10 - d01 + d11) * fx * fy;
    }
    return 0;
}

template <class T>
int ZuiTCache::floatSpan(Pin& p, Cursor& cur, T* c, const float* xs, const float* ys, int n,
                         int& done) {
    const bool bands = m_nx == 1;
    // Float colour is blended from the samples' fractions, the other depths from weight pairs.
    constexpr bool fractions = sizeof(T) == 4;
    SpanCells at;
    // The cursor's cell and the frame columns and rows whose blocks it holds on stored rows;
    // none when the cursor holds no cell.
    auto cursorCell = [&] {
        at = SpanCells();
        if (!cur.cell || cur.index < 0 || !m_store) return;
        const int tx = cur.index % m_nx, ty = cur.index / m_nx;
        at.cell[0] = cur.cell;
        at.ilo = tx << m_xShift;
        at.ihi = m_xShift >= 31 ? INT_MAX : at.ilo + m_xMask;
        at.jlo = ty * 64;
        at.jhi = at.jlo + 63;
        // Both rows of the block stored: y1 + j + 2 at most the fill row, unless the fill has
        // reached the region's end.
        if (m_fillRow < m_region.y2) at.jhi = std::min(at.jhi, m_fillRow - m_region.y1 - 2);
    };
    // The cells the samples from k on (to the run's end, m) read from.
    auto hold = [&](int k, int m) {
        if (!bands) {
            cursorCell();
            return 0;
        }
        // The bands are pinned in the slot's ways; the cursor's cell may have gone.
        cur.index = -1;
        return holdBands(p, at, ys + k, m - k);
    };
    const size_t cw = size_t(m_cw);
    SpanRun run;
    for (int k0 = 0; k0 < n; k0 += SpanRun::most) {
        const int m = std::min(int(SpanRun::most), n - k0);
        if (hold(k0, k0 + m) < 0) {
            done = k0;
            return -1;
        }
        run.take(*this, xs + k0, ys + k0, 0, m, at.ilo, at.ihi, at.jlo, at.jhi, fractions);
        T* o = c + 4 * size_t(k0);
        for (int q = 0; q < m;) {
            // The samples held in one cell, blended there.
            if (const int32_t id = std::max(run.ok[q], 0)) {
                const T* cell = reinterpret_cast<const T*>(at.cell[id - 1]);
                if constexpr (fractions) {
                    q = blendFloats(cell, cw, run, q, m, o, id);
                } else {
#if defined(__GNUC__) && defined(__x86_64__)
                    if constexpr (sizeof(T) == 2)
                        if (zuHaveAvx512()) q = blendQuads(cell, cw, run, q, m, o, id);
                    if (zuHaveAvx2()) q = blendPairs(cell, cw, run, q, m, o, id);
#endif
                    for (; q < m && run.ok[q] == id; q++) {
                        const T* s0 = cell + run.off[q];
                        blendFixed(o + 4 * q, s0, s0 + 4 * cw, run.wt[q], run.wb[q]);
                    }
                }
                continue;
            }
            if (run.ok[q] < 0) {
                // Outside: the background, for every sample outside from here at once (a turn's
                // rows begin and end with long runs of them).
                int end = q + 1;
                while (end < m && run.ok[end] < 0) end++;
                background(o + 4 * q, nullptr, end - q);
                q = end;
                continue;
            }
            // Elsewhere: the sample through the slot, which may fill and move the cursor and
            // the pins; the rest of the run is then taken again against the cells held anew.
            if (int r = floatFetch<T>(p, cur, o + 4 * q, nullptr, xs[k0 + q], ys[k0 + q])) {
                done = k0 + q;
                return r;
            }
            q++;
            if (q == m) break;
            if (hold(k0 + q, k0 + m) < 0) {
                done = k0 + q;
                return -1;
            }
            run.take(*this, xs + k0, ys + k0, q, m, at.ilo, at.ihi, at.jlo, at.jhi, fractions);
        }
    }
    done = n;
    return 0;
}
