// The shared operations of strip descriptors: the split of a strip among the workers of the
// pool, channel-mask texts, filling with a background pixel, completing missing channels,
// grey to colour and luminance; and the rounding of a background pixel to a depth.
#include "ZuiIBuf.h"

#include "ZuiGreenSum.h"
#include "ZuiPixels.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

// Works on strips whose width is passed in by the caller: it cuts one into shares for parallel
// workers, translates channel masks to and from letters, and rewrites pixels in place. The public
// pixel operations first refuse unknown depths, then return early when there is nothing to walk,
// and only then pick the channel type once and run a typed row loop. Completing channels is built
// on the grey copy and the fill, so its order of steps matters. The loops step rows by width plus
// skip and leave the skipped elements alone, which lets column shares of one strip be processed
// side by side.
const ZuiBPixel ZuiBPixel::nullBPixel;

// Rounds to the nearest step of the depth and clamps to 0..1; float depth returns unchanged, and z
// is not touched. At one byte, 0.5 becomes floor(128.0) / 255, about 0.50196.
void ZuiBPixel::quantize(int bytes) {
    if (bytes > 3) return;
    const float full = bytes == 2 || bytes == 3 ? 65535.0f : 255.0f;
    for (float* v : {&a, &b, &g, &r}) {
        float q = std::floor(*v * full + 0.5f) / full;
        *v = q < 0.0f ? 0.0f : q > 1.0f ? 1.0f : q;
    }
}

// -----------------------------------------------------------------------------------------
// Splitting a strip among workers

void ZuiIBuf::threadIBuf(ZuiIBuf& part, ZuiIRect& rect, int bytes, int index, int count,
                         int mode) const {
    // The copy comes first because a pool of fewer than two workers returns right away with the
    // whole strip and the rectangle as it came in.
    part = *this;
    const int size = zuiChannelSize(bytes);
    // Nobody works on a strip of an unknown depth.
    if (size == 0)
        index = -1;
    else if (count < 2)
        return;
    const int w = rect.x2 - rect.x1;
    const bool byColumns = (mode != 0 && mode != 2) || (mode == 0 && rowCount < count);
    // A worker number outside the pool gets nothing, whichever way the strip is split.
    if (byColumns && index >= 0 && index < count) {
        // Columns index * w / count to (index + 1) * w / count, truncating; the products are
        // formed in 64 bits so that wide strips cannot overflow.
        const int c0 = int(int64_t(index) * w / count);
        // The end uses the same formula as the next worker's start, so shares meet without gap or
        // overlap: 10 columns for 4 workers start at 0, 2, 5 and 7.
        const int c1 = int(int64_t(index + 1) * w / count);
        const int n = c1 - c0;
        if (part.colorPtr) part.colorPtr = static_cast<char*>(colorPtr) + ptrdiff_t(c0) * size * 4;
        if (part.depthPtr) part.depthPtr = depthPtr + c0;
        // The columns given up go into the skip, so the distance from row to row stays that of the
        // whole strip.
        part.colorSkip = colorSkip + ptrdiff_t(w - n) * 4;
        part.depthSkip = depthSkip + ptrdiff_t(w - n);
        rect.x1 += c0;
        rect.x2 = rect.x1 + n;
        return;
    }
    // No more shares than rows: with 3 rows and 8 workers split by rows, workers 0 to 2 get one
    // row each and the rest get none. With no rows k is 0, so the test below returns before k is
    // used as a divisor.
    const int k = count < rowCount ? count : rowCount;
    if (index < 0 || index >= k) {
        part.colorPtr = nullptr;
        part.depthPtr = nullptr;
        part.firstRow = 0;
        part.rowCount = 0;
        rect = ZuiIRect();
        return;
    }
    const int r0 = int(int64_t(index) * rowCount / k);
    const int r1 = int(int64_t(index + 1) * rowCount / k);
    if (part.colorPtr)
        part.colorPtr =
            static_cast<char*>(colorPtr) + (ptrdiff_t(w) * 4 + colorSkip) * ptrdiff_t(r0) * size;
    // Row steps include the skip; depth counts in floats, whereas the colour offset above is in
    // bytes and needs the channel size.
    if (part.depthPtr) part.depthPtr = depthPtr + (ptrdiff_t(w) + depthSkip) * r0;
    part.firstRow = firstRow + r0;
    part.rowCount = r1 - r0;
    rect.y1 += r0;
    rect.y2 = rect.y1 + (r1 - r0);
}

