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

// Answers every derived plug on demand in eval, with the effect as the switch: 0 passes the
// Foreground, 1 the Background, and otherwise the two are combined. Size, depth and created
// channels are worked out from the raw inputs and fed to the conform nodes, whose outputs come
// back as m_in1 and m_in2. A strip request reaches serve, which either forwards it to one
// conformed input or pulls both and runs composite over them. The scratch buffers and the m_src
// descriptor are members reused from strip to strip, so one node serves one strip at a time.
ZUI_DEFINE_CLASS_NAME(ZuiDiadic, "ZuiDiadic", ZuiCMonadic);

namespace {

// Stands in the cache reference when the output's identity is neither input's, which marks a
// result of this node's own.
const ZuiName cacheMe("cacheMe");

bool isConnected(ZuiIPlug* p) {
    return p->getLogicalInput() != nullptr;
}

// One pixel of five float channels as a one-pixel, one-row descriptor.
ZuiIBuf pixelBuf(ZuiBPixel& p) {
    // The descriptor points into p and owns nothing, so p must outlive it. Writing through it
    // changes p, which is how computeBackground receives its result.
    ZuiIBuf b;
    b.colorPtr = &p.a;
    b.depthPtr = &p.z;
    b.rowCount = 1;
    return b;
}

} // namespace

