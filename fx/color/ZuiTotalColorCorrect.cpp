// The compound colour corrector: its inner chain, the connections of its plugs to the inner
// nodes' and the script function.
#include "ZuiTotalColorCorrect.h"

#include "ZuiColorReplace.h"
#include "ZuiMDiv.h"
#include "ZuiMMult.h"
#include "ZuiReorder.h"
#include "ZuiSelect.h"

ZUI_DEFINE_NODE_CLASS(ZuiTotalColorCorrect, "ColorCorrect", ZuiMonadic);

ZuiTotalColorCorrect::ZuiTotalColorCorrect() {
    addPlugs();

    // In -> un-premultiplier, and the input switch between In and it.
    m_div = new ZuiMatteDiv;
    m_div->setParent(this);
    m_div->getIgnoreZero()->set(1);
    m_div->getIn()->connect(m_in);
    m_inSwitch = new ZuiSelect;
    m_inSwitch->setParent(this);
    m_inSwitch->getIn()->connect(m_in);
    m_inSwitch->addBranch(m_div->getOut());
    m_inSwitch->getBranchPlug()->connect(getPreMultiplied());

    // The replacement, the range correction and the reordering.
    m_replace = new ZuiColorReplace;
    m_replace->setParent(this);
    m_replace->getIn()->connect(m_inSwitch->getOut());
    m_correct = new ZuiColorCorrect;
    m_correct->setParent(this);
    m_correct->getIn()->connect(m_replace->getOut());
    m_reorder = new ZuiReorder;
    m_reorder->setParent(this);
    m_reorder->getIn()->connect(m_correct->getOut());

    // The colour replacer's plugs follow the compound's of the same names.
    for (int k = AffectAlpha; k <= ValFalloff; k++) {
        ZuiPlug* own = m_table[k];
        m_replace->getPlug(own->getName())->connect(own);
    }
    // The range corrector's: its curves are the compound's curves' inputs (listed in their
    // place among the public plugs); its ranges and inverts follow the compound's.
    for (int k = 0; k < 104; k++) {
        ZuiPlug* own = m_table[ColorCorrectVersion + 1 + k];
        ZuiPlug* inner = m_correct->getPlug(own->getName());
        if (k < 4) {
            own->connect(inner);
            own->setFlag(ZuiPlug::Control, 1);
        } else {
            inner->connect(own);
        }
    }
    m_correct->getLowWeight()->connect(getLow());
    m_correct->getHighWeight()->connect(getHigh());
    m_correct->getTransOrder()->connect(getTransOrder());
    m_correct->getViewRange()->connect(getViewRange());
    m_reorder->getChannels()->connect(getReorderChannels());

    // The premultiplier, and the output switch between the reordered image and it. An input
    // without alpha was never divided: it is not multiplied either.
    m_mult = new ZuiMatteMult;
    m_mult->setParent(this);
    m_mult->getIgnoreZero()->set(0);
    m_mult->getIn()->connect(m_reorder->getOut());
    m_mult->multiplyOnlyWithAlphaOf(m_in);
    m_outSwitch = new ZuiSelect;
    m_outSwitch->setParent(this);
    m_outSwitch->getIn()->connect(m_reorder->getOut());
    m_outSwitch->addBranch(m_mult->getOut());
    m_outSwitch->getBranchPlug()->connect(getPreMultiplied());
    m_inSwitch->choose();
    m_outSwitch->choose();
    m_out->connect(m_outSwitch->getOut());
}

ZuiTotalColorCorrect::~ZuiTotalColorCorrect() {}