// -----------------------------------------------------------------------------------------
// Mask texts

ZuiName ZuiIBuf::maskToStr(int mask) {
    static const struct {
        int bit;
        char letter;
    } order[] = {{Red, 'r'}, {Green, 'g'}, {Blue, 'b'}, {Alpha, 'a'}, {Depth, 'z'}};
    // Five letters at most; the length is passed along, so no terminator is written.
    char text[6];
    unsigned n = 0;
    for (const auto& o : order)
        if (mask & o.bit) text[n++] = o.letter;
    return ZuiName::getString(text, n);
}

// Null or empty text gives 0, and a repeated letter changes nothing.
int ZuiIBuf::strToMask(const char* text) {
    int mask = 0;
    for (const char* p = text; p && *p; p++) {
        switch (*p) {
        case 'r':
        case 'R':
            mask |= Red;
            break;
        case 'g':
        case 'G':
            mask |= Green;
            break;
        case 'b':
        case 'B':
            mask |= Blue;
            break;
        case 'a':
        case 'A':
            mask |= Alpha;
            break;
        case 'z':
        case 'Z':
            mask |= Depth;
            break;
        default:
            break;
        }
    }
    return mask;
}

// -----------------------------------------------------------------------------------------
// Pixel loops, one template per operation over the channel type

namespace {

// Clears `rows` rows of `rowBytes` bytes `stride` bytes apart: one fill when they are
// contiguous.
void clearRows(void* p, size_t rowBytes, ptrdiff_t stride, int rows) {
    // With any skip the rows are cleared one by one, since the gap may hold columns that belong to
    // another worker.
    if (stride == ptrdiff_t(rowBytes)) {
        memset(p, 0, rowBytes * size_t(rows));
        return;
    }
    for (int y = 0; y < rows; y++) memset(static_cast<char*>(p) + stride * y, 0, rowBytes);
}

template <class T>
void fillColor(T* p, int w, int rows, ptrdiff_t skip, const ZuiBPixel& px, int mask) {
    const ptrdiff_t stride = ptrdiff_t(w) * 4 + skip;
    T v[4];
    bool on[4];
    // The background is converted to the channel type once, before the loops.
    for (int c = 0; c < 4; c++) {
        v[c] = ZuiChannel<T>::fromUnit(px.channel(c));
        on[c] = (mask & (1 << c)) != 0;
    }
    if (mask == 15) {
        // Zero is all zero bits at every depth, float included, so a plain memory clear gives the
        // same black.
        if (px.a == 0 && px.b == 0 && px.g == 0 && px.r == 0) {
            clearRows(p, size_t(w) * 4 * sizeof(T), stride * ptrdiff_t(sizeof(T)), rows);
            return;
        }
        for (int y = 0; y < rows; y++) {
            T* q = p + stride * y;
            for (int x = 0; x < w; x++, q += 4) {
                q[0] = v[0];
                q[1] = v[1];
                q[2] = v[2];
                q[3] = v[3];
            }
        }
        return;
    }
    for (int y = 0; y < rows; y++) {
        T* q = p + stride * y;
        for (int x = 0; x < w; x++, q += 4)
            for (int c = 0; c < 4; c++)
                if (on[c]) q[c] = v[c];
    }
}

void fillDepth(float* p, int w, int rows, ptrdiff_t skip, float z) {
    const ptrdiff_t stride = ptrdiff_t(w) + skip;
    if (z == 0) {
        clearRows(p, size_t(w) * sizeof(float), stride * ptrdiff_t(sizeof(float)), rows);
        return;
    }
    for (int y = 0; y < rows; y++) {
        float* q = p + stride * y;
        for (int x = 0; x < w; x++) q[x] = z;
    }
}

// Alpha, at index 0, is kept.
template <class T> void greyToColor(T* p, int w, int rows, ptrdiff_t skip) {
    const ptrdiff_t stride = ptrdiff_t(w) * 4 + skip;
    for (int y = 0; y < rows; y++) {
        T* q = p + stride * y;
        for (int x = 0; x < w; x++, q += 4) q[1] = q[3] = q[2];
    }
}

// A luminance weight with 15 fraction bits, rounded through a float; far out-of-range
// weights are bounded so that the conversion stays defined.
int64_t fixedWeight(float w) {
    // A weight of at most 2^40 times a 16-bit channel stays below 2^56, so the sum of three
    // products fits in 64 bits.
    const int64_t bound = int64_t(1) << 40;
    const int64_t v = zuiToInt<int64_t>(std::floor(w * 32768.0f + 0.5f));
    return v < -bound ? -bound : v > bound ? bound : v;
}

template <class T>
void weightedGreen(T* p, int w, int rows, ptrdiff_t skip, const ZuiGreenSum& sum) {
    const ptrdiff_t stride = ptrdiff_t(w) * 4 + skip;
    for (int y = 0; y < rows; y++) {
        T* q = p + stride * y;
        for (int x = 0; x < w; x++, q += 4) sum(q);
    }
}

} // namespace

