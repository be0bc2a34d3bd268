// Histogram: the wiring through the inner crop, the counts, the column table and the bar
// heights, the drawing, and the script function (ZuiHistogram.h).
#include "ZuiHistogram.h"

#include "ZuiCrop.h"
#include "ZuiMath.h"
#include "ZuiPixels.h"

#include <algorithm>

// Turns the sample counts of an image into a bar graph. Reading the graph's buffer pulls
// _buildHist, which runs buildHistogram when the identity or the channels call for it; that pulls
// the input strip by strip, and drawHistogram then paints the requested rows from the result. The
// two share m_counts and m_columns. m_counts changes meaning on the way, from counts to group
// averages to bar heights, so the steps of buildHistogram cannot be reordered.
ZUI_DEFINE_NODE_CLASS(ZuiHistogram, "Histogram", ZuiMonadic);

namespace {

// The bin of a sample among 256 (8-bit levels) or 65536 (16-bit levels, floats scaled and
// held to 0..1, NaN in bin 0).
inline int binOf(uint8_t v) {
    return v;
}
inline int binOf(uint16_t v) {
    return v;
}
inline int binOf(float v) {
    return ZuiF2Sn(v);
}
// The background value is a float whatever the input's depth, so it is converted by the bin count
// to land where equal pixels of the input land.
inline int binOfBackground(float v, int bins) {
    return bins == 256 ? ZuiF2Bn(v) : ZuiF2Sn(v);
}

} // namespace

ZuiHistogram::ZuiHistogram() {
    addPlugs();
    ZuiIPlug* in = m_in;
    ZuiIPlug* graph = getCropOut();
    // In -> (counted) ; _cropOut (drawn) -> crop to the graph's frame -> Out.
    m_crop = new ZuiNCrop;
    m_crop->setParent(this);
    m_out->connect(m_crop->getOut());
    m_crop->getIn()->connect(graph);
    lockPlugs({graph->cacheId(), graph->oBuf(), graph->bPixel(), graph->bytes(), graph->dod(),
               graph->width(), graph->height(), graph->active(), in->iBuf(), in->mask(),
               in->roi()});
    graph->connect(in);
    // drawHistogram writes unsigned chars, so the graph has to stay at one byte a channel.
    graph->bytes()->set(1);
    graph->width()->addDependencies({getWidth(), m_settings->xPixelUnit()});
    graph->height()->addDependencies({getHeight(), m_settings->yPixelUnit()});
    graph->oBuf()->addDependencies(
        {graph->cacheId(), graph->iBuf(), graph->mask(), graph->roi(), getBuildHist()});
    graph->dod()->addDependencies({graph->width(), graph->height()});
    graph->cacheId()->addDependencies(
        {in->cacheId(), graph->width(), graph->height(), getIgnore(), getMaxPerChannel()});
    graph->active()->addDependency(in->active());
    in->roi()->addDependencies({in->dod(), in->width(), in->height()});
    in->mask()->addDependencies({in->active(), graph->mask()});
    // The input mask is listed so that a request for further channels evaluates this plug again
    // even when the identity is unchanged.
    getBuildHist()->addDependencies({graph->cacheId(), in->mask(), getIgnore(),
                                     getMaxPerChannel()});
}

ZuiHistogram::~ZuiHistogram() {}

