// Tests of the system layer's processes, threads, descriptors, temporary files, install
// location and module loading.
#include "FLsystem.h"
#include "XLsymb.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs a command with `input` on its standard input; what it writes on its standard output.
std::string run(const char* command, const std::string& input = "") {
    // The child's ends are in[0] and out[1]; this side keeps in[1] to feed the command and out[0]
    // to collect what it prints.
    int in[2], out[2];
    if (FLsystem::pipe(in, 0, 0) != 0 || FLsystem::pipe(out, 0, 0) != 0) return "<no pipe>";
    long pid = FLsystem::spawnio(command, in[0], out[1]);
    // The parent must drop its copies of the child's ends. While it held out[1], the read loop
    // below would never see the end of the output.
    close(in[0]);
    close(out[1]);
    // Input goes in from a second thread because a command may fill its output pipe before it has
    // taken all its input. One thread doing both in turn could then block on the write while the
    // command blocks on its own.
    std::thread feeder([&] {
        FLsystem::writens(in[1], input.data(), int(input.size()));
        // Closing the write end is what tells commands such as sort and cat that their input is
        // over; without it they would wait for more and the read loop would not finish.
        close(in[1]);
    });
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    close(out[0]);
    // The join comes before either return: the feeder uses `in` and `input` by reference, and
    // destroying a thread that is still joinable ends the program.
    feeder.join();
    if (pid < 0) return "<not started>";
    int status = -1;
    // The child is collected but its status is dropped, so callers judge a command by its output
    // alone.
    FLsystem::waitpid(pid, &status);
    return got;
}

TEST(FLsystemSpawn, SplitsWordsAndPipelines) {
    struct Case {
        const char* command;
        const char* input;
        const char* output;
    } cases[] = {
        {"sort -r", "a\nc\nb\n", "c\nb\na\n"},
        {"printf [%s] say 'a b' \"c d\" e\\ f", "", "[say][a b][c d][e f]"},
        {"printf [%s] 'say \"a\"' \"it's\" back\\\\slash", "", "[say \"a\"][it's][back\\slash]"},
        {"printf [%s] one\\\ntwo", "", "[onetwo]"}, // backslash-newline joins the lines
        {"printf [%s]   spaced\t\tout  ", "", "[spaced][out]"},
        {"printf abc|tr a-c x-z", "", "xyz"},
        {"cat | sort -r | tr a-z A-Z", "x\nz\ny\n", "Z\nY\nX\n"},
        {"printf 'a|b'", "", "a|b"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.command, c.input), c.output) << c.command;
}

TEST(FLsystemSpawn, GzipIntoTar) {
    TempDir dir;
    dir.write("member.txt", "inside");
    std::string tgz = dir / "a.tgz";
    // With -C the member is stored under its bare name, which is why the listing below is
    // "member.txt" without the directory.
    ASSERT_EQ(FLsystem::system(("tar czf " + tgz + " -C " + dir.path() + " member.txt").c_str()),
              0);
    // Here the pipeline's input is a plain file instead of a pipe. The descriptor is marked
    // close-on-exec, yet the first stage must still receive it as its standard input.
    int fd = open(tgz.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int out[2];
    ASSERT_EQ(FLsystem::pipe(out, 0, 0), 0);
    long pid = FLsystem::spawnio("gzip -dc | tar tf -", fd, out[1]);
    close(fd);
    // readns goes on until it has the whole count or the data ends, and the listing is far shorter
    // than 256 bytes, so the end must be able to arrive: no write end may stay open here.
    close(out[1]);
    ASSERT_GT(pid, 0);
    char buf[256];
    ssize_t n = FLsystem::readns(out[0], buf, sizeof buf);
    close(out[0]);
    // A failed read gives -1, which as a size_t would be an enormous length; it is turned into an
    // empty string so that the comparison fails cleanly.
    EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), "member.txt\n");
    int status = -1;
    EXPECT_EQ(FLsystem::waitpid(pid, &status), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FLsystemSpawn, ShellCharactersRunTheShell) {
    TempDir dir;
    std::string f = dir / "f";
    EXPECT_EQ(FLsystem::system(("echo x > " + f).c_str()), 0);
    EXPECT_EQ(TempDir::read(f), "x\n");
    // The arithmetic and the semicolon mean something only to a shell. Mere word splitting would
    // hand them to echo as text and print no 5.
    EXPECT_EQ(run("echo $((2+3)); echo done"), "5\ndone\n");
}

