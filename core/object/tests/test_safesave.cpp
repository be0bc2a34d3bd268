// The safe save: new content replaces a file only once it is complete, with the permissions
// of the file it replaces; every failure leaves the previous file as it was and no temporary
// file behind.
#include "ZuiSafeSave.h"

#include "TestDir.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The process's creation mask, set for the life of the object and put back after.
struct Mask {
    explicit Mask(mode_t m) : old(umask(m)) {}
    ~Mask() { umask(old); }
    mode_t old;
};

} // namespace

// The saved file's mode: the replaced file's, else the caller's mode for a new file, else
// the creation mask's; the mask itself is never changed.
TEST(SafeSave, ModeFollowsTheReplacedFileTheCallerOrTheMask) {
    struct Case {
        int existing; // the mode of the file saved over; -1 for none
        int newMode;  // the caller's mode for a new file; -1 for the mask's
        mode_t mask;
        mode_t expected;
    } const cases[] = {
        {-1, -1, 022, 0644}, {-1, -1, 077, 0600}, {-1, -1, 0777, 0},
        {-1, 0600, 022, 0600}, {0640, -1, 077, 0640}, {0604, 0600, 022, 0604},
    };
    TestDir dir;
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir / ("f" + std::to_string(n++));
        if (c.existing >= 0) {
            writeFile(path, "previous");
            ASSERT_EQ(chmod(path.c_str(), mode_t(c.existing)), 0);
        }
        Mask mask(c.mask);
        ZuiSafeSave s;
        ASSERT_EQ(s.save(path.c_str(), "new", 3, 0, c.newMode), 0) << s.reason();
        EXPECT_EQ(umask(c.mask), c.mask) << "the save changed the mask";
        EXPECT_EQ(modeOf(path), c.expected) << path;
        if (c.expected & 0400) {
            EXPECT_EQ(readFile(path), "new");
        }
    }
    EXPECT_EQ(entries(dir.path()).size(), size_t(n)) << "no temporary left behind";
}

// The content goes to a hidden file beside the target, which keeps what it held until the
// commit; a durable commit ends the same way.
TEST(SafeSave, TheTargetChangesOnlyAtTheCommit) {
    TestDir dir;
    const std::string path = dir / "doc.orv";
    for (int flags : {0, int(ZuiSafeSave::Durable)}) {
        writeFile(path, "previous");
        ZuiSafeSave s;
        ASSERT_EQ(s.begin(path.c_str(), flags), 0) << s.reason();
        const std::string temp = s.name();
        EXPECT_EQ(temp.substr(0, dir.path().size() + 4), dir.path() + "/.zu");
        EXPECT_EQ(temp.substr(temp.size() - 8), ".doc.orv");
        ASSERT_EQ(s.write("new text", 8), 0);
        EXPECT_EQ(readFile(path), "previous");
        ASSERT_EQ(s.commit(), 0) << s.reason();
        EXPECT_EQ(readFile(path), "new text");
        EXPECT_FALSE(std::filesystem::exists(temp));
    }
}

// Each failure reports the system's text and leaves the previous file and nothing else.
TEST(SafeSave, FailuresLeaveThePreviousFileAndNoTemporary) {
    TestDir dir;
    const std::string path = dir / "keep.dat";
    writeFile(path, "previous");
    ZuiSafeSave s;

    // The target is a directory: refused before anything is made.
    EXPECT_EQ(s.begin(dir.path().c_str()), -1);
    EXPECT_EQ(s.error(), EISDIR);
    EXPECT_STREQ(s.reason(), "Is a directory");
    // The temporary cannot be made.
    EXPECT_EQ(s.save((dir / "no/such/dir/x").c_str(), "x", 1), -1);
    EXPECT_STREQ(s.reason(), "No such file or directory");
    EXPECT_FALSE(s.active());

    // The rename fails: a directory took the target's place after the begin.
    const std::string taken = dir / "taken";
    ASSERT_EQ(s.begin(taken.c_str()), 0);
    ASSERT_EQ(s.write("x", 1), 0);
    ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);
    writeFile(taken + "/inside", "");
    EXPECT_EQ(s.commit(), -1);
    EXPECT_NE(std::string(s.reason()), "");
    EXPECT_FALSE(s.active());
    std::filesystem::remove_all(taken);

    // Dropped content.
    ASSERT_EQ(s.begin(path.c_str()), 0);
    ASSERT_EQ(s.write("half", 4), 0);
    s.discard();

    // A write that cannot be completed (the file-size limit stands in for a full disk, and
    // holds for root too), in a child process.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        ZuiSafeSave child;
        const std::string text(200, 'x');
        const int rc = child.save(path.c_str(), text.data(), text.size());
        _exit(rc == -1 && child.error() == EFBIG && !child.active() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(readFile(path), "previous");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"keep.dat"});
}

