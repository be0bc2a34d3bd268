// ZuiMLines: the base of the neighbourhood filters that compute each output row from a fixed
// window of input rows around it (convolution, median, emboss, dilate and erode, the defocus
// kernel filter). The base owns everything those filters share:
//  - the margins: the input pixels needed left and right of each output pixel and the input
//    rows below and above each output row; the request asked of the input and the output's
//    domain of definition grow by them;
//  - the window: a ring of padded input lines, index 0 the lowest (output row - bottom
//    margin), rotated by one line when the output row advances by one, so that every input
//    row is read once per request (the image cache asks for strips from the bottom up),
//    the rows read ahead a strip of about 256 KB for each worker, up to four, at a time
//    (readAheadRows), straight into the store of lines where the window has the input's
//    depth, else into a stage, from which the workers convert them into a float window's
//    lines;
//  - the pads: window pixels outside the input's domain of definition are copies of the
//    nearest loaded row or column where the domain reaches the image's border and the edge
//    mode is not 1, and the input's background pixel otherwise;
//  - a float window, when the subclass asks for one, whatever the input's depth;
//  - output rows split by columns over the worker pool, a batch of rows per fork so that a
//    fork's work repays waking the workers (the window then holds the lines of every row of
//    the batch);
//  - the input passed through untouched when the subclass's identity is its input's, and
//    the bypass, which reads the input straight into the output and only runs preProcessLine.
//
// A subclass sets the margins, the edge mode, the bypass and the float window (hidden plugs
// of the base) from its own parameters before its identity is known, and supplies
// processLine, which computes one output row, or one worker's column segment of it, from the
// window: line k of window(row), k = 0 to nIBufs() - 1, holds input row
// row.firstRow - bMargin + k. Output pixel x of a segment (0 to width - 1) lies at window
// pixel windowColumn(segment) + x + lMargin; the input pixels around it are window pixels
// windowColumn(segment) + x to windowColumn(segment) + x + lMargin + rMargin of every window
// line. Deriving a line filter is described below.
//
// Deriving a line filter.
//
// A filter whose output row is computed from a fixed window of input rows around it (a
// convolution, a median, a dilation) derives from ZuiMLines (fx/filter/ZuiMLines.h), a
// cache-owning one-input base. The base grows the request asked of the input and the output's
// domain by four margins, keeps a ring of padded input lines (each input row is read once per
// request, read ahead in strips; advancing one row loads one line), pads what lies outside the
// input's domain, splits each output row by columns over the workers, and passes the input
// through when the leaf's identity is its input's. Convolve (fx/filter/ZuiConvolve.cpp) is the
// example; Median, Emboss and DilateErode beside it are the others, and the test filter
// TestShift (fx/filter/tests/mlines_kit.h) shows the window as it is.
//
// - **The margins.** In eval, when the leaf works out its parameters (a hidden _inputValues
//   plug that its identity depends on), it sets the base's hidden plugs: _lMargin and
//   _rMargin, the input pixels each output pixel needs on its left and right, _bMargin and
//   _tMargin, the input rows below and above (a kernel of width w has (w - 1) / 2 on the
//   left and the rest on the right). Its cacheId answer comes after them; it answers its
//   input's identity when it changes nothing (then the base reads the input straight into the
//   output), or sets _bypass to read the input into the output and run only
//   preProcessLine on each row.
// - **The edge modes.** _mode 1 pads every window pixel outside the input's domain with the
//   input's background pixel. Any other value copies the nearest loaded row or column where the
//   domain reaches the image's border (left x1 <= 0, right x2 >= width, below y1 <= 0,
//   above y2 >= height - 1) and pads with the background elsewhere, so a domain that starts
//   inside the image is surrounded by background.
// - **The window.** _floatBuffers 1 asks for float window lines whatever the input's depth
//   (8-bit and 16-bit values are divided by 255 or 65535 on load). preProcessLine(line, width,
//   mask, -1) may change each window line in place once, right after it is loaded or filled;
//   copies of a line are not passed again. Its mask is the channels asked of the input; the
//   window also holds every channel asked of the node (those the input lacks are completed on
//   load, a grey input's red and blue from its green), so a leaf that asks its input for fewer
//   channels than it is asked for (DilateErode) treats the channels asked of it as well.
// - **processLine(row, width, mask, share)** computes one output row, or one column segment
//   of it when the leaf sets bit 0 of threadFlags (the base then computes a batch of rows per
//   fork, enough to repay waking the workers, and cuts each row into a few column shares per
//   worker). Line k of window(row) (k from 0 to nIBufs() - 1) holds input row
//   row.firstRow - bMargin + k; output pixel x of the segment is window pixel
//   windowColumn(row) + x + lMargin, and the pixels around it are window pixels
//   windowColumn(row) + x to windowColumn(row) + x + lMargin + rMargin (windowColumn
//   works for strips of depth alone too). It runs on the workers: it reads only the window and
//   values it read out of its plugs before the strip (in its eval of the result's oBuf),
//   writes only its own segment, and keeps scratch per share index (below
//   ZuiMLines::maxWorkers; no two calls at once have the same one). Scratch made from the
//   node's state must follow it: the defocus kernel filter's per-share kernel copies carry the
//   generation of the kernel they copy and are made again when it changes, even within one
//   execution, each in a slot of its share's own.
// - **processRows(rows, count, width, mask, share)** is handed the rows of a batch (or the
//   same segment of each) at once; the base's answer calls processLine on each in turn. A
//   leaf whose rows share work overrides it: Median sorts each window line's neighbouring
//   pixels once for the three rows that read them.
// - **Working on the window in place.** preProcessLine may rewrite a line (Emboss makes each
//   line luminance; DilateErode filters each line along its row there), and processLine may
//   rewrite window lines too, within its own segment's columns only: DilateErode folds its
//   window column by column, and the folded lines stay valid for the rows after, since they
//   still hold extrema of lines inside the window. The base copies only lines that no filter
//   has touched since they were loaded.
// - **The sub-plugs it computes.** The result shares every sub-plug with the input but the
//   identity, the strip, the domain and the request. A leaf that computes its active channels,
//   its background pixel or the channels it asks of its input says so to the base's constructor
//   (ZuiMLines(ComputesActive | ComputesBPixel)) and answers them in eval.
#pragma once

