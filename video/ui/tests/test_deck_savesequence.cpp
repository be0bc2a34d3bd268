// Save Sequence: the form's first use, blank names refused, the copy of the device's playlist
// frames into a clip directory with the VTRIn node added, without a device, interrupted,
// frames that cannot be read, and names that must stay inside the media path.
#include "deck_kit.h"

#include <fstream>
#include <unistd.h>

namespace {

using deckkit::DeckTest;

class SaveSequenceTest : public DeckTest {
protected:
    // A VTROut control viewing its deck (so holding the scripted device) whose node is in at
    // 100, with a playlist of `frames` files of `bytes` bytes (0: the file is missing).
    ZuiDeckControl* withPlaylist(const std::vector<int>& bytes) {
        scripted();
        out = vtrOut();
        out->getTimecodeMode()->set("25 FPS");
        out->getInTime()->set(100);
        ZuiDeckControl* c = bare(out);
        c->plug("viewState")->set(0);
        ZuiVHPlaylist* list = device()->getPlaylist();
        ZuiVHPLSegment* segment = list->createSegment();
        for (size_t i = 0; i < bytes.size(); i++) {
            const std::string name = source / ("rendered." + std::to_string(i) + ".yuv");
            if (bytes[i] > 0) std::ofstream(name, std::ios::binary) << std::string(size_t(bytes[i]), char('a' + i));
            list->createFrame(segment, ZuiName(name.c_str()), float(i), ZuiName());
        }
        return c;
    }
    // The VTRIn nodes of the script.
    std::vector<ZuiVtrIn*> vtrIns() {
        std::vector<ZuiVtrIn*> found;
        for (unsigned i = 0; script && i < script->getChildren().getCount(); i++)
            if (ZuiVtrIn* v = dynamic_cast<ZuiVtrIn*>(script->getChildren()[i])) found.push_back(v);
        return found;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    TestDir source;
    ZuiVtrOut* out = nullptr;
};

TEST_F(SaveSequenceTest, CopiesThePlaylistAndAddsAVtrIn) {
    makeScript("1-10");
    ZuiDeckControl* c = withPlaylist({16, 16, 16});
    ASSERT_TRUE(c->holdsDevice());
    EXPECT_EQ(c->performSaveSequence(ZuiName(""), ZuiName("R7"), ZuiName("shotA"), false, nullptr, nullptr), 0);
    EXPECT_EQ(read(media.path() + "/R7/shotA//shotA.0000100.yuv"), std::string(16, 'a'));
    EXPECT_EQ(read(media.path() + "/R7/shotA//shotA.0000101.yuv"), std::string(16, 'b'));
    EXPECT_EQ(read(media.path() + "/R7/shotA//shotA.0000102.yuv"), std::string(16, 'c'));
    const std::vector<ZuiVtrIn*> added = vtrIns();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->getInTime()->asInt(), 100);
    EXPECT_EQ(added[0]->getDurationFrames()->asInt(), 3);
    EXPECT_STREQ(added[0]->getReelName()->asString().text(), "R7");
    EXPECT_STREQ(added[0]->getClipName()->asString().text(), "shotA");
    EXPECT_STREQ(added[0]->getTimecodeMode()->asString().text(), "25 FPS");
    EXPECT_EQ(added[0]->getCaptureState()->asInt(), 1) << "the node reads the copied frames";

    // Without a device nothing is touched.
    ZuiDeckControl* none = bare(vtrOut());
    EXPECT_EQ(none->performSaveSequence(ZuiName("P"), ZuiName("R8"), ZuiName("c"), false, nullptr, nullptr), 4);
    EXPECT_NE(access((media / "P").c_str(), F_OK), 0);
}

// Frames that cannot be read are skipped; an interrupt stops the copy, and the node is still
// added with the playlist's length.
TEST_F(SaveSequenceTest, UnreadableFramesAndInterrupt) {
    makeScript("1-10");
    ZuiDeckControl* c = withPlaylist({8, 0, 8, 8});
    // Progress: every frame, then the end.
    std::vector<float> progress;
    auto record = [](void* data, float f) { static_cast<std::vector<float>*>(data)->push_back(f); };
    src()->interruptAfter(4);
    EXPECT_EQ(c->performSaveSequence(ZuiName("P"), ZuiName("R"), ZuiName("c"), false, record, &progress), 0);
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(messages->text(), "info: Save sequence operation was aborted, unreferenced frames may remain on disk.\n");
    const std::string dir = media.path() + "/P/R/c//c.";
    EXPECT_EQ(access((dir + "0000100.yuv").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "0000101.yuv").c_str(), F_OK), 0) << "missing: skipped";
    EXPECT_EQ(access((dir + "0000102.yuv").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "0000103.yuv").c_str(), F_OK), 0) << "interrupted";
    ASSERT_EQ(vtrIns().size(), 1u);
    EXPECT_EQ(vtrIns()[0]->getDurationFrames()->asInt(), 4);
}

// Names from outside make path components only as capture directories do.
TEST_F(SaveSequenceTest, NamesStayInsideTheMediaPath) {
    ZuiDeckControl* c = withPlaylist({4});
    EXPECT_EQ(c->performSaveSequence(ZuiName(".."), ZuiName("../up"), ZuiName("a/b"), false, nullptr, nullptr), 0);
    ZuiName dir;
    ZuiVtrIn::getCaptureDir(ZuiName(".."), ZuiName("../up"), ZuiName("a/b"), &dir);
    EXPECT_EQ(std::string(dir.text()).find(media.path()), 0u);
    EXPECT_EQ(access((std::string(dir.text()) + "/" + ZuiVtrIn::safeComponent("a/b") + ".0000100.yuv").c_str(), F_OK),
              0)
        << dir.text();
}

TEST_F(SaveSequenceTest, TheForm) {
    setting("sys.project", ZuiPlug::StringType)->set("P1");
    setting("gui.saveSequenceProject", ZuiPlug::StringType)->set("");
    setting("gui.saveSequenceReel", ZuiPlug::StringType)->set("");
    setting("gui.saveSequenceClip", ZuiPlug::StringType)->set("c1");
    ZuiDeckControl* c = withPlaylist({4});
    // A blank reel is refused and the form comes again with the values so far; then Cancel.
    ZuiTest::answerModal(0);
    ZuiTest::answerModal(0);
    ZuiTest::answerModal(1);
    c->saveSequence();
    const std::string form = "form title=\"Create VTRIn node from Sequence\" fields=Project::\"P1\",Reel::\"\","
                             "Clip::\"c1\" buttons=\"  OK  \":65293,\"Cancel\":65307";
    EXPECT_EQ(ZuiTest::dialogLog(), form + " answer=0\n" +
                                        "modal title=\"Error\" message=\"The reel name and clip name you supply "
                                        "cannot be blank.\" buttons=\"  OK  \":65293 answer=0\n" +
                                        form + " answer=1\n");
    // Accepted: the playlist builders of this system build nothing, so nothing is copied.
    setting("gui.saveSequenceReel", ZuiPlug::StringType)->set("r1");
    ZuiTest::clearDialogs();
    ZuiTest::answerModal(0);
    c->saveSequence();
    EXPECT_NE(access((media / "P1").c_str(), F_OK), 0);
    EXPECT_EQ(c->directBuffer(), nullptr);
}

} // namespace
