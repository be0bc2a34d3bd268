// Save Sequence of a VTROut node: the form asking for a project, reel and clip (its fields
// edit the gui.saveSequence* settings), and the copy of the device's playlist frames as the
// captured media of that clip under the fast media path, with a VTRIn node reading them
// added to the current script. The names become path components only as the capture
// directories make them (ZuiVtrIn::safeComponent).
#include "ZuiDeckControl.h"

#include "ZuiDeckSettings.h"

#include "ZuiVtrIn.h"
#include "ZuiVtrOut.h"

#include "ZuiFile.h"
#include "ZuiPlug.h"
#include "ZuiRefBuffer.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Walks from a modal form to files on disk and then to a node that refers to them. saveSequence
// shows the form until it is accepted or cancelled; its text fields are connected to the settings
// plugs, so the names are read back from those plugs and not from the form. An accepted form leads
// to performSaveSequence only when generatePlaylist answers 0. The device must be held during the
// copy, so grabHardware comes first and releaseHardwareIfIdle last. The flag here lives as long as
// the library and is shared by all deck controls.
bool firstUse = true;

// One row of the form: the label and a text field editing the setting.
ZuiRowCol* formRow(const char* label, ZuiPlug* setting) {
    ZuiButton* b = new ZuiButton;
    b->setLabel(label);
    b->getPlug(ZuiPStyle)->set(96);
    b->getPlug(ZuiPFitW)->set(1);
    b->getPlug(ZuiPFitH)->set(1);
    b->fitToContent();
    // Set after fitToContent, which sizes the button to its own text: one width for the labels
    // makes the fields of the three rows line up.
    b->getPlug(ZuiPWidth)->set(80);
    ZuiTField* f = new ZuiTField(0, 0, 0);
    f->getPlug(ZuiPFitH)->set(1);
    f->getPlug(ZuiPText)->connect(setting);
    ZuiRowCol* row = new ZuiRowCol(1);
    row->getPlug(ZuiPWidth)->set(350);
    row->getPlug(ZuiPFitW)->set(1);
    row->getPlug(ZuiPFitH)->set(1);
    row->addChild(b);
    row->addChild(f);
    row->fitContent();
    return row;
}

// The size of a file from its status (-1 when it cannot be opened or read).
long long fileSize(const char* path) {
    // The size is taken from the open descriptor, so a file that exists but cannot be read also
    // gives -1 and is skipped by the copy.
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    const long long size = fstat(fd, &st) == 0 ? (long long)st.st_size : -1;
    close(fd);
    return size;
}

} // namespace

void ZuiDeckControl::saveSequence() {
    const ZuiDeckSettings& s = zuiDeckSettings();
    stopPlayingFromDisk();
    grabHardware();
    if (firstUse) {
        firstUse = false;
        // Only the first call fills an empty project from the general project setting. A project
        // the user blanks later stays blank.
        if (!s.saveSequenceProject->asString().text()[0]) s.saveSequenceProject->set(s.project->asString());
    }
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    bool accepted = false;
    // Each pass builds a new form, because the old one is deleted once the modal window returns.
    // Answer 0 is OK, 1 is Cancel, and any other answer shows the form again.
    for (;;) {
        ZuiRowCol* form = new ZuiRowCol(0);
        form->getPlug(ZuiPFitW)->set(1);
        form->getPlug(ZuiPFitH)->set(1);
        form->addChild(formRow("Project:", s.saveSequenceProject));
        form->addChild(formRow("Reel:", s.saveSequenceReel));
        form->addChild(formRow("Clip:", s.saveSequenceClip));
        form->fitContent();
        const int answer = ZuiModalWin::simpleModal(src, ZuiName("Create VTRIn node from Sequence"), form, "  OK  ",
                                                    ZuiKeyReturn, "Cancel", ZuiKeyEscape, nullptr);
        delete form;
        if (answer == 1) break;
        if (answer != 0) continue;
        // The project may be blank, as performSaveSequence then leaves that directory level out.
        // Reel and clip each name a level, so they are required.
        if (!s.saveSequenceReel->asString().text()[0] || !s.saveSequenceClip->asString().text()[0]) {
            ZuiModalWin::simpleModal(src, ZuiName("Error"),
                                     ZuiName("The reel name and clip name you supply cannot be blank."), "  OK  ",
                                     ZuiKeyReturn, nullptr);
            continue;
        }
        accepted = true;
        break;
    }
    if (accepted && generatePlaylist() == 0) {
        // The bar may be gone by now, or go while the copy runs callbacks, so it is tested here
        // and again before it is hidden.
        ZuiProgressBar* bar = _progressBar && ZuiWidget::isLive(_progressBar) ? _progressBar : nullptr;
        if (bar) {
            bar->prop(2)->set(1);
            bar->prop(3)->set("Copying image files... (");
            bar->prop(4)->set(" done)");
            bar->setVisible(1);
        }
        performSaveSequence(s.saveSequenceProject->asString(), s.saveSequenceReel->asString(),
                            s.saveSequenceClip->asString(), false, deckControlProgressCallback, this);
        if (bar && ZuiWidget::isLive(bar)) bar->setVisible(0);
    }
    // Reached on Cancel and on a failed playlist too, so that the device taken above is given
    // back.
    dcDisableDirectBuffer();
    releaseHardwareIfIdle();
}

