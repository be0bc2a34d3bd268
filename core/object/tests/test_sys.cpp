// Tests of the system services other than messages and loading: the install and user-files
// directories, files and directories, processes, names, case-blind comparison and the
// conversion tables. What a process computes once (the user-files directory) is tested in
// child processes that set up their environment first.
#include "ZuiSys.h"

#include "TestDir.h"
#include "capture.h"
#include "ZuiCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tests that take this fixture run their EXPECT_EXIT statements in a program started afresh. In
// the threadsafe style the test binary is executed again for each such statement, so the child
// begins with nothing computed. A plain fork would hand it any value this process had already
// worked out.
class SysDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Uses lstat, so a link counts as existing even when its target does not.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Follows links, unlike exists(): a link to a directory counts as a directory.
bool isDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates or empties the file. A failed ASSERT here only leaves this helper, and the calling test
// runs on with the failure recorded.
void writeFile(const std::string& path, const std::string& data) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ZuiSys::write(fd, data.data(), data.size()), data.size());
    close(fd);
}

// Sets or unsets an environment variable for the life of a scope.
class ScopedEnv {
public:
    // Keeps the name as a pointer, so it must outlive the object; the callers pass literals. The
    // old value is copied before setenv or unsetenv runs, because the text getenv returned may not
    // survive a change to the environment. A null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_had) {
            setenv(m_name, m_old.c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    // Tells a variable that was unset from one that was set to the empty string, so that the
    // destructor restores the right one of the two.
    bool m_had;
    std::string m_old;
};

// ---------------------------------------------------------------------------------------
// Paths

TEST(SysPaths, InstallDirOfAnExecutable) {
    // The directory is the text up to and including the last slash, less a final bin/ when a slash
    // stands before it. So /opt/x/bin/orvx.exe gives /opt/x/bin/ and then /opt/x/, while sbin/ and
    // a relative bin/ stay. In /opt/x/bin the word bin is itself the last name and falls away with
    // the first step.
    struct Case {
        const char* exe;
        const char* dir;
    } cases[] = {
        {"/opt/x/bin/orvx.exe", "/opt/x/"},
        {"/opt/x/orvx", "/opt/x/"},
        {"orvx", ""},
        {"", ""},
        {"/orvx", "/"},
        {"/bin/orvx", "/"},
        {"bin/orvx", "bin/"},
        {"/opt/x/sbin/orvx", "/opt/x/sbin/"},
        {"/opt/bin/x/orvx", "/opt/bin/x/"},
        {"/opt/x/bin/", "/opt/x/"},
        {"/opt/x/bin", "/opt/x/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        EXPECT_STREQ(ZuiSys::installDirOf(c.exe).text(), c.dir);
    }
    // A null path gives the null name, unlike the empty path above, which gives an empty text.
    EXPECT_TRUE(ZuiSys::installDirOf(nullptr).isNull());
}

TEST(SysPaths, InstallPathOfThisProgram) {
    char buf[4096];
    // readlink adds no terminator, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    std::string exe(buf, size_t(n));
    std::string dir = exe.substr(0, exe.rfind('/') + 1);
    // Removes only the four characters bin/ and leaves the slash before them: /opt/x/bin/ has 11
    // characters, the match starts at 6, the erase at 7, and /opt/x/ remains.
    if (dir.size() >= 5 && dir.compare(dir.size() - 5, 5, "/bin/") == 0) dir.erase(dir.size() - 4);

    // argv[0] plays no part, however misleading.
    char bogus[] = "/nowhere/bin/orvx";
    char* argv[] = {bogus, nullptr};
    ZuiSys::initialize(1, argv);
    EXPECT_EQ(ZuiSys::executableName(), exe);
    EXPECT_EQ(ZuiSys::installPath(), dir);
    EXPECT_EQ(getInstallPath(), ZuiSys::installPath());
}

TEST(SysPaths, ExecutableFromLinkOrLocationVariable) {
    TestDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    // The link's target need not exist: the name is taken from the link's own text.
    ASSERT_EQ(symlink("/opt/y/bin/orvx", (tmp / "self").c_str()), 0);
    {
        ScopedEnv env("ZU_ORVIK_LOCATION", "/opt/x");
        // A readable link wins over the variable. Only when the link is missing is the variable's
        // directory used, with /orvx.exe added.
        EXPECT_STREQ(ZuiSys::findExecutable((tmp / "self").c_str()).text(), "/opt/y/bin/orvx");
        EXPECT_STREQ(ZuiSys::findExecutable((tmp / "none").c_str()).text(), "/opt/x/orvx.exe");
    }
    ScopedEnv env("ZU_ORVIK_LOCATION", nullptr);
    EXPECT_STREQ(ZuiSys::findExecutable((tmp / "self").c_str()).text(), "/opt/y/bin/orvx");
}

TEST_F(SysDeathTest, NoExecutableAndNoLocationEndsTheProgram) {
    EXPECT_EXIT(
        {
            unsetenv("ZU_ORVIK_LOCATION");
            ZuiSys::findExecutable("/nonexistent/self");
        },
        ::testing::ExitedWithCode(1), "error: initialization failed: unable to locate binary\n");
    // An empty variable counts the same as an unset one. Both settings are made inside the
    // statement, so they change the child's environment and not this process's.
    EXPECT_EXIT(
        {
            setenv("ZU_ORVIK_LOCATION", "", 1);
            ZuiSys::findExecutable("/nonexistent/self");
        },
        ::testing::ExitedWithCode(1), "unable to locate binary");
}

// The user-files directory is computed once per process: each setting is tried in a child,
// which prints what it got.
void printUserFiles(const char* home) {
    // The environment must be set before the first call of userFilesPath(), since the answer is
    // then kept for the rest of the process.
    if (home) {
        setenv("HOME", home, 1);
    } else {
        unsetenv("HOME");
    }
    ZuiName path = ZuiSys::userFilesPath();
    // Asks twice more, once through the free function. Exit status 2 reports that the answers
    // differ, apart from any mismatch in the printed text.
    bool same = getUserFilesPath() == path && ZuiSys::userFilesPath() == path;
    fprintf(stderr, "[%s]", path.text());
    // Leaves without exit handlers or static destructors. The text is already out, as stderr is
    // not buffered.
    _exit(same ? 0 : 2);
}

// The anchors make the pattern cover all of the child's output, so a warning printed before the
// path would fail the test too.
TEST_F(SysDeathTest, UserFilesFromHome) {
    EXPECT_EXIT(printUserFiles("/home/someone"), ::testing::ExitedWithCode(0),
                "^\\[/home/someone/velar/\\]$");
}

TEST_F(SysDeathTest, UserFilesWithoutHome) {
    // The password database's home of this user, or when it has none the private directory,
    // with a warning naming it.
    std::string expected;
    // Makes the same choice that the child is expected to make. With a home of /home/u in the
    // password database the child prints [/home/u//velar/], with two slashes, where a HOME
    // variable gives one.
    if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        expected = "^\\[" + std::string(pw->pw_dir) + "//velar/\\]$";
    } else {
        std::string dir = "/tmp/orvik-" + std::to_string(getuid());
        expected = "^warning: couldn't find HOME env. variable. Using " + dir + " instead\n\\[" +
                   dir + "/velar/\\]$";
    }
    // Null unsets HOME and the empty string sets it to nothing; both must lead to the same answer.
    // The cast gives the list a single element type, which a bare nullptr beside a string would
    // not.
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(home ? "empty HOME" : "no HOME");
        EXPECT_EXIT(printUserFiles(home), ::testing::ExitedWithCode(0), expected);
    }
}

