// ColorX (ZuiColorX.h): the description of the per-pixel stage from the analysis of its
// channel expressions (ZuiExprChannels.h), and the per-pixel work over the workers.
#include "ZuiColorX.h"

#include "ZuiExprLookup.h"
#include "ZuiMath.h"

ZUI_DEFINE_NODE_CLASS(ZuiColorX, "ColorX", ZuiCMonadic);

namespace {

const char* const varNames[7] = {"a", "b", "g", "r", "z", "x", "y"};

// What the workers of one request share, read only.
struct ColorXJob {
    ZuiColorX* node;
    const ZuiIBuf* buf;
    ZuiIRect rect;
    int bytes;
    int mask;
    float xu, yu;
};

} // namespace

ZuiColorX::ZuiColorX() {
    m_lookup = new ZuiExprLookup;
    m_lookup->setParent(this);
    m_lOut = new ZuiIPlug(ZuiName("_lOut"), ZuiPlug::Output);
    addPlug(m_lOut, 1);

    ZuiIPlug *in = m_in, *co = m_cacheOut, *l = m_lOut;
    // The result follows the inner lookup, which reads the per-pixel stage, which follows the
    // input in everything it does not compute.
    lockPlugs({co->bPixel(), co->cacheId()});
    co->connect(m_lookup->getOut());
    m_lookup->getIn()->connect(l);
    lockPlugs({l->cacheId(), l->oBuf(), l->active(), l->dod(), in->iBuf(), in->mask()});
    l->connect(in);
    l->oBuf()->addDependencies({l->iBuf(), l->cacheId(), l->mask()});
    l->cacheId()->addDependency(in->cacheId());
    in->mask()->addDependencies({l->mask(), in->active(), l->cacheId()});
    l->active()->addDependencies({l->cacheId(), in->active()});
    l->dod()->addDependencies({l->cacheId(), in->dod(), l->width(), l->height()});
    co->bPixel()->addDependencies({l->cacheId(), in->bPixel(), co->bytes()});
    co->cacheId()->addDependencies({l->cacheId(), m_lookup->getOut()->cacheId()});

    for (int k = 0; k < 7; k++) {
        m_var[k] = addPlug(ZuiName(varNames[k]), ZuiPlug::FloatType, ZuiPlug::Input, 1);
        m_var[k]->set(0.0f);
    }
    m_channels.setVars(m_var, varNames, 7);
    m_channels.addPlugs(this);
    // Run again at every read.
    m_channels.bind(l->cacheId(), ZuiPlug::NoCurve, getScope());
}

ZuiColorX::~ZuiColorX() {
    m_workers.clear();
}

int ZuiColorX::getPixelMask() {
    m_lOut->cacheId()->asVoid();
    return m_pixelMask;
}
int ZuiColorX::getLookupMask() {
    m_lOut->cacheId()->asVoid();
    return m_lookupMask;
}
int ZuiColorX::getConstMask() {
    m_lOut->cacheId()->asVoid();
    return m_constMask;
}

void ZuiColorX::analyse() {
    ZuiIPlug* in = m_in;
    const ZuiName inId = in->getCacheId();
    in->active()->asVoid();
    ZuiExprChannels::Analysis a;
    m_channels.analyse(a);
    m_pixelMask = a.perPixel | a.constant;
    m_constMask = a.constant;
    m_lookupMask = a.lookup;
    m_posDependent = a.posDependent;
    for (int c = 0; c < 5; c++) m_depMasks[c] = a.vars[c];
    const ZuiName* parts = a.parts;
    // The worker sets are made again, with fresh compiles, before the next fork.
    if (a.readsPlugs) m_workers.clear();
    m_channels.setLookups(m_lookup, m_lookupMask);
    m_lOut->cacheId()->set(m_pixelMask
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
        if ((req & bit) && (m_pixelMask & bit) && !(m_constMask & bit))
            m_inputMask |= m_depMasks[c] & 0x1f;
    }
    // A grey input carries its colour in green.
    if ((m_inputMask & (ZuiIBuf::Red | ZuiIBuf::Blue)) && !(act & (ZuiIBuf::Red | ZuiIBuf::Blue)))
        m_inputMask |= ZuiIBuf::Green;
    return ((req & ~m_pixelMask) | m_inputMask) & act;
}

int ZuiColorX::computeActive() {
    m_lOut->cacheId()->asVoid();
    int m = m_pixelMask;
    if (m & ZuiIBuf::Green) m |= ZuiIBuf::RGB;
    int constant = m_constMask & ~ZuiIBuf::RGB;
    if ((m_constMask & ZuiIBuf::RGB) == ZuiIBuf::RGB) constant |= ZuiIBuf::RGB;
    int active = (m_in->getActive() | m) & ~constant;
    if (active & (ZuiIBuf::Red | ZuiIBuf::Blue)) active |= ZuiIBuf::RGB;
    return m_channels.greyActive(active, m_pixelMask | m_lookupMask);
}

void ZuiColorX::computeBPixel() {
    m_lOut->cacheId()->asVoid();
    if (m_posDependent) {
        m_bgPixel = ZuiBPixel();
    } else {
        m_bgPixel = m_in->getBPixel();
        float* bg[5] = {&m_bgPixel.a, &m_bgPixel.b, &m_bgPixel.g, &m_bgPixel.r, &m_bgPixel.z};
        // Every expression sees the input's background.
        for (int c = 0; c < 5; c++) *static_cast<float*>(m_var[c]->getStorage()) = *bg[c];
        m_channels.evalOnce(bg);
    }
    m_bgPixel.quantize(m_cacheOut->getBytes());
}

