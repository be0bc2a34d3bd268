// The expression operators' base (ZuiExprOp.h): the chain inside, the analysis's masks, the
// workers and the rows passed on.
#include "ZuiExprOp.h"

#include "ZuiExprLookup.h"
#include "ZuiPixels.h"

// Answers the plugs of an expression stage as they are pulled. Reading the stage's cacheId runs
// the operator's analyse(), and sortChannels() leaves in the members the masks that the active
// channels, the constant fill and the lookup work from, so that identity has to be current before
// they are used. For a request, fillJob() readies the worker sets and the shared job, runWorkers()
// runs the shares and then writes the constants, and passInput() hands on rows that need no
// computing.
ZuiExprOp::ZuiExprOp(std::initializer_list<const char*> varNames)
    : m_varNames(varNames), m_workers(varNames, 5) {
    m_lookup = new ZuiExprLookup;
    m_lookup->setParent(this);
}

ZuiExprOp::~ZuiExprOp() {
    m_workers.clear();
}

void ZuiExprOp::addStage() {
    m_lOut = new ZuiIPlug(ZuiName("_lOut"), ZuiPlug::Output);
    addPlug(m_lOut, 1);
}

void ZuiExprOp::addVariables() {
    for (const char* name : m_varNames) {
        ZuiPlug* v = addPlug(ZuiName(name), ZuiPlug::FloatType, ZuiPlug::Input, 1);
        v->set(0.0f);
        m_var.push_back(v);
    }
    // Passed on only after the loop, because push_back can move the array that data() points to.
    m_channels.setVars(m_var.data(), m_varNames.data(), int(m_var.size()));
    m_channels.addPlugs(this);
}

void ZuiExprOp::wireStage() {
    ZuiIPlug *in = m_in, *co = m_cacheOut, *l = m_lOut;
    // These two get their own dependencies below and their values from eval, not from the lookup
    // that co connects to.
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
}

int ZuiExprOp::getComputedMask() {
    // Pulled for its side effect: a stale identity runs analyse(), which refreshes the mask
    // returned next.
    m_lOut->cacheId()->asVoid();
    return m_computed;
}
int ZuiExprOp::getConstMask() {
    m_lOut->cacheId()->asVoid();
    return m_constMask;
}
int ZuiExprOp::getLookupMask() {
    m_lOut->cacheId()->asVoid();
    return m_lookupMask;
}

ZuiExprChannels::Analysis ZuiExprOp::sortChannels() {
    ZuiExprChannels::Analysis a;
    m_channels.analyse(a);
    m_computed = a.perPixel | a.constant;
    m_constMask = a.constant;
    m_lookupMask = a.lookup;
    m_posDependent = a.posDependent;
    // The worker sets are made again, with fresh compiles, before the next fork.
    if (a.readsPlugs) m_workers.clear();
    m_channels.setLookups(m_lookup, m_lookupMask);
    return a;
}

int ZuiExprOp::activeOf(int inputActive, int constant) {
    int c = m_computed;
    // Green alone would slip past the red-or-blue test below, so it is widened here. If only green
    // is computed, is constant and the input is inactive, c becomes RGB, removing green leaves red
    // and blue, and that test restores RGB; with all three constant, nothing is left to restore.
    if (c & ZuiIBuf::Green) c |= ZuiIBuf::RGB;
    int active = (inputActive | c) & ~constant;
    if (active & (ZuiIBuf::Red | ZuiIBuf::Blue)) active |= ZuiIBuf::RGB;
    return m_channels.greyActive(active, m_computed | m_lookupMask);
}

int ZuiExprOp::prepareWorkers() {
    const int count = m_threading ? int(ZuiThread::m_nproc()) : 1;
    m_workers.prepare(m_channels.plugs(), count);
    return count;
}

int ZuiExprOp::bgnExec() {
    m_color.deallocate();
    m_depth.deallocate();
    prepareWorkers();
    return ZuiCMonadic::bgnExec();
}

