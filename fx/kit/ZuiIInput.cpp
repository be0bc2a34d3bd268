// The image-input base: plugs and wiring of the retiming stage, the retime mapping, the
// two-way bookkeeping of the window plugs, the IRetime statement of saved scripts, and the
// cache-owning variant.
#include "ZuiIInput.h"

#include "ZuiFile.h"
#include "ZuiICache.h"
#include "ZuiScript.h"

#include <cmath>

namespace {

const ZuiName& modeNames(int i) {
    static const ZuiName names[5] = {ZuiName("Black"), ZuiName("Freeze"), ZuiName("Repeat"),
                                     ZuiName("Mirror"), ZuiName("InclusiveMirror")};
    return names[i];
}
// Interned when the library loads.
[[maybe_unused]] const ZuiName& loadedModeNames = modeNames(0);

// The attachments of a black frame: none.
const ZuiBData& emptyBData() {
    static const ZuiBData empty;
    return empty;
}

// Back and forth over [s, e) with the turning frames shown once per bounce (period 2L - 2);
// a clip of one frame or less holds its first frame.
double mirror(double x, double s, double e) {
    const double period = 2 * (e - s) - 2;
    if (!(period > 0)) return s;
    double y = std::fmod(x - s, period);
    if (y < 0) y += period;
    y += s;
    return y >= e ? 2 * e - 2 - y : y;
}

// Back and forth over [s, e) showing the turning frames twice (period 2L).
double inclusiveMirror(double x, double s, double e) {
    const double len = e - s;
    double y = std::fmod(x - s, 2 * len);
    if (y < 0) y += 2 * len;
    return y < len ? s + y : std::max(s, s + 2 * len - 1 - y);
}

} // namespace

// ---------------------------------------------------------------------------------------
// ZuiIInput

void ZuiIInput::setDefaultFrame(ZuiPlug* width, ZuiPlug* height, ZuiPlug* bytes) {
    int w = 0, h = 0, b = 1;
    ZuiScript::getDefaultDimensions(w, h, b);
    width->set(w);
    height->set(h);
    bytes->set(b);
}

ZuiIInput::ZuiIInput() {
    ZuiIPlug* inner = m_out;
    inner->bData()->set(static_cast<void*>(&m_bData));
    inner->bPixel()->set(static_cast<void*>(&m_bPixel));
    inner->timeRange()->set(static_cast<void*>(&m_sourceRange));
    inner->setName(ZuiName("_Out"));
    inner->setFlag(ZuiPlug::Hidden, 1);

    addPlugs();
    ZuiIPlug* pub = getPublicOut();
    ZuiPlug::setFlag(ZuiPlug::NotConnectable, 1, 1,
                     {pub->cacheId(), pub->active(), pub->dod(), pub->oBuf(), pub->timeRange(),
                      pub->bData(), pub->bPixel()});
    pub->connect(inner);

    getAutoInPoint()->addDependency(inner->timeRange());
    getAutoOutPoint()->addDependency(inner->timeRange());
    // The slide changes the mapping as much as the modes do.
    getLocalTime()->addDependencies({getPublicOut()->time(), getPublicOut()->timeRange(),
                                     inner->timeRange(), getInMode(), getOutMode(),
                                     getTimeSlide()});
    getPublicOut()->cacheId()->addDependencies({inner->cacheId(), getLocalTime()});
    getPublicOut()->cacheId()->addDependents({getPublicOut()->active(), getPublicOut()->dod(),
                                              getPublicOut()->bData(), getPublicOut()->bPixel()});
    getPublicOut()->oBuf()->addDependencies({getPublicOut()->iBuf(), getPublicOut()->cacheId()});
    getPublicOut()->timeRange()->addDependencies({getInPoint(), getOutPoint()});
    getRtState()->addDependencies({getPublicOut()->timeRange(), inner->timeRange(), getTimeSlide(),
                                   getInMode(), getOutMode()});

    inner->setFlag(ZuiPlug::ImageInput, 1);
    ZuiPlug::setFlag(ZuiPlug::Notify, 1, 0,
                     {getStartFrame(), getInPoint(), getEndFrame(), getOutPoint(), getTimeSlide(),
                      getTimeShift()});
}

