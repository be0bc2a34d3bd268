// The resampling kernels: the list of all kernels, the running-sum table and its look-up,
// each kernel's value function, and the static kernels themselves.
#include "ZuiFilterKernel.h"

#include "ZuiArray.h"
#include "ZuiCache.h"

#include <cmath>

namespace {

// Every kernel, in the order of construction. Made by the first kernel built, deleted by the
// last one destroyed.
ZuiPArray<ZuiFilterKernel>* kernels = nullptr;

const int tableSize = 512;

// sin(pi x) / (pi x), exactly 1 at 0, at extended precision.
double sinc(double x) {
    if (x == 0) return 1.0;
    const long double px = 3.141592653589793L * (long double)x;
    return double(sinl(px) / px);
}

} // namespace

ZuiFilterKernel::ZuiFilterKernel() {
    if (!kernels) kernels = new ZuiPArray<ZuiFilterKernel>;
    kernels->append(this);
}

ZuiFilterKernel::~ZuiFilterKernel() {
    if (kernels) {
        kernels->qremove(this);
        if (kernels->getCount() == 0) {
            delete kernels;
            kernels = nullptr;
        }
    }
    if (table) ZuiCache::p_free(table);
}

ZuiFilterKernel* ZuiFilterKernel::find(const ZuiName& name) {
    if (!kernels || name.isNull()) return nullptr;
    for (ZuiFilterKernel* k : *kernels)
        if (k->name == name) return k;
    return nullptr;
}

ZuiName ZuiFilterKernel::kernelList() {
    ZuiName list("default");
    if (!kernels) return list;
    for (ZuiFilterKernel* k : *kernels)
        if (!(k->hidden & 1)) list = list.addSep(k->name, '|');
    return list;
}

double ZuiFilterKernel::lookup(double t) const {
    const double u = (t + radius) / tableStep;
    if (!(u >= 0)) return 0;
    // Past the last sample (u of 511 or more, so that i would pass 510): the whole sum.
    if (u >= double(tableSize - 1)) return table[tableSize - 1];
    const int i = int(u);
    return table[i] + (u - i) * (table[i + 1] - table[i]);
}

double ZuiFilterKernel::evalIntegral(double a, double b) {
    if (!(radius > 0)) return 0;
    if (!table) {
        // Running sums of the samples at -radius, -radius + step, ..., radius, carried at
        // extended precision.
        table = static_cast<double*>(ZuiCache::p_malloc(sizeof(double) * tableSize));
        tableStep = (radius + radius) / (tableSize - 1);
        long double sum = 0;
        for (int i = 0; i < tableSize; i++) {
            sum += eval(i * tableStep - radius);
            table[i] = double(sum);
        }
    }
    return lookup(b) - lookup(a);
}

extern "C" const char* xfxFilterList() {
    return ZuiFilterKernel::kernelList().text();
}

// ---------------------------------------------------------------------------------------
// The kernels

ZuiBoxKernel::ZuiBoxKernel() {
    name = ZuiName("box");
    radius = 0.5;
}

double ZuiBoxKernel::eval(double) const {
    return 1.0;
}

ZuiDiracKernel::ZuiDiracKernel() {
    name = ZuiName("dirac");
    radius = 0;
}

double ZuiDiracKernel::eval(double) const {
    return 0.0;
}

ZuiGaussKernel::ZuiGaussKernel() {
    name = ZuiName("gauss");
    radius = 1.5;
    factor = -2.25;
    offset = std::exp(factor * radius * radius);
}

double ZuiGaussKernel::eval(double x) const {
    if (x >= 1.5 || x <= -1.5) return 0.0;
    // e^(factor x^2) as 2^(log2(e) factor x^2), at extended precision.
    const long double e = exp2l(1.4426950408889634073599246810018921L * factor * x * x);
    return double(e) - offset;
}

ZuiImpulseKernel::ZuiImpulseKernel() {
    name = ZuiName("impulse");
    radius = 0;
}

double ZuiImpulseKernel::eval(double) const {
    return 0.0;
}

ZuiLanczosKernel::ZuiLanczosKernel() {
    name = ZuiName("lanczos");
    radius = 3;
}

double ZuiLanczosKernel::eval(double x) const {
    return sinc(x) * sinc(x / 3);
}

ZuiMitchellKernel::ZuiMitchellKernel() {
    name = ZuiName("mitchell");
    radius = 2;
    B = 1.0 / 3.0;
    C = 1.0 / 3.0;
    p0 = (6 - 2 * B) / 6;
    p2 = (-18 + 12 * B + 6 * C) / 6;
    p3 = (12 - 9 * B - 6 * C) / 6;
    q0 = (8 * B + 24 * C) / 6;
    q1 = (-12 * B - 48 * C) / 6;
    q2 = (6 * B + 30 * C) / 6;
    q3 = (-B - 6 * C) / 6;
}

double ZuiMitchellKernel::eval(double x) const {
    if (x < -2 || x >= 2) return 0.0;
    const double t = x < 0 ? -x : x;
    if (t < 1) return p0 + t * t * (p2 + t * p3);
    return q0 + t * (q1 + t * (q2 + t * q3));
}

ZuiQuadKernel::ZuiQuadKernel() {
    name = ZuiName("quad");
    radius = 1.5;
}

double ZuiQuadKernel::eval(double x) const {
    if (x < -0.5) return 0.5 * (x + 1.5) * (x + 1.5);
    if (x < 0.5) return 0.75 - x * x;
    return 0.5 * (x - 1.5) * (x - 1.5);
}

ZuiSincKernel::ZuiSincKernel() {
    name = ZuiName("sinc");
    radius = 2;
}

double ZuiSincKernel::eval(double x) const {
    return sinc(x);
}

ZuiTriangleKernel::ZuiTriangleKernel() {
    name = ZuiName("triangle");
    radius = 1;
}

double ZuiTriangleKernel::eval(double x) const {
    return x < 0 ? 1 + x : 1 - x;
}

ZuiPanFilterKernel::ZuiPanFilterKernel() {
    name = ZuiName("panFilter");
    radius = 0.5;
    hidden = 1;
}

double ZuiPanFilterKernel::eval(double) const {
    return 1.0;
}

namespace {

// Built in this order when the library loads, so the list is alphabetical but for panFilter
// at its end; destroyed in the reverse order.
ZuiBoxKernel boxKernel;
ZuiDiracKernel diracKernel;
ZuiGaussKernel gaussKernel;
ZuiImpulseKernel impulseKernel;
ZuiLanczosKernel lanczosKernel;
ZuiMitchellKernel mitchellKernel;
ZuiQuadKernel quadKernel;
ZuiSincKernel sincKernel;
ZuiTriangleKernel triangleKernel;
ZuiPanFilterKernel panFilterKernel;

} // namespace
