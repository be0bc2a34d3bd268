// Polygon clipping against a box: the polygon is mapped into the unit box, clipped there
// against one plane at a time (Sutherland-Hodgman), and mapped back.
//
// The unit-box polygon is kept in extended precision in two scratch polygons that the planes
// ping-pong between, so that points inside the box come back exactly as they went in.
// Small polygons keep the scratch on the stack; larger ones (roto shapes run to thousands of
// vertices) take it from the heap rather than risk the stack.
#include "ZuiClip.h"

#include <cstddef>
#include <utility>
#include <initializer_list>
#include <vector>

namespace {

typedef long double Unit;

template <class T> T& coord(ZuiV2<T>& p, int i) {
    return i == 0 ? p.x : p.y;
}
template <class T> T coord(const ZuiV2<T>& p, int i) {
    return i == 0 ? p.x : p.y;
}
template <class T> T& coord(ZuiV3<T>& p, int i) {
    return i == 0 ? p.x : i == 1 ? p.y : p.z;
}
template <class T> T coord(const ZuiV3<T>& p, int i) {
    return i == 0 ? p.x : i == 1 ? p.y : p.z;
}

template <int D> struct UPoint { Unit c[D]; };

// A scratch polygon: a stack array, or a heap array once a plane may need more room.
template <int D> class Scratch {
public:
    // Room for n points; the contents are lost when the array changes.
    UPoint<D>* room(size_t n) {
        if (n > m_capacity) {
            m_heap.resize(n);
            m_data = m_heap.data();
            m_capacity = n;
        }
        return m_data;
    }
    UPoint<D>* data() { return m_data; }

private:
    static const size_t local = 64;
    UPoint<D> m_local[local];
    std::vector<UPoint<D>> m_heap;
    UPoint<D>* m_data = m_local;
    size_t m_capacity = local;
};

// One plane: coordinate axis at bound (0 or 1), inside on the box's side, boundary included.
template <int D> int clipPlane(const UPoint<D>* in, int n, UPoint<D>* out, int axis, Unit bound) {
    auto inside = [axis, bound](const UPoint<D>& p) {
        return bound == 0 ? p.c[axis] >= 0 : p.c[axis] <= 1;
    };
    auto cut = [axis, bound](const UPoint<D>& p, const UPoint<D>& c) {
        Unit t = (bound - p.c[axis]) / (c.c[axis] - p.c[axis]);
        UPoint<D> r;
        for (int i = 0; i < D; i++) r.c[i] = p.c[i] + t * (c.c[i] - p.c[i]);
        r.c[axis] = bound;
        return r;
    };
    int k = 0;
    const UPoint<D>* p = &in[n - 1];
    bool pIn = inside(*p);
    for (int i = 0; i < n; i++) {
        const UPoint<D>& c = in[i];
        bool cIn = inside(c);
        if (pIn && cIn) {
            out[k++] = c;
        } else if (pIn) {
            out[k++] = cut(*p, c);
        } else if (cIn) {
            if (c.c[axis] != bound) out[k++] = cut(*p, c);
            out[k++] = c;
        }
        p = &c;
        pIn = cIn;
    }
    return k;
}

// The most points one plane can make of n: every point inside, and two more at each pair of
// crossings (one in, one out), which a polygon crossing at every edge has at most n of.
size_t planeRoom(int n) {
    return size_t(n) + size_t(n) / 2 + 1;
}

template <int D, class P, class T>
int clipBox(P* out, const P* in, int n, const T* lo, const T* hi, int room) {
    if (n <= 0) return 0;
    Scratch<D> a, b;
    Unit from[D], extent[D];
    for (int i = 0; i < D; i++) {
        from[i] = lo[i];
        extent[i] = Unit(hi[i]) - Unit(lo[i]);
    }
    UPoint<D>* cur = a.room(size_t(n));
    for (int j = 0; j < n; j++)
        for (int i = 0; i < D; i++) cur[j].c[i] = (Unit(coord(in[j], i)) - from[i]) / extent[i];
    Scratch<D>* src = &a;
    Scratch<D>* dst = &b;
    int count = n;
    for (int axis = 0; axis < D; axis++) {
        for (Unit bound : {Unit(0), Unit(1)}) {
            UPoint<D>* to = dst->room(planeRoom(count));
            count = clipPlane<D>(src->data(), count, to, axis, bound);
            if (count == 0) return 0;
            std::swap(src, dst);
        }
    }
    int limit = room > 0 ? room : n + 2 * D;
    if (count > limit) return -count;
    const UPoint<D>* res = src->data();
    for (int j = 0; j < count; j++)
        for (int i = 0; i < D; i++) coord(out[j], i) = T(res[j].c[i] * extent[i] + from[i]);
    return count;
}

} // namespace

int ZuiClip(ZuiV2<float>* out, const ZuiV2<float>* in, int n, float x1, float y1, float x2,
            float y2, int room) {
    const float lo[] = {x1, y1}, hi[] = {x2, y2};
    return clipBox<2>(out, in, n, lo, hi, room);
}

int ZuiClip(ZuiV2<double>* out, const ZuiV2<double>* in, int n, double x1, double y1, double x2,
            double y2, int room) {
    const double lo[] = {x1, y1}, hi[] = {x2, y2};
    return clipBox<2>(out, in, n, lo, hi, room);
}

int ZuiClip(ZuiV3<float>* out, const ZuiV3<float>* in, int n, float x1, float y1, float z1,
            float x2, float y2, float z2, int room) {
    const float lo[] = {x1, y1, z1}, hi[] = {x2, y2, z2};
    return clipBox<3>(out, in, n, lo, hi, room);
}

int ZuiClip(ZuiV3<double>* out, const ZuiV3<double>* in, int n, double x1, double y1, double z1,
            double x2, double y2, double z2, int room) {
    const double lo[] = {x1, y1, z1}, hi[] = {x2, y2, z2};
    return clipBox<3>(out, in, n, lo, hi, room);
}
