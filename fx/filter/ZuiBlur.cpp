// The compound blur: its plugs, the expressions that derive the stage settings from them, the
// wiring of the two resampler stages, and the script functions.
#include "ZuiBlur.h"

#include "ZuiClassName.h"
#include "ZuiResampler.h"

namespace {

const ZuiName gaussName("gauss");

// The shrink factor follows a Hermite curve of the blur size: 1 up to 5, 2 at 25, 1 again
// from 50, so medium blurs keep more intermediate resolution. An image of no width or
// height has no intermediate size either, and its kernel scales stay 0 rather than 0 / 0.
const char* const xExprs[] = {
    "floor(xPixels*1000+0.5)/3000*settings.xPixelUnit",
    "_xP*_linearizer",
    "_xP<=_threshold ? rWidth : "
    "ceil(rWidth/max(1,_xPl/HermiteV(_xPl,0,[1,0,0]@5,[2,0,0]@25,[1,0,0]@50))*_reduction)",
    "rWidth > 0 ? _xPl/rWidth*_iw : 0",
};
const char* const yExprs[] = {
    "floor(yPixels*1000+0.5)/3000*settings.yPixelUnit",
    "_yP*_linearizer",
    "_yP<=_threshold ? rHeight : "
    "ceil(rHeight/max(1,_yPl/HermiteV(_yPl,0,[1,0,0]@5,[2,0,0]@25,[1,0,0]@50))*_reduction)",
    "rHeight > 0 ? _yPl/rHeight*_ih : 0",
};

} // namespace

ZUI_DEFINE_NODE_CLASS(ZuiBlur, "ZuiBlur", ZuiCMonadic);

ZuiBlur::ZuiBlur() {
    m_xPixels = addPlug(ZuiName("xPixels"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_xPixels->set(0.0f);
    m_yPixels = addPlug(ZuiName("yPixels"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_yPixels->set(0.0f);
    m_spread = addPlug(ZuiName("spread"), ZuiPlug::IntType, ZuiPlug::Input);
    m_spread->set(1);
    m_xFilter = addPlug(ZuiName("xFilter"), ZuiPlug::StringType, ZuiPlug::Input);
    m_xFilter->set(gaussName);
    m_yFilter = addPlug(ZuiName("yFilter"), ZuiPlug::StringType, ZuiPlug::Input);
    m_yFilter->set(gaussName);

    auto hidden = [this](const char* name, ZuiId type, auto value) {
        ZuiPlug* p = addPlug(ZuiName(name), type, ZuiPlug::Input, 1);
        p->set(value);
        return p;
    };
    hidden("_threshold", ZuiPlug::FloatType, 2.25f);
    hidden("_reduction", ZuiPlug::FloatType, 1.55f);
    hidden("_linearizer", ZuiPlug::FloatType, 0.75f);
    hidden("_xP", ZuiPlug::FloatType, xExprs[0]);
    hidden("_yP", ZuiPlug::FloatType, yExprs[0]);
    hidden("_xPl", ZuiPlug::FloatType, xExprs[1]);
    hidden("_yPl", ZuiPlug::FloatType, yExprs[1]);
    ZuiPlug* iw = hidden("_iw", ZuiPlug::IntType, xExprs[2]);
    ZuiPlug* ih = hidden("_ih", ZuiPlug::IntType, yExprs[2]);
    hidden("_fw", ZuiPlug::FloatType, xExprs[3]);
    hidden("_fh", ZuiPlug::FloatType, yExprs[3]);

    // Every blur has children of these two names; they are unique under their blur.
    m_stage1 = new ZuiResampler;
    m_stage1->setParent(this);
    m_stage1->setName("PipelineStage1", ZuiNode::ForceName);
    m_stage2 = new ZuiResampler;
    m_stage2->setParent(this);
    m_stage2->setName("PipelineStage2", ZuiNode::ForceName);

    m_stage1->getIn()->connect(m_in);
    m_stage2->getIn()->connect(m_stage1->getOut());
    m_cacheOut->connect(m_stage2->getOut());

    // The first stage shrinks with a gaussian above the threshold and otherwise leaves the
    // axis alone; the second filters at full size or enlarges back with the blur's kernels.
    m_stage1->outWidthPlug()->connect(iw);
    m_stage1->outHeightPlug()->connect(ih);
    m_stage1->xFilterPlug()->set(gaussName);
    m_stage1->yFilterPlug()->set(gaussName);
    m_stage1->xKernelScalePlug()->set("_xP>_threshold ? _fw/_reduction : 0");
    m_stage1->yKernelScalePlug()->set("_yP>_threshold ? _fh/_reduction : 0");
    m_stage1->xForcePlug()->set("_xP>_threshold");
    m_stage1->yForcePlug()->set("_yP>_threshold");

    m_stage2->outWidthPlug()->connect(m_in->width());
    m_stage2->outHeightPlug()->connect(m_in->height());
    m_stage2->xFilterPlug()->connect(m_xFilter);
    m_stage2->yFilterPlug()->connect(m_yFilter);
    m_stage2->xKernelScalePlug()->set("_xP>_threshold ? _fw : (_xP>0.333333f ? _xP : 0)");
    m_stage2->yKernelScalePlug()->set("_yP>_threshold ? _fh : (_yP>0.333333f ? _yP : 0)");
    m_stage2->xForcePlug()->set("_xP>0.333333f");
    m_stage2->yForcePlug()->set("_yP>0.333333f");

    for (ZuiResampler* stage : {m_stage1, m_stage2}) {
        stage->clipDodPlug()->set("spread == 0");
        stage->blackOutPlug()->connect(m_spread);
    }
}

ZuiBlur::~ZuiBlur() {}

// ---------------------------------------------------------------------------------------
// Script functions

extern "C" ZuiIPlug* SBlur(ZuiPlug* image, const char* xPixels, const char* yPixels,
                           const char* spread, const char* xFilter, const char* yFilter) {
    ZuiBlur* b = new ZuiBlur;
    b->setParent(ZuiNode::getRoot());
    ZuiFx::setFromTexts(
        {b->getXPixels(), b->getYPixels(), b->getSpread(), b->getXFilter(), b->getYFilter()},
        {xPixels, yPixels, spread, xFilter, yFilter});
    b->getIn()->connect(image);
    return b->getOut();
}

extern "C" ZuiIPlug* zuiBlurCreator(ZuiPlug* image, const char* xPixels, const char* yPixels,
                                    const char* spread, const char* xFilter, const char* yFilter) {
    return SBlur(image, xPixels, yPixels, spread, xFilter, yFilter);
}
