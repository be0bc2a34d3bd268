// Colour replacement and the compound colour corrector over the worker pool: one worker and
// eight make the same image at each depth, on strips taller and shorter than the worker
// count.
#include "ZuiColorReplace.h"
#include "ZuiTotalColorCorrect.h"
#include "fx_kit.h"

namespace {

class TotalCcThreads : public FxTest {};

TEST_F(TotalCcThreads, OneWorkerOrEightMakeTheSameImage) {
    expectSameForAnyWorkerCount({
        {"ColorReplace", 31,
         [](ZuiPlug* in) {
             return ColorReplace(in, "1", "0.5", "0.25", "0.75", "0.75", "0.5", "0.25", "0.2",
                                 "0.2", "0.5", "0.3", "0.5", "0.3");
         }},
        {"ColorReplace of a grey image", 4 | 1,
         [](ZuiPlug* in) {
             return ColorReplace(in, "0", "0.5", "0.5", "0.5", "0.25", "0.5", "0.75", "0", "0", "0",
                                 "0", "0.3", "0.2");
         }},
        {"ColorCorrect", 31,
         [](ZuiPlug* in) {
             ZuiTotalColorCorrect* n = new ZuiTotalColorCorrect;
             n->setParent(ZuiNode::getRoot());
             n->getIn()->connect(in);
             n->getPlug("rGain")->set(1.5f);
             n->getPlug("glContrast")->set(2.0f);
             n->getPlug("bhGamma")->set(0.8f);
             n->getRSource()->set(0.5f);
             n->getRReplace()->set(0.2f);
             n->getHueRange()->set(0.5f);
             n->getSatRange()->set(1.0f);
             n->getValRange()->set(1.0f);
             n->getReorderChannels()->set("gbraz");
             return n->getOut();
         }},
    });
}

} // namespace
