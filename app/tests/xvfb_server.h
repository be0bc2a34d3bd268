// An Xvfb server of the test's own. Xvfb picks a free display number itself (-displayfd,
// taking the number's lock file atomically), so tests running side by side, or another
// user's servers, never clash over a number; it writes the number once it takes
// connections. The server ends with the object, or with the test process.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class XvfbServer {
public:
    // Starts a server with one screen of the given size ("1280x800x24").
    explicit XvfbServer(const char* screen) {
        // Mesa's software rasteriser starts threads for every core in each process that
        // draws, and leaves them running at exit, where the address sanitizer's leak check
        // stops every thread of the process; under a loaded machine its stopping thread has
        // crashed on them. The test windows are small: the drawing processes started from
        // here (the programs under test and the test's own) draw on their main thread.
        setenv("LP_NUM_THREADS", "0", 0);
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return;
        }
        // The number and a line break; end of file when the server could not start.
        char number[16] = {0};
        size_t got = 0;
        for (ssize_t n; got < sizeof number - 1 && !std::memchr(number, '\n', got) &&
                        (n = read(fds[0], number + got, sizeof number - 1 - got)) != 0;) {
            if (n > 0) got += size_t(n);
            else if (errno != EINTR) break;
        }
        close(fds[0]);
        if (std::memchr(number, '\n', got)) m_display = ":" + std::string(number, std::strcspn(number, "\n"));
    }
    ~XvfbServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":n", empty when the server did not start.
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};
