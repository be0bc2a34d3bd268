// VTRIn: the plugs and their bookkeeping (timecode texts, frame range, name), the capture
// directory and state, the saved form, and the script function.
#include "ZuiVtrIn.h"

#include "ZuiClassName.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

ZUI_DEFINE_NODE_CLASS(ZuiVtrIn, "VTRIn", ZuiFileIn);

const char* const ZuiVtrIn::versionMarker = "VtrInMagicV001";

namespace {

const char* const markerStem = "VtrInMagicV";

// The settings the node reads, made when absent.
ZuiPlug* projectSetting() {
    static ZuiPlug* p = ZuiGlobals::ref(ZuiName("sys.project"), ZuiPlug::StringType, 1);
    return p;
}
ZuiPlug* mediaPathSetting() {
    static ZuiPlug* p = ZuiGlobals::ref(ZuiName("sys.fastMediaPath"), ZuiPlug::StringType, 1);
    return p;
}
// Makes both settings while the program loads instead of at first use; the variable exists only to
// have the two calls run.
[[maybe_unused]] const bool settingsLookedUp = (projectSetting(), mediaPathSetting(), true);

} // namespace

ZuiVtrIn::ZuiVtrIn() {
    // The base changes the visibility of its range plugs without announcing it.
    m_quietRangePlugs = 1;
    addPlugs();
    ZuiPlug::setFlag(ZuiPlug::Notify, 1, 0,
                     {getInTime(), getDurationFrames(), getTimecodeMode(), getInTimecode(),
                      getOutTimecode(), getDurationText(), getReelName(), getClipName(),
                      getProjectName()});
    getFileFormat()->set("yuv");
    getImageName()->set("");
    // Both switches must be on before the two calls below, which otherwise return without doing
    // anything.
    m_generate = m_evaluate = true;
    generateImageName();
    evaluateCaptureState();
    ZuiPlug::setFlag(ZuiPlug::Hidden, 1, 1, {getImageName(), getFileFormat()});
}

ZuiVtrIn::~ZuiVtrIn() {}

// ---------------------------------------------------------------------------------------
// Names

void ZuiVtrIn::refresh() {
    // The order matters: the capture state is worked out from the image name, so the name has to
    // be current first.
    generateImageName();
    evaluateCaptureState();
}

