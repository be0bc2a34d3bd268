// The device base and the null device: the operations no device offers, the message queue,
// the purge of captured frames, the playlist walk and its prefetcher, the preset frames, and
// the video settings of libzuvh.
#include "TestDir.h"
#include "ZuiGlobals.h"
#include "ZuiScriptedHardware.h"
#include "ZuiSys.h"
#include "ZuiVHFactory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// lstat does not follow links, so a symbolic link counts as present even when its target is gone.
// An lstat error of another kind than a missing name also gives false.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file when
// the caller goes on. An existing file is replaced; the directory must be there already.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A device that defines nothing but its destructor: the base's answers.
class BareDevice : public ZuiVideoHardware {
public:
    ~BareDevice() override {}
};

TEST(NullHardware, EveryOperationIsNotSupported) {
    ZuiNullHardware null;
    ZuiVideoHardware& d = null;
    EXPECT_STREQ(d.getDescription().text(), "No hardware configured");
    EXPECT_STREQ(BareDevice().getDescription().text(), "Unknown hardware");

    int i = 0, w = 0, h = 0, b = 0, p = 0;
    unsigned int bits = 0;
    ZuiTimecodeMode mode;
    ZuiVHPixelFormat format = VHPixelYUV422;
    ZuiVHFieldInfo field = VHFieldInfoNone;
    ZuiPArray<ZuiVHRasterType> rasters;
    const int in = 100, duration = 10;
    // One loop checks every entry, and the name beside each call tells which operation failed. The
    // lambdas capture by reference because the operations take the addresses of the locals above.
    const std::pair<const char*, std::function<int()>> ops[] = {
        {"getStatus", [&] { return d.getStatus(&bits); }},
        {"eject", [&] { return d.eject(); }},
        {"stop", [&] { return d.stop(); }},
        {"pause", [&] { return d.pause(); }},
        {"play", [&] { return d.play(); }},
        {"playReverse", [&] { return d.playReverse(); }},
        {"rewind", [&] { return d.rewind(); }},
        {"fastForward", [&] { return d.fastForward(); }},
        {"shuttle", [&] { return d.shuttle(2.0f); }},
        {"step", [&] { return d.step(5); }},
        {"standby", [&] { return d.standby(true); }},
        {"getVtrTimecode", [&] { return d.getVtrTimecode(&i, &mode); }},
        {"cueToTimecode", [&] { return d.cueToTimecode(in, mode); }},
        {"capture", [&] { return d.capture(in, duration, mode, ZuiName("/d"), ZuiName("c"), &i); }},
        {"record", [&] { return d.record(in, duration, mode, false); }},
        {"getFrameProperties",
         [&] { return d.getFrameProperties(&w, &h, &b, &p, &format, &field); }},
        {"showFrame",
         [&] { return d.showFrame(nullptr, nullptr, false, nullptr, nullptr, false); }},
        {"beginViewing", [&] { return d.beginViewing(); }},
        {"endViewing", [&] { return d.endViewing(); }},
        {"beginDisplay", [&] { return d.beginDisplay(); }},
        {"endDisplay", [&] { return d.endDisplay(); }},
        {"live", [&] { return d.live(); }},
        {"black", [&] { return d.black(); }},
        {"enumerateRasters", [&] { return d.enumerateRasters(&rasters, &i); }},
        {"setVideoMode", [&] { return d.setVideoMode(ZuiName("PAL")); }},
    };
    for (const auto& op : ops)
        EXPECT_EQ(op.second(), ZuiVideoHardware::ErrNotSupported) << op.first;
    EXPECT_EQ(rasters.getCount(), 0u);
    EXPECT_EQ(d.getScaleFactor(), 1);

    // The pointer starts at a real frame, so finding it null afterwards proves that getBlitBuffer
    // cleared it and did not merely leave it alone.
    ZuiVHPLFrame someFrame(ZuiName("f"), 1.0f, ZuiName());
    ZuiVHPLFrame* frame = &someFrame;
    EXPECT_EQ(d.getBlitBuffer(&frame), nullptr);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(d.getBlitBuffer(nullptr), nullptr);

    EXPECT_EQ(d.getOperationMode(), ZuiVideoHardware::ModeIdle);
    // The mode is plain state: the null device takes ModeDisplaying although it refused
    // beginDisplay above.
    d.setOperationMode(ZuiVideoHardware::ModeDisplaying);
    EXPECT_EQ(d.getOperationMode(), ZuiVideoHardware::ModeDisplaying);
    EXPECT_EQ(d.getCache(), static_cast<const ZuiVideoHardware&>(d).getCache());

    const ZuiVideoHardwareState* s = d.getState();
    EXPECT_EQ(s->scaleFactor, 1);
    EXPECT_EQ(s->vtrStatus, 0u);
    EXPECT_EQ(s->timecodeMode.name, ZuiName::nullName);
    EXPECT_EQ(s->timecodeMode.fps, 1);
    EXPECT_EQ(s->frameWidth + s->frameHeight + s->timecode, 0);
}

