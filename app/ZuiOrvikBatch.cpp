// The command-line run: start-up code, the option table, the words of the command line,
// the recorded settings applied, then the interface or the batch render of the requested
// frames. In batch the file outputs are written with the exec option; without it every
// image output that feeds nothing is shown in a flipbook view.
#include "ZuiOrvik.h"

#include "ZuiCmplr.h"
#include "ZuiFileOut.h"
#include "ZuiMonitor.h"
#include "ZuiGlobals.h"
#include "ZuiGrpFx.h"
#include "ZuiIPlug.h"
#include "ZuiMediaDB.h"
#include "ZuiSPlug.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuiThread.h"
#include "ZuxImageReader.h"
#include "ZuxImageWriter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int progressActive = 0;
int progressLast = -1;

ZuiView* newView(ZuiView* v, ZuiScript* script, ZuiPlug* input) {
    v->setParent(script);
    v->getIn()->connect(input);
    v->getSettings()->render()->set(1);
    return v;
}

std::string dirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Renders one frame of the range. A change of the graph made while the frame renders (a node
// that connects its inputs anew when it is first described, such as a lookup folding the one
// before it) stops the frame, which may then have written nothing: it is rendered again, a
// few times at most, unless it reported a failure of its own. A frame still stopped after that
// is reported, so that the run ends with status 1 rather than with files missing.
void renderFrameOfRange(ZuiScript* script, float frame) {
    const int errors = ZuiSys::errorCount();
    const int tries = 3;
    for (int t = 1;; t++) {
        script->execute(frame);
        if (!script->frameStopped() || ZuiSys::errorCount() != errors) return;
        if (t == tries) {
            ZuiSys::error("%Eframe %g stopped %d times as the script changed while it rendered\n",
                          double(frame), tries);
            return;
        }
    }
}

} // namespace

bool cmdIsPreviewScript(const char* path) {
    const char* tmp = getenv("TMPDIR");
    const std::string tmpDir = realPath(tmp && *tmp ? tmp : "/tmp");
    const std::string file = realPath(path);
    if (tmpDir.empty() || file.empty() || dirOf(file) != tmpDir) return false;
    const std::string base = file.substr(file.rfind('/') + 1);
    if (base.compare(0, 3, "zus") != 0 || base.size() < 7 ||
        base.compare(base.size() - 4, 4, ".orv") != 0)
        return false;
    struct stat st;
    return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid();
}

int cmdNodeSelected(ZuiNode* node) {
    if (cmdState.nodes.empty()) return 1;
    const ZuiName own = node->getName(), full = node->getFullName();
    for (const ZuiName& n : cmdState.nodes)
        if (n == own || n == full) return 1;
    return 0;
}

void cmdSetupOutputs(ZuiNode* node, int previewExec, ZuiScript* script) {
    if (ZuiGrpFx* group = dynamic_cast<ZuiGrpFx*>(node)) {
        group->buildBody();
        for (ZuiNode* c : ZuiPArray<ZuiNode>(group->getChildren()))
            cmdSetupOutputs(c, previewExec, script);
    }
    if (!cmdNodeSelected(node)) return;
    const bool fileOut = cmdIsKindOf(node, "FileOut");
    ZuiView* view = dynamic_cast<ZuiView*>(node);
    ZuiIPlug* out = ZuiIPlug::cast(node->getOutput());
    ZuiFx* fx = dynamic_cast<ZuiFx*>(node);

    if (!cmdState.exec) {
        if (cmdIsKindOf(node, "Info")) return;
        if (fileOut || cmdIsKindOf(node, "ZuiIOutput")) {
            if (view) {
                view->getExtraArgs()->set(cmdState.viewerArgs);
                view->getSettings()->render()->set(1);
            }
            return;
        }
        if (out && !out->hasOutput())
            newView(new ZuiView, script, out)->getExtraArgs()->set(cmdState.viewerArgs);
        return;
    }
    if (fileOut) {
        if (cmdState.previewWrite && fx) fx->getSettings()->render()->set(1);
        if (previewExec) {
            if (view) {
                view->getZoom()->set(cmdState.previewZoom.c_str());
                view->getSettings()->render()->set(1);
            } else if (fx && fx->getInput(0)) {
                ZuiView* m = newView(new ZuiMonitor, script, fx->getInput(0)->getLogicalInput());
                m->getZoom()->set(cmdState.previewZoom.c_str());
            }
        }
        return;
    }
    if (cmdState.preview && out) {
        ZuiView* v = newView(new ZuiView, script, out);
        v->getExtraArgs()->set(cmdState.viewerArgs);
        v->getZoom()->set(cmdState.previewZoom.c_str());
    }
}

