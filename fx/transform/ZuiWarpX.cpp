// WarpX: the expression plugs, the per-worker sets made before each strip, the warp through
// the worker's set, the identity with the expressions and the values they read, the margins
// that grow the region and the domain, and the script function.
#include "ZuiWarpX.h"

#include "ZuiClassName.h"
#include "ZuiExprId.h"

#include <cmath>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiWarpX, "WarpX", ZuiWarp);

ZuiWarpX::ZuiWarpX() : ZuiWarpX({"x", "y"}) {}

ZuiWarpX::ZuiWarpX(std::initializer_list<const char*> varNames) : m_workers(varNames, 2) {
    for (const char* v : varNames) m_varNames.push_back(ZuiName(v));
    addPlugs();
    dependOnPixelUnits();
    // One expression set per worker, one group of rows per worker.
    fewGroupsPerWorker = 0;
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
    ZuiExprWorker* w = workerOf(thread);
    if (!w) return 1;
    float* v = w->vars();
    v[0] = x / m_ux;
    v[1] = y / m_uy;
    float sx, sy;
    // A run that stops at an error keeps that coordinate.
    if (w->eval(0, sx)) samples[0] = sx * m_ux;
    if (w->eval(1, sy)) samples[1] = sy * m_uy;
    return 1;
}

bool ZuiWarpX::isVariable(ZuiPlug* p) const {
    if (p->getOwner() != this) return false;
    for (const ZuiName& v : m_varNames)
        if (p->getName() == v) return true;
    return false;
}

bool ZuiWarpX::readsOtherPlugs() {
    for (ZuiPlug* e : {getXExpr(), getYExpr()}) {
        const ZuiPArray<ZuiPlug>& deps = e->getDependencies();
        for (unsigned i = 0; i < deps.getCount(); i++)
            if (deps[i] && !isVariable(deps[i])) return true;
    }
    return false;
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
    auto map = [this](float* s, float x, float y, int ix, int iy, ZuiThread* t) {
        return ZuiWarpX::warp(s, x, y, ix, iy, t);
    };
    return runExpressions(job, map);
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

int ZuiWarpX::readExpressions() {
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
        return 0;
    }
    // Sources lie within my rows of their pixel (as far as the margins are honest).
    setLinger(zuiWarpLingerFor(m_my));
    // The workers' compiled texts refer to the script variables of the plugs they read; a
    // plug deleted (and perhaps made again) since is looked up anew by fresh sets.
    if (readsOtherPlugs()) m_workers.clear();
    return 1;
}

ZuiName ZuiWarpX::identity(const ZuiName& in, int overlap, int samples) {
    if (!readExpressions()) return in;
    const ZuiName xs = partOf(getXExpr()), ys = partOf(getYExpr());
    // Named by the expressions with the values they read, the margins and the overlap, not the
    // arguments as given.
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

ZUI_CREATOR(WarpX, ZuiWarpX, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_WARP_PLUGS, ZUI_WARPX_PLUGS)
