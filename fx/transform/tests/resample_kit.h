// What the resampler tests share: making a resampler from creator texts, and an independent
// reference of its result, worked out in double precision straight from the kernels'
// integrals and the mapping of output pixels onto input pixels.
#pragma once

#include "ZuiFilterKernel.h"
#include "ZuiResampler.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The creator's texts after the image, by plug name; unset texts keep the plug's default.
struct ResampleArgs {
    const char* outWidth = nullptr;
    const char* outHeight = nullptr;
    const char* xFilter = nullptr;
    const char* yFilter = nullptr;
    const char* xKernelScale = nullptr;
    const char* yKernelScale = nullptr;
    const char* margins[8] = {}; // inL, inB, inR, inT, outL, outB, outR, outT
    const char* xForce = nullptr;
    const char* yForce = nullptr;
    const char* clipDod = nullptr;
    const char* blackOut = nullptr;
};

inline ZuiResampler* resample(ZuiPlug* image, const ResampleArgs& a) {
    const char* const* m = a.margins;
    ZuiIPlug* out = Resample(image, a.outWidth, a.outHeight, a.xFilter, a.yFilter, a.xKernelScale,
                             a.yKernelScale, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7],
                             a.xForce, a.yForce, a.clipDod, a.blackOut);
    return dynamic_cast<ZuiResampler*>(out->getOwner());
}

// The weights of one axis of a resampler, worked out from the kernel: for output pixel i,
// the input pixels of [start, end) it reads, with their weights, and the share of the
// background. An axis whose pass does not run reads pixel i alone. Each pixel's weights are
// worked out once and kept: a reference image asks for them at every pixel and channel.
class RefAxis {
public:
    using Taps = std::vector<std::pair<int, double>>;

    RefAxis(const ZuiResampler::Axis& a, bool runs, int start, int end)
        : m_a(a), m_runs(runs), m_start(start), m_end(end) {}

    const Taps& taps(int i, double& background) const {
        auto kept = m_kept.find(i);
        if (kept == m_kept.end()) {
            double b = 0;
            Taps t = work(i, b);
            kept = m_kept.emplace(i, std::make_pair(std::move(t), b)).first;
        }
        background = kept->second.second;
        return kept->second.first;
    }

private:
    Taps work(int i, double& background) const {
        background = 0;
        if (!m_runs) return {{i, 1.0}};
        const double c = ((i - m_a.outMargin) + 0.5) / m_a.scale + m_a.inMargin;
        auto clamp = [this](long v) {
            return int(v < m_start ? m_start : v > m_end - 1 ? m_end - 1 : v);
        };
        // Point sampling: the pixel the centre falls in.
        if (m_a.support == 0) return {{clamp(long(std::floor(c))), 1.0}};
        ZuiFilterKernel* k = m_a.kernel;
        const double ks = m_a.kscale, s = m_a.support;
        const int first = clamp(long(std::floor(c - s))), last = clamp(long(std::floor(c + s)));
        const double lo = c - s, hi = c + s;
        double inside = 1;
        if (!m_a.blackOut) {
            // The output pixel covers 1 / scale input pixels about c; near an edge of the
            // region only its part inside counts, each edge taken on its own.
            const double half = 0.5 / m_a.scale;
            if (c - m_start < half) inside = std::max(0.0, 0.5 + (c - m_start) * m_a.scale);
            if (m_end - c < half) inside *= std::max(0.0, 0.5 + (m_end - c) * m_a.scale);
        } else {
            // The kernel's part outside the region goes to the background.
            const double r = k->getRadius(), whole = k->evalIntegral(-r, r);
            if (lo < m_start) inside -= k->evalIntegral((lo - c) / ks, (m_start - c) / ks) / whole;
            if (hi > m_end) inside -= k->evalIntegral((m_end - c) / ks, (hi - c) / ks) / whole;
        }
        std::vector<std::pair<int, double>> out;
        double sum = 0;
        for (int j = first; j <= last; j++) {
            const double w = k->evalIntegral((j - c) / ks, (j + 1 - c) / ks);
            out.emplace_back(j, w);
            sum += w;
        }
        for (auto& t : out) t.second = sum != 0 ? t.second * inside / sum : t.second;
        background = 1 - inside;
        return out;
    }

