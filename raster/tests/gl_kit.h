// Helpers of the rasteriser's tests: a surface that sums the coverage each pixel receives
// (so scan conversion is checked apart from any blending), and a context drawing into it.
#pragma once

#include "ZuiGLContext.h"

#include <vector>

class CoverageGrid : public ZuiGLSurface {
public:
    CoverageGrid(unsigned w, unsigned h) : width(w), height(h), cov(size_t(w) * h, 0.0) {}

    void glsGetSize(unsigned& w, unsigned& h) override {
        w = width;
        h = height;
    }
    void glsWriteFragments(const ZuiGLFragment* f, int n, int type) override {
        batches++;
        lastType = type;
        for (int i = 0; i < n; i++) {
            if (f[i].x < 0 || f[i].y < 0 || unsigned(f[i].x) >= width ||
                unsigned(f[i].y) >= height) {
                outside++;
                continue;
            }
            if (f[i].coverage > 0) cov[size_t(f[i].y) * width + f[i].x] += f[i].coverage;
            last = f[i];
        }
    }
    void glsAccumBufferOp(int op, float value) override {
        accumOp = op;
        accumValue = value;
    }

    double at(int x, int y) const { return cov[size_t(y) * width + x]; }
    double sum() const {
        double s = 0;
        for (double c : cov) s += c;
        return s;
    }
    // The number of pixels with any coverage.
    int touched() const {
        int n = 0;
        for (double c : cov) n += c > 0;
        return n;
    }
    void clear() { std::fill(cov.begin(), cov.end(), 0.0); }

    unsigned width, height;
    std::vector<double> cov;
    int batches = 0, lastType = -1, outside = 0, accumOp = -1;
    float accumValue = 0;
    ZuiGLFragment last{};
};

// A context bound to a coverage grid, reset, drawing in white.
struct GridContext {
    explicit GridContext(unsigned w = 12, unsigned h = 12) : grid(w, h) {
        ctx.attachSurface(&grid);
        ctx.resetState();
        ctx.xglColor4f(1, 1, 1, 1);
    }
    ~GridContext() { ctx.attachSurface(nullptr); }

    // One polygon of one or more contours, each a list of x, y pairs.
    void polygon(const std::vector<std::vector<float>>& contours) {
        ctx.xglBegin(XGL_POLYGON);
        for (size_t k = 0; k < contours.size(); k++) {
            if (k) ctx.xglNextContour();
            for (size_t i = 0; i + 1 < contours[k].size(); i += 2)
                ctx.xglVertex2f(contours[k][i], contours[k][i + 1]);
        }
        ctx.xglEnd();
    }

    CoverageGrid grid;
    ZuiGLContext ctx;
};
