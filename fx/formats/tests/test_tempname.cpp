// The temporary-name helper of the image writers: frames written beside the target and
// renamed over it only when complete; failures and interruptions leave the target as it was.
#include "ZuiTempName.h"

#include "FLfile.h"
#include "TestDir.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

mode_t currentMask() {
    mode_t m = umask(022);
    umask(m);
    return m;
}

} // namespace

TEST(TempName, AFrameAppearsUnderItsNameOnlyWhenCommitted) {
    TestDir dir;
    const std::string target = dir / "out.0001.iff";
    writeFile(target, "old frame");
    ZuiTempName t;
    ASSERT_EQ(t.begin(target.c_str()), 0) << t.reason();
    EXPECT_FALSE(t.inPlace());
    // A hidden file beside the target that ends with the target's name (and so its suffixes).
    const std::string temp = t.name();
    EXPECT_EQ(temp.substr(0, dir.path().size() + 4), dir.path() + "/.zu");
    EXPECT_EQ(temp.substr(temp.size() - 13), ".out.0001.iff");
    EXPECT_EQ(modeOf(temp), 0600u);
    ASSERT_EQ(t.write("new ", 4), 0);
    ASSERT_EQ(t.write("frame", 5), 0);
    EXPECT_EQ(readFile(target), "old frame"); // untouched while the frame is written
    ASSERT_EQ(t.commit(), 0) << t.reason();
    EXPECT_FALSE(t.active());
    EXPECT_EQ(readFile(target), "new frame");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.0001.iff"});
}

TEST(TempName, DiscardedAndAbandonedFramesLeaveTheTargetAsItWas) {
    TestDir dir;
    const std::string target = dir / "out.iff";
    writeFile(target, "previous");
    {
        ZuiTempName t;
        ASSERT_EQ(t.begin(target.c_str()), 0);
        ASSERT_EQ(t.write("half a fra", 10), 0);
        t.discard();
        EXPECT_FALSE(t.active());
        EXPECT_EQ(t.commit(), -1); // nothing left to commit
    }
    {
        ZuiTempName t; // destroyed mid-frame, as when a render is interrupted
        ASSERT_EQ(t.begin(target.c_str()), 0);
        ASSERT_EQ(t.write("half", 4), 0);
    }
    {
        ZuiTempName t; // a second begin drops the first temporary
        ASSERT_EQ(t.begin(target.c_str()), 0);
        ASSERT_EQ(t.begin((dir / "other.iff").c_str()), 0);
        t.discard();
    }
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.iff"});
}

TEST(TempName, PermissionsAreThoseOfTheReplacedFileOrOfANewFile) {
    TestDir dir;
    const std::string kept = dir / "kept.iff", fresh = dir / "fresh.iff";
    writeFile(kept, "x");
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    for (const std::string& target : {kept, fresh}) {
        ZuiTempName t;
        ASSERT_EQ(t.begin(target.c_str()), 0);
        ASSERT_EQ(t.write("y", 1), 0);
        ASSERT_EQ(t.commit(), 0) << t.reason();
    }
    EXPECT_EQ(modeOf(kept), 0640u);
    EXPECT_EQ(modeOf(fresh), 0666u & ~currentMask());
}

TEST(TempName, FailuresAreAnsweredWithTheirReason) {
    TestDir dir;
    ZuiTempName t;
    EXPECT_EQ(t.begin((dir / "no/such/dir/out.iff").c_str()), -1);
    EXPECT_STREQ(t.reason(), "No such file or directory");
    EXPECT_FALSE(t.active());
    EXPECT_EQ(t.begin(dir.path().c_str()), -1);
    EXPECT_STREQ(t.reason(), "Is a directory");
    EXPECT_EQ(t.begin(""), -1);
    EXPECT_EQ(t.begin(nullptr), -1);

    // A directory the writer may not write into.
    if (geteuid() != 0) {
        const std::string locked = dir / "locked";
        ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
        EXPECT_EQ(t.begin((locked + "/out.iff").c_str()), -1);
        EXPECT_STREQ(t.reason(), "Permission denied");
    }

    // A target renamed over fails when the target became a directory meanwhile: the
    // temporary goes, the directory stays.
    const std::string target = dir / "late.iff";
    ASSERT_EQ(t.begin(target.c_str()), 0);
    ASSERT_EQ(t.write("z", 1), 0);
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((target + "/inside").c_str(), 0700), 0);
    EXPECT_EQ(t.commit(), -1);
    EXPECT_STRNE(t.reason(), "");
    for (const std::string& name : entries(dir.path())) EXPECT_NE(name.substr(0, 3), ".zu");
    EXPECT_TRUE(entries(target).size() == 1);
}

