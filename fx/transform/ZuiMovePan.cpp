// The pan inner node: the split of the move between the cache's window and the inner
// resampler's margins, and the kernel names handed to the resampler.
#include "ZuiMovePan.h"

#include "ZuiCrop.h"
#include "ZuiICache.h"
#include "ZuiResampler.h"
#include "ZuiSys.h"

ZUI_DEFINE_NODE_CLASS(ZuiMovePan, "ZuiMovePan", ZuiCMonadic);

ZuiMovePan::ZuiMovePan() {
    addPlugs();

    m_resampler = new ZuiResampler;
    m_resampler->setParent(this);
    m_resampler->getIn()->connect(m_in);
    m_cacheOut->connect(m_resampler->getOut());
    m_resampler->getXFilter()->connect(getXKernel());
    m_resampler->getYFilter()->connect(getYKernel());
    getXKernel()->addDependency(getXFilter());
    getYKernel()->addDependency(getYFilter());

    // The sub-pixel remainder as margins: a positive move leaves its fraction uncovered on the
    // input's right and the output's left; a negative one the rest of the pixel on the
    // input's left and the output's right. Every other resampler plug keeps its default: the
    // output has the input's size and no pass runs when there is no fraction.
    m_resampler->getInLMargin()->set("_eXPan < 0 && _xFrac != 0 ? 1.0f-_xFrac : 0");
    m_resampler->getInBMargin()->set("_eYPan < 0 && _yFrac != 0 ? 1.0f-_yFrac : 0");
    m_resampler->getInRMargin()->set("_eXPan < 0 ? 0 : _xFrac");
    m_resampler->getInTMargin()->set("_eYPan < 0 ? 0 : _yFrac");
    m_resampler->getOutLMargin()->connect(m_resampler->getInRMargin());
    m_resampler->getOutBMargin()->connect(m_resampler->getInTMargin());
    m_resampler->getOutRMargin()->connect(m_resampler->getInLMargin());
    m_resampler->getOutTMargin()->connect(m_resampler->getInBMargin());

    // The whole pixels: the cache is read through a window of the input's size whose corner
    // is at (_xShift, _yShift).
    ZuiVCrop* window = m_cache->getCrop();
    window->getLeft()->connect(getXShift());
    window->getBottom()->connect(getYShift());
    window->getRight()->set("width+_xShift");
    window->getTop()->set("height+_yShift");
}

ZuiMovePan::~ZuiMovePan() {}

int ZuiMovePan::eval(ZuiPlug* p) {
    if (p == getXKernel() || p == getYKernel()) {
        const ZuiName text = (p == getXKernel() ? getXFilter() : getYFilter())->asString();
        static const ZuiName panFilter("panFilter");
        p->set(!text.isNull() && ZuiSys::strcasecmp(text.text(), "default") == 0 ? panFilter
                                                                                  : text);
    }
    return ZuiCMonadic::eval(p);
}
