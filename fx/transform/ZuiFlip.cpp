// Flip: the description (mirrored domain and region, identity, transform), the rows read
// upside down out of the tile cache, and the script function.
#include "ZuiFlip.h"

#include "ZuiClassName.h"
#include "ZuiMirror.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiFlip, "Flip", ZuiTCache);

ZuiFlip::ZuiFlip() {
    // Cells as wide as the region and as high as the input's best strip.
    getXCellSize()->set(0);
    getYCellSize()->set(0);
    ZuiIPlug* r = m_result;
    ZuiIPlug* pi = getPrescaleIn();
    r->dod()->addDependencies({m_in->height(), pi->dod()});
    pi->roi()->addDependencies({pi->height(), r->roi()});
    m_transform = createTransform();
    m_transform->addDependency(m_in->height());
}

ZuiFlip::~ZuiFlip() {}

int ZuiFlip::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    ZuiIPlug* pi = getPrescaleIn();
    if (p == r->dod()) {
        m_outDod = zuiMirrorRows(pi->getDod(), pi->getHeight());
        p->set(static_cast<void*>(&m_outDod));
    } else if (p == pi->roi()) {
        m_inRoi = zuiMirrorRows(r->getRoi(), pi->getHeight());
        p->set(static_cast<void*>(&m_inRoi));
    } else if (p == r->cacheId()) {
        p->set(argumentIdentity());
    } else if (p == m_transform) {
        m_matrix = ZuiM4f::identity;
        m_matrix.scale(1.0f, -1.0f, 1.0f);
        m_matrix.translate(0.0f, float(m_in->getHeight()), 0.0f);
        p->set(static_cast<void*>(&m_matrix));
    } else if (p == r->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiTCache::eval(p);
}

ZuiIBuf* ZuiFlip::serve() {
    if (checkInterrupt()) return nullptr;
    ZuiIBuf* request = m_result->getIBuf();
    if (!request) return nullptr;
    const int mask = m_result->getMask();
    const bool color = (mask & 15) && request->colorPtr, depth = (mask & 16) && request->depthPtr;
    if (mask == 0 || request->rowCount <= 0 || (!color && !depth)) return request;
    m_result->cacheId()->asVoid();
    const int bytes = m_result->getBytes();
    const ZuiIRect roi = m_result->getRoi();
    if (!zuiCheckDepth(this, bytes)) return nullptr;

    // Output row y0 + i holds input row H - 1 - (y0 + i): rows H - y0 - n up to H - y0 of the
    // input, read out of the cells upside down (over the workers) straight into the strip.
    const int h = getPrescaleIn()->getHeight(), y0 = request->firstRow, n = request->rowCount;
    if (tcRead(color ? request->colorPtr : nullptr, depth ? request->depthPtr : nullptr,
               int(request->colorSkip), int(request->depthSkip), roi.x1, h - y0 - n, roi.x2,
               h - y0, true) < 0)
        return nullptr;
    // The strips that follow read higher rows of the input: the cells from these rows on go.
    tcClean(h - y0 - n, tcCBelow);
    return request;
}

ZUI_CREATOR(Flip, ZuiFlip, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS)
