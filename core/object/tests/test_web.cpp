// Browser launch against a stub browser that the test puts first on PATH: the stub writes
// its arguments to a FIFO that the test reads, and answers the -remote request with the
// status the test chooses (0: a browser is running; 1: none is).
#include "TestDir.h"
#include "ZuiGlobals.h"
#include "ZuiSys.h"
#include "ZuiWeb.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<std::string> Args;

// Each test gets its own directory, stub and FIFO. A launch finds the stub through PATH, the stub
// writes one record to the FIFO, and nextCall() takes the records out in the order they were
// written.
class Web : public ::testing::Test {
protected:
    void SetUp() override {
        bin = dir / "bin";
        std::filesystem::create_directories(bin);
        writeStub(bin + "/netscape");
        fifo = dir / "calls";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Open for reading and writing: never blocks, and reads wait for the stub's lines.
        fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        setenv("ZU_TEST_FIFO", fifo.c_str(), 1);
        setenv("ZU_TEST_REMOTE_STATUS", "0", 1);
        // Kept for TearDown. The stub's directory goes in front of the old entries, so a real
        // netscape further along is not reached.
        oldPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
        browser = ZuiGlobals::ref(ZuiName("sys.webBrowser"), ZuiPlug::StringType, 0);
        ASSERT_NE(browser, nullptr);
        browser->set(ZuiName("netscape"));
    }
    // Environment and plug outlive the fixture, so PATH and the browser setting are put back here;
    // SetUp sets the two ZU_TEST variables afresh for each test.
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        browser->set(ZuiName("netscape"));
        close(fd);
    }

    // The file name in path is the command being faked. A record is one line for the program path,
    // one per argument, then "end": "netscape -remote X" gives four lines. An argument that is
    // itself "end" or holds a newline would break this framing.
    static void writeStub(const std::string& path) {
        std::ofstream(path) << "#!/bin/sh\n"
                               "printf '%s\\n' \"$0\" \"$@\" end > \"$ZU_TEST_FIFO\"\n"
                               "for a in \"$@\"; do\n"
                               "    [ \"$a\" = -remote ] && exit \"$ZU_TEST_REMOTE_STATUS\"\n"
                               "done\n"
                               "exit 0\n";
        // The temporary stream above is already closed, so the script is complete before it
        // becomes executable.
        chmod(path.c_str(), 0755);
    }

    // The next call the stub recorded: its arguments after the program path.
    Args nextCall() {
        std::string line;
        Args args;
        while (true) {
            char c;
            // One byte at a time, so that reading stops right after "end" and a following record
            // stays in the FIFO for the next call.
            ssize_t n = read(fd, &c, 1);
            if (n == 1) {
                if (c != '\n') {
                    line += c;
                    continue;
                }
                if (line == "end") break;
                args.push_back(line);
                line.clear();
                continue;
            }
            // Nothing to read yet: wait up to ten seconds for the stub. A partly read line
            // survives the wait, and since fd also holds the write end, the stub's exit does not
            // look like end of file.
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1) {
                ADD_FAILURE() << "the stub browser was not called";
                return {};
            }
        }
        if (!args.empty()) args.erase(args.begin());
        return args;
    }
    // A timeout of 0 looks without waiting, so expected records must be taken out with nextCall()
    // first.
    bool nothingRecorded() {
        pollfd p = {fd, POLLIN, 0};
        return poll(&p, 1, 0) == 0;
    }

    TestDir dir;
    std::string bin, fifo, oldPath;
    int fd = -1;
    ZuiPlug* browser = nullptr;
};

TEST_F(Web, TheCommandIsASettingFollowedByABlank) {
    EXPECT_STREQ(ZuiWeb::getBrowserPath(), "netscape ");
    browser->set(ZuiName("  other   --flag "));
    EXPECT_STREQ(ZuiWeb::getBrowserPath(), "other --flag ");
}

