// Capture from tape: the clip's names and capture directory with their questions and the
// automatic renaming, the capture on the null device and on the scripted device (frames
// written, the node captured, a node without length, a free run, low disk space), the
// messages of every device status, and the purge of captured frames.
#include "deck_kit.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using deckkit::DeckTest;

// Existence is all access() with F_OK tests, so a directory passes as well as a file. The tests
// rely on that when they ask whether a whole capture directory is there or gone.
bool fileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Gives each test a clip with known names, the place where its frames land, and the newest dialog.
// With no project name, frame 100 of clip "clip" on reel "R" is R/clip/clip.0000100.yuv under the
// media path.
class CaptureTest : public DeckTest {
protected:
    // An uncaptured clip "clip" on reel "R" from 100, `duration` frames long.
    ZuiVtrIn* clip(int duration = 3, const char* name = "clip") {
        // The node gets a timecode mode of its own, which keeps a new control from treating it as
        // fresh and moving its in point. So 100 stands even when the duration is 0.
        ZuiVtrIn* v = vtrIn("25 FPS", 100, duration);
        v->getReelName()->set("R");
        v->getClipName()->set(name);
        return v;
    }
    // Holds for nodes whose project name is empty. With a project the directory lies one level
    // deeper, as P/R/scene_12 does in the first test.
    std::string dirOf(const char* reel, const char* clipName) { return media / (std::string(reel) + "/" + clipName); }
    static std::string lastDialog() {
        const std::string log = ZuiTest::dialogLog();
        // Each dialog is one line ended by a newline, so the search starts before the final one:
        // in "a\nb\n" (size 4) it starts at index 2, finds the newline at 1 and leaves "b\n". An
        // empty log is kept out because size() - 2 would wrap around.
        const size_t end = log.size() > 0 ? log.rfind('\n', log.size() - 2) : std::string::npos;
        return end == std::string::npos ? log : log.substr(end + 1);
    }
};

TEST_F(CaptureTest, NamesAndTheirQuestions) {
    ZuiVtrIn* v = vtrIn();
    ZuiDeckControl* c = bare(v);
    // Empty names (as a loaded script may give them) become "No Name"; a new directory asks.
    for (ZuiPlug* p : {v->getReelName(), v->getClipName()}) {
        // Notification is off while the empty name goes in, so that the change is not announced,
        // and on again before the control looks at the names.
        p->setNotify(0);
        p->set("");
        p->setNotify(1);
    }
    ZuiTest::answerModal(0);
    // The result reads the other way round from the method's name: false means the capture may go
    // on, true that the user cancelled. Answers are button positions, so 0 is "Ok" here and 2 is
    // "Cancel" in the directory question below.
    EXPECT_FALSE(c->validateCapturePath(false));
    EXPECT_EQ(ZuiTest::dialogLog(),
              "modal title=\"Warning\" message=\"Media is about to be captured to reel \\\"No Name\\\", clip "
              "\\\"No Name\\\".\" buttons=\"Ok\":65293,\"Cancel\":65307 answer=0\n");
    EXPECT_STREQ(v->getReelName()->asString().text(), "No Name");
    EXPECT_STREQ(v->getClipName()->asString().text(), "No Name");

    // An existing directory: rename, keep, or cancel.
    v->getProjectName()->set("P");
    v->getReelName()->set("R");
    v->getClipName()->set("scene_12");
    ZuiSys::mkpath((media / "P/R/scene_12/").c_str(), 1);
    // This directory occupies the first name the renaming would try, so that the step from 013 to
    // 014 is exercised below.
    ZuiSys::mkpath((media / "P/R/scene_013/").c_str(), 1);
    ZuiTest::clearDialogs();
    ZuiTest::answerModal(2);
    EXPECT_TRUE(c->validateCapturePath(false));
    EXPECT_EQ(ZuiTest::dialogLog(),
              "modal title=\"Directory Exists\" message=\"The capture directory for project \\\"P\\\", reel "
              "\\\"R\\\", clip \\\"scene_12\\\" exists.\" buttons=\"Auto-rename clip\":65293,\"Add/overwrite "
              "media\":0,\"Cancel\":65307 answer=2\n");
    // "Add/overwrite media" goes on with the existing directory, so the clip keeps its name.
    ZuiTest::answerModal(1);
    EXPECT_FALSE(c->validateCapturePath(false));
    EXPECT_STREQ(v->getClipName()->asString().text(), "scene_12");
    // The renaming counts from 12 to 13, writes it with three digits as scene_013, finds that
    // directory taken and settles on scene_014, which it also stores in the node.
    ZuiTest::answerModal(0);
    EXPECT_FALSE(c->validateCapturePath(false));
    EXPECT_STREQ(v->getClipName()->asString().text(), "scene_014") << "scene_013 is taken too";
    // Quiet: nothing asked, the names kept.
    ZuiTest::clearDialogs();
    // The step before left the node at scene_014, which has no directory. The old name is put back
    // so that the quiet check meets an existing one.
    v->getClipName()->set("scene_12");
    EXPECT_FALSE(c->validateCapturePath(true));
    EXPECT_EQ(ZuiTest::dialogLog(), "");
    EXPECT_STREQ(v->getClipName()->asString().text(), "scene_12");
}

