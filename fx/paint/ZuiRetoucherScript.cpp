// The paint node in scripts: its saved statement, and the script command QuickPaint that
// rebuilds a node from it in every layout the node ever wrote ("v1.10", "v1.02", "v1.01"
// and data without a version). The command never reads past its last argument: each
// stroke's group is checked whole before it is read.
#include "ZuiRetoucher.h"

#include "ZuiMath.h"
#include "ZuiRStroke.h"
#include "ZuiSys.h"
#include "ZuiFx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------
// The saved statement

int ZuiRetoucher::serialize(ZuiFile& f, int mode) {
    version->set("v1.10");
    version->setFlag(ZuiPlug::Hidden, 0);
    pFrame->setFlag(ZuiPlug::Hidden, 0);
    strokeIndex->setFlag(ZuiPlug::Hidden, 1);
    const std::vector<ZuiPlug*> sourced = rowsWith(Sourced);
    for (ZuiPlug* p : sourced) p->setFlag(ZuiPlug::Control, 1);
    if (numStrokes() > 100) compressSave->set(1);
    const bool compressed = compressSave->asInt() == 1;
    const int before = getNbPlugs();
    for (int i = 0; i < numStrokes(); i++) {
        ZuiRStroke* s = strokes[unsigned(i)];
        char name[32];
        std::snprintf(name, sizeof name, "_QPStroke%d", i);
        ZuiPlug* text = addPlug(ZuiName(name), ZuiPlug::StringType, ZuiPlug::Input, 0);
        if (!s->getHashName().isNull()) {
            text->set(s->getHashName());
        } else if (char* made = compressStroke(s)) {
            text->set(ZuiName(made));
            std::free(made);
        }
        if (!compressed) createTempStrokePlugs(s, i);
    }
    // The stroke plugs and keyFrames stay out of the statement; they get back the flags they
    // had.
    ZuiPlug* plugs[14];
    strokePlugs(plugs);
    plugs[13] = keyFrames;
    unsigned hidden[14];
    for (int k = 0; k < 14; k++) hidden[k] = plugs[k]->getFlag(ZuiPlug::Hidden);
    setFlagSPlugs(ZuiPlug::Hidden, 1);
    const int r = ZuiNadic::serialize(f, mode);
    for (int k = 0; k < 14; k++) plugs[k]->setFlag(ZuiPlug::Hidden, hidden[k] != 0, 0);
    while (getNbPlugs() > before) delete getNthPlug(getNbPlugs() - 1);
    strokeIndex->setFlag(ZuiPlug::Hidden, 0);
    version->setFlag(ZuiPlug::Hidden, 1);
    pFrame->setFlag(ZuiPlug::Hidden, 1);
    for (ZuiPlug* p : sourced) p->setFlag(ZuiPlug::Control, 0);
    return r;
}

// ---------------------------------------------------------------------------------------
// The script command

void ZuiRetoucher::applyValue(ZuiPlug* temp, ZuiRStroke* s, int param, const char* text) {
    const ZuiRStroke::Param p = ZuiRStroke::Param(param);
    temp->set(text ? text : "0");
    if (!temp->isValid()) temp->asVoid();
    if (temp->isExpression()) {
        if (ZuiPlug* own = s->makeOwnPlug(p)) own->set(temp->asExpr());
        return;
    }
    // Spray is an int: "1.9" stores 1.
    s->setValue(p, p == ZuiRStroke::Spray ? float(zuiToInt(temp->asFloat())) : temp->asFloat());
}

