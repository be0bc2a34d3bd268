// Capture from tape: the check of a VTRIn node's capture directory with its questions and the
// automatic renaming of a clip, the capture itself through the video device (with the disk
// space check and the media database shrunk to make room), the messages of a failed capture
// or recording, and the purge of captured frames.
//
// The names of a node (project, reel, clip) may come from an EDL or a loaded script: they
// reach the disk only through ZuiVtrIn::getCaptureDir and safeComponent, so no name leaves
// the media path.
#include "ZuiDeckControl.h"

#include "ZuiDeckSettings.h"

#include "ZuiMediaDB.h"
#include "ZuiVHUtils.h"
#include "ZuiVtrIn.h"

#include "ZuiFile.h"
#include "ZuiIPlug.h"
#include "ZuiPlug.h"
#include "ZuiSys.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Keys paired with the button labels in the simpleModal calls below. The answers of those calls
// count the buttons from 0, left to right as listed.
const int Return = ZuiKeyReturn, Escape = ZuiKeyEscape;

// Whether a path exists (its local form).
bool exists(const ZuiName& path) {
    // A name without a local form counts as not existing, and access is not tried on the unfilled
    // buffer.
    std::vector<char> local(ZuiFile::maxPath);
    return ZuiFile::localFileName(local.data(), path.text()) && access(local.data(), F_OK) == 0;
}

// `project "P", reel "R", clip "C"`, the project part only when there is one.
std::string clipPhrase(const ZuiName& project, const ZuiName& reel, const ZuiName& clip) {
    std::string s;
    if (project.text()[0]) s += std::string("project \"") + project.text() + "\", ";
    return s + "reel \"" + reel.text() + "\", clip \"" + clip.text() + "\"";
}

// What the user is told for one status of the device, and whether a failed capture may offer to
// delete its frames.
struct ErrorText {
    int status;
    const char* title;
    const char* capture;
    const char* recording; // null: the capture's text
    // Takes effect only for a capture, not a recording, and only when the caller reports that the
    // device's capture was run.
    bool purge;
};

// Searched by status, not by position, so gaps are fine: a status without a row, such as 1, gets
// otherError. The rows without a purge offer concern settings, cueing or the in frame.
const ErrorText errorTexts[] = {
    {2, "Error", "Capture failed.  The video hardware failed to initialize.", nullptr, true},
    {4, "Error", "Check duration: the Out point must be later than the In point.", nullptr, false},
    {5, "User Abort", "Capture was aborted.  ", "Recording was aborted.  Material on tape may be incorrect.", true},
    {7, "Error", "Capture failed - lost VTR servo lock during capture.", nullptr, true},
    {8, "Error", "Capture failed - no VTR servo lock on in frame.  (Try increasing preroll time.)", nullptr, false},
    {9, "Error", "Capture failed - in frame missed - ensure system load is low, and preroll time adequate.",
     nullptr, false},
    {10, "Error", "Please enable the \"remote\" function on the VTR.", nullptr, false},
    {11, "Error", "Capture failed.  There was a capture buffer overrun.", nullptr, true},
    {13, "Error", "Cue failed.  Check inTimecode, and/or manually cue deck near to the in timecode.", nullptr,
     false},
    {15, "Error", "Timecode mode of tape does not match timecode mode of VTR node.", nullptr, false},
    {16, "Error", "Capture failed.  The video hardware dropped a field or frame.", nullptr, true},
};
// The fallback stands outside the table, so its -1 is never compared with a status.
const ErrorText otherError = {-1, "Error", "Capture failed.  (Check console for error message.)",
                              "Recording failed.  (Check console for error message.)", true};

} // namespace

// Only tests for ownership and reports its absence; it does not try to get the device. Callers
// must call grabHardware first, as capture and purge do.
bool ZuiDeckControl::deviceFor(const char* operation) const {
    if (holdsDevice()) return true;
    ZuiSys::error("%EThe video device is in use elsewhere: cannot %s.\n", operation);
    return false;
}

// ---------------------------------------------------------------------------------------
// The capture directory

