// PlotScanline: the row read, the column table of row numbers, the drawing and the script
// function (ZuiPlotScanline.h).
#include "ZuiPlotScanline.h"

#include "ZuiMath.h"
#include "ZuiPixels.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiPlotScanline, "PlotScanline", ZuiMonadic);

// The dependencies mirror what eval and buildGraph read. The line and the vertical pixel unit
// appear wherever plottedRow is used, so a new input to that calculation has to be added to the
// cache id, the input region and the graph alike.
ZuiPlotScanline::ZuiPlotScanline() {
    addPlugs();
    ZuiIPlug* in = m_in;
    ZuiIPlug* out = m_out;
    // The channels asked of the output are those asked of the input.
    lockPlugs({out->cacheId(), out->active(), out->bPixel(), out->bytes(), out->dod(),
               out->height(), out->oBuf(), out->width(), in->iBuf(), in->roi()});
    out->connect(in);
    out->bytes()->set(1);
    out->width()->addDependencies({getWidth(), m_settings->xPixelUnit()});
    out->height()->addDependencies({getHeight(), m_settings->yPixelUnit()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId(), getGraph()});
    out->dod()->addDependencies({out->width(), out->height()});
    out->cacheId()->addDependencies({in->cacheId(), out->width(), out->height(), getLine(),
                                     m_settings->yPixelUnit()});
    in->roi()->addDependencies({in->dod(), in->width(), getLine(), m_settings->yPixelUnit()});
    out->active()->addDependency(in->active());
    getGraph()->addDependencies({out->cacheId(), out->mask(), getLine(), m_settings->yPixelUnit()});
}

ZuiPlotScanline::~ZuiPlotScanline() {}

int ZuiPlotScanline::plottedRow() {
    return zuiFloorToInt(getLine()->asDouble() * m_settings->yPixelUnit()->asDouble() + 0.5);
}

int ZuiPlotScanline::eval(ZuiPlug* p) {
    ZuiIPlug* in = m_in;
    ZuiIPlug* out = m_out;
    if (p == out->oBuf()) {
        out->cacheId()->asVoid();
        ZuiIBuf* answer = nullptr;
        if (!checkInterrupt()) {
            ZuiPlug* graph = getGraph();
            // A failed build is tried again.
            if (graph->isValid() && graph->asInt() < 0) graph->unset();
            // Reading the plug runs the graph branch below if its value is out of date, so m_graph
            // is ready before drawGraph uses it. A negative result leaves the answer null.
            if (graph->asInt() >= 0) {
                answer = out->getIBuf();
                const ZuiIRect region = out->getRoi();
                const int mask = out->getMask();
                if (answer && answer->colorPtr && region.x1 != region.x2 && mask)
                    drawGraph(answer, region, mask);
            }
        }
        p->set(static_cast<void*>(answer));
    } else if (p == getGraph()) {
        const int mask = out->getMask(), row = plottedRow();
        const ZuiName id = out->getCacheId();
        // The built channels may be more than those now asked for. A graph built for mask 15
        // serves mask 8, since 8 & ~15 is 0, but one built for 8 must be redone for 12, where bit
        // 4 is left over.
        if (!m_built || (mask & ~m_builtMask) || id != m_builtId || row != m_builtRow) {
            m_built = true;
            m_builtMask = mask;
            m_builtId = id;
            m_builtRow = row;
            p->set(buildGraph());
        } else {
            p->set(0);
        }
    } else if (p == out->width()) {
        // Rounded like plottedRow and held at zero or above: a width of 256 at a pixel unit of 0.5
        // gives floor(128.5) = 128.
        p->set(std::max(0, zuiFloorToInt(m_settings->xPixelUnit()->asDouble() *
                                              getWidth()->asDouble() +
                                          0.5)));
    } else if (p == out->height()) {
        p->set(std::max(0, zuiFloorToInt(m_settings->yPixelUnit()->asDouble() *
                                              getHeight()->asDouble() +
                                          0.5)));
    } else if (p == out->dod()) {
        // The plug is given a pointer, so the rectangle is kept in a member that outlasts this
        // call; m_bgPixel and m_roi are members for the same reason.
        m_dod = ZuiIRect(0, 0, out->getWidth(), out->getHeight());
        p->set(static_cast<void*>(&m_dod));
    } else if (p == out->active()) {
        p->set(in->getActive() & ZuiIBuf::RGBA);
    } else if (p == out->bPixel()) {
        m_bgPixel = ZuiBPixel();
        p->set(static_cast<void*>(&m_bgPixel));
    } else if (p == in->roi()) {
        // The one row asked for, held to the domain (an empty domain asks for nothing).
        const ZuiIRect d = in->getDod();
        // The columns are held to 0 up to the input width, which keeps buildGraph's sample indices
        // in range. A domain from -10 to 300 on a 256-wide input gives 0 to 256; one wholly left
        // of 0 gives an empty span.
        const int x1 = std::max(d.x1, 0), x2 = std::max(x1, std::min(d.x2, in->getWidth()));
        if (d.y2 <= d.y1) {
            m_roi = ZuiIRect(x1, d.y1, x1, d.y1);
        } else {
            // A row outside the domain asks for the nearest edge row instead. With rows 0 to 99
            // and row 150 plotted, the region is row 99, and buildGraph then sees that 150 is not
            // in it and keeps the background.
            const int r = std::min(std::max(plottedRow(), d.y1), d.y2 - 1);
            m_roi = ZuiIRect(x1, r, x2, r + 1);
        }
        p->set(static_cast<void*>(&m_roi));
    } else if (p == out->cacheId()) {
        // Named by the graph's size as computed and the row plotted, not the arguments as given.
        p->set(makeIdentity("%s(%s,%d,%d,%d)", thisClassName().text(), in->getCacheId().text(),
                            out->getWidth(), out->getHeight(), plottedRow()));
    }
    return ZuiMonadic::eval(p);
}

