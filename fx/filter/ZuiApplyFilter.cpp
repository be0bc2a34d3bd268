// ApplyFilter: the plugs, the inner resampler's wiring, the identity text and the script
// function.
#include "ZuiApplyFilter.h"

#include "ZuiClassName.h"
#include "ZuiICache.h"
#include "ZuiMath.h"
#include "ZuiResampler.h"

ZUI_DEFINE_NODE_CLASS(ZuiApplyFilter, "ApplyFilter", ZuiCMonadic);

ZuiApplyFilter::ZuiApplyFilter() {
    m_xFilter = addPlug(ZuiName("xFilter"), ZuiPlug::StringType, ZuiPlug::Input);
    m_xFilter->set(ZuiName("default"));
    m_yFilter = addPlug(ZuiName("yFilter"), ZuiPlug::StringType, ZuiPlug::Input);
    m_yFilter->set(ZuiName("default"));
    m_xScale = addPlug(ZuiName("xScale"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_xScale->set(1.0f);
    m_yScale = addPlug(ZuiName("yScale"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_yScale->set(1.0f);
    m_spread = addPlug(ZuiName("spread"), ZuiPlug::IntType, ZuiPlug::Input);
    m_spread->set(0);

    m_resampler = new ZuiResampler;
    m_resampler->setParent(this);
    m_resampler->getIn()->connect(m_in);
    m_cacheOut->connect(m_resampler->getOut());
    m_resampler->outWidthPlug()->connect(m_in->width());
    m_resampler->outHeightPlug()->connect(m_in->height());
    m_resampler->xFilterPlug()->connect(m_xFilter);
    m_resampler->yFilterPlug()->connect(m_yFilter);
    m_resampler->xKernelScalePlug()->connect(m_xScale);
    m_resampler->yKernelScalePlug()->connect(m_yScale);
    m_resampler->xForcePlug()->set(1);
    m_resampler->yForcePlug()->set(1);
    m_resampler->blackOutPlug()->connect(m_spread);

    // The output is named here rather than by the cache, so that a filter that does nothing
    // answers its input's identity.
    ZuiPlug* id = m_out->cacheId();
    id->disconnect();
    lockPlugs({id});
    id->addDependencies({m_cache->getOut()->cacheId(), m_in->cacheId(), m_xFilter, m_yFilter,
                         m_xScale, m_yScale, m_spread});
}

ZuiApplyFilter::~ZuiApplyFilter() {}

int ZuiApplyFilter::eval(ZuiPlug* p) {
    if (p == m_out->cacheId()) {
        // The cache's identity first, so that the resampler is set up for this image.
        m_cache->getOut()->cacheId()->asVoid();
        const ZuiName in = m_in->getCacheId();
        const float kx = ZuiRound(m_xScale->asFloat(), 3), ky = ZuiRound(m_yScale->asFloat(), 3);
        const int s = m_spread->asInt() != 0;
        if (kx > 0 || ky > 0)
            p->set(makeIdentity("%s(%s,\"%s\",\"%s\",%g,%g,%d)", className().text(), in.text(),
                                m_xFilter->asString().text(), m_yFilter->asString().text(),
                                double(kx), double(ky), s));
        else
            p->set(in);
    }
    return ZuiCMonadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

extern "C" ZuiIPlug* ApplyFilter(ZuiPlug* image, const char* xFilter, const char* yFilter,
                                 const char* xScale, const char* yScale, const char* spread) {
    ZuiApplyFilter* f = new ZuiApplyFilter;
    f->setParent(ZuiNode::getRoot());
    ZuiFx::setFromTexts(
        {f->getXFilter(), f->getYFilter(), f->getXScale(), f->getYScale(), f->getSpread()},
        {xFilter, yFilter, xScale, yScale, spread});
    f->getIn()->connect(image);
    return f->getOut();
}
