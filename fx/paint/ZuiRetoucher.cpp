// The paint node: its plugs and inner wiring, tool and mask state, the stroke lists and
// retiming, and its registration when the library is loaded.
#include "ZuiRetoucher.h"

#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiGlobals.h"
#include "ZuiICache.h"
#include "ZuiRStroke.h"
#include "ZuiSPlug.h"

namespace {

ZuiPlug* timePlug = nullptr;

// At load: the global time (made if missing) and the paint-frame mode new nodes start with.
struct PaintRegistration {
    PaintRegistration() {
        timePlug = ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 1);
        ZuiGlobals::def(ZuiName("gui.quickPaint.paintFrameMode"), 1);
    }
} const paintRegistration;

} // namespace

ZUI_DEFINE_NODE_CLASS(ZuiRetoucher, "QuickPaint", ZuiNadic);

ZuiPlug* ZuiRetoucher::scriptTime() {
    if (!timePlug) timePlug = ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 1);
    return timePlug;
}

ZuiPlug* ZuiRetoucher::param(const char* name, ZuiId type, int io, unsigned flags) {
    ZuiPlug* p = addPlug(ZuiName(name), type, ZuiPlug::IO(io), (flags & ZuiPlug::Hidden) != 0);
    if (flags & ~unsigned(ZuiPlug::Hidden)) p->setFlag(flags & ~unsigned(ZuiPlug::Hidden), 1);
    return p;
}

ZuiRetoucher::ZuiRetoucher() {
    typedef ZuiPlug P;
    const unsigned H = P::Hidden, N = P::Notify;
    setMode(2);
    ZuiIPlug* out = pOut();
    ZuiPlug* outId = out->cacheId();

    damagedRegion = param("damagedRegion", P::PointerType, P::Output, H);
    damagedRegion->set(static_cast<void*>(&damageRect));
    damagedRegion->addDependency(outId);
    canvasRegion = param("canvasRegion", P::PointerType, P::Output, H);
    canvasRegion->addDependency(outId);
    state = param("state", P::IntType, P::Input, H);
    state->set(15);
    pBackward = param("pBackward", P::IntType, P::Input, H);
    pBackward->set(0);
    pForward = param("pForward", P::IntType, P::Input, H);
    pForward->set(0);
    pSShow = param("pSShow", P::IntType, P::Input, H);
    pSShow->set(1);

    addInput(ZuiName("In1"));
    addInput(ZuiName("In2"));
    in1 = visibleInput(0);
    in2 = visibleInput(1);

    // In1 -> the inner crop -> what read In1 (the base's depth converter of input 0).
    cacheIds = param("_cacheIds", P::StringType, P::Input, H);
    innerCrop = new ZuiNCrop;
    innerCrop->setParent(this);
    ZuiPlug* reader = in1->getOutput();
    innerCrop->getIn()->connect(in1);
    if (reader) reader->connect(innerCrop->getOut());
    // The base's image cache keys on _cacheIds and compares with the crop's identity.
    ZuiICache* cache = getOutputCache();
    ZuiIPlug* cacheIn = cache->getIn();
    cache->getRefCacheId()->connect(innerCrop->getOut()->cacheId());
    cacheIds->addDependency(innerCrop->getOut()->cacheId());
    if (ZuiPlug* feed = cacheIn->cacheId()->getInput()) cacheIds->addDependency(feed);
    cacheIn->cacheId()->connect(cacheIds);

    xCloneOffset = param("xCloneOffset", P::FloatType, P::Input, H);
    xCloneOffset->set(-50.0f);
    yCloneOffset = param("yCloneOffset", P::FloatType, P::Input, H);
    yCloneOffset->set(-50.0f);
    version = param("version", P::StringType, P::Input, H);
    version->set("v1.10");
    red = param("red", P::FloatType, P::Input, 0);
    green = param("green", P::FloatType, P::Input, 0);
    blue = param("blue", P::FloatType, P::Input, 0);
    alpha = param("alpha", P::FloatType, P::Input, 0);
    for (ZuiPlug* c : {red, green, blue, alpha}) c->set(1.0f);
    cRed = param("_cred", P::FloatType, P::Input, H | N | P::Forward);
    cGreen = param("_cgreen", P::FloatType, P::Input, H | N | P::Forward);
    cBlue = param("_cblue", P::FloatType, P::Input, H | N | P::Forward);
    for (ZuiPlug* c : {cRed, cGreen, cBlue}) c->set(1.0f);
    cRed->addDependency(red);
    cGreen->addDependency(green);
    cBlue->addDependency(blue);
    pFrame = param("pFrame", P::IntType, P::Input, H);
    pFrame->set(ZuiGlobals::ref(ZuiName("gui.quickPaint.paintFrameMode"), P::IntType, 1)->asInt());
    pFrame->setNotify(1);

    strokeStart = param("strokeStart", P::FloatType, P::Input, H);
    strokeEnd = param("strokeEnd", P::FloatType, P::Input, H);
    strokeSize = param("strokeSize", P::FloatType, P::Input, H);
    strokeAspect = param("strokeAspect", P::FloatType, P::Input, H);
    strokeOpacity = param("strokeOpacity", P::FloatType, P::Input, H);
    strokeTool = param("strokeTool", P::IntType, P::Input, H);
    strokeSoft = param("strokeSoft", P::IntType, P::Input, H);
    strokeXOff = param("strokeXOff", P::FloatType, P::Input, H);
    strokeYOff = param("strokeYOff", P::FloatType, P::Input, H);
    strokeRed = param("strokeRed", P::FloatType, P::Input, H);
    strokeGreen = param("strokeGreen", P::FloatType, P::Input, H);
    strokeBlue = param("strokeBlue", P::FloatType, P::Input, H);
    strokeAlpha = param("strokeAlpha", P::FloatType, P::Input, H);
    for (ZuiPlug* s : {strokeStart, strokeEnd, strokeSize, strokeAspect, strokeOpacity, strokeXOff,
                       strokeYOff, strokeRed, strokeGreen, strokeBlue, strokeAlpha})
        s->set(0.0f);
    strokeTool->set(0);
    strokeSoft->set(0);

    snapshotInterval = param("snapshotInterval", P::IntType, P::Input, 0);
    snapshotInterval->set(20);
    brushSize = param("brushSize", P::FloatType, P::Input, 0);
    brushSize->set(30.0f);
    aspectRatio = param("aspectRatio", P::FloatType, P::Input, 0);
    aspectRatio->set(1.0f);
    opacity = param("opacity", P::FloatType, P::Input, 0);
    opacity->set(1.0f);
    maxPressure = param("maxPressure", P::FloatType, P::Input, 0);
    maxPressure->set(100.0f);
    constPressure = param("constPressure", P::IntType, P::Input, 0);
    constPressure->set(0);
    x = param("x", P::FloatType, P::Output, H);
    x->set(0.0f);
    pressureCurve = param("pressureCurve", P::FloatType, P::Input, P::NoFold | P::XFunction);
    pressureCurve->set(ZuiName("x"));
    strokeIndex = param("strokeIndex", P::IntType, P::Input, 0);
    strokeIndex->set(0);
    strokeIndex->setNotify(1);
    groupWeight = param("groupWeight", P::FloatType, P::Input, 0);
    groupWeight->set(0.2f);
    moveExpr = param("moveExpr", P::FloatType, P::Input, H);
    moveExpr->set(ZuiName("exp(-pow(script.time,2)/(groupWeight*100000/2))"));

    // The node computes the output depth itself.
    getOBytes()->disconnect();
    getOBytes()->addDependency(outId);

    compressSave = param("compressSave", P::IntType, P::Input, 0);
    compressSave->set(1);
    compressSave->setNotify(1);
    keyFrames = param("keyFrames", P::IntType, P::Input, 0);
    keyFrames->set(0);
    keyFrames->setNotify(1);
    keyFrames->addDependency(outId);
    hardSoft = param("hardSoft", P::IntType, P::Input, H);
    hardSoft->set(1);
    prevRed = param("prevRed", P::FloatType, P::Input, H);
    prevGreen = param("prevGreen", P::FloatType, P::Input, H);
    prevBlue = param("prevBlue", P::FloatType, P::Input, H);
    for (ZuiPlug* c : {prevRed, prevGreen, prevBlue}) c->set(1.0f);
    prevXoff = param("prevXoff", P::FloatType, P::Input, H);
    prevYoff = param("prevYoff", P::FloatType, P::Input, H);
    prevXoff->set(-50.0f);
    prevYoff->set(-50.0f);

    if (ZuiSPlug* settings = getSettings())
        outId->addDependencies({settings->xPixelUnit(), settings->yPixelUnit()});
    outId->addDependency(scriptTime());

    setCurrentTool(ZuiRStroke::Paint);
}

