// The three-input base: the third input, its conform node and wiring, its fetch for every
// strip, the output's depth over three inputs, and the split of the three-input arithmetic
// over the workers.
#include "ZuiTriadic.h"

#include "ZuiClassName.h"
#include "ZuiConform.h"

#include <algorithm>

ZUI_DEFINE_CLASS_NAME(ZuiTriadic, "ZuiTriadic", ZuiDiadic);

ZuiTriadic::ZuiTriadic() {
    const ZuiPlugSpec* rows = ZUI_PLUG_ROWS(ZUI_TRIADIC_IMAGE_PLUGS);
    m_in3 = new ZuiIPlug(ZuiName(rows[0].name), ZuiPlug::Input);
    addPlugAfter(m_in3, getBackground());
    addPlugs();
    ZuiPlug::setFlag(ZuiPlug::DependenciesFirst, 1, 0, {getIn3CreateChannels()});

    // The conform node gives the third image the output's width, height and depth and the channels
    // of In3CreateChannels, so that composite3 can walk all three strips with one width and one
    // depth.
    m_conform3 = new ZuiConform;
    m_conform3->setParent(this);
    m_conform3->getIn()->connect(m_in3);
    m_conform3->getOutWidth()->connect(getOutWidth());
    m_conform3->getOutHeight()->connect(getOutHeight());
    m_conform3->getOutBytes()->connect(getOutBytes());
    m_conform3->getOutActive()->connect(getIn3CreateChannels());
    m_conform3->getSettings()->xPixelUnit()->set(1.0f);
    m_conform3->getSettings()->yPixelUnit()->set(1.0f);
    ZuiIPlug* third = getIn3Conformed();
    third->connect(m_conform3->getOut());

    ZuiIPlug* out = m_cacheOut;
    // The conformed plug is asked for the same region, time, enable state and cache level as the
    // output. Its mask is worked out in eval, and its buffer is set by fetchThird for each strip.
    third->roi()->connect(out->roi());
    third->time()->connect(out->time());
    third->enable()->connect(out->enable());
    third->cacheLevel()->connect(out->cacheLevel());
    lockPlugs({third->iBuf()});

    getOutBytes()->addDependency(m_in3->bytes());
    out->cacheId()->addDependency(m_in3->cacheId());
    // The base splits nothing: composite forks the three strips together.
    setDiadicThreading(false);
}

ZuiTriadic::~ZuiTriadic() {}

// Adds the third input's share to a plug's value and then hands every plug on to the two-input
// base. A plug already valid on entry was set by a derived class, and that value is kept.
int ZuiTriadic::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* third = getIn3Conformed();
    const bool present = p->isValid();
    if (p == out->oBuf()) {
        // The third strip must be in m_third before the base goes on, because composite reads it
        // from there. A failed fetch raises the interrupt.
        if (!present && !fetchThird()) setInterrupt();
    } else if (p == out->cacheId()) {
        m_in3->cacheId()->asVoid();
    } else if (p == getOutBytes()) {
        // The third input's depth counts only at effect 2: inputs of 1, 2 and 4 bytes then give 4.
        // At other effects the choice is left to the base.
        const int e = getEffect()->asInt();
        if (e == 2 && !present)
            p->set(std::max({m_in->getBytes(), getBackground()->getBytes(), m_in3->getBytes()}));
    } else if (present) {
        // A value a derived class set stands.
    } else if (p == third->mask()) {
        // Only channels that the third image has and the output is asked for: with alpha alone (1)
        // and a request for RGBA (15), the mask is 1.
        p->set(third->getActive() & out->getMask());
    } else if (p == getIn3CreateChannels()) {
        // By default the third image keeps its own channels; a derived class can set others before
        // calling down.
        p->set(ZuiIBuf::maskToStr(m_in3->getActive()));
    }
    return ZuiDiadic::eval(p);
}