ZuiName ZuiDeckControl::autoRenameClip(const ZuiName& project, const ZuiName& reel, const ZuiName& clip) const {
    // Names are kept to 31 characters, as a clip name of the media database's tools.
    const size_t maxName = 31;
    // Works on a copy of the name; the node's plug is left for validateCapturePath to set.
    std::string base = clip.text();
    long first = 2;
    // A "_<number>" ending counts on from that number.
    size_t digits = 0;
    // Counting stops at ten digits and the test below accepts at most nine, so the number is at
    // most 999999999 and adding 1 still fits a 32-bit long. The cast is needed because isdigit is
    // undefined for negative char values.
    while (digits < base.size() && digits < 10 && std::isdigit(static_cast<unsigned char>(base[base.size() - 1 - digits])))
        digits++;
    // The digits must follow an underscore and may not be the whole name. "shot_012" becomes base
    // "shot" with first 13, so "shot_013" is tried first; "take7" stays whole and starts at
    // "take7_002".
    if (digits > 0 && digits < 10 && digits < base.size() && base[base.size() - 1 - digits] == '_') {
        const long value = std::strtol(base.c_str() + base.size() - digits, nullptr, 10);
        if (value > 0) {
            first = value + 1;
            base.resize(base.size() - digits - 1);
        }
    }
    for (long n = first; n < first + 100000; n++) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "_%03ld", n);
        // The base gives way to the suffix, never the reverse: "_013" takes 4 characters, which
        // leaves 27 for the base and keeps the whole within 31.
        const size_t keep = maxName > std::strlen(suffix) ? maxName - std::strlen(suffix) : 0;
        const std::string candidate = base.substr(0, keep) + suffix;
        ZuiName dir;
        // Tests the directory through the same mapping that the capture uses, so the name found
        // free here is free for the directory written later.
        ZuiVtrIn::getCaptureDir(project, reel, ZuiName(candidate.c_str()), &dir);
        if (!exists(dir)) return ZuiName(candidate.c_str());
    }
    // A null name means that every number tried was taken; the caller checks for it with isNull.
    return ZuiName();
}

