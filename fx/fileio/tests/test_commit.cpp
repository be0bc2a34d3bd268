// Commit: the states of a frame over a counting generator (storing on or off, a stored frame
// matching or not, in or out of the range, whole or fractional times), the frame files and
// the index on disk at every depth, the time range, the pixel-unit directories, the depth
// channel, the presence flags, and the failures: frame files missing or short, corrupt
// indexes, unwritable directories, requests outside the stored domain.
#include "ZuiCommit.h"

#include "TestDir.h"
#include "ZuiClassName.h"
#include "ZuiFile.h"
#include "ZuiICache.h"
#include "ZuiMemoryFile.h"
#include "ZuiPCDB.h"
#include "capture.h"
#include "fx_kit.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

int32_t int32At(const std::string& bytes, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

class CommitTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        gen = makeGen(params);
        gen->setName("Gen");
    }
    void TearDown() override {
        drop();
        FxTest::TearDown();
    }

    // A Commit reading the generator as its script function makes one, and a puller of its
    // output.
    ZuiCommit* make(const char* range = "1-10", const char* path = nullptr) {
        drop();
        const std::string where = path ? path : dir.path();
        ZuiPlug* out = Commit(3, gen->getOut(), where.c_str(), range);
        commit = static_cast<ZuiCommit*>(out->getOwner());
        // The node's image cache would serve a frame asked for again from memory, before
        // the node sees the request: these tests watch the node itself.
        SetCacheMode(out, 0);
        puller = new Puller(out);
        return commit;
    }
    // Deletes the node, which writes its index, as the end of a run does.
    void drop() {
        delete puller;
        delete commit;
        puller = nullptr;
        commit = nullptr;
    }
    // Renders one frame as the render driver does; answers the state the frame started in.
    int render(float time, int control) {
        commit->getControl()->set(control);
        puller->begin(ZuiIRect(0, 0, params.width, params.height), 15, time);
        const int state = commit->getMode()->asInt();
        pulled = puller->pullAll();
        commit->endExec();
        return state;
    }
    template <class T>::testing::AssertionResult pixelsAreTheGenerators() {
        const GenParams g = currentParams();
        return pixelsMatch<T>(*puller, 15,
                              [&](int x, int y, int c) { return genValue(g, x, y, c); });
    }
    GenParams currentParams() {
        GenParams g = params;
        g.seed = gen->seed->asInt();
        return g;
    }
    std::string frameFile(int index) const {
        char name[16];
        std::snprintf(name, sizeof name, "%06d", index);
        return dir / "100x100/" + name;
    }
    std::string indexFile() const { return dir / "100x100/index.pcdb"; }

    GenParams params;
    TestDir dir;
    TestGen* gen = nullptr;
    ZuiCommit* commit = nullptr;
    Puller* puller = nullptr;
    bool pulled = false;
};

// -----------------------------------------------------------------------------------------
// The states of a frame

