// The script document: its plugs and their joins to the settings keys, the keys this unit
// defines, the values the document derives (proxy scales, pixel units, the script's frame
// range), the link between the format name and the default image values, the public plugs,
// progress callbacks, the coarse clock and the document lock.
#include "ZuiScript.h"

#include "ZuiClassName.h"
#include "ZuiFile.h"
#include "ZuiFormat.h"
#include "ZuiGlobals.h"
#include "ZuiIPlug.h"
#include "ZuiSPlug.h"
#include "ZuiSys.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

ZUI_DEFINE_NODE_CLASS(ZuiScript, "ZuiScript", ZuiGrpNode);

namespace {

const ZuiId I = ZuiPlug::IntType, F = ZuiPlug::FloatType, S = ZuiPlug::StringType,
            P = ZuiPlug::PointerType;

// The lists of animated plugs that the curve editors show; the library owns them.
ZuiPArray<ZuiPlug>* globalCurves;
ZuiPArray<ZuiPlug>* currentCurves;

ZuiPlug* key(const char* name, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(name), type, 1);
}

// The keys of the document and their defaults, made when the library loads.
struct DocumentKeysLoader {
    DocumentKeysLoader() {
        globalCurves = new ZuiPArray<ZuiPlug>;
        currentCurves = new ZuiPArray<ZuiPlug>;
        ZuiGlobals::def(ZuiName("script.globalCurves"), static_cast<void*>(globalCurves));
        ZuiGlobals::def(ZuiName("script.currentCurves"), static_cast<void*>(currentCurves));
        ZuiGlobals::def(ZuiName("script.focusCurve"), static_cast<void*>(nullptr));
        const struct {
            const char* key;
            ZuiId type;
            double number;
            const char* text;
        } keys[] = {
            {"script.time", F, 1, nullptr},
            {"script.timeRange", S, 0, "1"},
            {"script.framesPerSecond", F, 24, nullptr},
            {"script.autoSaveDelay", I, 0, nullptr},
            {"script._proxyScaleMin", F, 0.01, nullptr},
            {"script._proxyScaleMax", F, 2.0, nullptr},
            {"script.xProxyScale", F, 1, nullptr},
            {"script.yProxyScale", F, 1, nullptr},
            {"script.proxyScale", F, 1, nullptr},
            {"script.proxyRatio", F, 1, nullptr},
            {"script.quickScale", F, 1, nullptr},
            {"script.proxyFilter", S, 0, "default"},
            {"script.motionBlur", F, 1, nullptr},
            {"script.shutterTiming", F, 1, nullptr},
            {"script.shutterOffset", F, 0, nullptr},
            {"script.motionSharpness", F, 0, nullptr},
            {"script.uncFileNames", I, 1, nullptr},
            {"script.format", S, 0, "Custom"},
            {"script.defaultWidth", I, 720, nullptr},
            {"script.defaultHeight", I, 486, nullptr},
            {"script.defaultBytes", I, 1, nullptr},
            {"script.defaultAspect", F, 1, nullptr},
            {"script.timecodeMode", S, 0, "24 FPS"},
            {"script.defaultViewerAspectRatio", F, 1, nullptr},
            {"script.versionString", S, 0, ""},
            {"script.tiffTopDown", I, 1, nullptr},
            {"script.renderMode", I, 0, nullptr},
            {"script.lastFrame", I, 0, nullptr},
            {"script.fieldRendering", I, 0, nullptr},
            {"script.currentField", I, 0, nullptr},
            {"script.preProcessing", I, 0, nullptr},
            {"script.cacheMode", I, 1, nullptr},
            {"script._scriptBuilding", I, 0, nullptr},
        };
        for (const auto& k : keys) {
            ZuiName name(k.key);
            if (k.type == S)
                ZuiGlobals::def(name, k.text, S);
            else if (k.type == F)
                ZuiGlobals::def(name, float(k.number));
            else
                ZuiGlobals::def(name, int(k.number));
        }
        ZuiGlobals::def(ZuiName("script.currentScript"), static_cast<void*>(nullptr));
        // Keys read or joined here and defined by their own units.
        const struct {
            const char* key;
            ZuiId type;
        } refs[] = {
            {"sys.nError", I},           {"sys.maxThread", I},        {"sys.asyncIO", I},
            {"gui.viewer.maxWidth", I},  {"gui.viewer.maxHeight", I}, {"sys.productInfo", P},
            {"gui._vhViewerConform", I},
        };
        for (const auto& r : refs) key(r.key, r.type);
    }
} documentKeysLoader;