ZuiIInput::~ZuiIInput() {}

ZUI_DEFINE_NODE_CLASS(ZuiIInput, "ZuiIInput", ZuiFx);

ZuiRTMode ZuiIInput::rtModeFromName(const ZuiName& name) {
    for (int i = 1; i < 5; i++)
        if (name == modeNames(i)) return ZuiRTMode(i);
    return ZuiRTBlack;
}

ZuiName ZuiIInput::rtModeName(ZuiRTMode mode) {
    return modeNames(mode >= 1 && mode <= 4 ? int(mode) : 0);
}

float ZuiIInput::retime(float t, float in, float out, float start, float end, float slide,
                        ZuiRTMode inMode, ZuiRTMode outMode, int& black) {
    // The infinite range (a source without a range of its own) holds every time, with in and
    // out points at its edges: a frame past its edges (at or beyond 10,000,000) is read under
    // its own number, never frozen at the edge's frame.
    if (start <= ZuiTimeRange::infiniteStart && end >= ZuiTimeRange::infiniteEnd &&
        in <= ZuiTimeRange::infiniteStart && out >= ZuiTimeRange::infiniteEnd && !std::isnan(t)) {
        black = 0;
        return float(double(t) - slide);
    }
    // A time that is not a number shows no frame.
    black = (t < in || t >= out || std::isnan(t)) ? 1 : 0;
    const float u = t <= in ? in : t >= out ? out : t;
    const double s = start, e = end;
    if (!(s < e)) return std::isnan(start) ? 0.0f : start;
    double x = double(float(u - slide));
    // Each pass either lands in the range or turns a time before it into one after it, so
    // three passes suffice; Repeat, Mirror and InclusiveMirror are computed directly, which
    // keeps times millions of frames away exact enough and quick.
    for (int pass = 0; pass < 4 && std::isfinite(x) && !(x >= s && x < e); pass++) {
        if (x < s) {
            switch (inMode) {
            case ZuiRTFreeze:
                x = s;
                break;
            case ZuiRTRepeat: {
                const double r = std::fmod(s - x, e - s);
                x = r == 0 ? s : e - r;
                if (x >= e) x = s;
                break;
            }
            case ZuiRTMirror:
                x = 2 * s - x;
                outMode = inMode;
                break;
            case ZuiRTInclusiveMirror:
                x = inclusiveMirror(x, s, e);
                outMode = inMode;
                break;
            default:
                black = 1;
                x = s;
                break;
            }
        } else {
            switch (outMode) {
            case ZuiRTFreeze:
                x = e - 1;
                break;
            case ZuiRTRepeat:
                x = s + std::fmod(x - e, e - s);
                break;
            case ZuiRTMirror:
                x = mirror(x, s, e);
                break;
            case ZuiRTInclusiveMirror:
                x = inclusiveMirror(x, s, e);
                break;
            default:
                black = 1;
                x = e - 1;
                break;
            }
        }
    }
    // A range less than a frame long (e - 1 below s) or times beyond the float range.
    if (!std::isfinite(x) || !(x >= s && x < e)) x = s;
    return float(x);
}