TEST_F(Web, ARunningBrowserGetsOneRemoteRequest) {
    MessageCapture m;
    LaunchBrowser("http://example.org/a b");
    EXPECT_EQ(nextCall(), (Args{"-remote", "openURL(http://example.org/a%20b,new-window)"}));
    EXPECT_TRUE(nothingRecorded());

    // None running: the request fails and a browser starts on the URL alone.
    setenv("ZU_TEST_REMOTE_STATUS", "1", 1);
    // The blank is %20 inside the openURL request but stays a blank in the direct launch, where
    // the URL is an argument of its own.
    LaunchBrowser("http://example.org/a b");
    EXPECT_EQ(nextCall(), (Args{"-remote", "openURL(http://example.org/a%20b,new-window)"}));
    EXPECT_EQ(nextCall(), (Args{"http://example.org/a b"}));
    EXPECT_EQ(m.text(), "") << "no warning";
}

TEST_F(Web, TheCommandsOptionsComeFirst) {
    writeStub(bin + "/mybrowser");
    browser->set(ZuiName("mybrowser --profile p"));
    setenv("ZU_TEST_REMOTE_STATUS", "1", 1);
    ZuiWeb::openURL("http://h/");
    EXPECT_EQ(nextCall(), (Args{"--profile", "p", "-remote", "openURL(http://h/,new-window)"}));
    EXPECT_EQ(nextCall(), (Args{"--profile", "p", "http://h/"}));
}

TEST_F(Web, QuotesInAURLRunNothing) {
    std::string mark = dir / "mark";
    // If a shell acted on either the closing quote or the $(...), touch would create the mark
    // file. Status 1 makes both launch forms carry the URL.
    std::string url = "http://h/x'; touch " + mark + "; echo '$(touch " + mark + ")";
    setenv("ZU_TEST_REMOTE_STATUS", "1", 1);
    LaunchBrowser(url.c_str());
    Args remote = nextCall();
    // Fatal on a mismatch, because remote[1] is indexed next.
    ASSERT_EQ(remote.size(), 2u);
    EXPECT_EQ(remote[1].find('\''), std::string::npos) << remote[1];
    // rfind from position 0 compares the prefix alone: the quote becomes %27 and blanks %20, while
    // the semicolon stays.
    EXPECT_EQ(remote[1].rfind("openURL(http://h/x%27;%20touch%20", 0), 0u) << remote[1];
    EXPECT_EQ(nextCall(), Args{url}) << "the URL as one argument";
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST_F(Web, AURLIsNeverAnOption) {
    MessageCapture m;
    LaunchBrowser("-remote openURL(file:///etc/passwd)");
    LaunchBrowser("");
    EXPECT_TRUE(nothingRecorded());
    EXPECT_EQ(m.text(), "warning: Couldn't launch netscape browser: invalid URL \"-remote "
                        "openURL(file:///etc/passwd)\"\n"
                        "warning: Couldn't launch netscape browser: invalid URL \"\"\n");
}

TEST_F(Web, WarningWhenNoBrowserStarts) {
    MessageCapture m;
    // This directory is never created, so not even the stub can be found.
    setenv("PATH", (dir / "empty").c_str(), 1);
    LaunchBrowser("http://h/");
    EXPECT_EQ(m.text(), "warning: Couldn't launch netscape browser\n");
    browser->set(ZuiName("zu-no-such-browser"));
    LaunchBrowser("http://h/");
    // The capture accumulates, so the first warning is expected again before the second.
    EXPECT_EQ(m.text(), "warning: Couldn't launch netscape browser\n"
                        "warning: Couldn't launch zu-no-such-browser browser\n");
    EXPECT_TRUE(nothingRecorded());
}

TEST_F(Web, DocumentationPagesAndTheNotice) {
    std::string page = dir / "page.html";
    std::ofstream(page) << "<html></html>\n";
    LaunchDocBrowser(page.c_str());
    EXPECT_EQ(nextCall(), (Args{"-remote", "openURL(file://" + page + ",new-window)"}));
    // A missing page and a null one both lead to the notice. Status 0 from SetUp means each launch
    // leaves a single record.
    LaunchDocBrowser((dir / "missing.html").c_str());
    std::string notice =
        std::string("file://") + ZuiSys::installPath() + "doc/shared/docnotice.html";
    EXPECT_EQ(nextCall(), (Args{"-remote", "openURL(" + notice + ",new-window)"}));
    LaunchDocBrowser(nullptr);
    EXPECT_EQ(nextCall(), (Args{"-remote", "openURL(" + notice + ",new-window)"}));
}

} // namespace