// The keys that follow the current document, with its plugs, in the order makeCurrent joins
// them again.
const struct Join {
    const char* key;
    const char* plug;
    ZuiId type;
} currentJoins[] = {
    {"script.time", "time", F},
    {"script.timeRange", "timeRange", S},
    {"script.framesPerSecond", "framesPerSecond", F},
    {"script.proxyScale", "proxyScale", F},
    {"script.proxyRatio", "proxyRatio", F},
    {"script.quickScale", "interactiveScale", F},
    {"script.proxyFilter", "proxyFilter", S},
    {"script.motionBlur", "motionBlur", F},
    {"script.shutterTiming", "shutterTiming", F},
    {"script.shutterOffset", "shutterOffset", F},
    {"sys.maxThread", "maxThread", I},
    {"script.defaultWidth", "defaultWidth", I},
    {"script.defaultHeight", "defaultHeight", I},
    {"script.defaultBytes", "defaultBytes", I},
    {"script.defaultAspect", "defaultAspect", F},
    {"script.defaultViewerAspectRatio", "defaultViewerAspectRatio", F},
    {"script.timecodeMode", "timecodeMode", S},
    {"script.renderMode", "renderMode", I},
    {"script.format", "format", S},
    {"gui._vhViewerConform", "videoHardwareConformMode", I},
};

// The settings the user sees, in the order they are shown.
const char* const publicPlugs[] = {
    "timeRange",     "framesPerSecond", "motionBlur",    "shutterTiming",
    "shutterOffset", "proxyScale",      "proxyRatio",    "proxyFilter",
    "pixelScale",    "pixelRatio",      "format",        "defaultWidth",
    "defaultHeight", "defaultBytes",    "defaultAspect", "defaultViewerAspectRatio",
    "timecodeMode",
};

const ZuiName& imagePlugClass() {
    static const ZuiName n("ZuiIPlug");
    return n;
}

// The range an image plug's timeRange member points at; the null range when none.
ZuiTimeRange imageTimeRange(ZuiPlug* image) {
    ZuiPlug* t = image->getChild(ZuiName("timeRange"));
    const ZuiTimeRange* r = t ? static_cast<const ZuiTimeRange*>(t->asPtr()) : nullptr;
    return r ? *r : ZuiTimeRange::nullTimeRange;
}

// The coarse clock.
time_t (*clockFn)(time_t*) = ::time;
long long clockCalls;
long long clockLeft;
time_t clockFirst;
time_t clockCached;

// The autosave clock and slot, restarted by every new document.
time_t autoSaveClock;
int autoSaveSlotNumber = 1;

} // namespace

// ---------------------------------------------------------------------------------------
// Construction

ZuiPlug* ZuiScript::addSetting(const char* name, ZuiId type, unsigned flags) {
    ZuiPlug* p = addPlug(ZuiName(name), type, ZuiPlug::Input, (flags & ZuiPlug::Hidden) != 0);
    if (flags & ZuiPlug::Notify) p->setFlag(ZuiPlug::Notify, 1);
    return p;
}

void ZuiScript::join(ZuiPlug* p, const char* name, ZuiId type) {
    ZuiPlug* k = key(name, type);
    if (!k) return;
    p->set(k);
    k->connect(p);
}