TEST_F(CaptureTest, AutomaticRenaming) {
    ZuiDeckControl* c = bare(vtrIn());
    // The project is empty and the test makes no directories, so the first candidate is free and
    // each case shows the naming rule alone.
    const ZuiName p(""), r("R");
    struct Case {
        const char* clip;
        const char* renamed;
    } cases[] = {
        {"scene_12", "scene_013"},
        {"take", "take_002"},
        {"shot_7", "shot_008"},
        {"shot_0", "shot_0_002"},
        {"shot7", "shot7_002"},
        {"clip_9999999999", "clip_9999999999_002"},
        // Long names are shortened so that a candidate keeps to 31 characters.
        {"a_very_long_clip_name_from_an_edl_note", "a_very_long_clip_name_from__002"},
        {"a_very_long_clip_name_from_an_edl_note_41", "a_very_long_clip_name_from__042"},
    };
    // A positive number after the last underscore is raised by one and written with at least three
    // digits. Names with no such number get _002, and so do a number of 0, digits without an
    // underscore, and 9999999999, which does not fit a 32-bit int.
    for (const Case& k : cases) {
        const ZuiName renamed = c->autoRenameClip(p, r, ZuiName(k.clip));
        EXPECT_STREQ(renamed.text(), k.renamed) << k.clip;
        // A long stem is cut to 27 characters, which with the underscore and three digits makes
        // 31. The old number still counts after the cut: 41 becomes 042.
        EXPECT_LE(renamed.length(), 31u);
    }
}

// The null device cannot tell its status: the capture never starts, and no purge is offered.
TEST_F(CaptureTest, NullDeviceCaptureFails) {
    ZuiVtrIn* v = clip();
    ZuiDeckControl* c = bare(v);
    ZuiTest::answerModal(0);
    EXPECT_EQ(c->capture(false), ZuiDeckControl::DeviceFailed);
    EXPECT_EQ(ZuiTest::dialogLog(),
              "modal title=\"Error\" message=\"Capture failed.  (Check console for error message.)\" "
              "buttons=\"Ok\":65293 answer=0\n");
    EXPECT_EQ(v->getCaptureState()->asInt(), 0);
    EXPECT_EQ(c->hardware(), nullptr) << "the idle device is given back";
}

TEST_F(CaptureTest, CapturedFramesAndTheDiskView) {
    // The factory must be set up before the control is made, because the control takes its device
    // while it is constructed.
    scripted();
    ZuiVtrIn* v = clip(3);
    ZuiDeckControl* c = bare(v);
    ASSERT_EQ(c->hardware(), device());
    EXPECT_EQ(c->capture(false), ZuiDeckControl::Captured);
    EXPECT_EQ(ZuiTest::dialogLog(), "");
    // Three frames from 100 are 100, 101 and 102. The out point, 103, is not captured, which the
    // check after the loop pins down.
    for (const char* f : {"clip.0000100.yuv", "clip.0000101.yuv", "clip.0000102.yuv"})
        EXPECT_TRUE(fileExists(dirOf("R", "clip") + "/" + f)) << f;
    EXPECT_FALSE(fileExists(dirOf("R", "clip") + "/clip.0000103.yuv"));
    EXPECT_EQ(v->getCaptureState()->asInt(), 1);
    // The node's state and the control's indicator use different numbers: 1 on the node shows as
    // 10 on the control.
    EXPECT_EQ(c->plug("captureState")->asInt(), 10);
    EXPECT_EQ(c->plug("viewState")->asInt(), 1) << "the captured frames shown from disk";
    EXPECT_EQ(c->hardware(), nullptr);

    // A quiet capture into the existing directory asks nothing.
    c->plug("viewState")->set(0);
    // The first capture left R/clip behind, the situation in which a capture that is not quiet
    // would ask whether to rename, overwrite or cancel.
    EXPECT_EQ(c->capture(true), ZuiDeckControl::Captured);
    EXPECT_EQ(ZuiTest::dialogLog(), "");
}