// step reads the deck's timecode and cues relative to it; a failed read cues nothing.
TEST(NullHardware, StepCuesFromTheTimecodeRead) {
    ZuiScriptedHardware d;
    const ZuiTimecodeMode pal = ZuiTimecodeMode::refTimecodeMode(ZuiName(ZuiTimecodeMode::Nm25));
    // The scripted deck moves to where it is cued: the first step reads 90000 and cues 90000 + 5 =
    // 90005, the second reads 90005 and cues 90005 - 10 = 89995.
    d.setTimecode(90000, pal);
    EXPECT_EQ(d.step(5), 0);
    EXPECT_EQ(d.step(-10), 0);
    EXPECT_EQ(d.callLog(), "getVtrTimecode, cueToTimecode 90005 25 FPS, getVtrTimecode, "
                           "cueToTimecode 89995 25 FPS");

    d.clearCalls();
    d.setStatus(ZuiScriptedHardware::OpCueToTimecode, ZuiVideoHardware::ErrCueFailed);
    EXPECT_EQ(d.step(5), ZuiVideoHardware::ErrCueFailed);
    // The cue is still scripted to fail with ErrCueFailed, so ErrRemoteDisabled as the result can
    // only come from the read.
    d.setStatus(ZuiScriptedHardware::OpGetVtrTimecode, ZuiVideoHardware::ErrRemoteDisabled);
    d.clearCalls();
    EXPECT_EQ(d.step(5), ZuiVideoHardware::ErrRemoteDisabled);
    EXPECT_EQ(d.callLog(), "getVtrTimecode");
}

// A message that counts its deletions.
struct CountedMsg : ZuiVideoHardwareMsg {
    // The counter belongs to the test and must outlive the message, whose destructor writes to it.
    CountedMsg(int id, int* deleted) : id(id), deleted(deleted) {}
    ~CountedMsg() override { ++*deleted; }
    int id;
    int* deleted;
};

// Follows the links without taking or freeing anything, so a list can be read more than once. The
// cast is unchecked: the list may hold CountedMsg objects only.
std::vector<int> ids(ZuiVideoHardwareMsg* list) {
    std::vector<int> out;
    for (; list; list = list->next) out.push_back(static_cast<CountedMsg*>(list)->id);
    return out;
}