// Relies on m_builtMask and m_builtRow, which the graph branch of eval sets just before the call.
// It gathers one sample per input column in m_samples, then turns them into row numbers in
// m_graph.
int ZuiPlotScanline::buildGraph() {
    ZuiIPlug* in = m_in;
    ZuiIPlug* out = m_out;
    const ZuiIRect roi = in->getRoi();
    const int mask = m_builtMask & ZuiIBuf::RGBA;
    const int w = roi.width(), n = in->getWidth(), g = out->getWidth(), h = out->getHeight();
    // Starting from NoRow leaves channels outside the mask unlit, and makes the early return below
    // a valid blank graph rather than a failure.
    m_graph.assign(size_t(std::max(g, 0)) * 4, NoRow);
    if (!mask || w <= 0 || g <= 0 || h <= 0 || n <= 0) return 0;

    // The samples, one per input column: the background's, then the row's where it is read.
    const ZuiBPixel bg = in->getBPixel();
    m_samples.resize(size_t(n) * 4);
    for (int x = 0; x < n; x++)
        for (int c = 0; c < 4; c++) m_samples[size_t(x) * 4 + size_t(c)] = bg.channel(c);
    // The unclamped row is tested here, not the one in the region, so a row outside the domain
    // skips the read and plots the background.
    const int line = m_builtRow;
    const int bytes = in->getBytes();
    if (line >= roi.y1 && line < roi.y2 && zuiIsDepth(bytes)) {
        m_row.resize(size_t(zuiChannelSize(bytes)) * 4 * size_t(w));
        m_request = ZuiIBuf();
        // The request offers m_row as storage for a single row. The pixels are later taken from
        // the buffer the input returns, which need not be this one.
        m_request.colorPtr = m_row.data();
        m_request.firstRow = line;
        m_request.rowCount = 1;
        in->iBuf()->set(static_cast<void*>(&m_request));
        ZuiIBuf* got = in->getOBuf();
        if (!got) {
            setInterrupt();
            return -1;
        }
        if (got->colorPtr)
            (void)zuiWithChannel(bytes, [&](auto tag) {
                typedef decltype(tag) T;
                // Integer samples are divided by their full value, so full becomes 1, while float
                // samples pass unchanged and may exceed 1.
                const float scale = ZuiChannel<T>::isFloat ? 1.0f : 1.0f / ZuiChannel<T>::full;
                const T* px = static_cast<const T*>(got->colorPtr);
                for (int x = 0; x < w; x++, px += 4) {
                    float* s = &m_samples[size_t(roi.x1 + x) * 4];
                    // Only the channels the input filled.
                    for (int c = 0; c < 4; c++)
                        if (mask & (1 << c)) s[c] = float(px[c]) * scale;
                }
            });
    }

    // Each column's row number: the nearest sample for a graph as wide as the input or wider,
    // the mean of a group for a narrower one; one column shows sample 0.
    const float top = float(h - 1);
    for (int c = 0; c < 4; c++) {
        if (!(mask & (1 << c))) continue;
        // Handled apart because the mappings below divide by g - 1.
        if (g == 1) {
            m_graph[size_t(c)] = ZuiF2S(top * m_samples[size_t(c)]);
            continue;
        }
        if (g >= n) {
            for (int x = 0; x < g; x++) {
                // The ends map to the ends: for 3 samples over 5 columns, column 0 takes sample 0,
                // column 2 takes 2 * 2 / 4 = 1 and column 4 takes sample 2. The product is formed
                // in 64 bits so that large widths do not overflow.
                const int s = std::min<int>(n - 1, ZuiF2S(float(int64_t(n - 1) * x) / float(g - 1)));
                m_graph[size_t(x) * 4 + size_t(c)] =
                    ZuiF2S(top * m_samples[size_t(s) * 4 + size_t(c)]);
            }
            continue;
        }
        // Groups run from start up to but not including end. For 8 samples over 3 columns, end is
        // 0, 4 and 8: column 0 shows sample 0 alone, column 1 the mean of samples 0 to 3 and
        // column 2 the mean of 4 to 7.
        uint32_t start = 0;
        for (int x = 0; x < g; x++) {
            const uint32_t end =
                std::min<uint32_t>(uint32_t(n), ZuiF2L(float(int64_t(n) * x) / float(g - 1)));
            float& first = m_samples[size_t(start) * 4 + size_t(c)];
            if (end > start + 1) {
                float sum = 0;
                for (uint32_t k = start; k < end; k++) sum += m_samples[size_t(k) * 4 + size_t(c)];
                // The mean overwrites the group's first sample. That does no harm, as the next
                // group begins at end and m_samples is refilled before the next plot.
                first = sum / float(end - start);
            }
            m_graph[size_t(x) * 4 + size_t(c)] = ZuiF2S(top * first);
            // The clamp keeps start a valid index once end has reached n.
            if (end > start) start = std::min<uint32_t>(end, uint32_t(n - 1));
        }
    }
    return 0;
}

