// VTRIn: the clip's range and name from the creator's texts, the argument rules (version
// marker, project name), the capture directories, the texts kept in step whichever is edited,
// the capture state from the frame files, frames written by the YUV writer read back, the
// saved statement, and names that cannot leave the media path or break the sequence syntax.
#include "TestDir.h"
#include "ZuiClassName.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiVtrIn.h"
#include "ZuxYuvWriter.h"
#include "script_kit.h"

#include <fstream>
#include <functional>

namespace {

// The fixture gives the tests one standard clip and two ways to look at it: text() reads a plug as
// written, while files() resolves the image name to the frame files it stands for. The media path
// is a global plug, so SetUp puts it back to "/m" before each test, whatever an earlier one left
// there. Expected paths are therefore built from "/m", then project, reel and clip.
class VtrInTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        media()->set("/m");
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
    }
    static ZuiPlug* media() {
        return ZuiGlobals::ref(ZuiName("sys.fastMediaPath"), ZuiPlug::StringType, 1);
    }
    // The cast gives null when the plug belongs to a node of another class.
    static ZuiVtrIn* owner(ZuiPlug* out) { return dynamic_cast<ZuiVtrIn*>(out->getOwner()); }
    // The clip of the tests: 25 FPS, in at 4 s, 2 s long, reel R1, clip C1, project P.
    static ZuiVtrIn* clip(const char* project = "P") {
        // The leading 10 counts the texts that follow. At 25 frames a second the in point is 4 *
        // 25 = 100 and the length 2 * 25 = 50. The out point comes from these two, so the text in
        // its place can be anything.
        return owner(VTRIn(10, "0", "0", "25 FPS", "00:00:04:00", "not read", "00:00:02:00", "R1",
                           "C1", "VtrInMagicV001", project));
    }
    static std::string text(ZuiPlug* p) { return p->asString().text(); }
    // The files of the first and last frames the node's name reads, and the frame count:
    // what the name means, whichever form of its range the file input writes.
    static std::string files(ZuiVtrIn* v) {
        // The range inside the name is expanded to count its frames. The frame passed to
        // replaceFrameNumber is a position in that range counted from 1, not a file number: for
        // 100-149 the count is 50, position 1 gives file 0000100 and position 50 gives file
        // 0000149.
        const ZuiName name = v->getImageName()->asString();
        ZuiIArray<float> frames;
        const int count = ZuiFile::rangeToArray(frames, ZuiFile::getRange(name).text());
        int valid = 0;
        return std::string(ZuiFile::replaceFrameNumber(name, 1, valid).text()) + " " +
               ZuiFile::replaceFrameNumber(name, float(count), valid).text() + " " +
               std::to_string(count);
    }
};

TEST_F(VtrInTest, RangeAndNameFromTheTexts) {
    ZuiVtrIn* v = clip();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->className(), ZuiName("VTRIn"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("VTRIn")), ZuiFileIn::thisClassName());
    EXPECT_EQ(v->getParent(), ZuiNode::getRoot());
    EXPECT_EQ(v->getInTime()->asInt(), 100);
    EXPECT_EQ(v->getDurationFrames()->asInt(), 50);
    // The out point is the frame after the last one: 100 + 50 = 150, while the last frame is 149.
    EXPECT_EQ(v->getOutFrame(), 150);
    EXPECT_EQ(text(v->getInTimecode()), "00:00:04:00");
    EXPECT_EQ(text(v->getOutTimecode()), "00:00:06:00");
    // The length is rewritten without its leading zero fields, although the creator was given
    // "00:00:02:00".
    EXPECT_EQ(text(v->getDurationText()), "2:00");
    EXPECT_EQ(v->getFirstFrame()->asInt(), 100);
    EXPECT_EQ(v->getLastFrame()->asInt(), 149);
    // The name holds the range, padded to seven digits, followed by the pattern for a single
    // frame's number.
    EXPECT_EQ(text(v->getImageName()), "/m/P/R1/C1/C1.0000100-0000149%07d.yuv");
    EXPECT_EQ(text(v->getFileFormat()), "yuv");
    EXPECT_TRUE(v->getImageName()->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(v->getLockDuration()->asInt(), 1);
    // Length 0: the last frame before the in point; in 0 as well: -1.
    v->getDurationFrames()->set(0);
    EXPECT_EQ(text(v->getImageName()), "/m/P/R1/C1/C1.0000100-0000099%07d.yuv");
    v->getInTime()->set(0);
    // The last frame is 0 + 0 - 1 = -1. Its sign takes one of the seven places, giving "-000001",
    // and the range's own hyphen stands before it.
    EXPECT_EQ(text(v->getImageName()), "/m/P/R1/C1/C1.0000000--000001%07d.yuv");
}