TEST_F(CaptureTest, NodeWithoutLengthAndFreeRun) {
    scripted();
    // Without a length the capture runs until the user stops it, which is a success.
    ZuiVtrIn* open = clip(0, "open");
    ZuiDeckControl* c = bare(open);
    // The stop has to be arranged before the call, since capture() does not return until the run
    // has ended.
    src()->interruptAfter(3);
    EXPECT_EQ(c->capture(false), ZuiDeckControl::Captured);
    EXPECT_EQ(open->getDurationFrames()->asInt(), 2) << "the end frame (102) minus the in point";
    EXPECT_TRUE(fileExists(dirOf("R", "open") + "/open.0000102.yuv"));
    // The new setup below reaches devices made from then on. Dropping this control first makes
    // sure that it holds no older device, which would still report a deck.
    dropControl(c);

    // Offline with a length: the user chooses a free run, which keeps no length and shows a
    // stop as an abort, offering the purge of what was captured.
    scripted([](ZuiScriptedHardware& d) { d.setVtrStatus(0x1000000); });
    ZuiVtrIn* free = clip(3, "free");
    ZuiDeckControl* f = bare(free);
    ZuiTest::clearDialogs();
    ZuiTest::answerModal(0); // Free Run
    ZuiTest::answerModal(1); // Keep Sequence
    src()->interruptAfter(2);
    // The message text grows through the whole test, so its length here marks where the output of
    // the next capture begins.
    const std::string before = messages->text();
    EXPECT_EQ(f->capture(false), ZuiDeckControl::DeviceFailed);
    // The clip asked for 3 frames, but choosing the free run clears the node's duration.
    EXPECT_EQ(free->getDurationFrames()->asInt(), 0);
    EXPECT_EQ(messages->text().substr(before.size()), "") << "20 MB are free";
    EXPECT_EQ(ZuiTest::dialogLog(),
              "modal title=\"Specify Capture Mode\" message=\"The VTR is offline, but this VTRIn node specifies "
              "a nonzero duration.  You may ignore duration (capture until interrupted), use duration, or "
              "cancel.\" buttons=\"Free Run\":65293,\"Use Duration\":0,\"Cancel\":65307 answer=0\n"
              "modal title=\"User Abort\" message=\"Capture was aborted.  \" buttons=\"Purge "
              "Captured\":65293,\"Keep Sequence\":0 answer=1\n");
    EXPECT_TRUE(fileExists(dirOf("R", "free") + "/free.0000101.yuv")) << "kept";

    // A quiet capture with the deck offline is refused: no purge offered.
    dropControl(f);
    ZuiVtrIn* q = clip(3, "quiet");
    ZuiDeckControl* qc = bare(q);
    ZuiTest::clearDialogs();
    ZuiTest::answerModal(0);
    // A quiet capture cannot ask which mode to use, so it stops with NoDeck before it makes a
    // directory. The failure itself is still shown in a dialog, hence the answer prepared above.
    EXPECT_EQ(qc->capture(true), ZuiDeckControl::NoDeck);
    EXPECT_EQ(ZuiTest::dialogLog(),
              "modal title=\"Error\" message=\"Capture failed.  (Check console for error message.)\" "
              "buttons=\"Ok\":65293 answer=0\n");
    EXPECT_FALSE(fileExists(dirOf("R", "quiet")));
}

