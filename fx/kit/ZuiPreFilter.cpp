// The pre-filter: the wiring of the region crop and the resampler, and the region, size and
// kernel scale of each axis.
#include "ZuiPreFilter.h"

#include "ZuiCrop.h"
#include "ZuiICache.h"
#include "ZuiMath.h"
#include "ZuiResampler.h"

#include <algorithm>
#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiPreFilter, "ZuiPreFilter", ZuiCMonadic);

namespace {

// The largest side made, as for a resize: a stray enlarging scale cannot ask for an image no
// memory holds.
const int maxSide = 32000;

} // namespace

ZuiPreFilter::ZuiPreFilter() {
    addPlugs();

    // The region taken: an absolute window on the input.
    m_crop = new ZuiVCrop;
    m_crop->setParent(this);
    m_crop->getSettings()->xPixelUnit()->set(1.0f);
    m_crop->getSettings()->yPixelUnit()->set(1.0f);
    m_crop->getIn()->connect(m_in);
    m_crop->getLeft()->connect(getIx1());
    m_crop->getBottom()->connect(getIy1());
    m_crop->getRight()->connect(getIx2());
    m_crop->getTop()->connect(getIy2());

    // ... made _rw x _rh pixels.
    m_resampler = new ZuiResampler;
    m_resampler->setParent(this);
    m_resampler->getSettings()->xPixelUnit()->set(1.0f);
    m_resampler->getSettings()->yPixelUnit()->set(1.0f);
    m_resampler->getIn()->connect(m_crop->getOut());
    m_resampler->getOutWidth()->connect(getRw());
    m_resampler->getOutHeight()->connect(getRh());
    m_resampler->getXFilter()->connect(getXFilter());
    m_resampler->getYFilter()->connect(getYFilter());
    m_cacheOut->connect(m_resampler->getOut());

    // The frame keeps the input's size, the region made at its origin; the image left alone
    // is the region crop's.
    ZuiVCrop* window = m_cache->getCrop();
    window->getRight()->connect(m_in->width());
    window->getTop()->connect(m_in->height());
    m_cache->getRefCacheId()->connect(m_crop->getOut()->cacheId());

    for (ZuiPlug* p : {getRw(), getIx1(), getIx2()})
        p->addDependencies({getXScale(), m_in->cacheId()});
    for (ZuiPlug* p : {getRh(), getIy1(), getIy2()})
        p->addDependencies({getYScale(), m_in->cacheId()});
}

ZuiPreFilter::~ZuiPreFilter() {}

void ZuiPreFilter::computeAxis(bool x) {
    // The plugs follow the input through its identity: bring that up to date, so that a later
    // change of the input reaches them.
    m_in->cacheId()->asVoid();
    const ZuiIRect d = m_in->getDod();
    const float s = (x ? getXScale() : getYScale())->asFloat();
    const int size = x ? m_in->getWidth() : m_in->getHeight();
    const int a = x ? d.x1 : d.y1, b = x ? d.x2 : d.y2;
    const double w = double(b) - double(a);
    int from = 0, to = size, made = size;
    double kernelScale = 1;
    // An empty domain makes nothing to shrink: the axis passes through rather than divide by
    // a width of 0.
    if (s != 1.0f && s > 0 && std::isfinite(s) && w > 0) {
        const int n = std::min(std::max(zuiFloorToInt(w * s), 1), maxSide);
        if (n != w) {
            from = a;
            to = b;
            made = n;
            kernelScale = (n / (w * s) + 2) / 3;
        }
    }
    (x ? getIx1() : getIy1())->set(from);
    (x ? getIx2() : getIy2())->set(to);
    (x ? getRw() : getRh())->set(made);
    (x ? m_resampler->getXKernelScale() : m_resampler->getYKernelScale())
        ->set(float(kernelScale));
}

bool ZuiPreFilter::needColumns(int firstRow, std::vector<ZuiResampler::Columns> columns) {
    // An image the cache keeps is read again by others, who may need every column: the
    // decision of the pass comes first.
    m_cache->getCacheMode()->asVoid();
    if (m_cache->getEntry()) {
        wholeRows();
        return false;
    }
    m_resampler->needColumns(firstRow, std::move(columns));
    return true;
}

void ZuiPreFilter::wholeRows() {
    m_resampler->needColumns(0, {});
}

int ZuiPreFilter::eval(ZuiPlug* p) {
    const int r = ZuiCMonadic::eval(p);
    if (p->isValid()) return r;
    if (p == getRw() || p == getIx1() || p == getIx2())
        computeAxis(true);
    else if (p == getRh() || p == getIy1() || p == getIy2())
        computeAxis(false);
    return r;
}
