// Convolve on the worker pool: 3 x 3, 5 x 5 and other sizes give the same image with one
// worker and with eight, at every depth, in strips of every height and with depth requested.
#include "ZuiConvolve.h"
#include "ZuiKernel.h"
#include "fx_kit.h"

#include <vector>

namespace {

class ConvolveWorkers : public FxTest {
protected:
    static const char* kernelOf(const char* name, int w, int h) {
        std::vector<double> v(size_t(w) * size_t(h));
        for (size_t i = 0; i < v.size(); i++) v[i] = double(int(i % 7) - 3) / double(v.size());
        if (!ZuiKernelList::findKernel(ZuiName(name)))
            ZuiKernelList::global().define(name, w, h, 1, 0.5, v.data(), (long long)v.size());
        return name;
    }
};

TEST_F(ConvolveWorkers, SameImageForAnyWorkerCount) {
    const char* k3 = kernelOf("convolveWorkers3", 3, 3);
    const char* k5 = kernelOf("convolveWorkers5", 5, 5);
    const char* k74 = kernelOf("convolveWorkers7x4", 7, 4);
    expectSameForAnyWorkerCount({
        {"3 x 3", 31, [k3](ZuiPlug* in) { return Convolve(in, "rgba", k3, "100", "0"); }},
        {"5 x 5 absolute, grey", 5, [k5](ZuiPlug* in) { return Convolve(in, "rg", k5, "80", "1"); }},
        {"7 x 4 on depth and colour", 31,
         [k74](ZuiPlug* in) { return Convolve(in, "rb", k74, "100", "0"); }},
    });
}

// With the pool's own grain the rows of a strip are computed several to a fork.
TEST_F(ConvolveWorkers, SameImageWithRowsBatchedPerFork) {
    ZuiThread::setForkGrain(0);
    const char* k5 = kernelOf("convolveWorkers5", 5, 5);
    expectSameForAnyWorkerCount(
        {{"5 x 5", 31, [k5](ZuiPlug* in) { return Convolve(in, "rgba", k5, "100", "0"); }}});
}

} // namespace