// Returns true when the capture must not go ahead, which includes having no node, and false when
// it may. The new names are kept in local copies and written to the plugs only at the end, so
// cancelling leaves the node as it was.
bool ZuiDeckControl::validateCapturePath(bool quiet) {
    if (!_vtrIn) return true;
    const ZuiName project = _vtrIn->getProjectName()->asString();
    ZuiName reel = _vtrIn->getReelName()->asString();
    ZuiName clip = _vtrIn->getClipName()->asString();
    bool changed = false;
    if (!reel.text()[0]) {
        reel = ZuiName("No Name");
        changed = true;
    }
    if (!clip.text()[0]) {
        clip = ZuiName("No Name");
        changed = true;
    }
    ZuiName dir;
    ZuiVtrIn::getCaptureDir(project, reel, clip, &dir);
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    // A quiet call asks nothing and goes on with the directory even if it exists, though blank
    // names are still filled in.
    if (!quiet && exists(dir)) {
        const std::string text = "The capture directory for " + clipPhrase(project, reel, clip) + " exists.";
        const int answer = ZuiModalWin::simpleModal(src, ZuiName("Directory Exists"), ZuiName(text.c_str()),
                                                    "Auto-rename clip", Return, "Add/overwrite media", 0,
                                                    "Cancel", Escape, nullptr);
        // The answers here are 0 for renaming, 1 for adding or overwriting and 2 for cancel.
        // Answer 1 falls through with the names unchanged from above.
        if (answer == 2) return true;
        if (answer == 0) {
            const ZuiName renamed = autoRenameClip(project, reel, clip);
            if (renamed.isNull()) {
                ZuiSys::error("%ENo free clip name was found for clip \"%s\".\n", clip.text());
                return true;
            }
            clip = renamed;
            changed = true;
        }
    } else if (!quiet && changed) {
        // Reached only when the directory is new and a blank name was replaced, so the user sees
        // the name before it is used.
        const std::string text = "Media is about to be captured to " + clipPhrase(project, reel, clip) + ".";
        if (ZuiModalWin::simpleModal(src, ZuiName("Warning"), ZuiName(text.c_str()), "Ok", Return, "Cancel", Escape,
                                     nullptr) == 1)
            return true;
    }
    // The capture reads the names from the node again, so a rename or a filled-in "No Name" has to
    // be stored here to have any effect.
    if (changed) {
        _vtrIn->getReelName()->set(reel);
        _vtrIn->getClipName()->set(clip);
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// The capture

int ZuiDeckControl::capture(bool quiet) {
    // The device is taken before ownership is tested, and each return from here on first calls
    // releaseHardwareIfIdle. A new early return must do the same.
    grabHardware();
    if (!_vtrIn || !deviceFor("capture")) {
        releaseHardwareIfIdle();
        return DeviceFailed;
    }
    if (validateCapturePath(quiet)) {
        releaseHardwareIfIdle();
        return Cancelled;
    }
    stopPlayingFromDisk();
    if (_viewStatePlug->asInt() != 0) {
        // Notifications are off while the state goes to 0, and the standby, live and button calls
        // here make the switch directly. They must be turned on again, or later changes of the
        // state would go unannounced.
        _viewStatePlug->setNotify(0);
        _viewStatePlug->set(0);
        _hardware->standby(true);
        _hardware->live();
        updateButtonsVisible();
        _viewStatePlug->setNotify(1);
    }
    stopViewingVtr();
    _hardware->setUIRefreshCallback(uiCallbackStatic, this);

    ZuiPlug* durationPlug = _vtrIn->getDurationFrames();
    unsigned bits = 0;
    int s = _hardware->getStatus(&bits);
    // Meaningful only when getStatus returned 0; the uses below all sit behind that test.
    const bool offline = (bits & 0x1000000) != 0;
    const bool noDuration = durationPlug->asInt() == 0;
    bool cancelled = false, noDeck = false, deviceCaptured = false;
    ZuiViewCtrl* vc = viewCtrl();
    // The field is checked for being live at each use, since the widget may be gone by the time it
    // is to be hidden. The controls are laid out again after either change.
    auto showTimecode = [&](bool on) {
        if (_timecodeField && ZuiWidget::isLive(_timecodeField)) _timecodeField->setVisible(on ? 1 : 0);
        if (vc) vc->resizeControls();
    };

    // The question arises only when a deck that is offline meets a nonzero duration: without a
    // deck to follow, the user has to say whether the length still counts.
    if (!quiet && s == 0 && offline && !noDuration) {
        const int answer = ZuiModalWin::simpleModal(
            ZuiEvSrc::theEvSrc, ZuiName("Specify Capture Mode"),
            ZuiName("The VTR is offline, but this VTRIn node specifies a nonzero duration.  You may ignore duration "
                    "(capture until interrupted), use duration, or cancel."),
            "Free Run", Return, "Use Duration", 0, "Cancel", Escape, nullptr);
        if (answer == 2)
            cancelled = true;
        else if (answer == 0)
            durationPlug->set(0);
    }
    if (!cancelled && s == 0) {
        if (offline) showTimecode(true);
        // Nobody can be asked in a quiet call, so an offline deck ends it here. Status 1 leads
        // into the error branch below, and noDeck makes the result NoDeck instead of DeviceFailed.
        if (quiet && offline) {
            s = 1;
            noDeck = true;
        } else {
            if (!noDuration) {
                // Room for the frames on the media volume, and 20 MB more.
                int w = 0, h = 0, groupBytes = 0, groupPixels = 0;
                s = _hardware->getFrameProperties(&w, &h, &groupBytes, &groupPixels, nullptr, nullptr);
                if (s == 0) {
                    // Pixels are stored in groups. At 720 by 486 with 4 bytes per 2 pixels a frame
                    // takes 699840 bytes. The cast widens the whole product before it can overflow
                    // an int, and a group of 0 pixels gives 0 instead of a division by zero.
                    const long long frameBytes =
                        groupPixels > 0 ? (long long)w * h * groupBytes / groupPixels : 0;
                    // With that frame size, 300 frames come to 200.2 MB, cut to 200, and the
                    // margin makes it 220.
                    const int needMB =
                        int(double(frameBytes) * durationPlug->asInt() / 1024.0 / 1024.0) + 20;
                    std::vector<char> media(ZuiFile::maxPath);
                    ZuiFile::localFileName(media.data(), zuiDeckSettings().fastMediaPath->asString().text());
                    if (ZuiVHUtils::getDiskFreeMB(media.data()) < needMB) {
                        ZuiSys::error("%IShrinking media database to free disk space for captured material...\n");
                        ZuiMediaDB* db = ZuiMediaDB::getReference();
                        // Failing to make room is only a warning: s stays 0 and the capture is
                        // still tried.
                        if (!db || db->shrinkDBToFree(needMB) != 0)
                            ZuiSys::error("%WPossibly insufficient disk space for capture.\n");
                        ZuiMediaDB::releaseReference(&db);
                    }
                }
            }
            if (s == 0) {
                const ZuiName clip = _vtrIn->getClipName()->asString();
                ZuiName dir;
                // Built from the plugs as they stand now, after validateCapturePath may have
                // renamed the clip.
                ZuiVtrIn::getCaptureDir(_vtrIn->getProjectName()->asString(), _vtrIn->getReelName()->asString(),
                                        clip, &dir);
                const ZuiTimecodeMode mode = _vtrIn->getTimecodeModeRecord();
                const int in = _vtrIn->getInTime()->asInt(), duration = durationPlug->asInt();
                int endFrame = 0;
                // The frames are named as the node reads them: after the clip as a path part.
                s = _hardware->capture(in, duration, mode, dir,
                                       ZuiName(ZuiVtrIn::safeComponent(clip.text()).c_str()), &endFrame);
                deviceCaptured = true;
                // A node that began with duration 0 learns its length from the device: an in time
                // of 100 and an end frame of 250 store 150.
                if (noDuration) {
                    durationPlug->set(endFrame - _vtrIn->getInTime()->asInt());
                    // Without a length the user's stop ends the capture.
                    if (s == ZuiVideoHardware::ErrUserAbort) s = 0;
                }
            }
            if (!offline)
                stop();
            else
                showTimecode(false);
        }
    }
    // Done for every outcome, a cancelled one too, so the node reflects what is now on disk. It
    // must precede the error dialog, whose purge takes the files to delete from the image name.
    _vtrIn->generateImageName();
    _vtrIn->evaluateCaptureState();
    notify(_vtrInCapStatePlug);
    if (cancelled) {
        _hardware->beginViewing();
    } else if (s != 0) {
        // The offer to purge needs both a run of the device's capture and a user to answer, so a
        // quiet call gets the plain message.
        captureOrRecordError(s, false, deviceCaptured && !quiet);
        if (_hardware) _hardware->beginViewing();
    } else {
        _viewStatePlug->set(1);
    }
    releaseHardwareIfIdle();
    // The order matters: a missing deck also has a nonzero s, so noDeck is tested first to keep it
    // apart from a device failure.
    return cancelled ? Cancelled : noDeck ? NoDeck : s != 0 ? DeviceFailed : Captured;
}

void ZuiDeckControl::captureOrRecordError(int status, bool recording, bool deviceCaptured) {
    const ErrorText* e = &otherError;
    for (const ErrorText& t : errorTexts)
        if (t.status == status) e = &t;
    // Status 5 has wording of its own for a recording; a row with null there shows the capture's
    // text.
    const char* text = recording && e->recording ? e->recording : e->capture;
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    // The purge is called without a second question, as the button was the consent, and without
    // releasing the device, which capture still needs for beginViewing.
    if (!recording && e->purge && deviceCaptured) {
        if (ZuiModalWin::simpleModal(src, ZuiName(e->title), ZuiName(text), "Purge Captured", Return,
                                     "Keep Sequence", 0, nullptr) == 0)
            purge(false, false);
        return;
    }
    ZuiModalWin::simpleModal(src, ZuiName(e->title), ZuiName(text), "Ok", Return, nullptr);
}

// ---------------------------------------------------------------------------------------
// Purge

void ZuiDeckControl::purge(bool confirm, bool release) {
    // With confirm false, or without an event source, no question is asked. With release false the
    // device stays with the caller, even when the purge cannot start.
    if (!_vtrIn) return;
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    if (confirm && src &&
        ZuiModalWin::simpleModal(src, ZuiName("Confirm File Delete"),
                                 ZuiName("Are you sure you wish to purge the captured media for this VTRIn node?"),
                                 "OK", Return, "Cancel", Escape, nullptr) == 1)
        return;
    grabHardware();
    if (!deviceFor("purge")) {
        if (release) releaseHardwareIfIdle();
        return;
    }
    stopPlayingFromDisk();
    // A bar that is missing or no longer live is skipped; the purge itself does not depend on it.
    ZuiProgressBar* bar = _progressBar && ZuiWidget::isLive(_progressBar) ? _progressBar : nullptr;
    if (bar) {
        bar->prop(0)->set(0.0f);
        bar->prop(1)->set(1.0f);
        bar->prop(2)->set(1);
        bar->prop(3)->set("");
        bar->prop(5)->set(int(0x202080ff));
        bar->prop(6)->set(int(0x608040ff));
        bar->setVisible(1);
        if (src) src->update();
    }
    // The node reads no files while they are deleted.
    ZuiPlug* imageName = _vtrIn->getImageName();
    // The name has to be saved before the plug is emptied, because it tells the device which files
    // to delete.
    const ZuiName sequence = imageName->asString();
    imageName->set("");
    // Only the call counts here, its result is dropped. It must come after the name is emptied, or
    // the output would be asked while still naming the files about to go.
    if (ZuiIPlug* out = ZuiIPlug::cast(_vtrIn->getOutput())) (void)out->getCacheId();
    const int status = _hardware->purge(sequence, purgeProgressCallback, this);
    // Restores the emptied image name, whether or not the purge succeeded.
    _vtrIn->generateImageName();
    _vtrIn->evaluateCaptureState();
    if (status == 0) {
        // Set after evaluateCaptureState so that a complete purge has the last word; on failure
        // the evaluated state stands, since some files may remain.
        _vtrIn->getCaptureState()->set(0);
    } else if (src && status == ZuiVideoHardware::ErrUserAbort) {
        ZuiModalWin::simpleModal(src, ZuiName("Warning"),
                                 ZuiName("Purge was aborted.  Some image files may remain on disk."), "Ok", Return,
                                 nullptr);
    } else if (src) {
        ZuiModalWin::simpleModal(src, ZuiName("Error"),
                                 ZuiName("Purge failed.  The image files may be in use by another VTRIn or FileIn "
                                         "node, or another application."),
                                 "Ok", Return, nullptr);
    }
    // Tested again because the progress callback updates the event source during the purge, and
    // the widget may have gone meanwhile.
    if (bar && ZuiWidget::isLive(bar)) bar->setVisible(0);
    if (release) releaseHardwareIfIdle();
}

// Returns 1 when the user has interrupted and 0 to carry on, also when there is no event source to
// ask. The arguments are ignored, so the bar's values are not changed from here.
int ZuiDeckControl::purgeProgressCallback(void*, const char*, float) {
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    if (!src) return 0;
    const int interrupt = src->checkForInterrupt();
    src->update();
    return interrupt ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// The panel's buttons

void ZuiDeckControl::captureStatic(void* control, int) {
    // The pointer must be the ZuiDeckControl itself, since it is cast back unchecked; null is
    // ignored. The result of capture is dropped, as it has already shown its own messages.
    if (control) static_cast<ZuiDeckControl*>(control)->capture(false);
}

void ZuiDeckControl::purgeStatic(void* control, int) {
    // Unlike the purge after a failed capture, this one asks first and releases the device when
    // done.
    if (control) static_cast<ZuiDeckControl*>(control)->purge(true, true);
}