TEST_F(VtrInTest, ArgumentRules) {
    ZuiPlug* project = ZuiGlobals::ref(ZuiName("sys.project"), ZuiPlug::StringType, 1);
    const char* z = "0";
    // The project comes from the text after the marker if there is one. Otherwise a null in point
    // makes it the last part of the sys.project setting, split at either kind of slash, and a
    // given in point leaves it empty. A ninth text other than the marker is kept as a setting and
    // ends the reading, so the "P" after it is not taken as the project.
    const struct {
        const char* setting;
        bool inGiven;
        std::vector<const char*> extra; // the ninth text on
        const char* project;
        int settings; // texts handed on as settings
    } cases[] = {
        {"/jobs/show", true, {}, "", 0},
        {"/jobs/show", false, {}, "show", 0},
        {"c:\\jobs/x\\show", false, {}, "show", 0},
        {"c:\\jobs\\x/show", false, {}, "show", 0},
        {"plain", false, {}, "plain", 0},
        {"/jobs/show", true, {"VtrInMagicV001", "P"}, "P", 0},
        {"/jobs/show", false, {"VtrInMagicV001"}, "show", 0},
        {"/jobs/show", true, {"VtrInMagicV001", "P", "s1", "s2"}, "P", 2},
        // A 13-character text that looks like the marker: a setting, and nothing after it.
        {"/jobs/show", true, {"VtrInMagicV01", "P", "s1"}, "", 1},
        {"/jobs/show", true, {"other", "P"}, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.extra.size());
        project->set(c.setting);
        std::vector<const char*> t = {z, z, "25 FPS", c.inGiven ? "00:00:01:00" : nullptr, z,
                                      "00:00:01:00", "R", "C"};
        t.insert(t.end(), c.extra.begin(), c.extra.end());
        // The call below passes twelve texts in every case, so the list is filled up with nulls.
        // The count, 8 plus the extras, tells the creator how many were really given.
        t.resize(12, nullptr);
        ZuiVtrIn* v = owner(VTRIn(int(8 + c.extra.size()), t[0], t[1], t[2], t[3], t[4], t[5],
                                  t[6], t[7], t[8], t[9], t[10], t[11]));
        EXPECT_EQ(text(v->getProjectName()), c.project);
        EXPECT_EQ(int(v->getSettingTexts().getCount()), c.settings);
        // The version plug holds the current marker even when the ninth text was something else.
        EXPECT_EQ(text(v->getVersion()), "VtrInMagicV001");
    }
}

