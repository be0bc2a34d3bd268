// The script document: a group node whose children are the nodes of one script and whose
// plugs hold that script's settings (time range, frame rate, proxy and pixel scales, motion
// blur, default image size and format, timecode mode, field rendering, render mode). The
// newest document, or the one last made current, is the current one: the settings keys
// script.* (and a few sys.* and gui.* keys) are joined to its plugs, so reading a key reads
// the current document's value and writing either writes both. While a script runs, its
// document is on top of the root stack and collects the nodes the script creates.
//
// The document also computes values of its own: the proxy scales clamped to their bounds,
// the pixel units of its settings plug, the frame range of its timeRange text, and the
// format name that its default image values match (and the values a format name stands for).
//
// The settings commands of saved scripts (SetFps, SetTimeRange, ...) record pending values
// that the document applies once its body is built (ZuiScriptCmds.cpp).
#pragma once

#include "ZuiGrpNode.h"
#include "ZuiTimeRange.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ZuiSPlug;

class ZuiScript : public ZuiGrpNode {
public:
    typedef void (*ProgressFn)(void* data, float fraction);

    // Builds the plugs, joins the keys (each plug takes the key's value or expression, then
    // the key follows the plug) and becomes the current document.
    ZuiScript();
    ~ZuiScript() override;

    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    void getPublicPlugs(ZuiPArray<ZuiPlug>& out) override;
    ZuiPlug* getOutput() override;
    void addChild(ZuiNode* c) override;
    void childUnstowed(ZuiNode* c) override;
    // "ZuiScript", registered under "ZuiGrpNode".
    ZUI_NODE_CLASS();
    // Builds the body as a group does, with the document's own steps around it: variables
    // that command text gave the document go, the script's declared variables are marked to
    // be saved as declarations, and the pending settings are applied.
    int buildBody() override;

    // Joins the keys again to this document's plugs and makes it the current document.
    // script.motionSharpness, script.xProxyScale, script.yProxyScale, script.cacheMode and
    // sys.asyncIO stay with the document that has them.
    void makeCurrent();

    // The values of script.defaultWidth, script.defaultHeight and script.defaultBytes: the
    // size of images that generators and readers make by default.
    static void getDefaultDimensions(int& width, int& height, int& bytes);
    // The values of the registered format named by the format plug; the arguments stay as
    // they are when no format has that name.
    void getFormat(int& width, int& height, float& aspect, float& framesPerSecond,
                   ZuiName& timecodeMode);
    // Expands the timeRange text into frames; answers their number.
    int getRange(ZuiIArray<float>& frames);
    // Mode 0: the frame range of the timeRange text, [first, last + 1). Other modes: the
    // ranges of the image outputs of the children, united (mode 1) or combined (any other).
    ZuiTimeRange getTimeRange(int mode);

    // Progress callbacks: called newest first with the fraction of the frame rendered.
    void* addProgressCallback(ProgressFn fn, void* data);
    void removeProgressCallback(void* handle);
    void callProgressCallbacks(float fraction);

    // Wall-clock seconds, reading the clock only every few calls (about once a second at the
    // rate of calls seen so far, at least every 20th call).
    static time_t currentTime();
    // Replaces the clock currentTime reads (null: the C library's) and starts its counting
    // afresh.
    static void setClock(time_t (*clock)(time_t*));

    // The document lock, held while the document renders or loads. The thread that holds
    // it asking for it again is refused with a message (-1): waiting would never end. Being
    // held that long, it is a lock that sleeps: a thread waiting for it uses no processor.
    int lock();
    void unlock();
    bool lockedByThisThread() const;

    // Settings commands: applies the pending values to this document's plugs, in a fixed
    // order, and forgets them; clearScriptVars forgets them without applying anything.
    void updateScriptVars();
    static void clearScriptVars();

    // The autosave clock and slot: every new document restarts them.
    static time_t autoSaveTime();
    static int autoSaveSlot();

    ZuiSPlug* getSettings() const { return m_settings; }

    // --- Rendering (ZuiScriptRender.cpp) ---
    // Renders the frame at `time`: sets the time and pulls the "error" plug, whose
    // evaluation renders one pass, or two field passes half a frame apart, pulling every
    // image output of the children that nothing reads, strip by strip. 0 when the frame is
    // done or interrupted; -1 (reported) when the thread that renders a frame of this
    // document asks for another one.
    int execute(float time);
    // Whether the last frame rendered was stopped by the interrupt before its outputs were
    // all written (a change of the script made while it rendered, or the user's interrupt).
    // A change raised once the frame is written (the outputs' requests set back) is not.
    bool frameStopped();
    // Prepares a pass at `time`: builds the body, gathers the render list and points the
    // unconnected image inputs of the children at a black image. 0, or -1 when the document
    // is locked by the calling thread.
    int initialize(float time);

    // --- Command text and templates (ZuiScriptClipBoard.cpp) ---
    // Called for every node that command text adds: the document's node of the same name
    // (or null) and the node added.
    typedef void (*CmdCallback)(ZuiNode* existing, ZuiNode* added, void* data);
    // Runs command text into the document through a clipboard node; messages name
    // sourceName. A node whose name the document uses already: mode < 0 drops the new
    // node, mode 0 renames the document's node, mode > 0 renames the new one. Variables the
    // text declares become plugs of the document until its next build (an existing one
    // takes the text's expression unless mode < 0). Answers 0.
    int executeCmd(const ZuiName& text, const ZuiName& sourceName, int mode,
                   CmdCallback callback = nullptr, void* data = nullptr);
    // Runs the text once (mode -1) and keeps it as a template, run again after every build
    // of the body; a text that reports an error is not kept (-1).
    int addTemplate(const ZuiName& name, const ZuiName& text);

