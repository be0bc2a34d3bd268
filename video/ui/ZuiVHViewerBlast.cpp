// The video-out viewer's conversion of one image into the device's frame, on the worker
// thread: the picture's size and place from the conform mode, nearest-neighbour column and
// row maps when it is scaled, the image read within its domain of definition, each frame line
// encoded from an RGBA line into 8-bit 4:2:2.
//
// The image (the toolkit's ZuiIBuffer) has rows from the bottom; its pixels are B, G, R, A
// bytes, or one grey byte for a luminance image, the first at the domain's lower-left corner
// and realPixelWidth pixels to a row. Frame lines count from the top: picture row y goes to
// the frame line fh - 1 - top - y. Every line holds two bytes a pixel at its start.
#include "ZuiVHViewer.h"

#include "ZuiIRect.h"
#include "ZuiRefBuffer.h"
#include "ZuiSys.h"
#include "ZuiVHUtils.h"
#include "ZuiVideoHardware.h"
#include "zuui.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Where the picture of a W x H image lies in a fw x fh frame.
struct Placement {
    int w, h;      // the picture's size
    int left, top; // the frame's columns left of it and rows below it (rows from the bottom)
    bool scaled;   // the picture is not the image at its own size
    bool scaledX;  // its columns are not the image's
};

// round() adds 0.5 and rounds down.
int roundHalfUp(double v) {
    return int(std::floor(v + 0.5));
}

Placement place(int conform, int W, int H, int fw, int fh) {
    Placement p{W, H, 0, 0, false, false};
    if (conform == 0) {
        if (W != fw || H != fh) {
            // Compared in floating point: a 1024 x 778 image is narrower than a 720 x 486
            // frame, which integer division would not tell.
            if (double(fw) / fh > double(W) / H) {
                p.h = fh;
                p.w = roundHalfUp(double(fh) * W / H) & ~1;
            } else {
                p.w = fw;
                p.h = roundHalfUp(double(fw) * H / W);
            }
        }
    } else if (conform == 1) {
        p.w = std::min(W, fw);
        p.h = std::min(H, fh);
    } else {
        p.w = fw;
        p.h = fh;
    }
    p.w = std::max(0, std::min(p.w, fw));
    p.h = std::max(0, std::min(p.h, fh));
    p.scaled = conform != 1 && (p.w != W || p.h != H);
    p.scaledX = p.scaled && p.w != W;
    p.top = std::max(0, (fh - p.h) / 2);
    p.left = std::max(0, (fw - p.w) / 2) & ~1;
    return p;
}

// The first picture index whose mapped image index is at least `bound`; `none` when there is
// none.
int firstMappedTo(const int* map, int n, int bound, int none) {
    for (int i = 0; i < n; i++)
        if (map[i] >= bound) return i;
    return none;
}

} // namespace

