// VTRFileOut: the graph of the video-tape file output, and the frame-list look-up its file
// name runs at every frame.
#include "ZuiVtrFileOut.h"

#include "ZuiCrop.h"
#include "ZuiFile.h"
#include "ZuiFileOut.h"
#include "ZuiFit.h"
#include "ZuiGlobals.h"
#include "ZuiLex.h"
#include "ZuiResampler.h"
#include "ZuiSys.h"
#include "ZuiVtrOut.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

ZuiPlug* viewerConform() {
    static ZuiPlug* p = ZuiGlobals::ref(ZuiName("gui._vhViewerConform"), ZuiPlug::IntType, 1);
    return p;
}

// The conform node for a mode: 0 Fit, 1 the centring window, 2 Resampler.
ZuiFx* makeConform(int mode, const char* conformFilter, const char* width, const char* height) {
    if (mode == 0) {
        ZuiFit* fit = new ZuiFit;
        ZuiFx::setFromTexts({fit->getXSize(), fit->getYSize(), fit->getXFilter(), fit->getYFilter()},
                            {width, height, conformFilter, conformFilter});
        return fit;
    }
    if (mode == 1) {
        ZuiRCrop* crop = new ZuiRCrop;
        crop->getLeft()->set(ZuiVtrOut::cropLeftText);
        crop->getBottom()->set(ZuiVtrOut::cropBottomText);
        ZuiFx::setFromTexts({crop->getRight(), crop->getTop()}, {width, height});
        return crop;
    }
    ZuiResampler* resize = new ZuiResampler;
    ZuiFx::setFromTexts({resize->getOutWidth(), resize->getOutHeight(), resize->getXFilter(),
                         resize->getYFilter()},
                        {width, height, conformFilter, conformFilter});
    return resize;
}

} // namespace

// Makes a graph ending in a FileOut, whose arguments are not its own.
ZUI_CREATOR_OF_CALL(VTRFileOut, Own, ZUI_VTRFILEOUT_CALL) {
    // The timecodes and yuvEncode are accepted and not read.
    (void)textTimecodeMode, (void)textInTimecode, (void)textOutTimecode, (void)textDuration,
        (void)textYuvEncode;
    ZuiPlug* In = imageIn;
    const char *conformMode = textConformMode, *conformFilter = textConformFilter,
               *frameListFileName = textFrameListFileName, *width = textWidth, *height = textHeight;
    ZuiFileOut* f = new ZuiFileOut;
    f->setParent(ZuiNode::getRoot());
    // The list's name goes into the expression escaped, so that it reaches the function as it
    // is, whatever quotes or backslashes it holds.
    const ZuiName list = ZuiLex::unprocessString(ZuiName(frameListFileName ? frameListFileName : ""));
    const std::string expression =
        std::string(": zufxGetDBFileName(\"") + (list.isNull() ? "" : list.text()) + "\",time)";
    f->getImageName()->set(expression.c_str());
    f->getFileFormat()->set("Yuv");

    const char* m = conformMode ? conformMode : "";
    int mode;
    if (ZuiSys::strcasecmp(m, "fit") == 0)
        mode = 0;
    else if (ZuiSys::strcasecmp(m, "crop") == 0)
        mode = 1;
    else if (ZuiSys::strcasecmp(m, "resize") == 0)
        mode = 2;
    else
        mode = std::min(std::max(viewerConform()->asInt(), 0), 2);

    ZuiFx* conform = makeConform(mode, conformFilter, width, height);
    conform->getInput(0)->connect(In);
    conform->setParent(ZuiNode::getRoot());

    // The final resampler is the root's child like the other nodes, so that a saved script
    // holds the whole graph.
    ZuiResampler* last = new ZuiResampler;
    last->getIn()->connect(conform->getOutput());
    last->setParent(ZuiNode::getRoot());
    ZuiFx::setFromTexts({last->getOutWidth(), last->getOutHeight()}, {width, height});
    last->getXFilter()->set("impulse");
    last->getYFilter()->set("impulse");
    f->getIn()->connect(last->getOut());

    // The YUV writer's first two controls: the video format of the height, and encoding on.
    const int h = last->getOutHeight()->asInt();
    f->addSetting(h == 576 ? "PAL 720x576" : h == 1080 ? "HDTV 1920x1080" : "NTSC 720x486");
    f->addSetting("1");
    // The writer takes them now, so that a script saved before the first listed frame keeps
    // them.
    f->prepareWriter();
    f->getOut()->enable()->set(1);
    return f->getOut();
}

extern "C" ZuiName zufxGetDBFileName(const char* frameListFileName, float time) {
    const double nearest = std::floor(double(time) + 0.5);
    // A time past every frame number a line can hold (or not a number) lists nothing.
    const bool listed = nearest > -9.0e18 && nearest < 9.0e18;
    const long frame = listed ? long(nearest) : 0;
    ZuiName name;
    ZuiFile list;
    if (listed && frameListFileName && list.open(frameListFileName, "r") == 0) {
        const unsigned longest = 16383;
        std::vector<char> line(longest + 1);
        while (list.gets(line.data(), longest)) {
            // "<frame>,<name>": the frame in C notation (as %i reads it), the comma right
            // after it, the name after any white space up to the next.
            const char* s = line.data();
            char* end = nullptr;
            const long n = std::strtol(s, &end, 0);
            if (end == s || *end != ',' || n != frame) continue;
            const char* a = end + 1;
            while (*a && std::isspace(static_cast<unsigned char>(*a))) a++;
            const char* b = a;
            while (*b && !std::isspace(static_cast<unsigned char>(*b))) b++;
            if (b == a) continue;
            name = ZuiName(std::string(a, b).c_str());
            break;
        }
        list.close();
    }
    // A frame already on disk is not written again.
    if (!name.isNull() && access(name.text(), F_OK) == 0) return ZuiName();
    return name;
}