TEST_F(CommitTest, StatesOfAFrame) {
    struct Case {
        const char* what;
        bool stored;  // frame 3 was stored by an earlier node
        bool matches; // and the generator still makes that image
        int control;  // storing on or off now
        float time;   // the frame rendered now
        int state;    // the state it starts in
        bool pulls;   // whether the generator is asked for pixels
        bool fileNow; // whether frame 3's file exists afterwards
    } cases[] = {
        {"nothing stored, storing off", false, false, 0, 3, 0, true, false},
        {"nothing stored, storing on", false, false, 1, 3, 2, true, true},
        {"stored and matching, storing off", true, true, 0, 3, 3, false, true},
        {"stored and matching, storing on", true, true, 1, 3, 3, false, true},
        {"stored, input changed, storing off", true, false, 0, 3, 0, true, true},
        {"stored, input changed, storing on", true, false, 1, 3, 2, true, true},
        {"after the range", false, false, 1, 11, 0, true, false},
        {"before the range", false, false, 1, 0, 0, true, false},
        {"between frames, storing on", false, false, 1, 3.5f, 0, true, false},
        {"between frames of a stored frame", true, true, 0, 3.5f, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drop();
        std::filesystem::remove_all(dir / "100x100");
        gen->seed->set(0);
        if (c.stored) {
            make();
            EXPECT_EQ(render(3, 1), 2);
            ASSERT_TRUE(exists(frameFile(2)));
            if (!c.matches) gen->seed->set(1);
        }
        make();
        const int before = gen->strips;
        EXPECT_EQ(render(c.time, c.control), c.state);
        EXPECT_TRUE(pulled);
        EXPECT_EQ(gen->strips > before, c.pulls);
        EXPECT_TRUE(pixelsAreTheGenerators<uint8_t>());
        EXPECT_EQ(exists(frameFile(2)), c.fileNow);
        // A frame that was captured or loaded is held: asked again, it is served from memory.
        if (c.state == 2 || c.state == 3) {
            commit->getMode()->unset();
            EXPECT_EQ(commit->getMode()->asInt(), 4);
            const int held = gen->strips;
            puller->begin(ZuiIRect(0, 0, params.width, params.height), 15, c.time);
            EXPECT_TRUE(puller->pullAll());
            EXPECT_EQ(gen->strips, held);
            EXPECT_TRUE(pixelsAreTheGenerators<uint8_t>());
        }
    }
}

TEST_F(CommitTest, WithoutACachePathItPassesThrough) {
    const std::string none;
    make("1-10", none.c_str());
    EXPECT_EQ(commit->getDatabase()->asInt(), -1);
    EXPECT_EQ(render(3, 1), 0);
    EXPECT_EQ(commit->getComplete()->asInt(), 0);
    EXPECT_TRUE(pixelsAreTheGenerators<uint8_t>());
    EXPECT_EQ(commit->getRecord(), nullptr);
}

TEST_F(CommitTest, AnEmptyRangeStoresNothingAndIsComplete) {
    make("");
    EXPECT_EQ(commit->getDatabase()->asInt(), 0);
    EXPECT_EQ(render(1, 1), 0);
    EXPECT_EQ(commit->getComplete()->asInt(), 1); // 0 of 0 frames
    EXPECT_FALSE(exists(frameFile(0)));
}

TEST_F(CommitTest, RangesCountFromTheirFirstToTheirLastFrame) {
    struct Case {
        const char* text;
        int start, length;
    } cases[] = {
        {"1-10", 1, 10}, {"100-1", 0, 0}, {"1-100x10", 1, 91},  {"5", 5, 1},
        {"3,7,4", 3, 2}, {"", 0, 0},      {"1,20000000", 0, 0},
    };
    make();
    commit->getDatabase()->asVoid();
    for (const Case& c : cases) {
        MessageCapture messages;
        commit->getTimeRange()->set(c.text);
        commit->getTRange()->asVoid();
        EXPECT_EQ(commit->getRangeStart(), c.start) << c.text;
        EXPECT_EQ(commit->getRangeLength(), c.length) << c.text;
        EXPECT_EQ(commit->getRecord()->getCount() >= c.length, true) << c.text;
    }
}

TEST_F(CommitTest, TheWholeRangeStoredSetsTheSecondMode) {
    make("1-3");
    EXPECT_EQ(commit->getComplete()->asInt(), 0);
    for (int f = 1; f <= 3; f++) {
        gen->seed->set(f); // each frame its own image
        EXPECT_EQ(render(float(f), 1), 2);
    }
    EXPECT_EQ(commit->getComplete()->asInt(), 1);
    // The input changes for a stored frame: nothing counts as stored any more...
    gen->seed->set(9);
    EXPECT_EQ(render(2, 0), 0);
    EXPECT_EQ(commit->getComplete()->asInt(), 0);
    EXPECT_EQ(commit->getRecord()->countPresent(3), 0);
    // ...but a frame whose stored image still matches is served and counted again.
    gen->seed->set(1);
    EXPECT_EQ(render(1, 0), 3);
    EXPECT_EQ(commit->getRecord()->countPresent(3), 1);
}

TEST_F(CommitTest, MovingTheRangeStartClearsThePresenceFlags) {
    make("1-3");
    gen->seed->set(1);
    render(1, 1);
    EXPECT_EQ(commit->getRecord()->countPresent(3), 1);
    commit->getTimeRange()->set("1-5"); // the same start: kept, longer
    commit->getTRange()->asVoid();
    EXPECT_EQ(commit->getRecord()->getCount(), 5);
    EXPECT_EQ(commit->getRecord()->countPresent(5), 1);
    commit->getTimeRange()->set("0-5");
    commit->getTRange()->asVoid();
    EXPECT_EQ(commit->getRecord()->countPresent(6), 0);
    EXPECT_EQ(commit->getRecord()->start, 0);
}

// -----------------------------------------------------------------------------------------
// The files on disk

template <class T> class CommitDepthTest : public CommitTest {};
TYPED_TEST_SUITE(CommitDepthTest, AllDepths);

// A frame stored by one node is read back by the next without pulling the input, at every
// depth; the file holds the domain's rows from the bottom in the buffer layout, and the index
// its identity.
TYPED_TEST(CommitDepthTest, FramesSurviveTheNodeAndTheFileIsRaw) {
    typedef TypeParam T;
    this->params.bytes = Depth<T>::bytes;
    this->params.dod = ZuiIRect(3, 2, 50, 40);
    this->gen->configure(this->params);
    this->make("10-20");
    EXPECT_EQ(this->render(12, 1), 2);
    EXPECT_TRUE(this->template pixelsAreTheGenerators<T>());

    const std::string file = readFile(this->frameFile(2));
    const ZuiIRect d = this->params.dod;
    ASSERT_EQ(file.size(), size_t(d.width()) * d.height() * 4 * sizeof(T));
    for (int y = d.y1; y < d.y2; y += 7)
        for (int x = d.x1; x < d.x2; x += 5)
            for (int c = 0; c < 4; c++) {
                T v;
                std::memcpy(&v,
                            file.data() +
                                ((size_t(y - d.y1) * d.width() + (x - d.x1)) * 4 + c) * sizeof(T),
                            sizeof(T));
                ASSERT_EQ(v, unitValue<T>(genValue(this->params, x, y, c)))
                    << x << "," << y << "," << c;
            }

    this->drop(); // writes the index
    const std::string index = readFile(this->indexFile());
    ASSERT_EQ(index.compare(0, 4, "NSDB"), 0);
    ASSERT_GE(index.size(), 8u + 11 * 8);
    const size_t tail = index.size() - 8 - 11 * 8;
    EXPECT_EQ(int32At(index, tail), 10);     // start
    EXPECT_EQ(int32At(index, tail + 4), 11); // frames
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(int32At(index, tail + 8 + size_t(i) * 4), i == 2 ? 0 : -1) << i;
        EXPECT_EQ(int32At(index, tail + 8 + 44 + size_t(i) * 4), i == 2 ? 1 : 0) << i;
    }

    // Eight workers store the same bytes.
    {
        TestDir other;
        ZuiThread::setMaxThread(8);
        this->make("10-20", other.path().c_str());
        EXPECT_EQ(this->render(12, 1), 2);
        EXPECT_TRUE(readFile(other / "100x100/000002") == file);
        this->drop();
        ZuiThread::setMaxThread(1);
    }

    this->make("10-20");
    const int before = this->gen->strips;
    EXPECT_EQ(this->render(12, 0), 3);
    EXPECT_EQ(this->gen->strips, before);
    EXPECT_TRUE(this->template pixelsAreTheGenerators<T>());
    // Regions reaching past the stored domain get the background there.
    this->puller->begin(ZuiIRect(0, 0, 60, 48), 15, 12);
    EXPECT_TRUE(this->puller->pullAll(5));
    EXPECT_TRUE(this->template pixelsAreTheGenerators<T>());
    EXPECT_TRUE(this->puller->sparesUntouched());
}