void ZuiVHViewer::doBlast(const Blast& blast) {
    ZuiIBuffer* image = blast.image;
    if (!m_frame || !m_activeOn) return;
    const int W = image->getWidth(), H = image->getHeight();
    const bool black = image->isBlack() != 0;
    if ((black && blast.background == 0) || W <= 0 || H <= 0) {
        showBlack();
        return;
    }
    if (isLastSent(image)) return;

    int fw = 0, fh = 0, groupBytes = 0, groupPixels = 0;
    if (m_device->getFrameProperties(&fw, &fh, &groupBytes, &groupPixels, nullptr, nullptr) !=
        ZuiVideoHardware::ErrNone) {
        ZuiSys::error("%EZuiVHViewer: Unable to obtain frame properties from hardware.\n");
        idle();
        return;
    }
    if (fw <= 0 || fh <= 0 || groupBytes <= 0 || groupPixels <= 0) return;
    const int64_t lineBytes = int64_t(fw) * groupBytes / groupPixels;
    // A device whose frame changed size since it was lent gets a frame buffer of the new size.
    if (frameBytes(fw, fh, groupBytes, groupPixels) != m_frame->getBufferSize() && !makeFrame(fw, fh, groupBytes, groupPixels)) return;
    growWorkArrays(fw, fh);

    const Placement p = place(blast.conform, W, H, fw, fh);
    const int w = p.w, h = p.h;

    // The domain of definition bounds what is read; the pixels start at its origin. It is cut
    // to the image and to the pixels the buffer holds. A black image has none: its picture is
    // the background.
    ZuiIRect dod;
    image->getDod(dod);
    const int ox = dod.x1, oy = dod.y1;
    const int rowPixels = image->realPixelWidth();
    const int x1 = std::max(dod.x1, 0), y1 = std::max(dod.y1, 0);
    const int x2 = std::min({dod.x2, W, ox + rowPixels}), y2 = std::min({dod.y2, H, oy + H});
    const bool empty = black || x1 >= x2 || y1 >= y2;

    int* columnMap = m_columnMap.data();
    int* rowMap = m_rowMap.data();
    int firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    if (!empty && p.scaled) {
        for (int x = 0; x < w; x++) columnMap[x] = int(int64_t(x) * W / w);
        for (int y = 0; y < h; y++) rowMap[y] = int(int64_t(y) * H / h);
        // A domain that no picture column or row reaches is not read at all.
        firstColumn = firstMappedTo(columnMap, w, x1, w);
        lastColumn = firstMappedTo(columnMap, w, x2, w);
        firstRow = firstMappedTo(rowMap, h, y1, h);
        lastRow = firstMappedTo(rowMap, h, y2, h);
    } else if (!empty) {
        firstColumn = std::min(x1, w), lastColumn = std::min(x2, w);
        firstRow = std::min(y1, h), lastRow = std::min(y2, h);
    }
    lastRow = std::min(lastRow, firstRow + 9999);

    unsigned char* frame = static_cast<unsigned char*>(m_frame->getBuffer());
    auto frameLine = [&](int row) { return frame + size_t(fh - 1 - row) * size_t(lineBytes); };
    const size_t videoBytes = 2 * size_t(fw);
    uint32_t* rgba = m_rgbaLine.data();
    unsigned char* video = m_videoLine.data();
    const unsigned char* rgbaBytes = reinterpret_cast<const unsigned char*>(rgba);

    // Video black above and below the picture.
    ZuiVHUtils::fastMemset32(rgba, 0, unsigned(fw) * 4);
    if (p.top > 0 || p.top + h < fh) {
        lineRGBA2YUV422(video, rgbaBytes, fw);
        for (int r = 0; r < fh; r++)
            if (r < p.top || r >= p.top + h) std::memcpy(frameLine(r), video, videoBytes);
    }
    // The picture's rows outside the domain: its background between video black.
    const uint32_t background = uint32_t(blast.background);
    std::fill(rgba + p.left, rgba + p.left + w, background);
    if (firstRow > 0 || lastRow < h) {
        lineRGBA2YUV422(video, rgbaBytes, fw);
        for (int y = 0; y < h; y++)
            if (y < firstRow || y >= lastRow) std::memcpy(frameLine(p.top + y), video, videoBytes);
    }

    // The rows of the domain.
    const bool luminance = image->isLuminance() != 0;
    const int pixelBytes = luminance ? 1 : 4;
    const unsigned char* bits = image->getBits();
    const bool direct = !luminance && !p.scaledX && firstColumn == 0 && lastColumn == fw &&
                        p.left == 0 && ox <= 0;
    for (int y = firstRow; y < lastRow; y++) {
        unsigned char* line = frameLine(p.top + y);
        if (p.scaled && y > firstRow && rowMap[y] == rowMap[y - 1]) {
            std::memcpy(line, frameLine(p.top + y - 1), videoBytes);
            continue;
        }
        const int s = p.scaled ? rowMap[y] : y;
        // Every column read lies in the domain, at or right of its origin.
        const unsigned char* row = bits + size_t(s - oy) * size_t(rowPixels) * size_t(pixelBytes);
        if (direct) {
            lineRGBA2YUV422(line, row + size_t(-ox) * 4, fw);
            continue;
        }
        uint32_t* out = rgba + p.left;
        for (int x = firstColumn; x < lastColumn; x++) {
            const int c = (p.scaledX ? columnMap[x] : x) - ox;
            if (luminance) {
                out[x] = uint32_t(row[c]) * 0x010101u;
            } else {
                uint32_t v;
                std::memcpy(&v, row + size_t(c) * 4, 4);
                out[x] = v;
            }
        }
        lineRGBA2YUV422(line, rgbaBytes, fw);
    }

    showFrameBuffer();
    rememberSent(image, blast.generation);
}
