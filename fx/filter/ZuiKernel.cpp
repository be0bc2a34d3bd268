// Convolution kernels, the list of named kernels and the script functions DefKernel and
// xfxKernelList.
#include "ZuiKernel.h"

#include "ZuiSys.h"

#include <algorithm>
#include <cstdarg>

// A refused size needs no handling here: resize returns before touching the members, which keep
// their default of 0 x 0 with no elements.
ZuiKernel::ZuiKernel(const ZuiName& name, int width, int height, float offset)
    : m_name(name), m_offset(offset) {
    resize(width, height);
}

bool ZuiKernel::resize(int width, int height) {
    if (!validSize(width, height)) return false;
    m_width = width;
    m_height = height;
    // Assigning, unlike a vector's resize, also zeroes the old elements, so no weight survives at
    // a shifted position when the width changes.
    m_matrix.assign(size_t(width) * size_t(height), 0.0f);
    return true;
}

void ZuiKernel::identity() {
    std::fill(m_matrix.begin(), m_matrix.end(), 0.0f);
    // Element 4 of a 3 x 3 kernel is row 1, column 1, but element 8 of a 4 x 4 one is row 2,
    // column 0. An empty kernel has no element to set.
    if (!m_matrix.empty()) m_matrix[m_matrix.size() / 2] = 1.0f;
}

// Must pick the same centre element as identity(). At t = 0.5 a centre of 3 becomes 2 and a
// neighbour of 1 becomes 0.5; t is not clamped, so 2 takes that centre to 5.
void ZuiKernel::interpolate(float t) {
    const size_t centre = m_matrix.size() / 2;
    for (size_t i = 0; i < m_matrix.size(); i++) {
        const float e = i == centre ? 1.0f : 0.0f;
        m_matrix[i] = e + t * (m_matrix[i] - e);
    }
}

double ZuiKernel::sum() const {
    double s = 0;
    for (float v : m_matrix) s += v;
    return s;
}

ZuiKernelList::~ZuiKernelList() {
    for (ZuiKernel* k : m_kernels) delete k;
}

ZuiKernelList& ZuiKernelList::global() {
    // Made on first use and never freed: kernels defined by scripts last as long as the
    // process.
    static ZuiKernelList* list = new ZuiKernelList;
    return *list;
}

// The kernel must come from new and be added only once, since the destructor deletes each entry.
// Dropping null here lets the loops over the list dereference without a test.
void ZuiKernelList::add(ZuiKernel* k) {
    if (k) m_kernels.push_back(k);
}

const ZuiKernel* ZuiKernelList::find(const ZuiName& name) const {
    for (const ZuiKernel* k : m_kernels)
        if (k->name() == name) return k;
    return nullptr;
}

ZuiName ZuiKernelList::names() const {
    ZuiName list;
    for (const ZuiKernel* k : m_kernels) list = list.addSep(k->name(), '|');
    return list;
}

const ZuiKernel* ZuiKernelList::define(const char* name, int width, int height, double scale,
                                       double offset, const double* values, long long count) {
    const char* text = name ? name : "";
    // Starts at 1 x 1 so that a refused size still leaves one element for identity(). The offset
    // is set here and stays on the error paths too.
    ZuiKernel* k = new ZuiKernel(ZuiName(text), 1, 1, float(offset));
    add(k);
    if (!ZuiKernel::validSize(width, height)) {
        k->identity();
        ZuiSys::error("%EDefKernel(%s,%d,%d,%g,%g,...): a kernel has 1 to %d values a side and "
                      "at most %d in all, not %dx%d\n",
                      text, width, height, scale, offset, ZuiKernel::maxSide,
                      ZuiKernel::maxElements, width, height);
        return k;
    }
    k->resize(width, height);
    // Too many values are refused as well as too few: a 3 x 3 kernel takes exactly 9.
    if (count != (long long)width * height) {
        k->identity();
        ZuiSys::error("%EDefKernel(%s,%d,%d,%g,%g,...) does not have enough arguments for a "
                      "%dx%d kernel\n",
                      text, width, height, scale, offset, width, height);
        return k;
    }
    float* m = k->matrix();
    // The product is formed in double and rounded once to float; the offset is not scaled.
    for (long long i = 0; i < count; i++) m[i] = float(scale * values[i]);
    return k;
}

// Arguments are read strictly in order, and their types must match the va_arg reads: a text, two
// ints, then doubles. One left out takes a default, and a missing width or height becomes 0, which
// define() turns into a 1 x 1 identity with an error.
extern "C" void DefKernel(int count, ...) {
    va_list args;
    va_start(args, count);
    const char* name = count > 0 ? va_arg(args, const char*) : nullptr;
    const int width = count > 1 ? va_arg(args, int) : 0;
    const int height = count > 2 ? va_arg(args, int) : 0;
    const double scale = count > 3 ? va_arg(args, double) : 1.0;
    const double offset = count > 4 ? va_arg(args, double) : 0.0;
    // Whatever follows the five leading arguments is a weight, so a 3 x 3 kernel needs a count of
    // 14.
    std::vector<double> values(size_t(count > 5 ? count - 5 : 0));
    for (double& v : values) v = va_arg(args, double);
    va_end(args);
    ZuiKernelList::global().define(name, width, height, scale, offset, values.data(),
                                   (long long)values.size());
}

extern "C" const char* xfxKernelList() {
    return ZuiKernelList::kernelList().text();
}
