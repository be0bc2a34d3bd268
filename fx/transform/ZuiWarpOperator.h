// The pattern of the warp operators (PinCushion, RBlur, Randomize, Turbulate, Twirl, WarpX,
// and the fit and displacement warps): a node class on the warp engine (ZuiWarp.h) whose
// leaf states its plugs in a table and supplies four things,
//
//   int hasEffect();                      0 when its settings change nothing
//   int warp(samples, x, y, ix, iy, t);   the source positions of an output sample
//   ZuiName identity(in, overlap, n);     reads the plugs into the values the warp uses
//                                         (the warp never reads a plug) and answers the
//                                         identity text, or `in` when nothing changes
//   void domain(ZuiIRect& d);             the output's domain of definition from the input's
//   void region(ZuiIRect& r, inDod);      the input region an output region needs
//
// while ZuiWarpOperator answers the three plugs and the dependencies between them: the
// identity ("_cacheOut"'s cacheId, from In's identity and the engine's overlap and sampling
// count), the domain ("_cacheOut"'s rDod, after the identity, starting from the pre-filtered
// input's domain) and the region ("_prescaleIn"'s rRoi, after the identity, starting from
// the output's region of interest). The two rectangles are kept in the node, since the plugs
// point at them.
//
// The linger. The engine releases a cell of the input that no strip has used within the
// last cell height plus the linger of output rows (ZuiWarp.h), and a released cell reads as
// background. A warp whose source rows lie within D rows above or below its output rows
// uses a cell first at most D rows before the cell and last at most D rows after it, so a
// linger of 2 D (plus the rows of the bilinear neighbours) keeps every cell it still reads:
// lingerFor(D). Leaves set it when they compute their region.
//
// Bounds. Positions, lengths and growths of regions derived from script values are held to
// +-zuiWarpLimit pixels (zuiWarpClamp), so a huge value neither overflows an int nor asks
// the tile cache for an enormous region; regions of interest are clipped to the input's
// domain, outside which the input is its background anyway.
#pragma once

#include "ZuiMath.h"
#include "ZuiWarp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The largest position, length or growth a warp works with, in pixels.
constexpr int zuiWarpLimit = 32000;

// v held to [-zuiWarpLimit, zuiWarpLimit]; NaN gives 0.
inline float zuiWarpClamp(double v) {
    if (!(v == v)) return 0.0f;
    return float(std::min(std::max(v, -double(zuiWarpLimit)), double(zuiWarpLimit)));
}

// A rectangle held to the bounds.
inline ZuiIRect zuiWarpBound(const ZuiIRect& r) {
    auto c = [](int v) { return std::min(std::max(v, -zuiWarpLimit), zuiWarpLimit); };
    return ZuiIRect(c(r.x1), c(r.y1), c(r.x2), c(r.y2));
}

// r grown by gx columns on the left and right and gy rows at top and bottom (each at most
// zuiWarpLimit), within the bounds.
inline ZuiIRect zuiWarpGrow(const ZuiIRect& r, int gx, int gy) {
    const int64_t x = std::min(std::max(gx, 0), zuiWarpLimit);
    const int64_t y = std::min(std::max(gy, 0), zuiWarpLimit);
    auto c = [](int64_t v) {
        return int(std::min<int64_t>(std::max<int64_t>(v, -zuiWarpLimit), zuiWarpLimit));
    };
    return ZuiIRect(c(r.x1 - x), c(r.y1 - y), c(r.x2 + x), c(r.y2 + y));
}

// r clipped to the input's domain d, as an empty rectangle at d's corner when outside it.
inline ZuiIRect zuiWarpClip(const ZuiIRect& r, const ZuiIRect& d) {
    ZuiIRect c(std::max(r.x1, d.x1), std::max(r.y1, d.y1), 0, 0);
    c.x2 = std::max(c.x1, std::min(r.x2, d.x2));
    c.y2 = std::max(c.y1, std::min(r.y2, d.y2));
    return c;
}

// The linger that keeps the cells of a warp whose source rows lie within `rows` rows of its
// output rows (see above).
inline int zuiWarpLingerFor(double rows) {
    const double d = std::min(std::fabs(rows), double(zuiWarpLimit));
    return 2 * zuiCeilToInt(d == d ? d : double(zuiWarpLimit)) + 2;
}

template <class Leaf> class ZuiWarpOperator : public ZuiWarpOp<Leaf> {
public:
    int eval(ZuiPlug* p) override {
        ZuiIPlug* r = this->m_cacheOut;
        ZuiIPlug* pi = this->getPrescaleIn();
        Leaf* leaf = static_cast<Leaf*>(this);
        if (p == r->cacheId()) {
            pi->cacheId()->asVoid();
            int overlap, samples;
            this->getCIdDependencies(overlap, samples);
            p->set(leaf->identity(this->m_in->getCacheId(), overlap, samples));
        } else if (p == r->dod()) {
            r->cacheId()->asVoid();
            m_dod = pi->getDod();
            leaf->domain(m_dod);
            p->set(static_cast<void*>(&m_dod));
        } else if (p == pi->roi()) {
            r->cacheId()->asVoid();
            m_roi = r->getRoi();
            leaf->region(m_roi, pi->getDod());
            p->set(static_cast<void*>(&m_roi));
        }
        return ZuiWarpOp<Leaf>::eval(p);
    }

    // The linger the leaf set last.
    int getLinger() const { return m_lingerRows; }

protected:
    ZuiWarpOperator() {
        ZuiIPlug* r = this->m_cacheOut;
        ZuiIPlug* pi = this->getPrescaleIn();
        r->cacheId()->addDependency(this->m_in->cacheId());
        r->dod()->addDependencies({r->cacheId(), pi->dod()});
        pi->roi()->addDependencies({r->cacheId(), r->roi()});
    }

    // For the leaves whose script function does not take the sampling count: the plug
    // stays 1 and is neither an argument nor saved.
    void hideOverSampling() { this->getOverSampling()->setFlag(ZuiPlug::Hidden, 1); }
    // The pixel units of the settings, read by leaves whose parameters are in them.
    void dependOnPixelUnits() {
        this->m_cacheOut->cacheId()->addDependencies(
            {this->m_settings->xPixelUnit(), this->m_settings->yPixelUnit()});
    }
    void setLinger(int rows) {
        m_lingerRows = rows;
        ZuiWarp::setLinger(rows);
    }
    float xUnit() const { return this->m_settings->xPixelUnit()->asFloat(); }
    float yUnit() const { return this->m_settings->yPixelUnit()->asFloat(); }

    ZuiIRect m_dod, m_roi;
    int m_lingerRows = 0;
};
