// ApplyFilter: the plugs, the inner resampler's wiring, the identity text and the script
// function.
#include "ZuiApplyFilter.h"

#include "ZuiClassName.h"
#include "ZuiICache.h"
#include "ZuiMath.h"
#include "ZuiResampler.h"

ZUI_DEFINE_NODE_CLASS(ZuiApplyFilter, "ApplyFilter", ZuiCMonadic);

ZuiApplyFilter::ZuiApplyFilter() {
    addPlugs();

    m_resampler = new ZuiResampler;
    m_resampler->setParent(this);
    m_resampler->getIn()->connect(m_in);
    m_cacheOut->connect(m_resampler->getOut());
    m_resampler->getOutWidth()->connect(m_in->width());
    m_resampler->getOutHeight()->connect(m_in->height());
    m_resampler->getXFilter()->connect(getXFilter());
    m_resampler->getYFilter()->connect(getYFilter());
    m_resampler->getXKernelScale()->connect(getXScale());
    m_resampler->getYKernelScale()->connect(getYScale());
    m_resampler->getXForce()->set(1);
    m_resampler->getYForce()->set(1);
    m_resampler->getBlackOut()->connect(getSpread());

    // The output is named here rather than by the cache, so that a filter that does nothing
    // answers its input's identity.
    ZuiPlug* id = m_out->cacheId();
    id->disconnect();
    lockPlugs({id});
    id->addDependencies({m_cache->getOut()->cacheId(), m_in->cacheId()});
    for (ZuiPlug* p : m_table) id->addDependency(p);
}

ZuiApplyFilter::~ZuiApplyFilter() {}

int ZuiApplyFilter::eval(ZuiPlug* p) {
    if (p == m_out->cacheId()) {
        // The cache's identity first, so that the resampler is set up for this image.
        m_cache->getOut()->cacheId()->asVoid();
        const ZuiName in = m_in->getCacheId();
        const float kx = ZuiRound(getXScale()->asFloat(), 3),
                    ky = ZuiRound(getYScale()->asFloat(), 3);
        const int s = getSpread()->asInt() != 0;
        if (kx > 0 || ky > 0)
            // Named by the filter as read, not the arguments as given.
            p->set(makeIdentity("%s(%s,\"%s\",\"%s\",%g,%g,%d)", className().text(), in.text(),
                                getXFilter()->asString().text(), getYFilter()->asString().text(),
                                double(kx), double(ky), s));
        else
            p->set(in);
    }
    return ZuiCMonadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(ApplyFilter, ZuiApplyFilter, ZUI_MONADIC_PLUGS, ZUI_APPLY_FILTER_PLUGS)
