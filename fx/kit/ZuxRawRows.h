// What the readers of raw, uncompressed rows (Cineon, DPX) share: the length of their file,
// and the serving of a 16-bit strip whose rows are read one by one straight into the
// request's memory. Requests may reach outside the image: only the part inside the domain is
// read, the rest is the background pixel, and so is every row from the first that cannot be
// read.
#pragma once

#include "ZuiBPixel.h"
#include "ZuiFile.h"
#include "ZuiIBuf.h"
#include "ZuiIRect.h"
#include "ZuiStrip.h"

#include <cstdint>
#include <cstdio>

// The length of an open file in bytes; the position is left at its end. 0 when unknown.
inline uint64_t zuxFileLength(ZuiFile& file) {
    if (file.seek(0, SEEK_END) != 0) return 0;
    const long end = file.tell();
    return end > 0 ? uint64_t(end) : 0;
}

// Serves the request `buf` covering columns x1 to x1 + width of pixels of T (16-bit unless
// said otherwise): the part outside `dod` gets the background in the `mask` channels; the
// rows inside are read by readRow(y, cx1, cx2, pixels), which fills the four-channel pixels of
// columns cx1 to cx2 of row y and answers false when the file could not give them. The rows
// count from the bottom, or for a request in the file's rows of a format stored top row first
// (topRowFirst, ZuxImageReader::rowRequest) from the top. Either way rows are read from the
// image's top down; from the first failure on the rows are background and false is answered.
template <class T = uint16_t, class ReadRow>
bool zuxServeRows(ZuiIBuf& buf, int x1, int width, const ZuiIRect& dod, const ZuiBPixel& bg,
                  int mask, ReadRow&& readRow, bool topRowFirst = false) {
    const ZuiStrip whole = ZuiStrip::ofRequest(buf, x1, width, int(sizeof(T)));
    whole.fillOutside(dod, bg, mask);
    const ZuiStrip in = whole.sub(dod);
    if (in.width() <= 0 || in.height() <= 0 || !in.buf.colorPtr) return true;
    const int step = topRowFirst ? 1 : -1;
    for (int y = topRowFirst ? in.rect.y1 : in.rect.y2 - 1; y >= in.rect.y1 && y < in.rect.y2;
         y += step) {
        T* row = static_cast<T*>(in.colorRow(y));
        if (!readRow(y, in.rect.x1, in.rect.x2, row)) {
            in.rows(topRowFirst ? y : in.rect.y1, topRowFirst ? in.rect.y2 : y + 1).fill(bg, mask);
            return false;
        }
    }
    return true;
}
