// The separable resampler: maps its input onto an output grid of another width and height
// with a horizontal and a vertical pass, each weighting input pixels with a named kernel
// (ZuiFilterKernel) stretched by a kernel scale. Margins on the input and output side let
// the mapping cover only part of either image, so one node serves resizing, the scale and
// pan of transforms, and blurs (a kernel scale with the pass forced at scale 1). Scripts
// reach it as Resample; most users are other operators that build it inside themselves and
// drive its plugs.
//
// Preparing (ZuiResampler.cpp): the kernels and scale factors are set up when _filterType
// is evaluated, which runs again only when a plug it depends on changes; the output's domain
// of definition, the region asked of the input and the identity follow from them. A pass
// whose mapping is the identity is not run; with neither pass the request goes straight to
// the input.
//
// Producing (ZuiResamplePasses.cpp): the horizontal weights are built once per region and
// kept while the set-up and the regions make the same ones (the frames of a sequence); the
// vertical pass keeps a circular ring of input rows with room for the windows of a whole
// output strip and a fetch ahead, fetched at least a strip of the input's best height at a
// time, so each input row is asked for once while strips follow one another, a strip's rows
// go to the workers in one fork, and no row is moved. The vertical pass sums
// 8-bit and 16-bit channels in fixed point (weights scaled by 65536 and 16384); everything
// else in single-precision floats; a row whose sums could pass 32 bits is summed in 64. Two
// neighbouring output rows whose windows share most of their rows are summed at once, each
// shared row read once for both, each row's sums in its own order. Row
// requests and the first weights of each table are made on the thread that evaluates the graph;
// the other weights and the sums run on the fork-join pool, each worker over its own pixels or
// rows with its own scratch rows, so the result does not depend on the number of workers.
#pragma once

#include "ZuiBData.h"
#include "ZuiFx.h"

#include <cstdint>
#include <vector>

class ZuiFilterKernel;
class ZuiNCrop;

// The output size; the inner crop's output ("_rIn"), which the passes read; the kernels and
// their scales; the margins on the input side (left, bottom, right, top) and on the output
// side; the force flags, which run a pass even at scale 1; whether the domain of definition
// is clipped to the frame, and whether kernel weight outside the input goes to the background;
// the set-up ("_filterType": bit 0 the horizontal pass runs, bit 1 the vertical) and the
// regions of the passes ("_rois").
#define ZUI_RESAMPLER_PLUGS(P)                                                                     \
    P(OutWidth, "outWidth", Int, "width", 0)                                                       \
    P(OutHeight, "outHeight", Int, "height", 0)                                                    \
    P(RIn, "_rIn", Image, nullptr, Hidden)                                                         \
    P(XFilter, "xFilter", String, "default", 0)                                                    \
    P(YFilter, "yFilter", String, "default", 0)                                                    \
    P(XKernelScale, "xKernelScale", Float, "1", 0)                                                 \
    P(YKernelScale, "yKernelScale", Float, "1", 0)                                                 \
    P(InLMargin, "inLMargin", Float, "0", 0)                                                       \
    P(InBMargin, "inBMargin", Float, "0", 0)                                                       \
    P(InRMargin, "inRMargin", Float, "0", 0)                                                       \
    P(InTMargin, "inTMargin", Float, "0", 0)                                                       \
    P(OutLMargin, "outLMargin", Float, "0", 0)                                                     \
    P(OutBMargin, "outBMargin", Float, "0", 0)                                                     \
    P(OutRMargin, "outRMargin", Float, "0", 0)                                                     \
    P(OutTMargin, "outTMargin", Float, "0", 0)                                                     \
    P(XForce, "xForce", Int, "0", 0)                                                               \
    P(YForce, "yForce", Int, "0", 0)                                                               \
    P(ClipDod, "_clipDod", Int, "0", 0)                                                            \
    P(BlackOut, "_blackOut", Int, "0", 0)                                                          \
    P(FilterType, "_filterType", Int, nullptr, Output | Hidden)                                    \
    P(Rois, "_rois", Int, nullptr, Output | Hidden)