int ZuiHistogram::eval(ZuiPlug* p) {
    ZuiIPlug* in = m_in;
    ZuiIPlug* graph = getCropOut();
    if (p == graph->oBuf()) {
        graph->cacheId()->asVoid();
        ZuiIBuf* answer = nullptr;
        if (!checkInterrupt()) {
            ZuiPlug* build = getBuildHist();
            // A failed build is tried again.
            if (build->isValid() && build->asInt() < 0) build->unset();
            // The build has to finish before any drawing, because one bar's height depends on the
            // counts of the whole image. A negative result leaves the answer null.
            if (build->asInt() >= 0) {
                answer = graph->getIBuf();
                const ZuiIRect region = graph->getRoi();
                const int mask = in->getMask();
                if (answer && answer->colorPtr && region.x1 != region.x2 && mask)
                    drawHistogram(answer, region, mask);
            }
        }
        p->set(static_cast<void*>(answer));
    } else if (p == getBuildHist()) {
        const int mask = in->getMask();
        graph->mask()->asVoid();
        const ZuiName id = graph->getCacheId();
        // Counted again for a new image or settings, and for channels not counted yet.
        if (!m_built || id != m_builtId || (mask & ~m_builtMask)) {
            m_built = true;
            m_builtId = id;
            // Set before the call, since buildHistogram takes its channels from m_builtMask.
            m_builtMask = mask;
            p->set(buildHistogram());
        } else {
            p->set(0);
        }
    } else if (p == graph->dod()) {
        m_dod = ZuiIRect(0, 0, graph->getWidth(), graph->getHeight());
        p->set(static_cast<void*>(&m_dod));
    } else if (p == in->roi()) {
        const ZuiIRect d = in->getDod();
        m_roi = ZuiIRect(std::max(d.x1, 0), std::max(d.y1, 0), std::min(d.x2, in->getWidth()),
                         std::min(d.y2, in->getHeight()));
        // A domain wholly beside the frame would come out inverted: x from 300 to 400 in a frame
        // 256 wide gives x1 = 300, x2 = 256. Pulling x2 back to 300 makes the width 0 instead of
        // negative.
        if (m_roi.x2 < m_roi.x1) m_roi.x2 = m_roi.x1;
        if (m_roi.y2 < m_roi.y1) m_roi.y2 = m_roi.y1;
        p->set(static_cast<void*>(&m_roi));
    } else if (p == in->mask()) {
        // Only channels that the input has and the graph was asked for are counted; depth is
        // dropped.
        p->set(in->getActive() & graph->getMask() & ZuiIBuf::RGBA);
    } else if (p == graph->active()) {
        p->set(in->getActive() & ZuiIBuf::RGBA);
    } else if (p == graph->width()) {
        p->set(std::max(0, zuiFloorToInt(m_settings->xPixelUnit()->asDouble() *
                                              getWidth()->asDouble() +
                                          0.5)));
    } else if (p == graph->height()) {
        p->set(std::max(0, zuiFloorToInt(m_settings->yPixelUnit()->asDouble() *
                                              getHeight()->asDouble() +
                                          0.5)));
    } else if (p == graph->bPixel()) {
        m_bgPixel = ZuiBPixel();
        p->set(static_cast<void*>(&m_bgPixel));
    } else if (p == graph->cacheId()) {
        // Named by the graph's size as computed, not the width and height as given, then the
        // arguments past them.
        p->set(makeIdentity("%s(%s,%d,%d%s)", thisClassName().text(), in->getCacheId().text(),
                            graph->getWidth(), graph->getHeight(), argumentValues(2).c_str()));
    }
    return ZuiMonadic::eval(p);
}

