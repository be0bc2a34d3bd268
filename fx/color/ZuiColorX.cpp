// ColorX (ZuiColorX.h): the description of the per-pixel stage from the analysis of its
// channel expressions (ZuiExprChannels.h), and the per-pixel work over the workers.
#include "ZuiColorX.h"

#include "ZuiExprLookup.h"
#include "ZuiMath.h"

ZUI_DEFINE_NODE_CLASS(ZuiColorX, "ColorX", ZuiCMonadic);

namespace {

// What the workers of one request share, read only.
struct ColorXJob : ZuiExprOp::Job {
    ZuiColorX* node;
};

} // namespace

ZuiColorX::ZuiColorX() : ZuiExprOp({"a", "b", "g", "r", "z", "x", "y"}) {
    addStage();
    wireStage();
    addVariables();
    // Run again at every read.
    m_channels.bind(m_lOut->cacheId(), ZuiPlug::NoCurve, getScope());
}

ZuiColorX::~ZuiColorX() {}

void ZuiColorX::analyse() {
    ZuiIPlug* in = m_in;
    const ZuiName inId = in->getCacheId();
    in->active()->asVoid();
    const ZuiExprChannels::Analysis a = sortChannels();
    for (int c = 0; c < 5; c++) m_depMasks[c] = a.vars[c];
    const ZuiName* parts = a.parts;
    // Named by each channel's expression with the values it reads (ZuiExprId), red first, not
    // the texts as given.
    m_lOut->cacheId()->set(m_computed
                               ? makeIdentity("%s(%s,%s,%s,%s,%s,%s)", className().text(),
                                              inId.text(), parts[3].text(), parts[2].text(),
                                              parts[1].text(), parts[0].text(), parts[4].text())
                               : inId);
}

int ZuiColorX::computeInMask() {
    m_lOut->cacheId()->asVoid();
    const int req = m_lOut->getMask(), act = m_in->getActive();
    m_inputMask = 0;
    for (int c = 0; c < 5; c++) {
        const int bit = 1 << c;
        if ((req & bit) && (m_computed & bit) && !(m_constMask & bit))
            m_inputMask |= m_depMasks[c] & 0x1f;
    }
    // A grey input carries its colour in green: red or blue read by an expression, or passed
    // through unchanged, come from it.
    const int grey = ZuiIBuf::Red | ZuiIBuf::Blue;
    auto withGreen = [&](int m) { return (m & grey) && !(act & grey) ? m | ZuiIBuf::Green : m; };
    m_inputMask = withGreen(m_inputMask);
    return withGreen((req & ~m_computed) | m_inputMask) & act;
}

int ZuiColorX::computeActive() {
    // Red, green and blue go from the input only when all three are constants.
    int constant = m_constMask & ~ZuiIBuf::RGB;
    if ((m_constMask & ZuiIBuf::RGB) == ZuiIBuf::RGB) constant |= ZuiIBuf::RGB;
    return activeOf(m_in->getActive(), constant);
}

void ZuiColorX::computeDod() {
    m_outDod =
        m_posDependent ? ZuiIRect(0, 0, m_lOut->getWidth(), m_lOut->getHeight()) : m_in->getDod();
}

void ZuiColorX::computeBPixel() {
    if (m_posDependent) {
        m_outBPixel = ZuiBPixel();
    } else {
        m_outBPixel = m_in->getBPixel();
        float* bg[5] = {&m_outBPixel.a, &m_outBPixel.b, &m_outBPixel.g, &m_outBPixel.r,
                        &m_outBPixel.z};
        // Every expression sees the input's background.
        for (int c = 0; c < 5; c++) *static_cast<float*>(m_var[c]->getStorage()) = *bg[c];
        m_channels.evalOnce(bg);
    }
}