int ZuiIInput::notify(ZuiPlug* p) {
    // A plug told of a change while its own expression runs (the source range it follows
    // moved) cannot be read yet; the window plugs that follow the same range move with it.
    if (m_inNotify || p->getVPtr()->has(ZuiPlug::ZuiVPtr::Evaluating)) return ZuiFx::notify(p);
    m_inNotify = 1;
    if (p == getStartFrame()) {
        if (getInPoint()->asFloat() != getStartFrame()->asFloat())
            getInPoint()->set(getStartFrame()->asFloat());
    } else if (p == getInPoint()) {
        if (getStartFrame()->asFloat() != getInPoint()->asFloat())
            getStartFrame()->set(getInPoint()->asFloat());
    } else if (p == getEndFrame()) {
        if (getOutPoint()->asFloat() - 1 != getEndFrame()->asFloat())
            getOutPoint()->set(getEndFrame()->asFloat() + 1);
    } else if (p == getOutPoint()) {
        if (getOutPoint()->asFloat() - 1 != getEndFrame()->asFloat())
            getEndFrame()->set(getOutPoint()->asFloat() - 1);
    } else if (p == getTimeSlide()) {
        getTimeShift()->set(getTimeSlide()->asFloat());
    } else if (p == getTimeShift()) {
        // Sliding the clip moves its window with it.
        const float d = getTimeShift()->asFloat() - getTimeSlide()->asFloat();
        const float in = getInPoint()->asFloat() + d, out = getOutPoint()->asFloat() + d;
        getInPoint()->set(in);
        getOutPoint()->set(out);
        getStartFrame()->set(in);
        getEndFrame()->set(out - 1);
        getTimeSlide()->set(getTimeShift()->asFloat());
    }
    m_inNotify = 0;
    return ZuiFx::notify(p);
}

int ZuiIInput::eval(ZuiPlug* p) {
    ZuiIPlug* inner = m_out;
    ZuiIPlug* pub = getPublicOut();
    if (p == getLocalTime()) {
        const ZuiTimeRange src = inner->getTimeRange();
        const float t = pub->getTime();
        const float in = getInPoint()->asFloat(), out = getOutPoint()->asFloat();
        p->set(retime(t, in, out, src.start, src.end, getTimeSlide()->asFloat(),
                      rtModeFromName(getInMode()->asString()),
                      rtModeFromName(getOutMode()->asString()), m_black));
    } else if (p == getAutoInPoint() || p == getAutoOutPoint()) {
        const ZuiTimeRange src = inner->timeRange()->asPtr() ? inner->getTimeRange()
                                                             : ZuiTimeRange::nullTimeRange;
        getAutoInPoint()->set(src.start);
        getAutoOutPoint()->set(src.end);
    } else if (p == pub->cacheId()) {
        getLocalTime()->asVoid();
        ZuiName id = inner->getCacheId();
        // A black image is named by its size alone, whatever made it.
        if (m_black)
            id = makeIdentity("Black(%d,%d,%d)", inner->getWidth(), inner->getHeight(),
                              inner->getBytes());
        p->set(id);
    } else if (p == pub->oBuf()) {
        pub->cacheId()->asVoid();
        void* request = pub->iBuf()->asPtr();
        p->set(m_black ? request : static_cast<void*>(inner->getOBuf()));
    } else if (p == pub->dod()) {
        pub->cacheId()->asVoid();
        p->set(m_black ? const_cast<void*>(static_cast<const void*>(&ZuiIRect::nullIRect))
                       : inner->dod()->asPtr());
    } else if (p == pub->active()) {
        pub->cacheId()->asVoid();
        p->set(m_black ? 0 : inner->getActive());
    } else if (p == pub->bData()) {
        pub->cacheId()->asVoid();
        p->set(m_black ? const_cast<void*>(static_cast<const void*>(&emptyBData()))
                       : inner->bData()->asPtr());
    } else if (p == pub->bPixel()) {
        pub->cacheId()->asVoid();
        p->set(m_black ? const_cast<void*>(static_cast<const void*>(&ZuiBPixel::nullBPixel))
                       : inner->bPixel()->asPtr());
    } else if (p == pub->timeRange()) {
        // As the user set them, not reordered.
        m_window.start = getInPoint()->asFloat();
        m_window.end = getOutPoint()->asFloat();
        p->set(static_cast<void*>(&m_window));
    }
    return ZuiFx::eval(p);
}

