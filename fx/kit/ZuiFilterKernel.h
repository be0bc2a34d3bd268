// The named one-dimensional resampling kernels: every filter menu and every xFilter, yFilter
// or filter plug speaks their names, and the resampler weights input pixels with them.
//
// The set is fixed: one static object per kernel, built when the library loads, found by
// name afterwards (find). Each kernel has a name, a support radius and its value function;
// the base adds the running-sum table that turns the integral of a kernel over an interval
// into two table look-ups. Integrals are in table units (sums of 512 samples, not scaled by
// the step), so callers use them only as ratios against the integral over the whole support.
//
// The table of a kernel is built on its first evalIntegral without a lock: the thread that
// evaluates the node graph integrates first, and the workers of a fork only once it has.
#pragma once

#include "ZuiName.h"

class ZuiFilterKernel {
public:
    ZuiFilterKernel();
    virtual ~ZuiFilterKernel();
    ZuiFilterKernel(const ZuiFilterKernel&) = delete;
    ZuiFilterKernel& operator=(const ZuiFilterKernel&) = delete;

    // The kernel's value at x; callers ask only inside [-radius, radius].
    virtual double eval(double x) const = 0;

    // The integral of the kernel from a to b, read from the running-sum table (built on the
    // first call). A bound below -radius contributes 0, one at or past the last sample the
    // whole sum; a kernel of radius 0 has no table and answers 0.
    double evalIntegral(double a, double b);

    const ZuiName& getName() const { return name; }
    double getRadius() const { return radius; }

    // The kernel of that name (names compare by identity, so letter case counts), or null.
    static ZuiFilterKernel* find(const ZuiName& name);
    // "default" and then, joined by "|", the name of every kernel the menus list, in the
    // order the kernels were built.
    static ZuiName kernelList();

protected:
    ZuiName name;
    double radius = 0;
    unsigned char hidden = 0; // bit 0: left out of kernelList

private:
    double lookup(double t) const;

    double tableStep = 0;
    double* table = nullptr; // 512 running sums
};

// The kernels, by the names they answer to.
class ZuiBoxKernel : public ZuiFilterKernel { // "box"
public:
    ZuiBoxKernel();
    double eval(double x) const override;
};

class ZuiDiracKernel : public ZuiFilterKernel { // "dirac": point sampling
public:
    ZuiDiracKernel();
    double eval(double x) const override;
};

class ZuiGaussKernel : public ZuiFilterKernel { // "gauss"
public:
    ZuiGaussKernel();
    double eval(double x) const override;

private:
    double factor; // the exponent's factor
    double offset; // the value at the radius, taken off so that the kernel ends at 0
};

class ZuiImpulseKernel : public ZuiFilterKernel { // "impulse": point sampling
public:
    ZuiImpulseKernel();
    double eval(double x) const override;
};

class ZuiLanczosKernel : public ZuiFilterKernel { // "lanczos": three lobes
public:
    ZuiLanczosKernel();
    double eval(double x) const override;
};

// "mitchell": the cubic of the two parameters B and C, kept as the coefficients of its inner
// (|x| < 1) and outer (1 <= |x| < 2) pieces.
class ZuiMitchellKernel : public ZuiFilterKernel {
public:
    ZuiMitchellKernel();
    double eval(double x) const override;

private:
    double B, C;
    double p0, p2, p3;     // inner piece: constant, square and cube terms
    double q0, q1, q2, q3; // outer piece: constant, linear, square and cube terms
};

class ZuiQuadKernel : public ZuiFilterKernel { // "quad"
public:
    ZuiQuadKernel();
    double eval(double x) const override;
};

class ZuiSincKernel : public ZuiFilterKernel { // "sinc"
public:
    ZuiSincKernel();
    double eval(double x) const override;
};

class ZuiTriangleKernel : public ZuiFilterKernel { // "triangle"
public:
    ZuiTriangleKernel();
    double eval(double x) const override;
};

// "panFilter": a box of one pixel that the pan of a transform moves by a fraction of a pixel
// with; no menu lists it.
class ZuiPanFilterKernel : public ZuiFilterKernel {
public:
    ZuiPanFilterKernel();
    double eval(double x) const override;
};

// Script function: the kernel names of the filter menus (kernelList), an interned text.
extern "C" const char* xfxFilterList();
