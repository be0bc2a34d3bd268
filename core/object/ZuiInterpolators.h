// The interpolators: the functions that give an animation curve its value between and
// beyond its keys. Each curve type (Linear, Step, Hermite, CSpline, JSpline, NSpline) is
// backed by four exported C functions found by name: {T} and {T}V evaluate the curve at a
// position (the same function; only the curve text differs), {T}LTan and {T}RTan give the
// tangent at the first and at the last key in tangent units (100 a vertical rise). They
// serve the script interpreter, which passes every key of a curve text, and the curve node,
// which passes a window of at most five keys around the position.
//
// A key is a pointer to floats, the frame first: [frame, value] for the two-number types,
// [frame, value, left tangent, right tangent] for Hermite. Keys are in ascending frame
// order; several keys may share a frame (a jump), and ZuiCurveType::cvInstance says which
// of them an exact hit answers.
#pragma once

// A key's numbers.
typedef const float* ZuiKey;

class ZuiLinear {
public:
    static float eval_linear(float x, int cycle, const ZuiKey* keys, int n);
    // The tangent of the line from a to b, in tangent units.
    static float linearTangent(const float* a, const float* b);
};

class ZuiStep {
public:
    static float eval_step(float x, int cycle, const ZuiKey* keys, int n);
};

class ZuiHermite {
public:
    static float hermiteSpline(float x, int cycle, const ZuiKey* keys, int n);
    // The cubic Hermite segment from k0 to k1 with slopes m0 and m1 (value per frame).
    static float eval_hermite(float x, const float* k0, const float* k1, float m0, float m1);
};

class ZuiCSpline {
public:
    // Bessel tangents (jeffress 0) or Jeffress tangents (jeffress 1).
    static float cJSpline(float x, int cycle, int jeffress, const ZuiKey* keys, int n);
    // The slope at c from up to two neighbours on each side; any key may be null.
    static float besselTangent(const float* pp, const float* p, const float* c, const float* n,
                               const float* nn);
    static double besselTangent(const double* pp, const double* p, const double* c, const double* n,
                                const double* nn);
};

class ZuiJSpline {
public:
    // The slope at c: the harmonic mean of the two one-sided slopes, 0 at an extremum.
    static float jeffressTangent(const float* p, const float* c, const float* n);
    static double jeffressTangent(const double* p, const double* c, const double* n);
};

class ZuiNSpline {
public:
    static float naturalSpline(float x, int cycle, const ZuiKey* keys, int n);
    // The natural cubic spline over count keys, between keys segment and segment + 1.
    static float eval_nspline(float x, const ZuiKey* keys, int count, int segment);
};

// Slope and tangent units: 100 is vertical; a stored tangent of +-100 is read as +-99.999.
float ZuiTangentToSlope(double tangent);
double ZuiSlopeToTangent(double slope);
