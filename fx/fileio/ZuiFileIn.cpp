// The FileIn node: its plugs, inner nodes and wiring, the frame-range plugs that mirror the
// embedded range of the name, the saved form, the render-pass bracket, the node naming and
// the script function. The evaluation of a frame is in ZuiFileInRead.cpp.
#include "ZuiFileIn.h"

#include "ILimage.h"
#include "ZuiDeInterlace.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiICache.h"
#include "ZuiResampler.h"
#include "ZuiResize.h"
#include "ZuiSys.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Answers the plug of a script-wide setting, so one helper serves both uses in this file: the
// constructor connects inner plugs to it, and notify() reads its value.
ZuiPlug* setting(const char* key, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}

// The settings the node reads, made when the library loads.
[[maybe_unused]] const bool settingsMade = [] {
    setting("script.xProxyScale", ZuiPlug::FloatType);
    setting("script.yProxyScale", ZuiPlug::FloatType);
    setting("script.proxyFilter", ZuiPlug::StringType);
    setting("script.uncFileNames", ZuiPlug::IntType);
    setting("script.lastFrame", ZuiPlug::IntType);
    setting("script.fieldRendering", ZuiPlug::IntType);
    setting("script.currentField", ZuiPlug::IntType);
    return true;
}();

} // namespace

// Built on first use, so nodes made during library loading find it ready, and never deleted, so
// nodes destroyed late in shutdown can still take themselves off the list.
ZuiPArray<ZuiFileIn>& ZuiFileIn::instances() {
    static ZuiPArray<ZuiFileIn>* all = new ZuiPArray<ZuiFileIn>;
    return *all;
}

ZuiFileIn::ZuiFileIn() {
    instances().append(this);

    addPlugs();
    ZuiIPlug* fOut = getFOut();
    ZuiPlug* curImageName = getCurImageName();
    // notify() has a branch for each of these plugs; without the flag, edits to them would leave
    // the name, the range plugs and the open stream out of step.
    ZuiPlug::setFlag(ZuiPlug::Notify, 1, 0,
                     {getImageName(), getFirstFrame(), getLastFrame(), getIncrement(), getIName(),
                      getFileFormat()});

    m_resize = new ZuiResize;
    m_resize->setParent(this);
    // eval() answers both sizes as the read image's size times the proxy scale: a width of 1920 at
    // scale 0.5 gives 960. These dependencies make the result follow a change of either factor.
    getXRes()->addDependencies({fOut->width(), setting("script.xProxyScale", ZuiPlug::FloatType)});
    getYRes()->addDependencies({fOut->height(), setting("script.yProxyScale", ZuiPlug::FloatType)});
    m_resize->getXSize()->connect(getXRes());
    m_resize->getYSize()->connect(getYRes());
    m_resize->getFilter()->connect(setting("script.proxyFilter", ZuiPlug::StringType));
    ZuiSPlug* rs = m_resize->getSettings();
    rs->quality()->set(1);
    rs->xPixelUnit()->set(1);
    rs->yPixelUnit()->set(1);
    m_resize->getResampler()->clipDodPlug()->set(1);
    // The proxy-sized image of a still picture is kept from frame to frame (resolveFileName).
    m_resize->getCache()->forceFanOut = 1;

    // The member is a plain ZuiNode, so the typed pointer is kept locally to reach the
    // de-interlacer's own plugs while wiring.
    ZuiDeInterlace* d = new ZuiDeInterlace;
    d->setParent(this);
    m_deInterlace = d;
    d->getDeInterlacing()->connect(getDeInterlacing());

    m_out->connect(m_resize->getOut());
    m_resize->getIn()->connect(d->getOut());
    d->getIn()->connect(fOut);

    // Only the dependency on the typed name is fixed here. resolveFileName() adds or removes the
    // one on local time, according to whether the name varies with the frame.
    curImageName->addDependency(getImageName());
    fOut->timeRange()->addDependency(getImageName());
    // These three inputs feed identity(). Making the frame's description depend on the cache id in
    // turn means that a new identity causes width, channels and the rest to be answered again.
    fOut->cacheId()->addDependencies({curImageName, getFileFormat(), getAutoAlpha()});
    fOut->cacheId()->addDependents({fOut->width(), fOut->height(), fOut->bytes(), fOut->active(),
                                    fOut->dod(), fOut->bPixel(), fOut->bData()});
    // A new frame is new pixels even in the same memory.
    fOut->oBuf()->addDependencies({fOut->iBuf(), fOut->cacheId()});
    lockPlugs({fOut->cacheId(), fOut->width(), fOut->height(), fOut->bytes(), fOut->active(),
               fOut->dod(), fOut->oBuf(), fOut->bPixel(), fOut->bData(), fOut->timeRange()});
    // notify() closes the open stream when the current file name changes, or the region once a
    // column window is set, and copies a changed source range into the range plugs.
    ZuiPlug::setFlag(ZuiPlug::Notify, 1, 0, {fOut->roi(), fOut->timeRange(), curImageName});
    // Public on a file input; still saved apart, in the IRetime statement.
    ZuiPlug::setFlag(ZuiPlug::Hidden, 0, 1, {getInMode(), getOutMode()});
}