ZuiScript::ZuiScript() : m_scriptRange(ZuiTimeRange::nullTimeRange) {
    // The format and the default values are not matched while the plugs are made.
    m_guard = 1;
    ZuiPlug* body = getBody();
    body->setFlag(ZuiPlug::SourceFile, 1);

    const unsigned H = ZuiPlug::Hidden, N = ZuiPlug::Notify;
    m_scriptName = addSetting("scriptName", S, H | N);
    m_scriptName->set(ZuiName());
    m_time = addSetting("time", F, N);
    join(m_time, "script.time", F);
    m_timeRange = addSetting("timeRange", S);
    join(m_timeRange, "script.timeRange", S);
    m_timeRange->addDependency(body);
    m_scriptRangePlug = addPlug(ZuiName("_scriptRange"), P, ZuiPlug::Output, 1);
    m_scriptRangePlug->addDependency(m_timeRange);
    join(addSetting("asyncIO", I, H), "sys.asyncIO", I);
    m_proxyScale = addSetting("proxyScale", F);
    join(m_proxyScale, "script.proxyScale", F);
    m_proxyRatio = addSetting("proxyRatio", F);
    join(m_proxyRatio, "script.proxyRatio", F);
    join(addSetting("proxyFilter", S), "script.proxyFilter", S);
    m_pixelScale = addSetting("pixelScale", F);
    m_pixelScale->set(1.0f);
    m_pixelRatio = addSetting("pixelRatio", F);
    m_pixelRatio->set(1.0f);
    join(addSetting("interactiveScale", F), "script.quickScale", F);
    m_quality = addSetting("quality", I);
    m_quality->set(1);
    join(addSetting("motionBlur", F), "script.motionBlur", F);
    join(addSetting("shutterTiming", F), "script.shutterTiming", F);
    join(addSetting("shutterOffset", F), "script.shutterOffset", F);
    // Motion sharpness is shown only where the cubic motion filter is asked for.
    join(addSetting("motionSharpness", F, getenv("ZU_MOTION_CUBIC") ? 0 : H),
         "script.motionSharpness", F);
    m_cacheMode = addSetting("cacheMode", I);
    m_cacheMode->set(1);
    addSetting("fieldRendering", I)->set(0);
    m_format = addSetting("format", S, N);
    join(m_format, "script.format", S);
    m_framesPerSecond = addSetting("framesPerSecond", F, N);
    join(m_framesPerSecond, "script.framesPerSecond", F);
    m_timecodeMode = addSetting("timecodeMode", S, N);
    join(m_timecodeMode, "script.timecodeMode", S);
    m_defaultWidth = addSetting("defaultWidth", I, N);
    join(m_defaultWidth, "script.defaultWidth", I);
    m_defaultHeight = addSetting("defaultHeight", I, N);
    join(m_defaultHeight, "script.defaultHeight", I);
    m_defaultAspect = addSetting("defaultAspect", F, N);
    join(m_defaultAspect, "script.defaultAspect", F);
    m_defaultViewerAspectRatio = addSetting("defaultViewerAspectRatio", F, N);
    join(m_defaultViewerAspectRatio, "script.defaultViewerAspectRatio", F);
    join(addSetting("defaultBytes", I), "script.defaultBytes", I);
    join(addSetting("maxThread", I), "sys.maxThread", I);
    join(addSetting("videoHardwareConformMode", I), "gui._vhViewerConform", I);
    m_error = addPlug(ZuiName("error"), I, ZuiPlug::Output, 1);
    m_error->addDependencies({m_time, body});
    // The derived proxy scales; their keys follow them.
    m_xProxyScale = addSetting("xProxyScale", F, H);
    m_xProxyScale->addDependency(m_proxyScale);
    key("script.xProxyScale", F)->connect(m_xProxyScale);
    m_yProxyScale = addSetting("yProxyScale", F, H);
    m_yProxyScale->addDependencies({m_proxyScale, m_proxyRatio});
    key("script.yProxyScale", F)->connect(m_yProxyScale);
    addSetting("tileHeight", I, H)->set(0);
    join(addSetting("renderMode", I, H), "script.renderMode", I);
    addSetting("verbose", I, H)->set(0);
    addSetting("_saveSettings", I, H)->set(1);

    // The settings plug that the operators inside inherit: the pixel units follow the
    // scales, quality and cache mode are the document's own plugs.
    m_settings = new ZuiSPlug;
    addPlug(m_settings, 1);
    ZuiPlug* xUnit = m_settings->xPixelUnit();
    ZuiPlug* yUnit = m_settings->yPixelUnit();
    xUnit->set(1.0f);
    yUnit->set(1.0f);
    xUnit->addDependencies({m_proxyScale, m_pixelScale});
    yUnit->addDependencies({xUnit, m_proxyRatio, m_pixelRatio});
    for (ZuiPlug* m : {m_settings->quality(), m_settings->cacheMode()})
        m->setFlag(ZuiPlug::Inherit | ZuiPlug::Reference, 0);
    m_settings->quality()->connect(m_quality);
    m_settings->cacheMode()->connect(m_cacheMode);
    key("script.cacheMode", I)->connect(m_cacheMode);

    setFlag(PrefixChildNames, 0);
    autoSaveClock = currentTime();
    autoSaveSlotNumber = 1;
    m_guard = 0;
    key("script.currentScript", P)->set(static_cast<void*>(this));
}