TEST(TempName, AWriteBeyondTheFileSizeLimitFails) {
    // The file-size limit stands in for a full disk: the write fails with its reason and the
    // frame never reaches the target.
    TestDir dir;
    const std::string target = dir / "big.iff";
    void (*old)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ZuiTempName t;
    ASSERT_EQ(t.begin(target.c_str()), 0);
    std::vector<char> data(10000, 'x');
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int r = t.write(data.data(), data.size());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    EXPECT_EQ(r, -1);
    EXPECT_STREQ(t.reason(), "File too large");
    t.discard();
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(TempName, NamesThatAreNotPlainFilesAreWrittenInPlace) {
    TestDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {std::string("|cat > x"), std::string("pipe:cat"),
                                    std::string("-"), std::string("stdout"),
                                    std::string("/dev/null"), fifo}) {
        ZuiTempName t;
        ASSERT_EQ(t.begin(name.c_str()), 0) << name;
        EXPECT_TRUE(t.inPlace()) << name;
        EXPECT_EQ(t.name(), name);
        EXPECT_EQ(t.fd(), -1);
        EXPECT_EQ(t.commit(), 0);
    }
    EXPECT_FALSE(ZuiTempName::writesInPlace((dir / "plain.iff").c_str()));
    // A link is replaced like a plain file, as the file layer replaces it.
    const std::string link = dir / "link.iff";
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    EXPECT_FALSE(ZuiTempName::writesInPlace(link.c_str()));
}

TEST(TempName, TheFileLayerSeesTheTargetsSuffixes) {
    // A writer that opens the temporary through the file layer: the ".gz" of the target
    // puts the gzip filter in, so the committed file is compressed.
    TestDir dir;
    const std::string target = dir / "frame.0007.iff.gz";
    ZuiTempName t;
    ASSERT_EQ(t.begin(target.c_str()), 0);
    ASSERT_EQ(t.close(), 0);
    {
        FLfile f;
        ASSERT_EQ(f.open(t.name(), "w"), 0) << f.strerror();
        ASSERT_EQ(f.write("hello, frame", 12), 12);
        ASSERT_EQ(f.close(), 0) << f.strerror();
    }
    ASSERT_EQ(t.commit(), 0) << t.reason();
    const std::string bytes = readFile(target);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(uint8_t(bytes[0]), 0x1f);
    EXPECT_EQ(uint8_t(bytes[1]), 0x8b);
    EXPECT_EQ(modeOf(target), 0666u & ~currentMask());
    FLfile back;
    ASSERT_EQ(back.open(target.c_str(), "r"), 0);
    char text[32] = {};
    EXPECT_EQ(back.read(text, sizeof text - 1), 12);
    EXPECT_STREQ(text, "hello, frame");
}