class ZuiResampler : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_RESAMPLER_PLUGS)
    ZuiResampler();
    ~ZuiResampler() override;
    // The strip scale of the output (ZuiIPlug::setStripScale). An output row sums a window of
    // input rows and then a window of columns, tens of times the work of copying it, so strips
    // of this many best sizes keep each worker's share of a fork long against waking the pool.
    static constexpr int stripScale = 16;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;
    ZUI_NODE_CLASS();

    // The margins in the order inL, inB, inR, inT, outL, outB, outR, outT.
    ZuiPlug* getMargin(int i) const { return m_table[InLMargin + i]; }
    // getClipDod under the name the file input uses.
    ZuiPlug* clipDodPlug() const { return getClipDod(); }

    // The kernels chosen by the last set-up.
    const ZuiFilterKernel* xKernel() const { return m_xKernel; }
    const ZuiFilterKernel* yKernel() const { return m_yKernel; }

    // Frees the pass buffers and the vertical weights and forgets the kept vertical row; the
    // horizontal table is made again when next used, unless the set-up makes the same one.
    void resetBuffers();

    // The passes. xResample writes `rows` output rows of the output region's width from as
    // many input rows of the input region's width; integer input keeps its depth, float
    // input (inBytes 4) may be written as float, 16-bit or 8-bit (in that depth's units).
    // Colour is done when both colour pointers are set and the mask has a colour bit, depth
    // likewise with bit 16. An output row may share its memory with its input row.
    void xResample(void* outColor, int outColorSkip, const void* inColor, int inColorSkip,
                   float* outDepth, int outDepthSkip, const float* inDepth, int inDepthSkip,
                   int rows, int inBytes, int outBytes, int mask);
    // Fills output rows firstRow .. firstRow + rows - 1 of the output region from the
    // vertical window of each, through xResample when the horizontal pass follows. 0, or -1
    // when the input failed to deliver rows (the interrupt is then set).
    int yResample(void* outColor, int outColorSkip, float* outDepth, int outDepthSkip, int firstRow,
                  int rows, int bytes, int mask, int horizontal);

    // One pass of one axis: its kernel stretched by its effective scale, and where output
    // pixels fall in the input.
    struct Axis {
        ZuiFilterKernel* kernel = nullptr;
        float scale = 1;    // output pixels per input pixel
        float kscale = 1;   // the kernel's effective stretch
        float support = 0;  // half-width of the window, in input pixels
        float inMargin = 0; // the margins of the axis on its near side
        float outMargin = 0;
        int blackOut = 0;
        // The centre of output pixel i in input coordinates.
        double centre(int i) const { return ((i - outMargin) + 0.5) / scale + inMargin; }
        // The input pixel a point-sampled output pixel i copies, counted from `origin` and
        // clamped to [start, end).
        int source(int i, int origin, int start, int end) const;
        // The first and last input pixel of the window of output pixel i, clamped so.
        void window(int i, int origin, int start, int end, int& first, int& last) const;
    };
    // The taps of one output pixel: `count` weights for the input pixels from `first`
    // (kept elsewhere), and the share of the background pixel.
    struct Taps {
        int first = 0;
        int count = 0;
        float background = 0;
    };
    // A horizontal table's weights by pairs of output pixels, for the steps that sum two
    // pixels to a vector (PairWeights, makePairTable in ZuiResampleRows.h): each pair's taps
    // as eight floats each from w[at[j]], its tap count, whether it is whole, and where each
    // pixel's taps start in the row, and the pixels of its longest run of pairs that share
    // their weights; exact when not padded.
    struct PairTable {
        std::vector<float> w;
        std::vector<int> at, taps, start;
        std::vector<unsigned char> whole;
        int sharedFrom = 0, sharedTo = 0;
        bool exact = false;
    };
    // Weighs the input pixels of the region [start, end) for the output pixel centred on c:
    // the kernel's integral over each pixel, normalised, scaled by the part of the output
    // pixel inside the region (or, with blackOut, the kernel's part inside it); the rest
    // goes to the background. Writes at most ceil(2 support) + 1 weights.
    static Taps weigh(const Axis& a, double c, int start, int end, float* weights);

    // The axes as the last set-up made them (_filterType brings them up to date).
    const Axis& xAxis() const { return m_x; }
    const Axis& yAxis() const { return m_y; }
    // The input rows the vertical pass's ring has room for: 0 before a frame's first filtered
    // strip and after its last.
    int ringRows() const { return m_ringCap; }

    // The columns [x1, x2) of an output row that its reader needs.
    struct Columns {
        int x1 = 0, x2 = 0;
    };
    // Output rows firstRow .. firstRow + columns.size() - 1 are read only in their columns (an
    // empty range: not at all): the filtered vertical pass, and the horizontal pass after it,
    // make those columns of them and a few around them, and leave the rest of each row's
    // memory as it was. Every other row, and the rows of the other passes, are made whole.
    // For an owner whose output one reader takes straight from its requests and no one keeps
    // (ZuiPreFilter::needColumns). An empty list makes whole rows again.
    void needColumns(int firstRow, std::vector<Columns> columns);

