// LayerX (ZuiLayerX.h): the description of the per-pixel stage from the analysis of its
// channel expressions (ZuiExprChannels.h), and the per-pixel work over the workers on the
// Foreground's strip and the Background's.
#include "ZuiLayerX.h"

#include "ZuiBytes.h"
#include "ZuiCrop.h"

#include <algorithm>

// Combines two images pixel by pixel through script expressions, within the request handling of
// ZuiExprOp. analyse() sets the identity of _lOut together with the channels each image must
// supply, so the other methods pull that identity before they read those results. serve() then
// fetches the Foreground into the output planes and the Background into planes of the node,
// completes the channels they lack and starts the workers, which overwrite the Foreground's pixels
// in place. If no requested channel is computed, the Foreground's rows pass through.
ZUI_DEFINE_NODE_CLASS(ZuiLayerX, "LayerX", ZuiCMonadic);

namespace {

// What the workers of one request share, read only: the Background's rows besides.
struct LayerXJob : ZuiExprOp::Job {
    ZuiLayerX* node;
    const ZuiIBuf* second;
};

// The channels of a variable set (bits in plug order) for the first and the second image.
int firstChannels(int set) {
    // Bits 0 to 4 are a, b, g, r, z. The mask drops x and y at bits 5 and 6, which no image
    // supplies.
    return set & 0x1f;
}
int secondChannels(int set) {
    // Bits 7 to 11 are a2 to z2, shifted down onto the same five places. An expression reading a
    // and r2 has the set 0x401: firstChannels gives 0x1 (a), secondChannels gives 0x8 (r).
    return (set >> 7) & 0x1f;
}

// A grey image carries its colour in green: asking for red or blue asks for green.
int greyRule(int want, int active) {
    // With red wanted and only green and alpha active, green is added here, and computeInMask then
    // drops red as inactive.
    if ((want & (ZuiIBuf::Red | ZuiIBuf::Blue)) && !(active & (ZuiIBuf::Red | ZuiIBuf::Blue)))
        want |= ZuiIBuf::Green;
    return want;
}

} // namespace

// The order of these names matters: firstChannels, secondChannels, computeBPixel and processRegion
// find variables by position, the Background's five starting at 7.
ZuiLayerX::ZuiLayerX()
    : ZuiExprOp({"a", "b", "g", "r", "z", "x", "y", "a2", "b2", "g2", "r2", "z2"}) {
    m_in->setName(ZuiName("Foreground"));
    m_crop = new ZuiNCrop;
    m_crop->setParent(this);
    m_bytes = new ZuiBytes;
    m_bytes->setParent(this);
    const ZuiPlugSpec* rows = ZUI_PLUG_ROWS(ZUI_LAYERX_PLUGS);
    m_background = new ZuiIPlug(ZuiName(rows[0].name), ZuiPlug::Input);
    addPlug(m_background);
    addStage();
    addVariables();
    m_in2 = new ZuiIPlug(ZuiName("_in2"), ZuiPlug::Input);
    addPlug(m_in2, 1);

    ZuiIPlug *in = m_in, *co = m_cacheOut, *l = m_lOut, *in2 = m_in2;
    wireStage();
    lockPlugs({in2->mask()});
    // The Background at the Foreground's depth, asked for the same frame and region.
    m_crop->getIn()->connect(m_background);
    m_bytes->getIn()->connect(m_crop->getOut());
    // processRegion reads both images through one channel type, so their depths must agree.
    m_bytes->getOutBytes()->connect(in->bytes());
    in2->connect(m_bytes->getOut());
    in2->roi()->connect(l->roi());
    in2->time()->connect(l->time());
    in2->cacheLevel()->connect(l->cacheLevel());
    in2->enable()->connect(l->enable());

    // The results computed here draw on both images, so a change in the Background has to make
    // them stale too.
    l->cacheId()->addDependency(in2->cacheId());
    l->dod()->addDependency(in2->dod());
    co->bPixel()->addDependency(in2->bPixel());
    in2->mask()->addDependencies({l->mask(), in2->active(), l->cacheId()});

    m_channels.bind(l->cacheId(), ZuiPlug::Notify, getScope());
}

