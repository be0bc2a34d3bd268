// Flop: the description (mirrored domain and region, identity, transform), the in-place
// row reversal over the workers, and the script function.
#include "ZuiFlop.h"

#include "ZuiClassName.h"
#include "ZuiMirror.h"

ZUI_DEFINE_NODE_CLASS(ZuiFlop, "Flop", ZuiMonadic);

ZuiFlop::ZuiFlop() {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->oBuf(), out->dod(), in->roi()});
    out->connect(in);
    out->cacheId()->addDependency(in->cacheId());
    out->oBuf()->addDependencies({in->oBuf(), out->iBuf(), out->cacheId()});
    out->dod()->addDependencies({in->width(), in->dod()});
    in->roi()->addDependencies({in->width(), out->roi()});
    m_transform = createTransform();
    m_transform->addDependency(in->width());
}

ZuiFlop::~ZuiFlop() {}

int ZuiFlop::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == out->dod()) {
        m_outDod = zuiMirrorColumns(in->getDod(), in->getWidth());
        p->set(static_cast<void*>(&m_outDod));
    } else if (p == in->roi()) {
        m_inRoi = zuiMirrorColumns(out->getRoi(), in->getWidth());
        p->set(static_cast<void*>(&m_inRoi));
    } else if (p == out->cacheId()) {
        p->set(argumentIdentity());
    } else if (p == m_transform) {
        m_matrix = ZuiM4f::identity;
        m_matrix.scale(-1.0f, 1.0f, 1.0f);
        m_matrix.translate(float(in->getWidth()), 0.0f, 0.0f);
        p->set(static_cast<void*>(&m_matrix));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiFlop::serve() {
    // The input fills the consumer's strip with the mirrored columns of the same rows.
    ZuiIBuf* answer = pullInput();
    const int mask = m_out->getMask();
    if (!answer || mask == 0) return answer;
    Strip s;
    const int r = getStrip(m_out, 0, s);
    if (r == -2) return nullptr;
    if (r != 0) return answer;
    if (!(mask & 15)) s.buf.colorPtr = nullptr;
    if (!(mask & 16)) s.buf.depthPtr = nullptr;
    if (!s.buf.colorPtr && !s.buf.depthPtr) return answer;
    // Each worker reverses whole rows: the split is by rows even for strips of fewer rows
    // than workers.
    forkPixels(
        s, [](auto view) { zuiReverseColumns(view); }, ZuiIBuf::SplitRows);
    return answer;
}

ZUI_CREATOR(Flop, ZuiFlop, ZUI_MONADIC_PLUGS)
