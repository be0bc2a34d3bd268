// VTRIn: the image input of one clip captured from a video-tape deck. A FileIn whose file
// name is generated from the clip's identity (project, reel and clip names) and its tape range
// (timecode mode, in point, duration): the captured frames are raw YUV files
//
//     <sys.fastMediaPath>/[<project>/]<reel>/<clip>/<clip>.<in>-<last>%07d.yuv
//
// read through the base with the format "yuv". The in point (_inTime) and the length
// (_duration), in frames of the node's timecode mode, are the truth; inTimecode, outTimecode
// (exclusive) and duration are their texts, kept in step whichever the user edits, and so are
// the base's firstFrame and lastFrame. _captureState tells whether the clip's first and last
// frame files are on disk. The deck control and the capture manager make these nodes, ask
// getCaptureDir where a clip's frames go, and call generateImageName and
// evaluateCaptureState once they captured.
//
// The names go into a path and into a sequence name: in each of them '/', '\', '#', '@', '%'
// and control characters become '_', and a name "." or ".." becomes "_", so that no name
// climbs out of the media path or breaks the sequence syntax; the plugs keep the user's text.
#pragma once

#include "ZuiFileIn.h"
#include "ZuiTimecode.h"

#include <string>

// The capture state, in point and length (frames); the timecode mode's name; the three texts;
// whether editing an end keeps the length; the clip's identity; the saved form's version.
#define ZUI_VTRIN_PLUGS(P)                                                                         \
    P(CaptureState, "_captureState", Int, "0", Hidden)                                             \
    P(InTime, "_inTime", Int, "0", Hidden)                                                         \
    P(DurationFrames, "_duration", Int, "0", Hidden)                                               \
    P(TimecodeMode, "timecodeMode", String, nullptr, 0)                                            \
    P(InTimecode, "inTimecode", String, nullptr, 0)                                                \
    P(OutTimecode, "outTimecode", String, nullptr, 0)                                              \
    P(DurationText, "duration", String, nullptr, 0)                                                    \
    P(LockDuration, "lockDuration", Int, "1", 0)                                                   \
    P(ReelName, "reelName", String, "No Name", 0)                                                  \
    P(ClipName, "clipName", String, "No Name", 0)                                                  \
    P(Version, "version", String, "VtrInMagicV001", Hidden)                                        \
    P(ProjectName, "projectName", String, "", 0)

class ZuiVtrIn : public ZuiFileIn {
public:
    ZUI_PLUG_TABLE(ZUI_VTRIN_PLUGS)
    // "VTRIn", registered under "ZuiFileIn".
    ZUI_NODE_CLASS();

    // The saved form's version marker.
    static const char* const versionMarker;

    ZuiVtrIn();
    ~ZuiVtrIn() override;
    int notify(ZuiPlug* p) override;
    int serialize(ZuiFile& f, int mode) override;

    // The directory a clip's frames go to: the media path (./ when empty, with a '/' added),
    // then the project (when not empty), the reel and the clip, each followed by '/'. Nothing
    // is stored through a null result.
    static void getCaptureDir(const ZuiName& project, const ZuiName& reel, const ZuiName& clip,
                              ZuiName* result);
    // A name as a path component and sequence prefix: '/', '\', '#', '@', '%' and control
    // characters replaced by '_', and "." or ".." by "_".
    static std::string safeComponent(const char* name);

    // imageName from the clip's identity and range; nothing while generation is off.
    void generateImageName();
    // _captureState from the first and last frame files of the name's range; nothing while
    // evaluation is off, or when the name has no range or is not a ".yuv" sequence.
    void evaluateCaptureState();
    void setImageNameGeneration(bool on) { m_generate = on; }
    void setCaptureStateEvaluation(bool on) { m_evaluate = on; }

    int getDuration() const { return const_cast<ZuiVtrIn*>(this)->getDurationFrames()->asInt(); }
    int getIn() const { return const_cast<ZuiVtrIn*>(this)->getInTime()->asInt(); }
    // The exclusive out point.
    int getOutFrame() const { return getIn() + getDuration(); }
    ZuiTimecodeMode getTimecodeModeRecord() const { return m_mode; }

private:
    // The texts of a frame number in the node's mode.
    ZuiName tc(int frame) const { return ZuiTimecode::timecodeName(frame, m_mode); }
    ZuiName dur(int frames) const { return ZuiTimecode::durationName(frames, m_mode); }
    int idx(const ZuiName& text) const { return ZuiTimecode::getTimeIndex(text.text(), m_mode); }
    void refresh();

    ZuiTimecodeMode m_mode;
    bool m_generate = false, m_evaluate = false;
    bool m_firstGuard = false, m_lastGuard = false, m_inGuard = false, m_outGuard = false;
};

extern "C" {
// The texts autoAlpha, deInterlacing, timecodeMode, inTimecode, outTimecode (never read),
// duration, reelName, clipName, then the version marker and projectName, then settings.
#define ZUI_VTRIN_CALL(T, I)                                                                       \
    T(AutoAlpha)                                                                                   \
    T(DeInterlacing) T(TimecodeMode) T(InTimecode) T(OutTimecode) T(Duration) T(ReelName)          \
        T(ClipName)
ZUI_COUNTED_DECL(VTRIn);
}