TEST(DeviceMessages, QueueHandsOverItsListOldestFirst) {
    // Declared outside the block, because the device's destructor at the end of the block still
    // counts deletions here.
    int deleted = 0;
    {
        ZuiNullHardware d;
        EXPECT_EQ(d.acquireMessages(), nullptr);
        d.postMessage(new CountedMsg(1, &deleted));
        d.postMessage(new CountedMsg(2, &deleted));
        ZuiVideoHardwareMsg* list = d.acquireMessages();
        EXPECT_EQ(ids(list), (std::vector<int>{1, 2}));
        EXPECT_EQ(d.acquireMessages(), nullptr);

        // After the queue was taken, a new message is its head (the old tail is not used).
        d.postMessage(new CountedMsg(3, &deleted));
        ZuiVideoHardwareMsg* second = d.acquireMessages();
        EXPECT_EQ(ids(second), (std::vector<int>{3}));
        // Had message 3 been linked behind message 2, the list taken first would now read 1, 2, 3.
        EXPECT_EQ(ids(list), (std::vector<int>{1, 2}));
        // Acquired lists belong to the caller. Each call deletes a whole chain: two messages here
        // and one in the next line, 3 in all.
        ZuiVideoHardware::deleteMessages(list);
        ZuiVideoHardware::deleteMessages(second);
        EXPECT_EQ(deleted, 3);

        // The device deletes what is still queued.
        d.postMessage(new CountedMsg(4, &deleted));
        d.postMessage(new CountedMsg(5, &deleted));
    }
    // Messages 4 and 5 were never acquired, so the device's end brings the count from 3 to 5.
    EXPECT_EQ(deleted, 5);
}

// ---------------------------------------------------------------------------------------
// Purge

struct ProgressLog {
    std::string dir;
    std::vector<std::string> calls; // "text fraction: files present"
    // Index into calls of the callback that asks for the abort. With -1 none does, as the indices
    // start at 0.
    int abortAt = -1;
};

int progress(void* data, const char* text, float fraction) {
    ProgressLog* log = static_cast<ProgressLog*>(data);
    std::ostringstream call;
    call << text << fraction << ":";
    for (int f = 100; f <= 102; f++)
        if (exists(log->dir + "/clip.0000" + std::to_string(f) + ".yuv")) call << " " << f;
    if (!exists(log->dir)) call << " (no directory)";
    log->calls.push_back(call.str());
    // The entry for this call was just added, so its index is the size less one. A nonzero answer
    // asks purge to stop.
    return int(log->calls.size()) - 1 == log->abortAt;
}

class Purge : public ::testing::Test {
protected:
    // The frames lie two levels down, in reel/clip, so that a test can see purge remove the clip
    // directory and leave its parent.
    void SetUp() override {
        log.dir = dir / "reel/clip";
        ASSERT_EQ(ZuiSys::mkpath(log.dir.c_str(), 1), 0);
        for (int f = 100; f <= 102; f++)
            writeFile(log.dir + "/clip.0000" + std::to_string(f) + ".yuv", "frame");
    }
    int purge(const std::string& sequence) {
        return device.purge(ZuiName(sequence.c_str()), progress, &log);
    }
    // The range stands before the number pattern in the last path component. In the names on the
    // disk a single number such as 0000101 takes the place of both.
    std::string sequence() const { return log.dir + "/clip.0000100-0000102%07d.yuv"; }

    TestDir dir;
    ZuiNullHardware device;
    ProgressLog log;
};

TEST_F(Purge, RemovesTheFramesOfTheRangeLastFirstThenTheDirectory) {
    EXPECT_EQ(purge(sequence()), 0);
    // Each callback comes before a removal, with the share already done: 0 of 3, 1 of 3, 2 of 3.
    // The last one comes after the directory is gone, with the fraction 1.
    EXPECT_EQ(log.calls, (std::vector<std::string>{
                             "Purging... 0: 100 101 102",
                             "Purging... 0.333333: 100 101",
                             "Purging... 0.666667: 100",
                             "Complete.1: (no directory)",
                         }));
    EXPECT_TRUE(exists(dir / "reel"));
}

TEST_F(Purge, RefusesNamesWithoutRangeOrYuvSuffix) {
    // In turn: a pattern without a range, a single number instead of a range, another suffix, and
    // the right suffix in capitals, which shows that case matters.
    for (const std::string& name :
         {log.dir + "/clip.%07d.yuv", log.dir + "/clip.0000100.yuv",
          log.dir + "/clip.0000100-0000102%07d.tif", log.dir + "/clip.0000100-0000102%07d.YUV"}) {
        EXPECT_EQ(purge(name), ZuiVideoHardware::ErrFailed) << name;
    }
    // The name is refused before the first progress call, so the user sees no purge begin and the
    // frames stay.
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(exists(log.dir + "/clip.0000100.yuv"));
}

