// WarpX: the expression plugs, the per-worker sets made before each strip, the warp through
// the worker's set, the identity with the expressions and the values they read, the margins
// that grow the region and the domain, and the script function.
#include "ZuiWarpX.h"

#include "ZuiClassName.h"
#include "ZuiExprId.h"

#include <cmath>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiWarpX, "WarpX", ZuiWarp);

ZuiWarpX::ZuiWarpX() {
    addPlugs();
    dependOnPixelUnits();
    // Kept as expressions even when they name one plug, and run again at every read; the
    // node hears of new texts.
    for (ZuiPlug* e : {getXExpr(), getYExpr()})
        e->setFlag(ZuiPlug::Notify | ZuiPlug::NoFold | ZuiPlug::NoCurve, 1);
    getXExpr()->set("x");
    getYExpr()->set("y");
}

ZuiWarpX::~ZuiWarpX() {
    m_workers.clear();
}

void ZuiWarpX::prepareWorkers(int count) {
    ZuiPlug* exprs[2] = {getXExpr(), getYExpr()};
    m_workers.prepare(exprs, count);
}

int ZuiWarpX::bgnExec() {
    prepareWorkers(int(ZuiThread::m_nproc()));
    return ZuiWarpOperator<ZuiWarpX>::bgnExec();
}

int ZuiWarpX::hasEffect() {
    ZuiPlug *xe = getXExpr(), *ye = getYExpr();
    if (xe->asExpr() == ZuiName("x") && ye->asExpr() == ZuiName("y")) return 0;
    return !xe->hasError() && !ye->hasError();
}

int ZuiWarpX::warp(float* samples, float x, float y, int, int, ZuiThread* thread) {
    samples[0] = x;
    samples[1] = y;
    const int k = thread ? int(thread->index) : 0;
    if (k >= m_workers.getCount()) return 1;
    ZuiExprWorker& w = m_workers.set(k);
    float* v = w.vars();
    v[0] = x / m_ux;
    v[1] = y / m_uy;
    float sx, sy;
    // A run that stops at an error keeps that coordinate.
    if (w.eval(0, sx)) samples[0] = sx * m_ux;
    if (w.eval(1, sy)) samples[1] = sy * m_uy;
    return 1;
}

bool ZuiWarpX::readsLivePlugs() {
    for (ZuiPlug* e : {getXExpr(), getYExpr()}) {
        const ZuiPArray<ZuiPlug>& deps = e->getDependencies();
        for (unsigned i = 0; i < deps.getCount(); i++) {
            ZuiPlug* d = deps[i];
            if (!d || d == getX() || d == getY()) continue;
            if (!d->isValid() || d->hasError() || d->isSource()) return true;
        }
    }
    return false;
}

int ZuiWarpX::runStrip(StripJob& job) {
    // On the evaluating thread: a set for every worker of the fork, the current texts, and
    // what they read brought up to date.
    prepareWorkers(int(ZuiThread::m_nproc()));
    m_alone = readsLivePlugs();
    const int fork = forkSwitch;
    if (m_alone) forkSwitch = 0;
    const int r = ZuiWarpOperator<ZuiWarpX>::runStrip(job);
    forkSwitch = fork;
    return r;
}

ZuiName ZuiWarpX::partOf(ZuiPlug* expr) {
    std::string values;
    const ZuiPArray<ZuiPlug>& deps = expr->getDependencies();
    for (unsigned i = 0; i < deps.getCount(); i++)
        if (deps[i] && deps[i] != getX() && deps[i] != getY())
            ZuiExprId::appendValue(values, deps[i]);
    const ZuiName source = expr->asSource();
    return ZuiExprId::bound(std::string(source.text(), source.length()) + "/*" + values + "*/");
}

ZuiName ZuiWarpX::identity(const ZuiName& in, int overlap, int samples) {
    const float ux = xUnit(), uy = yUnit();
    m_ux = ux != 0.0f && ux == ux ? ux : 1.0f;
    m_uy = uy != 0.0f && uy == uy ? uy : 1.0f;
    m_mx = std::max(0, zuiCeilToInt(zuiWarpClamp(double(getXDelta()->asInt()) * ux)));
    m_my = std::max(0, zuiCeilToInt(zuiWarpClamp(double(getYDelta()->asInt()) * uy)));
    // The expressions evaluated on the node, at x = y = 0 (written in place: the identity
    // is being made): a text that fails is marked in error now.
    *static_cast<float*>(getX()->getStorage()) = 0.0f;
    *static_cast<float*>(getY()->getStorage()) = 0.0f;
    getXExpr()->asFloat();
    getYExpr()->asFloat();
    if (!hasEffect()) {
        setLinger(0);
        return in;
    }
    // Sources lie within my rows of their pixel (as far as the margins are honest).
    setLinger(zuiWarpLingerFor(m_my));
    const ZuiName xs = partOf(getXExpr()), ys = partOf(getYExpr());
    return makeIdentity("%s(%s,%d,%s,%s,%d,%d,%d)", className().text(), in.text(), samples,
                        xs.text(), ys.text(), m_mx, m_my, overlap);
}

void ZuiWarpX::domain(ZuiIRect& d) {
    if (hasEffect()) d = zuiWarpGrow(d, m_mx, m_my);
}

void ZuiWarpX::region(ZuiIRect& r, const ZuiIRect& inDod) {
    if (!hasEffect()) return;
    const ZuiIRect g = zuiWarpGrow(r, m_mx, m_my);
    auto cl = [](int v, int lo, int hi) { return std::min(std::max(v, lo), hi); };
    r = ZuiIRect(cl(g.x1, inDod.x1, inDod.x2), cl(g.y1, inDod.y1, inDod.y2),
                 cl(g.x2, inDod.x1, inDod.x2), cl(g.y2, inDod.y1, inDod.y2));
}

// ---------------------------------------------------------------------------------------
// Script function

extern "C" ZuiIPlug* WarpX(ZuiPlug* image, const char* overSampling, const char* xExpr,
                           const char* yExpr, const char* xDelta, const char* yDelta) {
    return ZuiFx::create<ZuiWarpX>({image}, {overSampling, xExpr, yExpr, xDelta, yDelta});
}
