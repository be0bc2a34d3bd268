// The base of nodes that make an image without an image input (file readers, generators):
// a retiming stage between the clip the derived class renders and the node's public output.
//
// The derived class fills the private inner output "_Out" (for ZuiCIInput "_cacheOut", which
// feeds an image cache whose output is "_Out") with its clip, for the time held in
// "_localTime", and gives the clip's frame range (the source range) in _Out's timeRange.
// The public output "Out" shows that clip inside a window of the output timeline (inPoint to
// outPoint, half-open), slid by "_timeSlide"; times of the window outside the source range are
// filled by the in mode (before it) or the out mode (after it): Black, Freeze (hold the end
// frame), Repeat (loop), Mirror (back and forth) or InclusiveMirror (back and forth showing
// the turning frames twice). Times outside the window are black.
//
// startFrame and endFrame are the window as the user edits it (endFrame the last frame
// shown, outPoint - 1); timeShift slides clip and window together. The retiming plugs are
// saved apart from the node's statement, as an IRetime statement after it, and only when they
// differ from their defaults.
#pragma once

#include "ZuiBData.h"
#include "ZuiClassName.h"
#include "ZuiFx.h"
#include "ZuiPlugTable.h"
#include "ZuiTimeRange.h"

enum ZuiRTMode : int {
    ZuiRTBlack = 0,
    ZuiRTFreeze,
    ZuiRTRepeat,
    ZuiRTMirror,
    ZuiRTInclusiveMirror
};

// The public, retimed output; the source range's ends (autoInPoint, autoOutPoint); the
// slide; the window as the user edits it (timeShift, startFrame, endFrame) and as the mapping
// reads it (inPoint, outPoint); the in and out modes; the mapping's state; the source time
// of the current output time. The IRetime statement is written when one of its arguments
// (retimingRows) differs from its default here.
#define ZUI_IINPUT_PLUGS(P)                                                                        \
    P(PublicOut, "Out", Image, nullptr, Output)                                                    \
    P(AutoInPoint, "autoInPoint", Float, nullptr, Output | Hidden)                                 \
    P(AutoOutPoint, "autoOutPoint", Float, nullptr, Output | Hidden)                               \
    P(TimeSlide, "_timeSlide", Float, "0", Hidden)                                                 \
    P(TimeShift, "timeShift", Float, "0", 0)                                                       \
    P(StartFrame, "startFrame", Float, "autoInPoint", 0)                                           \
    P(InPoint, "inPoint", Float, "autoInPoint", 0)                                                 \
    P(EndFrame, "endFrame", Float, "autoOutPoint-1", 0)                                            \
    P(OutPoint, "outPoint", Float, "autoOutPoint", 0)                                              \
    P(InMode, "inMode", String, "Freeze", Hidden)                                                  \
    P(OutMode, "outMode", String, "Freeze", Hidden)                                                \
    P(RtState, "_rtState", Pointer, nullptr, Output | Hidden)                                      \
    P(LocalTime, "_localTime", Float, nullptr, Output | Hidden)

class ZuiIInput : public ZuiFx {
public:
    ZUI_PLUG_TABLE(ZUI_IINPUT_PLUGS)
    ZuiIInput();
    ~ZuiIInput() override;
    ZUI_NODE_CLASS();

    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    int serialize(ZuiFile& f, int mode) override;

    // "Freeze", "Repeat", "Mirror" and "InclusiveMirror" to their modes; any other text is
    // Black. And back: values outside 1..4 are "Black".
    static ZuiRTMode rtModeFromName(const ZuiName& name);
    static ZuiName rtModeName(ZuiRTMode mode);

    // The retime mapping: the source time shown at output time t, for the window [in, out),
    // the source range [start, end), the slide and the two modes; black is set to 1 when the
    // time shows black. Always ends, with a result in [start, end) for a non-empty range
    // (start itself for an empty one, a time that is not a number or a range too far off).
    static float retime(float t, float in, float out, float start, float end, float slide,
                        ZuiRTMode inMode, ZuiRTMode outMode, int& black);

    // The retiming plugs, saved apart from the node's statement: the IRetime statement's
    // arguments (time slide, in point, out point, in mode, out mode), then the window as the
    // user edits it (start frame, end frame, time shift).
    enum { RetimeArguments = 5, RetimingPlugs = 8 };
// The IRetime statement's arguments, in order.
#define ZUI_IRETIME_ARGS(A) A(TimeSlide) A(InPoint) A(OutPoint) A(InMode) A(OutMode)
    static const PlugId retimingRows[RetimingPlugs];
    ZuiPlug* getRetiming(int i) const { return m_table[retimingRows[i]]; }
    // The arguments of the node's statement: its public inputs less the retiming plugs.
    ZuiPArray<ZuiPlug> getArguments() const override;
    // 1 when the current output time shows black; valid once _localTime is.
    int isBlack() const { return m_black; }

protected:
    // A generator's size and depth plugs set to the script's default frame size and depth.
    static void setDefaultFrame(ZuiPlug* width, ZuiPlug* height, ZuiPlug* bytes);

    // Holders the derived class points its image's description at.
    ZuiBData m_bData;
    ZuiBPixel m_bPixel;
    ZuiIRect m_dod;
    ZuiTimeRange m_sourceRange;

    ZuiTimeRange m_window;
    int m_black = 0;
    char m_inNotify = 0;
};

// The same base with an image cache between what the derived class makes ("_cacheOut") and
// the retiming stage.
class ZuiCIInput : public ZuiIInput {
public:
    ZuiCIInput();
    ~ZuiCIInput() override;
    ZUI_NODE_CLASS();

    ZuiICache* getCache() const { return m_cache; }

protected:
    ZuiICache* m_cache;
    ZuiIPlug* m_cacheOut;
};

extern "C" {
// Sets the retiming of an image input node from texts (numbers or expressions): time slide,
// in point, out point, in mode, out mode. Answers its image argument; a plug that is not the
// output of an image input is left alone.
ZUI_CREATOR_OF_ARGS_DECL(IRetime, ZUI_MONADIC_PLUGS, ZUI_IRETIME_ARGS);
// The menu of retime modes offered to the user.
const char* xfxGetRTModes();
}