// The stages share one directory and build on each other: what one of them deletes or puts in
// place is the starting point of the next.
TEST_F(Purge, AbortAndFailureStopAndKeepTheRest) {
    // Aborted at the first call: nothing is deleted.
    log.abortAt = 0;
    EXPECT_EQ(purge(sequence()), ZuiVideoHardware::ErrUserAbort);
    EXPECT_EQ(log.calls.size(), 1u);
    for (int f = 100; f <= 102; f++)
        EXPECT_TRUE(exists(log.dir + "/clip.0000" + std::to_string(f) + ".yuv"));

    // Aborted at the second: the last frame is gone already, no "Complete.".
    log.calls.clear();
    // The call with index 1 comes after frame 102 was removed and before frame 101 is.
    log.abortAt = 1;
    EXPECT_EQ(purge(sequence()), ZuiVideoHardware::ErrUserAbort);
    EXPECT_EQ(log.calls.size(), 2u);
    EXPECT_FALSE(exists(log.dir + "/clip.0000102.yuv"));
    EXPECT_TRUE(exists(log.dir + "/clip.0000101.yuv"));

    // A frame that cannot be removed (a directory in its place) fails the purge there.
    log.calls.clear();
    log.abortAt = -1;
    ASSERT_EQ(unlink((log.dir + "/clip.0000101.yuv").c_str()), 0);
    // The entry x keeps the directory from being empty, so neither unlink nor rmdir could remove
    // what stands in the place of frame 101.
    ASSERT_EQ(ZuiSys::mkpath((log.dir + "/clip.0000101.yuv/x").c_str(), 1), 0);
    EXPECT_EQ(purge(sequence()), ZuiVideoHardware::ErrFailed);
    // One call for frame 102, which is missing since the last abort and does not stop the purge,
    // and one for frame 101, where it fails. Frame 100 is never reached.
    EXPECT_EQ(log.calls.size(), 2u);
    EXPECT_TRUE(exists(log.dir + "/clip.0000100.yuv"));

    // Missing frames are no failure; a directory holding other files stays.
    writeFile(log.dir + "/notes.txt", "keep");
    ASSERT_EQ(ZuiSys::mkpath((log.dir + "/clip.0000101.yuv").c_str(), 1), 0);
    // x has to go first, because rmdir removes empty directories only.
    rmdir((log.dir + "/clip.0000101.yuv/x").c_str());
    rmdir((log.dir + "/clip.0000101.yuv").c_str());
    log.calls.clear();
    EXPECT_EQ(purge(sequence()), 0);
    // Nothing follows the colon: no frame is left, and the directory is still there because of
    // notes.txt.
    EXPECT_EQ(log.calls.back(), "Complete.1:");
    EXPECT_TRUE(exists(log.dir + "/notes.txt"));
}

// ---------------------------------------------------------------------------------------
// Playlist walk and prefetch

// Segments of the given frame counts; frame k of segment s is named "s.k".
void fill(ZuiVideoHardware& d, std::initializer_list<int> counts) {
    int s = 0;
    // A count of 0 makes a segment without frames, which the walk and the prefetch must both cope
    // with.
    for (int n : counts) {
        ZuiVHPLSegment* seg = d.getPlaylist()->createSegment();
        for (int k = 0; k < n; k++)
            d.getPlaylist()->createFrame(seg, ZuiName::sprintf("%d.%d", s, k), float(k), ZuiName());
        s++;
    }
}

// Takes the given number of steps and joins the file names with spaces, with "-" where the device
// answered null. The device keeps its position, so a second walk goes on where the first one
// ended.
std::string walk(ZuiVideoHardware& d, bool wrap, int steps) {
    std::string out;
    for (int i = 0; i < steps; i++) {
        ZuiVHPLFrame* f = d.getNextPlaylistFrame(wrap);
        out += std::string(i ? " " : "") + (f ? f->getFileName().text() : "-");
    }
    return out;
}

