// The resampler node: its plugs and inner crop, the set-up of kernels and scale factors, the
// output's domain of definition, the region asked of the input, the identity text, the
// dispatch of a strip to the passes (ZuiResamplePasses.cpp), and the script functions.
#include "ZuiResampler.h"

#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiFilterKernel.h"
#include "ZuiMath.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cmath>

namespace {

enum { InL, InB, InR, InT, OutL, OutB, OutR, OutT };

// What a usable output size over a usable input size gives; a usable output size of 0 or
// less gives a tiny scale instead of a division (so does an input without usable pixels).
float scaleOf(float out, float in) {
    if (!(out > 0) || !(in > 0)) return 0.00001f;
    return out / in;
}

} // namespace

ZUI_DEFINE_NODE_CLASS(ZuiResampler, "Resampler", ZuiMonadic);

ZuiResampler::ZuiResampler() {
    m_settings->xPixelUnit()->set(1.0f);
    m_settings->yPixelUnit()->set(1.0f);

    addPlugs();
    m_rIn = getRIn();

    // The passes read the input through a crop that follows the input's size, so any rows
    // and columns of the region can be asked for.
    m_crop = new ZuiNCrop;
    m_crop->setParent(this);
    m_crop->getIn()->connect(m_in);
    m_rIn->connect(m_crop->getOut());

    ZuiIPlug* out = m_out;
    lockPlugs({out->cacheId(), out->dod(), out->oBuf(), m_rIn->roi(), m_rIn->iBuf()});
    out->setStripScale(stripScale);
    out->connect(m_rIn);
    out->width()->connect(getOutWidth());
    out->height()->connect(getOutHeight());

    // Every argument changes the set-up.
    ZuiPlug* filterType = getFilterType();
    filterType->addDependencies({m_rIn->width(), m_rIn->height()});
    for (ZuiPlug* p : getArguments()) filterType->addDependency(p);
    filterType->addDependency(m_settings->quality());
    // The region asked of the input also follows the input's domain, which bounds it.
    m_rIn->roi()->addDependencies({getFilterType(), out->roi(), m_rIn->dod()});
    getRois()->addDependencies({m_rIn->roi(), out->roi()});
    out->cacheId()->addDependencies({m_rIn->cacheId(), getFilterType()});
    out->dod()->addDependencies({out->cacheId(), m_rIn->dod()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId()});
}

ZuiResampler::~ZuiResampler() {
    resetBuffers();
}

int ZuiResampler::bgnExec() {
    releaseRing();
    m_cachedRow = -1;
    return ZuiMonadic::bgnExec();
}

