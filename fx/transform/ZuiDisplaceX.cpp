// DisplaceX: the channel plugs and variables, the channels fetched from the Background, the
// identity, the mapping through each worker's set, and the script function.
#include "ZuiDisplaceX.h"

#include "ZuiClassName.h"

#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiDisplaceX, "DisplaceX", ZuiWarpX);

ZuiDisplaceX::ZuiDisplaceX() : ZuiWarpX({"x", "y", "a", "b", "g", "r", "z"}) {
    addPlugs();
    m_map.build(this, m_in, m_cacheOut);
}

ZuiDisplaceX::~ZuiDisplaceX() {}

ZuiName ZuiDisplaceX::identity(const ZuiName& in, int overlap, int samples) {
    if (!readExpressions()) {
        m_map.setUsed(0);
        return in;
    }
    // The channels the expressions mention, by the node's plugs that stand for them.
    int used = 0;
    for (int c = 0; c < 5; c++) {
        ZuiPlug* channel = m_table[c];
        if (getXExpr()->hasDependency(channel, 0) || getYExpr()->hasDependency(channel, 0))
            used |= 1 << c;
    }
    m_map.setUsed(used);
    const ZuiName xs = partOf(getXExpr()), ys = partOf(getYExpr());
    // Named by the expressions with the values they read, the margins and the overlap, not the
    // arguments as given.
    return makeIdentity("%s(%s,%s,%d,%s,%s,%d,%d,%d)", className().text(), in.text(),
                        getBackground()->getCacheId().text(), samples, xs.text(), ys.text(),
                        xMargin(), yMargin(), overlap);
}

int ZuiDisplaceX::eval(ZuiPlug* p) {
    if (!m_map.eval(p) && p == m_cacheOut->oBuf()) {
        // The Background's strip, before the engine makes the output's.
        m_cacheOut->cacheId()->asVoid();
        if (hasEffect() && !m_map.fetch()) setInterrupt();
    }
    return ZuiWarpX::eval(p);
}

int ZuiDisplaceX::bgnExec() {
    m_map.release();
    return ZuiWarpX::bgnExec();
}

int ZuiDisplaceX::runStrip(StripJob& job) {
    auto map = [this](float* s, float x, float y, int ix, int iy, ZuiThread* t) {
        return ZuiDisplaceX::warp(s, x, y, ix, iy, t);
    };
    return runExpressions(job, map);
}

int ZuiDisplaceX::warp(float* samples, float x, float y, int ix, int iy, ZuiThread* thread) {
    if (ZuiExprWorker* w = workerOf(thread)) {
        // The Background's pixel: a, b, g, r, then z, after x and y. Only the channels the
        // expressions read were fetched; the others hold nothing worth reading.
        float* v = w->vars() + 2;
        const int used = m_map.getUsed();
        if (const float* c = m_map.colourAt(ix, iy))
            for (int i = 0; i < 4; i++)
                if (used & (1 << i)) v[i] = c[i];
        if (const float* z = m_map.depthAt(ix, iy)) v[4] = *z;
    }
    ZuiWarpX::warp(samples, x, y, ix, iy, thread);
    // Within the margins, give or take the rounding of the expressions' floats.
    const float slack = 1.0f / 64;
    if (!(std::fabs(samples[0] - x) <= float(xMargin()) + slack &&
          std::fabs(samples[1] - y) <= float(yMargin()) + slack))
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(DisplaceX, ZuiDisplaceX, ZUI_MONADIC_PLUGS, ZUI_DISPLACE_MAP_PLUGS, ZUI_TCACHE_PLUGS,
            ZUI_WARP_PLUGS, ZUI_WARPX_PLUGS, ZUI_DISPLACEX_PLUGS)
