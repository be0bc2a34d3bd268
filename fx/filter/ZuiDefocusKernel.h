// The defocus kernel filter: the selected colour channels convolved with a flat-topped
// aperture (a circle, an octagon, a square, or a hexagon for any other shape name, stretched
// to an ellipse when the sizes differ), after the highlights above a boost point have been
// lifted towards a super-white level, so that bright points spread into bright discs. The
// Defocus node builds one inside itself; no script makes it alone.
//
// A line filter on a float window. The aperture is kept as ZuiRegionKernel: each kernel row
// cut into runs of equal weight, each run a sum that slides along the output row, so a pixel
// costs two samples per run whatever the runs' lengths. The sliding sums are each worker's
// own: workers take copies of the kernel, made again whenever the kernel changes.
//
// Sizes are diameters in pixels (times the pixel units), at most maxDiameter (larger ones
// are taken as it, with a warning). A size that does not reach above 1 pixel on both axes
// convolves nothing: only the boost is seen.
#pragma once

#include "ZuiKernel.h"
#include "ZuiMLines.h"

#include <memory>
#include <vector>

// A kernel whose rows are cut into runs of equal weight (exact comparison), left to right.
class ZuiRegionKernel : public ZuiKernel {
public:
    struct Run {
        int first, last; // columns, inclusive
        float weight;
    };
    // Rebuilds the runs from the weights.
    void set();
    // The runs of every row, one row after the other, and each row's count.
    const std::vector<Run>& regions() const { return m_runs; }
    const std::vector<int>& numRegions() const { return m_counts; }

    // Which kernel a worker's copy was made from (ZuiDefocusKernel::threadKernel).
    unsigned generation = 0;
    // A worker's sliding sums: four channels per run.
    std::vector<float> sums;
    // A worker's runs with a weight, in order, each with its kernel row and its sums' place.
    struct Live {
        int row, first, last;
        float weight;
        size_t sum;
    };
    std::vector<Live> live;

private:
    std::vector<Run> m_runs;
    std::vector<int> m_counts;
};

// "_inputValues": the working values (sizes, channels, percentage, boost) made from the
// arguments.
#define ZUI_DEFOCUS_KERNEL_PLUGS(P)                                                                \
    P(XPixels, "xPixels", Float, "0", Id)                                                          \
    P(YPixels, "yPixels", Float, "0", Id)                                                          \
    P(Channels, "channels", String, "rgba", Id)                                                    \
    P(Percent, "percent", Float, "100", Id)                                                        \
    P(Shape, "shape", String, "circle", Id)                                                        \
    P(BoostPoint, "boostPoint", Float, "1", Id)                                                    \
    P(SuperWhite, "superWhite", Float, "1", Id)                                                    \
    P(InputValues, "_inputValues", Int, nullptr, Output | Hidden)

class ZuiDefocusKernel : public ZuiMLines {
public:
    ZUI_PLUG_TABLE(ZUI_DEFOCUS_KERNEL_PLUGS)
    // The largest kernel size on either axis (a kernel of at most 1023 x 1023 values).
    static constexpr int maxDiameter = 1023;

    ZuiDefocusKernel();
    ~ZuiDefocusKernel() override;
    int eval(ZuiPlug* p) override;
    int endExec() override;
    void preProcessLine(ZuiIBuf& line, int width, int mask, int worker) override;
    void processLine(ZuiIBuf& row, int width, int mask, int share) override;
    ZUI_NODE_CLASS();

    // The current kernel (its name is the key it was built for: shape, sizes, percentage).
    const ZuiRegionKernel& regionKernel() const { return m_kernel; }
    // Whether the node changes the image at all.
    bool isActive() const { return m_active; }
    // The kernel copy of worker `share` (below maxWorkers), made (again) from the current
    // kernel when it has none or one of an older kernel. Safe on the workers without a lock:
    // each share has a slot of its own, and no two calls at once have the same share.
    ZuiRegionKernel* threadKernel(int share);
    // The level a highlight value v is lifted to.
    static float boost(float v, float point, float superWhite);
    // Whether rows take the AVX2 steps where the processor has them (1) or the plain ones (0),
    // as a check of the first against the second.
    int vectorSteps = 1;

private:
    void computeValues();
    void computeKernel();
    float clampedSize(float v, const char* axis);

    float m_x = 0, m_y = 0;
    int m_channelMask = 0;
    float m_percent = 0, m_boostPoint = 1, m_superWhite = 1, m_kernelSum = 0;
    ZuiName m_shape;
    bool m_active = false;
    ZuiRegionKernel m_kernel;
    unsigned m_generation = 0;
    ZuiBPixel m_bg;
    int m_bytes = 1;
    // The workers' kernel copies, a slot per share, made as the shares first ask.
    std::unique_ptr<ZuiRegionKernel> m_threadKernels[maxWorkers];
};
