// The paint node's rendering: the whole-frame paint buffer kept between requests and brought
// up to date incrementally (only samples not painted yet are painted), resumed from snapshots
// kept in the image cache, repaired over a damaged rectangle; the brush mask; the placement
// of brush samples along a stroke; and the blend of every tool, one template for 16-bit words
// and floats, split over the worker pool by bands of rows.
#include "ZuiRetoucher.h"

#include "ZuiICache.h"
#include "ZuiICacheNode.h"
#include "ZuiMath.h"
#include "ZuiRStroke.h"
#include "ZuiThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The brush fill's record: size, mask dimensions, depth and memory.
struct BrushFill {
    float width, height;
    int columns, rows;
    int bytes;
    void* mask;
};

// A snapshot of the paint buffer lives in the in-memory entry of the stroke's identity, and
// only an entry of exactly the buffer's size is used.
bool snapshotFits(const ZuiName& name, size_t size) {
    return ZuiICacheNode::instance()->colourBytesOf(name) == size;
}

// Blends one sample's rectangle: D = destination pixel, S = source pixel (or the colour), b =
// the brush value. 16-bit: floor((S * a + D * (65536 - a)) / 65536) with a = A * b >> 16;
// float: (D - S) * (1 - b * op) + S. Only the channels of `mask` change.
template <class T> struct Blend;

template <> struct Blend<uint16_t> {
    uint32_t A;
    explicit Blend(float op) {
        const double w = std::trunc(double(op) * 65536.0);
        A = uint32_t(std::min(65536.0, std::max(0.0, w)));
    }
    uint16_t operator()(uint16_t d, uint16_t s, uint32_t b) const {
        const int64_t a = int64_t((uint64_t(A) * b) >> 16);
        return uint16_t((int64_t(s) * 65536 + (int64_t(d) - s) * (65536 - a)) >> 16);
    }
};

template <> struct Blend<float> {
    float op;
    explicit Blend(float o) : op(o) {}
    float operator()(float d, float s, float b) const { return (d - s) * (1 - b * op) + s; }
};

// The brush value type of a depth: integers 0..65535 for 16-bit work, floats for float work.
template <class T> using BrushValue = std::conditional_t<std::is_same<T, float>::value, float, uint32_t>;

// The rectangle one sample paints, with the brush origin of its first pixel.
struct SampleArea {
    int x0, y0, x1, y1, bx, by;
};