TEST_F(CommitTest, PixelUnitsChooseTheDirectory) {
    make("1-10");
    gen->seed->set(1);
    render(1, 1);
    commit->getSettings()->xPixelUnit()->set(0.5f);
    commit->getSettings()->yPixelUnit()->set(0.5f);
    EXPECT_EQ(commit->getDatabase()->asInt(), 0);
    // Leaving the full-resolution directory wrote its index.
    EXPECT_TRUE(exists(indexFile()));
    EXPECT_STREQ(commit->getRecord()->directory.text(), (dir / "050x050").c_str());
    gen->seed->set(2);
    EXPECT_EQ(render(2, 1), 2);
    EXPECT_TRUE(exists(dir / "050x050/000001"));
    commit->getSettings()->xPixelUnit()->set(1.0f);
    commit->getSettings()->yPixelUnit()->set(1.0f);
    gen->seed->set(1);
    EXPECT_EQ(render(1, 0), 3); // read back from the index written when it was left
}

TEST_F(CommitTest, ADepthChannelIsDroppedAndNamed) {
    params.active = 31;
    gen->configure(params);
    make();
    ZuiIPlug* out = commit->getOut();
    const std::string input = gen->getOut()->getCacheId().text();
    EXPECT_EQ(out->getActive(), 15);
    EXPECT_TRUE(out->getCacheId() == ZuiFx::makeIdentity("Commit(%s)", input.c_str()));
    EXPECT_EQ(render(1, 1), 2);
    EXPECT_EQ(readFile(frameFile(0)).size(), size_t(64) * 48 * 4);
    // Without depth the identity is the input's own.
    params.active = 15;
    gen->configure(params);
    EXPECT_TRUE(out->getCacheId() == gen->getOut()->getCacheId());
}