// Leaves the list first, so checkFileDate() cannot reach a node being torn down. The name released
// at the end is the one last counted, which may no longer be the text of imageName.
ZuiFileIn::~ZuiFileIn() {
    instances().qremove(this);
    cleanup();
    ZuiFile::decrementFileName(m_tableName, ZuiFile::Input);
}

ZUI_DEFINE_NODE_CLASS(ZuiFileIn, "FileIn", ZuiIInput);

// Unsetting the resolved name also invalidates the cache id that depends on it, so identity() runs
// again and, for a file read without a reader, picks up its new date.
void ZuiFileIn::checkFileDate(ZuiFileIn* node) {
    if (node) {
        node->getCurImageName()->unset();
        return;
    }
    for (ZuiFileIn* n : instances()) n->getCurImageName()->unset();
}

// ---------------------------------------------------------------------------------------
// The frame-range plugs

void ZuiFileIn::setRangePlugsHidden(int hidden) {
    ZuiPlug::setFlag(ZuiPlug::Hidden, hidden, 1, {getFirstFrame(), getLastFrame(), getIncrement()});
}

// Tells the node's hooks that its set of plugs changed, so that panels rebuild.
void ZuiFileIn::announcePlugSet() {
    // The plug is added and deleted at once: the two events are the announcement, and the set of
    // plugs ends as it began.
    delete addPlug(ZuiName("junk"), ZuiPlug::IntType, ZuiPlug::Input);
}

// Negative ends are raised to 0, so -5 to 20 becomes 0 to 20. The callers here hold Busy, because
// setting the two plugs at the end would otherwise bring notify() back into this method. The last
// parameter is ignored.
void ZuiFileIn::setFirstLast(float first, float last, int updateName, int) {
    if (first < 0) first = 0;
    if (last < 0) last = 0;
    float step = getIncrement()->asFloat();
    if (updateName) {
        if (!getImageName()->isDefined()) {
            const ZuiName renamed =
                ZuiFile::modifyRange(getImageName()->asString(), first, last, step);
            // The name is written only when its text really differs, which avoids a needless round
            // of change notices.
            if (renamed != getImageName()->asString()) getImageName()->getUpdater()->set(renamed);
        }
    } else {
        ZuiFile::normalizeFrameRange(first, last, step);
    }
    getFirstFrame()->set(first);
    getLastFrame()->set(last);
}

// The name changed: the frame-range plugs take its embedded range.
void ZuiFileIn::rangeChanged() {
    // Held until the end of the method: the sets below would otherwise reach notify() as if the
    // user had edited the range, and rewrite imageName halfway through.
    m_rangeFlags |= Busy;
    const int wasHidden = getFirstFrame()->getFlag(ZuiPlug::Hidden);
    int changed = 0;
    const ZuiName r = ZuiFile::getRange(getIName()->asString());
    if (r.isNull()) {
        m_rangeFlags |= NoRange;
        changed = !wasHidden;
        setRangePlugsHidden(1);
        const ZuiTimeRange tr = getFOut()->getTimeRange();
        getFirstFrame()->set(tr.start);
        getLastFrame()->set(tr.end);
    } else {
        m_rangeFlags &= ~NoRange;
        if (std::strchr(r.text(), ',')) m_rangeFlags |= ListRange;
        if (m_rangeFlags & ListRange) {
            changed = !wasHidden;
            setRangePlugsHidden(1);
        } else {
            changed = wasHidden;
            setRangePlugsHidden(0);
        }
        std::string text = r.text();
        for (char& c : text)
            if (c == 'X') c = 'x';
        // "10-20x2" gives 10, 20 and 2; "10-20" keeps the step of 1; a lone "7" converts one
        // number, so the last frame is made 7 as well. The capital X was lowered above because the
        // pattern matches only the small letter.
        float first = 0, last = 0, step = 1;
        if (std::sscanf(text.c_str(), "%f-%fx%f", &first, &last, &step) == 1) last = first;
        getIncrement()->set(step);
        ZuiIArray<float> frames;
        const int k = ZuiFile::rangeToArray(frames, r.text());
        // The ends come from the expanded list of frames when it has any; an empty expansion keeps
        // the numbers parsed from the text.
        if (k >= 1) {
            first = frames[0];
            last = frames[unsigned(k - 1)];
        }
        // With ListRange set the name is left alone, since a first, a last and a step cannot
        // express a comma-separated list.
        setFirstLast(first, last, (m_rangeFlags & ListRange) ? 0 : 1, 1);
    }
    if (changed && !m_quietRangePlugs) announcePlugSet();
    m_rangeFlags &= ~Busy;
}

