// Interlace: the dominance, the output's height, domain and identity, the regions asked of
// each input, the rows pulled one at a time, and the script function (ZuiInterlace.h).
#include "ZuiInterlace.h"

#include "ZuiPixels.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiInterlace, "Interlace", ZuiDiadic);

ZuiInterlace::ZuiInterlace() {
    addPlugs();
    ZuiIPlug* out = m_cacheOut;
    out->cacheId()->addDependencies({getField(), getMode()});
    out->dod()->addDependencies({getField(), getMode(), getBackground()->height()});
    getOutHeight()->addDependency(getMode());
    // Each input is asked for the rows it gives, not for the output's region.
    for (ZuiIPlug* k : {getIn1(), getIn2()}) {
        k->roi()->disconnect();
        k->roi()->addDependencies(
            {out->roi(), getMode(), getField(), getEffect(), getBackground()->height()});
    }
    out->oBuf()->addDependencies({getField(), getMode(), out->cacheId()});
}

ZuiInterlace::~ZuiInterlace() {}

void ZuiInterlace::composite(ZuiIBuf&, const ZuiIBuf&, int, int, int, int) {}

int ZuiInterlace::dominance() {
    const int d = getField()->asInt() != 0 ? 1 : 0;
    return (getBackground()->getHeight() & 1) ? d ^ 1 : d;
}

void ZuiInterlace::fieldRows(int& y1, int& y2, int parity) {
    // The first row of that parity at or above y1, the first at or above y2, halved.
    auto map = [parity](int v) {
        const int half = v >> 1; // floor, also for negative rows
        return (v & 1) == 0 ? half : parity == 1 ? half : half + 1;
    };
    y1 = map(y1);
    y2 = map(y2);
}

int ZuiInterlace::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* fg = m_in;
    ZuiIPlug* bg = getBackground();
    const bool merged = getMode()->asInt() != 0;
    if (p == out->cacheId()) {
        if (getEffect()->asInt() == 2)
            // Named by the clip mode in effect (none for images of one size), not the argument as
            // given, then the other arguments as given.
            p->set(makeIdentity("%s(%s,%s,%d%s)", thisClassName().text(), fg->getCacheId().text(),
                                bg->getCacheId().text(), getClipMode(),
                                argumentValues(1).c_str()));
    } else if (p == getOutHeight()) {
        fg->cacheId()->asVoid();
        bg->cacheId()->asVoid();
        if (getEffect()->asInt() == 2) {
            const int h = getClipModePlug()->asInt() ? bg->getHeight() : fg->getHeight();
            p->set(merged ? 2 * h : h);
        }
    } else if (p == out->dod()) {
        if (getEffect()->asInt() == 2) {
            ZuiIRect a = getIn1()->getDod(), b = getIn2()->getDod();
            const int d = dominance();
            auto empty = [](const ZuiIRect& r) { return r.x1 == r.x2 || r.y1 == r.y2; };
            auto doubled = [](ZuiIRect r) {
                r.y1 *= 2;
                r.y2 *= 2;
                return r;
            };
            if (empty(a)) {
                m_dod = merged ? doubled(b) : b;
            } else if (empty(b)) {
                m_dod = merged ? doubled(a) : a;
            } else {
                m_dod.x1 = std::min(a.x1, b.x1);
                m_dod.x2 = std::max(a.x2, b.x2);
                if (merged) {
                    a = doubled(a);
                    b = doubled(b);
                    // The input of the odd rows starts and ends one row higher.
                    ZuiIRect& odd = d == 1 ? a : b;
                    odd.y1 |= 1;
                    odd.y2 |= 1;
                }
                m_dod.y1 = std::min(a.y1, b.y1);
                m_dod.y2 = std::max(a.y2, b.y2);
            }
            p->set(static_cast<void*>(&m_dod));
        }
    } else if (p == getIn1()->roi() || p == getIn2()->roi()) {
        const bool first = p == getIn1()->roi();
        ZuiIRect& r = first ? m_roi1 : m_roi2;
        r = out->getRoi();
        if (getEffect()->asInt() == 2 && merged) {
            const int d = dominance();
            fieldRows(r.y1, r.y2, first ? d : d ^ 1);
        }
        p->set(static_cast<void*>(&r));
    } else if (p == out->oBuf()) {
        if (getEffect()->asInt() == 2) p->set(static_cast<void*>(serve()));
    }
    return ZuiDiadic::eval(p);
}

ZuiIBuf* ZuiInterlace::serve() {
    ZuiIPlug* out = m_cacheOut;
    out->cacheId()->asVoid();
    const int mask = out->getMask();
    ZuiIBuf* request = out->getIBuf();
    if (checkInterrupt() || !request) return nullptr;
    if (!mask || request->rowCount <= 0) return request;
    const int bytes = out->getBytes();
    if (!zuiCheckDepth(this, bytes)) return nullptr;
    const bool merged = getMode()->asInt() != 0;
    const int d = dominance();
    const int w = out->getRoi().width();
    const size_t colourRow = size_t(zuiChannelSize(bytes)) * (4 * size_t(w) + size_t(request->colorSkip));
    const size_t depthRow = size_t(w) + size_t(request->depthSkip);
    // Touch both inputs' regions before the first row.
    getIn1()->roi()->asVoid();
    getIn2()->roi()->asVoid();
    for (int i = 0; i < request->rowCount; i++) {
        const int y = request->firstRow + i;
        const bool firstInput = (y & 1) == d;
        m_row = ZuiIBuf();
        m_row.colorSkip = request->colorSkip;
        m_row.depthSkip = request->depthSkip;
        m_row.rowCount = 1;
        if (request->colorPtr) m_row.colorPtr = static_cast<char*>(request->colorPtr) + size_t(i) * colourRow;
        if (request->depthPtr) m_row.depthPtr = request->depthPtr + size_t(i) * depthRow;
        m_row.firstRow = merged ? (y >> 1) : y;
        ZuiIPlug* k = firstInput ? getIn1() : getIn2();
        k->iBuf()->set(static_cast<void*>(&m_row));
        if (!k->getOBuf()) {
            setInterrupt();
            return nullptr;
        }
    }
    return request;
}

ZUI_CREATOR(Interlace, ZuiInterlace, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_INTERLACE_PLUGS)
