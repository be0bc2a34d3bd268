// The scale inner node: the wiring of the inner resampler, whose box and margins are
// expressions over the node's edges, and of the cache's window that places the box.
#include "ZuiMoveScale.h"

#include "ZuiCrop.h"
#include "ZuiICache.h"
#include "ZuiResampler.h"

ZUI_DEFINE_NODE_CLASS(ZuiMoveScale, "ZuiMoveScale", ZuiCMonadic);

ZuiMoveScale::ZuiMoveScale() {
    addPlugs();

    m_resampler = new ZuiResampler;
    m_resampler->setParent(this);
    m_resampler->setName("_scRes", ZuiNode::ForceName);
    m_resampler->getIn()->connect(m_in);
    m_cacheOut->connect(m_resampler->getOut());
    m_resampler->getXFilter()->connect(getXFilter());
    m_resampler->getYFilter()->connect(getYFilter());

    // The box, and the parts of its edge pixels the scaled image leaves uncovered; the input
    // margins stay 0 and the kernel scales 1.
    m_resampler->getOutWidth()->connect(getXs());
    m_resampler->getOutHeight()->connect(getYs());
    m_resampler->getOutLMargin()->set("_bcl-floor(_bcl)");
    m_resampler->getOutRMargin()->set("ceil(_bcr)-_bcr");
    m_resampler->getOutBMargin()->set("_bcb-floor(_bcb)");
    m_resampler->getOutTMargin()->set("ceil(_bct)-_bct");

    // The cache is read through a window of the input's size (right and top count from the
    // corner) that puts the box's corner at (floor(_bcl), floor(_bcb)) of the frame.
    ZuiVCrop* window = m_cache->getCrop();
    window->getLeft()->set("-floor(_bcl)");
    window->getBottom()->set("-floor(_bcb)");
    window->getRight()->connect(m_resampler->getIn()->width());
    window->getTop()->connect(m_resampler->getIn()->height());
    window->getPlug("_relativeCrop")->set(1);
}

ZuiMoveScale::~ZuiMoveScale() {}