// The old name must be released before m_tableName is overwritten, or its count would never come
// down. m_tableName remembers exactly what was counted, for the next call and for the destructor.
void ZuiFileIn::updateFileNameTable() {
    ZuiFile::decrementFileName(m_tableName, ZuiFile::Input);
    m_tableName = getImageName()->asString();
    ZuiFile::incrementFileName(m_tableName, ZuiFile::Input);
}

int ZuiFileIn::notify(ZuiPlug* p) {
    // A plug told of a change while its own evaluation runs cannot be read yet.
    if (p->getVPtr()->has(ZuiPlug::ZuiVPtr::Evaluating)) return ZuiIInput::notify(p);
    if (p == getImageName()) {
        const ZuiName text = getImageName()->asString();
        const char* s = text.text();
        // True for "/shots/a.tif" and "C:/a.tif". Testing s[0] before s[1] keeps an empty name
        // from being read past its end.
        const bool absolute = s[0] == '/' || (s[0] && s[1] == ':');
        // A name holding '$' stays as typed, because its variables are expanded for each
        // evaluation in resolveFileName(); rewriting it here would fix it to one form.
        if (!getImageName()->isDefined() && !std::strchr(s, '$') && absolute &&
            setting("script.uncFileNames", ZuiPlug::IntType)->asInt() != 0) {
            std::vector<char> buf(ZuiFile::maxPath);
            // Silences imageName while its own text is replaced, so that the rewrite does not
            // enter this branch again.
            getImageName()->setNotify(0);
            if (ZuiFile::uncFileName(buf.data(), s)) getImageName()->getUpdater()->set(buf.data());
            updateFileNameTable();
            getImageName()->setNotify(1);
        }
    } else if (p == getIName()) {
        if (!(m_rangeFlags & Busy)) rangeChanged();
        if (!m_inTableUpdate) {
            m_inTableUpdate = 1;
            updateFileNameTable();
            m_inTableUpdate = 0;
        }
    } else if (p == getFOut()->timeRange()) {
        // The source range is copied only while the name has no range of its own; otherwise the
        // name decides the range plugs.
        if (!(m_rangeFlags & Busy)) {
            m_rangeFlags |= Busy;
            const ZuiTimeRange tr = getFOut()->getTimeRange();
            if (m_rangeFlags & NoRange) {
                getFirstFrame()->set(tr.start);
                getLastFrame()->set(tr.end);
            }
            m_rangeFlags &= ~Busy;
        }
    } else if (p == getFirstFrame() || p == getLastFrame()) {
        if (!(m_rangeFlags & Busy)) {
            m_rangeFlags |= Busy;
            if (getFirstFrame()->getFlag(ZuiPlug::Hidden)) {
                setRangePlugsHidden(0);
                announcePlugSet();
            }
            if (m_rangeFlags & NoRange) {
                // Read-only: back to the source range.
                const ZuiTimeRange tr = getFOut()->getTimeRange();
                p->set(p == getFirstFrame() ? tr.start : tr.end);
            } else {
                setFirstLast(getFirstFrame()->asFloat(), getLastFrame()->asFloat(), 1,
                             p == getFirstFrame());
            }
            m_rangeFlags &= ~Busy;
        }
    } else if (p == getIncrement()) {
        // A negative step is stored by its size, so -2 becomes 2, before the range in the name is
        // rewritten with it.
        if (getIncrement()->asFloat() < 0) getIncrement()->set(-getIncrement()->asFloat());
        if (!(m_rangeFlags & (Busy | NoRange))) {
            m_rangeFlags |= Busy;
            setFirstLast(getFirstFrame()->asFloat(), getLastFrame()->asFloat(), 1, 1);
            m_rangeFlags &= ~Busy;
        }
    } else if (p == getCurImageName() || p == getFileFormat() ||
               (p == getFOut()->roi() && m_windowSet)) {
        // The column window is set on a stream once, before its first row, so a changed region
        // needs a fresh stream. readPixels() opens it again when rows are next asked for.
        cleanup();
        getImageName()->setError(0);
    } else if (p == getFOut()->enable()) {
        // While disabled, eval() looks for no translator. Unsetting the name when the node is
        // enabled forces a new identity, and with it the search for a reader.
        if (getFOut()->enable()->asInt() != 0) getCurImageName()->unset();
    }
    return ZuiIInput::notify(p);
}

