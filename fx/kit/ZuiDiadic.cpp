// The two-input base: its plugs, conform nodes and wiring; the description of the output
// (effect, size, depth, domain, channels, time range, background pixel, channels asked of and
// created in each input); and the strip loop with its pass-through choices, scratch memory
// and the split of the arithmetic over the workers.
#include "ZuiDiadic.h"

#include "ZuiClassName.h"
#include "ZuiConform.h"
#include "ZuiGlobals.h"
#include "ZuiICache.h"

#include <algorithm>
#include <cstring>

// Does the work that operators combining two images have in common. The constructor wires each
// input through a conform node, eval answers the plugs that describe the output, and serve fills
// one strip. The effect steers most of these answers: it says whether one input stands for the
// output or both are combined. A derived class may set a plug before it calls eval here, and such
// a value is kept where the branch tests for it. serve hands the request to a single input when it
// can; otherwise it pulls both and runs composite, split over workers unless threading is off.
ZUI_DEFINE_CLASS_NAME(ZuiDiadic, "ZuiDiadic", ZuiCMonadic);

namespace {

const ZuiName cacheMe("cacheMe");

bool isConnected(ZuiIPlug* p) {
    return p->getLogicalInput() != nullptr;
}

// One pixel of five float channels as a one-pixel, one-row descriptor.
ZuiIBuf pixelBuf(ZuiBPixel& p) {
    ZuiIBuf b;
    // The descriptor borrows p's memory: the four colour channels are reached from a onwards, so
    // they must lie together in ZuiBPixel, and writing through the descriptor changes p.
    b.colorPtr = &p.a;
    b.depthPtr = &p.z;
    b.rowCount = 1;
    return b;
}

} // namespace

ZuiDiadic::ZuiDiadic() {
    m_in->setName(ZuiName("Foreground"));
    addPlugs();
    ZuiPlug::setFlag(ZuiPlug::DependenciesFirst, 1, 0,
                     {getIn1CreateChannels(), getIn2CreateChannels()});

    // Each input is cut or extended at the origin to the output's size, converted to its
    // depth and completed with the channels only the other input has.
    m_conform1 = new ZuiConform;
    m_conform1->setParent(this);
    m_conform2 = new ZuiConform;
    m_conform2->setParent(this);
    ZuiConform* conforms[2] = {m_conform1, m_conform2};
    ZuiIPlug* raw[2] = {m_in, getBackground()};
    ZuiPlug* create[2] = {getIn1CreateChannels(), getIn2CreateChannels()};
    ZuiIPlug* conformed[2] = {getIn1(), getIn2()};
    for (int i = 0; i < 2; i++) {
        ZuiConform* c = conforms[i];
        c->getIn()->connect(raw[i]);
        // These four plugs are worked out in eval from the raw inputs, not from In1 and In2, whose
        // own values depend on them through the conform nodes. Reading a conformed input there
        // would close a loop.
        c->getOutWidth()->connect(getOutWidth());
        c->getOutHeight()->connect(getOutHeight());
        c->getOutBytes()->connect(getOutBytes());
        c->getOutActive()->connect(create[i]);
        c->getSettings()->xPixelUnit()->set(1.0f);
        c->getSettings()->yPixelUnit()->set(1.0f);
        conformed[i]->connect(c->getOut());
    }

    // The cache keeps no second copy of an input passed through.
    m_cache->getRefCacheId()->disconnect();
    m_cache->getRefCacheId()->connect(getCacheRef());

    ZuiIPlug* out = m_cacheOut;
    lockPlugs({out->cacheId(), out->bPixel(), out->oBuf(), out->dod(), out->active(),
               out->timeRange(), getIn1()->mask(), getIn1()->iBuf()});
    out->connect(getIn1());
    // The output is connected to In1 alone, so In2 gets the output's region, time, enable state
    // and cache level through links of its own.
    getIn2()->roi()->connect(out->roi());
    getIn2()->time()->connect(out->time());
    getIn2()->enable()->connect(out->enable());
    getIn2()->cacheLevel()->connect(out->cacheLevel());

    ZuiIPlug* bg = getBackground();
    out->cacheId()->addDependencies(
        {m_in->cacheId(), bg->cacheId(), getClipModePlug(), getEffect()});
    // The effect depends on both inputs' identities, so a plug that lists the effect follows a
    // change of either image without naming the sizes or depths it reads.
    getEffect()->addDependencies({m_in->cacheId(), bg->cacheId()});
    getOutWidth()->addDependencies({getClipModePlug(), getEffect()});
    getOutHeight()->addDependencies({getClipModePlug(), getEffect()});
    getOutBytes()->addDependency(getEffect());
    getIn1()->mask()->addDependencies({getEffect(), out->mask()});
    getIn2()->mask()->addDependencies({getEffect(), out->mask()});
    out->bPixel()->addDependencies({getEffect(), out->cacheId()});
    out->dod()->addDependencies({getEffect(), getDodType(), getIn1()->dod(), getIn2()->dod()});
    out->active()->addDependencies(
        {getEffect(), out->cacheId(), getIn1()->active(), getIn2()->active()});
    getIn1CreateChannels()->addDependencies({getEffect(), m_in->active(), bg->active()});
    getIn2CreateChannels()->addDependencies({getEffect(), m_in->active(), bg->active()});
    out->timeRange()->addDependencies({getIn1()->timeRange(), getIn2()->timeRange()});
    out->oBuf()->addDependency(out->iBuf());
    getCacheRef()->addDependencies({out->cacheId(), getIn1()->cacheId(), getIn2()->cacheId()});

    // serve tests the bit of value 2 in this global to choose between strips and one whole frame.
    m_renderMode = ZuiGlobals::ref(ZuiName("script.renderMode"), ZuiPlug::IntType, 1);
}

