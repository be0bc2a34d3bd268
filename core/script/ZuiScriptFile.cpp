// Script files of the document: loading by name (the document's body becomes the file, run at
// the next build), the saved form (a header comment, the settings as Set* commands, the node
// statements, then whatever the hooks append), saving, the test whether a save is needed and
// the periodic autosave into the user's files directory.
//
// Saving never writes over the previous file in place: the text is made in memory, written
// to a new file of the target's directory and renamed over the target once every write, the
// flush to disk and the close have succeeded (ZuiSafeSave.h). A failed save is reported and leaves the old
// file as it was. Autosave files are replaced the same way, so a symbolic link planted under
// an autosave name is replaced, never followed.
#include "ZuiScript.h"
#include "ZuiMemoryFile.h"

#include "ZuiCmplr.h"
#include "ZuiDir.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiLex.h"
#include "ZuiMath.h"
#include "ZuiSPlug.h"
#include "ZuiSafeSave.h"
#include "ZuiSys.h"
#include "ZuiVFS.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ZuiPlug* existingKey(const char* name, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(name), type, 0);
}

// The text of the header comment; empty for none. A header text is one line: line breaks in
// it would put the rest of it into the script as code.
std::string headerText() {
    std::string text;
    ZuiPlug* version = existingKey("script.versionString", ZuiPlug::StringType);
    ZuiName v = version ? version->asString() : ZuiName();
    if (!v.isNull() && *v.text()) {
        text = v.text();
    } else if (ZuiPlug* p = existingKey("sys.productInfo", ZuiPlug::PointerType)) {
        if (const ZuiProductInfo* info = static_cast<const ZuiProductInfo*>(p->asPtr())) {
            double fraction = std::fmod(info->buildDate, 1.0);
            const int build = zuiRoundToInt(fraction * 10000);
            text = ZuiName::sprintf("Velar Works %s v%4.2f.%04d", info->name ? info->name : "",
                                    info->version, build)
                       .text();
        }
    }
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// A text between quotes in the saved form: escaped so that it reads back unchanged.
ZuiName quoted(ZuiNode* n, const char* plug) {
    ZuiPlug* p = n->getPlug(plug);
    return p ? ZuiLex::unprocessString(p->asString()) : ZuiName();
}

ZuiName source(ZuiPlug* p) {
    return p ? p->asSource() : ZuiName("0");
}

const char* str(const ZuiName& n) {
    return n.isNull() ? "" : n.text();
}

// The directory part of a path, up to and including its last '/'; empty when it has none.
std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Replaces the file at `target` by `text` through a safe save flushed to disk: the previous
// file is untouched until the rename, and an existing target's permissions pass to the new
// file. With followLink, a target that is a symbolic link has the file it points at replaced
// (the link stays); otherwise the link itself is replaced. Reports failures and answers -1;
// 0 on success.
int replaceFile(const std::string& target, const std::string& text, bool followLink) {
    ZuiSafeSave save;
    const int flags = ZuiSafeSave::Durable | (followLink ? ZuiSafeSave::FollowLink : 0);
    if (save.begin(target.c_str(), flags) != 0) {
        // A target that is a directory is named; a temporary that cannot be made is told by
        // the system's text alone.
        if (save.error() == EISDIR)
            ZuiSys::error("%E%s: %s\n", save.target(), save.reason());
        else
            ZuiSys::error("%E%s\n", save.reason());
        return -1;
    }
    if (save.write(text.data(), text.size()) != 0 || save.commit() != 0) {
        ZuiSys::error("%E%s: %s\n", save.target(), save.reason());
        return -1;
    }
    return 0;
}

// The name of the file the document was saved to: references replaced, in local form.
std::string localName(const ZuiName& name) {
    ZuiName replaced = ZuiFile::replaceEnvVars(name.text());
    char local[ZuiFile::maxPath];
    if (!ZuiFile::localFileName(local, replaced.text())) return std::string();
    return local;
}

// Whether the file holds exactly the text: compared block by block after the sizes.
bool fileHolds(const std::string& path, const std::string& text) {
    ZuiDir::FileInfo info;
    if (path.empty() || ZuiDir::stat(path.c_str(), info, 1) != 0) return false;
    if (info.size != int64_t(text.size())) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool same = true;
    char block[4096];
    for (size_t at = 0; same && at < text.size();) {
        size_t want = std::min(sizeof block, text.size() - at);
        size_t got = ZuiSys::read(fd, block, want);
        same = got == want && memcmp(block, text.data() + at, want) == 0;
        at += want;
    }
    close(fd);
    return same;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Saved form

int ZuiScript::serialize(ZuiFile& f, int mode) {
    int rc = 0;
    if (mode == 0) {
        // A document whose file was named but not yet run saves the file's nodes.
        buildBody();
        std::string header = headerText();
        if (!header.empty() && f.printf("// %s\n\n", header.c_str()) < 0) rc = -1;

        ZuiName sharpness = source(getPlug("motionSharpness"));
        bool noSharpness = sharpness == ZuiName("0");
        int conform = getPlug("videoHardwareConformMode")->asInt();
        ZuiName conformLine =
            conform ? ZuiName::sprintf("SetVideoHardwareConformMode(%d);\n", conform) : ZuiName();
        if (f.printf("SetTimeRange(\"%s\");\nSetFieldRendering(%s);\nSetFps(%s);\n"
                     "SetMotionBlur(%s, %s, %s);\n%s%s%sSetQuality(%s);\n"
                     "SetProxyScale(%s, %s);\nSetProxyFilter(\"%s\");\nSetPixelScale(%s, %s);\n"
                     "SetDefaultWidth(%d);\nSetDefaultHeight(%d);\nSetDefaultBytes(%d);\n"
                     "SetDefaultAspect(%g);\nSetDefaultViewerAspect(%g);\n"
                     "SetTimecodeMode(\"%s\");\n%s\n",
                     str(quoted(this, "timeRange")), str(source(getPlug("fieldRendering"))),
                     str(source(m_framesPerSecond)), str(source(getPlug("motionBlur"))),
                     str(source(getPlug("shutterTiming"))), str(source(getPlug("shutterOffset"))),
                     noSharpness ? "" : "SetMotionSharpness(", noSharpness ? "" : str(sharpness),
                     noSharpness ? "" : ");\n", str(source(m_settings->quality())),
                     str(source(m_proxyScale)), str(source(m_proxyRatio)),
                     str(quoted(this, "proxyFilter")), str(source(m_pixelScale)),
                     str(source(m_pixelRatio)), m_defaultWidth->asInt(), m_defaultHeight->asInt(),
                     getPlug("defaultBytes")->asInt(), double(m_defaultAspect->asFloat()),
                     double(m_defaultViewerAspectRatio->asFloat()),
                     str(quoted(this, "timecodeMode")), str(conformLine)) < 0)
            rc = -1;

        ZuiCmplr* body = getBody()->getCmplr();
        ZuiScope* scope = body ? body->getScope() : nullptr;
        if (save(f, scope, 1) != 0) rc = -1;
    }
    // The statement of the document itself is never written; its hooks may add text.
    if (ZuiNode::serialize(f, -1) != 0) rc = -1;
    return rc;
}

// ---------------------------------------------------------------------------------------
// Loading

int ZuiScript::loadScript(const ZuiName& fileName, int keepName) {
    int keep = m_keepName;
    if (keepName) m_keepName = 1;
    ZuiName previous = m_scriptName->asString();
    // The detour through another name makes the change seen even for the same name twice.
    m_scriptName->setFlag(ZuiPlug::Notify, 0);
    m_scriptName->set(ZuiName("unnamed"));
    m_scriptName->setFlag(ZuiPlug::Notify, 1);
    m_scriptName->set(fileName);
    if (!keepName) return 0;
    m_scriptName->setFlag(ZuiPlug::Notify, 0);
    m_scriptName->set(previous);
    m_scriptName->setFlag(ZuiPlug::Notify, 1);
    m_keepName = keep;
    return 0;
}

void ZuiScript::scriptNameChanged() {
    if (lock() != 0) return;
    ZuiPlug* body = getBody();
    ZuiName name = m_scriptName->asString();
    if (name.isNull() || !*name.text()) {
        // Each write lets the children go; the document stays empty.
        body->set(ZuiName("unnamed"));
        body->set(ZuiName());
        unlock();
        return;
    }
    std::string local = localName(name);
    if (local.empty() || access(local.c_str(), F_OK) != 0) {
        // The previous body stays: the document goes on with what it had.
        ZuiSys::error("%E%s : %s\n", local.c_str(), strerror(local.empty() ? ENAMETOOLONG : errno));
        m_scriptName->setError(1);
        unlock();
        return;
    }
    m_scriptName->setError(0);
    if (!m_keepName) {
        std::string dir = directoryOf(local);
        if (!dir.empty()) ZuiSys::setCwd(dir.c_str());
    }
    char unc[ZuiFile::maxPath];
    // The same name again is still a new load: the file may have changed since.
    body->getVPtr()->mark(ZuiPlug::ZuiVPtr::Forced, true);
    body->set(ZuiName(ZuiFile::uncFileName(unc, local.c_str()) ? unc : local.c_str()));
    unlock();
}

// ---------------------------------------------------------------------------------------
// Saving

int ZuiScript::saveAs(const ZuiName& fileName, int keepName) {
    return saveTo(fileName, keepName, true);
}

int ZuiScript::saveTo(const ZuiName& fileName, int keepName, bool followLink) {
    std::string local = localName(fileName);
    if (local.empty()) {
        ZuiSys::error("%E%s\n", strerror(fileName.isNull() ? ENOENT : ENAMETOOLONG));
        return -1;
    }
    int rc;
    if (ZuiVFS::findVFS(local.c_str())) {
        // A file system of its own: it takes the file as it takes any other.
        ZuiFile f;
        if (f.open(local.c_str(), "w+") != 0) {
            ZuiSys::error("%E%s\n", strerror(errno ? errno : EIO));
            return -1;
        }
        rc = serialize(f, 0);
        if (f.close() != 0) rc = -1;
    } else {
        ZuiMemoryFile text;
        rc = serialize(text, 0);
        if (rc == 0) rc = replaceFile(local, text.text(), followLink);
    }
    if (rc == 0 && !keepName) {
        m_scriptName->setFlag(ZuiPlug::Notify, 0);
        m_scriptName->set(fileName);
        m_scriptName->setFlag(ZuiPlug::Notify, 1);
    }
    return rc;
}

int ZuiScript::needSave() {
    if (getNbChildren() == 0) return 0;
    // The saved form is made in memory and compared with the file.
    ZuiMemoryFile text;
    if (serialize(text, 0) != 0) return 1;
    return fileHolds(localName(m_scriptName->asString()), text.text()) ? 0 : 1;
}

void ZuiScript::autoSave() {
    ZuiPlug* delayPlug = existingKey("script.autoSaveDelay", ZuiPlug::IntType);
    int delay = delayPlug ? delayPlug->asInt() : 0;
    if (getNbChildren() == 0 || delay < 1) return;
    time_t now = currentTime();
    if (now <= autoSaveTime() + delay) return;
    int slot = autoSaveSlot();
    ZuiName dir = ZuiSys::userFilesPath();
    if (dir.isNull() || !*dir.text()) {
        setAutoSaveState(now, slot);
        return;
    }
    ZuiName name = ZuiName::sprintf("%s/autosave/autoSave%d.orv", dir.text(), slot);
    int next = slot + 1;
    if (next > 5) next = (slot + 1) % 5;
    setAutoSaveState(now, next);
    std::string local = localName(name);
    if (local.empty() || ZuiSys::mkpath(local.c_str(), 0) != 0) return;
    // An autosave name is replaced, never followed: a link planted there stays unwritten.
    if (saveTo(name, 1, false) != 0) return;
    time_t wall = time(nullptr);
    char when[2048];
    const char* c = ctime_r(&wall, when);
    std::string stamp = c ? c : "";
    if (!stamp.empty() && stamp.back() == '\n') stamp.pop_back();
    ZuiSys::error("%I%s: saved script as %s\n", stamp.c_str(), name.text());
}
