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
//
// Writing a warp operator.
//
// The warps that scripts make (PinCushion, RBlur, Randomize, Turbulate, Twirl,
// WarpX, and the later ones) share one pattern, ZuiWarpOperator<Leaf> (this header, on
// ZuiWarpOp<Leaf>): the leaf is a plug table, its derived values and five functions, and the
// base answers the three plugs and their dependencies. Randomize (fx/transform/ZuiRandomize.h)
// is the shortest:
//
//     #define ZUI_RANDOMIZE_PLUGS(P)
//         P(Seed, "seed", Float, "0", Id)
//         P(XAmplitude, "xAmplitude", Float, "0", Id)
//         ...
//
//     class ZuiRandomize : public ZuiWarpOperator<ZuiRandomize> {
//     public:
//         ZUI_PLUG_TABLE(ZUI_RANDOMIZE_PLUGS)
//         ZUI_NODE_CLASS(); // "Randomize", registered under "ZuiWarp"
//         ZuiRandomize() { addPlugs(); dependOnPixelUnits(); }
//
//         int hasEffect() override;
//         int warp(float* samples, float x, float y, int ix, int iy, ZuiThread* thread) override;
//         ZuiName identity(const ZuiName& in, int overlap, int samples);
//         void domain(ZuiIRect& d);
//         void region(ZuiIRect& r, const ZuiIRect& inDod);
//     };
//
// - **the arguments**: the engine's overSampling comes first (public in ZuiWarp's table),
//   then the leaf's table; a leaf whose script function does not take it calls
//   hideOverSampling(), and one that returns several samples per call sets _maxSamples
//   (RBlur sets 128). Parameters in pixel units make the identity depend on the units
//   (dependOnPixelUnits()) and multiply by xUnit(), yUnit();
// - **identity(in, overlap, samples)**, on the evaluating thread, reads the plugs into
//   members (the derived values: positions in pixels, rounded factors, clamped lengths) and
//   answers the identity: in when the values change nothing, else
//   makeIdentity("%s(%s,...,%d,%d)", className().text(), in.text(), ..., overlap, samples),
//   so that the quality and the sampling count make new identities;
// - **hasEffect()**: 0 when the settings change nothing (strips then pass through and no
//   cache is made). It may be 1 while the identity is the input's (PinCushion below its
//   rounding resamples through the engine);
// - **warp(...)** reads only the derived values and writes the sample pairs, in the pixels of
//   the pre-filtered input. It runs on every worker at once and may be called with a null
//   thread by the node itself (the leaf's region and domain use it on the corners);
// - **region(r, inDod)**: r arrives as the output's region of interest; it leaves the
//   input region the output reads, one pixel wider on each side at quality above 0 (the
//   bilinear neighbours, getOverlap()), clipped to the input's domain with zuiWarpClip;
// - **domain(d)**: d arrives as the input's domain of definition; it leaves the output's,
//   held to the bounds with zuiWarpBound;
// - **the linger**: the engine releases a cell that no strip has read within the last cell
//   height plus the linger of output rows, and a released cell reads as background. A warp
//   whose samples lie up to D rows above or below their pixel sets setLinger(zuiWarpLingerFor(D))
//   (2 D rows and the neighbours' rows), where it computes its region; SparseReadsFindTheirCells
//   (fx/transform/tests/test_warps.cpp) shows what a short one loses.
//
// A warp with state per worker overrides runStrip as well, to get that state ready on the
// evaluating thread before the strip forks: WarpX (fx/transform/ZuiWarpX.cpp) brings its
// per-worker expression sets (ZuiExprWorkers, fx/color/ZuiExprWorkers.h) to the worker
// count and the current texts there, and runs the strip on the evaluating thread alone
// (forkSwitch 0) when an expression reads a plug that a read would evaluate; its warp uses
// the set of thread->index (set 0 without a thread), so it asks for one group of rows per
// worker (fewGroupsPerWorker 0).
//
// Script values reach the warps unchecked: lengths, displacements and growths go through
// zuiWarpClamp, zuiWarpGrow and zuiWarpBound (at most 32000 pixels), and conversions
// through the saturating zuiFloorToInt family, so a huge or NaN value neither overflows nor
// asks the tile cache for an enormous region; a mapping that overflows a float gives an
// infinite position, which reads as background. The creator is
// ZUI_CREATOR(Randomize, ZuiRandomize, ...) over its tables as for any operator.
//
// Bend (fx/transform/ZuiBend.cpp) is a warp operator whose mapping is pure geometry,
// worked out in identity. Around its centre a source may lie anywhere in the region read,
// so its linger covers that whole region.
//
// A warp that reads a second image under each output pixel, as the displacement warps do,
// owns a ZuiDisplaceMap (ZuiDisplaceMap.h):
//
// - in the constructor, build renames "In" to "Foreground", adds the input "Background",
//   and makes the path that brings that image to floats in the hidden input "_in2";
// - the leaf says which channels it reads with setUsed when it computes its identity;
// - in eval it hands the map its plugs (eval) and calls fetch before the engine serves
//   a strip. fetch pulls exactly that strip of the Background, in those channels;
// - warp reads the pixel under the sample with colourAt and depthAt
//   (ZuiIDisplace.cpp).
//
// A sample that would move beyond the reaches that bound the region and the linger gets the
// background, so the image does not depend on the strips.
//
// DisplaceX (ZuiDisplaceX.cpp) extends WarpX rather than copying it:
//
// - its constructor passes WarpX the variables of every worker's set: "x", "y", then its
//   own "a", "b", "g", "r", "z";
// - its identity override builds on readExpressions and partOf;
// - its runStrip calls runExpressions with a mapping that fills the channel variables of
//   the worker's set (workerOf) and then calls ZuiWarpX::warp directly, with no virtual
//   call per sample. Only the channels named by setUsed are copied: the buffer entries of
//   the others were never filled.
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