// A temporary that a killed writer left beside a target goes when a frame of that target is
// written next; the temporary of a writer still writing stays, and so does every file that
// is not a temporary of this target's name.
TEST(TempName, LeftoverOfAKilledWriterGoesWithTheNextFrame) {
    TestDir dir;
    const std::string target = dir / "out.0001.tif";
    ZuiTempName live;
    ASSERT_EQ(live.begin(target.c_str()), 0);
    // The files below are made in another tick of the file system's clock than the live
    // writer's temporary, so that the directory's time tells their change from the saver's.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string kept[] = {dir / ".zuAb12Cd.out.0002.tif", dir / "zuAb12Cd.out.0001.tif",
                                dir / ".zuAb12.out.0001.tif", dir / ".zuAb12Cd.out.0001.tif.x",
                                dir / "notes.txt"};
    const std::string left = dir / ".zuQq99Zz.out.0001.tif";
    for (const std::string& f : kept) std::ofstream(f) << "keep";
    std::ofstream(left) << "left by a killed writer";
    ZuiTempName next;
    ASSERT_EQ(next.begin(target.c_str()), 0);
    EXPECT_FALSE(exists(left));
    EXPECT_TRUE(exists(live.name())) << live.name();
    for (const std::string& f : kept) EXPECT_TRUE(exists(f)) << f;
    EXPECT_EQ(next.commit(), 0);
    EXPECT_EQ(live.commit(), 0);
}

// Frames whose file layer makes each temporary anew under its name (removing the file begin
// made, as writing a new file through the file layer does) have the directory listed once for
// them all, and the new file is held as the first was: another saver of the same target,
// listing the directory after something else changed it, leaves it alone.
TEST(TempName, ATemporaryMadeAnewIsHeldLikeTheFirst) {
    TestDir dir;
    auto frame = [&](ZuiTempName& t, const std::string& target, FLfile& f) {
        ASSERT_EQ(t.begin(target.c_str()), 0) << t.reason();
        ASSERT_EQ(t.close(), 0);
        t.remake([&] { ASSERT_EQ(f.open(t.name(), "w"), 0) << f.strerror(); });
        ASSERT_EQ(f.write("frame", 5), 5);
    };
    const unsigned long listed = ZuiSafeSave::directoryListings();
    for (int k = 1; k <= 3; k++) {
        ZuiTempName t;
        FLfile f;
        frame(t, dir / ("out.000" + std::to_string(k) + ".dpx"), f);
        ASSERT_EQ(f.close(), 0);
        ASSERT_EQ(t.commit(), 0) << t.reason();
        EXPECT_EQ(readFile(dir / ("out.000" + std::to_string(k) + ".dpx")), "frame");
    }
    EXPECT_EQ(ZuiSafeSave::directoryListings() - listed, 1u);

    ZuiTempName live;
    FLfile f;
    frame(live, dir / "out.0004.dpx", f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(dir / "notes.txt") << "something else";
    ZuiTempName other;
    ASSERT_EQ(other.begin((dir / "out.0004.dpx").c_str()), 0);
    EXPECT_EQ(ZuiSafeSave::directoryListings() - listed, 2u);
    EXPECT_TRUE(exists(live.name())) << live.name();
    other.discard();
    ASSERT_EQ(f.close(), 0);
    EXPECT_EQ(live.commit(), 0) << live.reason();
    EXPECT_EQ(readFile(dir / "out.0004.dpx"), "frame");
}

// removeAll, as a signal handler calls it, removes the temporaries being written, and only
// them; the targets keep what they held.
TEST(TempName, RemoveAllTakesTheTemporariesBeingWritten) {
    TestDir dir;
    const std::string a = dir / "a.tif", b = dir / "b.tif";
    std::ofstream(a) << "previous";
    ZuiTempName ta, tb, done;
    ASSERT_EQ(ta.begin(a.c_str()), 0);
    ASSERT_EQ(tb.begin(b.c_str()), 0);
    ASSERT_EQ(done.begin((dir / "c.tif").c_str()), 0);
    ASSERT_EQ(done.commit(), 0);
    const std::string tempA = ta.name(), tempB = tb.name();
    ZuiTempName::removeAll();
    EXPECT_FALSE(exists(tempA));
    EXPECT_FALSE(exists(tempB));
    EXPECT_TRUE(exists(dir / "c.tif"));
    EXPECT_EQ(readFile(a), "previous");
    ta.discard();
    tb.discard();
}