TEST(FLsystemSpawn, StatusAndFailures) {
    // The result is a raw wait status, not the exit code, so it has to be taken apart with the
    // WIFEXITED and WEXITSTATUS macros.
    int status = FLsystem::system("sh -c 'exit 3'");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);

    // Nothing to start.
    EXPECT_EQ(FLsystem::spawn(""), -1);
    // Blanks alone yield no words, so this counts as an empty command.
    EXPECT_EQ(FLsystem::spawn("  \t "), -1);
    EXPECT_EQ(FLsystem::system(""), -1);

    // A program that is not there.
    EXPECT_EQ(FLsystem::spawn("/no/such/program -x"), -1);
    // The failed start is reported by the call itself, with the reason in errorcode(), and not
    // through the exit status of a child.
    EXPECT_EQ(FLsystem::errorcode(), ENOENT);
    // ... in a later stage: the earlier ones are ended, not left behind.
    EXPECT_EQ(FLsystem::spawn("cat | /no/such/program"), -1);

    // A word longer than 4095 characters refuses the command rather than cutting the word.
    TempDir dir;
    // The file name alone has 4100 characters, so the word is over the limit however short the
    // temporary directory's path is.
    std::string longName = dir / std::string(4100, 'n');
    EXPECT_EQ(FLsystem::spawn(("touch " + longName).c_str()), -1);
    EXPECT_EQ(FLsystem::errorcode(), E2BIG);
    std::string cut = longName.substr(0, 4095);
    EXPECT_FALSE(TempDir::exists(cut));
}

// An argument vector reaches the program word for word, shell characters and blanks
// included, with the given descriptors as standard input and output; a program that is not
// there is an error recorded.
TEST(FLsystemSpawn, ArgumentVectorsRunWithoutAShell) {
    TempDir dir;
    const std::string touched = dir / "x";
    int in[2], out[2];
    ASSERT_EQ(FLsystem::pipe(in, 0, 0), 0);
    ASSERT_EQ(FLsystem::pipe(out, 0, 0), 0);
    // The "sh" after the script becomes $0, and the last three strings are "$@". The script prints
    // each with a bar after it, so the empty one shows as two bars in a row, and then cat copies
    // standard input behind them.
    long pid = FLsystem::spawnargv({"sh", "-c", "printf '%s|' \"$@\"; cat", "sh", "a;touch " + touched, "$(id) b", ""},
                                   in[0], out[1]);
    close(in[0]);
    close(out[1]);
    ASSERT_GT(pid, 0);
    // Five bytes fit in the pipe's buffer, so no feeder thread is needed here as it is in run().
    EXPECT_EQ(FLsystem::writens(in[1], "input", 5), 5);
    close(in[1]);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    close(out[0]);
    int status = -1;
    FLsystem::waitpid(pid, &status);
    EXPECT_EQ(got, "a;touch " + touched + "|$(id) b||input");
    // This file would exist only if "a;touch ..." had been parsed as shell text instead of passed
    // on as one argument.
    EXPECT_FALSE(TempDir::exists(touched));

    EXPECT_EQ(FLsystem::spawnargv({"/no/such/program", "x"}, -1, -1), -1);
    EXPECT_EQ(FLsystem::errorcode(), ENOENT);
    // An empty vector has no program name to start.
    EXPECT_EQ(FLsystem::spawnargv({}, -1, -1), -1);
}

TEST(FLsystemSpawn, PopenBothWays) {
    long pid = 0;
    FILE* f = FLsystem::popen("printf hello", "r", &pid);
    ASSERT_NE(f, nullptr);
    EXPECT_GT(pid, 0);
    // The zeroed buffer is longer than the five bytes read, so the text is already terminated for
    // EXPECT_STREQ.
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u);
    EXPECT_STREQ(buf, "hello");
    // Closing the stream and collecting the process are separate steps: fclose ends the first, and
    // waitpid with the returned pid does the second.
    std::fclose(f);
    int status = -1;
    EXPECT_EQ(FLsystem::waitpid(pid, &status), pid);

    TempDir dir;
    std::string out = dir / "out";
    f = FLsystem::popen(("tr a-z A-Z > " + out).c_str(), "w", &pid);
    ASSERT_NE(f, nullptr);
    std::fputs("shout", f);
    // fclose flushes "shout" and closes the pipe, which lets tr finish. It must come before
    // waitpid, or both sides would wait for each other; the file is read only once tr has ended.
    std::fclose(f);
    FLsystem::waitpid(pid, &status);
    EXPECT_EQ(TempDir::read(out), "SHOUT");

    EXPECT_EQ(FLsystem::popen("/no/such/program", "r", &pid), nullptr);
    // A failed start overwrites the pid left from the call before, so a caller cannot wait for the
    // wrong process.
    EXPECT_EQ(pid, -1);
}