ZuiDiadic::~ZuiDiadic() {}

int ZuiDiadic::getClipMode() {
    // With equal sizes clipMode changes nothing, so 0 is answered and identity texts do not differ
    // for the same picture.
    if (m_in->getWidth() == getBackground()->getWidth() &&
        m_in->getHeight() == getBackground()->getHeight())
        return 0;
    return getClipModePlug()->asInt();
}

bool ZuiDiadic::evalInputsReading(ZuiPlug* p, int reads) {
    if (p == getIn1()->mask() || p == getIn2()->mask()) {
        // If alpha alone is asked and reads is Depth, an input that has both is asked for both.
        // When eval is then called with the same plug, it still replaces this value wherever the
        // effect passes one input through.
        const int m = m_cacheOut->getMask();
        ZuiIPlug* k = p == getIn1()->mask() ? getIn1() : getIn2();
        p->set(m == 0 ? 0 : (m | reads) & k->getActive());
    } else if (p == getIn1CreateChannels() || p == getIn2CreateChannels()) {
        p->set(ZuiIBuf::maskToStr(m_in->getActive() | getBackground()->getActive() | reads));
    } else {
        return false;
    }
    return true;
}

int ZuiDiadic::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* fg = m_in;
    ZuiIPlug* bg = getBackground();
    // Must be read before any branch sets p, since it tells a derived class's value from one set
    // here.
    const bool present = p->isValid();
    auto effect = [this] { return getEffect()->asInt(); };

    if (p == getEffect()) {
        // Connections outrank a value set beforehand: without a Background the effect is 0, even
        // when the Foreground is missing too. Only with both connected does a derived class's
        // choice stand, and 2 is the fallback.
        p->set(!isConnected(bg) ? 0 : !isConnected(fg) ? 1 : present ? p->asInt() : 2);
    } else if (p == out->cacheId()) {
        const int e = effect();
        // Setting the effect to 0 here makes the size, depth, channels and masks answered later
        // agree with the identity. The conformed inputs' identities are used because serve
        // compares against them to find an input it can pass through.
        if (e == 0 || (e != 1 && !present)) {
            // A derived class that names no image of its own passes its Foreground through.
            if (e != 0) getEffect()->set(0);
            p->set(getIn1()->getCacheId());
        } else if (e == 1) {
            p->set(getIn2()->getCacheId());
        }
    } else if (p == getOutWidth() || p == getOutHeight()) {
        const bool w = p == getOutWidth();
        const int e = effect();
        auto size = [w](ZuiIPlug* i) { return w ? i->getWidth() : i->getHeight(); };
        // With a Foreground 640 wide and a Background 720 wide, effect 2 and clipMode 1 give 720,
        // unless a derived class has set the size.
        if (e == 0)
            p->set(size(fg));
        else if (e == 1)
            p->set(size(bg));
        else if (!present)
            p->set(size(getClipModePlug()->asInt() ? bg : fg));
    } else if (p == getOutBytes()) {
        // When combining, the deeper input wins: one byte and two bytes a channel give two, so
        // neither input is reduced.
        const int e = effect();
        if (e == 0)
            p->set(fg->getBytes());
        else if (e == 1)
            p->set(bg->getBytes());
        else if (!present)
            p->set(std::max(fg->getBytes(), bg->getBytes()));
    } else if (p == out->dod()) {
        const int e = effect();
        // The plug is given a pointer, so the result is kept in the member m_dod, which outlives
        // this call; a value set beforehand is copied there as well.
        if (e == 0 || e == 1) {
            m_dod = (e == 0 ? getIn1() : getIn2())->getDod();
        } else if (present) {
            m_dod = *static_cast<ZuiIRect*>(p->asPtr());
        } else {
            const ZuiIRect a = getIn1()->getDod(), b = getIn2()->getDod();
            switch (getDodType()->asInt()) {
            case 1:
                m_dod = a;
                break;
            case 2:
                m_dod = b;
                break;
            case 3:
                m_dod = a.intersect(b);
                break;
            case 5:
                m_dod = a.holdout(b);
                break;
            // Type 4, the plug's default, lands here along with any number not listed above.
            default:
                m_dod = a.unite(b);
                break;
            }
        }
        p->set(static_cast<void*>(&m_dod));
    } else if (p == out->active()) {
        const int e = effect();
        if (e == 0)
            p->set(fg->getActive());
        else if (e == 1)
            p->set(bg->getActive());
        else if (!present)
            p->set(getIn1()->getActive() | getIn2()->getActive());
    } else if (p == out->timeRange()) {
        // The effect is not consulted: the range spans both inputs even when only one is passed
        // through.
        if (present) {
            m_timeRange = *static_cast<ZuiTimeRange*>(p->asPtr());
        } else {
            m_timeRange = getIn1()->getTimeRange().unite(getIn2()->getTimeRange());
        }
        p->set(static_cast<void*>(&m_timeRange));
    } else if (p == out->bPixel()) {
        // A value set beforehand is not kept here; a derived class changes the background pixel by
        // overriding computeBackground.
        computeBackground();
        p->set(static_cast<void*>(&m_bg));
    } else if (p == getIn1()->mask() || p == getIn2()->mask()) {
        const bool first = p == getIn1()->mask();
        const int e = effect(), m = out->getMask();
        ZuiIPlug* k = first ? getIn1() : getIn2();
        const int passed = first ? 0 : 1;  // the effect that passes this input through
        const int skipped = first ? 1 : 0; // the effect that never reads it
        // With effect 0, In2 is asked for nothing and In1 for just the output's channels, even if
        // a derived class set a wider mask, since no arithmetic will read the extra ones. With
        // effect 1 the roles are swapped.
        if (e == skipped || m == 0)
            p->set(0);
        else if (present && e != passed)
            p->set(p->asInt() & k->getActive());
        else
            p->set(m & k->getActive());
    } else if (p == getIn1CreateChannels() || p == getIn2CreateChannels()) {
        // An empty text adds no channels to an input that is passed through. When combining, both
        // inputs are completed to the same union, so composite finds equal channel sets.
        if (effect() != 2)
            p->set(ZuiName(""));
        else if (!present)
            p->set(ZuiIBuf::maskToStr(fg->getActive() | bg->getActive()));
    } else if (p == getCacheRef()) {
        const ZuiName id = out->getCacheId();
        // A passed input's own identity tells the cache that the picture is already held under
        // that name; the fixed text stands for a picture of this node's own.
        p->set(id == getIn1()->getCacheId() || id == getIn2()->getCacheId() ? id : cacheMe);
    } else if (p == out->oBuf()) {
        // A derived class that has already set the answer bypasses serve entirely.
        if (!present) p->set(static_cast<void*>(serve()));
    }
    return ZuiCMonadic::eval(p);
}