TEST_F(VtrInTest, CaptureDirectories) {
    // An empty media path becomes the current folder, a slash at its end is not doubled, and an
    // empty project leaves out its folder level.
    const struct {
        const char* media;
        const char* project;
        const char* dir;
    } cases[] = {
        {"", "", "./R1/C1/"},
        {"/m", "", "/m/R1/C1/"},
        {"/m/", "", "/m/R1/C1/"},
        {"/m", "P", "/m/P/R1/C1/"},
        {"rel", "P", "rel/P/R1/C1/"},
    };
    for (const auto& c : cases) {
        media()->set(c.media);
        ZuiName dir;
        ZuiVtrIn::getCaptureDir(ZuiName(c.project), ZuiName("R1"), ZuiName("C1"), &dir);
        EXPECT_EQ(std::string(dir.text()), c.dir) << c.media << " " << c.project;
    }
    // A null result pointer has to be accepted; the call just has to return.
    ZuiVtrIn::getCaptureDir(ZuiName("P"), ZuiName("R1"), ZuiName("C1"), nullptr);
    // Names are made safe alike in the directory and in the frame names; the plugs keep them.
    media()->set("/m");
    // A name that is exactly "." or ".." becomes "_", while "..." is an ordinary name and stays.
    // Slashes, backslashes, "#", "%", "@" and control characters become "_" one for one, so
    // "../.." turns into the single folder ".._..".
    const struct {
        const char* reel;
        const char* clip;
        const char* project;
        const char* name;
    } unsafe[] = {
        {"..", "a/b", "", "/m/_/a_b/a_b.0000100-0000149%07d.yuv"},
        {"r#1", "50%", ".", "/m/_/r_1/50_/50_.0000100-0000149%07d.yuv"},
        {"x\\y", "c@\x01", "../..", "/m/.._../x_y/c__/c__.0000100-0000149%07d.yuv"},
        {"...", "C", "P", "/m/P/.../C/C.0000100-0000149%07d.yuv"},
    };
    for (const auto& u : unsafe) {
        ZuiVtrIn* v = clip(u.project);
        // Reel and clip are set through their plugs after the node is made, so this also checks
        // that the image name follows such edits.
        v->getReelName()->set(u.reel);
        v->getClipName()->set(u.clip);
        EXPECT_EQ(text(v->getImageName()), u.name);
        EXPECT_EQ(text(v->getClipName()), u.clip);
    }
}