// Works in a fixed order: count, drop the ignored bins, average groups into columns, find the
// tallest column, scale to rows. Both vectors are cleared first, so an early return leaves them
// empty, which drawHistogram takes as a graph without bars.
int ZuiHistogram::buildHistogram() {
    ZuiIPlug* in = m_in;
    ZuiIPlug* graph = getCropOut();
    const ZuiIRect roi = in->getRoi();
    const int mask = m_builtMask & ZuiIBuf::RGBA;
    const int width = graph->getWidth(), height = graph->getHeight();
    m_columns.clear();
    m_counts.clear();
    if (!mask || width <= 0 || height <= 0 || roi.width() <= 0) return 0;
    const int w = roi.width();
    const int tileHeight = std::max(1, in->getBestTileHeight());
    const int bytes = in->getBytes();
    if (!zuiIsDepth(bytes)) return 0;
    const int n = bytes == 1 ? 256 : 65536;
    m_bins = n;
    // Room is made for four channels whatever the mask, so channel c always starts at c * n.
    m_counts.assign(size_t(4) * size_t(n), 0);

    // The frame outside the domain is the background value's.
    const int64_t frame = int64_t(in->getWidth()) * int64_t(in->getHeight());
    // In 64 bits, so large frames do not overflow. A 1920 by 1080 frame with a 1000 by 1000 region
    // leaves 2073600 - 1000000 = 1073600 background pixels, added as one number instead of being
    // read.
    const int64_t outside = frame - int64_t(roi.width()) * int64_t(roi.height());
    if (outside > 0) {
        const ZuiBPixel bg = in->getBPixel();
        for (int c = 0; c < 4; c++)
            if (mask & (1 << c))
                m_counts[size_t(c) * size_t(n) + size_t(binOfBackground(bg.channel(c), n))] =
                    uint64_t(outside);
    }

    m_strip.resize(size_t(zuiChannelSize(bytes)) * 4 * size_t(w) * size_t(tileHeight));
    for (int y = roi.y1; y < roi.y2;) {
        m_request = ZuiIBuf();
        m_request.colorPtr = m_strip.data();
        m_request.firstRow = y;
        m_request.rowCount = std::min(tileHeight, roi.y2 - y);
        // The request must be in place before the output is pulled. What comes back in `got` is
        // what gets counted, with its own pointer, skip and row count.
        in->iBuf()->set(static_cast<void*>(&m_request));
        ZuiIBuf* got = in->getOBuf();
        // A failed input discards the partial counts and raises the interrupt, so no graph is
        // drawn from half an image.
        if (!got) {
            setInterrupt();
            m_counts.clear();
            return -1;
        }
        if (got->colorPtr)
            (void)zuiWithChannel(bytes, [&](auto tag) {
                countStrip<decltype(tag)>(*got, w, mask);
            });
        // Moves on by the rows delivered, which may differ from those requested, and by at least
        // one so that the loop ends.
        y += std::max(1, got->rowCount);
    }

    const int present[4] = {mask & 1, mask & 2, mask & 4, mask & 8};
    for (int c = 0; c < 4; c++)
        if (!present[c]) std::fill_n(m_counts.begin() + ptrdiff_t(c) * n, n, 0);
    // 1 drops the lowest bin, 2 the highest, 3 both. This comes before averaging and scaling so
    // that a dropped bin cannot flatten the other bars.
    const int ignore = getIgnore()->asInt();
    for (int c = 0; c < 4; c++) {
        uint64_t* bins = &m_counts[size_t(c) * size_t(n)];
        if (ignore == 1 || ignore == 3) bins[0] = 0;
        if (ignore == 2 || ignore == 3) bins[n - 1] = 0;
    }

    // Each column shows a group of bins, averaged into the group's first: columns 0 and 1 the
    // first group, each later one the group that begins where the previous one ended. A
    // graph one column wide shows bin 0.
    m_columns.assign(size_t(width), 0);
    for (int c = 0; c < 4; c++) {
        if (!present[c]) continue;
        uint64_t* bins = &m_counts[size_t(c) * size_t(n)];
        uint32_t start = 0;
        // With 256 bins and 5 columns the ends are 0, 64, 128, 192 and 256, so the columns show
        // bins 0, 0, 64, 128 and 192. In a graph wider than the bin count, neighbouring columns
        // share a bin. The groups depend only on width and n, so each channel writes the same
        // m_columns.
        for (int x = 0; x < width && width > 1; x++) {
            const uint32_t end = std::min<uint32_t>(
                uint32_t(n), ZuiF2L(float(int64_t(x) * n) / float(width - 1)));
            if (end > start + 1) {
                uint64_t sum = 0;
                for (uint32_t k = start; k < end; k++) sum += bins[k];
                bins[start] = sum / (end - start);
            }
            m_columns[size_t(x)] = int(start);
            if (end > start) start = end;
        }
    }

    // Heights in rows: the tallest column of all channels (or of each channel) at the top.
    const bool perChannel = getMaxPerChannel()->asInt() != 0;
    uint64_t top[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; c++) {
        if (!present[c]) continue;
        const uint64_t* bins = &m_counts[size_t(c) * size_t(n)];
        // Only bins that a column shows are compared; the others still hold raw counts and could
        // exceed every visible bar.
        for (int x = 0; x < width; x++) top[c] = std::max(top[c], bins[m_columns[size_t(x)]]);
    }
    const uint64_t common = std::max(std::max(top[0], top[1]), std::max(top[2], top[3]));
    for (int c = 0; c < 4; c++) {
        // A maximum of 0 means there are no bars to scale, and skipping it avoids a division by
        // zero.
        const uint64_t m = perChannel ? top[c] : common;
        if (!present[c] || m == 0) continue;
        uint64_t* bins = &m_counts[size_t(c) * size_t(n)];
        // A count of 500 under a maximum of 2000 in a graph 100 high becomes 25 rows. The product
        // is taken in 128 bits because count times height could pass 64.
        for (int k = 0; k < n; k++)
            bins[k] = uint64_t((unsigned __int128)bins[k] * uint64_t(height) / m);
    }
    return 0;
}