int ZuiExprOp::fillJob(Job& job, ZuiIBuf* got, int width, int bytes, int want) {
    // Comes before m_constMask is read: updating the plugs the texts read can run the analysis
    // again and change the masks.
    const int count = prepareWorkers();
    job.buf = got;
    const ZuiIRect roi = m_lOut->getRoi();
    job.rect = ZuiIRect(roi.x1, got->firstRow, roi.x1 + width, got->firstRow + got->rowCount);
    job.bytes = bytes;
    job.mask = want & ~m_constMask;
    ZuiExprChannels::pixelUnits(getSettings(), job.xu, job.yu);
    return count;
}

void ZuiExprOp::addMissingPlanes(ZuiIBuf& buf, int needs, int width, int bytes, ZuiBuffer& color,
                                 ZuiBuffer& depth) {
    const size_t rows = size_t(buf.rowCount);
    // One missing color channel brings a whole four-channel plane. The scratch buffer keeps
    // ownership, so it must outlive the use of buf.
    if ((needs & ZuiIBuf::RGBA) && !buf.colorPtr) {
        color.allocate(size_t(width), rows, 4, size_t(bytes));
        buf.colorPtr = color.getData();
        buf.colorSkip = 0;
    }
    if ((needs & ZuiIBuf::Depth) && !buf.depthPtr) {
        depth.allocate(size_t(width), rows, 1, sizeof(float));
        buf.depthPtr = static_cast<float*>(depth.getData());
        buf.depthSkip = 0;
    }
}

void ZuiExprOp::runWorkers(void (*share)(ZuiThread*, void*), void* job, int count, int mask,
                           ZuiIBuf* got, int width, int bytes, int asked) {
    // With a mask of 0 no share runs and only constants are written. Unthreaded, the null thread
    // makes zuiExprShare take the whole rectangle as part 0 of 1.
    if (mask) {
        if (m_threading)
            ZuiThread::m_fork(share, job, unsigned(count));
        else
            share(nullptr, job);
    }
    if (m_constMask & asked) m_channels.fillConstants(got, width, bytes, m_constMask & asked);
}

ZuiIBuf* ZuiExprOp::passInput(ZuiIBuf* saved) {
    ZuiIPlug *l = m_lOut, *in = m_in;
    in->mask()->asVoid();
    in->iBuf()->set(static_cast<void*>(saved));
    ZuiIBuf* got = in->getOBuf();
    if (!got) {
        setInterrupt();
        return nullptr;
    }
    const int have = in->getActive(), asked = l->getMask();
    // Completes only what the input lacks: RGBA asked of an input with RGB active leaves alpha to
    // fill.
    if (asked & ~have) got->expand(l->getRoiWidth(), in->getBytes(), in->getBPixel(), have, asked);
    return got;
}

int ZuiExprOp::eval(ZuiPlug* p) {
    ZuiIPlug *l = m_lOut, *co = m_cacheOut;
    if (p == l->cacheId()) {
        analyse();
    } else if (p == l->active()) {
        l->cacheId()->asVoid();
        p->set(computeActive());
    } else if (p == l->dod()) {
        l->cacheId()->asVoid();
        computeDod();
        p->set(static_cast<void*>(&m_outDod));
    } else if (p == l->oBuf()) {
        p->set(static_cast<void*>(serve()));
    } else if (p == co->bPixel()) {
        l->cacheId()->asVoid();
        computeBPixel();
        m_outBPixel.quantize(m_cacheOut->getBytes());
        p->set(static_cast<void*>(&m_outBPixel));
    } else if (p == co->cacheId()) {
        // Pulled first because the analysis hands the lookup its curves, and the result's identity
        // is the lookup's.
        l->cacheId()->asVoid();
        p->set(m_lookup->getOut()->getCacheId());
    }
    return ZuiCMonadic::eval(p);
}