TEST_F(CaptureTest, LowDiskSpaceShrinksTheMediaDatabase) {
    // The device answers the capture with status 11, a buffer overrun, so the test has a definite
    // end despite the million frames asked for.
    scripted([](ZuiScriptedHardware& d) { d.setStatus(ZuiScriptedHardware::OpCapture, 11); });
    ZuiDeckControl* c = bare(clip(1000000));
    ZuiTest::answerModal(1);
    // Low space is not a refusal: after trying to shrink the database the control warns and goes
    // on, and the failure reported is the device's own.
    EXPECT_EQ(c->capture(false), ZuiDeckControl::DeviceFailed);
    EXPECT_EQ(messages->text(),
              "info: Shrinking media database to free disk space for captured material...\n"
              "warning: Possibly insufficient disk space for capture.\n");
    EXPECT_EQ(lastDialog(),
              "modal title=\"Error\" message=\"Capture failed.  There was a capture buffer overrun.\" "
              "buttons=\"Purge Captured\":65293,\"Keep Sequence\":0 answer=1\n");
}

TEST_F(CaptureTest, ErrorMessages) {
    ZuiDeckControl* c = bare(vtrIn());
    // Each case pairs a status with the dialog text from the title to the last button. Status 5
    // appears twice because its wording and buttons depend on the direction; the recording cases
    // offer just "Ok", there being no captured frames to purge.
    struct Case {
        int status;
        bool recording;
        const char* line;
    } cases[] = {
        {2, false, "\"Error\" message=\"Capture failed.  The video hardware failed to initialize.\" buttons=\"Purge "
                   "Captured\":65293,\"Keep Sequence\":0"},
        {4, false, "\"Error\" message=\"Check duration: the Out point must be later than the In point.\" "
                   "buttons=\"Ok\":65293"},
        {5, false, "\"User Abort\" message=\"Capture was aborted.  \" buttons=\"Purge Captured\":65293,\"Keep "
                   "Sequence\":0"},
        {5, true, "\"User Abort\" message=\"Recording was aborted.  Material on tape may be incorrect.\" "
                  "buttons=\"Ok\":65293"},
        {7, false, "\"Error\" message=\"Capture failed - lost VTR servo lock during capture.\" buttons=\"Purge "
                   "Captured\":65293,\"Keep Sequence\":0"},
        {8, false, "\"Error\" message=\"Capture failed - no VTR servo lock on in frame.  (Try increasing "
                   "preroll time.)\" buttons=\"Ok\":65293"},
        {9, false, "\"Error\" message=\"Capture failed - in frame missed - ensure system load is low, and "
                   "preroll time adequate.\" buttons=\"Ok\":65293"},
        {10, true, "\"Error\" message=\"Please enable the \\\"remote\\\" function on the VTR.\" "
                   "buttons=\"Ok\":65293"},
        {11, false, "\"Error\" message=\"Capture failed.  There was a capture buffer overrun.\" "
                    "buttons=\"Purge Captured\":65293,\"Keep Sequence\":0"},
        {13, false, "\"Error\" message=\"Cue failed.  Check inTimecode, and/or manually cue deck near to the in "
                    "timecode.\" buttons=\"Ok\":65293"},
        {15, false, "\"Error\" message=\"Timecode mode of tape does not match timecode mode of VTR node.\" "
                    "buttons=\"Ok\":65293"},
        {16, false, "\"Error\" message=\"Capture failed.  The video hardware dropped a field or frame.\" "
                    "buttons=\"Purge Captured\":65293,\"Keep Sequence\":0"},
        {3, false, "\"Error\" message=\"Capture failed.  (Check console for error message.)\" buttons=\"Purge "
                   "Captured\":65293,\"Keep Sequence\":0"},
        {14, true, "\"Error\" message=\"Recording failed.  (Check console for error message.)\" "
                   "buttons=\"Ok\":65293"},
    };
    for (const Case& k : cases) {
        ZuiTest::clearDialogs();
        // The last character tells the button count. A text ending in "Keep Sequence":0 has two
        // buttons and gets answer 1, which keeps the frames; one ending in "Ok":65293 gets 0, its
        // single button.
        ZuiTest::answerModal(k.line[std::string(k.line).size() - 1] == '0' ? 1 : 0);
        c->captureOrRecordError(k.status, k.recording);
        const std::string log = ZuiTest::dialogLog();
        // Including " answer=" in the search fixes the end of the button list, so a dialog with
        // one more button than expected does not match.
        EXPECT_NE(log.find(std::string("modal title=") + k.line + " answer="), std::string::npos)
            << k.status << "\n" << log;
    }
}

