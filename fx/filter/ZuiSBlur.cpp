// The compound blur: the wiring of the two resampler stages, whose settings are expressions
// over the blur's plugs, and the script functions.
#include "ZuiSBlur.h"

#include "ZuiClassName.h"
#include "ZuiResampler.h"

namespace {

const ZuiName gaussName("gauss");

} // namespace

ZUI_DEFINE_NODE_CLASS(ZuiSBlur, "ZuiBlur", ZuiCMonadic);

ZuiSBlur::ZuiSBlur() {
    addPlugs();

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
    m_stage1->getOutWidth()->connect(getIw());
    m_stage1->getOutHeight()->connect(getIh());
    m_stage1->getXFilter()->set(gaussName);
    m_stage1->getYFilter()->set(gaussName);
    m_stage1->getXKernelScale()->set("_xP>_threshold ? _fw/_reduction : 0");
    m_stage1->getYKernelScale()->set("_yP>_threshold ? _fh/_reduction : 0");
    m_stage1->getXForce()->set("_xP>_threshold");
    m_stage1->getYForce()->set("_yP>_threshold");

    m_stage2->getOutWidth()->connect(m_in->width());
    m_stage2->getOutHeight()->connect(m_in->height());
    m_stage2->getXFilter()->connect(getXFilter());
    m_stage2->getYFilter()->connect(getYFilter());
    m_stage2->getXKernelScale()->set("_xP>_threshold ? _fw : (_xP>0.333333f ? _xP : 0)");
    m_stage2->getYKernelScale()->set("_yP>_threshold ? _fh : (_yP>0.333333f ? _yP : 0)");
    m_stage2->getXForce()->set("_xP>0.333333f");
    m_stage2->getYForce()->set("_yP>0.333333f");

    for (ZuiResampler* stage : {m_stage1, m_stage2}) {
        stage->getClipDod()->set("spread == 0");
        stage->getBlackOut()->connect(getSpread());
    }
}

ZuiSBlur::~ZuiSBlur() {}

// ---------------------------------------------------------------------------------------
// Script functions

ZUI_CREATOR(SBlur, ZuiSBlur, ZUI_MONADIC_PLUGS, ZUI_SBLUR_PLUGS)

// Not declared in a header: in C++ the name is the channel blur's class (ZuiBlur.h).
ZUI_CREATOR(ZuiBlur, ZuiSBlur, ZUI_MONADIC_PLUGS, ZUI_SBLUR_PLUGS)