TEST(PlaylistWalk, WrapsOnceOrEnds) {
    ZuiNullHardware d;
    EXPECT_EQ(walk(d, true, 1), "-");
    fill(d, {2});
    EXPECT_EQ(walk(d, true, 3), "0.0 0.1 0.0");
    // The walk above stopped after 0.0 for the second time; without the reset the next one would
    // begin at 0.1.
    d.resetPlaylist();
    EXPECT_EQ(walk(d, false, 3), "0.0 0.1 -");
    // Reaching the end without wrapping put the position back to the start, so both indices read 0
    // again.
    EXPECT_EQ(d.playlistSegment(), 0);
    EXPECT_EQ(d.playlistFrame(), 0);

    ZuiNullHardware several;
    // Empty segments stand at the start, in the middle and at the end. The walk passes over each
    // of them: after 3.0 it skips segment 4, wraps, skips segment 0 and comes to 1.0.
    fill(several, {0, 2, 0, 1, 0});
    EXPECT_EQ(walk(several, true, 5), "1.0 1.1 3.0 1.0 1.1");

    // Only empty segments: a call wraps once and answers null instead of looping.
    ZuiNullHardware empty;
    fill(empty, {0, 0});
    EXPECT_EQ(walk(empty, true, 2), "- -");
}

// The frames that successive prefetches name on the standard output.
std::vector<std::string> prefetches(ZuiVideoHardware& d, int calls, bool* anyFalse = nullptr) {
    ::testing::internal::CaptureStdout();
    // anyFalse is only ever set here, never cleared, so a caller that uses it twice must reset it
    // in between.
    for (int i = 0; i < calls; i++)
        if (!d.playlistPrefetch(16, 0) && anyFalse) *anyFalse = true;
    // Fetching the text also ends the capture, which must happen before the next call of this
    // function starts another.
    std::istringstream out(::testing::internal::GetCapturedStdout());
    std::vector<std::string> names;
    for (std::string line; std::getline(out, line);) {
        const std::string head = "Prefetching frame \"";
        EXPECT_EQ(line.compare(0, head.size(), head), 0) << line;
        EXPECT_EQ(line.back(), '"');
        // Cuts off the head and the closing quote, leaving the bare frame name such as 0.207.
        names.push_back(line.substr(head.size(), line.size() - head.size() - 1));
    }
    return names;
}

TEST(PlaylistWalk, PrefetchLooks200To259FramesAheadCyclically) {
    ZuiNullHardware d;
    fill(d, {400});
    // Seven frames taken put the position at 7, so a look-ahead of 200 names frame 0.207.
    for (int i = 0; i < 7; i++) d.getNextPlaylistFrame(false);
    // The look-ahead has 60 values, 200 to 259. With 61 calls the step from 259 back to 200 is
    // seen wherever the cycle stood at the start.
    const std::vector<std::string> names = prefetches(d, 61);
    ASSERT_EQ(names.size(), 61u);
    // The look-ahead is shared by the process; in a fresh one it starts at 200.
    int ahead = std::stoi(names[0].substr(2)) - 7;
    EXPECT_GE(ahead, 200);
    for (const std::string& name : names) {
        EXPECT_EQ(name, "0." + std::to_string(7 + ahead));
        ahead = ahead == 259 ? 200 : ahead + 1;
    }

    // Across segments, the first coming after the last: from frame 10 of segment 1 of
    // (100, 50, 80), 200 + 10 frames ahead is frame 80 of segment 0.
    ZuiNullHardware ring;
    fill(ring, {100, 50, 80});
    // 110 steps use up the 100 frames of segment 0 and 10 of segment 1. The target is then 10 +
    // 200 = 210 frames from the start of segment 1; less its 50 and the 80 of segment 2, that is
    // frame 80 of segment 0.
    for (int i = 0; i < 110; i++) ring.getNextPlaylistFrame(false);
    // The look-ahead cannot be set, so it is turned by prefetching on the first device. That one
    // still stands at frame 7, and 7 + 259 = 266 marks the last value of the cycle.
    while (prefetches(d, 1)[0] != "0.266") {
        // until the look-ahead was 259, so that the next is 200
    }
    EXPECT_EQ(prefetches(ring, 1), (std::vector<std::string>{"0.80"}));

    // Nothing to fetch past the last segment or in a playlist without frames; only the
    // latter moves the look-ahead on.
    ZuiNullHardware none;
    bool anyFalse = false;
    EXPECT_TRUE(prefetches(none, 1, &anyFalse).empty());
    EXPECT_TRUE(anyFalse);
    fill(none, {0});
    anyFalse = false;
    EXPECT_TRUE(prefetches(none, 1, &anyFalse).empty());
    EXPECT_TRUE(anyFalse);
    // The ring used 200, the playlist without segments left 201 in place, and the one with an
    // empty segment used it up. The next value is 202, and 7 + 202 = 209.
    EXPECT_EQ(prefetches(d, 1), (std::vector<std::string>{"0.209"}));
}

