// Record and render of a VTROut node, the rendering of one frame into a device buffer, frame
// files written through the device's cache, the test that recognises a node statement
// reading one captured frame file of the fast media path, and the link of the viewer.
//
// Record, render and playback need a playlist of the node's frames, which this system does
// not build yet (generatePlaylist answers -1): they end after their preparation.
#include "ZuiDeckControl.h"

#include "ZuiDeckSettings.h"

#include "ZuiVtrOut.h"

#include "ZuiFile.h"
#include "ZuiPlug.h"
#include "ZuiRefBuffer.h"
#include "ZuiSPlug.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

void ZuiDeckControl::record() {
    if (!_vtrOut) return;
    if (!_hardware || _standIn) {
        deviceFor("record");
        return;
    }
    if (_hardware->getOperationMode() != ZuiVideoHardware::ModeViewing) return;
    stopViewingVtr();
    grabHardware();
    if (!deviceFor("record") || generatePlaylist() != 0) return;
    const int in = _vtrOut->getInTime()->asInt(), duration = _vtrOut->getDurationFrames()->asInt();
    const ZuiTimecodeMode mode = _vtrOut->getTimecodeModeRecord();
    _hardware->setUIRefreshCallback(uiCallbackStatic, this);
    const int status = _hardware->record(in, duration, mode, false);
    _captureStatePlug->set(0);
    if (status != 0) captureOrRecordError(status, true);
    if (_hardware && _hardware->getOperationMode() == ZuiVideoHardware::ModeIdle) _hardware->beginViewing();
    releaseHardwareIfIdle();
}

void ZuiDeckControl::render() {
    stopPlayingFromDisk();
    grabHardware();
    if (!deviceFor("render")) {
        releaseHardwareIfIdle();
        return;
    }
    generatePlaylist();
    dcDisableDirectBuffer();
    releaseHardwareIfIdle();
}

bool ZuiDeckControl::renderFrame(int, int, int frame, int width, int height, ZuiScript* script,
                                 ZuiRefBuffer* buffer) {
    ZuiPlug* time = script ? script->getPlug(ZuiName("time")) : nullptr;
    if (!_vtrOut || !time || !buffer || !buffer->getBuffer() || width <= 0 || height <= 0 ||
        (long long)width * height * 2 > buffer->getBufferSize())
        return true;
    ZuiPlug* renderSwitch = _vtrOut->getSettings() ? _vtrOut->getSettings()->render() : nullptr;
    _vtrOut->rendering()->set(1);
    if (renderSwitch) renderSwitch->set(1);
    _vtrOut->outBuffer()->set(buffer->getBuffer());
    _vtrOut->outBufferWidth()->set(width);
    _vtrOut->outBufferHeight()->set(height);
    time->set(float(frame));
    script->execute(time->asFloat());
    const int interrupted = ZuiNode::getInterruptState();
    if (renderSwitch) renderSwitch->set(0);
    _vtrOut->rendering()->set(0);
    // The buffer is the caller's: the node keeps no address of it.
    _vtrOut->outBuffer()->set(static_cast<void*>(nullptr));
    return interrupted != 0;
}

bool ZuiDeckControl::writeFrame(ZuiRefBuffer* buffer, const char* fileName, ZuiVHMCFileInfo* info) {
    if (!deviceFor("write a frame")) return true;
    const char* name = fileName ? fileName : "";
    if (_hardware->getCache()->writeBuffer(buffer, ZuiName(name), info) == 0) return false;
    ZuiSys::error("%EWriting frame \"%s\" to disk failed.\n", name);
    std::vector<char> local(ZuiFile::maxPath);
    if (*name && ZuiFile::localFileName(local.data(), name)) unlink(local.data());
    return true;
}

bool ZuiDeckControl::waitForIO(ZuiVHMCFileInfo* info) {
    if (!deviceFor("wait for a frame")) return true;
    if (_hardware->getCache()->waitForIO(info) == 0) return false;
    ZuiSys::error("%EWriting frame to disk failed.\n");
    return true;
}

// ---------------------------------------------------------------------------------------
// Statements reading captured frames

namespace {

// The text a single compressed reference names; the null name for anything else.
ZuiName referenced(const ZuiName& text) {
    return text.isAtom() ? ZuiName::fromAtom(text) : ZuiName();
}

bool startsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

} // namespace

bool ZuiDeckControl::isFastFileIn(const ZuiName& statement, int size, ZuiName* file, bool* swapped) const {
    ZuiName text = referenced(statement);
    if (text.isNull()) return false;
    bool swap = false;
    if (text.length() > 11 && startsWith(text.text(), "SwapFields(")) {
        // The wrapped statement is a reference too: the six characters after the prefix.
        const std::string rest(text.text() + 11);
        if (rest.size() <= 6) return false;
        text = referenced(ZuiName(rest.substr(0, 6).c_str()));
        if (text.isNull()) return false;
        swap = true;
    }
    const char* s = text.text();
    if (text.length() > 7 && startsWith(s, "FileIn("))
        s += 7;
    else if (text.length() > 6 && startsWith(s, "VTRIn("))
        s += 6;
    else
        return false;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') s++;
    if (*s != '"') return false;
    const char* end = std::strchr(++s, '"');
    const size_t n = end ? size_t(end - s) : std::strlen(s);
    // A name longer than any file name is no captured frame.
    if (n >= size_t(ZuiFile::maxPath)) return false;
    const std::string name(s, n);
    std::vector<char> local(ZuiFile::maxPath), media(ZuiFile::maxPath);
    if (!ZuiFile::localFileName(local.data(), name.c_str())) return false;
    if (!ZuiFile::localFileName(media.data(), zuiDeckSettings().fastMediaPath->asString().text())) return false;
    const size_t len = std::strlen(local.data()), mediaLen = std::strlen(media.data());
    // Inside the media path: its name, then a '/' (a neighbour whose name begins the same is
    // another place).
    const bool inside = std::strncmp(local.data(), media.data(), mediaLen) == 0 &&
                        (mediaLen == 0 || media[mediaLen - 1] == '/' || local[mediaLen] == '/');
    if (len <= 4 || !inside ||
        std::strcmp(local.data() + len - 4, ".yuv") != 0 || access(local.data(), F_OK) != 0)
        return false;
    const int fd = open(local.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const long long fileSize = fstat(fd, &st) == 0 ? (long long)st.st_size : -1;
    close(fd);
    if (fileSize != size) return false;
    if (file) *file = ZuiName(local.data());
    if (swapped) *swapped = swap;
    return true;
}

// ---------------------------------------------------------------------------------------
// The viewer's link

void ZuiDeckControl::setViewer(bool* current, bool on, bool force) {
    if (!force && (!current || *current == on)) return;
    ZuiViewer* v = viewer();
    if (v) {
        const int k = ZuiViewer::firstViewerPlug();
        if (on) {
            v->getPlug(k + 9)->set(static_cast<void*>(static_cast<ZuiWidget*>(v)));
        } else {
            v->getPlug(k + 10)->disconnect();
            v->getPlug(k + 10)->set(0);
        }
    }
    if (current) *current = on;
}

int ZuiDeckControl::interruptCallback(void* eventSource) {
    return eventSource ? static_cast<ZuiEvSrc*>(eventSource)->checkForInterrupt() : 0;
}

void ZuiDeckControl::recordStatic(void* control, int) {
    if (control) static_cast<ZuiDeckControl*>(control)->record();
}

void ZuiDeckControl::renderStatic(void* control, int) {
    if (control) static_cast<ZuiDeckControl*>(control)->render();
}