#include "ZuiFx.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// The window's geometry and edge rules; all hidden and 0 after construction.
#define ZUI_MLINES_PLUGS(P)                                                                        \
    P(LMargin, "_lMargin", Int, "0", Hidden)                                                       \
    P(RMargin, "_rMargin", Int, "0", Hidden)                                                       \
    P(BMargin, "_bMargin", Int, "0", Hidden)                                                       \
    P(TMargin, "_tMargin", Int, "0", Hidden)                                                       \
    P(Mode, "_mode", Int, "0", Hidden)                                                             \
    P(Bypass, "_bypass", Int, "0", Hidden)                                                         \
    P(FloatBuffers, "_floatBuffers", Int, "0", Hidden)

class ZuiMLines : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_MLINES_PLUGS)

    // Sub-plugs a subclass computes itself instead of sharing them with its input: the
    // result's active channels, its background pixel, the channels asked of the input.
    enum Computes { ComputesActive = 1, ComputesBPixel = 2, ComputesInMask = 4 };
    // The largest margin: margins are clamped to it, so that no size computed from a
    // script's value can overflow.
    static constexpr int maxMargin = 1 << 15;
    // The most shares a row is split into: share indices are below it.
    static constexpr int maxWorkers = 32;

    explicit ZuiMLines(unsigned computes = 0);
    ~ZuiMLines() override;
    int eval(ZuiPlug* p) override;
    // Never made by itself: processLine has no body here.
    ZUI_CLASS_NAME();

    // Computes one output row, or one column segment of it: `row` addresses the pixels to
    // write (one row; null colour or depth pointer when the strip has none), `width` of them;
    // `mask` the channels asked of the node; `worker` the segment's share of the row (0 when
    // the row is not split; below maxWorkers), which no other call uses at the same time, so
    // scratch may be kept by it. Runs on a worker thread when rows are split: it reads the
    // window and values prepared before the fork and writes only its own segment.
    virtual void processLine(ZuiIBuf& row, int width, int mask, int worker) = 0;
    // Computes `count` consecutive output rows, or the same column segment of each, the lowest
    // first (at most maxBatch): rows[i] addresses row rows[0].firstRow + i, as processLine's
    // `row` does. Runs where processLine runs, under its rules. The base's answer computes
    // them one by one through processLine; a filter that shares work between neighbouring
    // rows computes them together.
    virtual void processRows(ZuiIBuf* rows, int count, int width, int mask, int worker);
    // Transforms a window line in place right after it was loaded and padded, or filled with
    // the background (width = the line's width, channels = those asked of the input, worker
    // -1), or, in bypass, each output row (width = the request's width). Runs on the
    // evaluating thread; never called for a line made by copying another.
    virtual void preProcessLine(ZuiIBuf& line, int width, int mask, int worker);

    int lMargin() { return getLMargin()->asInt(); }
    int rMargin() { return getRMargin()->asInt(); }
    int bMargin() { return getBMargin()->asInt(); }
    int tMargin() { return getTMargin()->asInt(); }
    int mode() { return getMode()->asInt(); }
    int bypass() { return getBypass()->asInt(); }
    int floatBuffers() { return getFloatBuffers()->asInt(); }
    // Reads the four margins (left, right, bottom, top) and the edge mode; answers the mode.
    int getMarginInfo(int& l, int& r, int& b, int& t, int& m);

    // The window lines of one output row: bMargin + 1 + tMargin of them (0 without a window).
    int nIBufs() const { return m_nIBufs; }
    // The window of an output row of the batch being computed (its descriptor's first row):
    // line k holds input row (row - bMargin + k), or its pad.
    const ZuiIBuf* window(const ZuiIBuf& row) const {
        return m_lines.data() + (m_nLines - 1 - m_prevTopLine + row.firstRow - m_margins[2]);
    }
    // The newest window line (the highest input row loaded).
    const ZuiIBuf& lastIBuf() const { return m_lines[size_t(m_nLines - 1)]; }
    int lineWidth() const { return m_lineWidth; }
    int lPad() const { return m_lPad; }
    int rPad() const { return m_rPad; }
    int bPad() const { return m_bPad; }
    int prevTopLine() const { return m_prevTopLine; }
    // The window lines new since the previous batch of rows, minus one (-1 or less when the
    // rows did not advance); after a fresh fill, the number of window lines.
    int skippedBuffers() const { return m_skipped; }
    void setSkippedBuffers(int n) { m_skipped = n; }
    // Bytes per channel of the window: 4 for a float window, else the input's.
    int iBufBytes();
    // The first window column of a row segment: the segment's first column within its output
    // row, in pixels (0 for a whole row). Found from the colour pointer, or from the depth
    // pointer for a strip without colour.
    int windowColumn(const ZuiIBuf& segment) const;
    // The same in channel values (4 per pixel).
    int getMTOffset(const ZuiIBuf& segment) const { return 4 * windowColumn(segment); }

    // Whether rows are split over the workers (bit 0). Set by subclasses.
    int threadFlags = 0;
    // The most output rows computed in one fork; 0 chooses as many as make the fork's work
    // worth its workers (ZuiThread::m_workersFor), up to maxBatch.
    int rowsPerFork = 0;
    static constexpr int maxBatch = 32;
    // The most input rows read in one request, ahead of the rows that need them; 0 chooses
    // as many as take about 256 KB for each worker (up to four workers), up to 64. Read before
    // the window is set up.
    int readAheadRows = 0;
    // What the window loaded since the last reset: input rows read from the input (each once
    // per request) and lines copied by replication. For tests and benchmarks.
    int loadedLines = 0;