ZuiScript::~ZuiScript() {
    for (ProgressCallback* c : m_progress) delete c;
    m_progress.clear();
    ZuiPlug* current = key("script.currentScript", P);
    if (current && current->asPtr() == this) current->set(static_cast<void*>(nullptr));
}

void ZuiScript::makeCurrent() {
    for (const Join& j : currentJoins) {
        ZuiPlug* p = getPlug(j.plug);
        ZuiPlug* k = key(j.key, j.type);
        if (p && k) k->connect(p);
    }
    key("script.currentScript", P)->set(static_cast<void*>(this));
}

ZuiPlug* ZuiScript::getOutput() {
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Derived values

void ZuiScript::deriveProxyScales() {
    float x = m_proxyScale->asFloat();
    float r = m_proxyRatio->asFloat();
    if (x <= 0.01f) x = 0.01f;
    if (x >= 2.0f) x = 2.0f;
    if (r <= 0.25f) r = 0.25f;
    if (r >= 4.0f) r = 4.0f;
    m_xProxyScale->set(x);
    m_yProxyScale->set(x * r);
}

int ZuiScript::eval(ZuiPlug* p) {
    if (p == m_error) return renderFrame(); // ZuiScriptRender.cpp
    if (p == m_xProxyScale || p == m_yProxyScale) {
        deriveProxyScales();
    } else if (m_settings && p == m_settings->xPixelUnit()) {
        p->set(m_xProxyScale->asFloat() * m_pixelScale->asFloat());
    } else if (m_settings && p == m_settings->yPixelUnit()) {
        p->set(m_yProxyScale->asFloat() * m_pixelScale->asFloat() * m_pixelRatio->asFloat());
    } else if (p == m_scriptRangePlug) {
        m_scriptRange = ZuiTimeRange::nullTimeRange;
        ZuiIArray<float> frames;
        int n = getRange(frames);
        if (n > 0) {
            float lo = frames[0], hi = frames[0];
            for (unsigned i = 1; i < unsigned(n); i++) {
                if (frames[i] < lo) lo = frames[i];
                if (frames[i] > hi) hi = frames[i];
            }
            m_scriptRange = ZuiTimeRange(std::floor(lo), std::ceil(hi) + 1);
        }
        p->set(static_cast<void*>(&m_scriptRange));
    } else if (p == m_timeRange) {
        // A range expression that fails leaves the script one frame long.
        int r = ZuiGrpNode::eval(p);
        if (!p->isValid()) p->set(ZuiName("1"));
        return r;
    }
    return ZuiGrpNode::eval(p);
}

// The default values follow the format: a registered format name sets the keys (and so the
// current document) to its values.
void ZuiScript::formatChanged() {
    m_guard = 1;
    if (const ZuiFormatType* f = ZuiFormatType::refFormatType(m_format->asString())) {
        ZuiGlobals::def(ZuiName("script.defaultWidth"), f->width);
        ZuiGlobals::def(ZuiName("script.defaultHeight"), f->height);
        ZuiGlobals::def(ZuiName("script.defaultAspect"), f->aspect);
        ZuiGlobals::def(ZuiName("script.defaultViewerAspectRatio"), f->viewerAspect);
        ZuiGlobals::def(ZuiName("script.framesPerSecond"), f->framesPerSecond);
        ZuiGlobals::def(ZuiName("script.timecodeMode"), f->timecodeMode, S);
    }
    m_guard = 0;
}

// The format follows the default values: the name of the format they match, or "Custom".
void ZuiScript::defaultsChanged() {
    m_guard = 1;
    m_format->set(
        ZuiFormatType::getFormat(m_defaultWidth->asInt(), m_defaultHeight->asInt(),
                                 m_defaultAspect->asFloat(), m_defaultViewerAspectRatio->asFloat(),
                                 m_framesPerSecond->asFloat(), m_timecodeMode->asString()));
    m_guard = 0;
}

int ZuiScript::notify(ZuiPlug* p) {
    if (p == m_scriptName) scriptNameChanged();
    if (!m_guard) {
        if (p == m_format)
            formatChanged();
        else if (p == m_defaultWidth || p == m_defaultHeight || p == m_defaultAspect ||
                 p == m_defaultViewerAspectRatio || p == m_framesPerSecond || p == m_timecodeMode)
            defaultsChanged();
    }
    return ZuiGrpNode::notify(p);
}

// ---------------------------------------------------------------------------------------
// Body

int ZuiScript::buildBody() {
    ZuiPlug* building = key("script._scriptBuilding", I);
    building->set(1);
    ZuiPlug* body = getBody();
    if (body->isValid()) {
        building->set(0);
        return 0;
    }
    // Variables that command text gave the document last only until the script runs again.
    for (int i = getNbPlugs(); i-- > 0;) {
        ZuiPlug* p = getNthPlug(i);
        if (!p->getNbChildren() && p->getFlag(ZuiPlug::Declared) && !p->getFlag(ZuiPlug::Local))
            delete p;
    }
    int rc = ZuiGrpNode::buildBody();
    // The script's own variables are saved as declarations.
    for (int i = 0; i < getNbPlugs(); i++) {
        ZuiPlug* p = getNthPlug(i);
        if (!p->getNbChildren() && p->getFlag(ZuiPlug::Local)) p->setFlag(ZuiPlug::Declared, 1);
    }
    runTemplates(); // ZuiScriptClipBoard.cpp
    askUnread();
    updateScriptVars();
    // The curve editors start from an empty list; the forced write tells its readers.
    globalCurves->clear();
    ZuiPlug* curves = key("script.globalCurves", P);
    curves->getVPtr()->mark(ZuiPlug::ZuiVPtr::Forced, true);
    curves->set(static_cast<void*>(globalCurves));
    m_scriptName->setError(body->hasError() || buildFailed());
    building->set(0);
    return rc;
}

// ---------------------------------------------------------------------------------------
// Queries

void ZuiScript::getDefaultDimensions(int& width, int& height, int& bytes) {
    width = key("script.defaultWidth", I)->asInt();
    height = key("script.defaultHeight", I)->asInt();
    bytes = key("script.defaultBytes", I)->asInt();
}

void ZuiScript::getFormat(int& width, int& height, float& aspect, float& framesPerSecond,
                          ZuiName& timecodeMode) {
    const ZuiFormatType* f = ZuiFormatType::refFormatType(m_format->asString());
    if (!f) return;
    width = f->width;
    height = f->height;
    aspect = f->aspect;
    framesPerSecond = f->framesPerSecond;
    timecodeMode = f->timecodeMode;
}

int ZuiScript::getRange(ZuiIArray<float>& frames) {
    return ZuiFile::rangeToArray(frames, m_timeRange->asString().text());
}

ZuiTimeRange ZuiScript::getTimeRange(int mode) {
    if (mode == 0) {
        m_scriptRangePlug->asPtr();
        return m_scriptRange;
    }
    ZuiTimeRange r = ZuiTimeRange::nullTimeRange;
    for (int i = getNbChildren(); i-- > 0;) {
        ZuiNode* c = getNthChild(i);
        if (c->getFlag(NoPublicPlugs)) continue;
        ZuiPlug* out = c->getOutput();
        if (!out || out->className() != imagePlugClass()) continue;
        ZuiTimeRange t = imageTimeRange(out);
        r = mode == 1 ? r.unite(t) : r.combine(t);
    }
    return r;
}

void ZuiScript::getPublicPlugs(ZuiPArray<ZuiPlug>& out) {
    for (const char* name : publicPlugs)
        if (ZuiPlug* p = getPlug(name)) out.append(p);
    for (ZuiPlug* p : getPlugs())
        if (p->getFlag(ZuiPlug::Local) && !p->getNbChildren() && p->getType() != P) out.append(p);
    for (ZuiNode* c : getChildren()) c->getPublicPlugs(out);
}

// An image that nothing reads yet renders at the document's time and asks for no region of
// its own until the render loop gives it one.
void ZuiScript::addChild(ZuiNode* c) {
    // A stowed output is looked at when it is made: nothing can have read it before.
    ZuiPlug* out = c ? c->getOutput() : nullptr;
    if (out && !out->isStowed()) askFrom(out);
    ZuiGrpNode::addChild(c);
}

void ZuiScript::childUnstowed(ZuiNode* c) {
    if (ZuiPlug* out = c->getOutput()) askFrom(out);
}

// Once the script's statements have wired the nodes, the stowed outputs that nothing reads
// are made and asked, as outputs made whole were when they were added: made later, in the
// middle of a read that reaches them from a node upstream that they share, their asking
// would change what that read is working out.
void ZuiScript::askUnread() {
    for (ZuiNode* c : ZuiPArray<ZuiNode>(getChildren())) {
        ZuiIPlug* out = ZuiIPlug::cast(c->getOutput());
        if (out && out->isStowed() && !out->hasOutput()) out->getNbChildren();
    }
}

// An image output that nothing reads is asked for the document's time and, until something
// reads it, for nothing else.
void ZuiScript::askFrom(ZuiPlug* out) {
    if (out->className() != imagePlugClass() || out->hasOutput()) return;
    if (ZuiPlug* t = out->getChild(ZuiName("time"))) t->connect(m_time);
    for (const char* member : {"mask", "cacheLevel", "rRoi", "iBuf"})
        if (ZuiPlug* m = out->getChild(ZuiName(member))) m->set(0);
}

// ---------------------------------------------------------------------------------------
// Progress, clock, lock

void* ZuiScript::addProgressCallback(ProgressFn fn, void* data) {
    ProgressCallback* c = new ProgressCallback{fn, data};
    m_progress.append(c);
    return c;
}

void ZuiScript::removeProgressCallback(void* handle) {
    ProgressCallback* c = static_cast<ProgressCallback*>(handle);
    if (m_progress.index(c) < 0) return;
    m_progress.remove(c);
    delete c;
}

void ZuiScript::callProgressCallbacks(float fraction) {
    ZuiPArray<ProgressCallback> list(m_progress);
    for (unsigned i = list.getCount(); i-- > 0;)
        if (list[i]->fn) list[i]->fn(list[i]->data, fraction);
}

time_t ZuiScript::currentTime() {
    if (clockLeft <= 0) {
        if (clockCalls == 0) {
            clockCached = clockFirst = clockFn(nullptr);
            clockLeft = 1;
        } else {
            clockCached = clockFn(nullptr);
            long long elapsed = static_cast<long long>(clockCached - clockFirst);
            if (elapsed == 0) elapsed = 1;
            long long rate = 60 * clockCalls / elapsed; // calls per minute so far
            clockLeft = rate < 1 ? 1 : rate > 20 ? 20 : rate;
        }
    }
    clockCalls++;
    clockLeft--;
    return clockCached;
}

void ZuiScript::setClock(time_t (*clock)(time_t*)) {
    clockFn = clock ? clock : ::time;
    clockCalls = 0;
    clockLeft = 0;
}

time_t ZuiScript::autoSaveTime() {
    return autoSaveClock;
}

int ZuiScript::autoSaveSlot() {
    return autoSaveSlotNumber;
}

void ZuiScript::setAutoSaveState(time_t when, int slot) {
    autoSaveClock = when;
    autoSaveSlotNumber = slot;
}

int ZuiScript::lock() {
    std::thread::id self = std::this_thread::get_id();
    if (m_lockOwner.load(std::memory_order_relaxed) == self) {
        ZuiSys::error("%E%N is already locked by the thread that asks for it\n", this);
        return -1;
    }
    m_lockMutex.lock();
    m_lockOwner.store(self, std::memory_order_relaxed);
    return 0;
}

void ZuiScript::unlock() {
    if (m_lockOwner.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        ZuiSys::error("%Xa script lock is released by a thread that does not hold it\n");
        return;
    }
    m_lockOwner.store(std::thread::id(), std::memory_order_relaxed);
    m_lockMutex.unlock();
}

bool ZuiScript::lockedByThisThread() const {
    return m_lockOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}
