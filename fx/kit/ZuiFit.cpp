// Fit: the scale node's plugs hidden and driven by the box, the pre-crop in front of the
// resampler, the output window sized from the box, and the script function.
#include "ZuiFit.h"

#include "ZuiCrop.h"
#include "ZuiICache.h"
#include "ZuiResampler.h"

ZUI_DEFINE_NODE_CLASS(ZuiFit, "Fit", ZuiMoveScale);

ZuiFit::ZuiFit() {
    ZuiPlug::setFlag(ZuiPlug::Hidden, 1, 0, {getXPan(), getYPan(), getXScale(), getYScale()});
    addPlugs();
    addPlugBefore(getXSize(), getXPan());
    addPlugBefore(getYSize(), getYPan());

    // One scale for both axes, the smaller quotient, and the scaled image centred in the box.
    // width and height are in parameter pixels and floats, so the quotients never divide
    // integers.
    getXPan()->set("(xSize-width*xScale)/2");
    getYPan()->set("(ySize-height*yScale)/2");
    getXScale()->set("(width!=0 && height!=0) ? min(xSize/width,ySize/height) : 0");
    getYScale()->connect(getXScale());

    // In -> pre-crop -> resampler: with preCrop set the input is cut to its own frame.
    m_preCrop = new ZuiNCrop;
    m_preCrop->setParent(this);
    m_preCrop->setName("_preCrop", ZuiNode::ForceName);
    m_preCrop->getIn()->connect(m_in);
    m_preCrop->getPlug("_trueCrop")->connect(getPreCrop());
    getResampler()->getIn()->connect(m_preCrop->getOut());

    // The window keeps the scale node's corner but takes the box's size, and cuts everything
    // outside it.
    ZuiVCrop* window = getCache()->getCrop();
    window->getRight()->connect(getXFrame());
    window->getTop()->connect(getYFrame());
    window->getPlug("_trueCrop")->set(1);
}

ZuiFit::~ZuiFit() {}

// ---------------------------------------------------------------------------------------
// Script function

extern "C" ZuiIPlug* Fit(ZuiPlug* image, const char* xSize, const char* ySize, const char* xFilter,
                         const char* yFilter, const char* preCrop) {
    return ZuiFx::create<ZuiFit>({image}, {xSize, ySize, xFilter, yFilter, preCrop});
}
