// The video file output: its inner sizing graph, the modes and the video frame size.
#include "ZuiVFileOut.h"

#include "ZuiBytes.h"
#include "ZuiCrop.h"
#include "ZuiFit.h"
#include "ZuiGlobals.h"
#include "ZuiResize.h"
#include "ZuiScript.h"
#include "ZuiSelect.h"

#include <cstdarg>

const ZuiName ZuiVFileOut::retainSizeNm("Retain Size");
const ZuiName ZuiVFileOut::fitToVideoNm("Fit To Video");
const ZuiName ZuiVFileOut::scaleToVideoNm("Scale To Video");

namespace {

// Looked up on the first call and shared by all nodes of the class afterwards.
ZuiPlug* formatKey() {
    static ZuiPlug* key = ZuiGlobals::ref(ZuiName("script.format"), ZuiPlug::StringType, 1);
    return key;
}

} // namespace

ZUI_DEFINE_NODE_CLASS(ZuiVFileOut, "VFileOut", ZuiFileOut);

ZuiVFileOut::ZuiVFileOut() {
    m_bytes->getOutBytes()->set(1);
    ZuiIPlug* image = m_bytes->getOut();
    // The order of connection fixes the branch numbers: the plain image is 1, Fit 2 and Resize 3,
    // and notify() selects by these numbers. Adding a branch between them means changing notify()
    // too.
    m_select = new ZuiSelect;
    m_select->setParent(this);
    m_select->getIn()->connect(image);
    m_fit = new ZuiFit;
    m_fit->setParent(this);
    m_fit->getIn()->connect(image);
    m_select->addBranch(m_fit->getOut());
    m_resize = new ZuiResize;
    m_resize->setParent(this);
    m_resize->getIn()->connect(image);
    m_select->addBranch(m_resize->getOut());
    m_crop->getIn()->connect(m_select->getOut());

    addPlugs();
    getResolution()->setNotify(1);
    getFormat()->setNotify(1);
    // The Select takes the branch of the default mode, as of every mode set later.
    notify(getResolution());
    getFormat()->connect(formatKey());
    // The output's cache identity has to change with the mode and the format, and eval() uses its
    // evaluation to bring the sizes up to date.
    m_out->cacheId()->addDependencies({getResolution(), getFormat()});
}

ZuiVFileOut::~ZuiVFileOut() {}

int ZuiVFileOut::notify(ZuiPlug* p) {
    if (p == getResolution()) {
        const ZuiName r = getResolution()->asString();
        // Any text other than the two video modes, a misspelt one included, falls to branch 1 and
        // keeps the image's size.
        m_select->getBranchPlug()->set(r == scaleToVideoNm ? 3 : r == fitToVideoNm ? 2 : 1);
    } else if (p == getFormat()) {
        setCropResolution();
    }
    return ZuiFileOut::notify(p);
}

int ZuiVFileOut::eval(ZuiPlug* p) {
    if (p == m_out->cacheId()) {
        getResolution()->asVoid();
        getFormat()->asVoid();
        setCropResolution();
    }
    return ZuiFileOut::eval(p);
}

// The nearest script above the node decides; without one the initial 720 by 576 stands. All three
// nodes are sized whatever the mode, so changing the branch needs no new sizes. Aspect, rate and
// timecode are fetched only because getFormat() hands them out together with the size.
void ZuiVFileOut::setCropResolution() {
    int width = 720, height = 576;
    for (ZuiNode* n = getParent(); n; n = n->getParent())
        if (ZuiScript* s = dynamic_cast<ZuiScript*>(n)) {
            float aspect = 0, fps = 0;
            ZuiName timecode;
            s->getFormat(width, height, aspect, fps, timecode);
            break;
        }
    ZuiCrop* crop = static_cast<ZuiCrop*>(m_crop);
    // An expression rather than a number, so that the crop cuts and does not enlarge: for a 720 by
    // 576 frame, an image of 1000 by 400 gives right 720 and top 400.
    crop->getRight()->set(ZuiName::sprintf("min(%d,width)", width));
    crop->getTop()->set(ZuiName::sprintf("min(%d,height)", height));
    m_resize->getXSize()->set(width);
    m_resize->getYSize()->set(height);
    m_fit->getXSize()->set(width);
    m_fit->getYSize()->set(height);
}

ZUI_COUNTED_CREATOR(VFileOut, Node, ZUI_TEXTS_TAIL, ZUI_VFILEOUT_CALL) {
    ZuiVFileOut* f = new ZuiVFileOut;
    ZuiIPlug* out = ZuiFx::setUpCreated(
        f, {imageIn}, {textImageName, textFileFormat, textResolution}, ZuiFx::NullKeepsDefault);
    while (call.left() > 0) f->addSetting(call.nextText());
    return out;
}

extern "C" ZuiName xfxVFileOutSizeList() {
    return ZuiName::sprintf("%s|%s|%s", ZuiVFileOut::retainSizeNm.text(),
                            ZuiVFileOut::fitToVideoNm.text(), ZuiVFileOut::scaleToVideoNm.text());
}
