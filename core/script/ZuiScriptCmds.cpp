// The settings commands of scripts (SetFps, SetTimeRange, ...) and their read-back functions.
// A saved script starts with these commands. They do not write the document at once: each
// records its values as pending, the first value given for a setting winning, and the
// document applies them all in a fixed order once its body is built, so the settings take
// effect after the script's nodes exist. The pending values are process-wide: the document a
// command runs in only shows that it runs inside a script.
#include "ZuiGlobals.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <initializer_list>

namespace {

// The pending settings, in the order updateScriptVars applies them.
enum SlotId {
    Quality,
    FieldRendering,
    FramesPerSecond,
    MotionBlur,
    ShutterTiming,
    ShutterOffset,
    MotionSharpness,
    ProxyScale,
    ProxyRatio,
    PixelScale,
    PixelRatio,
    TimeRange,
    ProxyFilter,
    Format,
    DefaultWidth,
    DefaultHeight,
    DefaultBytes,
    DefaultAspect,
    DefaultViewerAspect,
    TimecodeMode,
    VideoHardwareConformMode,
    NbSlot
};

// A slot is empty when it holds no text, the int 0 or the float 0.0: those values can not
// be made pending.
struct Slot {
    enum Kind { Text, Int, Float };
    const char* plug;
    Kind kind;
    ZuiName text;
    int i;
    float f;

    bool pending() const {
        return kind == Text ? !text.isNull() : kind == Int ? i != 0 : f != 0.0f;
    }
    void clear() {
        text = ZuiName();
        i = 0;
        f = 0.0f;
    }
};

Slot slots[NbSlot] = {
    {"quality", Slot::Text, {}, 0, 0},
    {"fieldRendering", Slot::Text, {}, 0, 0},
    {"framesPerSecond", Slot::Text, {}, 0, 0},
    {"motionBlur", Slot::Text, {}, 0, 0},
    {"shutterTiming", Slot::Text, {}, 0, 0},
    {"shutterOffset", Slot::Text, {}, 0, 0},
    {"motionSharpness", Slot::Text, {}, 0, 0},
    {"proxyScale", Slot::Text, {}, 0, 0},
    {"proxyRatio", Slot::Text, {}, 0, 0},
    {"pixelScale", Slot::Text, {}, 0, 0},
    {"pixelRatio", Slot::Text, {}, 0, 0},
    {"timeRange", Slot::Text, {}, 0, 0},
    {"proxyFilter", Slot::Text, {}, 0, 0},
    {"format", Slot::Text, {}, 0, 0},
    {"defaultWidth", Slot::Int, {}, 0, 0},
    {"defaultHeight", Slot::Int, {}, 0, 0},
    {"defaultBytes", Slot::Int, {}, 0, 0},
    {"defaultAspect", Slot::Float, {}, 0, 0},
    {"defaultViewerAspectRatio", Slot::Float, {}, 0, 0},
    {"timecodeMode", Slot::Text, {}, 0, 0},
    {"videoHardwareConformMode", Slot::Int, {}, 0, 0},
};

// One argument of a command: the slot it fills and its value.
struct Value {
    SlotId slot;
    const char* text;
    int i;
    float f;
};

Value text(SlotId s, const char* t) {
    return Value{s, t, 0, 0.0f};
}

// Whether a script document is on the root stack's top node or above it.
bool inScript(const char* command) {
    for (ZuiNode* n = ZuiNode::getRoot(); n; n = n->getParent())
        if (dynamic_cast<ZuiScript*>(n)) return true;
    ZuiSys::error("%E%s() called outside of a script context\n", command);
    return false;
}

void record(const char* command, std::initializer_list<Value> values) {
    bool allPending = true;
    for (const Value& v : values) allPending = allPending && slots[v.slot].pending();
    if (allPending || !inScript(command)) return;
    for (const Value& v : values) {
        Slot& s = slots[v.slot];
        if (s.pending()) continue;
        switch (s.kind) {
        case Slot::Text:
            s.text = ZuiName::getString(v.text);
            break;
        case Slot::Int:
            s.i = v.i;
            break;
        case Slot::Float:
            s.f = v.f;
            break;
        }
    }
}

ZuiPlug* intKey(const char* name) {
    return ZuiGlobals::ref(ZuiName(name), ZuiPlug::IntType, 1);
}

} // namespace

