// The point-operator base: its wiring, the identity with its pass-through choice, the
// background pixel and the channels asked of the input, and the strip served in place.
#include "ZuiPoint.h"

ZUI_DEFINE_CLASS_NAME(ZuiPoint, "ZuiPoint", ZuiMonadic);

ZuiPoint::ZuiPoint(int computed) {
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    lockPlugs({r->cacheId(), r->oBuf(), r->bPixel(), in->mask()});
    if (computed & ComputesActive) lockPlugs({r->active()});
    if (computed & ComputesDod) lockPlugs({r->dod()});
    r->connect(in);
    // The leaf's rows flagged Id add its parameters to the identity's dependencies.
    r->cacheId()->addDependencies({in->cacheId(), in->bytes(), in->active()});
    r->bPixel()->addDependencies({r->cacheId(), in->bPixel()});
    in->mask()->addDependencies({r->mask(), r->cacheId()});
    r->oBuf()->addDependencies({r->iBuf(), r->cacheId()});
    if (computed & ComputesActive) r->active()->addDependencies({r->cacheId(), in->active()});
}

ZuiPoint::~ZuiPoint() {}

int ZuiPoint::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    if (p == r->cacheId()) {
        p->set(identity());
    } else if (p == r->bPixel()) {
        r->cacheId()->asVoid();
        m_bg = m_in->getBPixel();
        if (!m_passing) background(m_bg, m_in->getBytes());
        p->set(static_cast<void*>(&m_bg));
    } else if (p == r->active()) {
        r->cacheId()->asVoid();
        p->set(activeChannels(m_in->getActive()));
    } else if (p == m_in->mask()) {
        r->cacheId()->asVoid();
        p->set(m_passing ? r->getMask() : askOfInput(r->getMask()));
    } else if (p == r->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

int ZuiPoint::askOfInput(int want) {
    return want & changedChannels() ? want | readChannels() : want;
}

ZuiName ZuiPoint::identity() {
    prepare();
    m_passing = changesNothing(m_in->getBytes());
    return m_passing ? m_in->getCacheId() : changedIdentity();
}

ZuiIBuf* ZuiPoint::serve() {
    // Passing through, the input's answer as it is; else completed where it lacks channels.
    m_result->cacheId()->asVoid();
    if (m_passing) return m_in->getOBuf();
    ZuiIBuf* answer = pullInput(overwrittenChannels() | uniformChannels());
    if (!answer) return answer;
    const int mask = m_result->getMask() & changedChannels();
    const int uniform = m_result->getMask() & uniformChannels();
    if (!mask && !uniform) return answer;
    Strip s;
    const int r = getStrip(m_result, stripClip(), s);
    if (r == -2) return nullptr;
    if (r == 0 && readChannels()) {
        // The channels the kernel reads beyond those asked for, where the input lacks them,
        // from its background pixel as pullInput completes the others.
        const int have = m_in->getActive(), extra = readChannels() & ~have & ~mask;
        if (extra) answer->expand(m_result->getRoiWidth(), s.bytes, m_in->getBPixel(), have, extra);
    }
    if (r == 0 && mask && s.buf.colorPtr) kernelOnStrip(s, mask);
    if (r == 0 && uniform) s.fill(m_result->getBPixel(), uniform);
    return answer;
}