bool ZuiTriadic::fetchThird() {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* third = getIn3Conformed();
    const ZuiIBuf* request = static_cast<const ZuiIBuf*>(out->iBuf()->asPtr());
    const int m = out->getMask(), width = out->getRoi().width();
    // Having nothing to fetch counts as success, so eval raises no interrupt for an empty request.
    if (!request || width == 0) return true;
    const bool color = request->colorPtr && (m & ZuiIBuf::RGBA);
    const bool depth = request->depthPtr && (m & ZuiIBuf::Depth);
    if (!color && !depth) return true;
    const size_t rows = size_t(std::max(request->rowCount, 0));
    // Clearing the descriptor drops the plane pointers of the previous strip, so a plane absent
    // from this request stays null.
    m_third = ZuiIBuf();
    m_third.firstRow = request->firstRow;
    m_third.rowCount = request->rowCount;
    if (request->colorPtr) {
        m_thirdColor.allocate(size_t(width), rows, 4, size_t(zuiChannelSize(third->getBytes())));
        m_third.colorPtr = m_thirdColor.getData();
    }
    if (request->depthPtr) {
        m_thirdDepth.allocate(size_t(width), rows, 1, sizeof(float));
        m_third.depthPtr = static_cast<float*>(m_thirdDepth.getData());
    }
    // The plug holds only a pointer, so the descriptor is a member: it has to outlive this call
    // for composite to read it. It must be set before getOBuf pulls the strip.
    third->iBuf()->set(static_cast<void*>(&m_third));
    return third->getOBuf() != nullptr;
}

void ZuiTriadic::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                           int bgPixel) {
    if (width <= 0 || dst.rowCount <= 0) return;
    if ((!dst.colorPtr && !dst.depthPtr) || (!src.colorPtr && !src.depthPtr)) return;
    if (bgPixel) {
        // The background pixel goes through the same arithmetic as a one-row strip of floats,
        // hence the depth of 4, with the third input's background value as the key. It is done
        // here directly, without the workers.
        ZuiBPixel k = getIn3Conformed()->getBPixel();
        ZuiIBuf key;
        key.colorPtr = &k.a;
        key.depthPtr = &k.z;
        key.rowCount = 1;
        composite3(dst, src, key, width, 4, mask, 1);
        return;
    }
    const int rows = dst.rowCount;
    struct Job {
        ZuiTriadic* self;
        const ZuiIBuf *dst, *src, *third;
        int width, rows, bytes, mask, mode;
    } job{this, &dst, &src, &m_third, width, rows, m_cacheOut->getBytes(), mask, 0};
    // Shares of whole rows, or of columns when there are fewer rows than workers.
    const unsigned workers = zuiStripWorkers(dst, width, rows, bytes, ZuiIBuf::SplitAuto, 3);
    // With 16 rows and 8 workers the rows are shared out; with 3 rows and 8 workers the columns
    // are. Equal counts go by rows.
    job.mode = rows >= int(workers) ? ZuiIBuf::SplitRows : ZuiIBuf::SplitColumns;
    ZuiThread::m_forkShares(
        [](ZuiThread* t, void* arg) {
            // All three strips are cut with the same index, count and mode, so their pieces cover
            // the same pixels and the destination's width serves for all. A share left without
            // rows or columns does nothing.
            const Job* j = static_cast<const Job*>(arg);
            ZuiIBuf d, s, k;
            ZuiIRect rd(0, 0, j->width, j->rows), rs = rd, rk = rd;
            const int i = int(t->index), n = int(t->count);
            j->dst->threadIBuf(d, rd, j->bytes, i, n, j->mode);
            j->src->threadIBuf(s, rs, j->bytes, i, n, j->mode);
            j->third->threadIBuf(k, rk, j->bytes, i, n, j->mode);
            if (d.rowCount > 0 && rd.x2 > rd.x1)
                j->self->composite3(d, s, k, rd.x2 - rd.x1, j->bytes, j->mask, 0);
        },
        &job,
        ZuiThread::m_sharesFor(
            workers, unsigned(std::max(job.mode == ZuiIBuf::SplitRows ? rows : width, 1))),
        workers);
}
