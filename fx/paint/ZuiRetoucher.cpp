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

// Null until the first lookup, made either by paintRegistration at load or by scriptTime().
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

// Looks the plug up again if it is still null: a node built during another source file's static
// initialisation can get here before paintRegistration has run.
ZuiPlug* ZuiRetoucher::scriptTime() {
    if (!timePlug) timePlug = ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 1);
    return timePlug;
}

// Hidden goes in through addPlug's own argument, so it is masked out of the bits handed to
// setFlag, which is skipped when no other flag remains.
ZuiPlug* ZuiRetoucher::param(const char* name, ZuiId type, int io, unsigned flags) {
    ZuiPlug* p = addPlug(ZuiName(name), type, ZuiPlug::IO(io), (flags & ZuiPlug::Hidden) != 0);
    if (flags & ~unsigned(ZuiPlug::Hidden)) p->setFlag(flags & ~unsigned(ZuiPlug::Hidden), 1);
    return p;
}

#define ZUI_QUICKPAINT_ROW_(member, name, type, value, flags)                                     \
    {&ZuiRetoucher::member, name, ZuiPlugSpec::type, value, flags},
const ZuiRetoucher::PlugRow ZuiRetoucher::firstRows[] = {
    ZUI_QUICKPAINT_FIRST_PLUGS(ZUI_QUICKPAINT_ROW_)};
const ZuiRetoucher::PlugRow ZuiRetoucher::rows[] = {ZUI_QUICKPAINT_PLUGS(ZUI_QUICKPAINT_ROW_)};
#undef ZUI_QUICKPAINT_ROW_

// Output becomes the plug's direction and the table flags serve only rowsWith, so both are
// stripped before the rest reaches param as plug flags. A null default leaves the plug's value
// untouched.
void ZuiRetoucher::addRows(const PlugRow* table, size_t n) {
    const uint64_t own = ~(uint64_t(Output) | tableFlags);
    for (size_t i = 0; i < n; i++) {
        const PlugRow& r = table[i];
        ZuiPlug* p = param(r.name, ZuiPlugSpec::typeId(r.type),
                           r.flags & Output ? ZuiPlug::Output : ZuiPlug::Input,
                           unsigned(r.flags & own));
        if (r.value) ZuiPlugSpec::setDefault(p, r.type, r.value);
        this->*r.member = p;
    }
}

// Searches `rows` only: a Notified or layout flag put on a row of firstRows would have no effect.
std::vector<ZuiPlug*> ZuiRetoucher::rowsWith(uint64_t flag) const {
    std::vector<ZuiPlug*> plugs;
    for (const PlugRow& r : rows)
        if (r.flags & flag) plugs.push_back(this->*r.member);
    return plugs;
}

std::vector<ZuiPlug*> ZuiRetoucher::savedSettings(Layout layout) const {
    return rowsWith(layout == Current ? Saved : layout == Before110 ? V102 : NoVersion);
}

ZuiRetoucher::ZuiRetoucher() {
    setMode(2);
    ZuiIPlug* out = pOut();
    ZuiPlug* outId = out->cacheId();

    addRows(firstRows, sizeof firstRows / sizeof firstRows[0]);
    damagedRegion->set(static_cast<void*>(&damageRect));
    damagedRegion->addDependency(outId);
    canvasRegion->addDependency(outId);

    addInput(ZuiName("In1"));
    addInput(ZuiName("In2"));
    in1 = visibleInput(0);
    in2 = visibleInput(1);

    addRows(rows, sizeof rows / sizeof rows[0]);
    // In1 -> the inner crop -> what read In1 (the base's depth converter of input 0).
    innerCrop = new ZuiNCrop;
    innerCrop->setParent(this);
    // Fetched before the crop connects to In1, while the base's reader is still the one reading
    // it; afterwards the crop reads In1 too.
    ZuiPlug* reader = in1->getOutput();
    innerCrop->getIn()->connect(in1);
    if (reader) reader->connect(innerCrop->getOut());
    // The base's image cache keys on _cacheIds and compares with the crop's identity.
    ZuiICache* cache = getOutputCache();
    ZuiIPlug* cacheIn = cache->getIn();
    cache->getRefCacheId()->connect(innerCrop->getOut()->cacheId());
    cacheIds->addDependency(innerCrop->getOut()->cacheId());
    // The cache's present identity source is kept as a dependency before the next line replaces
    // that connection. In the opposite order getInput would return cacheIds itself.
    if (ZuiPlug* feed = cacheIn->cacheId()->getInput()) cacheIds->addDependency(feed);
    cacheIn->cacheId()->connect(cacheIds);

    cRed->addDependency(red);
    cGreen->addDependency(green);
    cBlue->addDependency(blue);
    pFrame->set(ZuiGlobals::ref(ZuiName("gui.quickPaint.paintFrameMode"), ZuiPlug::IntType, 1)
                    ->asInt());
    // Comes after every default and pFrame's initial value are set, so that those assignments do
    // not reach notify() on a node still being built.
    for (ZuiPlug* p : rowsWith(Notified)) p->setNotify(1);
    keyFrames->addDependency(outId);

    // The node computes the output depth itself.
    getOBytes()->disconnect();
    getOBytes()->addDependency(outId);

    if (ZuiSPlug* settings = getSettings())
        outId->addDependencies({settings->xPixelUnit(), settings->yPixelUnit()});
    outId->addDependency(scriptTime());

    // Turns the default state 15 (tool 0, all four channels) into 1 * 16 + 15 = 31, and leaves
    // previousTool at 0.
    setCurrentTool(ZuiRStroke::Paint);
}

// Strokes destroy the own plugs they made on this node, so both lists are emptied here, before the
// base class is torn down.
ZuiRetoucher::~ZuiRetoucher() {
    for (ZuiRStroke* s : strokes) delete s;
    for (ZuiRStroke* s : undoneStrokes) delete s;
    strokes.resize(0);
    undoneStrokes.resize(0);
}

// State 31 gives tool 1. A stored tool of -1 fills the upper bits and reads back as -1, as does
// anything outside 0 to 255.
int ZuiRetoucher::getCurrentTool() const {
    const int t = state->asInt() >> 4;
    return t >= 0 && t <= 255 ? t : -1;
}

int ZuiRetoucher::getCurrentMask() const { return state->asInt() & 15; }

void ZuiRetoucher::setCurrentMask(int mask) { state->set((state->asInt() & ~15) | (mask & 15)); }

// strokeIndex counts from 1, so 0 yields -1, meaning no stroke. With 3 strokes and strokeIndex 5,
// the plug is lowered to 3 and 2 is returned.
int ZuiRetoucher::getCurrentStroke() {
    const int n = numStrokes(), k = strokeIndex->asInt();
    if (k <= n) return k - 1;
    strokeIndex->set(n);
    return n - 1;
}

void ZuiRetoucher::setCurrentTool(int tool) {
    if (tool < -1) return;
    const int current = getCurrentTool();
    // Setting the same tool again keeps the remembered previous one.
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
    // getCurrentTool reports anything above 255 as -1, hence the clamp. The shift is done unsigned
    // because tool may be -1.
    if (tool > 255) tool = 255;
    state->set(int(unsigned(tool) << 4) | (state->asInt() & 15));
}

// Takes ownership: the destructor deletes the stroke. The append precedes the strokeIndex change,
// which is notified, so the new index already names a stroke in the list.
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
