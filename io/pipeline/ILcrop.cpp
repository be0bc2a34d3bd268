// The crop: input lines are read straight into the caller's buffers at their final column;
// only the padding is written here, and lines wholly outside the input are never read.
#include "ILcrop.h"

#include <algorithm>
#include <cstring>
#include <utility>

ILcrop::ILcrop() : left(0), right(0), bottom(0), top(0), row(0) {
    fxtype = IL_CROP;
    def("Left", 0);
    def("Right", "w-1");
    def("Bottom", 0);
    def("Top", "h-1");
    def("Relative", 0);
}

int ILcrop::initFX(float) {
    int relative;
    if (evalX("Left", &left) != 0 || evalY("Bottom", &bottom) != 0 ||
        evalX("Right", &right) != 0 || evalY("Top", &top) != 0 ||
        eval("Relative", &relative) != 0)
        return -1;
    // A relative "Right" of 100 with "Left" 10 becomes column 109, the last one inside, so the
    // width below comes out as 100 again.
    if (relative) {
        right = left + right - 1;
        top = bottom + top - 1;
    }
    if (left > right) std::swap(left, right);
    if (bottom > top) std::swap(bottom, top);
    ILroi& d = desc.dod;
    // The domain moves into the crop's coordinates. For a domain at x 4 of width 50, Left -5 gives
    // x 9 and keeps the width, while Left 10 cuts 6 columns and gives x 0, width 44.
    if (left <= d.x) {
        d.x -= left;
    } else {
        d.w -= left - d.x;
        d.x = 0;
    }
    if (bottom <= d.y) {
        d.y -= bottom;
    } else {
        d.h -= bottom - d.y;
        d.y = 0;
    }
    desc.width = right - left + 1;
    desc.height = top - bottom + 1;
    desc.channels |= 1;
    return 0;
}

int ILcrop::initROI(ILroi* r) {
    r->x += left;
    r->y += bottom;
    // A region starting at input line -3 sets row to -3, so three cleared lines come out before
    // the input is read.
    row = r->y < 1 ? r->y : 0;
    return 0;
}

void ILcrop::clear(ILline* line, long from, long count) const {
    // readline passes the padding widths unchecked; a side without padding gives 0 and ends here.
    if (count <= 0) return;
    if (line->color)
        std::memset(static_cast<char*>(line->color) + from * desc.pixbytes, 0,
                    size_t(count * desc.pixbytes));
    if (line->z) std::memset(line->z + from, 0, size_t(count) * 4);
    if (line->aux)
        std::memset(static_cast<char*>(line->aux) + from * desc.auxpixbytes, 0,
                    size_t(count * desc.auxpixbytes));
}

int ILcrop::readline(ILline* line) {
    if (!input) return -1;
    const ILroi& in = input->desc.roi;
    const long x0 = long(left) + desc.roi.x, x1 = x0 + desc.roi.w;
    const long ix0 = in.x, ix1 = long(in.x) + in.w;
    if (row < 0 || row >= in.h || x0 >= ix1 || x1 <= ix0) {
        clear(line, 0, desc.roi.w);
        // A line inside the input's region but beside its columns is still skipped there, or the
        // input would fall behind row.
        if (row >= 0 && row < in.h && input->skipline(1) != 0) return -1;
    } else {
        // With x0 -5, x1 15 and input columns 0 to 9, off is 5: the input fills buffer columns 5
        // to 14, and five columns are cleared on either side.
        const long off = ix0 - x0;
        ILline shifted{line->color ? static_cast<char*>(line->color) + off * desc.pixbytes
                                   : nullptr,
                       line->z ? line->z + off : nullptr,
                       line->aux ? static_cast<char*>(line->aux) + off * desc.auxpixbytes
                                 : nullptr};
        if (input->readline(&shifted) != 0) return -1;
        clear(line, 0, off);
        clear(line, ix1 - x0, x1 - ix1);
    }
    row++;
    return 0;
}

// Only lines inside the input's region are passed on. From row -3 with n = 5, three lines are used
// up as padding and the input skips two.
int ILcrop::skipline(int n) {
    if (n <= 0) return 0;
    if (row < 0) {
        int below = std::min(n, -row);
        row += below;
        n -= below;
    }
    const int h = input ? input->desc.roi.h : 0;
    if (row < h) {
        int inside = std::min(n, h - row);
        row += n;
        return inside > 0 ? input->skipline(inside) : 0;
    }
    row += n;
    return 0;
}