    ZuiResampler::Axis m_a;
    bool m_runs;
    int m_start, m_end;
    mutable std::map<int, std::pair<Taps, double>> m_kept;
};

// The expected channel c (0..3 colour, 4 depth) of output pixel (x, y) of a resampler fed
// by a TestGen of parameters g, in the units of depth T (0..1 for float).
template <class T> class RefImage {
public:
    RefImage(ZuiResampler* r, const GenParams& g) : m_g(g) {
        const int type = r->getFilterType()->asInt();
        const ZuiIRect in = r->getRIn()->getRoi();
        m_x = new RefAxis(r->xAxis(), type & 1, in.x1, in.x2);
        m_y = new RefAxis(r->yAxis(), type & 2, in.y1, in.y2);
        m_bg = r->getOut()->getBPixel();
        m_yRuns = (type & 2) != 0;
        m_ySupport = r->yAxis().support;
    }
    ~RefImage() {
        delete m_x;
        delete m_y;
    }

    double units(double v, int c) const {
        if (c == 4 || Depth<T>::bytes == 4) return v;
        return double(unitValue<T>(v));
    }

    double at(int x, int y, int c) const {
        double bx, by;
        const RefAxis::Taps& xs = m_x->taps(x, bx);
        const RefAxis::Taps& ys = m_y->taps(y, by);
        const double bg = units(c == 4 ? m_bg.z : m_bg.channel(c), c);
        // The vertical pass first, column by column, then the horizontal pass over its rows.
        double sum = bx * bg;
        for (const auto& tx : xs) {
            double column = by * bg, weight = by;
            for (const auto& ty : ys) {
                column += ty.second * units(genValue(m_g, tx.first, ty.first, c), c);
                weight += ty.second;
            }
            // The vertical pass of integer channels divides by the sum of its weights (the
            // background's included), which is 1 unless the background's share passes 1.
            if (Depth<T>::bytes != 4 && c < 4 && m_yRuns && m_ySupport > 0 && weight != 0)
                column /= weight;
            sum += tx.second * column;
        }
        return sum;
    }

private:
    GenParams m_g;
    RefAxis* m_x;
    RefAxis* m_y;
    ZuiBPixel m_bg;
    bool m_yRuns;
    float m_ySupport;
};

// Compares every pixel of a pulled region with the reference, in the channels of `mask`:
// 8-bit within one code value, 16-bit within 8 (the vertical pass rounds
// each weight to 1/16384), float and depth to single precision.
template <class T>
::testing::AssertionResult matchesReference(const Puller& p, const RefImage<T>& ref, int mask) {
    const double tol = Depth<T>::bytes == 1 ? 1.0 : Depth<T>::bytes == 2 ? 8.0 : 2e-5;
    for (int y = p.roi.y1; y < p.roi.y2; y++)
        for (int x = p.roi.x1; x < p.roi.x2; x++)
            for (int c = 0; c < 5; c++) {
                if (!(mask & (1 << c))) continue;
                const double want = ref.at(x, y, c);
                const double got = c == 4 ? double(p.z(x, y)) : double(p.at<T>(x, y, c));
                double slack =
                    c == 4 || Depth<T>::bytes == 4
                        ? std::max(c == 4 ? 2e-6 : tol, 2e-6) * std::max(1.0, std::fabs(want))
                        : tol;
                if (Depth<T>::bytes != 4 && c < 4) {
                    // Integer results are rounded and clamped to the channel's range.
                    const double clamped = std::min(std::max(want, 0.0), Depth<T>::full);
                    if (std::fabs(got - clamped) <= slack + 0.5) continue;
                } else if (std::fabs(got - want) <= slack) {
                    continue;
                }
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel "
                                                     << c << ": " << got << " instead of " << want;
            }
    return ::testing::AssertionSuccess();
}