// ---------------------------------------------------------------------------------------
// Preset frames

TEST(PresetFrames, FileNamesFollowPresetDepthAndSize) {
    ZuiNullHardware d;
    // The names are appended without a separator, so the install path has to end with one.
    const std::string root = ZuiSys::installPath();
    const struct {
        ZuiVideoHardware::PresetFrame which;
        // The pair of group sizes picks the depth directory: 4 bytes for 2 pixels gives 8bit, 5
        // for 2 gives 10bit, 16 for 6 gives 10bitDVS. Other pairs get no depth directory, not even
        // 8 for 4, which has the same ratio as 4 for 2: the pair counts, not the quotient.
        int width, height, groupBytes, groupPixels;
        // Held as a plain number and cast at the call. Format 0 yields names; format 1 yields the
        // null name, as does a preset outside the known ones.
        int format;
        const char* name; // after the install path; null for the null name
    } cases[] = {
        {ZuiVideoHardware::PresetIdle, 720, 486, 4, 2, 0, "frames/idle/yuv422/8bit/w720h486.yuv"},
        {ZuiVideoHardware::PresetUnavailable, 720, 576, 5, 2, 0,
         "frames/unavailable/yuv422/10bit/w720h576.yuv"},
        {ZuiVideoHardware::PresetIdle, 1920, 1080, 16, 6, 0,
         "frames/idle/yuv422/10bitDVS/w1920h1080.yuv"},
        {ZuiVideoHardware::PresetIdle, 720, 486, 3, 1, 0, "frames/idle/yuv422/w720h486.yuv"},
        {ZuiVideoHardware::PresetIdle, 720, 486, 8, 4, 0, "frames/idle/yuv422/w720h486.yuv"},
        {ZuiVideoHardware::PresetIdle, 720, 486, 4, 2, 1, nullptr},
        {ZuiVideoHardware::PresetFrame(2), 720, 486, 4, 2, 0, nullptr},
    };
    for (const auto& c : cases) {
        const ZuiName name = d.getPresetFile(c.which, c.width, c.height, c.groupBytes,
                                             c.groupPixels, ZuiVHPixelFormat(c.format));
        if (c.name) {
            EXPECT_EQ(std::string(name.text()), root + c.name);
        } else {
            EXPECT_TRUE(name.isNull()) << name.text();
        }
    }
}

