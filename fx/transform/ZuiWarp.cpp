// The warp engine: the overlap chosen by the quality, the strips (set-up, markers, flushing,
// the pass-through of a warp that changes nothing) and the engine run through the virtual
// warp for subclasses that do not use ZuiWarpOp.
#include "ZuiWarp.h"

#include <algorithm>

ZUI_DEFINE_CLASS_NAME(ZuiWarp, "ZuiWarp", ZuiTCache);

ZuiWarp::ZuiWarp() {
    addPlugs();
    // Bilinear reads come from bands across the image, which the input's rows fill directly.
    wideCells = true;
    ZuiIPlug* r = m_cacheOut;
    r->cacheId()->addDependencies({getOverlap(), getOverSampling()});
    // The overlap follows the quality: bilinear reads from cells with an overlap of 1 above
    // quality 0, nearest pixels from cells without below.
    getOverlap()->addDependency(m_settings->quality());
    getOverlap()->unset();
}

ZuiWarp::~ZuiWarp() {}

int ZuiWarp::maxSamples() {
    return std::max(getMaxSamples()->asInt(), 1);
}

// At least 1 and at most zuiMaxOverSampling: a huge value would ask for more samples per
// pixel than any render could take, never finishing the frame.
int ZuiWarp::overSampling() {
    return std::min(std::max(getOverSampling()->asInt(), 1), zuiMaxOverSampling);
}

void ZuiWarp::getCIdDependencies(int& overlap, int& samples) {
    overlap = getOverlap()->asInt();
    samples = overSampling();
}

int ZuiWarp::eval(ZuiPlug* p) {
    if (p == getOverlap())
        p->set(m_settings->quality()->asInt() > 0 ? 1 : 0);
    else if (p == m_cacheOut->oBuf())
        p->set(static_cast<void*>(serve()));
    return ZuiTCache::eval(p);
}

int ZuiWarp::runStrip(StripJob& job) {
    auto map = [this](float* s, float x, float y, int ix, int iy, ZuiThread* t) {
        return warp(s, x, y, ix, iy, t);
    };
    return runStripWith(job, map);
}

ZuiIBuf* ZuiWarp::serve() {
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    r->cacheId()->asVoid();
    ZuiIBuf* buf = r->getIBuf();
    const int mask = r->getMask();
    if (!buf || checkInterrupt()) return nullptr;
    if (!hasEffect()) {
        pi->iBuf()->set(static_cast<void*>(buf));
        return pi->getOBuf();
    }
    const ZuiIRect roi = r->getRoi();
    const bool colour = (mask & 15) && buf->colorPtr, depth = (mask & 16) && buf->depthPtr;
    if (buf->rowCount <= 0 || roi.width() <= 0 || (!colour && !depth)) return buf;
    if (!zuiCheckDepth(this, r->getBytes())) return nullptr;

    // A strip that starts before the previous one ended finds released cells: the cache is
    // set up again and fills from the top.
    if (m_ready && buf->firstRow < m_stripEnd) tcReset();
    ensureSetUp();
    m_stripEnd = buf->firstRow + buf->rowCount;

    StripJob job;
    job.x1 = roi.x1;
    job.y1 = roi.y1;
    job.x2 = roi.x2;
    job.y2 = roi.y2;
    job.linger = m_linger;
    job.bytes = r->getBytes();
    job.mask = mask;
    job.maxSamples = maxSamples();
    job.overlap = getOverlap()->asInt();
    job.n = overSampling();
    job.buf = *buf;
    job.node = this;

    const int end = buf->firstRow + buf->rowCount - roi.y1;
    auto marker = [](int64_t m) { return int(std::min<int64_t>(std::max<int64_t>(m, 0), 0x3fffff)); };
    tcSetMarker(marker(int64_t(end) + m_linger));
    const int failed = runStrip(job);
    // The shares' pins go with the strip, so that the cells behind it can be released.
    releasePins();
    if (failed < 0 || checkInterrupt()) return nullptr;
    if (buf->firstRow + buf->rowCount < roi.y2) {
        tcSetMarker(marker(end));
        tcFlush();
    } else {
        tcReset(); // the last strip: the whole cache goes
    }
    return buf;
}