ZuiLayerX::~ZuiLayerX() {}

void ZuiLayerX::analyse() {
    const ZuiName inId = m_in->getCacheId();
    m_in2->cacheId()->asVoid();
    const ZuiName bgId = m_background->getCacheId();
    const ZuiExprChannels::Analysis a = sortChannels();
    // Only channels evaluated per pixel add to the needs. Constants and curves of a channel's own
    // value ask nothing of the Background.
    m_needs1 = m_needs2 = 0;
    for (int c = 0; c < 5; c++) {
        if (!(a.perPixel & (1 << c))) continue;
        m_needs1 |= firstChannels(a.vars[c]);
        m_needs2 |= secondChannels(a.vars[c]);
    }
    // The parts are stored as a, b, g, r, z, while the identity lists r, g, b, a, z, hence the
    // indices 3, 2, 1, 0, 4. With nothing computed the Foreground's identity is kept, as its image
    // is unchanged.
    const ZuiName* parts = a.parts;
    // Named by the expressions' parts as analysed per channel, not the arguments as given.
    m_lOut->cacheId()->set(m_computed ? makeIdentity("%s(%s,%s,%s,%s,%s,%s,%s)", className().text(),
                                                     inId.text(), bgId.text(), parts[3].text(),
                                                     parts[2].text(), parts[1].text(),
                                                     parts[0].text(), parts[4].text())
                                      : inId);
}

// Asks an input only for channels it has; those it lacks are filled in later by serve() from that
// input's background pixel.
int ZuiLayerX::computeInMask(ZuiIPlug* in, int needs) {
    m_lOut->cacheId()->asVoid();
    const int act = in->getActive();
    return greyRule(needs, act) & act;
}

int ZuiLayerX::computeActive() {
    return activeOf(m_in->getActive(), m_constMask);
}

void ZuiLayerX::computeDod() {
    const ZuiIRect d1 = m_in->getDod();
    // An expression of x or y can differ at any pixel, so the inputs' bounds say nothing and the
    // full frame is taken.
    if (m_posDependent) {
        m_outDod = ZuiIRect(0, 0, m_lOut->getWidth(), m_lOut->getHeight());
    } else if ((m_computed & ~m_constMask) && m_needs2) {
        // The Background widens the bounds only if some computed channel that is not constant
        // reads it. Bounds (10,10,50,50) and (40,0,80,30) give (10,0,80,50).
        const ZuiIRect d2 = m_in2->getDod();
        // An empty rectangle must stay out of the union: (0,0,0,0) joined with (40,40,80,80) would
        // stretch the result to the origin.
        auto empty = [](const ZuiIRect& r) { return r.x1 >= r.x2 || r.y1 >= r.y2; };
        if (empty(d1))
            m_outDod = d2;
        else if (empty(d2))
            m_outDod = d1;
        else
            m_outDod = ZuiIRect(std::min(d1.x1, d2.x1), std::min(d1.y1, d2.y1),
                                std::max(d1.x2, d2.x2), std::max(d1.y2, d2.y2));
    } else {
        m_outDod = d1;
    }
}

void ZuiLayerX::computeBPixel() {
    m_outBPixel = m_in->getBPixel();
    if (m_posDependent) {
        // No single value can stand for the area outside when the result varies with position.
        m_outBPixel = ZuiBPixel();
    } else {
        const ZuiBPixel second = m_in2->getBPixel();
        const float first[5] = {m_outBPixel.a, m_outBPixel.b, m_outBPixel.g, m_outBPixel.r,
                                m_outBPixel.z};
        const float other[5] = {second.a, second.b, second.g, second.r, second.z};
        // The expressions are run once on the two background pixels. x and y (5 and 6) are not
        // loaded, since this branch is reached only when nothing depends on position.
        for (int c = 0; c < 5; c++) {
            *static_cast<float*>(m_var[c]->getStorage()) = first[c];
            *static_cast<float*>(m_var[7 + c]->getStorage()) = other[c];
        }
        float* out[5] = {&m_outBPixel.a, &m_outBPixel.b, &m_outBPixel.g, &m_outBPixel.r,
                         &m_outBPixel.z};
        m_channels.evalOnce(out);
    }
}