int ZuiColorX::prepareWorkers() {
    const int count = m_threading ? int(ZuiThread::m_nproc()) : 1;
    m_workers.prepare(m_channels.plugs(), count);
    return count;
}

int ZuiColorX::bgnExec() {
    m_colourScratch.deallocate();
    m_depthScratch.deallocate();
    prepareWorkers();
    return ZuiCMonadic::bgnExec();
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
    const int index = self ? int(self->index) : 0, count = self ? int(self->count) : 1;
    ZuiIBuf part;
    ZuiIRect r = job.rect;
    job.buf->threadIBuf(part, r, job.bytes, index, count, ZuiIBuf::SplitAuto);
    if (part.rowCount <= 0 || r.x2 <= r.x1) return;
    (void)zuiWithChannel(job.bytes, [&](auto tag) {
        job.node->processRegion<decltype(tag)>(part, r, job.mask, index, job.xu, job.yu);
    });
}

ZuiIBuf* ZuiColorX::serve() {
    ZuiIPlug *l = m_lOut, *in = m_in;
    // The channels asked of the input, and with them the analysis and m_inputMask.
    in->mask()->asVoid();
    const int asked = l->getMask(), want = asked & m_pixelMask;
    ZuiIBuf* saved = l->getIBuf();
    if (checkInterrupt()) return nullptr;
    ZuiIBuf buf;
    int width = 0, bytes = 0;
    if (want && getOutBuffers(l, buf, width, bytes, 0) == 0 && (buf.colorPtr || buf.depthPtr)) {
        const int rows = buf.rowCount;
        // Rows the request does not carry but the expressions read.
        if ((m_inputMask & ZuiIBuf::RGBA) && !buf.colorPtr) {
            m_colourScratch.allocate(size_t(width), size_t(rows), 4, size_t(bytes));
            buf.colorPtr = m_colourScratch.getData();
            buf.colorSkip = 0;
        }
        if ((m_inputMask & ZuiIBuf::Depth) && !buf.depthPtr) {
            m_depthScratch.allocate(size_t(width), size_t(rows), 1, sizeof(float));
            buf.depthPtr = static_cast<float*>(m_depthScratch.getData());
            buf.depthSkip = 0;
        }
        m_request = buf;
        in->iBuf()->set(static_cast<void*>(&m_request));
        ZuiIBuf* got = in->getOBuf();
        if (!got) {
            setInterrupt();
            return nullptr;
        }
        const int have = in->getActive();
        const int m = (asked | m_inputMask) & ~m_constMask;
        if (m != have) got->expand(width, bytes, in->getBPixel(), have, m);
        // On the evaluating thread: the sets match the fork and the current texts, and what
        // the texts read is up to date.
        const int count = prepareWorkers();
        ColorXJob job;
        job.node = this;
        job.buf = got;
        const ZuiIRect roi = l->getRoi();
        job.rect = ZuiIRect(roi.x1, got->firstRow, roi.x1 + width, got->firstRow + got->rowCount);
        job.bytes = bytes;
        job.mask = want & ~m_constMask;
        ZuiExprChannels::pixelUnits(getSettings(), job.xu, job.yu);
        if (job.mask) {
            if (m_threading)
                ZuiThread::m_fork(processShare, &job, unsigned(count));
            else
                processShare(nullptr, &job);
        }
        if (m_constMask & asked) m_channels.fillConstants(got, width, bytes, m_constMask & asked);
        return saved;
    }
    // Nothing computed per pixel: the input's rows as they are.
    in->iBuf()->set(static_cast<void*>(saved));
    ZuiIBuf* got = in->getOBuf();
    if (!got) {
        setInterrupt();
        return nullptr;
    }
    const int have = in->getActive();
    if (asked & ~have) got->expand(l->getRoiWidth(), in->getBytes(), in->getBPixel(), have, asked);
    return got;
}

int ZuiColorX::eval(ZuiPlug* p) {
    ZuiIPlug *l = m_lOut, *co = m_cacheOut;
    if (p == l->cacheId()) {
        analyse();
    } else if (p == l->active()) {
        p->set(computeActive());
    } else if (p == l->dod()) {
        l->cacheId()->asVoid();
        m_outDod = m_posDependent ? ZuiIRect(0, 0, l->getWidth(), l->getHeight()) : m_in->getDod();
        p->set(static_cast<void*>(&m_outDod));
    } else if (p == l->oBuf()) {
        p->set(static_cast<void*>(serve()));
    } else if (p == m_in->mask()) {
        p->set(computeInMask());
    } else if (p == co->bPixel()) {
        computeBPixel();
        p->set(static_cast<void*>(&m_bgPixel));
    } else if (p == co->cacheId()) {
        l->cacheId()->asVoid();
        p->set(m_lookup->getOut()->getCacheId());
    }
    return ZuiCMonadic::eval(p);
}

ZUI_CREATOR(ColorX, ZuiColorX, ZUI_MONADIC_PLUGS, ZUI_EXPR_CHANNELS_PLUGS)