int ZuiResampler::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    if (p == getFilterType()) {
        setUp();
        p->set(m_type);
    } else if (p == out->dod()) {
        computeDod();
        p->set(static_cast<void*>(&m_outDod));
    } else if (p == m_rIn->roi()) {
        computeRoi();
        p->set(static_cast<void*>(&m_inRegion));
    } else if (p == getRois()) {
        checkRegions();
        p->set(1);
    } else if (p == out->cacheId()) {
        computeIdentity();
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// Preparing

void ZuiResampler::setUp() {
    resetBuffers();
    m_rIn->cacheId()->asVoid();
    m_inW = m_rIn->getWidth();
    m_inH = m_rIn->getHeight();
    m_outW = m_out->getWidth();
    m_outH = m_out->getHeight();
    m_black = getBlackOut()->asInt();
    m_clip = getClipDod()->asInt();
    const int quality = m_settings->quality()->asInt();

    // "default" (or nothing, or "auto") lets the sizes choose: point sampling for the fast
    // path, else a sharp kernel to enlarge and a wide one to shrink or keep the size.
    auto choose = [quality](ZuiName text, int in, int out) {
        static const ZuiName autoName("auto"), defaultName("default");
        if (text.isNull() || *text.text() == 0 || text == autoName || text == defaultName)
            text = ZuiName(quality == 0 ? "dirac" : out > in ? "mitchell" : "sinc");
        return text;
    };
    static const ZuiName dirac("dirac");
    const ZuiName xName = choose(getXFilter()->asString(), m_inW, m_outW);
    const ZuiName yName = choose(getYFilter()->asString(), m_inH, m_outH);
    m_xKernel = ZuiFilterKernel::find(xName);
    if (!m_xKernel) {
        ZuiSys::error("%E%N unknown filter kernel %s\n", this, xName.text());
        m_xKernel = ZuiFilterKernel::find(dirac);
    }
    m_yKernel = ZuiFilterKernel::find(yName);
    if (!m_yKernel) {
        // One unknown name given to both plugs is reported once.
        if (yName != xName) ZuiSys::error("%E%N unknown filter kernel %s\n", this, yName.text());
        m_yKernel = ZuiFilterKernel::find(dirac);
    }

    m_xKScale = ZuiRound(getXKernelScale()->asFloat(), 3);
    m_yKScale = ZuiRound(getYKernelScale()->asFloat(), 3);
    for (int i = 0; i < 8; i++)
        m_margin[i] = quality == 0 ? 0.0f : ZuiRound(getMargin(i)->asFloat(), 3);
    m_xForceOn = getXForce()->asInt() != 0;
    m_yForceOn = getYForce()->asInt() != 0;

    auto axis = [this](Axis& a, ZuiFilterKernel* k, float kscale, int inSize, int outSize, int near,
                       int far, int force) {
        a.kernel = k;
        a.scale = scaleOf(float(outSize) - m_margin[OutL + near] - m_margin[OutL + far],
                          float(inSize) - m_margin[InL + near] - m_margin[InL + far]);
        // Shrinking widens the kernel by the reduction.
        a.kscale = a.scale < 1 ? kscale / a.scale : kscale;
        // A kernel stretched by nothing (or by a negative or undefined amount) samples points.
        a.support = float(k->getRadius()) * a.kscale;
        if (!(a.support > 0) || !std::isfinite(a.support)) a.support = 0;
        a.inMargin = m_margin[InL + near];
        a.outMargin = m_margin[OutL + near];
        a.blackOut = m_black;
        const bool identity = a.scale == 1 && m_margin[InL + near] == 0 &&
                              m_margin[InL + far] == 0 && m_margin[OutL + near] == 0 &&
                              m_margin[OutL + far] == 0 && (a.support == 0 || !force);
        if (identity) a.support = 0;
        return !identity;
    };
    const bool xRuns = axis(m_x, m_xKernel, m_xKScale, m_inW, m_outW, 0, 2, m_xForceOn);
    const bool yRuns = axis(m_y, m_yKernel, m_yKScale, m_inH, m_outH, 1, 3, m_yForceOn);
    m_type = (xRuns ? 1 : 0) | (yRuns ? 2 : 0);
}

void ZuiResampler::computeDod() {
    m_out->cacheId()->asVoid();
    getFilterType()->asVoid();
    const ZuiIRect d = m_rIn->getDod();
    m_outDod = d;
    if (d.isEmpty()) return;
    // The output pixels that some input pixel of the domain reaches through the kernel.
    auto reach = [this](const Axis& a, int lo, int hi, int size, int& o1, int& o2) {
        o1 = zuiFloorToInt((double(lo) - a.inMargin - a.support) * a.scale + a.outMargin);
        o2 = zuiCeilToInt((double(hi) - a.inMargin + a.support) * a.scale + a.outMargin);
        if (m_clip) {
            o1 = std::max(o1, 0);
            o2 = std::min(o2, size);
        }
    };
    if (m_type & 1) reach(m_x, d.x1, d.x2, m_outW, m_outDod.x1, m_outDod.x2);
    if (m_type & 2) reach(m_y, d.y1, d.y2, m_outH, m_outDod.y1, m_outDod.y2);
}

void ZuiResampler::computeRoi() {
    getFilterType()->asVoid();
    const ZuiIRect d = m_rIn->getDod();
    const ZuiIRect r = m_out->getRoi();
    m_inRegion = r;
    if (d.isEmpty() || r.isEmpty()) return;
    // The input pixels the output region's windows reach, no further out than the domain
    // and the frame together.
    auto need = [](const Axis& a, int lo, int hi, int dlo, int dhi, int size, int& i1, int& i2) {
        i1 = zuiFloorToInt((double(lo) - a.outMargin) / a.scale - a.support + a.inMargin);
        i1 = std::max(i1, std::min(dlo, 0));
        i2 = zuiCeilToInt((double(hi) - a.outMargin) / a.scale + a.support + a.inMargin);
        i2 = std::min(i2, std::max(dhi, size));
        // A region wholly past the input's edge is empty, not inverted.
        if (i2 < i1) i2 = i1;
    };
    if (m_type & 1) need(m_x, r.x1, r.x2, d.x1, d.x2, m_inW, m_inRegion.x1, m_inRegion.x2);
    if (m_type & 2) need(m_y, r.y1, r.y2, d.y1, d.y2, m_inH, m_inRegion.y1, m_inRegion.y2);
}

void ZuiResampler::checkRegions() {
    getFilterType()->asVoid();
    const ZuiIRect out = m_out->getRoi();
    const ZuiIRect in = m_rIn->getRoi();
    if (out != m_lastOut || in != m_lastIn) {
        m_lastOut = out;
        m_lastIn = in;
        resetBuffers();
    }
    m_outRegion = out;
    m_inRegion = in;
}

void ZuiResampler::computeIdentity() {
    const ZuiName id = m_rIn->getCacheId();
    getFilterType()->asVoid();
    if (id != m_lastInputId) {
        // Other pixels: the rows the vertical pass keeps are stale.
        m_ringReady = false;
        releaseRing();
        m_cachedRow = -1;
        m_lastInputId = id;
    }
    if (m_type == 0) {
        m_out->cacheId()->set(id);
        return;
    }
    const float* g = m_margin;
    // Named by the output size, kernels and margins as computed, not the arguments as given.
    m_out->cacheId()->set(makeIdentity(
        "%s(%s,%d,%d,\"%s\",\"%s\",%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%d,%d,%d,%d)", className().text(),
        id.text(), m_outW, m_outH, m_xKernel->getName().text(), m_yKernel->getName().text(),
        double(m_xKScale), double(m_yKScale), double(g[InL]), double(g[InB]), double(g[InR]),
        double(g[InT]), double(g[OutL]), double(g[OutB]), double(g[OutR]), double(g[OutT]),
        m_xForceOn, m_yForceOn, m_clip, m_black));
}

// ---------------------------------------------------------------------------------------
// Producing

ZuiIBuf* ZuiResampler::serve() {
    m_out->cacheId()->asVoid();
    m_bg = m_out->getBPixel();
    const int type = getFilterType()->asInt();
    const int mask = m_out->getMask();
    ZuiIBuf* buf = m_out->getIBuf();
    getRois()->asVoid();
    if (checkInterrupt()) return nullptr;
    if (!buf || buf->rowCount <= 0 || !(mask & 0x1f)) return buf;
    const int bytes = m_rIn->getBytes();
    if (type == 0 || type > 3) {
        m_rIn->iBuf()->set(static_cast<void*>(buf));
        return m_rIn->getOBuf();
    }
    if (!zuiCheckDepth(this, bytes)) return nullptr;
    // A region with no input pixel in it (asked for far outside the image): background.
    if (m_inRegion.isEmpty() || m_outRegion.isEmpty()) {
        ZuiStrip::ofRequest(*buf, m_outRegion.x1, m_outRegion.width(), bytes).fill(m_bg, mask);
        return buf;
    }
    if (type == 1) return serveHorizontal(buf, bytes, mask);
    const int r = yResample(buf->colorPtr, buf->colorSkip, buf->depthPtr, buf->depthSkip,
                            buf->firstRow, buf->rowCount, bytes, mask, type == 3);
    return r == 0 ? buf : nullptr;
}

// Horizontal only: the input rows are the output's rows. Integer rows that are not wider
// than the output's are read straight into the output's memory, each row starting where its
// output row starts, and resampled in place.
ZuiIBuf* ZuiResampler::serveHorizontal(ZuiIBuf* out, int bytes, int mask) {
    const int wIn = m_inRegion.width(), wOut = m_outRegion.width();
    const int y = out->firstRow, rows = out->rowCount;
    const bool color = out->colorPtr && (mask & 15), depth = out->depthPtr && (mask & 16);
    if (!color && !depth) return out;
    ZuiStrip in;
    in.bytes = bytes;
    in.rect = ZuiIRect(m_inRegion.x1, y, m_inRegion.x2, y + rows);
    in.buf.firstRow = y;
    in.buf.rowCount = rows;
    if (wIn <= wOut && bytes != 4) {
        in.buf.colorPtr = color ? out->colorPtr : nullptr;
        in.buf.depthPtr = depth ? out->depthPtr : nullptr;
        in.buf.colorSkip = out->colorSkip + ptrdiff_t(wOut - wIn) * 4;
        in.buf.depthSkip = out->depthSkip + ptrdiff_t(wOut - wIn);
    } else {
        if (color) m_xColor.allocate(size_t(wIn), size_t(rows), 4, size_t(bytes));
        if (depth) m_xDepth.allocate(size_t(wIn), size_t(rows), 1, sizeof(float));
        in.buf.colorPtr = color ? m_xColor.getData() : nullptr;
        in.buf.depthPtr = depth ? static_cast<float*>(m_xDepth.getData()) : nullptr;
    }
    if (!fetch(in, y, rows)) return nullptr;
    xResample(color ? out->colorPtr : nullptr, out->colorSkip, in.buf.colorPtr, in.buf.colorSkip,
              depth ? out->depthPtr : nullptr, out->depthSkip, in.buf.depthPtr, in.buf.depthSkip,
              rows, bytes, bytes, mask);
    return out;
}

bool ZuiResampler::fetch(const ZuiStrip& strip, int y, int n) {
    return pull(strip.rows(y, y + n).buf);
}

bool ZuiResampler::pull(const ZuiIBuf& request) {
    m_desc = request;
    m_rIn->iBuf()->set(static_cast<void*>(&m_desc));
    if (m_rIn->getOBuf()) return true;
    setInterrupt();
    return false;
}

// ---------------------------------------------------------------------------------------
// Script functions

extern "C" ZuiIPlug* Resample(ZuiPlug* image, const char* outWidth, const char* outHeight,
                              const char* xFilter, const char* yFilter, const char* xKernelScale,
                              const char* yKernelScale, const char* inLMargin,
                              const char* inBMargin, const char* inRMargin, const char* inTMargin,
                              const char* outLMargin, const char* outBMargin,
                              const char* outRMargin, const char* outTMargin, const char* xForce,
                              const char* yForce, const char* clipDod, const char* blackOut) {
    return ZuiFx::create<ZuiResampler>({image},
                                       {outWidth, outHeight, xFilter, yFilter, xKernelScale,
                                        yKernelScale, inLMargin, inBMargin, inRMargin, inTMargin,
                                        outLMargin, outBMargin, outRMargin, outTMargin, xForce,
                                        yForce, clipDod, blackOut},
                                       ZuiFx::NullKeepsDefault);
}

extern "C" ZuiIPlug* Resampler(ZuiPlug* image, const char* outWidth, const char* outHeight,
                               const char* xFilter, const char* yFilter, const char* xKernelScale,
                               const char* yKernelScale, const char* inLMargin,
                               const char* inBMargin, const char* inRMargin, const char* inTMargin,
                               const char* outLMargin, const char* outBMargin,
                               const char* outRMargin, const char* outTMargin, const char* xForce,
                               const char* yForce, const char* clipDod, const char* blackOut) {
    return Resample(image, outWidth, outHeight, xFilter, yFilter, xKernelScale, yKernelScale,
                    inLMargin, inBMargin, inRMargin, inTMargin, outLMargin, outBMargin, outRMargin,
                    outTMargin, xForce, yForce, clipDod, blackOut);
}