TEST(PresetFrames, ShownFromTheInstallationOrFailing) {
    // Without frame properties (the null device) or without the file, nothing is shown.
    ZuiNullHardware null;
    EXPECT_EQ(null.getPresetBuffer(ZuiVideoHardware::PresetIdle, 0), nullptr);
    EXPECT_EQ(null.showPresetFrame(ZuiVideoHardware::PresetIdle), ZuiVideoHardware::ErrFailed);

    ZuiScriptedHardware d;
    // 6 x 3 = 18 pixels are 9 groups of 2, at 4 bytes each.
    d.setFrameProperties(6, 3, 4, 2); // 36 bytes, a size no installation ships
    EXPECT_EQ(d.showPresetFrame(ZuiVideoHardware::PresetUnavailable), ZuiVideoHardware::ErrFailed);
    // A preset that cannot be loaded fails before showFrame is reached.
    EXPECT_EQ(d.shownFrames(), 0);

    // 4 bytes for 2 pixels select the 8bit directory, as in the table of the test above.
    const std::string dir = std::string(ZuiSys::installPath()) + "frames/unavailable/yuv422/8bit";
    const std::string file = dir + "/w6h3.yuv";
    ASSERT_EQ(ZuiSys::mkpath(dir.c_str(), 1), 0);
    // The file holds 36 + 4 = 40 bytes, more than a frame. The shown frame must stop before
    // "tail", and the size limits tested below rest on the 40.
    writeFile(file, std::string(36, 'u') + "tail");
    EXPECT_EQ(d.showPresetFrame(ZuiVideoHardware::PresetUnavailable), 0);
    EXPECT_EQ(std::string(d.lastShownFrame().begin(), d.lastShownFrame().end()),
              std::string(36, 'u'));
    // A minimum size above the frame's reads that much; more than the file holds, nothing.
    ZuiRefBuffer* b = d.getPresetBuffer(ZuiVideoHardware::PresetUnavailable, 40);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getBufferSize(), 40);
    // The buffer's address must lie on a 64 KiB boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->getBuffer()) % 65536, 0u);
    // The buffer from getPresetBuffer belongs to the caller.
    delete b;
    EXPECT_EQ(d.getPresetBuffer(ZuiVideoHardware::PresetUnavailable, 41), nullptr);
    // showFrame's own status is the answer.
    d.setStatus(ZuiScriptedHardware::OpShowFrame, ZuiVideoHardware::ErrDroppedFrame);
    EXPECT_EQ(d.showPresetFrame(ZuiVideoHardware::PresetUnavailable),
              ZuiVideoHardware::ErrDroppedFrame);
    unlink(file.c_str());
    // Climbs from the 8bit directory to frames and stops once the path is no longer than the
    // install path. rmdir fails on directories that hold anything else, so an installation's own
    // presets survive. The file had to be deleted first for the same reason.
    for (std::string p = dir; p.size() > std::string(ZuiSys::installPath()).size();
         p = p.substr(0, p.rfind('/')))
        rmdir(p.c_str());
}

// ---------------------------------------------------------------------------------------
// Settings

TEST(VideoSettings, DefinedWhenTheLibraryLoads) {
    const ZuiId I = ZuiPlug::IntType, S = ZuiPlug::StringType;
    const struct {
        // The source form is compared: strings carry their quotes, numbers are bare digits. Where
        // the source is null, only the presence of the setting is checked.
        const char* key;
        ZuiId type;
        const char* source; // null: made without a value (the type's empty one)
    } cases[] = {
        {"sys.videoHardwareType", S, "\"none\""},
        {"sys.videoHardwareMode", S, "\"NTSC\""},
        {"sys.videoHardwareSyncMode", S, "\"A-Genlock\""},
        {"sys.videoHardwareOutputSyncMode", S, "\"current\""},
        {"sys.videoHWOutputSyncMillivolts", I, "3"},
        {"sys.videoHardwareMaxMemory", I, "500"},
        {"sys.VTRCapturePreroll", S, "\"00:00:02:00\""},
        {"sys.VTRRecordPreroll", S, "\"00:00:03:00\""},
        {"sys.VTRRecordEditLag", I, "5"},
        {"sys.VTRCaptureFrameOffset", I, nullptr},
        {"sys.globalHDScaleFactor", I, "2"},
        {"sys.globalSDScaleFactor", I, "1"},
        {"sys.fastMediaPath", S, "\"T:/HesperMedia\""},
    };
    for (const auto& c : cases) {
        ZuiPlug* p = ZuiGlobals::ref(ZuiName(c.key), c.type, 0);
        // Stops at the first missing setting, since p is used below.
        ASSERT_NE(p, nullptr) << c.key;
        if (c.source) {
            EXPECT_EQ(std::string(p->asSource().text()), c.source) << c.key;
        }
    }
}

} // namespace