    // Script files (ZuiScriptFile.cpp).
    // mode 0: the header comment, the settings as Set* commands and the node statements,
    // the body built first; any mode: the document's hooks. -1 when a write failed.
    int serialize(ZuiFile& f, int mode) override;
    // Names the document's script file: the body becomes that file (run at the next build),
    // even when the name is the one already loaded. With keepName the document keeps its
    // name and the current directory stays. A missing file is reported and marks scriptName
    // in error; the previous body stays.
    int loadScript(const ZuiName& fileName, int keepName);
    // Saves the document to the file (environment references replaced): a new file written
    // beside it replaces it only once complete, so a failed save leaves the previous file as
    // it was. Without keepName the document takes the name. 0, or -1 after a message.
    int saveAs(const ZuiName& fileName, int keepName);
    // 1 when the document's saved form differs from its file, 0 when it is the same or the
    // document has no nodes.
    int needSave();
    // Saves into the next of the slots autosave/autoSave1.orv .. autoSave5.orv of the user
    // files directory once script.autoSaveDelay seconds have passed since the last attempt.
    void autoSave();

private:
    void askFrom(ZuiPlug* out);
    void askUnread();
    struct Template {
        ZuiName name, text;
    };
    std::vector<Template> m_templates;
    void runTemplates();

    struct RenderState;
    struct RenderStateDeleter {
        void operator()(RenderState* s) const;
    };
    RenderState& renderState();
    int renderFrame();
    void renderTogether(int pass, int passes);
    void renderEach();
    std::unique_ptr<RenderState, RenderStateDeleter> m_render;

    struct ProgressCallback {
        ProgressFn fn;
        void* data;
    };

    ZuiPlug* addSetting(const char* name, ZuiId type, unsigned flags = 0);
    // The plug takes the key's value or expression, then the key follows the plug.
    void join(ZuiPlug* p, const char* key, ZuiId type);
    void deriveProxyScales();
    void formatChanged();
    void defaultsChanged();
    // Script files: the load that a change of scriptName starts, and the save into a file
    // (followLink: a symbolic link at the name has its target replaced, else the link).
    void scriptNameChanged();
    int saveTo(const ZuiName& fileName, int keepName, bool followLink);
    static void setAutoSaveState(time_t when, int slot);

    ZuiPlug* m_scriptName = nullptr;
    ZuiPlug* m_time = nullptr;
    ZuiPlug* m_timeRange = nullptr;
    ZuiPlug* m_scriptRangePlug = nullptr;
    ZuiPlug* m_proxyScale = nullptr;
    ZuiPlug* m_proxyRatio = nullptr;
    ZuiPlug* m_pixelScale = nullptr;
    ZuiPlug* m_pixelRatio = nullptr;
    ZuiPlug* m_quality = nullptr;
    ZuiPlug* m_cacheMode = nullptr;
    ZuiPlug* m_format = nullptr;
    ZuiPlug* m_framesPerSecond = nullptr;
    ZuiPlug* m_timecodeMode = nullptr;
    ZuiPlug* m_defaultWidth = nullptr;
    ZuiPlug* m_defaultHeight = nullptr;
    ZuiPlug* m_defaultAspect = nullptr;
    ZuiPlug* m_defaultViewerAspectRatio = nullptr;
    ZuiPlug* m_error = nullptr;
    ZuiPlug* m_xProxyScale = nullptr;
    ZuiPlug* m_yProxyScale = nullptr;
    ZuiSPlug* m_settings = nullptr;

    std::mutex m_lockMutex;
    std::atomic<std::thread::id> m_lockOwner{};
    // Set while notify rewrites the format or the default values, so that the two
    // directions do not feed each other.
    unsigned char m_guard = 0;
    // While set, a load leaves the current directory where it is.
    int m_keepName = 0;
    ZuiPArray<ProgressCallback> m_progress;
    ZuiTimeRange m_scriptRange;
};

// The scratch node in which command text runs (ZuiScript::executeCmd): it writes nothing
// when saved and publishes no plugs.
class ZuiScriptClipBoard : public ZuiNode {
public:
    ZuiScriptClipBoard();
    ~ZuiScriptClipBoard() override;
    int serialize(ZuiFile& f, int mode) override;
    ZUI_CLASS_NAME();
};

// Settings commands: each records its values as pending for the document to apply after
// its body is built; the first value given for a setting wins. Outside a script document
// they report "called outside of a script context". Text arguments are the settings' source
// texts (numbers or expressions).
extern "C" {
void SetTimeRange(const char* range);
void SetTime(); // kept for old scripts; does nothing
void SetQuality(const char* quality);
void SetMotionBlur(const char* motionBlur, const char* shutterTiming, const char* shutterOffset);
void SetMotionSharpness(const char* sharpness);
void SetProxyScale(const char* scale, const char* ratio);
void SetProxyFilter(const char* filter);
void SetPixelScale(const char* scale, const char* ratio);
void SetFps(const char* framesPerSecond);
void SetFormat(const char* format);
void SetVideoResolution(const char* format); // SetFormat
void SetDefaultWidth(int width);
void SetDefaultHeight(int height);
void SetDefaultBytes(int bytes);
void SetDefaultAspect(float aspect);
void SetTimecodeMode(const char* mode);
void SetVideoHardwareConformMode(int mode);
void SetDefaultViewerAspect(float aspect);
void SetFieldRendering(const char* fieldRendering);
// The default image values of the current document.
int GetDefaultWidth();
int GetDefaultHeight();
int GetDefaultBytes();
double GetDefaultAspect();
}