// Every pixel of the region gets 255 or 0 in the masked channels, so the strip need not be cleared
// beforehand.
void ZuiPlotScanline::drawGraph(ZuiIBuf* buf, const ZuiIRect& region, int mask) {
    const int g = int(m_graph.size() / 4);
    unsigned char* row = static_cast<unsigned char*>(buf->colorPtr);
    const ptrdiff_t step = ptrdiff_t(region.width()) * 4 + buf->colorSkip;
    for (int i = 0; i < buf->rowCount; i++, row += step) {
        const int y = buf->firstRow + i;
        for (int x = region.x1; x < region.x2; x++) {
            unsigned char* px = row + ptrdiff_t(x - region.x1) * 4;
            // The region may reach past the graph, where pixels are written as 0. This test comes
            // before the lookup in m_graph and keeps x within its columns; it also stops a
            // negative y from being converted to a large unsigned row.
            const bool inside = x >= 0 && x < g && y >= 0;
            for (int c = 0; c < 4; c++)
                if (mask & (1 << c))
                    px[c] = inside && m_graph[size_t(x) * 4 + size_t(c)] == uint32_t(y) ? 255 : 0;
        }
    }
}

ZUI_CREATOR(PlotScanline, ZuiPlotScanline, ZUI_MONADIC_PLUGS, ZUI_PLOT_SCANLINE_PLUGS)
