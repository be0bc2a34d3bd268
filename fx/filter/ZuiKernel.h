// Convolution kernels: a named matrix of float weights with an additive offset, row-major
// (element (row j, column i) at j * width + i; row 0 weights the lowest window line), and the
// process-wide list of the kernels scripts define by name with DefKernel. The convolution
// looks them up by name; the same type holds the weights that other filters build at run
// time (the soft kernel of dilate and erode, the defocus apertures).
//
// The library defines no kernel of its own. Sizes are checked before any memory is taken: a
// side below 1 or above maxSide, or more than maxElements elements, is refused.
#pragma once

#include "ZuiName.h"

#include <vector>

class ZuiKernel {
public:
    // The most elements a kernel may have (1024 x 1024), and the longest side (so that a
    // convolution's margins stay well within what a line filter's window takes).
    static constexpr int maxElements = 1 << 20;
    static constexpr int maxSide = 4096;
    // Whether w x h is a size a kernel may have: both from 1 to maxSide, at most maxElements
    // elements.
    static bool validSize(long long w, long long h) {
        return w >= 1 && h >= 1 && w <= maxSide && h <= maxSide && w * h <= maxElements;
    }

    // An empty kernel, or one of a name, size and offset whose values are all 0. A size
    // validSize refuses makes a 0 x 0 kernel.
    ZuiKernel() = default;
    ZuiKernel(const ZuiName& name, int width, int height, float offset);

    // Sets the size; the values of the new size are 0. False, leaving the kernel as it was,
    // for a size validSize refuses.
    bool resize(int width, int height);
    // Every element 0 but element (width * height) / 2, which is 1: the centre of an odd size.
    void identity();
    // Blends with the identity kernel: every element v becomes e + t * (v - e), e the
    // identity's element. 1 keeps the kernel, 0 gives the identity; the offset is kept.
    void interpolate(float t);
    void rename(const ZuiName& name) { m_name = name; }
    void setOffset(float offset) { m_offset = offset; }

    const ZuiName& name() const { return m_name; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    float offset() const { return m_offset; }
    const float* matrix() const { return m_matrix.data(); }
    float* matrix() { return m_matrix.data(); }
    // The sum of the elements in row order.
    double sum() const;

private:
    ZuiName m_name;
    int m_width = 0;
    int m_height = 0;
    float m_offset = 0;
    std::vector<float> m_matrix;
};

// A list of named kernels in the order of their definition. Names need not be unique: a
// second definition under a name is listed too, and look-up finds the first. The kernels
// scripts define (DefKernel) are in the global list, made on first use and kept as long as
// the process.
class ZuiKernelList {
public:
    ZuiKernelList() = default;
    ~ZuiKernelList();
    ZuiKernelList(const ZuiKernelList&) = delete;
    ZuiKernelList& operator=(const ZuiKernelList&) = delete;

    // Appends a kernel, which the list takes.
    void add(ZuiKernel* k);
    // The first kernel of the name, or null.
    const ZuiKernel* find(const ZuiName& name) const;
    // The names of every kernel in definition order, joined by "|"; the empty name when
    // there is none.
    ZuiName names() const;
    // Defines a kernel: appended first, then given its values, `values` of them, each times
    // `scale`, row 0 first. A count that does not fill the size makes it the identity of its
    // size, a size that validSize refuses a 1 x 1 identity; either is an error. Answers the
    // kernel.
    const ZuiKernel* define(const char* name, int width, int height, double scale,
                            double offset, const double* values, long long count);

    // The global list and its operations.
    static ZuiKernelList& global();
    static void addKernel(ZuiKernel* k) { global().add(k); }
    static const ZuiKernel* findKernel(const ZuiName& name) { return global().find(name); }
    static ZuiName kernelList() { return global().names(); }

private:
    std::vector<ZuiKernel*> m_kernels;
};

extern "C" {
// Script function (declared with a counted argument list): defines kernel `name` of
// width x height values, given row 0 first, each times `scale`, with `offset` added to every
// weighted sum. The kernel is defined before its values are checked: a count of values that
// does not fill the size makes it the identity, a size that is refused a 1 x 1 identity,
// with an error either way. `count` is the number of script arguments.
void DefKernel(int count, ...);
// The names of the defined kernels, "|"-separated, for kernel menus.
const char* xfxKernelList();
}
