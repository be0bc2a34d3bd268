// VTROut: the plugs and the inner conform chain, the record range kept in step, the answers
// of the secondary output, the strips encoded into the client's frame buffer, the saved
// form, and the script function.
#include "ZuiVtrOut.h"

#include "ZuiBytes.h"
#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiFit.h"
#include "ZuiGlobals.h"
#include "ZuiReInterlace.h"
#include "ZuiResampler.h"
#include "ZuiSelect.h"
#include "ZuiSys.h"

#include "FLyuvcodec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>

namespace {

// The video-out viewer's conform mode, which a conform mode other than the three names
// follows; the script document makes it too.
ZuiPlug* viewerConform() {
    static ZuiPlug* p = ZuiGlobals::ref(ZuiName("gui._vhViewerConform"), ZuiPlug::IntType, 1);
    return p;
}
[[maybe_unused]] const bool viewerConformLookedUp = (viewerConform(), true);

} // namespace

ZuiNode* ZuiVtrOut::instantiate() const {
    return new ZuiVtrOut;
}

ZuiName ZuiVtrOut::className() const {
    return m_fileOutput ? fileOutputClassName() : thisClassName();
}

const ZuiName& ZuiVtrOut::fileOutputClassName() {
    static const ZuiName name("VTRFileOut");
    return name;
}
[[maybe_unused]] static const ZuiName& vtrFileOutInterned = ZuiVtrOut::fileOutputClassName();

ZUI_REGISTER_CLASS(ZuiVtrOut, "VTROut", ZuiIOutput);

const char* const ZuiVtrOut::cropLeftText = "min( 0, -(xRes/2-width/2) )";
const char* const ZuiVtrOut::cropBottomText = "min( 0, -(yRes/2-height/2) )";

ZuiVtrOut::ZuiVtrOut() {
    addPlugs();
    ZuiPlug::setFlag(ZuiPlug::Notify, 1, 0,
                     {getInTime(), getDurationFrames(), getTimecodeMode(), getInTimecode(),
                      getOutTimecode(), getDurationText()});
    getConformModeInt()->addDependency(getConformMode());
    // Nothing is written until the client switches rendering on for the frames it renders.
    m_settings->render()->set(0);

    // Each inner node goes in front of the secondary input: base re-interlacer, Bytes,
    // re-interlacer, the conform branches under Select, the final resampler.
    ZuiIPlug* chain = ZuiIPlug::cast(m_secIn->getInput());
    m_secIn->disconnect();

    m_bytes = new ZuiBytes;
    addChild(m_bytes);
    m_bytes->getOutBytes()->connect(getOurBytes());
    m_bytes->getIn()->connect(chain);

    m_innerRI = new ZuiReInterlace;
    addChild(m_innerRI);
    m_innerRI->getEnableReInterlacing()->set(1);
    m_innerRI->getIn()->connect(m_bytes->getOut());
    ZuiIPlug* image = m_innerRI->getOut();

    m_fit = new ZuiFit;
    addChild(m_fit);
    m_fit->getXSize()->connect(getOutWidth());
    m_fit->getYSize()->connect(getOutHeight());
    m_fit->getXFilter()->connect(getConformFilter());
    m_fit->getYFilter()->connect(getConformFilter());
    m_fit->getIn()->connect(image);

    m_crop = new ZuiRCrop;
    addChild(m_crop);
    m_crop->getLeft()->set(cropLeftText);
    m_crop->getBottom()->set(cropBottomText);
    m_crop->getRight()->connect(getOutWidth());
    m_crop->getTop()->connect(getOutHeight());
    m_crop->getIn()->connect(image);

    m_resize = new ZuiResampler;
    addChild(m_resize);
    m_resize->getOutWidth()->connect(getOutWidth());
    m_resize->getOutHeight()->connect(getOutHeight());
    m_resize->getXFilter()->connect(getConformFilter());
    m_resize->getYFilter()->connect(getConformFilter());
    m_resize->getIn()->connect(image);

    m_select = new ZuiSelect;
    addChild(m_select);
    m_select->getIn()->connect(m_fit->getOut());
    m_select->addBranch(m_crop->getOut());
    m_select->addBranch(m_resize->getOut());
    m_select->getBranchPlug()->set(
        "_conformModeInt == 3 ? gui._vhViewerConform + 1 : _conformModeInt + 1");

    m_final = new ZuiResampler;
    addChild(m_final);
    m_final->getOutWidth()->connect(getOutWidth());
    m_final->getOutHeight()->connect(getOutHeight());
    m_final->getXFilter()->set("impulse");
    m_final->getYFilter()->set("impulse");
    m_final->getIn()->connect(m_select->getOut());
    m_secIn->connect(m_final->getOut());

    // What is delivered is the node's own: the whole frame, red, green and blue, under an
    // identity that follows the encoding.
    ZuiIPlug* so = m_secOut;
    lockPlugs({so->roi(), so->mask()});
    so->roi()->addDependencies({so->width(), so->height()});
    so->mask()->addDependency(so->active());
    so->cacheId()->addDependency(getYuvEncode());
}

