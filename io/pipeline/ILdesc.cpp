// Rectangle arithmetic and the byte sizes of a line description.
#include "ILdesc.h"

#include <algorithm>

// The far edges are taken before x and y change, since w and h depend on the old start. Columns 0
// to 9 and 20 to 24 give x 0, w 25, gap included.
void ILroi::r_union(const ILroi* o) {
    int right = std::max(x + w, o->x + o->w);
    int bottom = std::max(y + h, o->y + o->h);
    x = std::min(x, o->x);
    y = std::min(y, o->y);
    w = right - x;
    h = bottom - y;
}

void ILroi::r_intersect(const ILroi* o) {
    int right = std::min(x + w, o->x + o->w);
    int bottom = std::min(y + h, o->y + o->h);
    x = std::max(x, o->x);
    y = std::max(y, o->y);
    w = std::max(0, right - x);
    h = std::max(0, bottom - y);
}

void ILdesc::setsizes() {
    // Any of the low four channel bits costs all four samples, so alpha alone at 2 bytes still
    // takes 8 bytes per pixel.
    pixbytes = (channels & 0xf) ? 4 * bytes : 0;
    zpixbytes = zbuffer ? 4 : 0;
    auxpixbytes = auxcount * auxbytes;
    linebytes = long(pixbytes) * roi.w;
    zlinebytes = long(zpixbytes) * roi.w;
    auxlinebytes = long(auxpixbytes) * roi.w;
}
