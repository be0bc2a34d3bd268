// The channel completer: the channels it announces, what it asks of its input, its identity
// and the completion of the missing channels in the caller's strip.
#include "ZuiSetChannels.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiSetChannels, "ZuiSetChannels", ZuiMonadic);

ZuiSetChannels::ZuiSetChannels() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->active(), out->oBuf(), in->mask()});
    // Everything else, the caller's buffer included, goes straight to the input.
    out->connect(in);
    // Every new request is served, also after one that never reached the input.
    out->oBuf()->addDependencies({out->cacheId(), in->oBuf(), out->mask(), out->iBuf()});
    out->cacheId()->addDependency(in->cacheId());
    out->active()->addDependencies({in->active(), getChannels()});
    in->mask()->addDependencies({in->cacheId(), out->mask()});
}

ZuiSetChannels::~ZuiSetChannels() {}

int ZuiSetChannels::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == out->active()) {
        int m = ZuiIBuf::strToMask(getChannels()->asString().text()) | in->getActive();
        if (m & (ZuiIBuf::Red | ZuiIBuf::Blue)) m |= ZuiIBuf::RGB;
        p->set(m);
    } else if (p == in->mask()) {
        const int have = in->getActive();
        int m = out->getMask();
        // A red or blue asked that the input lacks is completed from its green (ZuiIBuf::expand),
        // which the input is then asked for.
        if ((m & ~have & (ZuiIBuf::Red | ZuiIBuf::Blue)) && (have & ZuiIBuf::Green))
            m |= ZuiIBuf::Green;
        p->set(m & have);
    } else if (p == out->cacheId()) {
        const ZuiName id = in->getCacheId();
        p->set(in->getActive() == out->getActive()
                   ? id
                   : makeIdentity("%s(%s,\"%s\")", className().text(), id.text(),
                                  getChannels()->asString().text()));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(complete()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiSetChannels::complete() {
    m_out->cacheId()->asVoid();
    if (checkInterrupt()) return nullptr;
    ZuiIBuf* answer = m_in->getOBuf();
    if (!answer) {
        setInterrupt();
        return nullptr;
    }
    const int have = m_in->getActive();
    const int missing = m_out->getMask() & ~have;
    Strip s;
    if (!missing || getStrip(m_out, 0, s) != 0) return answer;
    const ZuiBPixel bg = m_in->getBPixel();
    const int bytes = s.bytes;
    auto fill = [&](const ZuiStrip& part) {
        ZuiIBuf b = part.buf;
        b.expand(part.width(), bytes, bg, have, missing);
    };
    if (m_threading)
        zuiForkStrip(s, fill);
    else
        fill(s);
    return answer;
}