void setFlag(void* p) {
    static_cast<std::atomic<int>*>(p)->store(1);
}

TEST(FLsystemThreads, WaitpidJoinsThreads) {
    std::atomic<int> ran{0};
    long h = FLsystem::sproc(setFlag, &ran, 0);
    // Thread handles lie below -1, which keeps them apart from process ids, which are positive,
    // and from the no-handle value -1. One waitpid can therefore take either kind.
    ASSERT_LT(h, -1);
    int status = -1;
    // For a thread a successful wait returns 0, whereas for a process it returns the pid.
    EXPECT_EQ(FLsystem::waitpid(h, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ran.load(), 1);
    // Joined once only; the no-handle value is never waited for (it would be any child).
    EXPECT_EQ(FLsystem::waitpid(h, &status), -1);
    EXPECT_EQ(FLsystem::waitpid(-1, &status), -1);
    EXPECT_EQ(FLsystem::errorcode(), ECHILD);

    // Many threads, so that the table is compacted on the way.
    std::atomic<int> flags[30];
    long handles[30];
    for (int i = 0; i < 30; i++) {
        // The flag is cleared before its thread starts; the other way round, the clearing could
        // wipe out the 1 the thread had stored.
        flags[i] = 0;
        handles[i] = FLsystem::sproc(setFlag, &flags[i]);
    }
    // Joining in the reverse of the starting order checks that a handle still finds its own thread
    // after entries for others have gone.
    for (int i = 29; i >= 0; i--) EXPECT_EQ(FLsystem::waitpid(handles[i], &status), 0);
    for (auto& f : flags) EXPECT_EQ(f.load(), 1);
}

TEST(FLsystemThreads, WaitedListWaitsForEverything) {
    std::atomic<int> a{0}, b{0};
    // The waited list takes thread handles and process ids alike; two threads and one process go
    // on it here.
    FLsystem::register_wproc(FLsystem::sproc(setFlag, &a));
    FLsystem::register_wproc(FLsystem::sproc(setFlag, &b));
    long pid = FLsystem::spawn("true");
    ASSERT_GT(pid, 0);
    FLsystem::register_wproc(pid);
    FLsystem::wait_wproc();
    // The sum is 2 only if both threads had run by the time wait_wproc returned.
    EXPECT_EQ(a.load() + b.load(), 2);
    int status;
    EXPECT_EQ(FLsystem::waitpid(pid, &status), -1); // already reaped
}

TEST(FLsystemFiles, TemporaryFilesAndDescriptors) {
    TempDir dir;
    const char* saved = std::getenv("FLTMPDIR");
    // The text is copied because setenv may invalidate the pointer from getenv. From here on
    // `saved` only tells whether the variable was set at all.
    std::string savedText = saved ? saved : "";
    setenv("FLTMPDIR", dir.path().c_str(), 1);

    char name[FLsystem::TMPNAME_MAX];
    ASSERT_EQ(FLsystem::tmpname(name, "abc"), name);
    // rfind with position 0 tests for a prefix: the name must begin with the directory and "abc",
    // whatever follows.
    EXPECT_EQ(std::string(name).rfind(dir / "abc", 0), 0u) << name;
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0); // reserved: made exclusively, private to the user
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    char other[FLsystem::TMPNAME_MAX];
    ASSERT_NE(FLsystem::tmpname(other, "abc"), nullptr);
    EXPECT_STRNE(name, other);
    EXPECT_EQ(FLsystem::tmpname(nullptr, "abc"), nullptr);
    // Both reserved names have to go before the check below that the directory is empty.
    unlink(name);
    unlink(other);

    int fd = FLsystem::tmpfile("fltmp");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + dir.path() + "')\"").c_str()), 0)
        << "the name of a temporary file is removed at once";
    EXPECT_EQ(FLsystem::writens(fd, "0123456789", 10), 10);
    // Reading and writing share one file offset, which stands at 10 after the write, so it is
    // moved back to the start.
    lseek(fd, 0, SEEK_SET);
    char buf[32];
    EXPECT_EQ(FLsystem::readns(fd, buf, 32), 10); // the data ended first
    EXPECT_EQ(FLsystem::readns(fd, buf, 0), 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    // The second argument says whether programs started later may keep the descriptor: 1 clears
    // close-on-exec. The last argument of dup and dup2 follows the same rule, with 0 setting it.
    EXPECT_EQ(FLsystem::inherit(fd, 1), 0);
    EXPECT_FALSE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    int d = FLsystem::dup(fd, 0);
    EXPECT_TRUE(fcntl(d, F_GETFD) & FD_CLOEXEC);
    // Unlike the POSIX call, success is 0 and not the new descriptor.
    EXPECT_EQ(FLsystem::dup2(fd, d, 1), 0);
    EXPECT_FALSE(fcntl(d, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(FLsystem::dup2(-5, d, 0), -1);
    close(d);
    close(fd);

    // A directory that cannot take files.
    setenv("FLTMPDIR", (dir / "missing").c_str(), 1);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The fallback writes to the current directory, so the test moves into its own temporary one
    // first and returns to the old one afterwards.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    fd = FLsystem::tmpfile("x"); // falls back to a name in the current directory
    EXPECT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(chdir(cwd), 0);

    if (saved)
        setenv("FLTMPDIR", savedText.c_str(), 1);
    else
        unsetenv("FLTMPDIR");
}

TEST(FLsystemModules, InstallLocation) {
    // Slashes and backslashes at the end are reduced to a single slash, and one is added where
    // there was none, so that a relative path can be appended directly.
    struct Case {
        const char* in;
        const char* kept;
    } cases[] = {
        {"/opt/x//", "/opt/x/"}, {"/opt/y\\\\", "/opt/y/"}, {"/opt/z", "/opt/z/"}, {"///", "/"}};
    for (const Case& c : cases) {
        ASSERT_NE(FLsystem::set_install_location(c.in), nullptr) << c.in;
        EXPECT_STREQ(FLsystem::get_install_location(), c.kept) << c.in;
    }
    EXPECT_EQ(FLsystem::set_install_location("relative/dir"), nullptr);
    // The refused relative path leaves the earlier setting alone, which is "/" from the last case
    // above.
    EXPECT_STREQ(FLsystem::get_install_location(), "/");
    // Null brings back the built-in default.
    FLsystem::set_install_location(nullptr);
    EXPECT_STREQ(FLsystem::get_install_location(), "/usr/velar/orvik/");
}

// Gives each loader test an empty install location and an empty home directory, so that neither
// search place holds modules from the machine. Copies of the test module are put there with
// place(), and inits() counts the lines of the log named in ZUIO_TEST_PLUGIN_LOG to tell how often
// modules were initialised.
class FLsystemLoader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(install.path().empty());
        log = install / "init.log";
        setenv("ZUIO_TEST_PLUGIN_LOG", log.c_str(), 1);
        const char* h = std::getenv("HOME");
        savedHome = h ? h : "";
        // Remembers an unset HOME separately from an empty one, since savedHome is "" for both and
        // TearDown must restore the right state.
        hadHome = h != nullptr;
        setenv("HOME", home.path().c_str(), 1);
        FLsystem::set_install_location(install.path().c_str());
    }
    void TearDown() override {
        FLsystem::set_install_location(nullptr);
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        unsetenv("ZUIO_TEST_PLUGIN_LOG");
    }
    // Copies the test module to the path (directories made on the way).
    static void place(const std::string& path) {
        std::string dir = path.substr(0, path.rfind('/'));
        ASSERT_EQ(std::system(
                      ("mkdir -p '" + dir + "' && cp '" + std::string(ZU_TEST_PLUGIN) + "' '" + path + "'").c_str()),
                  0);
    }
    int inits() const {
        std::string s = TempDir::read(log);
        int n = 0;
        for (char c : s) n += c == '\n';
        return n;
    }

    TempDir install, home;
    std::string log, savedHome;
    bool hadHome = false;
};