TEST_F(CaptureTest, Purge) {
    int made = 0;
    // The setup runs once for each device the factory makes, which lets the test count how often a
    // device was taken.
    scripted([&made](ZuiScriptedHardware&) { made++; });
    ZuiVtrIn* v = clip(3);
    ZuiDeckControl* c = bare(v);
    ASSERT_EQ(c->capture(false), ZuiDeckControl::Captured);
    // Counted after the capture, which may have taken devices itself, so that a later rise can
    // come from the purge alone.
    const int devices = made;
    const std::string dir = dirOf("R", "clip");

    // Cancel touches nothing, not even the device.
    ZuiTest::answerModal(1);
    c->purge(true, true);
    EXPECT_EQ(made, devices);
    EXPECT_TRUE(fileExists(dir + "/clip.0000100.yuv"));
    EXPECT_EQ(v->getCaptureState()->asInt(), 1);

    // An abort at the first frame.
    ZuiTest::clearDialogs();
    ZuiTest::answerModal(0);
    // Answers are used in order: the first confirms the purge, this one closes the warning about
    // the abort.
    ZuiTest::answerModal(0);
    src()->interruptAfter(1);
    c->purge(true, true);
    EXPECT_NE(ZuiTest::dialogLog().find("modal title=\"Warning\" message=\"Purge was aborted.  Some image files "
                                        "may remain on disk.\" buttons=\"Ok\":65293"),
              std::string::npos)
        << ZuiTest::dialogLog();
    // The stop is noticed before the first file is deleted, so even frame 100 survives and the
    // full purge below still has its three frames.
    EXPECT_TRUE(fileExists(dir + "/clip.0000100.yuv"));

    // OK deletes the three frames and the directory.
    ZuiTest::clearDialogs();
    ZuiTest::answerModal(0);
    c->purge(true, true);
    EXPECT_EQ(ZuiTest::dialogLog(),
              "modal title=\"Confirm File Delete\" message=\"Are you sure you wish to purge the captured media for "
              "this VTRIn node?\" buttons=\"OK\":65293,\"Cancel\":65307 answer=0\n");
    EXPECT_FALSE(fileExists(dir));
    EXPECT_EQ(v->getCaptureState()->asInt(), 0);
    EXPECT_EQ(c->hardware(), nullptr);
}

// A control whose device is another's refuses the device operations and says so.
TEST_F(CaptureTest, NothingWithoutTheDevice) {
    scripted();
    // Made first so that it takes the device for live viewing and keeps it; the control under test
    // then comes too late.
    bare(vtrIn());
    ZuiVtrIn* v = clip(3);
    // No frames are on disk, so evaluation is switched off to let the captured state set by hand
    // stand. That state gives the purge something it could wrongly clear.
    v->setCaptureStateEvaluation(false);
    v->getCaptureState()->set(1);
    ZuiDeckControl* c = bare(v);
    ASSERT_FALSE(c->holdsDevice());
    // Drops the calls the first control made when it began viewing, so that the empty log below
    // speaks for the refused operations.
    device()->clearCalls();
    EXPECT_EQ(c->capture(true), ZuiDeckControl::DeviceFailed);
    // Meant for the purge's confirmation; even a confirmed purge must be refused.
    ZuiTest::answerModal(0);
    c->purge(true, true);
    // Nothing is cut off here: the text runs from the start of the test, so it also holds what was
    // said before the two refusals.
    EXPECT_EQ(messages->text(), "warning: Reading timecode from VTR failed.\n"
                                "error: The video device is in use elsewhere: cannot capture.\n"
                                "error: The video device is in use elsewhere: cannot purge.\n");
    EXPECT_EQ(v->getCaptureState()->asInt(), 1);
    EXPECT_EQ(device()->callLog(), "");
    // The refusal comes before the capture directory is made, so no empty directory is left
    // behind.
    EXPECT_FALSE(fileExists(dirOf("R", "clip")));
}

} // namespace
