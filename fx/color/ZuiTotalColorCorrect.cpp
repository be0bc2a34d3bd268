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

ZUI_CREATOR(ColorCorrect, ZuiTotalColorCorrect, ZUI_MONADIC_PLUGS, ZUI_TOTALCOLORCORRECT_PLUGS)