extern "C" ZuiIPlug* ColorCorrect(
    ZuiPlug* image, const char* colorCorrectVersion, const char* rExpr, const char* gExpr,
    const char* bExpr, const char* mExpr, const char* rContrast, const char* gContrast,
    const char* bContrast, const char* mContrast, const char* rCenter, const char* gCenter,
    const char* bCenter, const char* mCenter, const char* rSoftClip, const char* gSoftClip,
    const char* bSoftClip, const char* mSoftClip, const char* rGamma, const char* gGamma,
    const char* bGamma, const char* mGamma, const char* rGain, const char* gGain, const char* bGain,
    const char* mGain, const char* rAdd, const char* gAdd, const char* bAdd, const char* mAdd,
    const char* rlContrast, const char* glContrast, const char* blContrast, const char* mlContrast,
    const char* rlCenter, const char* glCenter, const char* blCenter, const char* mlCenter,
    const char* rlSoftClip, const char* glSoftClip, const char* blSoftClip, const char* mlSoftClip,
    const char* rlGamma, const char* glGamma, const char* blGamma, const char* mlGamma,
    const char* rlGain, const char* glGain, const char* blGain, const char* mlGain,
    const char* rlAdd, const char* glAdd, const char* blAdd, const char* mlAdd,
    const char* rmContrast, const char* gmContrast, const char* bmContrast, const char* mmContrast,
    const char* rmCenter, const char* gmCenter, const char* bmCenter, const char* mmCenter,
    const char* rmSoftClip, const char* gmSoftClip, const char* bmSoftClip, const char* mmSoftClip,
    const char* rmGamma, const char* gmGamma, const char* bmGamma, const char* mmGamma,
    const char* rmGain, const char* gmGain, const char* bmGain, const char* mmGain,
    const char* rmAdd, const char* gmAdd, const char* bmAdd, const char* mmAdd,
    const char* rhContrast, const char* ghContrast, const char* bhContrast, const char* mhContrast,
    const char* rhCenter, const char* ghCenter, const char* bhCenter, const char* mhCenter,
    const char* rhSoftClip, const char* ghSoftClip, const char* bhSoftClip, const char* mhSoftClip,
    const char* rhGamma, const char* ghGamma, const char* bhGamma, const char* mhGamma,
    const char* rhGain, const char* ghGain, const char* bhGain, const char* mhGain,
    const char* rhAdd, const char* ghAdd, const char* bhAdd, const char* mhAdd, const char* invertR,
    const char* invertG, const char* invertB, const char* invertA, const char* low,
    const char* high, const char* transOrder, const char* affectAlpha, const char* rSource,
    const char* gSource, const char* bSource, const char* rReplace, const char* gReplace,
    const char* bReplace, const char* hueRange, const char* hueFalloff, const char* satRange,
    const char* satFalloff, const char* valRange, const char* valFalloff,
    const char* reorderChannels, const char* preMultiplied, const char* viewRange) {
    return ZuiFx::create<ZuiTotalColorCorrect>({image}, {colorCorrectVersion,
                                                         rExpr,
                                                         gExpr,
                                                         bExpr,
                                                         mExpr,
                                                         rContrast,
                                                         gContrast,
                                                         bContrast,
                                                         mContrast,
                                                         rCenter,
                                                         gCenter,
                                                         bCenter,
                                                         mCenter,
                                                         rSoftClip,
                                                         gSoftClip,
                                                         bSoftClip,
                                                         mSoftClip,
                                                         rGamma,
                                                         gGamma,
                                                         bGamma,
                                                         mGamma,
                                                         rGain,
                                                         gGain,
                                                         bGain,
                                                         mGain,
                                                         rAdd,
                                                         gAdd,
                                                         bAdd,
                                                         mAdd,
                                                         rlContrast,
                                                         glContrast,
                                                         blContrast,
                                                         mlContrast,
                                                         rlCenter,
                                                         glCenter,
                                                         blCenter,
                                                         mlCenter,
                                                         rlSoftClip,
                                                         glSoftClip,
                                                         blSoftClip,
                                                         mlSoftClip,
                                                         rlGamma,
                                                         glGamma,
                                                         blGamma,
                                                         mlGamma,
                                                         rlGain,
                                                         glGain,
                                                         blGain,
                                                         mlGain,
                                                         rlAdd,
                                                         glAdd,
                                                         blAdd,
                                                         mlAdd,
                                                         rmContrast,
                                                         gmContrast,
                                                         bmContrast,
                                                         mmContrast,
                                                         rmCenter,
                                                         gmCenter,
                                                         bmCenter,
                                                         mmCenter,
                                                         rmSoftClip,
                                                         gmSoftClip,
                                                         bmSoftClip,
                                                         mmSoftClip,
                                                         rmGamma,
                                                         gmGamma,
                                                         bmGamma,
                                                         mmGamma,
                                                         rmGain,
                                                         gmGain,
                                                         bmGain,
                                                         mmGain,
                                                         rmAdd,
                                                         gmAdd,
                                                         bmAdd,
                                                         mmAdd,
                                                         rhContrast,
                                                         ghContrast,
                                                         bhContrast,
                                                         mhContrast,
                                                         rhCenter,
                                                         ghCenter,
                                                         bhCenter,
                                                         mhCenter,
                                                         rhSoftClip,
                                                         ghSoftClip,
                                                         bhSoftClip,
                                                         mhSoftClip,
                                                         rhGamma,
                                                         ghGamma,
                                                         bhGamma,
                                                         mhGamma,
                                                         rhGain,
                                                         ghGain,
                                                         bhGain,
                                                         mhGain,
                                                         rhAdd,
                                                         ghAdd,
                                                         bhAdd,
                                                         mhAdd,
                                                         invertR,
                                                         invertG,
                                                         invertB,
                                                         invertA,
                                                         low,
                                                         high,
                                                         transOrder,
                                                         affectAlpha,
                                                         rSource,
                                                         gSource,
                                                         bSource,
                                                         rReplace,
                                                         gReplace,
                                                         bReplace,
                                                         hueRange,
                                                         hueFalloff,
                                                         satRange,
                                                         satFalloff,
                                                         valRange,
                                                         valFalloff,
                                                         reorderChannels,
                                                         preMultiplied,
                                                         viewRange});
}