int ZuiLayerX::bgnExec() {
    m_color2.deallocate();
    m_depth2.deallocate();
    return ZuiExprOp::bgnExec();
}

// Works in place: the first image supplies the Foreground's values and receives the results. The
// strip's row count comes from the first image, so the second must have at least as many rows.
template <class T>
void ZuiLayerX::processRegion(const ZuiIBuf& first, const ZuiIBuf& second, const ZuiIRect& r,
                              int mask, int worker, float xu, float yu) {
    ZuiExprWorker& w = m_workers.set(worker);
    // a, b, g, r, z, x, y, a2, b2, g2, r2, z2
    float* v = w.vars();
    const float scale = ZuiExprChannels::unitScale<T>();
    const int width = r.width();
    T* c1 = static_cast<T*>(first.colorPtr);
    float* z1 = first.depthPtr;
    const T* c2 = static_cast<const T*>(second.colorPtr);
    const float* z2 = second.depthPtr;
    // Skips count channel elements, not bytes: a width of 100 with a colorSkip of 20 steps 420
    // elements to the next row.
    const ptrdiff_t c1Step = ptrdiff_t(width) * 4 + first.colorSkip;
    const ptrdiff_t z1Step = ptrdiff_t(width) + first.depthSkip;
    const ptrdiff_t c2Step = ptrdiff_t(width) * 4 + second.colorSkip;
    const ptrdiff_t z2Step = ptrdiff_t(width) + second.depthSkip;
    for (int y = r.y1; y < r.y1 + first.rowCount; y++) {
        // Half a pixel is added to reach the centre: row 10 with a pixel unit of 2 gives 5.25.
        const float yy = (float(y) + 0.5f) / yu;
        for (int x = 0; x < width; x++) {
            T* p1 = c1 ? c1 + 4 * x : nullptr;
            if (p1)
                for (int k = 0; k < 4; k++) v[k] = float(p1[k]) * scale;
            if (z1) v[4] = z1[x];
            v[5] = (float(r.x1 + x) + 0.5f) / xu;
            v[6] = yy;
            if (c2)
                for (int k = 0; k < 4; k++) v[7 + k] = float(c2[4 * x + k]) * scale;
            if (z2) v[11] = z2[x];
            float out;
            // Every variable is loaded before the first channel is written.
            if (p1)
                for (int k = 3; k >= 0; k--)
                    if ((mask & (1 << k)) && w.eval(k, out)) p1[k] = ZuiChannel<T>::fromUnit(out);
            // When eval returns false nothing is stored, so the channel keeps the Foreground's
            // value; the colour loop does the same.
            if (z1 && (mask & ZuiIBuf::Depth) && w.eval(4, out)) z1[x] = out;
        }
        if (c1) c1 += c1Step;
        if (z1) z1 += z1Step;
        if (c2) c2 += c2Step;
        if (z2) z2 += z2Step;
    }
}

void ZuiLayerX::processShare(ZuiThread* self, void* arg) {
    const LayerXJob& job = *static_cast<const LayerXJob*>(arg);
    zuiExprShare(self, *job.buf, job.rect, job.bytes,
                 [&](const ZuiIBuf& first, const ZuiIRect& r, int index, int count, auto tag) {
                     ZuiIBuf second;
                     ZuiIRect r2 = job.rect;
                     // Split by the same rectangle, index and count as the job, because
                     // processRegion steps through both strips row by row together.
                     job.second->threadIBuf(second, r2, job.bytes, index, count,
                                            ZuiIBuf::SplitAuto);
                     job.node->processRegion<decltype(tag)>(first, second, r, job.mask, index,
                                                            job.xu, job.yu);
                 });
}

