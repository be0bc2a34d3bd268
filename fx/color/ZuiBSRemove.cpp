// Blue-screen spill removal: the spill suppressor's limiting rule on a blue screen, without
// compensation, run on the evaluating thread.
#include "ZuiBSRemove.h"
#include "ZuiSpillSuppress.h"

ZUI_DEFINE_NODE_CLASS(ZuiBSRemove, "BSRemove", ZuiMonadic);

namespace {

ZuiSpillSuppress::Settings bsRemoveRule(float rGain, float gGain) {
    ZuiSpillSuppress::Settings s{};
    s.method = 0;
    s.spill = 1;
    s.partner = 2;
    s.rGain = rGain;
    s.pGain = gGain;
    s.compensate = false;
    return s;
}

} // namespace

ZuiBSRemove::ZuiBSRemove() {
    addPlugs();
    ZuiIPlug* out = m_result;
    ZuiIPlug* in = m_in;
    // The table's rows add the parameters to the identity's dependencies.
    passThrough({out->active(), out->bPixel(), in->mask()}, {});
    out->active()->addDependencies({out->cacheId(), in->active()});
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel()});
    in->mask()->addDependencies({out->cacheId(), out->mask(), in->active()});
}

ZuiBSRemove::~ZuiBSRemove() {}

int ZuiBSRemove::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_result;
    if (p == out->cacheId()) {
        m_rGain = getRGain()->asFloat();
        m_gGain = getGGain()->asFloat();
        p->set(makeIdentity("%s(%s,%g,%g)", className().text(), m_in->getCacheId().text(),
                            double(m_rGain), double(m_gGain)));
    } else if (p == out->active()) {
        out->cacheId()->asVoid();
        const int have = m_in->getActive();
        p->set(have & ZuiIBuf::RGB ? have | ZuiIBuf::RGB : have);
    } else if (p == m_in->mask()) {
        out->cacheId()->asVoid();
        p->set((out->getMask() | ZuiIBuf::RGB) & m_in->getActive());
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_bg = m_in->getBPixel();
        float px[4] = {m_bg.a, m_bg.b, m_bg.g, m_bg.r};
        ZuiSpillSuppress::suppress(bsRemoveRule(m_rGain, m_gGain), px, 1);
        m_bg.b = px[1];
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiBSRemove::serve() {
    ZuiIPlug* out = m_result;
    ZuiIBuf* answer = pullInput();
    if (!answer || !(out->getMask() & ZuiIBuf::Blue)) return answer;
    Strip s;
    const int r = getStrip(out, 0, s);
    if (r == -2) return nullptr;
    if (r < 0 || !s.buf.colorPtr) return answer;
    // The rule reads red and green: an input without them has them made first.
    const int have = m_in->getActive() & ZuiIBuf::RGB;
    if (have != ZuiIBuf::RGB) {
        ZuiIBuf b = s.buf;
        b.expand(s.width(), s.bytes, m_in->getBPixel(), have, ZuiIBuf::RGB);
    }
    const ZuiSpillSuppress::Settings rule = bsRemoveRule(m_rGain, m_gGain);
    (void)s.withView([&rule](auto v) {
        for (int y = v.y1(); y < v.y2(); y++) ZuiSpillSuppress::suppress(rule, v.row(y), v.width());
    });
    return answer;
}

ZUI_CREATOR(BSRemove, ZuiBSRemove, ZUI_MONADIC_PLUGS, ZUI_BS_REMOVE_PLUGS)