namespace {

// The temporary plug of the value rule, removed on every path.
struct TempValue {
    ZuiPlug* plug;
    explicit TempValue(ZuiNode* n)
        : plug(n->addPlug(ZuiName("temp"), ZuiPlug::FloatType, ZuiPlug::Input, 1, 0)) {}
    ~TempValue() { delete plug; }
};

ZuiRStroke* decodeStroke(ZuiRetoucher* node, const char* text) {
    std::string copy = text ? text : "";
    return node->decompressStroke(&copy[0]);
}

const ZuiRStroke::Param valueOrder[] = {
    ZuiRStroke::InPt, ZuiRStroke::OutPt, ZuiRStroke::Size,  ZuiRStroke::Aspect,
    ZuiRStroke::Opacity, ZuiRStroke::Spray, ZuiRStroke::Red, ZuiRStroke::Green,
    ZuiRStroke::Blue, ZuiRStroke::Alpha, ZuiRStroke::XOff, ZuiRStroke::YOff};

void wrongPerStroke() { ZuiSys::error("%EQuickPaint - wrong number of plugs per stroke.\n"); }

// QuickPaint(count, In1, In2, version, settings..., strokes...): the images, then the texts
// one by one, never past the last.
ZuiIPlug* makeQuickPaint(ZuiCreatorCall& args) {
    ZuiRetoucher* node = ZuiCreatorCall::made<ZuiRetoucher>();
    if (args.left() < 2) {
        ZuiSys::error("%EQuickPaint - corrupted input data\n");
        return node->getOut();
    }
    ZuiPlug* first = args.nextImage();
    ZuiPlug* second = args.nextImage();
    if (first) node->getInput(0)->connect(first);
    if (second) node->getInput(1)->connect(second);
    const int m = args.left();
    if (m == 1) return node->getOut();
    if (m <= 0) {
        ZuiSys::error("%EQuickPaint - corrupted input data\n");
        return node->getOut();
    }
    const char* versionText = args.nextText();
    node->version->set(versionText ? versionText : "");
    auto set = [&](ZuiPlug* p) { ZuiFx::setFromTexts({p}, {args.nextText()}); };
    const std::string v = versionText ? versionText : "";

    if (v == "v1.10" || v == "v1.02") {
        const bool current = v == "v1.10";
        const std::vector<ZuiPlug*> settings =
            node->savedSettings(current ? ZuiRetoucher::Current : ZuiRetoucher::Before110);
        if (args.left() < int(settings.size())) {
            ZuiSys::error("%EQuickPaint - wrong number of plugs for version %s\n", "v1.10");
            return node->getOut();
        }
        for (ZuiPlug* p : settings) set(p);
        TempValue temp(node);
        while (args.left() > 0) {
            const bool values = node->compressSave->asInt() != 1;
            const int group = 1 + (values ? (current ? 12 : 10) : 0);
            if (args.left() < group) {
                wrongPerStroke();
                break;
            }
            ZuiRStroke* s = decodeStroke(node, args.nextText());
            if (!s) break;
            node->addStroke(s);
            if (!values) continue;
            for (int k = 0; k < (current ? 12 : 10); k++)
                node->applyValue(temp.plug, s, valueOrder[k], args.nextText());
        }
        return node->getOut();
    }

    if (v == "v1.01") {
        // The settings of "v1.02", of which the oldest data lack pFrame: it is there when what
        // follows the settings is whole strokes of eleven texts.
        const std::vector<ZuiPlug*> settings = node->savedSettings(ZuiRetoucher::Before110);
        const int all = int(settings.size());
        if (args.left() < all) {
            ZuiSys::error("%EQuickPaint - wrong number of plugs for version %s\n", "v1.10");
            return node->getOut();
        }
        const bool frame = (args.left() - all) % 11 == 0;
        for (ZuiPlug* p : settings)
            if (frame || p != node->pFrame) set(p);
        const int n = args.left();
        TempValue temp(node);
        const int group = n % 11 == 0 ? 11 : n % 9 == 0 ? 9 : 0;
        if (!group) {
            wrongPerStroke();
            return node->getOut();
        }
        while (args.left() >= group) {
            ZuiRStroke* s = decodeStroke(node, args.nextText());
            if (!s) break;
            node->addStroke(s);
            if (group == 11) {
                for (int k = 0; k < 10; k++)
                    node->applyValue(temp.plug, s, valueOrder[k], args.nextText());
                continue;
            }
            for (int k = 0; k < 3; k++) node->applyValue(temp.plug, s, valueOrder[k], args.nextText());
            temp.plug->set(args.nextText());
            if (!temp.plug->isValid()) temp.plug->asVoid();
            const float height = temp.plug->asFloat();
            ZuiPlug* own = s->ownPlug(ZuiRStroke::Size);
            const float width = own ? own->asFloat() : s->size;
            // A brush of width 0 keeps the aspect 1.
            if (width != 0) s->aspect = height / width;
            for (ZuiRStroke::Param p : {ZuiRStroke::Red, ZuiRStroke::Green, ZuiRStroke::Blue,
                                        ZuiRStroke::Alpha})
                node->applyValue(temp.plug, s, p, args.nextText());
        }
        return node->getOut();
    }

    // Data without a version: its settings, red being 1, and at least one text after them.
    const std::vector<ZuiPlug*> settings = node->savedSettings(ZuiRetoucher::Unversioned);
    if (args.left() < int(settings.size()) + 1) {
        ZuiSys::error("%EQuickPaint - unkown paint version\n");
        return node->getOut();
    }
    node->red->set(1);
    node->version->set("v1.10");
    for (ZuiPlug* p : settings) set(p);
    // The layout counts one argument more than it reads: a single argument left is not read.
    int n = args.left() - 1;
    while (n > 0) {
        ZuiRStroke* s = decodeStroke(node, args.nextText());
        n--;
        if (!s) continue;
        if (s->formatMarker == 0.1f) {
            if (args.left() < 2) {
                delete s;
                wrongPerStroke();
                break;
            }
            node->addStroke(s);
            TempValue temp(node);
            node->applyValue(temp.plug, s, ZuiRStroke::InPt, args.nextText());
            node->applyValue(temp.plug, s, ZuiRStroke::OutPt, args.nextText());
            n -= 2;
        } else {
            node->addStroke(s);
        }
    }
    return node->getOut();
}

} // namespace

ZUI_COUNTED_READER(QuickPaint, Own, ZUI_TEXTS_TAIL, ZUI_FORM_IMAGE_(In1) ZUI_FORM_IMAGE_(In2) ZUI_FORM_TEXT_(Version),
                   nullptr) {
    return makeQuickPaint(call);
}