int ZuiIBuf::fill(int w, int bytes, const ZuiBPixel& p, int mask) {
    if (!zuiIsDepth(bytes)) return -1;
    if (rowCount < 1 || w < 1) return 0;
    // Masking off the depth bit lets a full mask of 31 reach the fast path in fillColor, which
    // tests for exactly 15.
    if (colorPtr && (mask & RGBA)) {
        (void)zuiWithChannel(bytes, [&](auto tag) {
            typedef decltype(tag) T;
            fillColor(static_cast<T*>(colorPtr), w, rowCount, colorSkip, p, mask & RGBA);
        });
    }
    // Depth values are floats whatever the colour depth, so this needs no channel dispatch.
    if (depthPtr && (mask & Depth)) fillDepth(depthPtr, w, rowCount, depthSkip, p.z);
    return 0;
}

int ZuiIBuf::expand(int w, int bytes, const ZuiBPixel& p, int have, int want) {
    if (!zuiIsDepth(bytes)) return -1;
    int missing = want & ~have;
    // With have = Green and want = RGBA, missing is 11; green is copied to red and blue, the mask
    // drops to 1, and only alpha is filled from the background. Without green, red and blue come
    // from the background too.
    if ((missing & (Red | Blue)) && (have & Green)) {
        missing &= ~RGB;
        color(w, bytes);
    }
    if (missing) fill(w, bytes, p, missing);
    return 0;
}

int ZuiIBuf::color(int w, int bytes) {
    if (!zuiIsDepth(bytes)) return -1;
    if (rowCount < 1 || w < 1 || !colorPtr) return 0;
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        greyToColor(static_cast<T*>(colorPtr), w, rowCount, colorSkip);
    });
    return 0;
}

ZuiGreenSum::ZuiGreenSum(float wr, float wg, float wb)
    : r(wr), g(wg), b(wb), fixedR(fixedWeight(wr)), fixedG(0), fixedB(fixedWeight(wb)) {
    // Green takes the remainder, so wg counts only for floats. Weights 0.3 and 0.11 give 9830 and
    // 3604, leaving 19334; white at 255 then sums to 255 * 32768, which shifts back to 255.
    fixedG = 32768 - fixedR - fixedB;
}

int ZuiIBuf::luminance(int w, int bytes, float wr, float wg, float wb) {
    if (!zuiIsDepth(bytes)) return -1;
    if (rowCount < 1 || w < 1 || !colorPtr) return 0;
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        weightedGreen(static_cast<T*>(colorPtr), w, rowCount, colorSkip, ZuiGreenSum(wr, wg, wb));
    });
    return 0;
}