TEST_F(FLsystemLoader, LibrariesLoadOnce) {
    place(install / "plugins/delayed/type1.so");
    // The request ends in .dll although the file on disk ends in .so; the library must be found
    // all the same.
    void* h = FLsystem::loaddso("plugins/delayed/type1.dll");
    ASSERT_NE(h, nullptr) << FLsystem::strerror();
    EXPECT_EQ(inits(), 1);
    EXPECT_EQ(FLsystem::loaddso("plugins/delayed/TYPE1.so"), h); // paths compare without case
    // The full path and the path relative to the install location name the same library, so they
    // give the same handle.
    EXPECT_EQ(FLsystem::loaddso((install / "plugins/delayed/type1.so").c_str()), h);
    EXPECT_EQ(inits(), 1);

    EXPECT_EQ(FLsystem::loaddso("plugins/none.so"), nullptr);
    EXPECT_NE(std::string(FLsystem::strerror()).find("none.so"), std::string::npos)
        << FLsystem::strerror();
}

TEST_F(FLsystemLoader, ModulesAreSearchedInTheInstallThenTheUserDirectory) {
    place(install / "plugins/a.so");
    place(home / ".velar/orvik/plugins/b.so");
    EXPECT_EQ(FLsystem::loadmodule("a.so", nullptr), 0);
    EXPECT_EQ(inits(), 1);
    // A library missing from the install location is not looked for further.
    EXPECT_EQ(FLsystem::loadmodule("b.so", nullptr), -1);
    // The count is unchanged although b.so does exist in the user directory.
    EXPECT_EQ(inits(), 1);
    // A script file missing from both gives -2.
    EXPECT_EQ(FLsystem::loadmodule("none.asc", nullptr), -2);
    // Unknown endings and short names.
    EXPECT_EQ(FLsystem::loadmodule((install / "plugins/a.txt").c_str(), nullptr), -1);
    EXPECT_EQ(FLsystem::loadmodule("/a.b", nullptr), -1);
}