// Paints the area from a source buffer at offset (ox, oy), or from a colour (src null),
// forwards or backwards.
template <class T>
void blendArea(uint8_t* paint, size_t rowBytes, const uint8_t* src, const float* colour,
               const void* brush, int brushColumns, const SampleArea& a, int ox, int oy,
               float op, int mask, bool backwards) {
    typedef BrushValue<T> B;
    const Blend<T> blend(op);
    T colourValue[4];
    for (int c = 0; c < 4; c++)
        colourValue[c] = std::is_same<T, float>::value ? T(colour ? colour[c] : 0)
                                                       : T(ZuiF2Sn(colour ? colour[c] : 0));
    int channels[4], nc = 0;
    for (int c = 0; c < 4; c++)
        if (mask & (1 << c)) channels[nc++] = c;
    const int rows = a.y1 - a.y0, cols = a.x1 - a.x0;
    for (int k = 0; k < rows; k++) {
        const int r = backwards ? rows - 1 - k : k;
        const int y = a.y0 + r;
        T* d = reinterpret_cast<T*>(paint + size_t(y) * rowBytes) + size_t(a.x0) * 4;
        const T* s = src ? reinterpret_cast<const T*>(src + size_t(y + oy) * rowBytes) +
                               (size_t(a.x0) + size_t(ox)) * 4
                         : nullptr;
        const B* bm = static_cast<const B*>(brush) + size_t(a.by + r) * size_t(brushColumns) + size_t(a.bx);
        for (int j = 0; j < cols; j++) {
            const int col = backwards ? cols - 1 - j : j;
            T* dp = d + size_t(col) * 4;
            const T* sp = s ? s + size_t(col) * 4 : colourValue;
            const B b = bm[col];
            for (int i = 0; i < nc; i++) dp[channels[i]] = blend(dp[channels[i]], sp[channels[i]], b);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// The request

void ZuiRetoucher::fillOutputBuffer() {
    ZuiIPlug* out = pOut();
    const ZuiIBuf* req = static_cast<const ZuiIBuf*>(out->iBuf()->asPtr());
    const int mask = out->getMask();
    const ZuiIRect roi = out->getRoi();
    ZuiIRect r = roi.intersect(out->getDod());
    if (!(mask & 15) || r.isEmpty() || !req || !req->colorPtr) return;
    updatePaintBuffer();
    if (!paintBuffer.getData()) return;
    // Only rows and columns inside the domain and the buffer; column r.x1 lands at
    // r.x1 - roi.x1 from the start of the request row.
    r = r.intersect(ZuiIRect(0, 0, frameWidth, frameHeight));
    if (r.isEmpty()) return;
    const size_t px = size_t(workBytes) * 4;
    const size_t reqRow = (size_t(roi.width()) * 4 + size_t(req->colorSkip)) * size_t(workBytes);
    const uint8_t* paint = static_cast<const uint8_t*>(paintBuffer.getData());
    for (int y = std::max(req->firstRow, r.y1); y < std::min(req->firstRow + req->rowCount, r.y2); y++)
        std::memcpy(static_cast<uint8_t*>(req->colorPtr) + size_t(y - req->firstRow) * reqRow +
                        size_t(r.x1 - roi.x1) * px,
                    paint + size_t(y) * size_t(rowBytes) + size_t(r.x1) * px, size_t(r.width()) * px);
}

// ---------------------------------------------------------------------------------------
// Bringing the paint buffer up to date

void ZuiRetoucher::updatePaintBuffer() {
    ZuiIPlug* out = pOut();
    const float t = out->time()->asFloat();
    const float now = scriptTime()->asFloat();
    const int n = numStrokes();
    bool fresh = false;
    if (!paintBuffer.getData()) {
        paintedStroke = 0;
        paintedPoints = 0;
        // Width, height and depth are read again: the buffer is made for them.
        frameWidth = out->getWidth();
        frameHeight = out->getHeight();
        workBytes = getBytes();
        rowBytes = frameWidth * workBytes * 4;
        if (frameWidth <= 0 || frameHeight <= 0) return;
        paintBuffer.allocate(size_t(rowBytes) * size_t(frameHeight));
        bufferIdentity = in1Identity;
        editDamage = 0;
        fresh = true;
    }
    const size_t size = size_t(rowBytes) * size_t(frameHeight);
    bool loaded = false;
    if (n && !editDamage)
        for (int i = n - 1; i > paintedStroke; i--) {
            ZuiRStroke* s = strokes[unsigned(i)];
            if (!s->validAtTime(now)) continue;
            if (s->identity == bufferIdentity) {
                paintedStroke = i;
                paintedPoints = s->numPoints(now);
                break;
            }
            if (snapshotFits(s->identity, size) &&
                ZuiICache::loadFromCache(s->identity, paintBuffer.getData(), nullptr, size, 0) == 0) {
                paintedStroke = i;
                paintedPoints = s->numPoints(now);
                bufferIdentity = s->identity;
                loaded = true;
                break;
            }
        }
    const ZuiIBuf& first = inputBuffer(0);
    uint8_t* paint = static_cast<uint8_t*>(paintBuffer.getData());
    if (!loaded && fresh) {
        if (first.colorPtr)
            std::memcpy(paint, first.colorPtr, size);
        else
            std::memset(paint, 0, size);
    } else if (!loaded && editDamage) {
        damagedRegion->asVoid();
        const ZuiIRect d = damageRect.intersect(ZuiIRect(0, 0, frameWidth, frameHeight));
        const size_t px = size_t(workBytes) * 4;
        for (int y = d.y1; y < d.y2; y++) {
            uint8_t* to = paint + size_t(y) * size_t(rowBytes) + size_t(d.x1) * px;
            if (first.colorPtr)
                std::memcpy(to, static_cast<const uint8_t*>(first.colorPtr) + (to - paint),
                            size_t(d.width()) * px);
            else
                std::memset(to, 0, size_t(d.width()) * px);
        }
        paintedStroke = 0;
        paintedPoints = 0;
    }

    ZuiIArray<float> points;
    while (paintedStroke < n) {
        ZuiRStroke* s = strokes[unsigned(paintedStroke)];
        ZuiIRect area;
        if (editDamage) {
            s->getRect(t, area);
            if (area.intersect(damageRect).isEmpty()) {
                paintedStroke++;
                paintedPoints = 0;
                continue;
            }
        }
        getStrokeBrush(s);
        const float f = s->spray ? 1.0f / std::max(brushWidth, brushHeight) : 1.0f;
        float op = std::fabs(s->opacity) * f;
        if (!(op > 0.001f)) op = 0.001f;
        if (op >= 2) op = 2;
        int count = 0, from = 0; // from: the point index of points[0]
        if (paintedPoints == 0) {
            points.resize(0);
            s->getPointValues(t, 0, points);
            count = int(points.getCount() / 3);
        } else {
            count = s->numDrawPoints(t, paintedPoints);
            points.resize(0);
            if (paintedPoints < count) s->getPointValues(t, paintedPoints - 1, points);
            from = paintedPoints - 1;
        }
        const int have = from + int(points.getCount() / 3);
        // Positions far off the frame are held at a distance that keeps every sum of
        // positions and brush sizes inside an int; they paint nothing either way.
        auto position = [&](const float* p, int& px, int& py) {
            const double far = double(1 << 29);
            px = zuiFloorToInt(std::min(far, std::max(-far, double(p[0]) * lastXPixelUnit - brushWidth * 0.5 + 0.5)));
            py = zuiFloorToInt(std::min(far, std::max(-far, double(p[1]) * lastYPixelUnit - brushHeight * 0.5 + 0.5)));
        };
        for (int k = paintedPoints; k < std::min(count, have); k++) {
            const float* p = &points[unsigned(k - from) * 3];
            ZuiPInfo info{this, s, op * p[2], 0, 0, 0, 0, editDamage != 0, damageRect};
            position(p, info.x, info.y);
            if (k == 0 || !s->continuous) {
                if (k == 0 && s->tool == ZuiRStroke::Smudge) s->smudgeX = s->smudgeY = 0;
                paintSample(info);
            } else {
                const float* q = p - 3;
                info.dx = p[0] - q[0];
                info.dy = p[1] - q[1];
                if (s->tool == ZuiRStroke::Smudge) {
                    const double kd = std::sqrt(double(info.dx) * info.dx + double(info.dy) * info.dy) / 1.4;
                    s->smudgeX = kd > 0 ? std::max(zuiFloorToInt(0.5 - info.dx / kd), zuiToInt(info.dx))
                                        : 0;
                    s->smudgeY = kd > 0 ? std::max(zuiFloorToInt(0.5 - info.dy / kd), zuiToInt(info.dy))
                                        : 0;
                }
                int x0, y0;
                position(q, x0, y0);
                const int x1 = info.x, y1 = info.y;
                const int mx = x1 - x0, my = y1 - y0;
                if (mx || my) {
                    const bool alongX = std::abs(mx) >= std::abs(my);
                    const int major = alongX ? std::abs(mx) : std::abs(my);
                    // Only the steps whose brush reaches the frame along the major axis are
                    // visited: the others paint nothing, and a point far away would
                    // otherwise cost a sample per pixel of the way.
                    const int from0 = alongX ? x0 : y0, inc = (alongX ? mx : my) > 0 ? 1 : -1;
                    const int extent = alongX ? frameWidth : frameHeight;
                    const int brush = alongX ? brushColumns : brushRows;
                    const long long lo = inc > 0 ? 1LL - brush - from0 : 1LL + from0 - extent;
                    const long long hi = inc > 0 ? -1LL + extent - from0 : -1LL + from0 + brush;
                    const int first = int(std::max(1LL, lo));
                    const int end = int(std::min(static_cast<long long>(major), hi + 1));
                    for (int step = first; step < end; step++) {
                        if (alongX) {
                            info.x = x0 + (mx > 0 ? step : -step);
                            info.y = zuiToInt(y0 + double(step) * my / major);
                        } else {
                            info.y = y0 + (my > 0 ? step : -step);
                            info.x = zuiToInt(x0 + double(step) * mx / major);
                        }
                        paintSample(info);
                    }
                }
                info.x = x1;
                info.y = y1;
                paintSample(info);
            }
            paintedPoints = k + 1;
        }
        bufferIdentity = s->identity;
        if (paintedStroke == n - 1) {
            if (s->snapshot) {
                if (snapshotFits(s->identity, size))
                    ZuiICache::saveToCache(s->identity, paintBuffer.getData(), nullptr);
                s->snapshot = 0;
            }
            break;
        }
        paintedStroke++;
        paintedPoints = 0;
    }
    editDamage = 0;
}

void ZuiRetoucher::paintSample(ZuiPInfo& info) {
    samplesPainted++;
    if (info.stroke->parallel) {
        // Every worker paints its band of the sample's rows.
        const double work = double(brushColumns) * brushRows * 4 * workBytes * 4;
        ZuiThread::m_fork(mp_Paint, &info, ZuiThread::m_workersFor(work));
    } else {
        paintStrokeSample(info, 0, 1);
    }
}

void ZuiRetoucher::mp_Paint(ZuiThread* self, void* data) {
    const ZuiPInfo& info = *static_cast<const ZuiPInfo*>(data);
    info.node->paintStrokeSample(info, int(self->index), int(self->count));
}

// ---------------------------------------------------------------------------------------
// The brush

void ZuiRetoucher::getStrokeBrush(const ZuiRStroke* s) {
    const float w = std::fabs(s->size * lastXPixelUnit);
    const float h = std::fabs(s->size * s->aspect * lastYPixelUnit);
    if (brushBuffer.getData() && w == brushWidth && h == brushHeight && workBytes == brushBytes) return;
    brushWidth = w;
    brushHeight = h;
    brushBytes = workBytes;
    brushColumns = std::max(1, zuiCeilToInt(w) | 1);
    brushRows = std::max(1, zuiCeilToInt(h) | 1);
    brushBuffer.deallocate();
    // A brush size comes from script values: a mask beyond any frame size is refused, and
    // the stroke paints nothing, rather than filling billions of values.
    if (brushColumns > kMaxBrushPixels || brushRows > kMaxBrushPixels) {
        ZuiSys::error("%E%N - brush of %g x %g pixels is too large\n", this, double(w), double(h));
        return;
    }
    brushBuffer.allocate(size_t(brushColumns), size_t(brushRows), 1, 4);
    BrushFill fill{w, h, brushColumns, brushRows, brushBytes, brushBuffer.getData()};
    ZuiThread::m_fork(mp_FillBrush, &fill,
                      ZuiThread::m_workersFor(double(brushColumns) * brushRows * 4 * 8));
}

void ZuiRetoucher::mp_FillBrush(ZuiThread* self, void* data) {
    const BrushFill& b = *static_cast<const BrushFill*>(data);
    const int p = int(self->index), n = int(self->count);
    const int cx = b.columns >> 1, cy = b.rows >> 1;
    const double rx = b.width / 2.0, ry = b.height / 2.0;
    for (int r = p * b.rows / n; r < (p + 1) * b.rows / n; r++)
        for (int c = 0; c < b.columns; c++) {
            const double u = (c - cx) / rx, v = (r - cy) / ry;
            double value = 1 - std::sqrt(u * u + v * v);
            if (!(value > 0)) value = 0;
            const size_t at = size_t(r) * size_t(b.columns) + size_t(c);
            if (b.bytes == 4)
                static_cast<float*>(b.mask)[at] = float(value);
            else
                static_cast<uint32_t*>(b.mask)[at] = uint32_t(value * 65535);
        }
}

// ---------------------------------------------------------------------------------------
// One sample

void ZuiRetoucher::paintStrokeSample(const ZuiPInfo& info, int part, int parts) {
    const ZuiRStroke* s = info.stroke;
    const int m = s->mask & 15;
    if (!m || !paintBuffer.getData() || !brushBuffer.getData()) return;
    SampleArea a{info.x, info.y, info.x + brushColumns, info.y + brushRows, 0, 0};
    if (a.x0 < 0) {
        a.bx = -a.x0;
        a.x0 = 0;
    }
    if (a.y0 < 0) {
        a.by = -a.y0;
        a.y0 = 0;
    }
    a.x1 = std::min(a.x1, frameWidth);
    a.y1 = std::min(a.y1, frameHeight);
    if (a.y0 < a.y1 && parts > 1) {
        const int rows = a.y1 - a.y0, skip = part * rows / parts;
        a.y1 = (part + 1) * rows / parts + a.y0;
        a.by += skip;
        a.y0 += skip;
    }
    if (info.clipped) {
        if (a.y0 < info.clip.y1) {
            a.by += info.clip.y1 - a.y0;
            a.y0 = info.clip.y1;
        }
        a.y1 = std::min(a.y1, info.clip.y2);
        if (a.x0 < info.clip.x1) {
            a.bx += info.clip.x1 - a.x0;
            a.x0 = info.clip.x1;
        }
        a.x1 = std::min(a.x1, info.clip.x2);
    }
    if (a.x0 >= a.x1 || a.y0 >= a.y1) return;

    uint8_t* paint = static_cast<uint8_t*>(paintBuffer.getData());
    const uint8_t* src = nullptr;
    int ox = 0, oy = 0;
    float op = info.opacity;
    bool backwards = false;
    if (s->useSource) {
        const void* source = s->sourceInput == 0   ? paintBuffer.getData()
                             : s->sourceInput == 1 ? inputBuffer(0).colorPtr
                             : inputCount() > 1    ? inputBuffer(1).colorPtr
                                                   : nullptr;
        src = static_cast<const uint8_t*>(source);
    }
    if (src) {
        if (s->tool == ZuiRStroke::Smudge) {
            const double k = std::sqrt(double(info.dx) * info.dx + double(info.dy) * info.dy) / 1.4;
            if (!(k > 0)) return;
            ox = zuiFloorToInt(0.5 - info.dx / k);
            oy = zuiFloorToInt(0.5 - info.dy / k);
            op = info.opacity * 0.75f;
        } else {
            ox = zuiToInt(double(s->xOff) * lastXPixelUnit);
            oy = zuiToInt(double(s->yOff) * lastYPixelUnit);
        }
        if (src == paint) {
            if (ox == 0 && oy == 0) return;
            backwards = oy < 0 || (oy == 0 && ox < 0);
        }
        // The source rectangle stays inside the frame.
        if (a.x0 + ox < 0) {
            a.bx += -(a.x0 + ox);
            a.x0 = -ox;
        }
        if (a.y0 + oy < 0) {
            a.by += -(a.y0 + oy);
            a.y0 = -oy;
        }
        if (a.x1 + ox > frameWidth) a.x1 = frameWidth - ox;
        if (a.y1 + oy > frameHeight) a.y1 = frameHeight - oy;
        if (a.x0 >= a.x1 || a.y0 >= a.y1) return;
    }
    const float colour[4] = {s->alpha, s->blue, s->green, s->red};
    if (workBytes == 4)
        blendArea<float>(paint, size_t(rowBytes), src, colour, brushBuffer.getData(), brushColumns, a,
                         ox, oy, op, m, backwards);
    else
        blendArea<uint16_t>(paint, size_t(rowBytes), src, colour, brushBuffer.getData(), brushColumns,
                            a, ox, oy, op, m, backwards);
}