ZuiVtrOut::~ZuiVtrOut() {
    m_strip.deallocate();
}

// ---------------------------------------------------------------------------------------
// The record range

int ZuiVtrOut::notify(ZuiPlug* p) {
    if (p->getVPtr()->has(ZuiPlug::ZuiVPtr::Evaluating)) return ZuiIOutput::notify(p);
    const int in = getInFrame(), d = getDuration();
    if (p == getInTime()) {
        getInTimecode()->set(tc(in));
        if (getLockDuration()->asInt() != 0)
            getOutTimecode()->set(tc(in + d));
        else
            getDurationFrames()->set(idx(getOutTimecode()->asString()) - in);
    } else if (p == getDurationFrames()) {
        getOutTimecode()->set(tc(in + d));
        getDurationText()->set(dur(d));
    } else if (p == getInTimecode()) {
        const ZuiName text = getInTimecode()->asString();
        if (ZuiTimecode::isValidTimecode(text))
            getInTime()->set(idx(text));
        else
            getInTimecode()->set(tc(in));
    } else if (p == getOutTimecode()) {
        const ZuiName text = getOutTimecode()->asString();
        if (ZuiTimecode::isValidTimecode(text)) {
            const int t = idx(text);
            if (getLockDuration()->asInt() != 0)
                getInTime()->set(t - d);
            else
                getDurationFrames()->set(t - in);
        } else {
            getOutTimecode()->set(tc(in + d));
        }
    } else if (p == getDurationText()) {
        const ZuiName text = getDurationText()->asString();
        if (ZuiTimecode::isValidTimecode(text))
            getDurationFrames()->set(idx(text));
        else
            getDurationText()->set(dur(d));
    } else if (p == getTimecodeMode()) {
        m_mode = ZuiTimecodeMode::refTimecodeMode(getTimecodeMode()->asString());
        getInTimecode()->set(tc(in));
        getOutTimecode()->set(tc(in + d));
        getDurationText()->set(dur(d));
    }
    return ZuiIOutput::notify(p);
}

// ---------------------------------------------------------------------------------------
// The secondary output

int ZuiVtrOut::eval(ZuiPlug* p) {
    ZuiIPlug* so = m_secOut;
    if (p == getConformModeInt()) {
        const ZuiName m = getConformMode()->asString();
        p->set(m == ZuiName("fit") ? 0 : m == ZuiName("crop") ? 1 : m == ZuiName("resize") ? 2 : 3);
    } else if (p == so->cacheId()) {
        // Named by what reaches the tape, the input and the encoding as used, not the
        // arguments as given.
        p->set(ZuiName::sprintf("%s(%s, %d)", className().text(), m_secIn->getCacheId().text(),
                                getYuvEncode()->asInt() != 0 ? 1 : 0)
                   .compress());
    } else if (p == so->mask()) {
        p->set(so->getActive() & ZuiIBuf::RGB);
    } else if (p == so->roi()) {
        m_region = ZuiIRect(0, 0, so->getWidth(), so->getHeight());
        p->set(static_cast<void*>(&m_region));
    }
    return ZuiIOutput::eval(p);
}

int ZuiVtrOut::bgnExec() {
    m_reported = false;
    return ZuiIOutput::bgnExec();
}

