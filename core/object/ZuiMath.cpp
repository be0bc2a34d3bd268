// Rounding to decimals, the gain curves, and the maths functions that scripts call by name.
//
// The script functions are exported C functions taking and returning doubles, angles in
// degrees. Two of them, round and log2, are named like C library functions that compute
// otherwise; exporting those names would take over the C library's callers in every program
// and library linked with this one. They are exported as zuc_round and zuc_log2 instead,
// and the lookup of script names (ZuiSys::findSymbol) binds a script's round and log2 to them.
#include "ZuiMath.h"

#include <cmath>

namespace {

const double pi = 3.141592653589793;
const double toDegrees = 180.0 / pi;
const double toRadians = pi / 180.0;

// deg and rad multiply first and divide last; a product with the ratio taken first can
// differ in the last bit.
double degrees(double x) {
    return x * 180.0 / pi;
}

double radians(double x) {
    return x * pi / 180.0;
}

} // namespace

double ZuiRound(double v, unsigned int n) {
    static const double powers[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
    double s = n < 5 ? powers[n] : std::pow(10.0, double(n));
    return std::floor(v * s + 0.5) / s;
}

float ZuiRound(float v, unsigned int n) {
    return float(ZuiRound(double(v), n));
}

float ZuiGain(float x, float g) {
    if (g == 0.0f) {
        if (x <= 0.0f) return 0.0f;
        return x >= 1.0f ? 1.0f : 0.5f;
    }
    if (g == 1.0f) return x;
    // The lower half of the curve; the upper half is its point reflection about (0.5, 0.5).
    auto half = [g](float t) {
        if (g > 1.0f) return t * t / ((g - 1.0f) / 2.0f + (2.0f - g) * t);
        float a = t / g - t;
        float b = t - a;
        return (b + std::sqrt(b * b + 2.0f * a)) / 2.0f;
    };
    return x <= 0.5f ? half(x) : 1.0f - half(1.0f - x);
}

float ZuiBiasedGain(float x, float g, float p) {
    if (x <= 0.0f) return 0.0f;
    if (x >= 1.0f) return 1.0f;
    if (g == 0.0f) return p;
    if (g == 1.0f) return x;
    if (g > 1.0f) {
        if (x <= p) return x * x / ((g - 1.0f) * p + (2.0f - g) * x);
        float y = 1.0f - x;
        return 1.0f - y * y / ((1.0f - g) * (p - 1.0f) + (2.0f - g) * y);
    }
    float r = 1.0f / g;
    float t = r - 2.0f;
    if (x <= p) return (std::sqrt((r - 1.0f) * 4.0f * p * x + t * t * x * x) - t * x) / 2.0f;
    return (r - t * x -
            std::sqrt(t * t * x * x + ((r - 1.0f) * 4.0f * (p + 1.0f) - 2.0f * r * r) * x +
                      (1.0f - r) * 4.0f * p + r * r)) /
           2.0f;
}

// The script built-ins.
extern "C" {

double deg(double x) {
    return degrees(x);
}

double rad(double x) {
    return radians(x);
}

double zuc_log2(double x) {
    return std::log(x) / 0.6931471805599453;
}

double zuc_round(double x) {
    return std::floor(x + 0.5);
}

double acosd(double x) {
    return std::atan2(std::sqrt(1.0 - x * x), x) * toDegrees;
}

double asind(double x) {
    return std::atan2(x, std::sqrt(1.0 - x * x)) * toDegrees;
}

double atand(double x) {
    return std::atan2(x, 1.0) * toDegrees;
}

double atan2d(double y, double x) {
    return std::atan2(y, x) * toDegrees;
}

double cosd(double a) {
    return std::cos(a * toRadians);
}

double sind(double a) {
    return std::sin(a * toRadians);
}

double tand(double a) {
    return std::tan(a * toRadians);
}

double biasedGain(double x, double g, double p) {
    return ZuiBiasedGain(float(x), float(g), float(p));
}

// With crossed bounds the lower one wins: it is tested first.
double clamp(double v, double lo, double hi) {
    if (v <= lo) return lo;
    return v < hi ? v : hi;
}

double distance(double x1, double y1, double x2, double y2) {
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

// Equal arguments, and a NaN on either side, give the second argument.
double max(double a, double b) {
    return b < a ? a : b;
}

double min(double a, double b) {
    return b > a ? a : b;
}

double max3(double a, double b, double c) {
    if (a > b) return a > c ? a : c;
    return b > c ? b : c;
}

double min3(double a, double b, double c) {
    if (a < b) return a < c ? a : c;
    return b < c ? b : c;
}

} // extern "C"