TEST(SysPaths, PrivateUserDirIsMadeClosed) {
    TestDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    std::string dir = tmp / ("orvik-" + std::to_string(getuid()));
    EXPECT_EQ(ZuiSys::privateUserDir(tmp.path().c_str()), ZuiName(dir.c_str()));
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // No permission bit may be set for the group or for others.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // Found again as it is.
    EXPECT_EQ(ZuiSys::privateUserDir(tmp.path().c_str()), ZuiName(dir.c_str()));
}

TEST(SysPaths, PrivateUserDirRefusesWhatOthersCouldControl) {
    struct Case {
        const char* what;
        // Puts the obstacle at path, the very name privateUserDir() will look for. The second path
        // is a spare one, used by the link case for its target.
        void (*make)(const std::string& path, const std::string& safe);
    } cases[] = {
        {"group-writable directory",
         [](const std::string& p, const std::string&) {
             // The mode given to mkdir is narrowed by the umask: 0770 under a umask of 022 becomes
             // 0750, which is not group-writable. The chmod sets the wanted bits whatever the
             // umask is.
             mkdir(p.c_str(), 0700);
             chmod(p.c_str(), 0770);
         }},
        {"world-writable directory",
         [](const std::string& p, const std::string&) {
             mkdir(p.c_str(), 0700);
             chmod(p.c_str(), 0707);
         }},
        {"link to a closed directory",
         [](const std::string& p, const std::string& safe) {
             // The target has mode 0700, which would be accepted in itself, so the refusal can
             // only come from the link.
             mkdir(safe.c_str(), 0700);
             symlink(safe.c_str(), p.c_str());
         }},
        {"plain file", [](const std::string& p, const std::string&) { writeFile(p, "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir tmp;
        ASSERT_FALSE(tmp.path().empty());
        std::string dir = tmp / ("orvik-" + std::to_string(getuid()));
        c.make(dir, tmp / "safe");
        MessageCapture messages;
        // The count runs on through the whole process, so the test compares it with its value just
        // before the call.
        int errors = ZuiSys::errorCount();
        EXPECT_TRUE(ZuiSys::privateUserDir(tmp.path().c_str()).isNull());
        EXPECT_EQ(messages.text(), "error: unsafe user files directory " + dir + "\n");
        EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
    }
}

// ---------------------------------------------------------------------------------------
// Directories

TEST(SysFiles, MkpathMakesTheDirectoriesAPathNeeds) {
    TestDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    // With 0 the last part of the path is taken for a file name and only the directories above it
    // are made. With 1, below, the last part becomes a directory as well, whatever it looks like.
    EXPECT_EQ(ZuiSys::mkpath((tmp / "a/b/c.txt").c_str(), 0), 0);
    EXPECT_TRUE(isDir(tmp / "a"));
    EXPECT_TRUE(isDir(tmp / "a/b"));
    EXPECT_FALSE(exists(tmp / "a/b/c.txt"));

    EXPECT_EQ(ZuiSys::mkpath((tmp / "a/b/c.txt").c_str(), 1), 0);
    EXPECT_TRUE(isDir(tmp / "a/b/c.txt"));

    EXPECT_EQ(ZuiSys::mkpath((tmp / "d/e/").c_str(), 1), 0);
    EXPECT_TRUE(isDir(tmp / "d/e"));

    // Existing paths, null and drive forms answer 0 and make nothing.
    EXPECT_EQ(ZuiSys::mkpath(tmp.path().c_str(), 1), 0);
    EXPECT_EQ(ZuiSys::mkpath(nullptr, 1), 0);
    for (const char* drive : {"X:", "X:/", "X:\\"}) {
        EXPECT_EQ(ZuiSys::mkpath(drive, 1), 0) << drive;
        // These names are relative, so a directory made by mistake would appear in the current
        // directory under the name X:.
        EXPECT_FALSE(exists(drive)) << drive;
    }

    // A file in the way fails, at the level where it stands.
    writeFile(tmp / "f", "");
    // Here f/g would have to be made inside the plain file f. The next call meets the same
    // obstacle with the last part counted as a directory.
    EXPECT_EQ(ZuiSys::mkpath((tmp / "f/g/h").c_str(), 0), -1);
    EXPECT_EQ(ZuiSys::mkpath((tmp / "f/g").c_str(), 1), -1);
}

TEST(SysFiles, ChangeAndReadTheCurrentDirectory) {
    TestDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    // getCwd() is given no size, so the caller has to bring a buffer with ample room.
    std::vector<char> before(16384), now(16384);
    ASSERT_EQ(ZuiSys::getCwd(before.data()), before.data());

    EXPECT_EQ(ZuiSys::setCwd(tmp.path().c_str()), 0);
    ASSERT_EQ(ZuiSys::getCwd(now.data()), now.data());
    // The current directory is reported with links resolved, and the temporary directory may be
    // reached through one, so the canonical form is compared.
    EXPECT_EQ(std::filesystem::path(now.data()), std::filesystem::canonical(tmp.path()));

    // A failed change must leave the current directory where it was, which the next lines check.
    EXPECT_EQ(ZuiSys::setCwd((tmp / "missing").c_str()), -1);
    ASSERT_EQ(ZuiSys::getCwd(now.data()), now.data());
    EXPECT_EQ(std::filesystem::path(now.data()), std::filesystem::canonical(tmp.path()));

    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    EXPECT_EQ(ZuiSys::setCwd(before.data()), 0);
}

// ---------------------------------------------------------------------------------------
// Reading and writing

TEST(SysFiles, ReadAndWriteTransferEverythingThroughAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Far more than a pipe holds, so both sides see partial transfers.
    std::string data(300000, 0);
    // The added i / 251 keeps the pattern from repeating every 256 bytes: byte 0 is 0 and byte 256
    // is 1 (1793 modulo 256). A lost or shifted block therefore shows in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 251);

    // Ten bytes more than will arrive, so the second read cannot be satisfied in full and has to
    // stop at end of file.
    std::string got(data.size() + 10, 0);
    size_t nRead = 0;
    // Reading needs a thread of its own: once the pipe is full the write below waits until someone
    // empties it.
    std::thread reader([&] {
        nRead = ZuiSys::read(fds[0], &got[0], 1000);
        nRead += ZuiSys::read(fds[0], &got[1000], got.size() - 1000);
    });
    size_t nWritten = ZuiSys::write(fds[1], data.data(), data.size());
    // Must come before the join. The reader still wants ten more bytes and sees end of file only
    // when the writing end is closed.
    close(fds[1]);
    reader.join();
    close(fds[0]);

    EXPECT_EQ(nWritten, data.size());
    // The read stops at end of file with what there was.
    ASSERT_EQ(nRead, data.size());
    EXPECT_EQ(got.substr(0, nRead), data);
    // A request for no bytes answers 0 and may come with a null buffer.
    EXPECT_EQ(ZuiSys::read(0, nullptr, 0), 0u);
    EXPECT_EQ(ZuiSys::write(1, nullptr, 0), 0u);
    // A bad descriptor transfers nothing.
    char c;
    EXPECT_EQ(ZuiSys::read(-1, &c, 1), 0u);
    EXPECT_EQ(ZuiSys::write(-1, &c, 1), 0u);
}

TEST(SysFiles, LoadFilesAndDescriptors) {
    TestDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    // The length is given because the text holds a null byte, at which a plain C string would end:
    // 5 + 1 + 5 + 1 = 12.
    const std::string content("hello\0world\n", 12);
    writeFile(tmp / "file", content);
    writeFile(tmp / "empty", "");

    struct Case {
        std::string path;
        const char* data; // null: the load fails
        size_t size;
    } cases[] = {
        {tmp / "file", content.data(), content.size()},
        {tmp / "empty", "", 0},
        {tmp / "missing", nullptr, 0},
        {tmp.path(), nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        size_t temp = ZuiCache::tempInUse();
        // Starts at a value that no case expects, so a failed load is seen to set the size to 0
        // and not just to leave it alone.
        size_t size = 99;
        char* buf = ZuiSys::load(c.path.c_str(), &size);
        EXPECT_EQ(size, c.size);
        if (!c.data) {
            EXPECT_EQ(buf, nullptr);
            // A failed load must not keep a buffer from the pool.
            EXPECT_EQ(ZuiCache::tempInUse(), temp);
            continue;
        }
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(std::string(buf, size), std::string(c.data, c.size));
        // A null byte follows the data and is not counted in the size, so text can be used as a C
        // string.
        EXPECT_EQ(buf[size], 0);
        // The buffer belongs to the temporary pool and goes back to it.
        EXPECT_GT(ZuiCache::tempInUse(), temp);
        ZuiCache::t_free(buf);
        EXPECT_EQ(ZuiCache::tempInUse(), temp);
    }
    EXPECT_EQ(ZuiSys::load(static_cast<const char*>(nullptr), nullptr), nullptr);
}

TEST(SysFiles, LoadFromAPipeUntilEndOfFile) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string data;
    // Gives exactly 5000 bytes: 20 for the numbers below 10, 270 up to 99, 3600 up to 999, then
    // 222 numbers at 5 bytes each. That is no multiple of 1024, so the last block is a partial
    // one.
    for (int i = 0; data.size() < 5000; ++i) data += std::to_string(i) + ",";
    // The writer trickles the data in pieces that straddle the 1024-byte reads.
    std::thread writer([&] {
        for (size_t at = 0; at < data.size(); at += 700) {
            // Seven pieces of 700 bytes make 4900, and the eighth holds the remaining 100.
            size_t n = std::min<size_t>(700, data.size() - at);
            ZuiSys::write(fds[1], data.data() + at, n);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(fds[1]);
    });
    size_t size = 0;
    // Runs while the writer is still sending and returns only after the writer has closed its end,
    // so the join comes afterwards.
    char* buf = ZuiSys::load(fds[0], &size);
    writer.join();
    close(fds[0]);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, data.size());
    EXPECT_EQ(std::string(buf, size), data);
    EXPECT_EQ(buf[size], 0);
    ZuiCache::t_free(buf);
}

TEST(SysFiles, LoadAGeneratedFileThatReportsNoSize) {
    size_t size = 0;
    // Files under /proc report a size of 0 although they have content, so the load has to read on
    // to end of file and cannot go by the reported size.
    char* buf = ZuiSys::load("/proc/self/status", &size);
    ASSERT_NE(buf, nullptr);
    EXPECT_GT(size, 0u);
    // Equal only if the text has no null byte inside and is terminated right at its end.
    EXPECT_EQ(strlen(buf), size);
    EXPECT_NE(strstr(buf, "Pid:"), nullptr);
    ZuiCache::t_free(buf);
}

TEST(SysFiles, LoadOfABadDescriptorFails) {
    size_t size = 5;
    EXPECT_EQ(ZuiSys::load(-1, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(SysFiles, FileDateOfFilesOnly) {
    TestDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    writeFile(tmp / "file", "x");
    // The first entry is the access time and the second the modification time. They differ so that
    // the test shows which one fileDate() answers.
    struct timeval times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(utimes((tmp / "file").c_str(), times), 0);
    EXPECT_EQ(ZuiSys::fileDate((tmp / "file").c_str()), 1234567890);
    EXPECT_EQ(ZuiSys::fileDate(tmp.path().c_str()), 0);
    EXPECT_EQ(ZuiSys::fileDate((tmp / "missing").c_str()), 0);
    EXPECT_EQ(ZuiSys::fileDate(nullptr), 0);
}

TEST(SysFiles, TmpfileIsPrivateAndUnlinked) {
    TestDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    TestDir other;
    ASSERT_FALSE(other.path().empty());
    struct Case {
        const char* dir;
        const char* tmpdir; // TMPDIR while the file is made
    } cases[] = {
        {tmp.path().c_str(), other.path().c_str()},
        {nullptr, tmp.path().c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir ? "given directory" : "TMPDIR");
        ScopedEnv env("TMPDIR", c.tmpdir);
        int fd = ZuiSys::tmpfile(c.dir, "zu");
        ASSERT_GE(fd, 0);
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // No directory entry is left, so the file lives only as long as its descriptor is open.
        EXPECT_EQ(st.st_nlink, 0u);
        // Made in the right directory with the prefix, and already gone from it.
        std::string made = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
        // A search with rfind limited to position 0 tests for a prefix. For an open file that has
        // been unlinked, the system's link gives the old path followed by (deleted).
        EXPECT_EQ(made.rfind(tmp.path() + "/zu", 0), 0u) << made;
        EXPECT_NE(made.find(" (deleted)"), std::string::npos) << made;
        EXPECT_EQ(ZuiSys::write(fd, "abc", 3), 3u);
        // The write left the position at 3, so without going back the read would find nothing.
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        char buf[4] = {};
        EXPECT_EQ(ZuiSys::read(fd, buf, 3), 3u);
        EXPECT_STREQ(buf, "abc");
        close(fd);
        // Nothing is left behind in either directory.
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
        EXPECT_TRUE(std::filesystem::is_empty(other.path()));
    }
    EXPECT_EQ(ZuiSys::tmpfile((tmp / "missing").c_str(), "zu"), -1);
}

// ---------------------------------------------------------------------------------------
// Processes

TEST(SysProcesses, SpawnAndWait) {
    struct Case {
        const char* program;
        // What follows the program's name. The name itself is not listed; spawnExecutable()
        // supplies it.
        std::vector<const char*> args;
        int status;
    } cases[] = {
        {"/bin/sh", {"-c", "exit 3"}, 3},
        {"sh", {"-c", "exit 0"}, 0}, // found along PATH
        // Arguments reach the program as they are, with no shell reading them on the way.
        {"/bin/sh", {"-c", "test \"$1\" = \"a b'c;\" && test $# = 1", "sh", "a b'c;"}, 0},
        {"/bin/sh", {"-c", "kill -9 $$"}, -1}, // killed: no exit status
        {"/nonexistent/program", {}, -1},
        {"zu-no-such-program", {}, -1},
        {"", {}, -1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.program);
        // The argument list must end with a null pointer. It is added here, to the case's own
        // vector, which is why the loop takes the cases by non-const reference.
        c.args.push_back(nullptr);
        EXPECT_EQ(ZuiSys::spawnExecutable(c.program, c.args.data(), true), c.status);
    }
    // A null list means no arguments at all.
    EXPECT_EQ(ZuiSys::spawnExecutable("true", nullptr, true), 0);
}

TEST(SysProcesses, SpawnInTheBackgroundLeavesNoChild) {
    TestDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    std::string done = tmp / "done";
    // The short sleep keeps the file from existing yet when the spawn returns, so the check below
    // can tell a background start from a waited one.
    std::string script = "sleep 0.1; echo ok > '" + done + "'";
    const char* args[] = {"-c", script.c_str(), nullptr};

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZuiSys::spawnExecutable("/bin/sh", args, false), 0);
    // It returned without waiting for the program, and left no child of ours to reap.
    EXPECT_FALSE(exists(done));
    int status;
    // With a child still running this would answer 0, and with a finished one its number. Only -1
    // with ECHILD says that the process has no child of either kind.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // Looks every hundredth of a second and gives up ten seconds after the start.
    while (!exists(done) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        ZuiSys::sleep(0.01);
    EXPECT_TRUE(exists(done));

    const char* none[] = {nullptr};
    // A program that cannot be started is reported even when nobody waits for it, and again no
    // child remains.
    EXPECT_EQ(ZuiSys::spawnExecutable("/nonexistent/program", none, false), -1);
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
}

TEST(SysProcesses, CheckProcessExists) {
    EXPECT_EQ(ZuiSys::checkpid(unsigned(getpid())), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child ends at once, without running the rest of the tests or any exit handlers.
    if (child == 0) _exit(0);
    int status;
    // A finished process keeps its number until its parent has waited for it, so the check for
    // absence has to come after this.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ZuiSys::checkpid(unsigned(child)), -1);
    // Values that kill() would take for process groups or every process.
    EXPECT_EQ(ZuiSys::checkpid(0), -1);
    // As a signed process number this is -1, and the value below is the most negative one.
    EXPECT_EQ(ZuiSys::checkpid(0xFFFFFFFFu), -1);
    EXPECT_EQ(ZuiSys::checkpid(0x80000000u), -1);
}

TEST(SysProcesses, SleepForTheTimeGiven) {
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    ZuiSys::sleep(0.05);
    double slept = std::chrono::duration<double>(clock::now() - t0).count();
    EXPECT_GE(slept, 0.05);
    // A generous upper bound, since a busy machine may wake the thread late.
    EXPECT_LT(slept, 5.0);

    t0 = clock::now();
    // Zero and negative times return without waiting.
    ZuiSys::sleep(0);
    ZuiSys::sleep(-1);
    EXPECT_LT(std::chrono::duration<double>(clock::now() - t0).count(), 0.5);
}

// ---------------------------------------------------------------------------------------
// Names

TEST(SysNames, HostNameCapitalised) {
    // One byte is held back from gethostname and stays zero, so the name is terminated even if it
    // is cut short.
    char raw[512] = {};
    ASSERT_EQ(gethostname(raw, sizeof raw - 1), 0);
    const char* host = ZuiSys::getHostName();
    // Compares the pointers: repeated calls answer the same buffer.
    EXPECT_EQ(ZuiSys::getHostName(), host);
    ASSERT_EQ(strlen(host), strlen(raw));
    EXPECT_EQ(ZuiSys::strcasecmp(host, raw), 0);
    for (size_t i = 0; host[i]; ++i) {
        SCOPED_TRACE(i);
        if (i == 0) {
            // States what must not be there, so names starting with a digit pass too. A host
            // called myHOST-2 is expected as Myhost-2.
            EXPECT_FALSE(host[i] >= 'a' && host[i] <= 'z');
        } else {
            EXPECT_FALSE(host[i] >= 'A' && host[i] <= 'Z');
        }
    }
}

TEST(SysNames, UserAndMachineNames) {
    struct passwd* pw = getpwuid(geteuid());
    // A missing entry, or one with an empty name, gives unknown. The entry is looked up by the
    // effective user, where the user-files tests use the real one.
    const char* user = pw && pw->pw_name && *pw->pw_name ? pw->pw_name : "unknown";
    EXPECT_EQ(ZuiSys::userName(), ZuiName(user));
    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    EXPECT_EQ(ZuiSys::machineName(), ZuiName(u.nodename[0] ? u.nodename : "unknown"));
}

TEST(SysNames, CaseBlindComparison) {
    // The result is the difference of the first two upper-cased characters that differ, the end of
    // a string counting as 0. For ab and ABC the third position gives 0 - 'C' = -67, but over 2
    // characters the strings are equal. Comparing 0 characters always gives 0.
    struct Case {
        const char* a;
        const char* b;
        int full; // strcasecmp
        unsigned n;
        int partial; // strncasecmp over n characters
    } cases[] = {
        {"abc", "ABC", 0, 3, 0},
        {"abc", "abd", 'C' - 'D', 2, 0},
        {"a", "c", 'A' - 'C', 1, 'A' - 'C'},
        {"", "", 0, 5, 0},
        {"a", "", 'A', 1, 'A'},
        {"ab", "ABC", -'C', 2, 0},
        {"ab", "ABC", -'C', 3, -'C'},
        // Upper-case forms are compared: '[' comes after every letter, and '_' too.
        {"[", "a", '[' - 'A', 1, '[' - 'A'},
        {"_x", "Ax", '_' - 'A', 2, '_' - 'A'},
        // Only ASCII letters fold.
        {"\xe9", "\xc9", 0xe9 - 0xc9, 1, 0xe9 - 0xc9},
        {"abcX", "ABCy", 'X' - 'Y', 3, 0},
        {"abcX", "ABCy", 'X' - 'Y', 4, 'X' - 'Y'},
        {"x", "y", 'X' - 'Y', 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(ZuiSys::strcasecmp(c.a, c.b), c.full);
        // Swapping the strings must negate the result exactly, not just change its sign.
        EXPECT_EQ(ZuiSys::strcasecmp(c.b, c.a), -c.full);
        EXPECT_EQ(ZuiSys::strncasecmp(c.a, c.b, c.n), c.partial);
    }
}

// ---------------------------------------------------------------------------------------
// Conversion tables

TEST(SysTables, ByteAndShortToFloat) {
    const float* b = ZuiSys::getB2F();
    const float* s = ZuiSys::getS2F();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(s, nullptr);
    // Later calls answer the same table, so callers may keep the pointer.
    EXPECT_EQ(ZuiSys::getB2F(), b);
    EXPECT_EQ(ZuiSys::getS2F(), s);
    EXPECT_EQ(b[0], 0.0f);
    // The divisor is the largest value, 255 and not 256, so the top entry is exactly 1 and 128
    // becomes about 0.502. The middle entries are compared with a tolerance for rounding, the ends
    // exactly.
    EXPECT_FLOAT_EQ(b[128], 128.0f / 255.0f);
    EXPECT_EQ(b[255], 1.0f);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_FLOAT_EQ(s[32768], 32768.0f / 65535.0f);
    EXPECT_EQ(s[65535], 1.0f);
    // Strictly rising tables map no two inputs to the same float. ASSERT stops at the first bad
    // entry, which keeps a broken table from reporting thousands of failures.
    for (int i = 1; i < 256; ++i) ASSERT_LT(b[i - 1], b[i]) << i;
    for (int i = 1; i < 65536; ++i) ASSERT_LT(s[i - 1], s[i]) << i;
}

} // namespace
