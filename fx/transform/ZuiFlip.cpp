// Flip: the description (mirrored domain and region, identity, transform), the read of the
// mirrored rows and their reversal, and the script function.
#include "ZuiFlip.h"

#include "ZuiClassName.h"
#include "ZuiMirror.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiFlip, "Flip", ZuiCMonadic);

ZuiFlip::ZuiFlip() {
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    lockPlugs({r->cacheId(), r->oBuf(), r->dod(), in->roi(), in->iBuf()});
    r->connect(in);
    r->cacheId()->addDependency(in->cacheId());
    r->oBuf()->addDependencies({r->iBuf(), r->cacheId()});
    r->dod()->addDependencies({in->height(), in->dod()});
    in->roi()->addDependencies({in->height(), r->roi()});
    m_transform = createTransform();
    m_transform->addDependency(in->height());
}

ZuiFlip::~ZuiFlip() {}

int ZuiFlip::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    if (p == r->dod()) {
        m_outDod = zuiMirrorRows(in->getDod(), in->getHeight());
        p->set(static_cast<void*>(&m_outDod));
    } else if (p == in->roi()) {
        m_inRoi = zuiMirrorRows(r->getRoi(), in->getHeight());
        p->set(static_cast<void*>(&m_inRoi));
    } else if (p == r->cacheId()) {
        p->set(makeIdentity("%s(%s)", thisClassName().text(), in->getCacheId().text()));
    } else if (p == m_transform) {
        m_matrix = ZuiM4f::identity;
        m_matrix.scale(1.0f, -1.0f, 1.0f);
        m_matrix.translate(0.0f, float(in->getHeight()), 0.0f);
        p->set(static_cast<void*>(&m_matrix));
    } else if (p == r->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiCMonadic::eval(p);
}

ZuiIBuf* ZuiFlip::serve() {
    if (checkInterrupt()) return nullptr;
    ZuiIBuf* request = m_result->getIBuf();
    if (!request) return nullptr;
    const int mask = m_result->getMask();
    const bool color = (mask & 15) && request->colorPtr, depth = (mask & 16) && request->depthPtr;
    if (mask == 0 || request->rowCount <= 0 || (!color && !depth)) return request;
    m_result->cacheId()->asVoid();
    const int bytes = m_result->getBytes(), width = m_result->getRoiWidth();
    if (!zuiCheckDepth(this, bytes)) return nullptr;

    // Rows H - y0 - n up to H - y0 of the input, first of them into the strip's first row.
    const int h = m_in->getHeight(), y0 = request->firstRow, n = request->rowCount;
    m_desc = *request;
    m_desc.firstRow = h - y0 - n;
    if (!color) m_desc.colorPtr = nullptr;
    if (!depth) m_desc.depthPtr = nullptr;
    m_in->iBuf()->set(static_cast<void*>(&m_desc));
    if (!m_in->getOBuf()) return nullptr;
    const int have = m_in->getActive();
    if (mask & ~have) m_desc.expand(width, bytes, m_in->getBPixel(), have, mask);

    // Output row y0 + i holds input row H - 1 - (y0 + i). The pairs of rows that trade places
    // are shared out over as many workers as the strip's bytes repay.
    const ZuiStrip s = ZuiStrip::ofRequest(m_desc, m_result->getRoi().x1, width, bytes);
    const unsigned pairs = unsigned(n / 2);
    const double strip =
        double(n) * width *
        ((color ? 4.0 * zuiChannelSize(bytes) : 0.0) + (depth ? double(sizeof(float)) : 0.0));
    const unsigned workers = std::min(ZuiThread::m_workersFor(strip), std::max(pairs, 1u));
    ZuiThread::m_forkShares(
        [](ZuiThread* self, void* arg) {
            const ZuiStrip& strip = *static_cast<const ZuiStrip*>(arg);
            const int64_t total = strip.height() / 2, k = self->count, i = self->index;
            zuiReverseRows(strip, int(i * total / k), int((i + 1) * total / k));
        },
        const_cast<ZuiStrip*>(&s), ZuiThread::m_sharesFor(workers, pairs), workers);
    return request;
}

extern "C" ZuiIPlug* Flip(ZuiPlug* In) {
    return ZuiFx::create<ZuiFlip>({In});
}