const ZuiIInput::PlugId ZuiIInput::retimingRows[RetimingPlugs] = {
    ZUI_IRETIME_ARGS(ZUI_ARG_ROW_) StartFrame, EndFrame, TimeShift};

int ZuiIInput::serialize(ZuiFile& f, int mode) {
    if (getFlag(NotSaved)) return 0;
    int hidden[RetimingPlugs];
    for (int i = 0; i < RetimingPlugs; i++) {
        hidden[i] = getRetiming(i)->getFlag(ZuiPlug::Hidden);
        getRetiming(i)->setFlag(ZuiPlug::Hidden, 1);
    }
    const int rc = ZuiFx::serialize(f, mode);
    for (int i = 0; i < RetimingPlugs; i++) getRetiming(i)->setFlag(ZuiPlug::Hidden, hidden[i]);
    if (rc != 0) return rc;
    bool same = true;
    for (int i = 0; i < RetimeArguments; i++)
        if (getRetiming(i)->asExpr() != ZuiName(PlugTable::rows()[retimingRows[i]].value))
            same = false;
    if (same || mode != 0) return 0;
    if (f.printf("IRetime(%s, %s, %s, %s, %s, %s);\n", getName(1).text(),
                 getTimeSlide()->asSource().text(), getInPoint()->asSource().text(),
                 getOutPoint()->asSource().text(), getInMode()->asSource().text(),
                 getOutMode()->asSource().text()) < 0)
        return -1;
    return 0;
}

// ---------------------------------------------------------------------------------------
// ZuiCIInput: "_cacheOut" -> cache "In"; cache "Out" -> "_Out".

ZuiCIInput::ZuiCIInput() {
    m_cache = new ZuiICache;
    m_cache->setParent(this);
    m_cacheOut = new ZuiIPlug(ZuiName("_cacheOut"), ZuiPlug::Output);
    addPlug(m_cacheOut, 1);
    m_cache->getIn()->connect(m_cacheOut);
    m_cache->getRefCacheId()->set(ZuiName());
    m_out->connect(m_cache->getOut());
    m_result = m_cacheOut;
    // The description holders move to the plug the derived class fills.
    m_cacheOut->bData()->set(static_cast<void*>(&m_bData));
    m_cacheOut->bPixel()->set(static_cast<void*>(&m_bPixel));
    m_cacheOut->timeRange()->set(static_cast<void*>(&m_sourceRange));
}

ZuiCIInput::~ZuiCIInput() {}

ZUI_DEFINE_NODE_CLASS(ZuiCIInput, "ZuiCIInput", ZuiIInput);

// ---------------------------------------------------------------------------------------
// Script functions

ZuiPArray<ZuiPlug> ZuiIInput::getArguments() const {
    ZuiPArray<ZuiPlug> args;
    for (ZuiPlug* p : ZuiFx::getArguments()) {
        bool retiming = false;
        for (int i = 0; i < RetimingPlugs; i++) retiming = retiming || p == getRetiming(i);
        if (!retiming) args.append(p);
    }
    return args;
}

// Makes no node: sets the retiming of the image input it is given.
ZUI_CREATOR_OF_ARGS_BODY(IRetime, Own, ZUI_MONADIC_PLUGS, ZUI_IRETIME_ARGS) {
    ZuiIPlug* image = ZuiIPlug::cast(imageIn);
    ZuiIInput* node = image ? dynamic_cast<ZuiIInput*>(image->getOwner()) : nullptr;
    if (!node) return image;
    const char* texts[] = ZUI_ARG_TEXTS(ZUI_IRETIME_ARGS);
    static_assert(sizeof texts / sizeof texts[0] == ZuiIInput::RetimeArguments, "IRetime's texts");
    for (int i = 0; i < ZuiIInput::RetimeArguments; i++)
        if (texts[i]) node->getRetiming(i)->set(texts[i]);
    return image;
}

extern "C" const char* xfxGetRTModes() {
    return "Black|Freeze|Repeat|Mirror";
}