void cmdProgress(void*, float fraction) {
    if (cmdState.verbosity < 2) return;
    const int percent = int(std::ceil(double(fraction) * 100));
    if (!progressActive) {
        if (percent != progressLast) progressActive = 1;
        return;
    }
    if (percent == progressLast) return;
    progressLast = percent;
    ZuiSys::error("%s%Iprocessing: %d%%%s", percent == 0 ? "" : "\r", percent,
                  percent == 100 ? "\n" : "");
    if (percent == 100) progressActive = 0;
}

int ZuiStartOrvikCmd(int argc, char** argv, ZuiScript* script) {
    ZuiCmplr::initialize();
    cmdBuildTable();
    script->getSettings()->cacheMode()->set(1);
    script->getSettings()->render()->set(1);

    char* progName = argc > 0 ? argv[0] : nullptr;
    if (argc > 0) {
        argc--;
        argv++;
    }
    ZuiPlug* timeRange = script->getPlug("timeRange");
    if (!timeRange->isValid()) timeRange->asVoid();

    while (argc > 0)
        if (cmdDispatch(&argc, &argv, script) != 0) return 1;

    ZuiCmdState& s = cmdState;
    if (s.haveTimeRange) timeRange->set(ZuiName(s.timeRange.c_str()));
    if (s.haveFieldRendering)
        cmdEvalText(script, "SetFieldRendering({{ " + s.fieldRendering + " }});");
    if (s.motionOverride) {
        for (ZuiNode* c : ZuiPArray<ZuiNode>(script->getChildren()))
            if (ZuiPlug* p = c->getPlug("motionBlur")) p->set(s.motionQuality.c_str());
        s.motionQuality = "1";
    }
    if (s.motion)
        cmdEvalText(script, "SetMotionBlur({{ " + s.motionQuality + " }}, {{ " + s.shutterTiming +
                                " }}, {{ " + s.shutterOffset + " }});");
    // The settings commands only record their values; a loaded script's body is built
    // already, so they are applied to the document here.
    script->updateScriptVars();
    if (!s.loaded && !s.acted) s.gui = 1;
    if (s.version) ZuiPrintOrvikVersion();

    orvikSetting("sys._mediaDB", ZuiPlug::PointerType)
        ->set(static_cast<void*>(ZuiMediaDB::getReference()));
    if (getenv("ZU_TIFF_TOPDOWN"))
        setenv("ZU_TIFF_TOPDOWN",
               orvikSetting("script.tiffTopDown", ZuiPlug::IntType)->asInt() ? "1" : "0", 1);
    if (!s.cwd.empty()) ZuiSys::setCwd(s.cwd.c_str());

    if (s.gui) {
        char* guiArgs[2] = {progName, nullptr};
        ZuiStartOrvikGUI(1, guiArgs, script);
        ZuiSys::exit(0);
    }

    void* progress = script->addProgressCallback(cmdProgress, script);
    ZuiIArray<float> frames;
    const int nFrames = script->getRange(frames);
    if (!s.cwd.empty()) ZuiSys::setCwd(s.cwd.c_str());
    if (s.exec) s.previewWrite = 1;
    int previewExec = 0;
    if (s.preview) {
        // Only the temporary script that the flipbook render wrote for this run goes; a
        // user's own script file is never deleted.
        ZuiName name = script->getPlug("scriptName")->asString();
        if (!name.isNull() && *name.text() && cmdIsPreviewScript(name.text())) unlink(name.text());
        previewExec = s.exec;
        s.exec = 1;
    }
    if (!s.noExec && script->getNbChildren() > 0) {
        ZuiPlug* mem = orvikSetting("cache.cacheMemory", ZuiPlug::IntType);
        // Per worker: the product in 64 bits, capped at what the setting holds (the cache node
        // caps it further at its own largest size).
        const int64_t total = int64_t(mem->asInt()) * int64_t(ZuiThread::m_nproc());
        mem->set(int(std::max<int64_t>(0, std::min<int64_t>(total, INT_MAX))));
        script->getSettings()->render()->set(s.exec ? 0 : 1);
        script->getName(1);
        for (ZuiNode* c : ZuiPArray<ZuiNode>(script->getChildren()))
            cmdSetupOutputs(c, previewExec, script);
        ZuiPlug* lastFrame = orvikSetting("script.lastFrame", ZuiPlug::IntType);
        // A frame's files are finished (their last writes, the close and the rename) while
        // the next frame renders; every file is in place, or its failure reported, before
        // the run ends.
        ZuxImageWriter::overlapFrames(true);
        // The file a frame reads next is read into the system's file cache meanwhile.
        ZuxImageReader::readAheadFrames(nFrames > 1);
        for (int i = 0; i < nFrames; i++) {
            lastFrame->set(i == nFrames - 1 ? 1 : 0);
            renderFrameOfRange(script, frames[unsigned(i)]);
        }
        ZuxImageReader::readAheadFrames(false);
        ZuxImageWriter::overlapFrames(false);
    }
    script->removeProgressCallback(progress);
    return ZuiSys::errorCount() != 0 ? 1 : 0;
}
