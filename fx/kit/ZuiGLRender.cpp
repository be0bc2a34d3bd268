// The base of the generators drawn by the rasteriser (ZuiGLRender.h).
#include "ZuiGLRender.h"

#include "ZuiMath.h"
#include "ZuiScript.h"
#include "ZuiThread.h"

#include <algorithm>
#include <cmath>

// Draws an image with a software GL context and answers for it plug by plug. eval computes size,
// depth and cache id first; the channel mask and domain come from running render with no surface
// attached, and the pixels from running it again over the requested buffer. That second run
// happens on the calling thread with context 0, or is split among workers that each use their own
// context. The contexts outlive a request, so each drawing resets its context first and detaches
// its surface last.
ZUI_DEFINE_NODE_CLASS(ZuiGLRender, "ZuiGLRender", ZuiCIInput);

ZuiGLRender::ZuiGLRender() {
    addPlugs();
    setDefaultFrame(getWidth(), getHeight(), getBytes());
    m_contexts[0].reset(new ZuiGLContext);

    // m_result is the plug that feeds the image cache, so what is set on it passes through the
    // cache and the retiming before it reaches the public output.
    ZuiIPlug* r = m_result;
    lockPlugs({r->width(), r->height(), r->bytes(), r->active(), r->dod(), r->cacheId(),
               r->oBuf()});
    r->width()->addDependencies({getWidth(), m_settings->xPixelUnit()});
    r->height()->addDependencies({getHeight(), m_settings->yPixelUnit()});
    r->bytes()->addDependency(getBytes());
    r->cacheId()->addDependencies({r->width(), r->height(), r->bytes()});
    // Whatever cacheId depends on also reaches active, dod and, below, oBuf, so a plug that
    // changes the drawing needs linking to cacheId only.
    r->cacheId()->addDependents({r->dod(), r->active()});
    r->dod()->addDependencies({m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    r->oBuf()->addDependencies({r->iBuf(), r->cacheId()});
}

ZuiGLRender::~ZuiGLRender() {
    for (int i = maxContexts; i-- > 0;) m_contexts[i].reset();
}

ZuiGLContext& ZuiGLRender::context(int i) {
    if (!m_contexts[i]) m_contexts[i].reset(new ZuiGLContext);
    return *m_contexts[i];
}

void ZuiGLRender::render(ZuiGLContext&) {}

std::string ZuiGLRender::identity() {
    // The size is the scaled one, so proxies get ids of their own: 720 by 486 at one byte and
    // pixel units of 0.5 ends in (360,243,1).
    return std::string(className().text()) + "(" + std::to_string(outWidth()) + "," +
           std::to_string(outHeight()) + "," + std::to_string(outBytes()) + ")";
}

void ZuiGLRender::measure(int& mask, ZuiV3<float> box[2]) {
    ZuiGLContext& c = context(0);
    c.resetState();
    xglPushContext(&c);
    render(c);
    xglPopContext();
    mask = c.getColorMask();
    c.getVBox(box);
}

ZuiIRect ZuiGLRender::domainOf(const ZuiV3<float> box[2]) {
    // Written as a negation so that a box with a NaN edge counts as empty too, as does one without
    // width or height.
    if (!(box[0].x < box[1].x && box[0].y < box[1].y)) return ZuiIRect();
    // In single precision, as the pixel units are: 20 at 0.1 is 2, not a hair above.
    const float xu = m_settings->xPixelUnit()->asFloat();
    const float yu = m_settings->yPixelUnit()->asFloat();
    return ZuiIRect(zuiFloorToInt(box[0].x * xu), zuiFloorToInt(box[0].y * yu),
                    zuiCeilToInt(box[1].x * xu), zuiCeilToInt(box[1].y * yu));
}

int ZuiGLRender::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    if (p == r->width()) {
        // Rounded before the ceiling because 0.1f widened to double is slightly above 0.1: 20
        // units would give just over 2, and the ceiling 3.
        const double w = ZuiRound(double(m_settings->xPixelUnit()->asFloat()) *
                                      getWidth()->asInt(), 2);
        p->set(std::max(0, zuiCeilToInt(w)));
    } else if (p == r->height()) {
        const double h = double(m_settings->yPixelUnit()->asFloat()) * getHeight()->asInt();
        p->set(std::max(0, zuiRoundToInt(h)));
    } else if (p == r->bytes()) {
        const int b = getBytes()->asInt();
        // A depth of 3 becomes 2 and anything above becomes 4, leaving just the three depths that
        // the surface types below cover.
        p->set(b <= 1 ? 1 : b <= 3 ? 2 : 4);
    } else if (p == r->cacheId()) {
        // The size and depth as computed, and what a derived renderer draws (identity()).
        p->set(makeIdentity("%s", identity().c_str()));
    } else if (p == r->active() || p == r->dod()) {
        r->cacheId()->asVoid();
        int mask = 0;
        ZuiV3<float> box[2];
        measure(mask, box);
        if (p == r->active()) {
            p->set(mask);
        } else {
            // The plug holds a pointer to this member, so the rectangle must live as long as the
            // node, and the next evaluation overwrites it.
            m_dod = domainOf(box);
            p->set(static_cast<void*>(&m_dod));
        }
    } else if (p == r->oBuf()) {
        drawRequest();
    }
    return ZuiCIInput::eval(p);
}

void ZuiGLRender::drawRequest() {
    ZuiIPlug* r = m_result;
    r->cacheId()->asVoid();
    ZuiIBuf* buf = static_cast<ZuiIBuf*>(r->iBuf()->asPtr());
    const int mask = r->getMask();
    const ZuiIRect roi = r->getRoi();
    if (checkInterrupt()) {
        // An interrupted request answers null instead of a buffer that was never drawn.
        r->oBuf()->set(static_cast<void*>(nullptr));
        return;
    }
    if (buf && mask && roi.x1 < roi.x2 && buf->rowCount > 0) {
        const int bytes = r->getBytes();
        if (m_threaded) {
            drawShares(*buf, roi, bytes, mask);
        } else {
            buf->expand(roi.width(), bytes, m_bPixel, 0, mask);
            ZuiMSInfo info;
            info.base = buf->colorPtr;
            info.width = unsigned(roi.width());
            info.height = unsigned(buf->rowCount);
            // Counted in components, not bytes, at four per pixel: a region 100 wide with a
            // colorSkip of 8 gives 408 at any depth.
            info.stride = unsigned(roi.width() * 4 + buf->colorSkip);
            info.type = bytes == 4 ? ZuiMSInfo::Float4 : bytes == 2 ? ZuiMSInfo::Short4
                                                                     : ZuiMSInfo::Byte4;
            ZuiGLMemSurface surface(info);
            ZuiGLContext& c = context(0);
            c.attachSurface(&surface, m_settings->xPixelUnit()->asFloat(),
                            m_settings->yPixelUnit()->asFloat(), float(roi.x1),
                            float(buf->firstRow));
            c.resetState();
            xglPushContext(&c);
            render(c);
            // Flushes while context 0 is still current and its surface attached, since the C call
            // acts on the current context.
            xglFlush();
            xglPopContext();
            // The surface is a local, while the context is kept; detaching also lets measure draw
            // later without one.
            c.attachSurface(nullptr);
        }
    }
    r->oBuf()->set(static_cast<void*>(buf));
}

namespace {

// What the workers of a threaded request read: prepared on the evaluating thread.
struct DrawJob {
    ZuiIBuf* buf;
    int bytes;
    int mask;
    ZuiBPixel background;
    ZuiIRect roi;
    float xUnit, yUnit;
    ZuiGLRender* node;
    ZuiGLContext** contexts;
};

void drawShare(ZuiThread* self, void* arg) {
    const DrawJob* j = static_cast<const DrawJob*>(arg);
    ZuiIBuf share;
    // Starts as the whole strip; after the split, the width and origin are taken from rect and
    // share again.
    ZuiIRect rect(j->roi.x1, j->buf->firstRow, j->roi.x2, j->buf->firstRow + j->buf->rowCount);
    j->buf->threadIBuf(share, rect, j->bytes, int(self->index), int(self->count),
                       ZuiIBuf::SplitAuto);
    if (share.rowCount <= 0 || rect.x1 >= rect.x2) return;
    ZuiMSInfo info;
    info.base = share.colorPtr;
    info.width = unsigned(rect.width());
    info.height = unsigned(share.rowCount);
    info.stride = unsigned(rect.width() * 4 + share.colorSkip);
    info.type = j->bytes == 4 ? ZuiMSInfo::Float4 : j->bytes == 2 ? ZuiMSInfo::Short4
                                                                  : ZuiMSInfo::Byte4;
    ZuiGLMemSurface surface(info);
    ZuiGLContext& c = *j->contexts[self->index];
    c.attachSurface(&surface, j->xUnit, j->yUnit, float(rect.x1), float(share.firstRow));
    c.resetState();
    share.expand(rect.width(), j->bytes, j->background, 0, j->mask);
    j->node->render(c);
    // Called on the context itself, because no worker makes its context current for the C calls.
    c.xglFlush();
    c.attachSurface(nullptr);
}

} // namespace

void ZuiGLRender::drawShares(ZuiIBuf& buf, const ZuiIRect& roi, int bytes, int mask) {
    const double work = double(roi.width()) * buf.rowCount * 4 * bytes;
    const unsigned workers = std::min(unsigned(maxContexts), ZuiThread::m_workersFor(work));
    ZuiGLContext* contexts[maxContexts];
    // context() creates on first use without a lock, so every context is made here, before the
    // workers start.
    for (unsigned i = 0; i < workers; i++) contexts[i] = &context(int(i));
    DrawJob job{&buf,
                bytes,
                mask,
                m_bPixel,
                roi,
                m_settings->xPixelUnit()->asFloat(),
                m_settings->yPixelUnit()->asFloat(),
                this,
                contexts};
    // job and contexts live on this stack frame, so they must stay valid until the last worker has
    // finished.
    ZuiThread::m_fork(drawShare, &job, workers);
}