// Makes one path component of a free text. Slashes would add directory levels, "." and ".." would
// step through them, and a '%' would mix with the frame placeholder of the image name. "A/B#1"
// becomes "A_B_1"; null and empty texts both give an empty string.
std::string ZuiVtrIn::safeComponent(const char* name) {
    std::string s = name ? name : "";
    if (s == "." || s == "..") return "_";
    for (char& c : s)
        if (c == '/' || c == '\\' || c == '#' || c == '@' || c == '%' ||
            static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    return s;
}

void ZuiVtrIn::getCaptureDir(const ZuiName& project, const ZuiName& reel, const ZuiName& clip,
                             ZuiName* result) {
    if (!result) return;
    std::string dir = mediaPathSetting()->asString().text();
    if (dir.empty())
        dir = "./";
    else if (dir.back() != '/')
        dir += '/';
    // An empty project adds no level, while reel and clip each add theirs. Media path "/media",
    // project "P1", reel "R1" and clip "C1" give "/media/P1/R1/C1/".
    if (project.text()[0]) dir += safeComponent(project.text()) + "/";
    dir += safeComponent(reel.text()) + "/" + safeComponent(clip.text()) + "/";
    *result = ZuiName(dir.c_str());
}

void ZuiVtrIn::generateImageName() {
    if (!m_generate) return;
    ZuiName dir;
    getCaptureDir(getProjectName()->asString(), getReelName()->asString(),
                  getClipName()->asString(), &dir);
    const std::string clip = safeComponent(getClipName()->asString().text());
    const int in = getIn();
    // The range in the name includes its last frame, hence the - 1: clip "C1" from frame 100 with
    // 50 frames ends in "C1.0000100-0000149%07d.yuv". The doubled percent sign leaves a
    // placeholder for the frame number.
    std::vector<char> name(16384);
    std::snprintf(name.data(), name.size(), "%s%s.%07d-%07d%%07d.yuv", dir.text(), clip.c_str(),
                  in, in + getDuration() - 1);
    getImageName()->set(name.data());
}

// Judges the capture by two files only, those of frame 1 and of the frame numbered by the range's
// length; for 100-149 these are 1 and 50. Both must exist for state 1. A name without a range, or
// not ending in ".yuv", leaves the state unchanged.
void ZuiVtrIn::evaluateCaptureState() {
    if (!m_evaluate) return;
    const ZuiName name = getImageName()->asString();
    ZuiName prefix, suffix, range, format, offset, placeholder;
    ZuiFile::splitFileName(name, prefix, suffix, range, format, offset, placeholder);
    if (!range.text()[0] || std::strcmp(suffix.text(), ".yuv") != 0) return;
    ZuiIArray<float> frames;
    const int count = ZuiFile::rangeToArray(frames, range.text());
    std::vector<char> local(ZuiFile::maxPath);
    auto exists = [&](int frame) {
        int valid = 0;
        const ZuiName file = ZuiFile::replaceFrameNumber(name, float(frame), valid);
        ZuiFile::localFileName(local.data(), file.text());
        return access(local.data(), F_OK) == 0;
    };
    if (!exists(1)) {
        getCaptureState()->set(0);
        return;
    }
    getCaptureState()->set(exists(count) ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Keeping the texts, the range and the name in step

int ZuiVtrIn::notify(ZuiPlug* p) {
    // A value set by evaluation is not an edit, so the other plugs are not adjusted to it.
    if (p->getVPtr()->has(ZuiPlug::ZuiVPtr::Evaluating)) return ZuiFileIn::notify(p);
    // Taken before any branch sets a plug. Each set below can call notify() again, and that inner
    // call reads its own values while this one keeps working with these.
    const int in = getIn(), d = getDuration();
    if (p == getInTime()) {
        getInTimecode()->set(tc(in));
        // With the duration locked the out point moves along, otherwise it stays and the duration
        // changes. Out at 150, 50 frames, in moved from 100 to 110: locked gives out 160, unlocked
        // gives 40 frames. A change that came from the first-frame plug changes the duration even
        // when locked.
        if (getLockDuration()->asInt() != 0 && !m_firstGuard)
            getOutTimecode()->set(tc(in + d));
        else
            getDurationFrames()->set(idx(getOutTimecode()->asString()) - in);
        refresh();
    } else if (p == getDurationFrames()) {
        // The in point stays and the out point moves. The out timecode's own branch then arrives
        // at the same in time or duration, so the values settle.
        getOutTimecode()->set(tc(in + d));
        getDurationText()->set(dur(d));
        refresh();
    } else if (p == getFirstFrame()) {
        // The in timecode's branch sets the first frame in turn; the guard stops that from
        // starting another round.
        if (!m_firstGuard) {
            m_firstGuard = true;
            getInTimecode()->set(tc(getFirstFrame()->asInt()));
            m_firstGuard = false;
        }
    } else if (p == getLastFrame()) {
        if (!m_lastGuard) {
            m_lastGuard = true;
            // The last frame is inside the range while the out timecode is the frame after it:
            // last frame 149 means out 150.
            getOutTimecode()->set(tc(getLastFrame()->asInt() + 1));
            m_lastGuard = false;
        }
    } else if (p == getInTimecode()) {
        const ZuiName text = getInTimecode()->asString();
        // An unreadable text is replaced by the timecode of the present in point, so a bad entry
        // undoes itself.
        if (!ZuiTimecode::isValidTimecode(text)) {
            getInTimecode()->set(tc(in));
        } else if (!m_inGuard) {
            // Setting the in time writes this timecode back, which would lead here again without
            // the guard.
            m_inGuard = true;
            const int t = idx(text);
            getInTime()->set(t);
            getFirstFrame()->set(float(t));
            m_inGuard = false;
        }
    } else if (p == getOutTimecode()) {
        const ZuiName text = getOutTimecode()->asString();
        if (!ZuiTimecode::isValidTimecode(text)) {
            getOutTimecode()->set(tc(in + d));
        } else if (!m_outGuard) {
            m_outGuard = true;
            const int t = idx(text);
            // The counterpart of the in time's rule. From in 100 with 50 frames, out set to 160
            // moves in to 110 when locked and makes 60 frames when not. An edit of the last frame
            // changes the duration in either case.
            if (getLockDuration()->asInt() != 0 && !m_lastGuard)
                getInTime()->set(t - d);
            else
                getDurationFrames()->set(t - in);
            getLastFrame()->set(float(t - 1));
            m_outGuard = false;
        }
    } else if (p == getDurationText()) {
        // A valid text only sets the frame count, whose branch moves the out point and rewrites
        // this text; an invalid one is replaced by the present duration.
        const ZuiName text = getDurationText()->asString();
        if (ZuiTimecode::isValidTimecode(text))
            getDurationFrames()->set(idx(text));
        else
            getDurationText()->set(dur(d));
    } else if (p == getTimecodeMode()) {
        // The mode record must be replaced before the texts are rewritten from it. The frame
        // numbers taken above are kept and only their notation changes.
        m_mode = ZuiTimecodeMode::refTimecodeMode(getTimecodeMode()->asString());
        getInTimecode()->set(tc(in));
        getOutTimecode()->set(tc(in + d));
        getDurationText()->set(dur(d));
    } else if (p == getReelName() || p == getClipName()) {
        // An empty reel or clip would leave an empty level in the capture path. The project may
        // stay empty, as its level is then left out.
        if (!p->asString().text()[0]) p->set("No Name");
        refresh();
    } else if (p == getProjectName()) {
        refresh();
    }
    return ZuiFileIn::notify(p);
}

int ZuiVtrIn::serialize(ZuiFile& f, int mode) {
    // Hidden plugs are not saved, so for the length of the base call the version is shown and the
    // duration lock hidden. Both flags must be put back whatever the base returns, which is why
    // the result is held until the end.
    getLockDuration()->setFlag(ZuiPlug::Hidden, 1);
    getVersion()->setFlag(ZuiPlug::Hidden, 0);
    const int r = ZuiFileIn::serialize(f, mode);
    getLockDuration()->setFlag(ZuiPlug::Hidden, 0);
    getVersion()->setFlag(ZuiPlug::Hidden, 1);
    return r;
}

// ---------------------------------------------------------------------------------------
// The script function

// The timecodes are set as frames of the timecode mode, and the out timecode follows from
// them; then come the version marker and the project name, then settings.
ZUI_COUNTED_CREATOR(VTRIn, Own, ZUI_TEXTS_TAIL, ZUI_VTRIN_CALL) {
    const char *autoAlpha = textAutoAlpha, *deInterlacing = textDeInterlacing,
               *mode = textTimecodeMode, *inTc = textInTimecode, *duration = textDuration,
               *reel = textReelName, *clip = textClipName;
    (void)textOutTimecode;
    ZuiVtrIn* n = new ZuiVtrIn;
    n->setParent(ZuiNode::getRoot());
    if (autoAlpha) n->setFromTexts({n->getAutoAlpha()}, {autoAlpha});
    if (deInterlacing) n->setFromTexts({n->getDeInterlacing()}, {deInterlacing});
    // The mode comes before the timecodes, because its record is what turns them into frame
    // numbers.
    n->setFromTexts({n->getTimecodeMode()}, {mode ? mode : ""});
    const ZuiTimecodeMode m = n->getTimecodeModeRecord();
    // Each set below would otherwise regenerate the name and look for files through notify(). Both
    // are held back here and done once at the end, when all the values are in place.
    n->setImageNameGeneration(false);
    n->setCaptureStateEvaluation(false);
    if (inTc) n->getInTime()->set(ZuiTimecode::getTimeIndex(inTc, m));
    if (duration) n->getDurationFrames()->set(ZuiTimecode::getTimeIndex(duration, m));
    if (reel) n->setFromTexts({n->getReelName()}, {reel});
    if (clip) n->setFromTexts({n->getClipName()}, {clip});
    bool marked = false;
    if (call.left() > 0) {
        const char* ninth = call.nextText();
        const size_t stem = std::strlen(markerStem);
        // The marker is the stem and exactly three more characters, and those three are not
        // compared: "VtrInMagicV002" is accepted like "VtrInMagicV001".
        if (!(ninth && std::strlen(ninth) == stem + 3 && std::strncmp(ninth, markerStem, stem) == 0)) {
            // Not the marker: a setting, and nothing after it is read.
            n->addSetting(ninth);
        } else {
            marked = true;
        }
    }
    const char* project = marked && call.left() > 0 ? call.nextText() : nullptr;
    if (project) {
        n->setFromTexts({n->getProjectName()}, {project});
    } else if (inTc) {
        // Without a project text, a call that gives an in timecode gets an empty project, and so a
        // capture path with no project level.
        n->getProjectName()->set("");
    } else {
        // With neither a project nor an in timecode, the last component of the sys.project setting
        // is used: "/jobs/film" gives "film", and a text without separators is taken whole.
        const char* s = projectSetting()->asString().text();
        const char* slash = std::strrchr(s, '/');
        const char* back = std::strrchr(s, '\\');
        const char* last = slash > back ? slash : back;
        n->getProjectName()->set(last ? last + 1 : s);
    }
    while (marked && call.left() > 0) n->addSetting(call.nextText());
    // The switches go back on first, since both calls that follow depend on them, and the name is
    // made before the state that reads it.
    n->setImageNameGeneration(true);
    n->setCaptureStateEvaluation(true);
    n->generateImageName();
    n->evaluateCaptureState();
    return ZuiIPlug::cast(n->getOutput());
}