protected:
    // Frees the window.
    void resetBuffers();

private:
    ZuiIBuf* serve();
    ZuiIBuf* passInput(ZuiIBuf* request, int width, int bytes, int mask, bool preProcess);
    void setUpWindow(const ZuiIRect& request, int l, int r, int b, int t);
    int prepareBuffers(int y, int rows);
    int advance(int y, int rows);
    int fillLine(int k, int y, bool mayCopy);
    int loadLine(ZuiIBuf& line, int y);
    // Converts the lines loadLine left in the stage into the float window, on the workers,
    // then pads and passes each to preProcessLine in the order loaded. Called before the
    // stage is read again, before a line is copied and when the rows' lines are loaded.
    void finishLines();
    void convertUnfinished(int i);
    int directLoad(ZuiIBuf& line, int y, void* color, float* depth);
    // Asks the input for `rows` rows from y into colour and depth memory of the loaded
    // columns, one row after another with `skip` pixels between them, completing the channels
    // it lacks; -1, the interrupt raised, when it fails.
    int readRows(void* color, float* depth, int y, int rows, int skip = 0);
    void padColumns(ZuiIBuf& line);
    void fillBackground(ZuiIBuf& line);
    void copyLine(ZuiIBuf& to, const ZuiIBuf& from);
    void barrel();
    // Points window line k at a slot of the stores; the slot a line is at.
    void placeLine(int k, int slot);
    int slotOf(const ZuiIBuf& line) const;
    // The input row a window line of row y holds (-1: the background pixel).
    int sourceRow(int y) const;
    void runRows(int y, int rows, int mask);
    int batchRows(int width, int bytes);

    // The window: descriptors, the input row each holds (or -1 for the background), stores.
    // The stores hold m_slots lines, used in turn: a line entering the window takes the slot
    // after the newest line's (m_nextSlot), so the window's lines are always consecutive
    // slots (modulo m_slots), and with more slots than lines, the rows after the newest can be
    // read ahead into the slots they will take.
    int m_nIBufs = 0, m_nLines = 0, m_batch = 1, m_slots = 1, m_nextSlot = 0;
    std::vector<ZuiIBuf> m_lines;
    std::vector<int> m_held;
    std::vector<unsigned char> m_colorStore;
    std::vector<float> m_depthStore;
    // Input rows read ahead in one request: rows m_stageY1 to m_stageY2 - 1, every column
    // loaded. A request a row costs the input's evaluation and, for a file, a read of its own:
    // half of what a 3 x 3 median job of 2K frames read from files cost over the plain read
    // and write. A window of the input's depth (m_direct) reads them into the store's slots
    // from m_aheadSlot on, where the window's next lines find them; a float window reads them
    // into the stage, and the lines they go to are converted together (finishLines).
    std::vector<unsigned char> m_stage;
    // Lines of a float window whose stage rows are not converted yet: the line and its row
    // in the stage.
    struct Unfinished {
        ZuiIBuf line;
        const unsigned char* from;
    };
    std::vector<Unfinished> m_unfinished;
    std::vector<float> m_stageDepth;
    int m_stageRows = 1, m_stageY1 = 0, m_stageY2 = 0, m_aheadSlot = 0;
    bool m_direct = false;
    int m_winBytes = 1, m_inBytes = 1, m_lineWidth = 0, m_lineBytes = 0;
    int m_lPad = 0, m_rPad = 0, m_bPad = 0;
    int m_prevTopLine = 0, m_reload = 0, m_skipped = 0;
    int m_color = 0, m_depth = 0; // whether the window holds colour, depth
    // Columns and rows of the input loaded into the window, and the edge rules of this request.
    int m_loadX1 = 0, m_loadX2 = 0;
    int m_margins[4] = {0, 0, 0, 0};
    ZuiIRect m_inDod;
    bool m_repLeft = false, m_repRight = false, m_repBelow = false, m_repAbove = false;
    ZuiBPixel m_inBg;
    int m_inActive = 0, m_inMask = 0, m_outMask = 0;
    // The strip being computed, from which segments find their columns.
    ZuiStrip m_strip;

    ZuiIRect m_dod;
    ZuiIRect m_roi;
    ZuiIBuf m_desc; // what the input is asked to fill
};