void ZuiVtrOut::bgnOutput(void*& colour, float*& depth, int& colourSkip, int& depthSkip, int,
                          int n) {
    colourSkip = depthSkip = 0;
    depth = nullptr;
    m_strip.allocate(size_t(std::max(m_secOut->getWidth(), 0)), size_t(std::max(n, 0)), 4, 1);
    colour = m_strip.getData();
}

void ZuiVtrOut::endOutput(int failed) {
    if (!failed && m_settings->render()->asInt() != 0) {
        uint8_t* buffer = static_cast<uint8_t*>(getOutFileName()->asPtr());
        ZuiIBuf* s = m_secOut->getOBuf();
        if (!buffer) {
            if (!m_reported) ZuiSys::error("%E%N: no frame buffer\n", this);
            m_reported = true;
        } else if (s && s->colorPtr) {
            // Rows and columns outside the client's buffer are not written, whatever size the
            // strip has.
            const int w = std::max(m_secOut->getWidth(), 0);
            const int bufW = std::max(getOutWidth()->asInt(), 0);
            const int bufH = std::max(getOutHeight()->asInt(), 0);
            const bool verbatim = getYuvEncode()->asInt() == 0;
            s->expand(w, 1, m_secOut->getBPixel(), m_secOut->getActive(), ZuiIBuf::RGB);
            const size_t step = size_t(w) * 4 + size_t(std::max<ptrdiff_t>(s->colorSkip, 0));
            const size_t line = size_t(bufW) * 2;
            const uint8_t* rows = static_cast<const uint8_t*>(s->colorPtr);
            const int columns = std::min(w, bufW);
            for (int i = 0; i < s->rowCount; i++) {
                const int y = s->firstRow + i;
                if (y < 0 || y >= bufH) continue;
                FLyuvcodec::encode(rows + size_t(i) * step, columns, verbatim,
                                   buffer + size_t(bufH - 1 - y) * line);
            }
        }
    }
    m_strip.deallocate();
}

// ---------------------------------------------------------------------------------------
// The saved form

int ZuiVtrOut::serialize(ZuiFile& f, int mode) {
    const std::initializer_list<ZuiPlug*> fileForm = {getFrameListFileName(), getOutWidth(),
                                                       getOutHeight()};
    getLockDuration()->setFlag(ZuiPlug::Hidden, 1);
    if (m_fileOutput) ZuiPlug::setFlag(ZuiPlug::Hidden, 0, 0, fileForm);
    const int r = ZuiIOutput::serialize(f, mode);
    getLockDuration()->setFlag(ZuiPlug::Hidden, 0);
    ZuiPlug::setFlag(ZuiPlug::Hidden, 1, 0, fileForm);
    return r;
}

// ---------------------------------------------------------------------------------------
// The script function

// The timecodes are set as frames of the timecode mode, and the out timecode follows from
// them; a call that ends before the conform mode keeps the kernel's default.
ZUI_COUNTED_CREATOR(VTROut, Own, ZUI_TEXTS_TAIL, ZUI_VTROUT_CALL) {
    const char *mode = textTimecodeMode, *inTc = textInTimecode, *duration = textDuration,
               *encode = textYuvEncode;
    (void)textOutTimecode;
    ZuiVtrOut* n = new ZuiVtrOut;
    ZuiFx::setFromTexts({n->getTimecodeMode()}, {mode ? mode : ""});
    const ZuiTimecodeMode m = n->getTimecodeModeRecord();
    n->getIn()->connect(imageIn);
    n->setParent(ZuiNode::getRoot());
    if (inTc) n->getInTime()->set(ZuiTimecode::getTimeIndex(inTc, m));
    if (duration) n->getDurationFrames()->set(ZuiTimecode::getTimeIndex(duration, m));
    // A saved statement writes a yuvEncode of 0 as the literal 0, which arrives as null.
    ZuiFx::setFromTexts({n->getYuvEncode()}, {encode});
    if (call.given(ZuiCallOfVTROut::ConformMode))
        ZuiFx::setFromTexts({n->getConformMode()}, {textConformMode});
    if (call.given(ZuiCallOfVTROut::ConformFilter))
        ZuiFx::setFromTexts({n->getConformFilter()}, {textConformFilter});
    return n->getOut();
}