template <class T>
void ZuiColorX::processRegion(const ZuiIBuf& part, const ZuiIRect& r, int mask, int worker,
                              float xu, float yu) {
    ZuiExprWorker& w = m_workers.set(worker);
    float* v = w.vars(); // a, b, g, r, z, x, y
    const float scale = ZuiExprChannels::unitScale<T>();
    const int width = r.width();
    const ptrdiff_t colorStep = ptrdiff_t(width) * 4 + part.colorSkip;
    const ptrdiff_t depthStep = ptrdiff_t(width) + part.depthSkip;
    T* colorRow = static_cast<T*>(part.colorPtr);
    float* depthRow = part.depthPtr;
    for (int y = r.y1; y < r.y1 + part.rowCount; y++) {
        const float yy = (float(y) + 0.5f) / yu;
        T* c = colorRow;
        for (int x = 0; x < width; x++) {
            if (c)
                for (int k = 0; k < 4; k++) v[k] = float(c[k]) * scale;
            if (depthRow) v[4] = depthRow[x];
            v[5] = (float(r.x1 + x) + 0.5f) / xu;
            v[6] = yy;
            float out;
            // Every variable is loaded before the first channel is written.
            if (c) {
                for (int k = 3; k >= 0; k--)
                    if ((mask & (1 << k)) && w.eval(k, out)) c[k] = ZuiChannel<T>::fromUnit(out);
                c += 4;
            }
            if (depthRow && (mask & ZuiIBuf::Depth) && w.eval(4, out)) depthRow[x] = out;
        }
        if (colorRow) colorRow += colorStep;
        if (depthRow) depthRow += depthStep;
    }
}

void ZuiColorX::processShare(ZuiThread* self, void* arg) {
    const ColorXJob& job = *static_cast<const ColorXJob*>(arg);
    zuiExprShare(self, *job.buf, job.rect, job.bytes,
                 [&](const ZuiIBuf& part, const ZuiIRect& r, int index, int, auto tag) {
                     job.node->processRegion<decltype(tag)>(part, r, job.mask, index, job.xu,
                                                            job.yu);
                 });
}

ZuiIBuf* ZuiColorX::serve() {
    ZuiIPlug *l = m_lOut, *in = m_in;
    // The channels asked of the input, and with them the analysis and m_inputMask.
    in->mask()->asVoid();
    const int asked = l->getMask(), want = asked & m_computed;
    ZuiIBuf* saved = l->getIBuf();
    if (checkInterrupt()) return nullptr;
    ZuiIBuf buf;
    int width = 0, bytes = 0;
    if (!want || getOutBuffers(l, buf, width, bytes, 0) != 0 || (!buf.colorPtr && !buf.depthPtr))
        return passInput(saved);
    // Rows the request does not carry but the expressions read.
    addMissingPlanes(buf, m_inputMask, width, bytes, m_color, m_depth);
    m_request = buf;
    in->iBuf()->set(static_cast<void*>(&m_request));
    ZuiIBuf* got = in->getOBuf();
    if (!got) {
        setInterrupt();
        return nullptr;
    }
    // The channels asked, but for the constant ones, and every channel an expression reads,
    // even one whose own result is a constant (alpha read by the red expression while alpha
    // itself is set to a constant): an input without it has it completed from its background
    // pixel, not left as the rows held before.
    const int have = in->getActive();
    const int m = (asked & ~m_constMask) | m_inputMask;
    if (m & ~have) got->expand(width, bytes, in->getBPixel(), have, m);
    ColorXJob job;
    job.node = this;
    const int count = fillJob(job, got, width, bytes, want);
    runWorkers(processShare, &job, count, job.mask, got, width, bytes, asked);
    return saved;
}

int ZuiColorX::eval(ZuiPlug* p) {
    if (p == m_in->mask()) p->set(computeInMask());
    return ZuiExprOp::eval(p);
}

// The constructor leaves the expressions empty for the operators that build a ColorX inside.
ZUI_CREATOR_BODY(ColorX, Filled, ZUI_MONADIC_PLUGS, ZUI_EXPR_CHANNELS_PLUGS) {
    return ZuiFx::create<ZuiColorX>(ZUI_CREATOR_IMAGES(ZUI_MONADIC_PLUGS, ZUI_EXPR_CHANNELS_PLUGS),
                                    ZUI_CREATOR_TEXTS(ZUI_MONADIC_PLUGS, ZUI_EXPR_CHANNELS_PLUGS));
}