ZuiDiadic::ZuiDiadic() {
    m_in->setName(ZuiName("Foreground"));
    m_background = new ZuiIPlug(ZuiName("Background"), ZuiPlug::Input);
    addPlug(m_background);
    m_clipMode = addPlug(ZuiName("clipMode"), ZuiPlug::IntType, ZuiPlug::Input);
    m_clipMode->set(0);
    m_in1Create = addPlug(ZuiName("_In1CreateChannels"), ZuiPlug::StringType, ZuiPlug::Output, 1);
    m_in2Create = addPlug(ZuiName("_In2CreateChannels"), ZuiPlug::StringType, ZuiPlug::Output, 1);
    ZuiPlug::setFlag(ZuiPlug::DependenciesFirst, 1, 0, {m_in1Create, m_in2Create});
    m_outAMode = addPlug(ZuiName("_outAMode"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    // Mode 2 in these three plugs means no fixed choice: serve then combines unless some other
    // test lets an input through.
    m_outAMode->set(2);
    m_outBMode = addPlug(ZuiName("_outBMode"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_outBMode->set(2);
    m_inABMode = addPlug(ZuiName("_inABMode"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_inABMode->set(2);
    m_in1 = new ZuiIPlug(ZuiName("_In1"), ZuiPlug::Input);
    addPlug(m_in1, 1);
    m_in2 = new ZuiIPlug(ZuiName("_In2"), ZuiPlug::Input);
    addPlug(m_in2, 1);
    m_effect = addPlug(ZuiName("_effect"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_outWidth = addPlug(ZuiName("_outWidth"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_outHeight = addPlug(ZuiName("_outHeight"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_outBytes = addPlug(ZuiName("_outBytes"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_dodType = addPlug(ZuiName("_dodType"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    // Type 4 falls to the default branch of the domain rule, the union of both domains.
    m_dodType->set(4);
    m_cacheRef = addPlug(ZuiName("_cache_Ref"), ZuiPlug::StringType, ZuiPlug::Output, 1);

    // Each input is cut or extended at the origin to the output's size, converted to its
    // depth and completed with the channels only the other input has.
    m_conform1 = new ZuiConform;
    m_conform1->setParent(this);
    m_conform2 = new ZuiConform;
    m_conform2->setParent(this);
    ZuiConform* conforms[2] = {m_conform1, m_conform2};
    ZuiIPlug* raw[2] = {m_in, m_background};
    ZuiPlug* create[2] = {m_in1Create, m_in2Create};
    ZuiIPlug* conformed[2] = {m_in1, m_in2};
    for (int i = 0; i < 2; i++) {
        ZuiConform* c = conforms[i];
        // Both conform nodes read the same size and depth plugs, which is what lets composite walk
        // the two images in step. Only the text of channels to create has a plug for each.
        c->getIn()->connect(raw[i]);
        c->getOutWidth()->connect(m_outWidth);
        c->getOutHeight()->connect(m_outHeight);
        c->getOutBytes()->connect(m_outBytes);
        c->getOutActive()->connect(create[i]);
        c->getSettings()->xPixelUnit()->set(1.0f);
        c->getSettings()->yPixelUnit()->set(1.0f);
        conformed[i]->connect(c->getOut());
    }

    // The cache keeps no second copy of an input passed through.
    m_cache->getRefCacheId()->disconnect();
    m_cache->getRefCacheId()->connect(m_cacheRef);

    ZuiIPlug* out = m_cacheOut;
    lockPlugs({out->cacheId(), out->bPixel(), out->oBuf(), out->dod(), out->active(),
               out->timeRange(), m_in1->mask(), m_in1->iBuf()});
    out->connect(m_in1);
    // The Foreground side follows the output through the connection above; the Background has no
    // such link, so its request plugs are tied one by one. Its mask is left out because eval works
    // that out for each input.
    m_in2->roi()->connect(out->roi());
    m_in2->time()->connect(out->time());
    m_in2->enable()->connect(out->enable());
    m_in2->cacheLevel()->connect(out->cacheLevel());

    ZuiIPlug* bg = m_background;
    // These lists mirror what eval reads for each plug. A derived class that brings in another
    // parameter has to add it here too, as ZuiIAddSub does with its percent.
    out->cacheId()->addDependencies({m_in->cacheId(), bg->cacheId(), m_clipMode, m_effect});
    m_effect->addDependencies({m_in->cacheId(), bg->cacheId()});
    m_outWidth->addDependencies({m_clipMode, m_effect});
    m_outHeight->addDependencies({m_clipMode, m_effect});
    m_outBytes->addDependency(m_effect);
    m_in1->mask()->addDependencies({m_effect, out->mask()});
    m_in2->mask()->addDependencies({m_effect, out->mask()});
    out->bPixel()->addDependencies({m_effect, out->cacheId()});
    out->dod()->addDependencies({m_effect, m_dodType, m_in1->dod(), m_in2->dod()});
    out->active()->addDependencies({m_effect, out->cacheId(), m_in1->active(), m_in2->active()});
    m_in1Create->addDependencies({m_effect, m_in->active(), bg->active()});
    m_in2Create->addDependencies({m_effect, m_in->active(), bg->active()});
    out->timeRange()->addDependencies({m_in1->timeRange(), m_in2->timeRange()});
    out->oBuf()->addDependency(out->iBuf());
    m_cacheRef->addDependencies({out->cacheId(), m_in1->cacheId(), m_in2->cacheId()});

    m_renderMode = ZuiGlobals::ref(ZuiName("script.renderMode"), ZuiPlug::IntType, 1);
}

ZuiDiadic::~ZuiDiadic() {}

// With equal sizes the clip choice cannot change the output size, so it is reported as 0. Two 1920
// by 1080 inputs with clipMode 1 therefore give the same identity text as with clipMode 0.
int ZuiDiadic::getClipMode() {
    if (m_in->getWidth() == m_background->getWidth() &&
        m_in->getHeight() == m_background->getHeight())
        return 0;
    return m_clipMode->asInt();
}

int ZuiDiadic::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* fg = m_in;
    ZuiIPlug* bg = m_background;
    // Read before any branch sets p, so it tells whether a derived class supplied the value.
    const bool present = p->isValid();
    auto effect = [this] { return m_effect->asInt(); };

    if (p == m_effect) {
        // Connections outrank a derived class's choice: with no Background the effect is 0 even if
        // the Foreground is missing as well, and with only the Foreground missing it is 1. A
        // preset value counts only when both are connected; without one the effect is 2.
        p->set(!isConnected(bg) ? 0 : !isConnected(fg) ? 1 : present ? p->asInt() : 2);
    } else if (p == out->cacheId()) {
        // When combining, a preset identity is left as it stands. Without one the effect itself is
        // changed to 0, so that the plugs reading it later agree with the identity given here.
        const int e = effect();
        if (e == 0 || (e != 1 && !present)) {
            // A derived class that names no image of its own passes its Foreground through.
            if (e != 0) m_effect->set(0);
            p->set(m_in1->getCacheId());
        } else if (e == 1) {
            p->set(m_in2->getCacheId());
        }
    } else if (p == m_outWidth || p == m_outHeight) {
        // The raw inputs are measured, not m_in1 and m_in2, because the conformed sizes come from
        // these very plugs and asking for them would go round in a circle. A Foreground 1920 wide
        // over a Background 1280 wide gives 1280 with clipMode 1 and 1920 with 0.
        const bool w = p == m_outWidth;
        const int e = effect();
        auto size = [w](ZuiIPlug* i) { return w ? i->getWidth() : i->getHeight(); };
        if (e == 0)
            p->set(size(fg));
        else if (e == 1)
            p->set(size(bg));
        else if (!present)
            p->set(size(m_clipMode->asInt() ? bg : fg));
    } else if (p == m_outBytes) {
        // Combining takes the deeper input, so 1 byte with 4 bytes gives 4 and neither side loses
        // precision on conversion.
        const int e = effect();
        if (e == 0)
            p->set(fg->getBytes());
        else if (e == 1)
            p->set(bg->getBytes());
        else if (!present)
            p->set(std::max(fg->getBytes(), bg->getBytes()));
    } else if (p == out->dod()) {
        const int e = effect();
        if (e == 0 || e == 1) {
            m_dod = (e == 0 ? m_in1 : m_in2)->getDod();
        } else if (present) {
            m_dod = *static_cast<ZuiIRect*>(p->asPtr());
        } else {
            // Either input may contribute pixels where the other has none, hence the union unless
            // the operator names a tighter rule.
            const ZuiIRect a = m_in1->getDod(), b = m_in2->getDod();
            switch (m_dodType->asInt()) {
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
            default:
                m_dod = a.unite(b);
                break;
            }
        }
        // The plug carries only an address, so the rectangle is kept in a member that outlives
        // this call; the time range and background pixel are handed out likewise.
        p->set(static_cast<void*>(&m_dod));
    } else if (p == out->active()) {
        const int e = effect();
        if (e == 0)
            p->set(fg->getActive());
        else if (e == 1)
            p->set(bg->getActive());
        else if (!present)
            p->set(m_in1->getActive() | m_in2->getActive());
    } else if (p == out->timeRange()) {
        if (present) {
            m_timeRange = *static_cast<ZuiTimeRange*>(p->asPtr());
        } else {
            // The effect plays no part here: the range spans both inputs even when one is passed
            // through.
            m_timeRange = m_in1->getTimeRange().unite(m_in2->getTimeRange());
        }
        p->set(static_cast<void*>(&m_timeRange));
    } else if (p == out->bPixel()) {
        // Worked out afresh on each evaluation; a value already present is not kept.
        computeBackground();
        p->set(static_cast<void*>(&m_bg));
    } else if (p == m_in1->mask() || p == m_in2->mask()) {
        // An input is asked for nothing when the other passes through or when no channel is
        // wanted. When it passes through itself it gets the output's mask and any preset is
        // ignored; when combining, a preset replaces that mask. Either way channels it lacks are
        // dropped: RGBA asked of an RGB input becomes RGB.
        const bool first = p == m_in1->mask();
        const int e = effect(), m = out->getMask();
        ZuiIPlug* k = first ? m_in1 : m_in2;
        const int passed = first ? 0 : 1;  // the effect that passes this input through
        const int skipped = first ? 1 : 0; // the effect that never reads it
        if (e == skipped || m == 0)
            p->set(0);
        else if (present && e != passed)
            p->set(p->asInt() & k->getActive());
        else
            p->set(m & k->getActive());
    } else if (p == m_in1Create || p == m_in2Create) {
        // Both inputs get the same union, so an RGB Foreground and an alpha-only Background are
        // each completed to RGBA. It is taken from the raw inputs, since the conformed channels
        // depend on this text.
        if (effect() != 2)
            p->set(ZuiName(""));
        else if (!present)
            p->set(ZuiIBuf::maskToStr(fg->getActive() | bg->getActive()));
    } else if (p == m_cacheRef) {
        const ZuiName id = out->getCacheId();
        p->set(id == m_in1->getCacheId() || id == m_in2->getCacheId() ? id : cacheMe);
    } else if (p == out->oBuf()) {
        if (!present) p->set(static_cast<void*>(serve()));
    }
    return ZuiCMonadic::eval(p);
}

// The derived arithmetic applied to the two background pixels, at float depth.
void ZuiDiadic::computeBackground() {
    // A passed input lends its raw pixel unchanged.
    const int e = m_effect->asInt();
    if (e == 0 || e == 1) {
        m_bg = (e == 0 ? m_in : m_background)->getBPixel();
        return;
    }
    // Starts as a copy of the Foreground's pixel because composite overwrites its destination. The
    // sum runs in float over all five channels and is quantized only at the end, so the result
    // matches a value the output depth can hold.
    m_bg = m_in1->getBPixel();
    ZuiBPixel other = m_in2->getBPixel();
    ZuiIBuf dst = pixelBuf(m_bg), src = pixelBuf(other);
    composite(dst, src, 1, 4, 31, 1);
    m_bg.quantize(m_cacheOut->getBytes());
}

// ---------------------------------------------------------------------------------------
// Strips

bool ZuiDiadic::pull(ZuiIPlug* k, ZuiIBuf& buf) {
    // The buffer must be set before the output is asked for, since that request is what makes the
    // input render into it.
    k->iBuf()->set(static_cast<void*>(&buf));
    return k->getOBuf() != nullptr;
}

ZuiIBuf* ZuiDiadic::passInput(ZuiIPlug* k, ZuiIBuf* request) {
    return pull(k, *request) ? request : nullptr;
}

// Answers the request itself on success and null on interruption, a missing request or a failed
// input. The tests run from cheapest to dearest, so both inputs are rendered only when no single
// one can stand for the strip.
ZuiIBuf* ZuiDiadic::serve() {
    ZuiIPlug* out = m_cacheOut;
    const ZuiName id = out->getCacheId();
    ZuiIBuf* request = static_cast<ZuiIBuf*>(out->iBuf()->asPtr());
    const int m = out->getMask();
    if (!request || checkInterrupt()) return nullptr;
    // A plane counts only if the caller gave memory for it and also asked for one of its channels.
    // With neither wanted, the request is already fulfilled.
    const bool wantColor = request->colorPtr && (m & ZuiIBuf::RGBA);
    const bool wantDepth = request->depthPtr && (m & ZuiIBuf::Depth);
    if (!wantColor && !wantDepth) return request;

    // An identity equal to an input's means that input is the output.
    if (id == m_in1->getCacheId()) return passInput(m_in1, request);
    if (id == m_in2->getCacheId()) return passInput(m_in2, request);
    const ZuiIRect roi = out->getRoi();
    const int width = roi.width(), rows = request->rowCount, y = request->firstRow;
    switch (m_inABMode->asInt()) {
    case 0:
        return passInput(m_in1, request);
    case 1:
        return passInput(m_in2, request);
    case 2: {
        // Decides strip by strip. With m_outAMode 1, a strip of rows 100 to 115 and a Foreground
        // domain ending at row 50 do not meet, so the Background is passed through and no
        // arithmetic runs.
        const ZuiIRect strip(roi.x1, y, roi.x2, y + rows);
        const int aMode = m_outAMode->asInt(), bMode = m_outBMode->asInt();
        if (aMode != 2 && strip.intersect(m_in1->getDod()).isEmpty())
            return passInput(aMode == 0 ? m_in1 : m_in2, request);
        if (bMode != 2 && strip.intersect(m_in2->getDod()).isEmpty())
            return passInput(bMode == 0 ? m_in1 : m_in2, request);
        break;
    }
    default:
        break;
    }

    // Combining: the Foreground renders into the output's memory (dst), the Background into
    // scratch memory (src) of the planes that are needed.
    const int m1 = m_in1->getMask(), m2 = m_in2->getMask();
    const int bytes = out->getBytes(), inBytes = m_in2->getBytes();
    // A copy of the descriptor over the same memory: planes can be added to it without changing
    // what the caller gets back.
    ZuiIBuf dst = *request;
    // The operator may need the Foreground's depth though the caller gave no depth plane; it then
    // goes to scratch memory.
    if ((m1 & ZuiIBuf::Depth) && !dst.depthPtr) {
        m_dstDepth.allocate(size_t(width), size_t(rows), 1, sizeof(float));
        dst.depthPtr = static_cast<float*>(m_dstDepth.getData());
        dst.depthSkip = 0;
    }
    // The output's mask counts as well as the Background's, so src has a plane for a wanted
    // channel even if the Background was asked for none.
    const bool colorNeeded = dst.colorPtr && ((m | m2) & ZuiIBuf::RGBA);
    const bool depthNeeded = dst.depthPtr && ((m | m2) & ZuiIBuf::Depth);
    const bool oneStrip = (m_renderMode->asInt() & 2) != 0;
    ZuiIBuf& src = m_src;
    // Clears the pointers left by the previous strip, which may refer to memory since reallocated
    // or released.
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
        ok = pull(m_in2, src) && pull(m_in1, dst);
    } else {
        // The whole frame in one strip: the Background renders into the output's memory
        // first and is moved to scratch memory, so no second frame-sized plane is needed
        // while it renders.
        ZuiIBuf into = dst;
        // Planes not needed are withheld, so the Background neither renders into them nor has them
        // copied below.
        if (!colorNeeded) into.colorPtr = nullptr;
        if (!depthNeeded) into.depthPtr = nullptr;
        ok = pull(m_in2, into);
        if (ok) {
            const ZuiStrip from = ZuiStrip::ofRequest(into, 0, width, inBytes);
            if (into.colorPtr) {
                // Rows are packed without gaps in scratch memory, whatever spacing the request
                // uses, hence the copy row by row. A float row of 1920 pixels takes 1920 * 4 * 4 =
                // 30720 bytes.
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
            // Must follow the copies, as the Foreground now renders over the memory the Background
            // was in.
            ok = pull(m_in1, dst);
        }
        if (!ok) setInterrupt();
    }

    if (ok) {
        if (!m_threading) {
            composite(dst, src, width, bytes, m, 0);
        } else {
            struct Job {
                ZuiDiadic* self;
                const ZuiIBuf* dst;
                const ZuiIBuf* src;
                int width, rows, bytes, mask, mode;
            } job{this, &dst, &src, width, rows, bytes, m, 0};
            // Shares of whole rows, or of columns when there are fewer rows than workers.
            const unsigned workers =
                zuiStripWorkers(dst, width, rows, bytes, ZuiIBuf::SplitAuto, 2);
            // With 8 workers, 16 rows are shared out as rows, while 4 rows would leave workers
            // idle and are split into columns.
            const int mode = rows >= int(workers) ? ZuiIBuf::SplitRows : ZuiIBuf::SplitColumns;
            job.mode = mode;
            ZuiThread::m_forkShares(
                [](ZuiThread* t, void* arg) {
                    const Job* j = static_cast<const Job*>(arg);
                    ZuiIBuf d, s;
                    // Both descriptors are cut from equal rectangles with the same index, count
                    // and mode, so a worker's d and s cover the same pixels. An empty share is
                    // skipped.
                    ZuiIRect rd(0, 0, j->width, j->rows), rs = rd;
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
    // Buffers here are as large as the frame, so they are released at once, also after a failure;
    // in strip mode they stay for the next strip.
    if (oneStrip) {
        m_srcColor.deallocate();
        m_srcDepth.deallocate();
        m_dstDepth.deallocate();
    }
    return ok ? request : nullptr;
}