// ---------------------------------------------------------------------------------------
// Saving and render passes

int ZuiFileIn::serialize(ZuiFile& f, int mode) {
    if (getFlag(NotSaved)) return 0;
    ZuiPlug* range[3] = {getFirstFrame(), getLastFrame(), getIncrement()};
    int hidden[3];
    // Hiding the plugs keeps them out of the saved statement. Their flags are remembered one by
    // one, since they may be shown or hidden at the time, and put back after the base class has
    // written.
    for (int i = 0; i < 3; i++) {
        hidden[i] = range[i]->getFlag(ZuiPlug::Hidden);
        range[i]->setFlag(ZuiPlug::Hidden, 1);
    }
    const int r = ZuiIInput::serialize(f, mode);
    for (int i = 0; i < 3; i++) range[i]->setFlag(ZuiPlug::Hidden, hidden[i]);
    return r;
}

// Stops notify() from unsetting the file name whenever enable is switched during the pass.
// endExec() turns the notices on again, so the two calls must come in pairs.
int ZuiFileIn::bgnExec() {
    getFOut()->enable()->setNotify(0);
    // A frame that failed in the last pass is tried again.
    if (m_errorState) cleanup();
    return ZuiIInput::bgnExec();
}

int ZuiFileIn::endExec() {
    getFOut()->enable()->setNotify(1);
    return ZuiIInput::endExec();
}

// ---------------------------------------------------------------------------------------
// Naming and the script function

void ZuiFileIn::nameNodeAfterFile(ZuiNode* node, const char* text) {
    if (!node || !text || !text[0] || text[0] == ':') return;
    const char* slash = std::strrchr(text, '/');
    std::string base = slash ? slash + 1 : text;
    // The search starts at the second character, so a leading dot is kept: ".tmp.tif" gives
    // ".tmp", while "img.1-50#.tif" gives "img".
    const size_t dot = base.find('.', 1);
    if (dot != std::string::npos) base.erase(dot);
    bool usable = false;
    for (char c : base)
        if (std::isalnum(static_cast<unsigned char>(c))) usable = true;
    if (!usable) return;
    // setName() answers 0 when the name was accepted; otherwise numbered variants are tried, and
    // after "_999" the node keeps the name it had.
    if (node->setName(ZuiName(base.c_str()), ZuiNode::QuietName) == 0) return;
    for (int i = 1; i < 1000; i++)
        if (node->setName(ZuiName::sprintf("%s_%d", base.c_str(), i), ZuiNode::QuietName) == 0)
            return;
}

// Filters the base class's list and keeps its order, on which the positions of the statement's
// arguments depend.
ZuiPArray<ZuiPlug> ZuiFileIn::getArguments() const {
    ZuiPArray<ZuiPlug> args;
    for (ZuiPlug* p : ZuiIInput::getArguments())
        if (p != getFirstFrame() && p != getLastFrame() && p != getIncrement()) args.append(p);
    return args;
}

// The four named plugs are set first, then every text left in the call becomes a setting in the
// order given, so the order of the caller's texts matters.
ZuiIPlug* zuiMakeFileIn(ZuiFileIn* n, ZuiCreatorCall& call,
                        std::initializer_list<const char*> texts, const char* name) {
    ZuiIPlug* out = ZuiFx::setUpCreated(n, {}, texts, ZuiFx::NullKeepsDefault);
    while (call.left() > 0) n->addSetting(call.nextText());
    ZuiFileIn::nameNodeAfterFile(n, name);
    return out;
}

// The image name is passed twice, as the first plug's value and as the source of the node's name:
// "/shots/img.1-50#.tif" makes a node called "img", or "img_1" if that is taken.
ZUI_COUNTED_CREATOR(FileIn, Node, ZUI_TEXTS_TAIL, ZUI_FILEIN_CALL) {
    return zuiMakeFileIn(new ZuiFileIn, call,
                         {textImageName, textFileFormat, textAutoAlpha, textDeInterlacing},
                         textImageName);
}