ZuiRetoucher::~ZuiRetoucher() {
    for (ZuiRStroke* s : strokes) delete s;
    for (ZuiRStroke* s : undoneStrokes) delete s;
    strokes.resize(0);
    undoneStrokes.resize(0);
}

int ZuiRetoucher::getCurrentTool() const {
    const int t = state->asInt() >> 4;
    return t >= 0 && t <= 255 ? t : -1;
}

int ZuiRetoucher::getCurrentMask() const { return state->asInt() & 15; }

void ZuiRetoucher::setCurrentMask(int mask) { state->set((state->asInt() & ~15) | (mask & 15)); }

int ZuiRetoucher::getCurrentStroke() {
    const int n = numStrokes(), k = strokeIndex->asInt();
    if (k <= n) return k - 1;
    strokeIndex->set(n);
    return n - 1;
}

void ZuiRetoucher::setCurrentTool(int tool) {
    if (tool < -1) return;
    const int current = getCurrentTool();
    if (tool != current) previousTool = current;
    if (tool == ZuiRStroke::Edit) {
        const int s = getCurrentStroke();
        if (s >= 0) {
            connectStroke(strokes[unsigned(s)]);
            connectedStroke = s;
        } else {
            connectedStroke = -1;
        }
    } else if (connectedStroke != -1) {
        disconnectStroke();
        if (numStrokes()) strokes[strokes.getCount() - 1]->getKeyFrames(keyFrames);
    }
    if (tool > 255) tool = 255;
    state->set(int(unsigned(tool) << 4) | (state->asInt() & 15));
}

void ZuiRetoucher::addStroke(ZuiRStroke* stroke) {
    if (!stroke) return;
    // A stroke rebuilt from a script behaves as the one saved: its reveal counts, and its
    // last tool change is its tool.
    if (stroke->tool == ZuiRStroke::Reveal) revealCount++;
    stroke->lastTool = stroke->tool;
    strokes.append(stroke);
    strokeIndex->set(numStrokes());
}

void ZuiRetoucher::retimePlugs(float offset) {
    for (ZuiRStroke* s : strokes) s->retime(offset);
    paintBuffer.deallocate();
    identityCount = 0;
    pOut()->cacheId()->unset();
    // The key-time curve moves with the node's plugs; the strokes moved already.
    const unsigned notify = keyFrames->getFlag(ZuiPlug::Notify);
    keyFrames->setNotify(0);
    ZuiNadic::retimePlugs(offset);
    if (notify) keyFrames->setNotify(1);
}
