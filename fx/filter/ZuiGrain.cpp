// Grain: building, sharing and deleting the grain chains, the parameter snapshot and the
// chains' settings at each identity evaluation, the description, the grain images rendered
// through the chains' mixes and added to the input's strip by the row routine, and the
// script function.
#include "ZuiGrain.h"

#include "ZuiClassName.h"
#include "ZuiIRand.h"
#include "ZuiMath.h"
#include "ZuiMix.h"
#include "ZuiResampler.h"
#include "ZuiSBlur.h"
#include "ZuiScript.h"
#include "ZuiThread.h"

#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiGrain, "Grain", ZuiCMonadic);

ZuiGrain::ZuiGrain() {
    addPlugs();
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* in = m_in;

    m_chain[0] = buildChain();
    m_chain[1] = m_chain[2] = m_chain[0];
    getGrainMask()->addDependencies(
        {out->cacheId(), out->mask(), m_chain[0].mix->getOut()->active()});

    lockPlugs({out->active(), out->dod(), out->oBuf(), out->cacheId(), in->roi(), in->mask()});
    // Each strip is three resampled grain images: consumers ask strips as large as a
    // resampler's, so that the chains' forks repay waking the workers.
    out->setStripScale(ZuiResampler::stripScale);
    out->connect(in);
    out->active()->addDependencies({in->active(), out->cacheId()});
    out->dod()->addDependency(in->dod());
    in->roi()->addDependencies({out->roi(), out->cacheId()});
    in->mask()->addDependencies({out->mask(), out->cacheId()});
    // The chains' sizes follow the input's domain and the pixel units.
    out->cacheId()->addDependencies(
        {in->cacheId(), in->dod(), m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    out->oBuf()->addDependencies({out->cacheId(), out->iBuf(), in->oBuf(), in->roi()});
}

ZuiGrain::~ZuiGrain() {}

ZuiGrain::Chain ZuiGrain::buildChain() {
    Chain c;
    c.rand = new ZuiIRand;
    c.rand->setParent(this);
    c.rand->getWidth()->set(0);
    c.rand->getHeight()->set(0);
    c.rand->getBytes()->connect(m_in->bytes());
    c.rand->getSeed()->connect(getSeed());
    for (ZuiPlug* back : {c.rand->getRBack(), c.rand->getGBack(), c.rand->getBBack(),
                          c.rand->getABack()})
        back->set(0.5f);

    c.resampler = new ZuiResampler;
    c.resampler->setParent(this);
    c.resampler->getXFilter()->set(ZuiName("gauss"));
    c.resampler->getYFilter()->set(ZuiName("gauss"));
    c.resampler->getIn()->connect(c.rand->getOut());

    c.blur = new ZuiSBlur;
    c.blur->setParent(this);
    c.blur->getXPixels()->set(0.0f);
    c.blur->getYPixels()->set(0.0f);
    c.blur->getIn()->connect(c.resampler->getOut());

    c.mix = new ZuiMix;
    c.mix->setParent(this);
    c.mix->getForeground()->connect(c.resampler->getOut());
    c.mix->getBackground()->connect(c.blur->getOut());
    ZuiIPlug* mixOut = c.mix->getOut();
    mixOut->roi()->set(static_cast<void*>(&m_grainRect));
    mixOut->time()->connect(m_cacheOut->time());
    mixOut->cacheLevel()->connect(m_cacheOut->cacheLevel());
    mixOut->enable()->connect(m_cacheOut->enable());
    mixOut->mask()->connect(getGrainMask());
    return c;
}

// A removed chain is deleted, the consumer first, so that no node is left behind reading
// another; the fan-out between the resampler and its two consumers goes with them.
void ZuiGrain::deleteChain(Chain& c) {
    delete c.mix;
    delete c.blur;
    delete c.resampler;
    delete c.rand;
    c = Chain();
}

void ZuiGrain::shareOrSeparate(int c, bool share) {
    if (share && separate(c)) {
        deleteChain(m_chain[c]);
        m_chain[c] = m_chain[0];
    } else if (!share && !separate(c)) {
        m_chain[c] = buildChain();
    }
}

// The pixel scale of the script the node belongs to; 1 outside a script, and for a scale that
// could not divide.
float ZuiGrain::scriptPixelScale() const {
    for (ZuiNode* n = getParent(); n; n = n->getParent())
        if (dynamic_cast<ZuiScript*>(n)) {
            ZuiPlug* p = n->getPlug("pixelScale");
            const float scale = p ? p->asFloat() : 1.0f;
            return std::isfinite(scale) && scale > 0 ? scale : 1.0f;
        }
    return 1.0f;
}

void ZuiGrain::setChains() {
    const ZuiIRect dod = m_in->getDod();
    const int dodW = dod.width() > 0 ? dod.width() : 0, dodH = dod.height() > 0 ? dod.height() : 0;
    m_pixelScale = scriptPixelScale();
    float q = m_settings->xPixelUnit()->asFloat() / m_pixelScale;
    if (!std::isfinite(q) || q <= 0) q = 1;
    const float force = m_size >= 1 ? 1.0f : 0.0f;
    for (int c = 0; c < 3; c++) {
        const Chain& k = m_chain[c];
        const float s = m_s[c];
        const float base = float(dodW) / m_pixelScale / q / s;
        const float height = float(dodH) / m_pixelScale / q / s;
        k.rand->getWidth()->set(zuiToInt(base * (1.5f / m_aspect)));
        k.rand->getHeight()->set(zuiToInt(height * 1.5f));
        k.rand->getDensity()->set(m_density * m_cDensity[c]);
        k.resampler->getOutWidth()->set(dodW);
        k.resampler->getOutHeight()->set(dodH);
        k.resampler->getXForce()->set(int(force));
        k.resampler->getYForce()->set(int(force));
        k.resampler->getXKernelScale()->set(1.0f);
        k.resampler->getYKernelScale()->set(1.0f);
        const float t = m_softness + m_cSoftness[c];
        k.blur->getXPixels()->set(t > 0 ? t : 3.0f);
        k.blur->getYPixels()->set(t > 0 ? t : 3.0f);
        k.mix->getPercent()->set(t > 0 ? 100.0f : t * 40.0f);
    }
}

ZuiName ZuiGrain::identity() {
    const ZuiName inId = m_in->getCacheId();
    m_size = getSize()->asFloat();
    m_density = getDensity()->asFloat();
    m_aspect = getAspect()->asFloat();
    if (!(m_aspect >= 0.1f)) m_aspect = 0.1f;
    m_softness = getSoftness()->asFloat();
    ZuiPlug* const sizes[3] = {getRSize(), getGSize(), getBSize()};
    ZuiPlug* const densities[3] = {getRDensity(), getGDensity(), getBDensity()};
    ZuiPlug* const softness[3] = {getRSoftness(), getGSoftness(), getBSoftness()};
    ZuiPlug* const gains[3] = {getRGain(), getGGain(), getBGain()};
    ZuiPlug* const limits[3][3] = {{getRBias(), getRLowOffset(), getRHighOffset()},
                                   {getGBias(), getGLowOffset(), getGHighOffset()},
                                   {getBBias(), getBLowOffset(), getBHighOffset()}};
    m_params.filmResponse = getFilmResponse()->asFloat();
    m_params.lGain = getLGain()->asFloat();
    for (int c = 0; c < 3; c++) {
        m_cSize[c] = sizes[c]->asFloat();
        m_cDensity[c] = densities[c]->asFloat();
        m_cSoftness[c] = softness[c]->asFloat();
        m_params.gain[c] = gains[c]->asFloat();
        m_params.limits(c, limits[c][0]->asFloat(), limits[c][1]->asFloat(),
                        limits[c][2]->asFloat());
        m_s[c] = m_size * m_cSize[c];
        if (!(m_s[c] >= 0.2f)) m_s[c] = 0.2f;
    }
    m_obeyAlpha = getObeyAlpha()->asInt();

    if (!(m_density > 0) || !(m_size > 0) ||
        (m_params.lGain == 0 && m_params.gain[0] == 0 && m_params.gain[1] == 0 &&
         m_params.gain[2] == 0)) {
        m_active = false;
        return inId;
    }
    for (int c = 1; c < 3; c++)
        shareOrSeparate(c, m_cDensity[c] == m_cDensity[0] && m_cSize[c] == m_cSize[0] &&
                               m_softness + m_cSoftness[c] == m_softness + m_cSoftness[0]);
    m_active = true;
    setChains();
    const ZuiGrainParams& g = m_params;
    // Named by the grain's computed parameters, not the arguments as given.
    return makeIdentity("%s(%s,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g\t\t               ,"
                        "%.10g,%.10g,%.10g,%.10g,%.10g,%.10g\t\t\t       ,"
                        "%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g\t\t\t       ,"
                        "%.10g,%.10g,%.10g,%.10g,%d)",
                        className().text(), inId.text(), double(m_density),
                        double(getSeed()->asFloat()), double(g.filmResponse), double(g.lGain),
                        double(g.gain[0]), double(g.gain[1]), double(g.gain[2]), double(m_s[0]),
                        double(m_s[1]), double(m_s[2]), double(m_cDensity[0]),
                        double(m_cDensity[1]), double(m_cDensity[2]), double(m_aspect),
                        double(g.lo[0]), double(g.hi[0]), double(g.lo[1]), double(g.hi[1]),
                        double(g.lo[2]), double(g.hi[2]), double(m_softness),
                        double(m_cSoftness[0]), double(m_cSoftness[1]), double(m_cSoftness[2]),
                        m_obeyAlpha);
}

int ZuiGrain::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* in = m_in;
    if (p == out->cacheId()) {
        const ZuiName id = identity();
        for (int c = 0; c < 3; c++) m_chain[c].mix->getOut()->cacheId()->asVoid();
        p->set(id);
    } else if (p == out->active()) {
        out->cacheId()->asVoid();
        const int have = in->getActive();
        p->set(m_active && (have & 0xe) ? have | 0xe : have);
    } else if (p == getGrainMask()) {
        const int mask = out->getMask();
        p->set(m_active && (mask & 0xe) ? m_chain[0].mix->getOut()->getActive() & 0xf : 0);
    } else if (p == in->mask()) {
        // The row routine reads red, green and blue for the luminance, and alpha for its
        // weighting, whichever colours the consumer asked for.
        out->cacheId()->asVoid();
        const int mask = out->getMask();
        p->set(m_active && (mask & 0xe) ? mask | 0xe | (m_obeyAlpha ? 1 : 0) : mask);
    } else if (p == out->dod()) {
        m_dod = in->getDod();
        p->set(static_cast<void*>(&m_dod));
    } else if (p == in->roi()) {
        m_roi = out->getRoi();
        m_grainRect = ZuiIRect(0, 0, m_roi.width(), m_roi.height());
        for (int c = 0; c < 3; c++)
            m_chain[c].mix->getOut()->roi()->set(static_cast<void*>(&m_grainRect));
        p->set(static_cast<void*>(&m_roi));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiCMonadic::eval(p);
}

namespace {

// The rows of a strip and their grain rows, for the shares of a fork.
struct GrainJob {
    unsigned char* rows;
    size_t rowStep, grainStep;
    const unsigned char* grain[3];
    int w, bytes, count;
    const ZuiGrainParams* params;
    bool alphaWeighting;
};

void grainShare(ZuiThread* self, void* arg) {
    const GrainJob& j = *static_cast<const GrainJob*>(arg);
    const int from = int(int64_t(j.count) * self->index / self->count);
    const int to = int(int64_t(j.count) * (self->index + 1) / self->count);
    for (int y = from; y < to; y++) {
        const size_t at = size_t(y) * j.grainStep;
        zuiGrainRow(j.rows + size_t(y) * j.rowStep, j.grain[0] + at, j.grain[1] + at,
                    j.grain[2] + at, j.w, j.bytes, *j.params, j.alphaWeighting);
    }
}

} // namespace

ZuiIBuf* ZuiGrain::serve() {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* in = m_in;
    out->cacheId()->asVoid();
    in->roi()->asVoid();
    for (int c = 0; c < 3; c++) m_chain[c].mix->getOut()->cacheId()->asVoid();
    ZuiIBuf* answer = in->getOBuf();
    const int mask = out->getMask();
    if (!answer || !answer->colorPtr || !(mask & 0xe) || !m_active) return answer;

    const int w = in->getRoiWidth(), bytes = in->getBytes(), y1 = m_roi.y1;
    const int rows = answer->rowCount;
    if (w <= 0 || rows <= 0) return answer;
    if (!zuiCheckDepth(this, bytes)) return nullptr;
    const ZuiBPixel bg = in->getBPixel();

    // The grain images, each rendered through its chain's mix into memory of the request's
    // size; a colour that shares red's chain uses red's image.
    const void* grain[3] = {};
    for (int c = 0; c < 3; c++) {
        if (c > 0 && !separate(c)) {
            grain[c] = grain[0];
            continue;
        }
        std::vector<unsigned char>& mem = m_grainMem[c];
        mem.resize(size_t(w) * 4 * size_t(bytes) * size_t(rows));
        ZuiIBuf& g = m_grainBuf[c];
        g = ZuiIBuf();
        g.colorPtr = mem.data();
        g.firstRow = answer->firstRow - y1;
        g.rowCount = rows;
        ZuiIPlug* mixOut = m_chain[c].mix->getOut();
        // Without its grain image the strip cannot be made: unfilled memory never reaches the
        // picture. The chain follows the input's depth; one that does not would overrun.
        if (mixOut->getBytes() != bytes) {
            ZuiNode::setInterrupt();
            return nullptr;
        }
        mixOut->iBuf()->set(static_cast<void*>(&g));
        if (!mixOut->getOBuf()) {
            ZuiNode::setInterrupt();
            return nullptr;
        }
        g.expand(w, bytes, bg, m_chain[0].mix->getOut()->getActive(), 0xe);
        grain[c] = mem.data();
    }

    const int have = in->getActive();
    if (0xe & ~have) answer->expand(w, bytes, bg, have, mask | 0xe);
    // The rows over the workers, each row on its own from its grain rows.
    GrainJob job;
    job.rows = static_cast<unsigned char*>(answer->colorPtr);
    job.rowStep = (size_t(w) * 4 + size_t(answer->colorSkip)) * size_t(bytes);
    job.grainStep = size_t(w) * 4 * size_t(bytes);
    for (int c = 0; c < 3; c++) job.grain[c] = static_cast<const unsigned char*>(grain[c]);
    job.w = w;
    job.bytes = bytes;
    job.count = rows;
    job.params = &m_params;
    job.alphaWeighting = m_obeyAlpha && (out->getActive() & 1);
    // A row's work: its pixels and three grain rows read, its pixels written, in double
    // precision: a few copies' worth a byte.
    const double work = 8.0 * double(job.grainStep) * rows;
    const unsigned workers = std::min(ZuiThread::m_workersFor(work), unsigned(rows));
    ZuiThread::m_forkShares(grainShare, &job, ZuiThread::m_sharesFor(workers, unsigned(rows)),
                            workers);
    return answer;
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Grain, ZuiGrain, ZUI_MONADIC_PLUGS, ZUI_GRAIN_PLUGS)