// The derived arithmetic applied to the two background pixels, at float depth.
void ZuiDiadic::computeBackground() {
    const int e = getEffect()->asInt();
    if (e == 0 || e == 1) {
        m_bg = (e == 0 ? m_in : getBackground())->getBPixel();
        return;
    }
    // m_bg starts as the Foreground's pixel and is overwritten in place, as composite does with a
    // strip. The arithmetic runs on floats of 4 bytes, and only the result is brought to the
    // output's depth.
    m_bg = getIn1()->getBPixel();
    ZuiBPixel other = getIn2()->getBPixel();
    ZuiIBuf dst = pixelBuf(m_bg), src = pixelBuf(other);
    composite(dst, src, 1, 4, 31, 1);
    m_bg.quantize(m_cacheOut->getBytes());
}

// ---------------------------------------------------------------------------------------
// Strips

bool ZuiDiadic::pull(ZuiIPlug* k, ZuiIBuf& buf) {
    // The input receives the address of buf, so buf must stay alive until getOBuf returns. The
    // answer is only tested for null; callers go on with their own descriptor.
    k->iBuf()->set(static_cast<void*>(&buf));
    return k->getOBuf() != nullptr;
}

ZuiIBuf* ZuiDiadic::passInput(ZuiIPlug* k, ZuiIBuf* request) {
    return pull(k, *request) ? request : nullptr;
}