void ZuiScript::updateScriptVars() {
    for (Slot& s : slots) {
        if (!s.pending()) continue;
        ZuiName plug(s.plug);
        switch (s.kind) {
        case Slot::Text:
            setPlug(plug, s.text);
            break;
        case Slot::Int:
            setPlug(plug, s.i);
            break;
        case Slot::Float:
            setPlug(plug, s.f);
            break;
        }
        s.clear();
    }
}

void ZuiScript::clearScriptVars() {
    for (Slot& s : slots) s.clear();
}

extern "C" {

void SetTimeRange(const char* range) {
    record("SetTimeRange", {text(TimeRange, range)});
}

void SetTime() {}

void SetQuality(const char* quality) {
    record("SetQuality", {text(Quality, quality)});
}

void SetMotionBlur(const char* motionBlur, const char* shutterTiming, const char* shutterOffset) {
    record("SetMotionBlur", {text(MotionBlur, motionBlur), text(ShutterTiming, shutterTiming),
                             text(ShutterOffset, shutterOffset)});
}

void SetMotionSharpness(const char* sharpness) {
    record("SetMotionSharpness", {text(MotionSharpness, sharpness)});
}

void SetProxyScale(const char* scale, const char* ratio) {
    record("SetProxyScale", {text(ProxyScale, scale), text(ProxyRatio, ratio)});
}

void SetProxyFilter(const char* filter) {
    record("SetProxyFilter", {text(ProxyFilter, filter)});
}

void SetPixelScale(const char* scale, const char* ratio) {
    record("SetPixelScale", {text(PixelScale, scale), text(PixelRatio, ratio)});
}

void SetFps(const char* framesPerSecond) {
    record("SetFps", {text(FramesPerSecond, framesPerSecond)});
}

void SetFormat(const char* format) {
    record("SetFormat", {text(Format, format)});
}

void SetVideoResolution(const char* format) {
    SetFormat(format);
}

void SetDefaultWidth(int width) {
    record("SetDefaultWidth", {Value{DefaultWidth, nullptr, width, 0.0f}});
}

void SetDefaultHeight(int height) {
    record("SetDefaultHeight", {Value{DefaultHeight, nullptr, height, 0.0f}});
}

void SetDefaultBytes(int bytes) {
    record("SetDefaultBytes", {Value{DefaultBytes, nullptr, bytes, 0.0f}});
}

void SetDefaultAspect(float aspect) {
    record("SetDefaultAspect", {Value{DefaultAspect, nullptr, 0, aspect}});
}

void SetTimecodeMode(const char* mode) {
    record("SetTimecodeMode", {text(TimecodeMode, mode)});
}

void SetVideoHardwareConformMode(int mode) {
    record("SetVideoHardwareConformMode", {Value{VideoHardwareConformMode, nullptr, mode, 0.0f}});
}

void SetDefaultViewerAspect(float aspect) {
    record("SetDefaultViewerAspect", {Value{DefaultViewerAspect, nullptr, 0, aspect}});
}

void SetFieldRendering(const char* fieldRendering) {
    record("SetFieldRendering", {text(FieldRendering, fieldRendering)});
}

int GetDefaultWidth() {
    return intKey("script.defaultWidth")->asInt();
}

int GetDefaultHeight() {
    return intKey("script.defaultHeight")->asInt();
}

int GetDefaultBytes() {
    return intKey("script.defaultBytes")->asInt();
}

double GetDefaultAspect() {
    return ZuiGlobals::ref(ZuiName("script.defaultAspect"), ZuiPlug::FloatType, 1)->asDouble();
}

} // extern "C"