// A script module runs once into the scope it is loaded for, from the install location.
TEST_F(FLsystemLoader, ScriptModulesRunOnceIntoTheScope) {
    std::string path = install / "plugins/count.asc";
    // place() would have made this directory, but the script is written by hand, so it is created
    // here.
    ASSERT_EQ(::mkdir((install / "plugins").c_str(), 0755), 0);
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("loaded = 7;", f);
        std::fclose(f);
    }
    XLsymb scope, other;
    EXPECT_EQ(FLsystem::loadmodule("count.asc", &scope), 0);
    EXPECT_EQ(scope.get("loaded", 0, nullptr), 7.0f);
    // The second request finds the module loaded and does not run it again.
    EXPECT_EQ(FLsystem::loadmodule("count.asc", &other), 0);
    // The repeated request succeeds without touching its scope, so `other` has no value for the
    // name and reads as 0.
    EXPECT_EQ(other.get("loaded", 0, nullptr), 0.0f);
}

TEST_F(FLsystemLoader, DirectoryTreesSkipDisabledAndDelayed) {
    std::string tree = install / "startup";
    place(tree + "/one.so");
    place(tree + "/sub/two.so");
    place(tree + "/disabled/three.so");
    place(tree + "/Delayed/four.so");
    place(tree + "/.hidden/five.so");
    EXPECT_EQ(FLsystem::loaddsodir(tree.c_str(), nullptr), 0);
    // Only one.so and sub/two.so count. The five files are copies of one module, but their
    // different paths make them separate libraries. "Delayed" is skipped despite its capital, and
    // so is the directory starting with a dot.
    EXPECT_EQ(inits(), 2);
    EXPECT_EQ(FLsystem::loaddsodir((install / "none").c_str(), nullptr), -1);
}

TEST_F(FLsystemLoader, RefusesModulesOthersMayWrite) {
    std::string p = install / "plugins/open.so";
    place(p);
    // Mode 0666 lets the group and everyone else write to the file, which is the condition the
    // loader refuses.
    ASSERT_EQ(chmod(p.c_str(), 0666), 0);
    EXPECT_EQ(FLsystem::loaddso(p.c_str()), nullptr);
    // The null handle is not enough: a library's initialisers run while it is being loaded, so the
    // refusal has to come before that, and the log must stay empty.
    EXPECT_EQ(inits(), 0);
}

} // namespace
