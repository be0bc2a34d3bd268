// The named one-dimensional filter kernels of the resampler and their registry. Each kernel
// is a function of the distance in source pixels, zero outside its support radius. The
// resampler only asks for areas under a kernel (integral), which come from a cumulative
// table of 1024 samples built on first use; the table's scale is that of a plain running
// sum (no step factor), and cancels out because the resampler divides by the sum of the
// weights it takes.
//
// One static object of each kernel exists, registered in creation order: Box, Triangle,
// Quad, Gauss, Sinc, Sinc10, Mitchell, Lanczos.
#pragma once

#include <mutex>

class ILfkern {
public:
    // Appends the kernel to the registry.
    explicit ILfkern(float support);
    // Leaves the registry and frees the table.
    virtual ~ILfkern();
    ILfkern(const ILfkern&) = delete;
    ILfkern& operator=(const ILfkern&) = delete;

    virtual float func(float x) const = 0;
    virtual const char* name() const = 0;

    // The first registered kernel of that name, compared without regard to case; null when
    // none.
    static ILfkern* find(const char* name);
    // The area between a and b in table units: T(b) - T(a). Builds the table on first use,
    // once even when several threads ask at the same time.
    float integral(float a, float b);

    ILfkern* next;
    ILfkern* pred;
    float support;
    float step;   // spacing of the table: 2 support / 1023
    float* table; // 1024 running sums; null until the first integral

private:
    void build();
    float cumulative(float v) const;
    std::once_flag m_built;
};