// With FreeReplacedLater the replaced files are let go of after the commits: nothing stays
// open once they are, whatever the number of saves; a commit that fails lets go of what it
// held at once.
TEST(SafeSave, FilesReplacedAreLetGoOf) {
    TestDir dir;
    const std::string path = dir / "frame.dat";
    writeFile(path, "first");
    auto openFiles = [] { return entries("/proc/self/fd").size(); };
    const size_t before = openFiles();
    ZuiSafeSave s;
    std::string text;
    for (int k = 0; k < 12; k++) {
        text = std::string(size_t(4096 * (k + 1)), char('a' + k));
        ASSERT_EQ(s.save(path.c_str(), text.data(), text.size(), ZuiSafeSave::FreeReplacedLater),
                  0);
        EXPECT_EQ(readFile(path), text);
    }
    size_t open = openFiles();
    for (int wait = 0; wait < 500 && open != before; wait++) {
        usleep(10000);
        open = openFiles();
    }
    EXPECT_EQ(open, before) << "replaced files still held";

    // The temporary vanished before the commit: the rename fails, the target stays.
    ASSERT_EQ(s.begin(path.c_str(), ZuiSafeSave::FreeReplacedLater), 0);
    ASSERT_EQ(s.write("lost", 4), 0);
    ASSERT_EQ(unlink(s.name()), 0);
    EXPECT_EQ(s.commit(), -1);
    EXPECT_EQ(s.error(), ENOENT);
    EXPECT_EQ(openFiles(), before);
    EXPECT_EQ(readFile(path), text);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"frame.dat"});

    // A fork right after saves of the parent waits until the files they replaced are let go
    // of: neither process holds them after it. The child saves more files than may wait, and
    // its replaced files are let go of by a thread of its own. (ThreadSanitizer starts no
    // thread in a child forked from a process with threads.)
#ifndef ZU_TSAN
    ASSERT_EQ(s.save(path.c_str(), "parent", 6, ZuiSafeSave::FreeReplacedLater), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(20); // a save that waits for a thread that never comes ends the child here
        bool ok = openFiles() == before;
        ZuiSafeSave child;
        for (int k = 0; k < 10; k++)
            ok = ok && child.save(path.c_str(), "child", 5, ZuiSafeSave::FreeReplacedLater) == 0;
        _exit(ok ? 0 : 1);
    }
    EXPECT_EQ(openFiles(), before);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile(path), "child");
#endif
}

// A link under the target's name: replaced itself, or with FollowLink the file it points at.
TEST(SafeSave, LinksAreReplacedOrFollowed) {
    TestDir dir;
    const std::string real = dir / "real.orv", link = dir / "link.orv";
    writeFile(real, "previous");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);

    ZuiSafeSave s;
    ASSERT_EQ(s.save(link.c_str(), "followed", 8, ZuiSafeSave::FollowLink), 0) << s.reason();
    EXPECT_EQ(s.target(), real);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(real), "followed");
    EXPECT_EQ(modeOf(real), 0640u);

    ASSERT_EQ(s.save(link.c_str(), "replaced", 8), 0) << s.reason();
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(link), "replaced");
    EXPECT_EQ(readFile(real), "followed");
}

// In place: the target itself is the name to write, and the commit only closes.
TEST(SafeSave, InPlaceWritesTheTargetItself) {
    TestDir dir;
    const std::string path = dir / "stream";
    ZuiSafeSave s;
    ASSERT_EQ(s.beginInPlace(path.c_str()), 0);
    EXPECT_TRUE(s.inPlace());
    EXPECT_EQ(s.name(), path);
    EXPECT_EQ(s.fd(), -1);
    writeFile(path, "written");
    EXPECT_EQ(s.commit(), 0);
    EXPECT_EQ(readFile(path), "written");
    EXPECT_EQ(entries(dir.path()).size(), 1u);
}

// Frames saved one after another into one directory (with a discarded one among them) have
// it listed for leftovers once, however many files it holds; a file that something else makes
// there has the next begin list it again, and a temporary of the target's naming that no
// writer holds goes with that begin.
TEST(SafeSave, ADirectoryIsListedAgainOnlyOnceSomethingElseChangedIt) {
    TestDir dir;
    for (int i = 0; i < 300; i++) writeFile(dir / ("other." + std::to_string(i)), "");
    const unsigned long before = ZuiSafeSave::directoryListings();
    for (int k = 0; k < 20; k++) {
        const std::string target = dir / ("out." + std::to_string(k) + ".tif");
        ZuiSafeSave s;
        if (k == 7) {
            ASSERT_EQ(s.begin(target.c_str()), 0);
            s.discard();
        }
        ASSERT_EQ(s.save(target.c_str(), "frame", 5), 0) << k << s.reason();
    }
    EXPECT_EQ(ZuiSafeSave::directoryListings() - before, 1u);

    // In another tick of the file system's clock than the last save's change, which a coarse
    // clock would not tell from it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string left = dir / ".zuQq99Zz.out.3.tif";
    writeFile(left, "left by a killed writer");
    ZuiSafeSave again;
    ASSERT_EQ(again.save((dir / "out.3.tif").c_str(), "again", 5), 0);
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_EQ(readFile(dir / "out.3.tif"), "again");
    EXPECT_EQ(ZuiSafeSave::directoryListings() - before, 2u);
    EXPECT_EQ(entries(dir.path()).size(), 320u);
}