int ZuiDeckControl::performSaveSequence(ZuiName project, ZuiName reel, ZuiName clip, bool,
                                        void (*progress)(void* data, float fraction), void* data) {
    // Answers 4 without a device or node, and also when the path would be too long; no file has
    // been written in either case.
    if (!holdsDevice() || !_vtrOut) return 4;
    const ZuiVHPlaylist* playlist = _hardware->getPlaylist();
    const int n = playlist->getNumFrames();
    const int first = _vtrOut->getInTime()->asInt();

    std::vector<char> media(ZuiFile::maxPath);
    ZuiFile::localFileName(media.data(), zuiDeckSettings().fastMediaPath->asString().text());
    std::string dir = std::string(media.data()) + "/";
    if (project.text()[0]) dir += ZuiVtrIn::safeComponent(project.text()) + "/";
    dir += ZuiVtrIn::safeComponent(reel.text()) + "/" + ZuiVtrIn::safeComponent(clip.text()) + "/";
    // The file name adds a slash, a dot, seven digits and ".yuv" to these two parts, 13
    // characters, plus the closing zero. The 16 in the test below covers them.
    const std::string clipFile = ZuiVtrIn::safeComponent(clip.text());
    // Room for the frame names in a file name.
    if (dir.size() + clipFile.size() + 16 >= size_t(ZuiFile::maxPath)) {
        ZuiSys::error("%EThe directory \"%s\" is too long for the sequence's files.\n", dir.c_str());
        return 4;
    }
    // An empty playlist creates no directory.
    if (n > 0) ZuiSys::mkpath(dir.c_str(), 1);

    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    std::vector<char> local(ZuiFile::maxPath), target(ZuiFile::maxPath);
    for (int i = 0; i < n; i++) {
        if (src && src->checkForInterrupt()) {
            ZuiSys::error("%ISave sequence operation was aborted, unreferenced frames may remain on disk.\n");
            break;
        }
        // With four frames the callback gets 0, 0.25, 0.5 and 0.75; the 1.0 comes after the loop.
        if (progress) progress(data, float(i) / float(n));
        const ZuiVHPLFrame* frame = playlist->getFrameByIndex(i);
        if (!frame || !ZuiFile::localFileName(local.data(), frame->getFileName().text())) continue;
        // Files are numbered by tape position: with an in time of 100, the frame at index 2
        // becomes clip.0000102.yuv. A skipped frame leaves a gap and does not shift the later
        // numbers.
        std::snprintf(target.data(), target.size(), "%s/%s.%07d.yuv", dir.c_str(), clipFile.c_str(), i + first);
        // A frame whose size cannot be read is skipped.
        const long long size = fileSize(local.data());
        // The cache takes the size as an int, so a larger file is skipped before the cast could
        // overflow.
        if (size <= 0 || size > 0x7fffffff) continue;
        ZuiRefBuffer* buffer = _hardware->getCache()->getBuffer(ZuiName(local.data()), int(size), 65536, nullptr);
        if (!buffer) continue;
        // writeFrame reports a failure itself and unlinks the target. The buffer belongs to this
        // loop and is deleted after the write.
        writeFrame(buffer, target.data(), nullptr);
        delete buffer;
    }
    if (progress) progress(data, 1.0f);

    // The node gets the names as typed, not the path components made from them. Without a current
    // script the files are written but no node is added.
    if (ZuiScript* script = zuiDeckCurrentScript()) {
        ZuiVtrIn* node = new ZuiVtrIn;
        script->addChild(node);
        node->getTimecodeMode()->set(_vtrOut->getTimecodeModeRecord().name);
        node->getInTime()->set(first);
        node->getDurationFrames()->set(n);
        node->getProjectName()->set(project);
        node->getReelName()->set(reel);
        node->getClipName()->set(clip);
    }
    return 0;
}

void ZuiDeckControl::saveSequenceStatic(void* control, int) {
    if (control) static_cast<ZuiDeckControl*>(control)->saveSequence();
}
