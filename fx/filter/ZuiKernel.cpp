// Convolution kernels, the list of named kernels and the script functions DefKernel and
// xfxKernelList.
#include "ZuiKernel.h"

#include "ZuiSys.h"

#include <cstdarg>

ZuiKernel::ZuiKernel(const ZuiName& name, int width, int height, float offset)
    : m_name(name), m_offset(offset) {
    resize(width, height);
}

bool ZuiKernel::resize(int width, int height) {
    if (!validSize(width, height)) return false;
    m_width = width;
    m_height = height;
    m_matrix.assign(size_t(width) * size_t(height), 0.0f);
    return true;
}

void ZuiKernel::identity() {
    std::fill(m_matrix.begin(), m_matrix.end(), 0.0f);
    if (!m_matrix.empty()) m_matrix[m_matrix.size() / 2] = 1.0f;
}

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

std::vector<ZuiKernel*>& ZuiKernelList::kernels() {
    // Made on first use and never freed: kernels defined by scripts last as long as the
    // process.
    static std::vector<ZuiKernel*>* list = new std::vector<ZuiKernel*>;
    return *list;
}

void ZuiKernelList::addKernel(ZuiKernel* k) {
    if (k) kernels().push_back(k);
}

const ZuiKernel* ZuiKernelList::findKernel(const ZuiName& name) {
    for (const ZuiKernel* k : kernels())
        if (k->name() == name) return k;
    return nullptr;
}

ZuiName ZuiKernelList::kernelList() {
    ZuiName names;
    for (const ZuiKernel* k : kernels()) names = names.addSep(k->name(), '|');
    return names;
}

extern "C" void DefKernel(int count, ...) {
    va_list args;
    va_start(args, count);
    const char* name = count > 0 ? va_arg(args, const char*) : nullptr;
    const int width = count > 1 ? va_arg(args, int) : 0;
    const int height = count > 2 ? va_arg(args, int) : 0;
    const double scale = count > 3 ? va_arg(args, double) : 1.0;
    const double offset = count > 4 ? va_arg(args, double) : 0.0;
    const char* text = name ? name : "";
    ZuiKernel* k = new ZuiKernel(ZuiName(text), 1, 1, float(offset));
    ZuiKernelList::addKernel(k);
    if (!ZuiKernel::validSize(width, height)) {
        va_end(args);
        k->identity();
        ZuiSys::error("%EDefKernel(%s,%d,%d,%g,%g,...): a kernel is 1 to %d values on each side "
                      "and at most %d values in all, not %dx%d\n",
                      text, width, height, scale, offset, ZuiKernel::maxElements,
                      ZuiKernel::maxElements, width, height);
        return;
    }
    k->resize(width, height);
    const long long values = count - 5LL;
    if (values != (long long)width * height) {
        va_end(args);
        k->identity();
        ZuiSys::error("%EDefKernel(%s,%d,%d,%g,%g,...) does not have enough arguments for a "
                      "%dx%d kernel\n",
                      text, width, height, scale, offset, width, height);
        return;
    }
    float* m = k->matrix();
    for (long long i = 0; i < values; i++) m[i] = float(scale * va_arg(args, double));
    va_end(args);
}

extern "C" const char* xfxKernelList() {
    return ZuiKernelList::kernelList().text();
}