ZuiIBuf* ZuiLayerX::serve() {
    ZuiIPlug *l = m_lOut, *in = m_in, *in2 = m_in2;
    // Brings the analysis up to date before m_computed and the needs are read below.
    l->cacheId()->asVoid();
    const int asked = l->getMask(), want = asked & m_computed;
    ZuiIBuf* saved = l->getIBuf();
    if (checkInterrupt()) return nullptr;
    ZuiIBuf buf;
    int width = 0, bytes = 0;
    if (want && getOutBuffers(l, buf, width, bytes, 0) == 0 && (buf.colorPtr || buf.depthPtr)) {
        // Planes the request lacks but the expressions read.
        addMissingPlanes(buf, m_needs1, width, bytes, m_color, m_depth);
        // Kept in a member because the plug is handed its address, not a copy of the structure.
        m_request1 = buf;
        in->mask()->asVoid();
        in->iBuf()->set(static_cast<void*>(&m_request1));
        ZuiIBuf* got = in->getOBuf();
        if (!got) {
            setInterrupt();
            return nullptr;
        }
        // The Background's rows, at the same place, in the node's own planes.
        m_request2 = ZuiIBuf();
        m_request2.firstRow = got->firstRow;
        m_request2.rowCount = got->rowCount;
        // Sized by the rows asked of _in2, which the workers walk.
        const size_t rows2 = size_t(got->rowCount > 0 ? got->rowCount : 0);
        if (m_needs2 & ZuiIBuf::RGBA) {
            m_color2.allocate(size_t(width), rows2, 4, size_t(bytes));
            m_request2.colorPtr = m_color2.getData();
        }
        if (m_needs2 & ZuiIBuf::Depth) {
            m_depth2.allocate(size_t(width), rows2, 1, sizeof(float));
            m_request2.depthPtr = static_cast<float*>(m_depth2.getData());
        }
        // If no expression reads the Background, the request stays without planes, and
        // processRegion skips loading the second image's variables.
        ZuiIBuf* got2 = &m_request2;
        if (m_needs2) {
            in2->mask()->asVoid();
            in2->iBuf()->set(static_cast<void*>(&m_request2));
            got2 = in2->getOBuf();
            if (!got2) {
                setInterrupt();
                return nullptr;
            }
        }
        // Channels an input lacks take that input's own background values.
        const int have1 = in->getActive(), want1 = (asked | m_needs1) & ~m_constMask;
        if (want1 & ~have1) got->expand(width, bytes, in->getBPixel(), have1, want1);
        if (m_needs2) {
            const int have2 = in2->getActive();
            if (m_needs2 & ~have2) got2->expand(width, bytes, in2->getBPixel(), have2, m_needs2);
        }
        LayerXJob job;
        job.node = this;
        job.second = got2;
        const int count = fillJob(job, got, width, bytes, want);
        // The workers wrote into the planes of the request, so the caller's own buffer description
        // is what goes back.
        runWorkers(processShare, &job, count, job.mask, got, width, bytes, asked);
        return saved;
    }
    // Nothing computed: the Foreground's rows as they are.
    return passInput(saved);
}

int ZuiLayerX::eval(ZuiPlug* p) {
    if (p == m_in->mask()) {
        // Must come before the next line: computeInMask pulls the identity too, but by then its
        // arguments would already have been taken from the old m_needs1 and m_constMask.
        m_lOut->cacheId()->asVoid();
        p->set(computeInMask(m_in, (m_lOut->getMask() | m_needs1) & ~m_constMask));
    } else if (p == m_in2->mask()) {
        m_lOut->cacheId()->asVoid();
        p->set(computeInMask(m_in2, m_needs2));
    }
    return ZuiExprOp::eval(p);
}

// The constructor leaves the expressions empty, as ColorX's does.
ZUI_CREATOR_BODY(LayerX, Filled, ZUI_MONADIC_PLUGS, ZUI_LAYERX_PLUGS, ZUI_EXPR_CHANNELS_PLUGS) {
    return ZuiFx::create<ZuiLayerX>(
        ZUI_CREATOR_IMAGES(ZUI_MONADIC_PLUGS, ZUI_LAYERX_PLUGS, ZUI_EXPR_CHANNELS_PLUGS),
        ZUI_CREATOR_TEXTS(ZUI_MONADIC_PLUGS, ZUI_LAYERX_PLUGS, ZUI_EXPR_CHANNELS_PLUGS));
}
