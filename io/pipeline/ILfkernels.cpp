// The eight filter kernels, one static object each, created in registry order when the
// library is loaded.
#include "ILfkern.h"

#include <cmath>

namespace {

// sin(pi x) / (pi x) in extended precision, rounded to float; 1 at 0.
float sinc(float x) {
    // Zero needs its own case: 0/0 would give a NaN that carries into every later running sum of a
    // table.
    if (x == 0.0f) return 1.0f;
    long double px = (long double)M_PI * (long double)x;
    return float(std::sin(px) / px);
}

class ILfkbox : public ILfkern {
public:
    ILfkbox() : ILfkern(0.5f) {}
    // No range test is needed because build samples only from -support to support and cumulative
    // clamps beyond. Every sample adds 1, so integral(0, 0.25) reads the table at positions 511.5
    // and 767.25 and gives 255.75 table units.
    float func(float) const override { return 1.0f; }
    const char* name() const override { return "Box"; }
};

class ILfktriangle : public ILfkern {
public:
    ILfktriangle() : ILfkern(1.0f) {}
    float func(float x) const override { return support - std::fabs(x); }
    const char* name() const override { return "Triangle"; }
};

class ILfkquad : public ILfkern {
public:
    ILfkquad() : ILfkern(1.5f) {}
    float func(float x) const override {
        // The three parabolas meet without a jump: at -0.5 and 0.5 both neighbours give 0.5, and
        // the outer ones reach 0 at 1.5.
        if (x < -0.5f) return 0.5f * (x + 1.5f) * (x + 1.5f);
        if (x < 0.5f) return 0.75f - x * x;
        return 0.5f * (x - 1.5f) * (x - 1.5f);
    }
    const char* name() const override { return "Quad"; }
};

class ILfkgauss : public ILfkern {
public:
    ILfkgauss() : ILfkern(1.5f), m_coef(-2.25f), m_term(float(std::exp(-5.0625L))) {}
    float func(float x) const override {
        if (x >= support) return 0.0f;
        // m_term is the bell's own height at the support edge, exp(-2.25 * 1.5 * 1.5), so
        // subtracting it brings the curve down to 0 there.
        return float(std::exp((long double)m_coef * x * x)) - m_term;
    }
    const char* name() const override { return "Gauss"; }

private:
    float m_coef, m_term;
};

class ILfksinc : public ILfkern {
public:
    // The cut at 2 falls on a zero of the sinc, so the unwindowed curve ends without a step.
    ILfksinc() : ILfkern(2.0f) {}
    float func(float x) const override { return sinc(x); }
    const char* name() const override { return "Sinc"; }
};

// sinc windowed by a sinc three times as wide; Sinc10 and Lanczos differ in support only.
class ILfksinc10 : public ILfkern {
public:
    ILfksinc10() : ILfkern(6.0f) {}
    float func(float x) const override { return sinc(x) * sinc(x / 3.0f); }
    const char* name() const override { return "Sinc10"; }
};

// The cubic with B = C = 1/3.
class ILfkmitchell : public ILfkern {
public:
    ILfkmitchell() : ILfkern(2.0f) {}
    float func(float x) const override {
        if (x < -2.0f) return 0.0f;
        // The negative branches are the positive ones with the sign of x turned, which keeps the
        // kernel even. The p and q cubics meet at distance 1 with about 0.0556, and q reaches 0 at
        // 2.
        if (x < -1.0f) return q0 - x * (q1 - x * (q2 - x * q3));
        if (x < 0.0f) return p0 + x * x * (p2 - x * p3);
        if (x < 1.0f) return p0 + x * x * (p2 + x * p3);
        if (x < 2.0f) return q0 + x * (q1 + x * (q2 + x * q3));
        return 0.0f;
    }
    const char* name() const override { return "Mitchell"; }

private:
    const float p0 = 0.8888889f, p2 = -2.0f, p3 = 1.1666666f;
    const float q0 = 1.7777778f, q1 = -3.3333333f, q2 = 2.0f, q3 = -0.38888887f;
};

class ILfklanczos : public ILfkern {
public:
    ILfklanczos() : ILfkern(3.0f) {}
    float func(float x) const override { return sinc(x) * sinc(x / 3.0f); }
    const char* name() const override { return "Lanczos"; }
};

// Definition order is registration order, and so the order in which find searches.
ILfkbox box;
ILfktriangle triangle;
ILfkquad quad;
ILfkgauss gauss;
ILfksinc sincKernel;
ILfksinc10 sinc10;
ILfkmitchell mitchell;
ILfklanczos lanczos;

} // namespace
