// The warp tests' operators: a tile cache whose cached region a test sets (KitCache) and a
// warp whose mapping a test chooses (KitWarp): a shift, sub-position-dependent samples, no
// sample at all, or a record of the positions asked. Shared by the tile cache, warp engine
// and worker tests, so outside any anonymous namespace.
#pragma once

#include "ZuiTCache.h"
#include "ZuiWarp.h"
#include "fx_kit.h"

#include <cmath>
#include <utility>
#include <vector>

// A tile cache caching the region a test gives (or the output's region of interest), with
// the protected state open to the test.
class KitCache : public ZuiTCache {
public:
    KitCache() {
        getPrescaleIn()->roi()->addDependency(m_cacheOut->roi());
    }
    int eval(ZuiPlug* p) override {
        if (p == getPrescaleIn()->roi() && useRegion)
            p->set(static_cast<void*>(&cached));
        return ZuiTCache::eval(p);
    }
    // Sets the cache up for `region` in the channels of `mask` through a request for them,
    // as a consumer pulling the output would.
    void setUpFor(const ZuiIRect& region, int mask, Puller& p) {
        cached = region;
        useRegion = true;
        getPrescaleIn()->roi()->unset();
        p.begin(region, mask);
        m_cacheOut->mask()->set(mask);
        getCacheInit()->unset();
        getCacheInit()->asVoid();
    }
    using ZuiTCache::m_bg;
    using ZuiTCache::m_pin;
    // Bilinear samples of a run through the unthreaded slot, as the warp engine takes them.
    template <class T> int span(T* c, const float* xs, const float* ys, int n, int& done) {
        Cursor cur;
        return floatSpan<T>(m_pin, cur, c, xs, ys, n, done);
    }

    ZuiIRect cached;
    bool useRegion = false;
};

// What a KitWarp maps an output sample to.
enum class KitMap {
    Shift,   // (x + dx, y + dy), `count` times
    Rows,    // `count` samples k at (x + k, y + 1 or y + 3 by the sub-row)
    Split,   // column 0 for the left half of the pixel, column 1 for the right half
    None,    // no sample
    Record,  // (x, y), and the position asked is recorded (one worker only)
    Spike,   // (x, y), but (x, y + dy) in column `spike` alone
};

class KitWarp : public ZuiWarpOp<KitWarp> {
public:
    KitWarp() {
        effect = addPlug(ZuiName("effect"), ZuiPlug::IntType, ZuiPlug::Input);
        effect->set(1);
        ZuiIPlug* r = m_cacheOut;
        ZuiIPlug* pi = getPrescaleIn();
        r->cacheId()->addDependencies({effect, pi->cacheId()});
        pi->roi()->addDependencies({effect, r->roi()});
        r->dod()->addDependencies({effect, pi->dod()});
    }
    ZuiName className() const override { return ZuiName("KitWarp"); }

    int hasEffect() override { return effect->asInt(); }
    int warp(float* s, float x, float y, int ix, int iy, ZuiThread*) override {
        switch (map) {
        case KitMap::Shift:
            for (int k = 0; k < count; k++) {
                s[2 * k] = x + dx;
                s[2 * k + 1] = y + dy;
            }
            return count;
        case KitMap::Rows:
            for (int k = 0; k < count; k++) {
                s[2 * k] = float(ix) + 0.5f + float(k);
                s[2 * k + 1] = float(iy) + (y - float(iy) < 0.5f ? 1.5f : 3.5f);
            }
            return count;
        case KitMap::Split:
            s[0] = x - float(ix) < 0.5f ? 0.5f : 1.5f;
            s[1] = float(iy) + 0.5f;
            return 1;
        case KitMap::None:
            return 0;
        case KitMap::Spike:
            s[0] = x;
            s[1] = ix == spike ? y + dy : y;
            return 1;
        case KitMap::Record:
            asked.push_back({x, y});
            s[0] = x;
            s[1] = y;
            return 1;
        }
        return 0;
    }

    int eval(ZuiPlug* p) override {
        ZuiIPlug* r = m_cacheOut;
        ZuiIPlug* pi = getPrescaleIn();
        if (p == r->cacheId()) {
            int overlap, samples;
            getCIdDependencies(overlap, samples);
            const ZuiName in = pi->getCacheId();
            p->set(hasEffect() ? ZuiFx::makeIdentity("KitWarp(%s,%d,%g,%g,%d,%d,%d)", in.text(),
                                                     int(map), dx, dy, count, overlap, samples)
                               : in);
        } else if (p == pi->roi()) {
            // The region the mapping reads, with the neighbours of bilinear reads.
            const ZuiIRect o = r->getRoi();
            const int mx = int(std::ceil(std::fabs(dx))) + 1 + count;
            const int my = int(std::ceil(std::fabs(dy))) + 4;
            need = hasEffect() ? ZuiIRect(o.x1 - mx, o.y1 - my, o.x2 + mx, o.y2 + my) : o;
            p->set(static_cast<void*>(&need));
        }
        return ZuiWarpOp<KitWarp>::eval(p);
    }

    ZuiPlug* effect;
    KitMap map = KitMap::Shift;
    float dx = 0, dy = 0;
    int count = 1;
    int spike = 0;
    std::vector<std::pair<float, float>> asked;
    ZuiIRect need;
};