// T must be the input's sample type, since m_bins was chosen from the same depth. The step is in
// samples, not bytes: four a pixel plus the buffer's skip.
template <class T> void ZuiHistogram::countStrip(const ZuiIBuf& strip, int width, int mask) {
    const int n = m_bins;
    uint64_t* counts = m_counts.data();
    const T* row = static_cast<const T*>(strip.colorPtr);
    const ptrdiff_t step = ptrdiff_t(width) * 4 + strip.colorSkip;
    for (int i = 0; i < strip.rowCount; i++, row += step)
        for (int c = 0; c < 4; c++) {
            // Only the channels the input filled.
            if (!(mask & (1 << c))) continue;
            uint64_t* bins = counts + ptrdiff_t(c) * n;
            for (const T* px = row + c; px < row + ptrdiff_t(width) * 4; px += 4) bins[binOf(*px)]++;
        }
}

// The buffer's first pixel is column region.x1, not column 0. A bar of height 25 lights rows 0 to
// 24, because the height must be greater than the row.
void ZuiHistogram::drawHistogram(ZuiIBuf* buf, const ZuiIRect& region, int mask) {
    // Nothing counted (an input with no pixels) draws a graph without bars.
    const bool counted = !m_columns.empty() && !m_counts.empty();
    const int n = m_bins, width = int(m_columns.size());
    const uint64_t* heights = m_counts.data();
    unsigned char* row = static_cast<unsigned char*>(buf->colorPtr);
    const ptrdiff_t step = ptrdiff_t(region.width()) * 4 + buf->colorSkip;
    for (int i = 0; i < buf->rowCount; i++, row += step) {
        // Held at 0 only so that the unsigned conversion does not wrap; rows below 0 are kept dark
        // by the test on firstRow + i.
        const uint64_t y = uint64_t(std::max(0, buf->firstRow + i));
        for (int x = region.x1; x < region.x2; x++) {
            unsigned char* px = row + ptrdiff_t(x - region.x1) * 4;
            const bool inside = counted && x >= 0 && x < width;
            const int k = inside ? m_columns[size_t(x)] : 0;
            for (int c = 0; c < 4; c++)
                if (mask & (1 << c))
                    px[c] = inside && buf->firstRow + i >= 0 &&
                                    heights[ptrdiff_t(c) * n + k] > y
                                ? 255
                                : 0;
        }
    }
}

ZUI_CREATOR(Histogram, ZuiHistogram, ZUI_MONADIC_PLUGS, ZUI_HISTOGRAM_PLUGS)