// -----------------------------------------------------------------------------------------
// Failures

TEST_F(CommitTest, AMissingOrShortFrameFileIsPulledAgain) {
    struct Case {
        const char* what;
        std::string contents; // empty: the file is removed
        const char* reason;
        int control, stateAfter;
    } cases[] = {
        {"removed, storing off", "", "No such file or directory", 0, 0},
        {"removed, storing on", "", "No such file or directory", 1, 2},
        {"short, storing off", "abc", "frame file too short", 0, 0},
        {"short, storing on", "abc", "frame file too short", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drop();
        std::filesystem::remove_all(dir / "100x100");
        gen->seed->set(4);
        make();
        render(1, 1);
        drop();
        if (c.contents.empty())
            unlink(frameFile(0).c_str());
        else
            writeFile(frameFile(0), c.contents);
        make();
        const int before = gen->strips;
        MessageCapture messages;
        EXPECT_EQ(render(1, c.control), 3);
        EXPECT_TRUE(pulled);
        EXPECT_GT(gen->strips, before) << "pulled from the input";
        EXPECT_TRUE(pixelsAreTheGenerators<uint8_t>());
        EXPECT_EQ(messages.text(),
                  "error: " + std::string(commit->getFullName().text()) + c.reason + "\n");
        EXPECT_TRUE(commit->getCachePath()->hasError());
        EXPECT_EQ(commit->getMode()->asInt(), c.stateAfter);
        const ZuiPCDB* r = commit->getRecord();
        // Stored again when storing is on.
        EXPECT_EQ(r->entries[0] >= 0, c.control == 1);
        EXPECT_EQ(exists(frameFile(0)) && readFile(frameFile(0)).size() == 64u * 48 * 4,
                  c.control == 1);
    }
}

TEST_F(CommitTest, ACorruptIndexIsAWarningAndAnEmptyRecord) {
    make("1-2");
    gen->seed->set(1);
    render(1, 1);
    drop();
    const std::string good = readFile(indexFile());
    const size_t tail = good.size() - 8 - 2 * 8;
    auto with32 = [&](size_t at, int32_t v) {
        std::string s = good;
        std::memcpy(&s[at], &v, 4);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut in the database", good.substr(0, 20)},
        {"cut in the entries", good.substr(0, good.size() - 3)},
        {"one byte too many", good + "x"},
        {"not a database", "NOPE" + good.substr(4)},
        {"a count past the file", with32(tail + 4, 1000000)},
        {"a negative count", with32(tail + 4, -1)},
        {"an entry past the database", with32(tail + 8, 7)},
        {"an entry below -1", with32(tail + 8, -2)},
        {"a flag of 2", with32(tail + 16, 2)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(indexFile(), c.bytes);
        MessageCapture messages;
        make("1-2");
        EXPECT_EQ(commit->getDatabase()->asInt(), 0);
        EXPECT_EQ(messages.text(), "warning: " + std::string(commit->getFullName().text()) + ": " +
                                       indexFile() + ": corrupt index\n");
        EXPECT_EQ(commit->getRecord()->countPresent(2), 0);
        EXPECT_EQ(render(1, 0), 0) << "nothing served from a record that was refused";
        EXPECT_TRUE(pixelsAreTheGenerators<uint8_t>());
        drop(); // an untouched record writes nothing back
    }
    // A missing index is silent.
    unlink(indexFile().c_str());
    MessageCapture messages;
    make("1-2");
    EXPECT_EQ(commit->getDatabase()->asInt(), 0);
    EXPECT_EQ(messages.text(), "");
}

TEST_F(CommitTest, AFrameThatCannotBeWrittenIsStillServed) {
    writeFile(dir / "100x100", "a file where the directory should be");
    MessageCapture messages;
    make();
    EXPECT_EQ(render(1, 1), 2);
    EXPECT_TRUE(pulled);
    EXPECT_TRUE(pixelsAreTheGenerators<uint8_t>());
    EXPECT_NE(messages.text().find("error: " + std::string(commit->getFullName().text())),
              std::string::npos)
        << messages.text();
    EXPECT_TRUE(commit->getCachePath()->hasError());
    EXPECT_EQ(commit->getRecord()->entries[0], -1);
    EXPECT_EQ(commit->getRecord()->countPresent(10), 0);
    drop(); // its index cannot be written either
    EXPECT_NE(messages.text().find("index.pcdb: Not a directory\n"), std::string::npos)
        << messages.text();
}

TEST_F(CommitTest, AFailingInputGivesNoStrip) {
    make();
    gen->failFrom = 0;
    commit->getControl()->set(1);
    puller->begin(ZuiIRect(0, 0, 64, 48), 15, 1);
    EXPECT_EQ(commit->getMode()->asInt(), 2);
    EXPECT_EQ(puller->pull(0, 8), nullptr);
    EXPECT_TRUE(ZuiNode::getInterruptState());
    EXPECT_FALSE(exists(frameFile(0)));
}

TEST_F(CommitTest, TheSavedStatement) {
    make("1-10", "renders/c");
    commit->setName("C");
    commit->getControl()->set(1);
    ZuiMemoryFile f;
    ASSERT_EQ(top->save(f, nullptr, 0), 0);
    EXPECT_NE(f.text().find("C = Commit(Gen, \"renders/c\", \"1-10\", 1);"), std::string::npos)
        << f.text();
    EXPECT_EQ(f.text().find("_mode"), std::string::npos);
    EXPECT_EQ(f.text().find("_cIn"), std::string::npos);
    EXPECT_STREQ(ZuiClassName::findParent(ZuiName("Commit")).text(), "ZuiMonadic");
    commit->getControl()->set(0);
    commit = nullptr; // a relative path: nothing to write
}

} // namespace