// Whichever text or frame the user edits, the others follow.
TEST_F(VtrInTest, TextsKeptInStep) {
    const struct {
        const char* what;
        std::function<void(ZuiVtrIn*)> edit;
        // Frames expected after the edit, which the texts beside them must match. At 25 frames a
        // second "1:15" is 25 + 15 = 40 frames. Moving the first frame to 110 keeps the out point
        // at 150 and leaves those 40, while a new in timecode keeps the length and moves the out
        // point. A change of mode keeps the frames and rewrites the texts: frame 100 at 24 is 4 *
        // 24 + 4, "00:00:04:04".
        int in, duration;
        const char *inTc, *outTc, *dur;
    } cases[] = {
        {"first frame", [](ZuiVtrIn* v) { v->getFirstFrame()->set(110.0f); }, 110, 40,
         "00:00:04:10", "00:00:06:00", "1:15"},
        {"last frame", [](ZuiVtrIn* v) { v->getLastFrame()->set(159.0f); }, 100, 60,
         "00:00:04:00", "00:00:06:10", "2:10"},
        {"out timecode, locked",
         [](ZuiVtrIn* v) { v->getOutTimecode()->set("00:00:07:00"); }, 125, 50, "00:00:05:00",
         "00:00:07:00", "2:00"},
        {"out timecode, unlocked",
         [](ZuiVtrIn* v) {
             // The lock has to be off before the out point changes. Locked, the length stays 50
             // and the in point moves to 175 - 50 = 125; unlocked, the in point stays at 100 and
             // the length grows to 75.
             v->getLockDuration()->set(0);
             v->getOutTimecode()->set("00:00:07:00");
         },
         100, 75, "00:00:04:00", "00:00:07:00", "3:00"},
        {"in timecode", [](ZuiVtrIn* v) { v->getInTimecode()->set("00:00:03:00"); }, 75, 50,
         "00:00:03:00", "00:00:05:00", "2:00"},
        {"duration", [](ZuiVtrIn* v) { v->getDurationText()->set("1:05"); }, 100, 30,
         "00:00:04:00", "00:00:05:05", "1:05"},
        {"mode", [](ZuiVtrIn* v) { v->getTimecodeMode()->set("24 FPS"); }, 100, 50,
         "00:00:04:04", "00:00:06:06", "2:02"},
        {"invalid in", [](ZuiVtrIn* v) { v->getInTimecode()->set("4 seconds"); }, 100, 50,
         "00:00:04:00", "00:00:06:00", "2:00"},
        {"invalid out", [](ZuiVtrIn* v) { v->getOutTimecode()->set("a:b"); }, 100, 50,
         "00:00:04:00", "00:00:06:00", "2:00"},
        {"invalid duration", [](ZuiVtrIn* v) { v->getDurationText()->set("long"); }, 100, 50,
         "00:00:04:00", "00:00:06:00", "2:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageCapture m;
        // A fresh clip for each case, so that one edit does not change the starting point of the
        // next.
        ZuiVtrIn* v = clip();
        c.edit(v);
        EXPECT_EQ(v->getInTime()->asInt(), c.in);
        EXPECT_EQ(v->getDurationFrames()->asInt(), c.duration);
        EXPECT_EQ(text(v->getInTimecode()), c.inTc);
        EXPECT_EQ(text(v->getOutTimecode()), c.outTc);
        EXPECT_EQ(text(v->getDurationText()), c.dur);
        EXPECT_EQ(v->getFirstFrame()->asInt(), c.in);
        EXPECT_EQ(v->getLastFrame()->asInt(), c.in + c.duration - 1);
        char named[256];
        std::snprintf(named, sizeof named, "/m/P/R1/C1/C1.%07d.yuv /m/P/R1/C1/C1.%07d.yuv %d",
                      c.in, c.in + c.duration - 1, c.duration);
        EXPECT_EQ(files(v), named) << text(v->getImageName());
        // Text that cannot be read is put back to the last good value without any message.
        EXPECT_EQ(m.text(), "");
    }
    // An emptied reel or clip name is "No Name", and the name follows.
    ZuiVtrIn* v = clip();
    v->getClipName()->set("");
    EXPECT_EQ(text(v->getClipName()), "No Name");
    EXPECT_EQ(files(v), "/m/P/R1/No Name/No Name.0000100.yuv /m/P/R1/No Name/No Name.0000149.yuv 50");
    v->getReelName()->set("");
    EXPECT_EQ(text(v->getReelName()), "No Name");
    // Emptying the project by an edit gives it the "No Name" folder as well, unlike an empty
    // project given to the creator, which leaves the level out.
    v->getProjectName()->set("");
    EXPECT_EQ(files(v),
              "/m/No Name/No Name/No Name.0000100.yuv /m/No Name/No Name/No Name.0000149.yuv 50");
}

// The capture state looks at the first and last frame files only; frames the YUV writer put
// there read back through the node as FileIn reads them.
TEST_F(VtrInTest, CaptureStateAndFrames) {
    TestDir media;
    // The local folder hides the fixture's function of the same name, hence the qualified call.
    // The path has to be set before clip() so that the node's name points into this folder.
    VtrInTest::media()->set(media.path().c_str());
    ZuiVtrIn* v = clip();
    EXPECT_EQ(v->getCaptureState()->asInt(), 0);
    ZuiName dir;
    ZuiVtrIn::getCaptureDir(ZuiName("P"), ZuiName("R1"), ZuiName("C1"), &dir);
    ASSERT_EQ(std::system(("mkdir -p '" + std::string(dir.text()) + "'").c_str()), 0);
    GenParams g;
    g.width = 720;
    g.height = 486;
    g.active = 14;
    // Renders one generated image to the frame's file in the capture folder. The image has the
    // size of the writer's format, 720x486, and the file name follows the clip's seven-digit
    // pattern, so the node finds it under its own name.
    auto write = [&](int frame, int seed) {
        g.seed = seed;
        char name[64];
        std::snprintf(name, sizeof name, "C1.%07d.yuv", frame);
        ZuxYuvWriter* w = new ZuxYuvWriter;
        w->setParent(ZuiNode::getRoot());
        w->getImageName()->set((std::string(dir.text()) + name).c_str());
        w->getYuvFormat()->set("NTSC 720x486");
        w->getIn()->connect(makeGen(g)->getOut());
        w->getSettings()->render()->set(1);
        renderPass(w);
    };
    write(100, 1);
    // The first frame's file alone is not enough. The state is evaluated again after each write,
    // before it is read.
    v->evaluateCaptureState();
    EXPECT_EQ(v->getCaptureState()->asInt(), 0);
    // Frames 101 to 148 are not written, yet the state becomes 1 once both ends are there.
    write(149, 2);
    v->evaluateCaptureState();
    EXPECT_EQ(v->getCaptureState()->asInt(), 1);
    // Only the ends count.
    EXPECT_NE(std::ifstream(std::string(dir.text()) + "C1.0000100.yuv").good(), false);
    // Without a range, or not YUV: the state stays.
    for (const char* other : {"/nowhere/C1.%07d.yuv", "/nowhere/C1.1-5%07d.tif"}) {
        v->getImageName()->set(other);
        v->evaluateCaptureState();
        EXPECT_EQ(v->getCaptureState()->asInt(), 1) << other;
    }
    // The loop above overwrote the image name. It is rebuilt from the clip's texts so that the
    // reads below reach the captured files.
    v->generateImageName();
    // The node reads the captured frames as FileIn reads the same files.
    ZuiPlug* reference = FileIn(4, v->getImageName()->asString().text(), "yuv", "0", "0");
    // Positions 1 and 50 of the range are files 100 and 149, the two that exist.
    for (float frame : {1.0f, 50.0f}) {
        Puller a(v->getOutput());
        a.begin(ZuiIRect(0, 0, 720, 486), 14, frame);
        ASSERT_TRUE(a.pullAll(50));
        Puller b(reference);
        b.begin(ZuiIRect(0, 0, 720, 486), 14, frame);
        ASSERT_TRUE(b.pullAll(50));
        // A sparse grid keeps the comparison short. The mask 14 has bits 1 to 3 set, which are the
        // channels compared here.
        for (int y = 0; y < 486; y += 7)
            for (int x = 0; x < 720; x += 5)
                for (int c = 1; c < 4; c++)
                    ASSERT_EQ(a.at<uint8_t>(x, y, c), b.at<uint8_t>(x, y, c)) << x << "," << y;
        // Two pullers that received nothing would both hold guard bytes and compare equal, so one
        // pixel is checked to have been really written.
        EXPECT_NE(a.at<uint8_t>(10, 10, 3), Puller::guard);
    }
}

TEST_F(VtrInTest, SavedStatementReloads) {
    load(doc, "V = VTRIn(\"0\", \"0\", \"25 FPS\", \"00:00:04:00\", \"00:00:06:00\", "
              "\"00:00:02:00\", \"R1\", \"C1\", \"VtrInMagicV001\", \"P\");\n");
    ZuiIPlug* out = outOf(doc, "V");
    ASSERT_NE(out, nullptr);
    const std::string saved = save(doc);
    // The length is saved in its short form, "2:00", and the out timecode as derived from the in
    // point and length. squeezed() also takes the blank out of "25 FPS".
    EXPECT_NE(squeezed(saved).find("V=VTRIn(0,0,\"25FPS\",\"00:00:04:00\",\"00:00:06:00\","
                                   "\"2:00\",\"R1\",\"C1\",\"VtrInMagicV001\",\"P\");"),
              std::string::npos)
        << saved;
    // lockDuration stays out of the saved text although its plug is visible, while the version is
    // hidden and still saved as an argument. The Hidden flag therefore does not tell what the
    // statement holds.
    EXPECT_EQ(saved.find("lockDuration"), std::string::npos);
    ZuiVtrIn* v = owner(out);
    EXPECT_FALSE(v->getLockDuration()->getFlag(ZuiPlug::Hidden));
    EXPECT_TRUE(v->getVersion()->getFlag(ZuiPlug::Hidden));
    expectReloads(saved, {"V"}, {out->getCacheId()});
    // The second load goes into a script of its own, so the clip is rebuilt from the saved text
    // alone. The fixture does not know this script, and it is deleted at the end.
    ZuiScript* again = new ZuiScript;
    load(again, saved);
    ZuiVtrIn* w = owner(outOf(again, "V"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(files(w), files(v));
    EXPECT_EQ(w->getInTime()->asInt(), 100);
    EXPECT_EQ(w->getDurationFrames()->asInt(), 50);
    delete again;
}

} // namespace