ZuiIBuf* ZuiDiadic::serve() {
    ZuiIPlug* out = m_cacheOut;
    // Asked first because working out the identity may set the effect to 0, which the input masks
    // read further down depend on.
    const ZuiName id = out->getCacheId();
    ZuiIBuf* request = static_cast<ZuiIBuf*>(out->iBuf()->asPtr());
    const int m = out->getMask();
    if (!request || checkInterrupt()) return nullptr;
    const bool wantColor = request->colorPtr && (m & ZuiIBuf::RGBA);
    const bool wantDepth = request->depthPtr && (m & ZuiIBuf::Depth);
    // Nothing to draw is a success: the request goes back untouched and neither input is pulled.
    if (!wantColor && !wantDepth) return request;

    // An identity equal to an input's means that input is the output. Where both inputs are
    // one image, the one the effect reads is passed: the other is asked for no channels.
    const bool bgFirst = getEffect()->asInt() == 1;
    for (ZuiIPlug* k : {bgFirst ? getIn2() : getIn1(), bgFirst ? getIn1() : getIn2()})
        if (id == k->getCacheId()) return passInput(k, request);
    const ZuiIRect roi = out->getRoi();
    const int width = roi.width(), rows = request->rowCount, y = request->firstRow;
    switch (getInABMode()->asInt()) {
    case 0:
        return passInput(getIn1(), request);
    case 1:
        return passInput(getIn2(), request);
    case 2: {
        // A strip of rows 0 to 50 misses a Foreground whose domain starts at row 100, so _outAMode
        // picks the input to pass: 0 the Foreground, 1 the Background. The Foreground's test comes
        // first and decides when both inputs miss the strip. At the default 2 a mode never passes
        // anything.
        const ZuiIRect strip(roi.x1, y, roi.x2, y + rows);
        const int aMode = getOutAMode()->asInt(), bMode = getOutBMode()->asInt();
        if (aMode != 2 && strip.intersect(getIn1()->getDod()).isEmpty())
            return passInput(aMode == 0 ? getIn1() : getIn2(), request);
        if (bMode != 2 && strip.intersect(getIn2()->getDod()).isEmpty())
            return passInput(bMode == 0 ? getIn1() : getIn2(), request);
        break;
    }
    default:
        break;
    }

    // Combining: the Foreground renders into the output's memory (dst), the Background into
    // scratch memory (src) of the planes that are needed.
    const int m1 = getIn1()->getMask(), m2 = getIn2()->getMask();
    const int bytes = out->getBytes(), inBytes = getIn2()->getBytes();
    ZuiIBuf dst = *request;
    // An operator may read the Foreground's depth although the caller gave no depth memory. The
    // plane lent here is scratch, and what composite writes into it is dropped.
    if ((m1 & ZuiIBuf::Depth) && !dst.depthPtr) {
        m_dstDepth.allocate(size_t(width), size_t(rows), 1, sizeof(float));
        dst.depthPtr = static_cast<float*>(m_dstDepth.getData());
        dst.depthSkip = 0;
    }
    // A plane that dst lacks is left out of src too, and one that neither the output nor In2 is
    // asked for costs no scratch memory.
    const bool colorNeeded = dst.colorPtr && ((m | m2) & ZuiIBuf::RGBA);
    const bool depthNeeded = dst.depthPtr && ((m | m2) & ZuiIBuf::Depth);
    const bool oneStrip = (m_renderMode->asInt() & 2) != 0;
    ZuiIBuf& src = m_src;
    // The descriptor is a member reused by every strip, so it is cleared to drop plane pointers
    // left from the last one.
    src = ZuiIBuf();
    src.firstRow = y;
    src.rowCount = rows;
    bool ok;
    if (!oneStrip) {
        if (colorNeeded) {
            m_srcColor.allocate(size_t(width), size_t(rows), 4, size_t(inBytes));
            src.colorPtr = m_srcColor.getData();
        }
        if (depthNeeded) {
            m_srcDepth.allocate(size_t(width), size_t(rows), 1, sizeof(float));
            src.depthPtr = static_cast<float*>(m_srcDepth.getData());
        }
        // The Background is pulled first, and if it fails the Foreground is not rendered at all.
        ok = pull(getIn2(), src) && pull(getIn1(), dst);
    } else {
        // The whole frame in one strip: the Background renders into the output's memory
        // first and is moved to scratch memory, so no second frame-sized plane is needed
        // while it renders.
        ZuiIBuf into = dst;
        // Planes that are not needed are hidden from the Background, so it does not render them.
        if (!colorNeeded) into.colorPtr = nullptr;
        if (!depthNeeded) into.depthPtr = nullptr;
        ok = pull(getIn2(), into);
        if (ok) {
            const ZuiStrip from = ZuiStrip::ofRequest(into, 0, width, inBytes);
            if (into.colorPtr) {
                // The output's rows may have gaps between them while scratch rows are packed,
                // hence the copy row by row. At 2 bytes a channel, 100 columns take 800 bytes.
                const size_t row = size_t(width) * 4 * zuiChannelSize(inBytes);
                m_srcColor.allocate(row * size_t(rows));
                for (int r = 0; r < rows; r++)
                    memcpy(static_cast<char*>(m_srcColor.getData()) + row * r, from.colorRow(y + r),
                           row);
                src.colorPtr = m_srcColor.getData();
            }
            if (into.depthPtr) {
                const size_t row = size_t(width) * sizeof(float);
                m_srcDepth.allocate(row * size_t(rows));
                for (int r = 0; r < rows; r++)
                    memcpy(static_cast<char*>(m_srcDepth.getData()) + row * r, from.depthRow(y + r),
                           row);
                src.depthPtr = static_cast<float*>(m_srcDepth.getData());
            }
            // Only now may the Foreground be rendered, because it overwrites the memory the
            // Background has just been saved from.
            ok = pull(getIn1(), dst);
        }
        // In one-strip mode a failed input also raises the interrupt; with strips the null answer
        // alone reports it.
        if (!ok) setInterrupt();
    }

    if (ok) {
        if (!m_threading) {
            composite(dst, src, width, bytes, m, 0);
        } else {
            // The job points at locals of this call and at the scratch planes, so every share must
            // be finished before the code below goes on.
            struct Job {
                ZuiDiadic* self;
                const ZuiIBuf* dst;
                const ZuiIBuf* src;
                int width, rows, bytes, mask, mode;
            } job{this, &dst, &src, width, rows, bytes, m, 0};
            // Shares of whole rows, or of columns when there are fewer rows than workers
            // (unless the derived class keeps whole rows).
            const unsigned workers = zuiStripWorkers(dst, width, rows, bytes, m_split, compositeCost(bytes));
            // With 4 workers, a strip of 16 rows is shared by rows and one of 2 rows by columns.
            const int mode = m_split != ZuiIBuf::SplitAuto ? m_split
                             : rows >= int(workers)        ? ZuiIBuf::SplitRows
                                                           : ZuiIBuf::SplitColumns;
            job.mode = mode;
            ZuiThread::m_forkShares(
                [](ZuiThread* t, void* arg) {
                    const Job* j = static_cast<const Job*>(arg);
                    ZuiIBuf d, s;
                    ZuiIRect rd(0, 0, j->width, j->rows), rs = rd;
                    // Both descriptors are cut with the same index, count and mode, so each worker
                    // gets matching rows and columns of the two images. A share left without rows
                    // or columns is skipped, and composite is not called for it.
                    j->dst->threadIBuf(d, rd, j->bytes, int(t->index), int(t->count), j->mode);
                    j->src->threadIBuf(s, rs, j->bytes, int(t->index), int(t->count), j->mode);
                    if (d.rowCount > 0 && rd.x2 > rd.x1)
                        j->self->composite(d, s, rd.x2 - rd.x1, j->bytes, j->mask, 0);
                },
                &job,
                ZuiThread::m_sharesFor(
                    workers, unsigned(std::max(mode == ZuiIBuf::SplitRows ? rows : width, 1))),
                workers);
        }
    }
    // Scratch planes are as large as the frame here and are released at once; with strips they are
    // kept for the next one.
    if (oneStrip) {
        m_srcColor.deallocate();
        m_srcDepth.deallocate();
        m_dstDepth.deallocate();
    }
    return ok ? request : nullptr;
}
