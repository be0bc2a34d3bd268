// The output node base: the wiring of the pass-through and of the secondary chain, and the
// delivery of the secondary output strip by strip behind the waterline.
#include "ZuiIOutput.h"

#include "ZuiGlobals.h"
#include "ZuiReInterlace.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiIOutput, "ZuiIOutput", ZuiMonadic);

namespace {
// The field pass being rendered: 1 in the first pass of field rendering, else 0.
ZuiPlug* currentField() {
    static ZuiPlug* plug = ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1);
    return plug;
}
[[maybe_unused]] const ZuiPlug* const currentFieldAtLoad = currentField();
} // namespace

ZuiIOutput::ZuiIOutput() {
    m_secOut = new ZuiIPlug(ZuiName("_secondaryOutput"), ZuiPlug::Output);
    addPlug(m_secOut, 1);
    m_secIn = new ZuiIPlug(ZuiName("_secondaryInput"), ZuiPlug::Input);
    addPlug(m_secIn, 1);
    m_enableRI = addPlug(ZuiName("enableReInterlacing"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_enableRI->set(0);

    m_reInterlace = new ZuiReInterlace;
    addChild(m_reInterlace);

    // The identities and answers of both outputs are this node's own.
    lockPlugs({m_secOut->oBuf(), m_secOut->cacheId(), m_out->oBuf(), m_out->cacheId()});
    // The pass-through: requests on Out reach the input and the node upstream.
    m_out->connect(m_in);
    // The secondary chain: input, re-interlacing node, secondary input, secondary output.
    m_reInterlace->getIn()->connect(m_in);
    m_secIn->connect(m_reInterlace->getOut());
    m_secOut->connect(m_secIn);
    m_reInterlace->getEnableReInterlacing()->connect(m_enableRI);

    m_secOut->enable()->addDependencies({m_out->enable(), m_settings->render()});
    m_secOut->cacheLevel()->connect(m_out->cacheLevel());
    m_secOut->time()->connect(m_out->time());
    // The input feeds both Out and the re-interlacing node, so a fan-out stands between them:
    // Out's rows come from the fan-out's branch. A new request on Out is served anew in any
    // case.
    m_out->oBuf()->addDependencies({passedOBuf(), m_secOut->oBuf(), m_out->iBuf()});
    m_secOut->cacheId()->addDependency(m_secIn->cacheId());
    m_secOut->oBuf()->addDependencies({m_secIn->cacheId(), m_out->iBuf()});
    m_out->cacheId()->addDependencies({m_in->cacheId(), m_secOut->cacheId()});
    m_secOut->enable()->unset();
}

ZuiIOutput::~ZuiIOutput() = default;

ZuiPlug* ZuiIOutput::passedOBuf() const {
    ZuiIPlug* source = ZuiIPlug::cast(m_out->getInput());
    return source ? source->oBuf() : nullptr;
}

void ZuiIOutput::bgnOutput(void*&, float*&, int&, int&, int, int) {}

void ZuiIOutput::endOutput(int) {}

int ZuiIOutput::eval(ZuiPlug* p) {
    if (p == m_out->oBuf()) {
        // Deliver behind the rows asked of Out first, then pass the input's rows on.
        m_secOut->oBuf()->asVoid();
        ZuiPlug* passed = passedOBuf();
        p->set(passed ? passed->asPtr() : nullptr);
    } else if (p == m_secOut->oBuf()) {
        m_secOut->cacheId()->asVoid();
        ZuiIBuf* asked = m_out->getIBuf();
        if (asked) moveWaterline(asked->firstRow + asked->rowCount);
        if (!p->isValid()) p->set(static_cast<void*>(nullptr));
    } else if (p == m_secOut->enable()) {
        p->set(m_out->getEnable() > 0 && m_settings->render()->asInt() != 0 ? 1 : 0);
    } else if (p == m_out->cacheId()) {
        const ZuiName id = m_in->getCacheId();
        m_secOut->cacheId()->asVoid();
        p->set(id);
    } else if (p == m_secOut->cacheId()) {
        // A subclass that leaves the identity to the base delivers its input's.
        if (!p->isValid()) p->set(m_secIn->getCacheId());
    }
    return ZuiNode::eval(p);
}

int ZuiIOutput::bgnExec() {
    m_writtenId = ZuiName::nullName;
    return ZuiNode::bgnExec();
}

int ZuiIOutput::endExec() {
    moveWaterline(m_secOut->getRoi().y2);
    return ZuiNode::endExec();
}

void ZuiIOutput::moveWaterline(int y) {
    const ZuiName id = m_secOut->getCacheId();
    if (checkInterrupt() || m_secOut->getEnable() <= 0 || currentField()->asInt() != 0) return;
    const ZuiIRect r = m_secOut->getRoi();
    const ZuiIRect m = m_out->getRoi();
    if (id != m_writtenId) {
        m_writtenId = id;
        m_waterline = r.y1;
    }
    m_waterline = std::max(m_waterline, r.y1);
    int t = int((unsigned(y) + 7u) & ~7u);
    if (t >= m.y2) t = r.y2;
    t = std::min(t, r.y2);
    if (m_waterline >= r.y2 || t <= m_waterline) return;
    int rows = t - m_waterline;
    const int h = m_secOut->getBestTileHeight();
    while (rows > 0) {
        const int k = std::min(rows, h);
        m_stripBuf = ZuiIBuf();
        m_stripBuf.firstRow = m_waterline;
        m_stripBuf.rowCount = k;
        int colorSkip = 0, depthSkip = 0;
        bgnOutput(m_stripBuf.colorPtr, m_stripBuf.depthPtr, colorSkip, depthSkip, m_waterline, k);
        m_stripBuf.colorSkip = colorSkip;
        m_stripBuf.depthSkip = depthSkip;
        m_secOut->iBuf()->set(static_cast<void*>(&m_stripBuf));
        // Through whatever a subclass put between the secondary input and output.
        ZuiIPlug* source = ZuiIPlug::cast(m_secOut->getInput());
        void* answer = source ? source->oBuf()->asPtr() : nullptr;
        m_secOut->oBuf()->set(answer);
        if (!answer) {
            endOutput(1);
            setInterrupt();
            return;
        }
        endOutput(0);
        m_waterline += k;
        rows -= k;
    }
}