private:
    void setUp();
    void computeDod();
    void computeRoi();
    void checkRegions();
    void computeIdentity();
    ZuiIBuf* serve();
    ZuiIBuf* serveHorizontal(ZuiIBuf* out, int bytes, int mask);
    // Asks the input for rows [y, y + n) of the input region into `strip`'s memory; false
    // (with the interrupt set) when it answers null.
    bool fetch(const ZuiStrip& strip, int y, int n);
    // Asks the input to fill a descriptor; false (with the interrupt set) on a null answer.
    bool pull(const ZuiIBuf& request);
    // The horizontal table, its pairs padded or, for float rows (`exact`), not; made again
    // only where the set-up or the kind of pairs changed.
    void buildXTable(bool exact);
    // Whether the horizontal table is to be built for rows of these depths.
    bool xTableWanted(bool exact) const { return !m_xTableBuilt || m_xPairs.exact != exact; }
    // The weights of a batch of n output rows of the vertical pass: sizeVRows makes room for
    // them, weighVRow weighs row i of the batch, output row y. Rows are weighed independently,
    // so the workers of a fork may weigh the rows they sum.
    void sizeVRows(int n);
    void weighVRow(int i, int y, int bytes);
    // The output pixels [from, to) of output row y that are needed, and the input columns
    // [a, b) its vertical sums cover; false when the row is not needed at all.
    struct RowColumns {
        int from = 0, to = 0, a = 0, b = 0;
    };
    bool rowColumns(int y, bool horizontal, RowColumns& c) const;
    // Sums the window of row `index` of the current batch into output row y.
    void combineRow(int index, int y, const ZuiStrip& out, int mask, int horizontal);
    // Rows index and index + 1 (output rows y and y + 1) at once, the window rows they share
    // read once for both; false, having done nothing, where that does not apply (their
    // colour sums are then made row by row).
    bool combinePair(int index, int y, const ZuiStrip& out, int mask, int horizontal);
    // The same for float colour.
    bool combineFloatPair(int index, int y, const ZuiStrip& out, int mask, int horizontal);
    // What follows a row's colour sums (in vColor before a horizontal pass): its depth sums,
    // and the horizontal pass.
    void finishRow(int index, int y, const RowColumns& c, const ZuiStrip& out, int mask,
                   int horizontal, const float* vColor);
    // The ring of the vertical pass: the slot of input row y and its colour and depth rows;
    // makeRing gives it room for `capacity` rows of the depth, keeping the rows it holds (new
    // colour memory zeroed with `zero`, for rows fetched without some of their channels);
    // fetchRing asks the input for rows [a, b) into their slots (false, with the interrupt
    // set, when it answers null).
    int ringSlot(int y) const;
    const void* ringColorRow(int y) const;
    const float* ringDepthRow(int y) const;
    void makeRing(int capacity, int bytes, bool color, bool depth, bool zero);
    bool fetchRing(int a, int b, bool color, bool depth);
    // One row of the horizontal pass: from an input row (inBytes per channel) into an
    // output row (outBytes per channel); either pointer pair may be null. Only the output
    // pixels [from, to) of the row are made (to -1: to its end); `from` is even, so that the
    // pairs of the table start there, and a float row read in part is read where those
    // pixels' taps are.
    void xRow(void* outColor, const void* inColor, float* outDepth, const float* inDepth,
              int inBytes, int outBytes, int mask, int from = 0, int to = -1);
    // The output pixels [from, to) of output row y (counted from the output region's start)
    // that needColumns asks for, with `from` even where a horizontal pass reads its table
    // by pairs; false when the row is not needed at all.
    bool columnsOf(int y, bool horizontal, int& from, int& to) const;
    int yPoint(const ZuiStrip& out, int mask, int horizontal);
    int yFilter(const ZuiStrip& out, int mask, int horizontal);
    void releaseRing();

    ZuiIPlug* m_rIn; // getRIn()
    ZuiNCrop* m_crop;

    // Set up by _filterType.
    int m_inW = 0, m_inH = 0, m_outW = 0, m_outH = 0;
    ZuiFilterKernel* m_xKernel = nullptr;
    ZuiFilterKernel* m_yKernel = nullptr;
    float m_xKScale = 1, m_yKScale = 1;
    float m_margin[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int m_xForceOn = 0, m_yForceOn = 0, m_clip = 0, m_black = 0;
    int m_type = 0;
    Axis m_x, m_y;

    ZuiIRect m_inRegion, m_outRegion; // asked of the input; asked of the output
    ZuiIRect m_inDod, m_outDod;
    ZuiIRect m_lastIn, m_lastOut; // the regions the buffers were made for
    ZuiBPixel m_bg;               // the output's background, per strip
    ZuiIBuf m_desc;               // the request being asked of the input
    ZuiName m_lastInputId;

    // Horizontal table: the taps of every output pixel of the region (point sampling: one
    // tap of weight 1, the source column), with their weights.
    std::vector<Taps> m_xTaps;
    std::vector<float> m_xWeights;
    std::vector<int> m_xOffsets; // where each pixel's weights start
    // The same weights for the four-channel steps, by pairs of output pixels.
    PairTable m_xPairs;
    bool m_xTableBuilt = false; // for the current set-up and regions
    // What the table kept was made from; m_xTableKept once one is.
    struct XTableKey {
        const ZuiFilterKernel* kernel;
        float scale, kscale, support, inMargin, outMargin;
        int blackOut, inX1, inX2, outX1, outX2;
        bool operator==(const XTableKey& o) const;
    };
    XTableKey m_xTableKey{};
    bool m_xTableKept = false;
    ZuiBuffer m_xColor, m_xDepth; // input rows of the horizontal pass

    // Vertical pass: the ring of input rows ringFirst .. ringFirst + ringCount - 1, in ringCap
    // slots of ringColorRow bytes (and of the region's width in depth values).
    ZuiBuffer m_ringColor, m_ringDepth;
    int m_ringFirst = 0, m_ringCount = 0, m_ringCap = 0;
    size_t m_ringColorRow = 0;
    int m_windowRows = 0, m_stripRows = 0;
    int m_ringMask = 0; // the channels its rows hold
    bool m_ringReady = false;
    // Point sampling: the input row (counted from the region's first row) whose finished
    // output row the ring buffers keep for the next strip; -1 for none. With a horizontal
    // pass, the first output row of each source row of a run, then the run's end.
    int m_cachedRow = -1;
    std::vector<int> m_pointRuns;
    // Weights of a batch of output rows.
    struct VRow {
        Taps taps;
        int offset = 0;                   // where its weights start
        int64_t divisor = 0;              // integer paths: the sum of the integer weights
        int64_t bgTerm[4] = {0, 0, 0, 0}; // the background's part of each colour channel
        bool wide = false;                // partial sums may pass 32 bits
    };
    std::vector<VRow> m_vRows;
    std::vector<float> m_vWeights;
    std::vector<int64_t> m_vIntWeights;
    // The columns needed of rows m_columnsFirst on (needColumns).
    int m_columnsFirst = 0;
    std::vector<Columns> m_columns;
};

// Script functions. Resample makes a resampler under the current root reading `image`, sets
// its arguments from the texts (a null text keeps the plug's default) and answers its output;
// Resampler is the same function under the class's registered name, which saved scripts call.
ZUI_CREATOR_DECL(Resample, ZUI_MONADIC_PLUGS, ZUI_RESAMPLER_PLUGS);
ZUI_CREATOR_DECL(Resampler, ZUI_MONADIC_PLUGS, ZUI_RESAMPLER_PLUGS);
